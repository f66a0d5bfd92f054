#pragma once

#include "base/listeners.h"
#include "platform/app_lifecycle.h"

#include <QObject>

namespace veltvpn::host {

// Qt's application state: active again after inactive, hidden or suspended.
class QtAppLifecycle final : public QObject, public AppLifecycle {
    Q_OBJECT
public:
    QtAppLifecycle();
    Registration onResumed(std::function<void()> action) override { return _resumed.add(std::move(action)); }

private:
    Qt::ApplicationState _last;
    Listeners<> _resumed;
};

}  // namespace veltvpn::host
