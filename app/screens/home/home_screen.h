#pragma once

#include "base/registration.h"
#include "models/config_result.h"
#include "state/app_graph.h"

#include <QWidget>

class QLabel;

namespace veltvpn {

class CheckConnectionButton;
class ConnectButton;
class IconButton;
class ListRow;
class SubscriptionBanner;
class ThemedLabel;
class TitleBar;

// The signed-in user's screen: subscription, the connect control, whether the connection is
// protected, and the location. Holds no state of its own: it follows the graph's entries.
class HomeScreen final : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(AppGraph& graph, QWidget* parent = nullptr);
    ~HomeScreen() override;

    ConnectButton* connectButton() const { return _connect; }
    // Present only while connected.
    CheckConnectionButton* checkButton() const { return _check; }
    // Leads to the traffic view; shown only while connected.
    IconButton* trafficButton() const { return _traffic; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* _buildContent();
    void _whenSeen(void (HomeScreen::*render)());
    void _renderAll();
    void _render();
    void _renderSubscription();
    void _renderCheckButton(bool connected);
    void _openBot();
    void _openSettings();
    void _openLocations();
    void _openTraffic();

    AppGraph& _graph;
    AsyncWatch<ConfigResult> _config;
    TitleBar* _titleBar = nullptr;
    IconButton* _gear = nullptr;
    SubscriptionBanner* _banner = nullptr;
    ConnectButton* _connect = nullptr;
    ThemedLabel* _protection = nullptr;
    IconButton* _traffic = nullptr;
    ThemedLabel* _where = nullptr;
    ThemedLabel* _error = nullptr;
    QWidget* _checkSlot = nullptr;
    CheckConnectionButton* _check = nullptr;
    ListRow* _location = nullptr;
    std::vector<Registration> _subscriptions;
    Registration _configSubscription;
    // Changes came while the window was off screen.
    bool _stale = false;
};

}  // namespace veltvpn
