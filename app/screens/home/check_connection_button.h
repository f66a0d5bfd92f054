#pragma once

#include "base/run_guard.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

namespace veltvpn {

class ActionButton;
class AppGraph;

// Asks the backend which address the traffic leaves from and tells whether that is one of the
// profile's nodes. Shown only while connected; the check changes nothing in the connection.
class CheckConnectionButton final : public QWidget {
    Q_OBJECT
public:
    explicit CheckConnectionButton(AppGraph& graph, QWidget* parent = nullptr);

    bool isBusy() const { return _busy; }
    ActionButton* button() const { return _button; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> _check();
    void _setBusy(bool busy);
    QSet<QString> _nodeIps() const;
    void _showVerdict(const std::optional<QString>& ip, const QSet<QString>& nodes, qint64 elapsedMs);

    AppGraph& _graph;
    ActionButton* _button;
    bool _busy = false;
    Lifetime _lifetime;
};

}  // namespace veltvpn
