#pragma once

#include "base/registration.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace veltvpn {

class AppGraph;
class ListRow;
class ToggleSwitch;

// The kill switch, its local-network allowance and the applications that bypass the tunnel: three rows of
// the settings list, each stored at once.
class KillSwitchRows final : public QWidget {
    Q_OBJECT
public:
    explicit KillSwitchRows(AppGraph& graph, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _retranslate();
    void _showSettings();
    void _openBypassApps();
    QCoro::Task<> _setKillSwitch(bool value);
    QCoro::Task<> _setAllowLocalNetwork(bool value);

    AppGraph& _graph;
    ListRow* _killSwitchRow;
    ListRow* _allowLanRow;
    ListRow* _bypassRow;
    ToggleSwitch* _killSwitch;
    ToggleSwitch* _allowLan;
    Registration _settingsSub;
};

}  // namespace veltvpn
