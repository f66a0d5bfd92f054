#pragma once

#include "base/registration.h"

#include <functional>

namespace veltvpn {

// The application's lifecycle as the platform reports it.
class AppLifecycle {
public:
    virtual ~AppLifecycle() = default;
    // Runs each time the application becomes active again after being inactive or hidden.
    virtual Registration onResumed(std::function<void()> action) = 0;
};

}  // namespace veltvpn
