#pragma once

#include "base/run_guard.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace veltvpn {

class AppGraph;

// Wraps the home screen and shows the service's current announcement once: after the first frame and
// each time the application becomes active again, never two at a time.
class AnnouncementWatcher final : public QWidget {
    Q_OBJECT
public:
    AnnouncementWatcher(AppGraph& graph, QWidget* child, QWidget* parent = nullptr);

    bool isChecking() const { return _checking; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _check();
    // True when its dialog is open.
    QCoro::Task<bool> _fetchAndShow(RunToken run);
    void _show(const QString& title, const QString& body);
    void _onApplicationState(Qt::ApplicationState state);

    AppGraph& _graph;
    bool _checking = false;
    bool _firstFrameSeen = false;
    Qt::ApplicationState _applicationState;
    bool _wasActive = false;  // the application has been in front at least once
    Lifetime _lifetime;
};

}  // namespace veltvpn
