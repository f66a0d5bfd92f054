#pragma once

#include "base/registration.h"

#include <QWidget>

namespace veltvpn {

class ActionButton;
class AppGraph;
class Card;
class ThemedLabel;
class VpnStatus;

// "Telegram not opening?": a free one-hour tunnel without signing in, and once it is up, the bot.
// The button follows the published connection stage.
class FreeHourCard final : public QWidget {
    Q_OBJECT
public:
    explicit FreeHourCard(AppGraph& graph, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _show(const VpnStatus& status);
    void _press();

    AppGraph& _graph;
    ThemedLabel* _heading;
    ThemedLabel* _explanation;
    ActionButton* _button;
    ThemedLabel* _error;
    Registration _statusSub;
};

}  // namespace veltvpn
