#include "screens/locations/locations_screen.h"

#include "base/detached_task.h"
#include "connection/node_pings.h"
#include "connection/vpn_controller.h"
#include "l10n/app_localizations.h"
#include "screens/locations/location_list_model.h"
#include "screens/locations/location_order.h"
#include "screens/locations/location_tile_delegate.h"
#include "screens/screen_factory.h"
#include "state/app_providers.h"
#include "theme/palette.h"
#include "views/icon_button.h"
#include "views/progress_ring.h"
#include "views/themed_label.h"
#include "views/title_bar.h"
#include "views/view_theme.h"

#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace veltvpn {

LocationsScreen::LocationsScreen(AppGraph& graph, QWidget* parent)
    : QWidget(parent), _graph(graph), _config(graph.watch(configProvider)), _cached(graph.watch(cachedLocationsProvider)) {
    setObjectName(QStringLiteral("locationsScreen"));
    _buildViews();

    _subscriptions.push_back(_config->listen([this] { _rebuild(); }));
    _subscriptions.push_back(_cached->listen([this] { _rebuild(); }));
    _subscriptions.push_back(graph.read(selectedLocationProvider).listen([this](const auto&, const auto&) { _showSelection(); }));
    _subscriptions.push_back(graph.read(nodePingsProvider).listen([this](const auto&, const auto&) { _showLatencies(); }));
    _rebuild();
}

LocationsScreen::~LocationsScreen() = default;

void LocationsScreen::_buildViews() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar: back, title, refresh.
    _titleBar = new TitleBar(QString(), this);
    _titleBar->setBackVisible(true);
    connect(_titleBar, &TitleBar::backClicked, this, &LocationsScreen::_close);
    IconButton* refresh = _titleBar->addAction(Icon::refresh, refreshTooltip());
    refresh->setObjectName(QStringLiteral("refreshPings"));
    connect(refresh, &QAbstractButton::clicked, this, &LocationsScreen::_pingAll);
    outer->addWidget(_titleBar);

    _pages = new QStackedLayout();
    outer->addLayout(_pages, 1);

    // While the profile loads and nothing is known yet: a centred progress indicator.
    _loadingPage = new QWidget();
    auto* loading = new QVBoxLayout(_loadingPage);
    auto* ring = new ProgressRing(32, 3, palette::brandBlue);
    ring->setObjectName(QStringLiteral("locationsLoading"));
    loading->addWidget(ring, 0, Qt::AlignCenter);
    _pages->addWidget(_loadingPage);

    // The list: the automatic row, then the locations or the empty-list text.
    _listPage = new QWidget();
    auto* page = new QVBoxLayout(_listPage);
    page->setContentsMargins(0, 8, 0, 0);
    page->setSpacing(0);
    _model = new LocationListModel(this);
    _delegate = new LocationTileDelegate(this);
    _list = new QListView();
    _list->setObjectName(QStringLiteral("locationsList"));
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->verticalScrollBar()->setSingleStep(24);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clicks do not take the focus, so no focus ring appears under the pointer; Tab still reaches the list.
    _list->setFocusPolicy(Qt::TabFocus);
    _list->setMouseTracking(true);
    _list->viewport()->setAttribute(Qt::WA_Hover);
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    connect(_list, &QListView::clicked, this, &LocationsScreen::_choose);
    connect(_list, &QListView::activated, this, &LocationsScreen::_choose);
    page->addWidget(_list, 1);
    _emptyText = new ThemedLabel({}, ThemedLabel::Tone::muted, 14);
    _emptyText->setObjectName(QStringLiteral("locationsEmpty"));
    _emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _emptyText->setWordWrap(true);
    _emptyText->setContentsMargins(32, 16, 32, 0);
    page->addWidget(_emptyText);
    page->addStretch(0);
    _pages->addWidget(_listPage);

    _ringTimer.setInterval(16);
    connect(&_ringTimer, &QTimer::timeout, this, &LocationsScreen::_turnRings);
}

