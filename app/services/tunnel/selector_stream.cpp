/*
 * Copies one outbound element from the stream to `out` in compact form while watching the members
 * that decide its default: the object's string "type", its "outbounds" members and where any
 * "default" value was written. Since "default" may come before or after "outbounds", the edit
 * waits until the closing brace is written and then patches `out` in place. Each way of answering
 * nothing leaves the element to the full parse.
 */
#include "services/tunnel/selector_stream.h"

#include <optional>
#include <string_view>

namespace veltvpn {

namespace {

using namespace std::string_view_literals;

// What the members of a selector say about the tag.
enum class Listing { absent, listed, unreadable };

// The members array of a group, written to `out`: whether one of them, as text, is the tag. A string
// counts by its own text, anything else by its compact form.
std::optional<Listing> readMembers(JsonStream& stream, std::string& out, int depth, const std::string& tag) {
    // A members value that is not an array is still copied whole. Null counts as listing nothing,
    // and anything else as unreadable.
    if (stream.peek() != '[') {
        const bool null = stream.peek() == 'n';
        if (!stream.value(out, depth)) return std::nullopt;
        return null ? Listing::absent : Listing::unreadable;
    }
    stream.next('[');
    out += '[';
    Listing listing = Listing::absent;
    std::string text;
    bool first = true;
    if (!stream.next(']')) {
        do {
            if (!first) out += ',';
            first = false;
            const std::size_t at = out.size();
            text.clear();
            // A string is matched by its decoded text. Any other element is matched by the compact
            // text it was just written as, so with tag "1" the number member 1 counts as listed.
            const bool string = stream.peek() == '"';
            if (!(string ? stream.string(out, &text) : stream.value(out, depth + 1))) return std::nullopt;
            const std::string_view written = string ? std::string_view(text) : std::string_view(out).substr(at);
            if (written == tag) listing = Listing::listed;
        } while (stream.next(','));
        if (!stream.next(']')) return std::nullopt;
    }
    out += ']';
    return listing;
}

}  // namespace

std::optional<OutboundKind> selectInOutbound(JsonStream& stream, std::string& out, int depth,
                                             const std::string& tag, const std::string& encodedTag) {
    if (stream.peek() != '{') {
        if (!stream.value(out, depth)) return std::nullopt;
        return OutboundKind::other;
    }
    stream.next('{');
    out += '{';
    WrittenKeys keys(out);
    bool selector = false;
    Listing listing = Listing::absent;
    std::optional<std::pair<std::size_t, std::size_t>> defaultValue;  // where the written default lies
    std::string key;
    std::string type;
    bool first = true;
    if (!stream.next('}')) {
        do {
            if (!first) out += ',';
            first = false;
            const std::size_t keyAt = out.size();
            key.clear();
            // A key that `keys` refuses ends the read with nothing.
            if (!stream.string(out, &key) || !keys.add(keyAt, out.size() - keyAt) || !stream.next(':')) return std::nullopt;
            out += ':';
            const std::size_t valueAt = out.size();
            // Only a string "type" is read. If "type" appears more than once, the last one decides
            // `selector`.
            if (key == "type"sv && stream.peek() == '"') {
                type.clear();
                if (!stream.string(out, &type)) return std::nullopt;
                selector = type == "selector"sv;
            } else if (key == "outbounds"sv) {
                // Members are read for every object, but an unreadable listing only matters once
                // the object proves to be a selector.
                const std::optional<Listing> read = readMembers(stream, out, depth + 1, tag);
                if (!read) return std::nullopt;
                listing = *read;
            } else if (!stream.value(out, depth + 1)) {
                return std::nullopt;
            }
            // Records the written span of the value, whatever its kind, so that it can be
            // overwritten at the end.
            if (key == "default"sv) defaultValue.emplace(valueAt, out.size() - valueAt);
        } while (stream.next(','));
        if (!stream.next('}')) return std::nullopt;
    }
    out += '}';
    if (!selector) return OutboundKind::other;
    // A selector whose members are neither an array nor null is left to the full parse.
    if (listing == Listing::unreadable) return std::nullopt;
    if (listing == Listing::listed) {
        if (defaultValue) {
            // Example: with `"default":"a"` and tag "b", the span of `"a"` becomes `"b"`. Nothing
            // later reads the shifted offsets.
            out.replace(defaultValue->first, defaultValue->second, encodedTag);
        } else {
            // Added as the last member, just before the closing brace.
            out.insert(out.size() - 1, std::string(first ? "" : ",") + "\"default\":" + encodedTag);
        }
    }
    return OutboundKind::selector;
}

}  // namespace veltvpn
