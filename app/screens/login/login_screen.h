#pragma once

#include "base/registration.h"
#include "base/run_guard.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace veltvpn {

class ActionButton;
class AppGraph;
class FreeHourCard;
class ThemedLabel;
struct AuthState;

// Sign-in with the bot's six-hex-digit code, typed or taken from the clipboard; for a user who cannot
// reach the bot, a free one-hour tunnel. Leaves for home only after its own successful sign-in.
class LoginScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxCodeLength = 32;

    explicit LoginScreen(AppGraph& graph, QWidget* parent = nullptr);
    ~LoginScreen() override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _codeCard();
    void _retranslate();
    void _showAuth(const AuthState& state);
    QCoro::Task<> _submit();
    void _tryClipboard();
    void _openBot();

    AppGraph& _graph;
    const QRegularExpression _codeRe;
    std::optional<QString> _lastClipboardCode;
    ThemedLabel* _title;
    FreeHourCard* _freeHour;
    ThemedLabel* _howTo = nullptr;
    ThemedLabel* _steps = nullptr;
    ActionButton* _openBotButton = nullptr;
    QLineEdit* _code;
    ThemedLabel* _error;
    ActionButton* _signIn;
    Registration _authSub;
    Registration _resumedSub;
    bool _firstFrameSeen = false;
    Lifetime _lifetime;
};

}  // namespace veltvpn
