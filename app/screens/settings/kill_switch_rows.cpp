/*
 * Three settings rows in one widget: the kill switch, the local-network allowance and a row that
 * opens the bypass-apps screen. A switch's changeRequested does not move the switch; it starts a
 * detached task asking the settings notifier to store the value. The notifier's listener then
 * calls _showSettings, which sets both switches from the stored state. Texts are set by
 * _retranslate at construction and on each language change.
 */
#include "screens/settings/kill_switch_rows.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "screens/screen_host.h"
#include "screens/settings/bypass_apps_screen.h"
#include "state/app_providers.h"
#include "views/divider.h"
#include "views/list_row.h"
#include "views/toggle_switch.h"

#include <QEvent>
#include <QVBoxLayout>

namespace veltvpn {

namespace {

// Each row starts with an empty title, which _retranslate fills.
ListRow* row(QVBoxLayout* list, const char* name, Icon icon) {
    auto* r = new ListRow(QString());
    r->setObjectName(QString::fromLatin1(name));
    r->setLeadingIcon(icon);
    list->addWidget(r);
    return r;
}

}  // namespace

KillSwitchRows::KillSwitchRows(AppGraph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("killSwitchRows"));
    auto* list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    _killSwitchRow = row(list, "killSwitchRow", Icon::lock);
    _killSwitch = _killSwitchRow->addSwitch();
    _killSwitch->setObjectName(QStringLiteral("killSwitchSwitch"));
    connect(_killSwitch, &ToggleSwitch::changeRequested, this,
            [this](bool on) { startDetached(_setKillSwitch(on), "kill-switch setting"); });

    _allowLanRow = row(list, "allowLocalNetworkRow", Icon::globe);
    _allowLan = _allowLanRow->addSwitch();
    _allowLan->setObjectName(QStringLiteral("allowLocalNetworkSwitch"));
    connect(_allowLan, &ToggleSwitch::changeRequested, this,
            [this](bool on) { startDetached(_setAllowLocalNetwork(on), "local-network setting"); });
    list->addWidget(new Divider());

    _bypassRow = row(list, "bypassAppsRow", Icon::openInNew);
    _bypassRow->showChevron();
    connect(_bypassRow, &ListRow::clicked, this, &KillSwitchRows::_openBypassApps);
    list->addWidget(new Divider());

    // Kept in _settingsSub; _showSettings is also called directly so the switches match the stored
    // values from the start.
    _settingsSub = _graph.read(settingsProvider).listen([this](const AppSettings&, const AppSettings&) { _showSettings(); });
    _showSettings();
    _retranslate();
}

void KillSwitchRows::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _retranslate();
    QWidget::changeEvent(event);
}

void KillSwitchRows::_retranslate() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    _killSwitchRow->setTitle(texts.killSwitchTitle());
    _killSwitchRow->setSubtitle(texts.killSwitchSubtitle());
    _allowLanRow->setTitle(texts.allowLocalNetworkTitle());
    _allowLanRow->setSubtitle(texts.allowLocalNetworkSubtitle());
    _bypassRow->setTitle(texts.bypassAppsTitle());
    _bypassRow->setSubtitle(texts.bypassAppsSubtitle());
}

void KillSwitchRows::_showSettings() {
    const AppSettings& settings = _graph.read(settingsProvider).state();
    _killSwitch->setChecked(settings.killSwitch);
    _allowLan->setChecked(settings.allowLocalNetwork);
}

void KillSwitchRows::_openBypassApps() {
    // Pushed over this screen with the default lister, so the installed applications are listed;
    // nothing happens outside a host.
    if (ScreenHost* host = ScreenHost::of(this)) host->push(new BypassAppsScreen(_graph));
}

// Returned as a task so startDetached can run the setter without the signal handler waiting.
QCoro::Task<> KillSwitchRows::_setKillSwitch(bool value) { co_await _graph.read(settingsProvider).setKillSwitch(value); }

QCoro::Task<> KillSwitchRows::_setAllowLocalNetwork(bool value) {
    co_await _graph.read(settingsProvider).setAllowLocalNetwork(value);
}

}  // namespace veltvpn
