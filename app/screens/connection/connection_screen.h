#pragma once

#include "base/registration.h"
#include "base/run_guard.h"
#include "state/app_graph.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

namespace veltvpn {

class ListRow;
class ThemedLabel;
class TitleBar;
class TrafficGraph;

// What the tunnel does now: download and upload speed over the last minute, the session's totals,
// the time connected, the node with its delay and the exit address of the last check. Reads the
// core's figures only while it is on screen.
class ConnectionScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionScreen(AppGraph& graph, QWidget* parent = nullptr);
    ~ConnectionScreen() override;

    TrafficGraph* trafficGraph() const { return _trafficGraph; }
    // True while the screen holds a watch on the core's figures.
    bool watching() const { return _watch.active(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* _buildFigure(const QString& name, const QColor& colour, ThemedLabel*& caption, ThemedLabel*& value);
    void _follow();
    void _render();
    void _renderNode();
    void _renderRates();
    void _renderUptime();
    QCoro::Task<> _askDelay(QString tag);

    AppGraph& _graph;
    TitleBar* _titleBar = nullptr;
    TrafficGraph* _trafficGraph = nullptr;
    ThemedLabel* _downCaption = nullptr;
    ThemedLabel* _downRate = nullptr;
    ThemedLabel* _upCaption = nullptr;
    ThemedLabel* _upRate = nullptr;
    ThemedLabel* _peak = nullptr;
    ListRow* _totalDown = nullptr;
    ListRow* _totalUp = nullptr;
    ListRow* _uptime = nullptr;
    ListRow* _node = nullptr;
    ListRow* _exit = nullptr;
    Registration _watch;
    Registration _clockTick;
    std::vector<Registration> _subscriptions;
    // Delays this screen asked for, by node tag, when the locations screen had none.
    QMap<QString, int> _delays;
    Lifetime _lifetime;
};

}  // namespace veltvpn
