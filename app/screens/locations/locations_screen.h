#pragma once

#include "base/registration.h"
#include "models/config_result.h"
#include "state/app_graph.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QListView;
class QModelIndex;
class QStackedLayout;

namespace veltvpn {

class LocationListModel;
class LocationTileDelegate;
class ProgressRing;
class ThemedLabel;
class TitleBar;

// Where the traffic leaves: the automatic choice or one location of the profile, each with its latency.
// Opened on top of the home screen; a choice is handed to the controller and the screen closes at once.
// Measures once when a non-empty list is first shown, and again on request.
class LocationsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LocationsScreen(AppGraph& graph, QWidget* parent = nullptr);
    ~LocationsScreen() override;

    QListView* list() const { return _list; }
    LocationListModel* model() const { return _model; }

    // The same in every language.
    static QString refreshTooltip() { return QStringLiteral("Обновить пинг"); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _buildViews();
    QList<ServerLocation> _shownLocations() const;
    void _rebuild();
    void _showSelection();
    void _showLatencies();
    void _pingAll();
    void _choose(const QModelIndex& index);
    void _close();
    void _turnRings();

    AppGraph& _graph;
    AsyncWatch<ConfigResult> _config;
    AsyncWatch<QList<ServerLocation>> _cached;
    bool _pingStarted = false;
    bool _closing = false;
    TitleBar* _titleBar = nullptr;
    QStackedLayout* _pages = nullptr;
    QWidget* _loadingPage = nullptr;
    QWidget* _listPage = nullptr;
    QListView* _list = nullptr;
    LocationListModel* _model = nullptr;
    LocationTileDelegate* _delegate = nullptr;
    ThemedLabel* _emptyText = nullptr;
    QTimer _ringTimer;
    std::vector<Registration> _subscriptions;
};

}  // namespace veltvpn
