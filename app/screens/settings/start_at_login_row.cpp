/*
 * A settings row whose switch shows and changes whether the app starts at login. The constructor
 * builds a ListRow with a switch and seeds the switch from the start-at-login provider. It also
 * subscribes to locale changes. Each time the row is shown, showEvent reads the state again.
 * _change writes through the provider, then sets the switch to whatever the provider reports, and
 * on failure logs and shows a transient message. The title and subtitle come from the widget's
 * localizations and are refreshed both on locale-provider changes and on Qt language-change
 * events.
 */
#include "screens/settings/start_at_login_row.h"

#include "l10n/app_localizations.h"
#include "l10n/start_at_login_texts.h"
#include "screens/screen_host.h"
#include "services/desktop/start_at_login.h"
#include "state/app_providers.h"
#include "state/start_at_login_provider.h"
#include "views/icons.h"
#include "views/list_row.h"
#include "views/toggle_switch.h"
#include "views/transient_messages.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStartAtLogin, "veltvpn.settings.login")

namespace veltvpn {

// _row is created without a parent; adding it to the layout below makes this widget its parent.
StartAtLoginRow::StartAtLoginRow(AppGraph& graph, QWidget* parent)
    : QWidget(parent), _graph(graph), _row(new ListRow(QString())) {
    setObjectName(QStringLiteral("startAtLogin"));
    _row->setObjectName(QStringLiteral("startAtLoginRow"));
    _row->setLeadingIcon(Icon::power);
    _switch = _row->addSwitch();
    _switch->setObjectName(QStringLiteral("startAtLoginSwitch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_row);
    // The switch only asks through changeRequested; _change decides what it ends up showing.
    connect(_switch, &ToggleSwitch::changeRequested, this, &StartAtLoginRow::_change);
    // The listener ignores both locale arguments and only retranslates; _localeSub holds the
    // registration for as long as the row exists.
    _localeSub = _graph.read(localeProvider).listen(
        [this](const std::optional<QString>&, const std::optional<QString>&) { _retranslate(); });
    _switch->setChecked(_graph.read(startAtLoginProvider).isEnabled());
    _retranslate();
}

void StartAtLoginRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _retranslate();
    QWidget::changeEvent(event);
}

void StartAtLoginRow::showEvent(QShowEvent* event) {
    // The entry may have been removed by hand meanwhile.
    _switch->setChecked(_graph.read(startAtLoginProvider).isEnabled());
    QWidget::showEvent(event);
}

void StartAtLoginRow::_retranslate() {
    const StartAtLoginTexts& texts = startAtLoginTexts(AppLocalizations::of(this));
    _row->setTitle(texts.title);
    _row->setSubtitle(texts.subtitle);
}

void StartAtLoginRow::_change(bool on) {
    const StartAtLogin& login = _graph.read(startAtLoginProvider);
    // setEnabled answers nothing on success or a failure text; the text goes only to the log, not
    // to the user.
    if (const std::optional<QString> failure = login.setEnabled(on)) {
        qCWarning(lcStartAtLogin).noquote() << "start at login not changed:" << *failure;
        // Without a ScreenHost above this widget, the failure is only logged.
        if (ScreenHost* host = ScreenHost::of(this)) host->messages().show(startAtLoginTexts(AppLocalizations::of(this)).failed);
    }
    // The switch shows what is on disk, whatever happened.
    _switch->setChecked(login.isEnabled());
}

}  // namespace veltvpn
