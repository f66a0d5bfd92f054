#include "screens/home/home_screen.h"

#include "base/detached_task.h"
#include "build_constants.h"
#include "l10n/app_localizations.h"
#include "l10n/service_texts.h"
#include "platform/platform_registry.h"
#include "platform/url_opener.h"
#include "screens/home/check_connection_button.h"
#include "screens/home/country_label.h"
#include "screens/home/subscription_banner.h"
#include "screens/screen_factory.h"
#include "services/account/config_texts.h"
#include "state/app_providers.h"
#include "state/kill_switch_providers.h"
#include "theme/palette.h"
#include "views/announcement_watcher.h"
#include "views/card.h"
#include "views/connect_button.h"
#include "views/icon_button.h"
#include "views/kill_switch_banner.h"
#include "views/list_row.h"
#include "views/pass_through.h"
#include "views/themed_label.h"
#include "views/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace veltvpn {

namespace {

ThemedLabel* centred(ThemedLabel* label, const char* name) {
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

ConnectButton::Stage buttonStageOf(VpnStage stage) {
    switch (stage) {
    case VpnStage::disconnected: return ConnectButton::Stage::disconnected;
    case VpnStage::connecting: return ConnectButton::Stage::connecting;
    case VpnStage::connected: return ConnectButton::Stage::connected;
    case VpnStage::reconnecting: return ConnectButton::Stage::reconnecting;
    case VpnStage::error: return ConnectButton::Stage::error;
    }
    return ConnectButton::Stage::disconnected;
}

}  // namespace

HomeScreen::HomeScreen(AppGraph& graph, QWidget* parent)
    : QWidget(parent), _graph(graph), _config(graph.watch(configProvider)) {
    setObjectName(QStringLiteral("homeScreen"));
    // The whole screen lives inside the announcement watcher.
    wrapChild(this, new AnnouncementWatcher(graph, _buildContent()));

    const auto render = [this](const auto&, const auto&) { _whenSeen(&HomeScreen::_render); };
    _subscriptions.push_back(graph.read(vpnControllerProvider).listen(render));
    _subscriptions.push_back(graph.read(selectedLocationProvider).listen(render));
    _subscriptions.push_back(graph.read(autoNodeProvider).listen(render));
    _configSubscription = _config->listen([this] { _whenSeen(&HomeScreen::_renderSubscription); });
    _subscriptions.push_back(graph.read(windowShownProvider).listen([this](const bool&, const bool& shown) {
        if (shown && std::exchange(_stale, false)) _renderAll();
    }));
    _whenSeen(&HomeScreen::_renderAll);
}

HomeScreen::~HomeScreen() = default;

QWidget* HomeScreen::_buildContent() {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);

    // Title bar with the settings button.
    _titleBar = new TitleBar(QStringLiteral("VeltVPN"));
    _gear = _titleBar->addAction(Icon::gear, {});
    _gear->setObjectName(QStringLiteral("settingsButton"));
    connect(_gear, &QAbstractButton::clicked, this, &HomeScreen::_openSettings);
    layout->addWidget(_titleBar);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 8, 16, 0);
    body->setSpacing(0);
    layout->addLayout(body, 1);

    _banner = new SubscriptionBanner([this] { _openBot(); });
    body->addWidget(_banner);
    body->addWidget(new KillSwitchBanner(_graph.read(leftoverBlockProvider)));
    body->addStretch(1);

    // The connect control, then the protection line 24 px below it.
    _connect = new ConnectButton();
    _connect->setObjectName(QStringLiteral("connectButton"));
    connect(_connect, &QAbstractButton::clicked, this,
            [this] { startDetached(_graph.read(vpnControllerProvider).toggle(), "connect toggle"); });
    body->addWidget(_connect, 0, Qt::AlignHCenter);
    body->addSpacing(24);
    _protection = centred(new ThemedLabel({}, ThemedLabel::Tone::muted, 16, QFont::DemiBold), "protectionLine");
    _protection->setWordWrap(false);
    _protection->setAlignment(Qt::AlignCenter);
    // Beside it, while connected, the way to the traffic view; a blank of the same width on the other
    // side keeps the line centred.
    _traffic = new IconButton(Icon::chart, {});
    _traffic->setObjectName(QStringLiteral("trafficButton"));
    _traffic->setColour(palette::accentTeal);
    _traffic->setFocusPolicy(Qt::StrongFocus);
    connect(_traffic, &QAbstractButton::clicked, this, &HomeScreen::_openTraffic);
    QSizePolicy keepRoom = _traffic->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    _traffic->setSizePolicy(keepRoom);
    auto* protectionRow = new QHBoxLayout();
    protectionRow->setSpacing(4);
    protectionRow->addStretch(1);
    protectionRow->addSpacing(IconButton::side);
    protectionRow->addWidget(_protection);
    protectionRow->addWidget(_traffic);
    protectionRow->addStretch(1);
    body->addLayout(protectionRow);
    _where = centred(new ThemedLabel({}, ThemedLabel::Tone::muted, 14), "protectionLocation");
    _where->setContentsMargins(0, 4, 0, 0);
    body->addWidget(_where);
    // The error text, 8 px lower, in the interface language when it is a known one.
    _error = centred(new ThemedLabel({}, ThemedLabel::Tone::text, 14), "errorText");
    _error->setColour(palette::dangerRed);
    _error->setContentsMargins(0, 8, 0, 0);
    body->addWidget(_error);
    // The check button, 16 px lower, only while connected.
    _checkSlot = new QWidget();
    auto* slotLayout = new QVBoxLayout(_checkSlot);
    slotLayout->setContentsMargins(0, 16, 0, 0);
    body->addWidget(_checkSlot, 0, Qt::AlignHCenter);
    body->addStretch(1);

    // The location row.
    auto* card = new Card();
    _location = new ListRow({});
    _location->setObjectName(QStringLiteral("locationRow"));
    _location->setLeadingIcon(Icon::globe);
    _location->showChevron();
    connect(_location, &QAbstractButton::clicked, this, &HomeScreen::_openLocations);
    card->body()->addWidget(_location);
    body->addSpacing(16);
    body->addWidget(card);
    return content;
}

