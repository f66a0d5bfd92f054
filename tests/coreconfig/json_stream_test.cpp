/*
 * Tests the JsonStream reader, which writes one JSON value compactly and refuses forms it does not
 * handle. It then checks that the streaming migration and location rewrite give exactly what the
 * full-parse versions give. A helper reads one value and requires the stream to end there. Tables
 * cover accepted escapes and numbers, refused forms, and member dropping. DocumentWriter generates
 * thousands of random configuration-like documents from a fixed seed, some cut short. Each one
 * goes through the streaming, full-parse and combined entry points of both rewrites.
 */
#include "services/tunnel/json_stream.h"
#include "services/tunnel/singbox_migrate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veltvpn {
namespace {

// Writes the same value compactly, or answers nothing.
std::optional<std::string> compact(const std::string& text) {
    // Succeeds only when one whole value was read and atEnd then holds; the last row below shows
    // that spaces around the value are accepted.
    JsonStream stream(text);
    std::string out;
    if (!stream.value(out) || !stream.atEnd()) return std::nullopt;
    return out;
}

TEST(JsonStream, WritesStringsTheWayTheFullParserDoes) {
    struct Row {
        std::string input, expected;
    };
    const std::vector<Row> rows{
        {R"("a\/b")", R"("a/b")"},
        {R"("\u0041\u00e9\u65E5\ud83c\uddf7")", "\"Aé日\xF0\x9F\x87\xB7\""},
        {R"("\u0001\u001f\u007f\b\f\n\r\t")", "\"\\u0001\\u001f\x7F\\b\\f\\n\\r\\t\""},
        {R"("\"\\")", R"("\"\\")"},
        {R"("\u0000")", R"("\u0000")"},
        {"\"Россия 🇷🇺\"", "\"Россия 🇷🇺\""},
        {" [ 1 , -2 , 0 , 18446744073709551615 , -9223372036854775808 , true , false , null ] ",
         "[1,-2,0,18446744073709551615,-9223372036854775808,true,false,null]"},
    };
    for (const Row& row : rows) EXPECT_EQ(compact(row.input), row.expected) << row.input;
}

TEST(JsonStream, LeavesToTheFullParserWhatItCannotVouchFor) {
    // Refused: fractions, exponents, minus zero, integers one past either 64-bit bound, leading
    // zeros, duplicate keys even when one is spelled with an escape, lone or reversed surrogates,
    // several raw byte sequences, a raw newline in a string, syntax errors, and nesting one level
    // past maxDepth.
    const std::vector<std::string> deferred{
        "1.5", "1e3", "-0", "18446744073709551616", "-9223372036854775809", "01", "\xEF\xBB\xBF{}",
        R"({"a":1,"a":2})", R"({"a":{"b":1,"\u0062":2}})", R"("\ud800")", R"("\udc00\ud800")", "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"a\nb\"", "[1,]", "{\"a\" 1}", "tru",
        std::string(JsonStream::maxDepth + 1, '[') + std::string(JsonStream::maxDepth + 1, ']'),
    };
    for (const std::string& text : deferred) EXPECT_EQ(compact(text), std::nullopt) << text;
}

TEST(JsonStream, DropsNamedMembersOnly) {
    // The fourth key spells drop through an escape and is still removed, while the string value
    // drop under b stays; the first drop's nested value is skipped whole.
    JsonStream stream(R"( {"a":1, "drop":{"x":[1]}, "b":"drop", "dr\u006fp":2} )");
    std::string out;
    ASSERT_TRUE(stream.objectWithout(out, "drop"));
    EXPECT_EQ(out, R"({"a":1,"b":"drop"})");
}

// Forms the fast rewrite leaves to the full parse still come out exactly as the full parse writes them.
TEST(SingboxMigrateFallback, MatchesFullParseOnDeferredForms) {
    // Each config holds a form the stream refuses and also something the migration rewrites, so
    // the combined function must fall back to the full parse and still change the text.
    const std::vector<std::string> configs{
        R"({"mtu":1.50,"x":1E2,"big":18446744073709551616,"neg":-0,"log":{"level":"debug"}})",
        R"({"log":{},"log":{"level":"info"},"route":{"final":"a"}})",
        R"({"route":{"final":"a","final":"b","override_android_vpn":true,"override_android_vpn":false}})",
        "\xEF\xBB\xBF{\"log\":{}}",
        R"({"experimental":{"cache_file":{}},"experimental":5})",
    };
    for (const std::string& config : configs) {
        EXPECT_EQ(migrateSingboxConfigStreaming(config), std::nullopt) << config;
        EXPECT_EQ(migrateSingboxConfig(config), migrateSingboxConfigParsed(config)) << config;
        EXPECT_NE(migrateSingboxConfig(config), config) << config;
    }
}

// Random configuration-like documents, written with random white space, escapes and duplicates.
class DocumentWriter {
public:
    // The same seed gives the same sequence of documents, so a failing document can be reproduced.
    explicit DocumentWriter(unsigned seed) : _random(seed) {}

    std::string document() {
        std::string out;
        // Only the top object draws its keys from the section names, so the migration finds
        // sections to rewrite.
        object(out, 0, true);
        return out;
    }

private:
    // Uniform over 0 to n-1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }

