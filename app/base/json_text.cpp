/*
 * Parses untrusted JSON text into an ordered nlohmann document through the library's event (SAX)
 * interface. parseJsonText refuses a NUL byte first, then drives DocumentBuilder, which keeps a
 * stack of the open arrays and objects, places each value in the innermost one and refuses to open
 * a level past maxJsonDepth. A repeated key is found by a scan in small objects and through a
 * KeyIndex in larger ones. When the parse stops, the builder's flags choose the error kind, and
 * positionDeeperThan scans the text again to find where the depth limit was passed.
 */
#include "base/json_text.h"

#include "base/key_index.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace veltvpn {

namespace {

using Json = nlohmann::ordered_json;
using Members = Json::object_t::Container;

// Objects up to this size find a repeated key by looking through their members; larger ones keep an index.
constexpr std::size_t linearMembers = 16;

const char* describe(JsonTextError::Kind kind) {
    switch (kind) {
    case JsonTextError::Kind::syntax: return "malformed JSON";
    case JsonTextError::Kind::nulByte: return "NUL byte in JSON";
    case JsonTextError::Kind::tooDeep: return "JSON nested too deep";
    }
    // Reached only for a value outside the three enumerators.
    return "malformed JSON";
}

std::string message(JsonTextError::Kind kind, std::size_t position) {
    // Only the kind and the offset go into the text: a NUL at offset 12 gives "NUL byte in JSON at
    // byte 12".
    return std::string(describe(kind)) + " at byte " + std::to_string(position);
}

// Builds the document from the parser's events. Unlike nlohmann's own builder it never searches an
// object's members one by one for a large object, and it stops at the depth limit.
class DocumentBuilder {
public:
    // Each event answers true to go on; false makes sax_parse stop at once.
    explicit DocumentBuilder(Json& root) : _root(root) {}

    bool null() { return _value(nullptr); }
    bool boolean(bool value) { return _value(value); }
    bool number_integer(Json::number_integer_t value) { return _value(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return _value(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return _value(value); }
    bool string(std::string& value) { return _value(std::move(value)); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return _open(Json::value_t::object); }
    bool start_array(std::size_t) { return _open(Json::value_t::array); }
    bool end_object() { return _close(); }
    bool end_array() { return _close(); }

    // Points _member at the slot the next value fills; for a name seen before that is the earlier
    // member's value, so {"a":1,"b":2,"a":3} ends as a:3 then b:2.
    bool key(std::string& name) {
        Level& level = _levels.back();
        // ordered_map is a vector of pairs, so this appends and indexes without the map's own
        // search by key.
        auto& members = static_cast<Members&>(*level.value->get_ptr<Json::object_t*>());
        if (const auto existing = _find(level, members, name)) {
            _member = &members[*existing].second;
            return true;
        }
        members.emplace_back(std::move(name), nullptr);
        _member = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        _error = JsonTextError(JsonTextError::Kind::syntax, position);
        return false;
    }

    bool tooDeep() const { return _tooDeep; }
    const std::optional<JsonTextError>& error() const { return _error; }

private:
    // A level's pointer stays valid because its parent gets no new element or member until this
    // level is closed and popped.
    struct Level {
        Json* value;
        KeyIndex index;  // the members by key, once there are many
    };

    // The place of an earlier member of that name; the name is indexed as the next member otherwise.
    static std::optional<std::size_t> _find(Level& level, const Members& members, const std::string& name) {
        if (members.size() < linearMembers) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == name) return i;
            }
            return std::nullopt;
        }
        const auto keyOf = [&members](std::size_t i) { return std::string_view(members[i].first); };
        // The index is built on first use, from every member at its position; after that each new
        // name is added with members.size(), the place key() then appends it at.
        if (level.index.size() == 0) {
            for (std::size_t i = 0; i < members.size(); ++i)
                level.index.add(members[i].first, static_cast<std::uint32_t>(i), keyOf);
        }
        return level.index.add(name, static_cast<std::uint32_t>(members.size()), keyOf);
    }

    template <class Value>
    bool _value(Value&& value) {
        _place(Json(std::forward<Value>(value)));
        return true;
    }

    // Answers where the value now lives, so _open can keep a pointer to the container it has just
    // placed.
    Json* _place(Json value) {
        if (_levels.empty()) {
            _root = std::move(value);
            return &_root;
        }
        Json* container = _levels.back().value;
        if (container->is_array()) {
            auto& elements = *container->get_ptr<Json::array_t*>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *_member = std::move(value);
        return _member;
    }

    bool _open(Json::value_t type) {
        // Checked before placing, so exactly 256 levels parse and the 257th opening bracket stops
        // the parse.
        if (_levels.size() >= static_cast<std::size_t>(maxJsonDepth)) {
            _tooDeep = true;
            return false;
        }
        _levels.push_back(Level{_place(Json(type)), {}});
        return true;
    }

    bool _close() {
        _levels.pop_back();
        return true;
    }

    Json& _root;
    std::vector<Level> _levels;
    // Slot the next value of the innermost object goes into.
    Json* _member = nullptr;
    bool _tooDeep = false;
    std::optional<JsonTextError> _error;
};

}  // namespace

JsonTextError::JsonTextError(Kind kind, std::size_t position)
    : std::runtime_error(message(kind, position)), _kind(kind), _position(position) {}

Json parseJsonText(std::string_view text) {
    // The parser reads a NUL as the end of the text and would accept what stands before it.
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        // The offset of the first NUL: "ab\0c" gives 2.
        throw JsonTextError(JsonTextError::Kind::nulByte, static_cast<const char*>(nul) - text.data());
    }
    Json root;
    DocumentBuilder builder(root);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return root;
    if (builder.tooDeep()) {
        // The builder has no byte offset for the depth stop, hence the second scan.
        throw JsonTextError(JsonTextError::Kind::tooDeep, positionDeeperThan(text, maxJsonDepth).value_or(0));
    }
    if (builder.error()) throw *builder.error();
    // A stop with neither flag set, such as a binary value, is reported as a syntax error at byte
    // 0.
    throw JsonTextError(JsonTextError::Kind::syntax, 0);
}

std::optional<Json> tryParseJsonText(std::string_view text) {
    try {
        return parseJsonText(text);
    } catch (const JsonTextError&) {
        return std::nullopt;
    }
}

std::optional<std::size_t> positionDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '"':
            // Skips to the closing quote, jumping over the character after each backslash, so
            // brackets in strings are not counted: with limit 1, [[1]] answers 1 and ["[["]
            // answers nothing.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            break;
        case '{':
        case '[':
            if (++depth > limit) return i;
            break;
        case '}':
        case ']': --depth; break;
        default: break;
        }
    }
    return std::nullopt;
}

qint64 truncatedWholeNumber(const Json& value) {
    // Each of nlohmann's three number kinds is handled on its own: 9223372036854775808 arrives as
    // unsigned and throws range_error, -3.7 arrives as a float and gives -3.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw std::range_error("number beyond the 64-bit range");
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    if (!value.is_number_float()) throw std::invalid_argument("not a number");
    // Both bounds are powers of two, so exact as doubles; NaN fails the test as well.
    const double whole = std::trunc(value.get<double>());
    constexpr double bound = 9223372036854775808.0;
    // -2^63 itself is accepted, 2^63 is not.
    if (!(whole >= -bound && whole < bound)) throw std::range_error("number beyond the 64-bit range");
    return static_cast<qint64>(whole);
}

}  // namespace veltvpn
