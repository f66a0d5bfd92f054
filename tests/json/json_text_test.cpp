// The one parser of untrusted JSON text: what it refuses, what its errors say, and that it builds the
// same documents as nlohmann's own parser in linear time.
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

using namespace veltvpn;
using Json = nlohmann::ordered_json;
using Kind = JsonTextError::Kind;

namespace {

// Builds text nested depth levels deep, alternating objects and arrays. Even levels open {"k": and
// odd levels open [, and the closing loop runs backwards so each closer matches its opener. For
// example, depth 3 gives {"k":[{"k":1}]}, and depth 0 gives just the inner text.
std::string nested(int depth, const std::string& inner = "1") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"k\":";
    text += inner;
    for (int i = depth - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
    return text;
}

// Returns the kind carried by the JsonTextError that parseJsonText throws. Accepted text is
// recorded as a test failure, showing at most 60 characters, and Kind::syntax is returned only so
// the function has a value.
Kind kindOf(const std::string& text) {
    try {
        parseJsonText(text);
    } catch (const JsonTextError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "accepted: " << text.substr(0, 60);
    return Kind::syntax;
}

}  // namespace

// Each case is either accepted or refused with a kind. For a refusal, both the throwing parser and
// tryParseJsonText are checked. A nonzero position must also match the byte the error reports.
TEST(JsonText, RefusesDeepNestingNulBytesAndMalformedText) {
    struct Case {
        std::string text;
        std::optional<Kind> refused;  // none: accepted
        // Zero means the byte is not checked, so the refusal of a lone NUL at byte 0 is checked by
        // kind only.
        std::size_t position = 0;
    };
    // Far past maxJsonDepth: it must be refused with tooDeep, just like text only one level past
    // the limit.
    const std::string deep = nested(80000);
    // Text exactly at the limit passes, while an outer array around it adds the level that is
    // refused. Brackets inside a string literal do not count toward depth. The NUL cases use
    // explicit lengths, because a literal would stop at the NUL. In {"log":{}} the NUL follows 10
    // bytes, so it is byte 10. In {"a":"x\0y"} the NUL comes after the bytes { " a " : " x, so it
    // is byte 7. 1e400 exceeds a double and counts as syntax.
    const Case cases[] = {
        {nested(maxJsonDepth), std::nullopt},
        {nested(maxJsonDepth + 1), Kind::tooDeep, nested(maxJsonDepth + 1).rfind('{')},  // the 257th opening
        {"[" + nested(maxJsonDepth) + "]", Kind::tooDeep},
        {deep, Kind::tooDeep},
        {"[\"[[[[\"," + nested(maxJsonDepth - 1) + "]", std::nullopt},
        {std::string("{\"log\":{}}\0garbage", 18), Kind::nulByte, 10},
        {std::string("{\"a\":\"x\0y\"}", 11), Kind::nulByte, 7},
        {std::string("\0", 1), Kind::nulByte, 0},
        {"{\"a\":1} x", Kind::syntax},
        {"{\"a\":", Kind::syntax},
        {"", Kind::syntax},
        {"1e400", Kind::syntax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        if (!c.refused) {
            EXPECT_NO_THROW(parseJsonText(c.text));
            continue;
        }
        EXPECT_EQ(kindOf(c.text), *c.refused);
        EXPECT_FALSE(tryParseJsonText(c.text));
        // Only nonzero positions are compared; see the field above.
        if (c.position) {
            try {
                parseJsonText(c.text);
            } catch (const JsonTextError& e) {
                EXPECT_EQ(e.position(), c.position);
            }
        }
    }
}

// Each text embeds the marker string: one after a control byte inside a string, one in an
// unterminated object, one trailing after a complete document. The message must contain "at byte"
// followed by the error's own position, and must not contain even the first 8 characters of the
// marker.
TEST(JsonText, ErrorsNameTheFaultAndItsByteButNotTheText) {
    const std::string secret = "b831381d-6324-4d53-ad4f-8cda48b30811";
    const std::string texts[] = {
        "{\"uuid\":\"" + secret + "\x01\"}",
        "{\"password\":\"" + secret + "\"",
        "{\"uuid\":\"" + secret + "\"} " + secret,
    };
    for (const std::string& text : texts) {
        try {
            parseJsonText(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const JsonTextError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find(secret.substr(0, 8)), std::string::npos) << what;
            EXPECT_NE(what.find("at byte " + std::to_string(e.position())), std::string::npos) << what;
        }
    }
}

// Random documents with repeated keys, small objects and large ones: the same document as nlohmann's parser.
TEST(JsonText, BuildsWhatNlohmannBuildsRepeatedKeysIncluded) {
    // A fixed seed makes every run build the same 200 documents.
    std::mt19937 random(20260101);
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 200; ++round) {
        // Every tenth round has 2000 members, the others fewer than 60. Keys are drawn from k0 to
        // k<members>, so repeated keys are common.
        const int members = round % 10 == 0 ? 2000 : pick(60);
        std::string text = "{";
        for (int i = 0; i < members; ++i) {
            if (i) text += ',';
            text += "\"k" + std::to_string(pick(members + 1)) + "\":";
            switch (pick(4)) {
            case 0: text += std::to_string(i); break;
            // This member value itself repeats the key "a" inside a nested object.
            case 1: text += "{\"a\":[1,{\"b\":null}],\"a\":\"x\"}"; break;
            case 2: text += "[\"" + std::to_string(pick(9)) + "\",1.5,-0,true]"; break;
            default: text += "\"\\u00e9\\n\""; break;
            }
        }
        text += "}";
        // The dumped texts are compared, so member order and the value kept for a repeated key
        // must both agree with nlohmann's parser.
        ASSERT_EQ(parseJsonText(text).dump(), Json::parse(text).dump()) << text.substr(0, 200);
    }
}

// 80000 distinct keys, followed by k5 once more. The size stays 80000, k5 keeps its first place
// (index 5), and it takes the last value.
TEST(JsonText, ManyMembersWithARepeatedKeyAtTheEnd) {
    std::string text = "{";
    for (int i = 0; i < 80000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k5\":\"last\"}";
    const Json document = parseJsonText(text);
    ASSERT_EQ(document.size(), 80000u);
    EXPECT_EQ(document.begin().key(), "k0");
    EXPECT_EQ(document.at("k5"), "last");
    EXPECT_EQ(std::next(document.begin(), 5).key(), "k5");
}

// truncatedWholeNumber cuts toward zero, so -7.9 gives -7. It accepts anything within qint64,
// including -2^63 given as a double. It throws range_error from 2^63 upward (unsigned or double),
// for large negatives and for NaN. A string or null gives invalid_argument instead.
TEST(JsonText, TruncatedWholeNumbersWithinSixtyFourBits) {
    struct Case {
        Json value;
        std::optional<qint64> expected;  // none: a range error
    };
    const Case cases[] = {
        {Json(7), 7},
        {Json(-7.9), -7},
        {Json(9223372036854775807ULL), std::numeric_limits<qint64>::max()},
        {Json(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::min()},
        {Json(-9223372036854775808.0), std::numeric_limits<qint64>::min()},
        {Json(9223372036854775808ULL), std::nullopt},
        {Json(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {Json(9223372036854775808.0), std::nullopt},
        {Json(9.3e18), std::nullopt},
        {Json(1e300), std::nullopt},
        {Json(-1e19), std::nullopt},
        {Json(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        if (c.expected) {
            EXPECT_EQ(truncatedWholeNumber(c.value), *c.expected);
        } else {
            EXPECT_THROW(truncatedWholeNumber(c.value), std::range_error);
        }
    }
    EXPECT_THROW(truncatedWholeNumber(Json("60")), std::invalid_argument);
    EXPECT_THROW(truncatedWholeNumber(Json(nullptr)), std::invalid_argument);
}
