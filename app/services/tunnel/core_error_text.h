#pragma once

#include "services/tunnel/core_options.h"

#include <QString>

namespace veltvpn {

// What the user is told of the core's failure line: missing rights in the words of the platform's own
// remedy, a tunnel interface that could not be set up with the core's reason; anything else unchanged.
QString humanCoreError(const QString& text, CorePlatform platform);
QString humanCoreError(const QString& text);

}  // namespace veltvpn
