/*
 * decodeHttpBody turns a content type and raw bytes into an HttpBody, which holds either parsed
 * Json or plain text, and jsonObjectOf pulls an object out of either form. JSON media types are
 * parsed and everything else is kept as text. Malformed JSON, nesting deeper than the limit, or an
 * embedded NUL byte throws an HttpError of kind malformedBody.
 */
#include "services/backend/http_transport.h"

#include <gtest/gtest.h>

using namespace veltvpn;

// A "+json" suffix and text/json both count as JSON, parameters after ";" are ignored, and an
// empty body stays text even under a JSON type.
TEST(HttpBodyTest, DecodesByContentType) {
    struct Case {
        QByteArray contentType;
        QByteArray bytes;
        bool json;
    };
    const Case cases[] = {
        {"application/json", R"({"a":1})", true},
        {"application/json; charset=utf-8", "[1]", true},
        {"application/problem+json", R"({"a":1})", true},
        {"text/json", "1", true},
        {"text/plain", R"({"a":1})", false},
        {"", R"({"a":1})", false},
        {"application/json", "", false},  // an empty body is text
    };
    for (const auto& c : cases) {
        const HttpBody body = decodeHttpBody(c.contentType, c.bytes);
        EXPECT_EQ(std::holds_alternative<Json>(body), c.json) << c.contentType.constData() << " " << c.bytes.constData();
    }
    // A truncated object under a JSON type throws rather than falling back to text.
    EXPECT_THROW(decodeHttpBody("application/json", "{"), HttpError);
}

// By these cases the depth limit is 256 brackets: 256 levels parse and 257 are refused. The NUL
// case breaks the bytes after the first object, at offset 7, and is refused as well.
TEST(HttpBodyTest, RefusesDeepNestingAndNulBytesBeforeAnythingRecurses) {
    const auto nested = [](int depth) {
        return QByteArray::fromStdString(std::string(depth, '[') + std::string(depth, ']'));
    };
    struct Case {
        QByteArray bytes;
        bool accepted;
    };
    const Case cases[] = {
        {nested(256), true},
        {nested(257), false},
        {nested(80000), false},
        {QByteArray("{\"a\":1}\0{\"b\":2}", 15), false},
    };
    for (const auto& c : cases) {
        // Only the first 12 bytes are traced, so the 80000-deep case does not flood the output.
        SCOPED_TRACE(c.bytes.left(12).toStdString());
        if (c.accepted) {
            EXPECT_TRUE(std::holds_alternative<Json>(decodeHttpBody("application/json", c.bytes)));
        } else {
            try {
                decodeHttpBody("application/json", c.bytes);
                ADD_FAILURE() << "decoded";
            } catch (const HttpError& e) {
                EXPECT_EQ(e.kind(), HttpErrorKind::malformedBody);
            }
        }
        // As text the body is only parsed when an object is looked for.
        EXPECT_FALSE(jsonObjectOf(HttpBody(QString::fromUtf8(c.bytes))));
    }
}

// Objects are found both in decoded Json and in text that parses as an object. Arrays, text that
// is not JSON, and empty text all give nothing.
TEST(HttpBodyTest, JsonObjectOfTakesObjectsDecodedOrAsText) {
    EXPECT_EQ(jsonObjectOf(HttpBody(Json{{"id", 5}}))->at("id"), 5);
    EXPECT_EQ(jsonObjectOf(HttpBody(QStringLiteral(R"({"id": 6})")))->at("id"), 6);
    EXPECT_FALSE(jsonObjectOf(HttpBody(Json::array({1}))));
    EXPECT_FALSE(jsonObjectOf(HttpBody(QStringLiteral("[1]"))));
    EXPECT_FALSE(jsonObjectOf(HttpBody(QStringLiteral("not json"))));
    EXPECT_FALSE(jsonObjectOf(HttpBody(QString())));
}
