#pragma once

#include <string>

namespace veltvpn {

// Fits a core configuration to the desktop core: IPv4 only, no mobile-only or legacy inbound fields,
// warn-level logging, no cache file, and the local control API. Any problem answers the input unchanged.
std::string migrateSingboxConfig(const std::string& config);

// Makes `tag` the default member of the configuration's first selector group when that group lists it.
// An empty or blank tag, or any problem, answers the input unchanged.
std::string applySelectedLocation(const std::string& config, const std::string& tag);

}  // namespace veltvpn
