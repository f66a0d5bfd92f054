#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltvpn {

// Reads JSON text front to back and writes each value compactly, the way nlohmann's dump writes it
// (no white space, UTF-8 kept, only quotation mark, backslash and control characters escaped), without
// building a document. It vouches only for text it fully understands: any call answers false on invalid
// text and also on forms it leaves to a full parser (fractions, exponents, integers beyond 64 bits, "-0",
// duplicate keys, very deep nesting, a byte-order mark), so a false always means "parse it properly".
// After a false the position is unspecified.
class JsonStream {
public:
    static constexpr int maxDepth = 256;

    explicit JsonStream(std::string_view text);

    // Steps over white space, then takes `c` if it is next.
    bool next(char c);
    // The next character after white space, or '\0' at the end.
    char peek();
    // True when only white space is left.
    bool atEnd();

    // A string; its compact form goes to `out` and, when asked, its decoded text to `decoded`.
    bool string(std::string& out, std::string* decoded = nullptr);
    // Any value.
    bool value(std::string& out);
    // An object without its members named `dropped`.
    bool objectWithout(std::string& out, std::string_view dropped);

private:
    void _skipSpace();
    bool _value(std::string& out, int depth);
    bool _object(std::string& out, int depth, std::string_view dropped);
    bool _array(std::string& out, int depth);
    bool _number(std::string& out);
    bool _literal(std::string& out, std::string_view word);
    bool _escape(std::string& out, std::string* decoded);
    bool _hex4(unsigned& value);

    struct KeySpan {
        std::size_t at, size;  // a written key inside the output
    };

    std::string_view _text;
    std::size_t _pos = 0;
    std::vector<KeySpan> _keys;
};

// True when arrays and objects nest deeper than `limit` (strings are skipped, nothing else is checked).
bool nestsDeeperThan(std::string_view text, int limit);

}  // namespace veltvpn
