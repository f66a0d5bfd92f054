/*
 * Both answers come from the environment only when VELTVPN_ALLOW_SIMULATED_CORE is defined at
 * build time. Otherwise they are fixed at none and false.
 */
#include "services/tunnel/simulated_core.h"

#include <QFileInfo>

namespace veltvpn {

std::optional<QString> simulatedCore() {
#ifndef VELTVPN_ALLOW_SIMULATED_CORE
    return std::nullopt;
#else
    const QString path = qEnvironmentVariable("VELTVPN_SIMULATED_CORE");
    // An unset variable, or a path that is not an executable file, gives none.
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) return std::nullopt;
    return QFileInfo(path).absoluteFilePath();
#endif
}

bool inDemoNetwork() {
#ifndef VELTVPN_ALLOW_SIMULATED_CORE
    return false;
#else
    return !qEnvironmentVariableIsEmpty("VELTVPN_DEMO_NETWORK");
#endif
}

}  // namespace veltvpn