void HomeScreen::_render() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const VpnStatus& status = _graph.read(vpnControllerProvider).state();
    const VpnStage stage = status.stage();
    const bool connected = stage == VpnStage::connected;
    const auto& chosen = _graph.read(selectedLocationProvider).state();
    const auto& node = _graph.read(autoNodeProvider).state();

    _gear->setToolTip(texts.settings());
    _gear->setAccessibleName(texts.settings());
    _connect->setStage(buttonStageOf(stage));

    _protection->setText(connected ? texts.connectionProtected() : texts.notProtected());
    _traffic->setTooltipText(texts.trafficOpen());
    _traffic->setVisible(connected);
    _protection->setColour(connected ? std::optional(palette::accentTeal) : std::nullopt);
    const QString where = protectedLocationLine(stage, chosen, node, texts.languageCode());
    _where->setText(where);
    _where->setVisible(!where.isEmpty());

    // A failure, or the reason of a stop the user did not make (the free hour's end); a new connect clears it.
    const bool stopped = stage == VpnStage::error || stage == VpnStage::disconnected;
    const bool showError = stopped && status.error() && !status.error()->isEmpty();
    _error->setText(showError ? displayText(*status.error(), texts) : QString());
    _error->setVisible(showError);
    _renderCheckButton(connected);

    _location->setTitle(texts.locationTitle());
    _location->setSubtitle(locationSubtitle(stage, chosen, node, texts.autoBestNode(), texts.languageCode()));
}

// Off screen (a start to the tray, or the window closed to it) the screen only notes that it is behind,
// and catches up as the window shows, before its first frame. The names of countries and the dates come
// from ICU, whose data would cost a run that never shows the window some 4 MB.
void HomeScreen::_whenSeen(void (HomeScreen::*render)()) {
    if (!_graph.read(windowShownProvider).state()) {
        _stale = true;
        return;
    }
    (this->*render)();
}

void HomeScreen::_renderAll() {
    _render();
    _renderSubscription();
}

void HomeScreen::_renderCheckButton(bool connected) {
    if (connected && !_check) {
        _check = new CheckConnectionButton(_graph, _checkSlot);
        _checkSlot->layout()->addWidget(_check);
    } else if (!connected && _check) {
        // Hidden at once, so a check that answers later knows it is off screen.
        _check->hide();
        _check->deleteLater();
        _check = nullptr;
    }
    _checkSlot->setVisible(connected);
}

void HomeScreen::_renderSubscription() {
    const AsyncValue<ConfigResult>& config = _config.value();
    // The backend refuses the profile of an ended subscription: that is the expired state, with its way to renew.
    if (config.phase() == AsyncValue<ConfigResult>::Phase::error && config.errorMessage() == subscriptionExpiredText())
        _banner->showExpired();
    else if (config.phase() == AsyncValue<ConfigResult>::Phase::error)
        _banner->showFailure(config.errorMessage());
    else if (config.phase() == AsyncValue<ConfigResult>::Phase::data && config.value())
        _banner->showSubscription(config.value()->subscription, _graph.read(clockProvider));
    else
        _banner->showLoading();
}

void HomeScreen::changeEvent(QEvent* event) {
    // Later, not inside the root's round of language changes: the card replaces some of its views.
    if (event->type() == QEvent::LanguageChange && _banner) {
        QMetaObject::invokeMethod(this, [this] { _whenSeen(&HomeScreen::_renderAll); }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void HomeScreen::_openBot() {
    // The bot's web link without a query; nothing happens when the system cannot open it.
    QUrl link(QString::fromUtf8(build::botUrl));
    link.setQuery(QString());
    const auto opener = _graph.platform().find<UrlOpener>();
    if (opener && opener->canOpen(link)) opener->open(link);
}

void HomeScreen::_openSettings() { openOver(this, ScreenKind::settings); }

void HomeScreen::_openLocations() { openOver(this, ScreenKind::locations); }

void HomeScreen::_openTraffic() { openOver(this, ScreenKind::connection); }

}  // namespace veltvpn
