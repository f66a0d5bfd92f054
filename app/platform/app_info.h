#pragma once

#include <QString>

namespace veltvpn {

// Application version information.
class AppInfo {
public:
    virtual ~AppInfo() = default;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

}  // namespace veltvpn