    void space(std::string& out) {
        // Three of the seven entries are empty, so most positions get no white space.
        static const char* spaces[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
        out += spaces[pick(7)];
    }

    void string(std::string& out, const std::string& text) {
        out += '"';
        for (char c : text) {
            if (pick(12) == 0 && static_cast<unsigned char>(c) < 0x80) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, pick(2) ? "\\u%04x" : "\\u%04X", c);
                out += buffer;
            } else if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '/' && pick(2)) {
                out += "\\/";
            } else {
                out += c;
            }
        }
        out += '"';
    }

    std::string word() {
        // Includes non-ASCII text, quote, backslash, newline, an empty and a blank string, and the
        // tags the location test selects.
        static const std::vector<std::string> words{
            "tun", "selector", "urltest", "vless", "de", "nl", "Россия 🇷🇺", "a\"b\\c", "line\nbreak",
            "172.19.0.1/30", "fdfe:dcba::1/126", "::1", "tls://8.8.8.8", "日本", "x/y", "", " ", "proxy", "auto"};
        return words[pick(static_cast<int>(words.size()))];
    }

    std::string key(int depth) {
        static const std::vector<std::string> top{"log", "dns", "inbounds", "outbounds", "route", "experimental",
                                                  "extra"};
        // Few enough keys that repeats in one object are common, which makes the streaming form
        // defer.
        static const std::vector<std::string> inner{
            "type", "tag", "address", "inet4_address", "inet6_address", "sniff", "platform", "interface_name",
            "outbounds", "default", "servers", "strategy", "address_strategy", "fakeip", "inet6_range", "level",
            "disabled", "clash_api", "cache_file", "override_android_vpn", "secret", "rules", "final"};
        return depth == 0 ? top[pick(static_cast<int>(top.size()))] : inner[pick(static_cast<int>(inner.size()))];
    }

    void value(std::string& out, int depth) {
        // Below depth 4 any of seven kinds is drawn, with arrays twice as likely as objects; from
        // depth 4 only scalars (kinds 2 to 5) are drawn, which keeps nesting shallow.
        const int kind = depth >= 4 ? 2 + pick(4) : pick(7);
        switch (kind) {
        case 0: object(out, depth, false); break;
        case 1: array(out, depth); break;
        case 2: string(out, word()); break;
        case 3: {
            // Mixes plain integers with forms the stream refuses, so fallbacks happen often.
            static const char* numbers[] = {"0", "1", "-7", "443", "1.5", "2e3", "-0", "18446744073709551615",
                                            "18446744073709551616", "1.0"};
            out += numbers[pick(10)];
            break;
        }
        case 4: out += pick(2) ? "true" : "false"; break;
        case 5: out += "null"; break;
        default: array(out, depth); break;
        }
    }

    void object(std::string& out, int depth, bool top) {
        out += '{';
        // The top object gets up to six members and the others up to four; a count of zero gives
        // an empty object.
        const int count = pick(top ? 7 : 5);
        for (int i = 0; i < count; ++i) {
            if (i > 0) out += ',';
            space(out);
            string(out, key(top ? 0 : depth));
            space(out);
            out += ':';
            space(out);
            value(out, depth + 1);
            space(out);
        }
        out += '}';
    }

    void array(std::string& out, int depth) {
        out += '[';
        const int count = pick(5);
        for (int i = 0; i < count; ++i) {
            if (i > 0) out += ',';
            space(out);
            if (pick(3) == 0) {
                object(out, depth + 1, false);
            } else {
                value(out, depth + 1);
            }
            space(out);
        }
        out += ']';
    }

    std::mt19937 _random;
};

TEST(SingboxMigrateFallback, FastAndFullAgreeOnRandomDocuments) {
    // A fixed seed for both generators keeps the whole run repeatable.
    DocumentWriter writer(20240611);
    std::mt19937 damage(7);
    int rewritten = 0;
    int streamed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string config = writer.document();
        if (i % 5 == 4) {
            // Some damaged copies too: these must come back unchanged from both.
            config.resize(std::uniform_int_distribution<std::size_t>(0, config.size())(damage));
        }
        // The full parse is the reference; the stream may decline with nullopt, but when it
        // answers it must match exactly.
        const std::string migrated = migrateSingboxConfigParsed(config);
        if (const auto fast = migrateSingboxConfigStreaming(config)) {
            ++streamed;
            ASSERT_EQ(*fast, migrated) << config;
        }
        ASSERT_EQ(migrateSingboxConfig(config), migrated) << config;
        if (migrated != config) ++rewritten;
        // 1 appears only as a number among the random values, so it exercises members compared as
        // text.
        for (const std::string tag : {"de", "nl", "Россия 🇷🇺", "1"}) {
            const std::string selected = applySelectedLocationParsed(config, tag);
            if (const auto fast = applySelectedLocationStreaming(config, tag)) ASSERT_EQ(*fast, selected) << config;
            ASSERT_EQ(applySelectedLocation(config, tag), selected) << config;
        }
    }
    // Most of the 3000 documents must actually change, so the agreement is not only over untouched
    // text.
    EXPECT_GT(rewritten, 2000);
    // Deferred numbers and duplicate keys are common in these documents; plain ones must still stream.
    EXPECT_GT(streamed, 600);
}

}  // namespace
}  // namespace veltvpn
