#include "state/auth_notifier.h"

#include "base/detached_task.h"
#include "services/account/auth_service.h"
#include "state/pump_frame.h"

#include <QLoggingCategory>

namespace veltvpn {

namespace {
Q_LOGGING_CATEGORY(lcAuthState, "veltvpn.auth")
}  // namespace

AuthNotifier::AuthNotifier(AuthService& service) : StateHolder<AuthState>(AuthState{}), _service(service) {
    startDetached(_bootstrap(), "reading the stored token");
}

AuthNotifier::~AuthNotifier() = default;

void AuthNotifier::_publish(AuthState next) {
    setState(std::move(next));
    pumpFrame();
}

QCoro::Task<> AuthNotifier::_bootstrap() {
    const RunToken run = _lifetime.token();
    bool signedIn = false;
    try {
        signedIn = co_await _service.hasToken();
    } catch (const std::exception& e) {
        // An unreadable keychain holds no usable token.
        qCDebug(lcAuthState) << "token unreadable at start:" << e.what();
    }
    // A sign-in or sign-out that finished meanwhile knows better than this earlier read.
    if (run.stale() || state().phase != AuthPhase::unknown) co_return;
    _publish(state().copyWith(signedIn ? AuthPhase::loggedIn : AuthPhase::loggedOut, std::nullopt, state().error));
}

QCoro::Task<bool> AuthNotifier::login(QString code) {
    const RunToken run = _lifetime.token();
    AuthService& service = _service;
    // Loading, the previous error gone.
    _publish(state().copyWith(std::nullopt, true));
    // The exchange.
    std::optional<QString> failure;
    try {
        co_await service.loginWithCode(std::move(code));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (run.stale()) co_return false;
    // Signed in, or 4. the failure's text with the phase unchanged.
    if (!failure) {
        _publish(state().copyWith(AuthPhase::loggedIn, false));
        co_return true;
    }
    _publish(state().copyWith(std::nullopt, false, failure));
    co_return false;
}

QCoro::Task<> AuthNotifier::logout() {
    const RunToken run = _lifetime.token();
    co_await _service.logout();
    if (run.stale()) co_return;
    _publish(state().copyWith(AuthPhase::loggedOut));
}

}  // namespace veltvpn
