#include "state/auth_notifier.h"

#include "services/auth_service.h"
#include "state/pump_frame.h"

#include <QLoggingCategory>

namespace veltvpn {

namespace {
Q_LOGGING_CATEGORY(lcAuthState, "veltvpn.auth")
}  // namespace

AuthNotifier::AuthNotifier(AuthService& service) : StateHolder<AuthState>(AuthState{}), _service(service) {
    _bootstrap();
}

AuthNotifier::~AuthNotifier() { *_alive = false; }

void AuthNotifier::_publish(AuthState next) {
    setState(std::move(next));
    pumpFrame();
}

QCoro::Task<> AuthNotifier::_bootstrap() {
    const auto alive = _alive;
    bool signedIn = false;
    try {
        signedIn = co_await _service.hasToken();
    } catch (const std::exception& e) {
        // An unreadable keychain holds no usable token.
        qCDebug(lcAuthState) << "token unreadable at start:" << e.what();
    }
    // A sign-in or sign-out that finished meanwhile knows better than this earlier read.
    if (!*alive || state().phase != AuthPhase::unknown) co_return;
    _publish(state().copyWith(signedIn ? AuthPhase::loggedIn : AuthPhase::loggedOut, std::nullopt, state().error));
}

QCoro::Task<bool> AuthNotifier::login(QString code) {
    const auto alive = _alive;
    AuthService& service = _service;
    // 1. Loading, the previous error gone.
    _publish(state().copyWith(std::nullopt, true));
    // 2. The exchange.
    std::optional<QString> failure;
    try {
        co_await service.loginWithCode(std::move(code));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive) co_return false;
    // 3. Signed in, or 4. the failure's text with the phase unchanged.
    if (!failure) {
        _publish(state().copyWith(AuthPhase::loggedIn, false));
        co_return true;
    }
    _publish(state().copyWith(std::nullopt, false, failure));
    co_return false;
}

QCoro::Task<> AuthNotifier::logout() {
    const auto alive = _alive;
    co_await _service.logout();
    if (!*alive) co_return;
    _publish(state().copyWith(AuthPhase::loggedOut));
}

}  // namespace veltvpn
