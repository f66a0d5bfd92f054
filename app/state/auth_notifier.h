#pragma once

#include "base/run_guard.h"
#include "models/auth_state.h"
#include "base/state_holder.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace veltvpn {

class AuthService;

// Publishes the sign-in state. Built with phase unknown; the stored token decides the phase soon after.
class AuthNotifier final : public StateHolder<AuthState> {
public:
    explicit AuthNotifier(AuthService& service);
    ~AuthNotifier() override;

    // True when signed in; a failure ends in the published error text, never in an exception.
    QCoro::Task<bool> login(QString code);
    // Clears the stored token and profile, then publishes loggedOut.
    QCoro::Task<> logout();

private:
    QCoro::Task<> _bootstrap();
    void _publish(AuthState next);

    AuthService& _service;
    Lifetime _lifetime;
};

}  // namespace veltvpn
