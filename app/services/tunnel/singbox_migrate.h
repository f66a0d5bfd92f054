#pragma once

#include <optional>
#include <string>

namespace veltvpn {

// Who may use the core's control API. With a secret, the API asks every request for it, and answers
// cross-origin requests of no page but its own; with none (tests' configurations) it asks nothing.
struct ControlAccess {
    std::string secret;
};

// Fits a core configuration to the desktop core: IPv4 only, no mobile-only or legacy inbound fields,
// warn-level logging, no cache file, and the local control API. Any problem answers the input unchanged.
// (Overloads, not a default argument: g++ 12 destroys a defaulted temporary twice inside a coroutine.)
std::string migrateSingboxConfig(const std::string& config);
std::string migrateSingboxConfig(const std::string& config, const ControlAccess& access);

// Makes `tag` the default member of the configuration's first selector group when that group lists it.
// An empty or blank tag, or any problem, answers the input unchanged.
std::string applySelectedLocation(const std::string& config, const std::string& tag);

// The two ways the functions above work. The streaming forms write the text back as they read it and parse
// only the members the rules touch; they answer nothing for anything they leave to the parsed forms, which
// parse the whole document and decide every problem. Tests hold the two to each other.
std::optional<std::string> migrateSingboxConfigStreaming(const std::string& config);
std::optional<std::string> migrateSingboxConfigStreaming(const std::string& config, const ControlAccess& access);
std::optional<std::string> applySelectedLocationStreaming(const std::string& config, const std::string& tag);
std::string migrateSingboxConfigParsed(const std::string& config);
std::string migrateSingboxConfigParsed(const std::string& config, const ControlAccess& access);
std::string applySelectedLocationParsed(const std::string& config, const std::string& tag);

}  // namespace veltvpn
