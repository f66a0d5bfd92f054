#pragma once

#include "platform/app_info.h"

namespace veltvpn::host {

// Version and build number as fixed by the build.
class QtAppInfo final : public AppInfo {
public:
    QString version() const override;
    QString buildNumber() const override;
};

}  // namespace veltvpn::host
