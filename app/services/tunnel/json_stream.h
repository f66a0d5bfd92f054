#pragma once

#include "base/json_text.h"
#include "base/key_index.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltvpn {

// The keys of one object as written into a text, to find a repeated one: written forms are equal exactly
// when the keys are. Looks through the keys while they are few and indexes them once they are many, so an
// object of any size is checked in linear time. Keys are kept as places, since the text may grow.
class WrittenKeys {
public:
    explicit WrittenKeys(const std::string& text) : _text(text) {}
    WrittenKeys(const WrittenKeys&) = delete;
    WrittenKeys& operator=(const WrittenKeys&) = delete;

    // False when the key written at `at` (`size` bytes) repeats an earlier one.
    bool add(std::size_t at, std::size_t size) {
        const Span span{at, size};
        if (_fewCount == _fewLimit) return _addMany(span);
        const std::string_view key = _view(span);
        for (std::size_t i = 0; i < _fewCount; ++i) {
            if (_view(_few[i]) == key) return false;
        }
        _few[_fewCount++] = span;
        return true;
    }

private:
    struct Span {
        std::size_t at, size;
    };
    static constexpr std::size_t _fewLimit = 16;

    std::string_view _view(Span span) const { return std::string_view(_text.data() + span.at, span.size); }
    bool _addMany(Span span);

    const std::string& _text;
    std::array<Span, _fewLimit> _few;  // the first _fewCount are set
    std::size_t _fewCount = 0;
    std::vector<Span> _many;  // every key once there are many; numbered for the index
    KeyIndex _index;
};

// Reads JSON text front to back and writes each value compactly, the way nlohmann's dump writes it
// (no white space, UTF-8 kept, only quotation mark, backslash and control characters escaped), without
// building a document. It vouches only for text it fully understands: any call answers false on invalid
// text and also on forms it leaves to a full parser (fractions, exponents, integers beyond 64 bits, "-0",
// duplicate keys, a byte-order mark), so a false always means "parse it properly". Nesting deeper than
// the full parser accepts is refused as well, counted from the document's top: a value read inside
// `depth` enclosing arrays and objects says so. After a false the position is unspecified.
class JsonStream {
public:
    static constexpr int maxDepth = maxJsonDepth;

    explicit JsonStream(std::string_view text);

    // Steps over white space, then takes `c` if it is next.
    bool next(char c);
    // The next character after white space, or '\0' at the end.
    char peek();
    // True when only white space is left.
    bool atEnd();

    // A string; its compact form goes to `out` and, when asked, its decoded text to `decoded`.
    bool string(std::string& out, std::string* decoded = nullptr);
    // Any value, inside `depth` arrays and objects.
    bool value(std::string& out, int depth = 0);
    // An object without its members named `dropped`, inside `depth` arrays and objects.
    bool objectWithout(std::string& out, std::string_view dropped, int depth = 0);

private:
    void _skipSpace();
    bool _value(std::string& out, int depth);
    bool _object(std::string& out, int depth, std::string_view dropped);
    bool _array(std::string& out, int depth);
    bool _number(std::string& out);
    bool _literal(std::string& out, std::string_view word);
    bool _escape(std::string& out, std::string* decoded);
    bool _hex4(unsigned& value);

    std::string_view _text;
    std::size_t _pos = 0;
};

}  // namespace veltvpn
