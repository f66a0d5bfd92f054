/*
 * Shows live traffic for the tunnel: two speed figures, a one-minute graph with its peak, and a
 * card of totals, time connected, node and exit address. The constructor builds the widgets and
 * subscribes to several providers; a change in any of them re-renders the whole screen. _follow
 * holds a traffic watch and a one-second tick only while the widget is visible and the window is
 * shown, and drops both otherwise. _render fills everything and delegates rates, uptime and node
 * to helpers that the tick also calls. The node's delay comes from the locations screen's pings,
 * or from one request this screen makes and keeps in _delays.
 */
#include "screens/connection/connection_screen.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "l10n/country_names.h"
#include "l10n/traffic_format.h"
#include "screens/screen_factory.h"
#include "state/app_providers.h"
#include "views/card.h"
#include "views/divider.h"
#include "views/flag_text.h"
#include "views/list_row.h"
#include "views/themed_label.h"
#include "views/title_bar.h"
#include "views/traffic_graph.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace veltvpn {

namespace {

// Rows and labels change only when their text does: the view updates every second.
void showRow(ListRow* row, const QString& title, const QString& subtitle) {
    if (row->title() != title) row->setTitle(title);
    if (row->subtitle() != subtitle) row->setSubtitle(subtitle);
}

// Rows start with empty texts that _render fills. They are display only, and the object name lets
// each one be found by name.
ListRow* figureRow(const char* name) {
    auto* row = new ListRow(QString(), QString());
    row->setObjectName(QLatin1String(name));
    row->setInteractive(false);
    return row;
}

}  // namespace

ConnectionScreen::ConnectionScreen(AppGraph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("connectionScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(0);

    // Title bar with the way back; Escape goes back too.
    _titleBar = new TitleBar(QString(), this);
    _titleBar->setBackVisible(true);
    // The back button and Escape take the same path through goBack.
    connect(_titleBar, &TitleBar::backClicked, this, [this] { goBack(this); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { goBack(this); });
    outer->addWidget(_titleBar);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 8, 16, 0);
    body->setSpacing(12);
    outer->addLayout(body, 1);

    // The two speeds above the graph, each in its curve's colour.
    auto* figures = new QHBoxLayout();
    figures->setSpacing(12);
    figures->addWidget(_buildFigure(QStringLiteral("downloadRate"), TrafficGraph::downloadColour(), _downCaption, _downRate), 1);
    figures->addWidget(_buildFigure(QStringLiteral("uploadRate"), TrafficGraph::uploadColour(), _upCaption, _upRate), 1);
    body->addLayout(figures);

    auto* graphCard = new Card();
    const Clock& clock = graph.read(clockProvider);
    // The graph reads the current steady time through this lambda instead of keeping a fixed
    // value.
    _trafficGraph = new TrafficGraph([&clock] { return clock.steady().count(); });
    _trafficGraph->setMinimumHeight(150);
    graphCard->body()->addWidget(_trafficGraph);
    _peak = new ThemedLabel({}, ThemedLabel::Tone::muted, 12);
    _peak->setObjectName(QStringLiteral("trafficPeak"));
    _peak->setContentsMargins(12, 0, 12, 8);
    graphCard->body()->addWidget(_peak);
    body->addWidget(graphCard);

    // Totals, time connected, node and exit address.
    auto* details = new Card();
    _totalDown = figureRow("totalDownloaded");
    _totalUp = figureRow("totalUploaded");
    _uptime = figureRow("timeConnected");
    _node = figureRow("nodeInUse");
    _exit = figureRow("exitAddress");
    const QList<ListRow*> rows{_totalDown, _totalUp, _uptime, _node, _exit};
    for (ListRow* row : rows) {
        // Dividers go only between rows, so five rows get four dividers.
        if (row != rows.first()) details->body()->addWidget(new Divider());
        details->body()->addWidget(row);
    }
    body->addWidget(details);
    body->addStretch(1);

    // The generic lambda ignores the old and new values: any change redraws the whole screen from
    // the providers' current states.
    const auto render = [this](const auto&, const auto&) { _render(); };
    _subscriptions.push_back(graph.read(trafficMonitorProvider).listen(render));
    _subscriptions.push_back(graph.read(vpnControllerProvider).listen(render));
    _subscriptions.push_back(graph.read(autoNodeProvider).listen(render));
    _subscriptions.push_back(graph.read(nodePingsProvider).listen(render));
    _subscriptions.push_back(graph.read(lastExitCheckProvider).listen(render));
    // A shown or hidden window only starts or stops the live figures; it does not redraw by
    // itself.
    _subscriptions.push_back(graph.read(windowShownProvider).listen([this](const bool&, const bool&) { _follow(); }));
    // First fill, so the texts are present before any provider changes.
    _render();
}

ConnectionScreen::~ConnectionScreen() = default;

QWidget* ConnectionScreen::_buildFigure(const QString& name, const QColor& colour, ThemedLabel*& caption,
                                        ThemedLabel*& value) {
    auto* box = new Card();
    box->padContent();
    caption = new ThemedLabel({}, ThemedLabel::Tone::muted, 13);
    caption->setColour(colour);
    value = new ThemedLabel({}, ThemedLabel::Tone::text, 22, QFont::DemiBold);
    value->setObjectName(name);
    // A new figure every second must not lay the screen out again: the width is the card's, whatever the text.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height is the font's line height plus 4 px, so the card's height never depends on the
    // figure shown.
    value->setFixedHeight(value->fontMetrics().height() + 4);
    box->body()->addWidget(caption);
    box->body()->addWidget(value);
    return box;
}

void ConnectionScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Visibility changes start or stop the live figures.
    _follow();
}

void ConnectionScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _follow();
}

void ConnectionScreen::_follow() {
    // The figures flow only while a user can see them: shown here and the window on screen.
    const bool seen = isVisible() && _graph.read(windowShownProvider).state();
    // _watch.active() stands for both registrations, because they are always started and cancelled
    // together.
    if (seen && !_watch.active()) {
        _watch = _graph.read(trafficMonitorProvider).watch();
        // The time connected moves every second, figures or not.
        _clockTick = _graph.read(timersProvider).every(1s, [this] {
            _renderRates();
            _renderUptime();
        });
        // This runs after _watch is set, so _renderNode sees the watch active and may ask for the
        // node's delay. The figures are also fresh at once rather than after the first tick.
        _render();
    } else if (!seen && _watch.active()) {
        _watch.cancel();
        _clockTick.cancel();
    }
}

void ConnectionScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && _titleBar) {
        // Queued so the render runs after the round of language changes ends. _titleBar is null
        // until the constructor builds it, so an earlier language change is ignored.
        QMetaObject::invokeMethod(this, [this] { _render(); }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void ConnectionScreen::_render() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const TrafficReport& report = _graph.read(trafficMonitorProvider).state();
    const VpnStage stage = _graph.read(vpnControllerProvider).state().stage();
    if (_titleBar->title() != texts.trafficTitle()) _titleBar->setTitle(texts.trafficTitle());

    // The graph and what it cannot show in lines.
    _trafficGraph->setReport(report);
    QString message;
    // The order decides which message wins. A reconnecting tunnel with old points shows the
    // reconnecting text, not the stalled one. The message stays empty only when connected with
    // points that are not stalled.
    if (stage == VpnStage::disconnected || stage == VpnStage::error)
        message = texts.trafficNotConnected();
    else if (stage != VpnStage::connected)
        message = texts.trafficReconnecting();
    else if (report.points.isEmpty())
        message = texts.trafficWaiting();
    else if (report.stalled())
        message = texts.trafficStalled();
    _trafficGraph->setMessage(message);

    _renderRates();
    const QString dash = QStringLiteral("—");
    // The busiest second of the minute shown, in either direction.
    const qint64 peak = _trafficGraph->peak();
    // A peak of zero, for example with no traffic, leaves the label empty.
    _peak->setText(peak > 0 ? texts.trafficPeak(rateText(peak, texts)) : QString());

    // Totals of the session and its time.
    showRow(_totalDown, texts.trafficTotalDown(), report.totals ? sizeText(report.totals->down, texts) : dash);
    showRow(_totalUp, texts.trafficTotalUp(), report.totals ? sizeText(report.totals->up, texts) : dash);
    _renderUptime();
    _renderNode();

    // The exit address of a check made in this session.
    const std::optional<ExitCheckRecord>& check = _graph.read(lastExitCheckProvider).state();
    // Only a check made at or after the session's start counts: a check from an earlier session
    // shows "not checked". A current check without an address shows the no-response title.
    const bool current = check && report.connectedSince && check->at >= *report.connectedSince;
    showRow(_exit, texts.trafficExitAddress(),
         !current ? texts.trafficNotChecked() : check->exitIp.value_or(texts.checkNoResponseTitle()));
}

void ConnectionScreen::_renderRates() {
    // Speeds of the last second, or a dash without a recent figure (or a tunnel).
    const AppLocalizations& texts = AppLocalizations::of(this);
    const TrafficReport& report = _graph.read(trafficMonitorProvider).state();
    const bool connected = _graph.read(vpnControllerProvider).state().stage() == VpnStage::connected;
    const std::optional<TrafficPoint> latest =
        connected ? report.latest(_graph.read(clockProvider).steady().count()) : std::nullopt;
    const QString dash = QStringLiteral("—");
    const QString down = latest ? rateText(latest->rates.down, texts) : dash;
    const QString up = latest ? rateText(latest->rates.up, texts) : dash;
    // The captions are set again on each tick, so a language change reaches them within a second.
    _downCaption->setText(QStringLiteral("↓ ") + texts.trafficDownload());
    _upCaption->setText(QStringLiteral("↑ ") + texts.trafficUpload());
    _downRate->setText(down);
    _upRate->setText(up);
    if (_trafficGraph->accessibleName() != texts.trafficGraphName()) _trafficGraph->setAccessibleName(texts.trafficGraphName());
    const QString message = _trafficGraph->message();
    // Screen readers get the graph's message when there is one, else a summary of the two speeds.
    const QString summary = message.isEmpty() ? texts.trafficSummary(down, up) : message;
    if (_trafficGraph->accessibleDescription() != summary) _trafficGraph->setAccessibleDescription(summary);
}

void ConnectionScreen::_renderUptime() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const std::optional<QDateTime>& since = _graph.read(trafficMonitorProvider).state().connectedSince;
    const QDateTime now = _graph.read(clockProvider).now();
    // secsTo counts whole seconds: connected at 10:00:00 and now 10:01:05 gives 65.
    showRow(_uptime, texts.trafficTimeConnected(), since ? durationText(since->secsTo(now)) : QStringLiteral("—"));
}

