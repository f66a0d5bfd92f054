#include "screens/home/check_connection_button.h"

#include "base/detached_task.h"
#include "connection/connection_check.h"
#include "connection/profile_outbounds.h"
#include "l10n/app_localizations.h"
#include "state/app_providers.h"
#include "theme/palette.h"
#include "views/action_button.h"
#include "views/modal_dialog.h"
#include "views/themed_label.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>


namespace veltvpn {


CheckConnectionButton::CheckConnectionButton(AppGraph& graph, QWidget* parent)
    : QWidget(parent), _graph(graph), _button(new ActionButton(ActionButton::Kind::secondary, {}, this)) {
    setObjectName(QStringLiteral("checkConnection"));
    _button->setObjectName(QStringLiteral("checkConnectionButton"));
    _button->setLeadingIcon(Icon::verifiedUser);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    connect(_button, &QAbstractButton::clicked, this, [this] {
        if (!_busy) startDetached(_check(), "connection check");
    });
    _button->setLabel(AppLocalizations::of(this).checkConnection());
}

void CheckConnectionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _button->setLabel(AppLocalizations::of(this).checkConnection());
    QWidget::changeEvent(event);
}

QCoro::Task<> CheckConnectionButton::_check() {
    const RunToken run = _lifetime.token();
    // Busy: disabled, with the ring in place of the icon.
    _setBusy(true);
    // Time the whole request, the client's fallback to its second origin included.
    const Clock& clock = _graph.read(clockProvider);
    ApiClient& api = _graph.read(apiClientProvider);
    const Millis started = clock.steady();
    std::optional<QString> ip;
    try {
        ip = co_await api.fetchExitIp();
    } catch (...) {
        ip.reset();  // every failure of the probe is an absent address
    }
    if (run.stale()) co_return;
    const qint64 elapsedMs = (clock.steady() - started).count();
    _graph.read(lastExitCheckProvider).set(ExitCheckRecord{ip, clock.now()});
    // The node addresses of the current profile.
    const QSet<QString> nodes = _nodeIps();
    // Removed from the screen meanwhile (the stage left connected): no dialog.
    if (isHidden()) co_return;
    _setBusy(false);
    _showVerdict(ip, nodes, elapsedMs);
}

void CheckConnectionButton::_setBusy(bool busy) {
    _busy = busy;
    _button->setEnabled(!busy);
    _button->setBusy(busy, 16, 2.0);
    _button->setLeadingIcon(busy ? std::nullopt : std::optional(Icon::verifiedUser));
}

QSet<QString> CheckConnectionButton::_nodeIps() const {
    // The profile at hand, also while it reloads: the check never starts a fetch.
    const std::optional<ConfigResult> profile = profileAtHand(_graph)();
    return profile ? nodeIps(profile->config) : QSet<QString>();
}

void CheckConnectionButton::_showVerdict(const std::optional<QString>& ip, const QSet<QString>& nodes,
                                         qint64 elapsedMs) {
    // The language current now, when the answer arrived.
    const AppLocalizations& texts = AppLocalizations::of(this);
    const ConnectionVerdict verdict = connectionVerdict(ip, nodes);
    const VerdictTexts verdictText = verdictTexts(verdict, texts, ip.value_or(QString()), elapsedMs);
    const bool good = verdict == ConnectionVerdict::protectedTraffic;
    ModalDialog* dialog = ModalDialog::open(window(), verdictText.title);
    dialog->setObjectName(QStringLiteral("checkVerdictDialog"));
    dialog->setTitleColour(good ? palette::accentTeal : palette::dangerRed);
    dialog->addText(verdictText.body, QStringLiteral("checkVerdictBody"))->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->addButton(QStringLiteral("OK"), {}, QStringLiteral("checkVerdictOk"));
}

}  // namespace veltvpn