QList<ServerLocation> LocationsScreen::_shownLocations() const {
    // The profile's list; the cached one when the profile has none; else nothing.
    const std::optional<ConfigResult>& profile = _config.value().value();
    if (profile && !profile->locations.isEmpty()) return profile->locations;
    if (const auto& cached = _cached.value().value()) return *cached;
    return {};
}

void LocationsScreen::_rebuild() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    _titleBar->setTitle(texts.locationTitle());

    // Grouped by country.
    const QList<ServerLocation> ordered = groupByCountry(_shownLocations());

    // Nothing to show yet while the profile loads: the progress indicator only.
    if (ordered.isEmpty() && _config.value().isLoading()) {
        _pages->setCurrentWidget(_loadingPage);
        return;
    }

    // The automatic row, then the locations or the empty-list text.
    const std::optional<ServerLocation>& chosen = _graph.read(selectedLocationProvider).state();
    _model->setRows(texts.languageCode(), texts.autoLocationTitle(), texts.autoLocationSubtitle(), ordered,
                    chosen ? std::optional(chosen->tag) : std::nullopt, _graph.read(nodePingsProvider).state());
    const bool empty = ordered.isEmpty();
    _emptyText->setText(texts.locationsEmpty());
    _emptyText->setVisible(empty);
    // Without locations the list is just the automatic row, with the text right under it.
    if (empty) {
        _list->setFixedHeight(_list->sizeHintForRow(0));
    } else {
        _list->setMinimumHeight(0);
        _list->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    _pages->setCurrentWidget(_listPage);
    _showLatencies();

    // The first measurement, once per opening, right after this frame is drawn.
    if (!_pingStarted && !empty) {
        _pingStarted = true;
        QMetaObject::invokeMethod(this, &LocationsScreen::_pingAll, Qt::QueuedConnection);
    }
}

void LocationsScreen::_showSelection() {
    const std::optional<ServerLocation>& chosen = _graph.read(selectedLocationProvider).state();
    _model->setSelectedTag(chosen ? std::optional(chosen->tag) : std::nullopt);
}

void LocationsScreen::_showLatencies() {
    _model->setLatencies(_graph.read(nodePingsProvider).state());
    // The rings turn only while some figure is still awaited.
    bool pending = false;
    for (int row = 1; row < _model->rowCount() && !pending; ++row)
        pending = _model->tile(row).trailing().kind == LocationTile::Trailing::Kind::pending;
    if (pending && !_ringTimer.isActive())
        _ringTimer.start();
    else if (!pending)
        _ringTimer.stop();
}

void LocationsScreen::_pingAll() {
    const QStringList tags = _model->tags();
    if (tags.isEmpty()) return;
    startDetached(_graph.read(nodePingsProvider).pingAll(tags), "location pings");
}

void LocationsScreen::_choose(const QModelIndex& index) {
    // One choice per opening: a double click or Enter after a click changes nothing.
    if (!index.isValid() || _closing) return;
    _closing = true;
    startDetached(_graph.read(vpnControllerProvider).selectLocation(_model->location(index.row())), "location choice");
    _close();
}

void LocationsScreen::_close() { goBack(this); }

void LocationsScreen::_turnRings() {
    if (!_list->isVisible()) return;
    _delegate->advanceSpinner();
    // Repaint only the rings on screen.
    const QRect visible = _list->viewport()->rect();
    const QModelIndex first = _list->indexAt(visible.topLeft());
    if (!first.isValid()) return;
    for (int row = first.row(); row < _model->rowCount(); ++row) {
        const QRect item = _list->visualRect(_model->index(row));
        if (item.top() > visible.bottom()) break;
        if (_model->tile(row).trailing().kind == LocationTile::Trailing::Kind::pending)
            _list->viewport()->update(LocationTileDelegate::trailingRect(item, row));
    }
}

void LocationsScreen::changeEvent(QEvent* event) {
    // Later, not inside the root's round of language changes.
    if (event->type() == QEvent::LanguageChange && _model)
        QMetaObject::invokeMethod(this, &LocationsScreen::_rebuild, Qt::QueuedConnection);
    QWidget::changeEvent(event);
}

}  // namespace veltvpn
