#pragma once

#include "base/registration.h"
#include "base/run_guard.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>

namespace veltvpn {

class AppGraph;
class SecureStorageService;

// The first screen of every start: logo, product name and a progress ring while it decides where the
// user goes (introduction, sign-in or home), then replaces itself with that screen.
class SplashScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pause{400};

    explicit SplashScreen(AppGraph& graph, QWidget* parent = nullptr);

private:
    QCoro::Task<> _decideNext();
    QCoro::Task<bool> _safeOnboard(SecureStorageService& store);
    QCoro::Task<bool> _signedIn();
    QCoro::Task<bool> _wantsAutoConnect();

    AppGraph& _graph;
    Registration _routing;
    Lifetime _lifetime;
};

}  // namespace veltvpn
