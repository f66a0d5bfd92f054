#pragma once

#include "services/tunnel/json_stream.h"

#include <string>

namespace veltvpn {

// What reading one outbound found.
enum class OutboundKind {
    other,     // not a selector group, written as it was read
    selector,  // a selector group, its default set when it lists the tag
};

// Reads one element of the configuration's outbounds, at `depth` enclosing arrays and objects, and writes
// it compactly to `out`. When it is a selector group that lists `encodedTag` (the tag as JSON text) among
// its members, compared as text, its "default" becomes the tag: in place when there is one, else added
// last. Answers nothing when the stream cannot vouch for the element, or for a selector whose members are
// neither an array nor null: the full parse decides those.
std::optional<OutboundKind> selectInOutbound(JsonStream& stream, std::string& out, int depth,
                                             const std::string& tag, const std::string& encodedTag);

}  // namespace veltvpn
