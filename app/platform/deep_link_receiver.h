#pragma once

#include "base/registration.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

namespace veltvpn {

// Links of the application's scheme handed over by the system: the one the application was launched
// with, and those that arrive while it runs. Links are outside input; the receiver passes them on as
// they came.
class DeepLinkReceiver {
public:
    virtual ~DeepLinkReceiver() = default;
    // The launching link, or nothing.
    virtual QCoro::Task<std::optional<QUrl>> initialLink() = 0;
    // Later links, in arrival order.
    virtual Registration onLink(std::function<void(const QUrl&)> listener) = 0;
};

}  // namespace veltvpn
