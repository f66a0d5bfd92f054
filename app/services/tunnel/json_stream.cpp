/*
 * Copies one JSON value from its text into a compact form as it reads: byte for byte where the
 * text already has that form, and re-encoded where it does not. JsonStream's public calls move one
 * position through the text. _value dispatches on the next character to the object, array, string,
 * number and literal readers, and objects and arrays call back into _value one level deeper.
 * Strings are copied in plain stretches and broken only at escapes, which _escape decodes and
 * appendEncoded writes back in compact form. A refusal answers false without undoing what was
 * already appended to the output.
 */
#include "services/tunnel/json_stream.h"

#include <array>
#include <cstdio>
#include <limits>

namespace veltvpn {

namespace {

// Bytes a string holds as they are: printable ASCII but the quotation mark and the backslash.
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> table{};
    // Bytes below 0x20 and from 0x80 up stay false, so the scan in string stops at control bytes
    // and at the start of every multi-byte UTF-8 sequence.
    for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
    return table;
}();

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool inRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

// Length of the well-formed UTF-8 sequence at `at` (Unicode table 3-7), 0 when ill-formed.
std::size_t utf8Sequence(std::string_view text, std::size_t at) {
    // Bytes past the end read as 0, which no range below accepts, so a sequence cut off by the end
    // of the text counts as ill-formed rather than being read out of bounds.
    auto byte = [&](std::size_t i) -> unsigned char { return at + i < text.size() ? text[at + i] : 0; };
    const unsigned char lead = byte(0);
    const auto tail = [&](std::size_t i) { return inRange(byte(i), 0x80, 0xBF); };
    if (inRange(lead, 0xC2, 0xDF)) return tail(1) ? 2 : 0;
    // The narrowed second-byte ranges after E0, ED, F0 and F4 refuse overlong forms, encoded
    // surrogates and code points above U+10FFFF; leads C0, C1 and F5 up fall through to 0.
    if (lead == 0xE0) return inRange(byte(1), 0xA0, 0xBF) && tail(2) ? 3 : 0;
    if (inRange(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF) return tail(1) && tail(2) ? 3 : 0;
    if (lead == 0xED) return inRange(byte(1), 0x80, 0x9F) && tail(2) ? 3 : 0;
    if (lead == 0xF0) return inRange(byte(1), 0x90, 0xBF) && tail(2) && tail(3) ? 4 : 0;
    if (inRange(lead, 0xF1, 0xF3)) return tail(1) && tail(2) && tail(3) ? 4 : 0;
    if (lead == 0xF4) return inRange(byte(1), 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A decoded code point in its written form.
void appendEncoded(std::string& out, unsigned cp) {
    switch (cp) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    if (cp < 0x20) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", cp);
        out += buffer;
        return;
    }
    appendUtf8(out, cp);
}

// True when the digits of a non-negative integer exceed `limit`, both without leading zeros.
bool exceeds(std::string_view digits, std::string_view limit) {
    // Without leading zeros a longer digit string is the larger number, and equal lengths compare
    // character by character; e.g. "18446744073709551616" has the limit's 20 digits and is greater
    // at its last one.
    if (digits.size() != limit.size()) return digits.size() > limit.size();
    return digits > limit;
}

}  // namespace

bool WrittenKeys::_addMany(Span span) {
    const std::string_view key = _view(span);
    // An object of more than four thousand million members is left to the full parser.
    if (_many.size() >= std::numeric_limits<std::uint32_t>::max() - 1) return false;
    const auto keyOf = [this](std::size_t id) { return _view(_many[id]); };
    // The first call past the sixteen few keys moves them into _many and the index; they are
    // already distinct, so the index's answers for them are ignored.
    if (_many.empty()) {
        for (const Span& earlier : _few) {
            _many.push_back(earlier);
            _index.add(_view(earlier), static_cast<std::uint32_t>(_many.size() - 1), keyOf);
        }
    }
    _many.push_back(span);
    // An answer of true from the index is treated as a repeat: the new span is taken off again so
    // ids stay aligned with _many, and false is returned.
    if (!_index.add(key, static_cast<std::uint32_t>(_many.size() - 1), keyOf)) return true;
    _many.pop_back();
    return false;
}

JsonStream::JsonStream(std::string_view text) : _text(text) {}

void JsonStream::_skipSpace() {
    while (_pos < _text.size()) {
        const char c = _text[_pos];
        // Only JSON's four white-space characters are stepped over, so a byte-order mark or any
        // other space stays in place and the next read fails on it.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++_pos;
    }
}

bool JsonStream::next(char c) {
    _skipSpace();
    if (_pos < _text.size() && _text[_pos] == c) {
        ++_pos;
        return true;
    }
    return false;
}

char JsonStream::peek() {
    _skipSpace();
    return _pos < _text.size() ? _text[_pos] : '\0';
}

bool JsonStream::atEnd() {
    _skipSpace();
    return _pos == _text.size();
}

bool JsonStream::value(std::string& out, int depth) {
    return _value(out, depth);
}

bool JsonStream::_value(std::string& out, int depth) {
    // Depth rises only when an object or array is entered; a '\0' from the end of the text or any
    // unknown character falls to _number, which refuses it.
    switch (peek()) {
    case '{': return _object(out, depth + 1, {});
    case '[': return _array(out, depth + 1);
    case '"': return string(out);
    case 't': return _literal(out, "true");
    case 'f': return _literal(out, "false");
    case 'n': return _literal(out, "null");
    default: return _number(out);
    }
}

bool JsonStream::objectWithout(std::string& out, std::string_view dropped, int depth) {
    // Only this outer object's members are dropped: nested objects are read through _value with no
    // name to drop.
    return peek() == '{' && _object(out, depth + 1, dropped);
}

bool JsonStream::_object(std::string& out, int depth, std::string_view dropped) {
    if (depth > maxDepth || !next('{')) return false;
    out += '{';
    if (next('}')) {
        out += '}';
        return true;
    }
    // Keys are compared in their written form, which the string reader has normalised, and are
    // held as offsets because out may reallocate as values are appended.
    WrittenKeys keys(out);
    std::string decoded;
    bool any = false;
    do {
        // mark lies before the comma, so cutting back to it removes a dropped member together with
        // its comma; any stays false until a member is kept, so a dropped first member leaves no
        // leading comma. E.g. {"a":1,"x":2} without "x" gives {"a":1}.
        const std::size_t mark = out.size();
        if (any) out += ',';
        const std::size_t keyAt = out.size();
        _skipSpace();
        decoded.clear();
        if (!string(out, dropped.empty() ? nullptr : &decoded)) return false;
        const std::string_view key(out.data() + keyAt, out.size() - keyAt);
        const bool drop = !dropped.empty() && decoded == dropped;
        // Dropped names are never registered, so several dropped members of one name are not a
        // repeat.
        if (!drop && !keys.add(keyAt, key.size())) return false;
        if (!next(':')) return false;
        out += ':';
        if (!_value(out, depth)) return false;
        if (drop) {
            out.resize(mark);
        } else {
            any = true;
        }
    } while (next(','));
    if (!next('}')) return false;
    out += '}';
    return true;
}

bool JsonStream::_array(std::string& out, int depth) {
    if (depth > maxDepth || !next('[')) return false;
    out += '[';
    if (next(']')) {
        out += ']';
        return true;
    }
    bool first = true;
    do {
        if (!first) out += ',';
        first = false;
        if (!_value(out, depth)) return false;
    } while (next(','));
    if (!next(']')) return false;
    out += ']';
    return true;
}

bool JsonStream::string(std::string& out, std::string* decoded) {
    if (peek() != '"') return false;
    const std::size_t open = _pos++;
    // The stretch since `run` is copied as it is; at first it includes the opening quote.
    std::size_t run = open;
    // Each flush copies the raw stretch from run up to end to out and, for decoded, the same
    // stretch without the opening quote.
    auto flush = [&](std::size_t end) {
        out.append(_text.data() + run, end - run);
        if (decoded) {
            const std::size_t from = run == open ? open + 1 : run;
            decoded->append(_text.data() + from, end - from);
        }
    };
    const std::size_t size = _text.size();
    const char* const text = _text.data();
    while (_pos < size) {
        // Plain stretches are the bulk of a configuration; keep the position in a register over them.
        std::size_t at = _pos;
        while (at < size && plainBytes[static_cast<unsigned char>(text[at])]) ++at;
        _pos = at;
        if (at == size) break;
        const unsigned char c = text[at];
        if (c == '"') {
            ++_pos;
            flush(_pos);
            // The last flush took the closing quote along, and decoded drops it again. E.g. "a\/b"
            // writes "a/b" to out and a/b to decoded: the first flush stops at the backslash, the
            // escape writes '/', and run restarts after it.
            if (decoded) decoded->pop_back();
            return true;
        } else if (c == '\\') {
            flush(_pos);
            if (!_escape(out, decoded)) return false;
            run = _pos;
        } else if (c < 0x20) {
            // Raw control bytes are invalid inside a JSON string.
            return false;
        } else {
            const std::size_t length = utf8Sequence(_text, _pos);
            if (length == 0) return false;
            _pos += length;
        }
    }
    // A string that runs to the end of the text without a closing quote is refused.
    return false;
}

bool JsonStream::_escape(std::string& out, std::string* decoded) {
    // The backslash needs at least one byte after it; _pos then steps over both.
    if (_pos + 1 >= _text.size()) return false;
    const char kind = _text[_pos + 1];
    _pos += 2;
    unsigned cp = 0;
    switch (kind) {
    case '"': cp = '"'; break;
    case '\\': cp = '\\'; break;
    case '/': cp = '/'; break;
    case 'b': cp = '\b'; break;
    case 'f': cp = '\f'; break;
    case 'n': cp = '\n'; break;
    case 'r': cp = '\r'; break;
    case 't': cp = '\t'; break;
    case 'u': {
        if (!_hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (_text.substr(_pos, 2) != "\\u") return false;
            _pos += 2;
            if (!_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        break;
    }
    default: return false;
    }
    appendEncoded(out, cp);
    if (decoded) appendUtf8(*decoded, cp);
    return true;
}

bool JsonStream::_hex4(unsigned& value) {
    // _pos advances over each digit as it is read, so a bad digit leaves it mid-escape, which is
    // within the unspecified position after a false.
    if (_pos + 4 > _text.size()) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = _text[_pos++];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= unsigned(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= unsigned(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= unsigned(c - 'A' + 10);
        } else {
            return false;
        }
    }
    return true;
}

bool JsonStream::_number(std::string& out) {
    const std::size_t start = _pos;
    const bool negative = _pos < _text.size() && _text[_pos] == '-';
    if (negative) ++_pos;
    const std::size_t digitsAt = _pos;
    // A leading zero ends the integer part: for "012" this reads "0" and leaves "12", on which the
    // caller's next step fails.
    if (_pos < _text.size() && _text[_pos] == '0') {
        ++_pos;
    } else if (_pos < _text.size() && _text[_pos] >= '1' && _text[_pos] <= '9') {
        while (_pos < _text.size() && isDigit(_text[_pos])) ++_pos;
    } else {
        return false;
    }
    // Fractions and exponents are written back in the full parser's own form; leave them to it.
    if (_pos < _text.size() && (_text[_pos] == '.' || _text[_pos] == 'e' || _text[_pos] == 'E')) return false;
    const std::string_view digits = _text.substr(digitsAt, _pos - digitsAt);
    // Negative numbers may reach 2^63 in magnitude and non-negative ones 2^64 − 1, the signed and
    // unsigned 64-bit bounds; "-0" is refused outright.
    if (negative && (digits == "0" || exceeds(digits, "9223372036854775808"))) return false;
    if (!negative && exceeds(digits, "18446744073709551615")) return false;
    // The text from the sign on is already compact and goes out unchanged.
    out += _text.substr(start, _pos - start);
    return true;
}

bool JsonStream::_literal(std::string& out, std::string_view word) {
    // Only the word itself is checked: "truex" reads "true" here and fails at the caller's next
    // step.
    if (_text.substr(_pos, word.size()) != word) return false;
    _pos += word.size();
    out += word;
    return true;
}

}  // namespace veltvpn