void ConnectionScreen::_renderNode() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const std::optional<ServerLocation>& node = _graph.read(autoNodeProvider).state();
    if (!node) {
        showRow(_node, texts.trafficNode(), QStringLiteral("—"));
        return;
    }
    QString line = flagText(node->flag) + QLatin1Char(' ') + countryName(*node, texts.languageCode());
    // The city is appended only when it is set and differs from the country's text.
    if (!node->city.isEmpty() && node->city != node->country) line += QStringLiteral(", ") + node->city;
    // The delay the locations screen measured last, else one this screen asks for once.
    const QMap<QString, int>& pings = _graph.read(nodePingsProvider).state();
    // The locations screen's ping wins, then this screen's own answer, else NodePings::failed.
    // Only a delay of zero or more is shown.
    const int delay = pings.value(node->tag, _delays.value(node->tag, NodePings::failed));
    if (delay >= 0) line += QStringLiteral(" · %1 ms").arg(delay);
    showRow(_node, texts.trafficNode(), line);
    if (_watch.active() && !pings.contains(node->tag) && !_delays.contains(node->tag)) {
        // The placeholder goes in before the request, so renders that come before the answer do
        // not ask for the same tag again.
        _delays.insert(node->tag, NodePings::failed);
        startDetached(_askDelay(node->tag), "delay of the node in use");
    }
}

QCoro::Task<> ConnectionScreen::_askDelay(QString tag) {
    // The token is taken before the await. A stale run means the screen's lifetime ended
    // meanwhile, so nothing is written.
    const RunToken run = _lifetime.token();
    ClashApiService& clash = _graph.read(clashApiServiceProvider);
    const std::optional<int> delay = co_await clash.nodeDelay(tag);
    if (run.stale()) co_return;
    // A missing answer is stored as failed, so the node is not asked again while this screen
    // lives.
    _delays.insert(tag, delay.value_or(NodePings::failed));
    _renderNode();
}

}  // namespace veltvpn
