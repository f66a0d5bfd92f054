#pragma once

#include <QString>

namespace veltvpn {

// True when `latest` is newer than `installed`: dot-separated parts compared as numbers, each part
// reduced to its digits (none, or too many for 64 bits, count as 0). Parts that only `installed`
// has are never looked at.
bool _isNewer(const QString& latest, const QString& installed);

}  // namespace veltvpn
