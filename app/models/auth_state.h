#pragma once

#include "models/user_error.h"

#include <QString>

#include <optional>

namespace veltvpn {

enum class AuthPhase {
    unknown,    // not determined yet
    loggedIn,   // a token is stored
    loggedOut,  // no token
};

// The sign-in state the screens observe.
struct AuthState {
    AuthPhase phase = AuthPhase::unknown;
    bool loading = false;               // a sign-in is running
    std::optional<QString> error;       // the text of the last sign-in failure

    // Phase and loading keep their value when left out; the error is always replaced, so leaving it out clears it.
    AuthState copyWith(std::optional<AuthPhase> phase = std::nullopt, std::optional<bool> loading = std::nullopt,
                       std::optional<QString> error = std::nullopt) const {
        return AuthState{phase.value_or(this->phase), loading.value_or(this->loading), std::move(error)};
    }

    bool operator==(const AuthState&) const = default;
};

// A sign-in failure; its text is shown as it is.
class AuthException : public UserError {
public:
    using UserError::UserError;
};

}  // namespace veltvpn
