#pragma once

#include "models/server_location.h"
#include "models/vpn_status.h"

#include <QString>

#include <optional>

namespace veltvpn {

// "Netherlands (Amsterdam)" → "Netherlands · Amsterdam"; only a parenthesised group at the very end counts.
QString countryLabel(const QString& name);

// The location row's subtitle: the chosen location, the node in use while connected, or both. Countries
// are named in the interface language `languageCode` (see countryName); without one, as the backend
// wrote them.
QString locationSubtitle(VpnStage stage, const std::optional<ServerLocation>& chosen,
                         const std::optional<ServerLocation>& node, const QString& autoText,
                         const QString& languageCode = {});

// The second line under "Connection protected": the node in use, else the chosen location; empty when
// not connected or neither is known. Countries named as in locationSubtitle.
QString protectedLocationLine(VpnStage stage, const std::optional<ServerLocation>& chosen,
                              const std::optional<ServerLocation>& node, const QString& languageCode = {});

}  // namespace veltvpn
