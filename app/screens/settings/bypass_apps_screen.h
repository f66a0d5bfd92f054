#pragma once

#include "base/registration.h"
#include "services/firewall/installed_apps.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace veltvpn {

class AppGraph;
class ThemedLabel;
class TitleBar;

// The installed applications with a tick each: ticked ones bypass the tunnel (stored as `excludedApps`
// at once). A search field narrows the list by name or program.
class BypassAppsScreen final : public QWidget {
    Q_OBJECT
public:
    using AppLister = std::function<std::vector<InstalledApp>()>;
    // `listApps` empty: the applications installed on this system.
    explicit BypassAppsScreen(AppGraph& graph, AppLister listApps = {}, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _fill(const std::vector<InstalledApp>& apps);
    void _filter(const QString& text);
    void _toggled(QListWidgetItem* item);
    void _retranslate();
    void _applyTheme();

    AppGraph& _graph;
    TitleBar* _titleBar;
    ThemedLabel* _note;
    QLineEdit* _search;
    QListWidget* _list;
    ThemedLabel* _empty;
};

}  // namespace veltvpn
