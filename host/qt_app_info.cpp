/*
 * Returns the version and build number fixed by the build constants, decoded as UTF-8, giving the
 * same values on every call.
 */
#include "qt_app_info.h"

#include "build_constants.h"

namespace veltvpn::host {

QString QtAppInfo::version() const { return QString::fromUtf8(build::appVersion); }
QString QtAppInfo::buildNumber() const { return QString::fromUtf8(build::buildNumber); }

}  // namespace veltvpn::host
