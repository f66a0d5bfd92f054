#pragma once

#include "base/registration.h"

#include <QWidget>

namespace veltvpn {

class AppGraph;
class ListRow;
class ToggleSwitch;

// The settings row "Start at login": its switch shows whether the login entry exists and writes or
// removes it.
class StartAtLoginRow final : public QWidget {
    Q_OBJECT
public:
    explicit StartAtLoginRow(AppGraph& graph, QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return _switch; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _retranslate();
    void _change(bool on);

    AppGraph& _graph;
    ListRow* _row;
    ToggleSwitch* _switch;
    Registration _localeSub;
};

}  // namespace veltvpn
