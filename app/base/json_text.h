#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace veltvpn {

// Arrays and objects nest at most this deep in any document the application reads. Copying and
// writing a document back recurse once per level, so deeper text is refused before it is built.
inline constexpr int maxJsonDepth = 256;

// Why a text is not a document. It names the kind of fault and the byte where it was found, never the
// text itself: answers carry tokens and node credentials, and this message reaches the debug log.
class JsonTextError : public std::runtime_error {
public:
    enum class Kind {
        syntax,   // not JSON, or text after the document
        nulByte,  // a raw NUL, which the parser would take for the end of the text
        tooDeep,  // nested deeper than maxJsonDepth
    };

    JsonTextError(Kind kind, std::size_t position);

    Kind kind() const { return _kind; }
    std::size_t position() const { return _position; }

private:
    Kind _kind;
    std::size_t _position;
};

// Parses one whole JSON document of untrusted text, in time linear in its size whatever the number of
// members. A repeated key keeps its first place and takes the last value, as nlohmann's own parser does.
// Throws JsonTextError.
nlohmann::ordered_json parseJsonText(std::string_view text);
// The same; nothing for a text that is not a document.
std::optional<nlohmann::ordered_json> tryParseJsonText(std::string_view text);

// The byte where arrays and objects first nest deeper than `limit`, skipping strings; nothing when they
// never do. Checks nothing else.
std::optional<std::size_t> positionDeeperThan(std::string_view text, int limit);

// A JSON number as a whole number of 64 bits, a fraction truncated toward zero. Throws
// std::invalid_argument for a value that is not a number, std::range_error beyond the 64-bit range.
qint64 truncatedWholeNumber(const nlohmann::ordered_json& value);

}  // namespace veltvpn
