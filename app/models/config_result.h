#pragma once

#include "models/server_location.h"
#include "models/subscription.h"
#include "models/user_error.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace veltvpn {

// The answer of a profile fetch: the core configuration text, the subscription and the locations.
struct ConfigResult {
    QString config;
    Subscription subscription;
    QList<ServerLocation> locations;
};

// The profile the client holds now, kept while a refresh loads; never a fetch. Nothing before the
// first profile arrived.
using ProfileAtHand = std::function<std::optional<ConfigResult>()>;

// A profile failure whose text is shown to the user unchanged.
class ConfigException : public UserError {
public:
    using UserError::UserError;
};

// A profile document (or cached entry) of the wrong shape.
class ProfileFormatError : public UserError {
public:
    using UserError::UserError;
};

}  // namespace veltvpn
