/*
 * Builds the settings list and carries out each row's action. Switch rows only ask the settings
 * notifier for a change and are moved by its listener through _showSettings. The language row
 * opens a dialog whose choice sets localeProvider, and that provider's listener retranslates.
 * Longer actions run as detached coroutines that take the message bar before their first await
 * and, before navigating or opening a dialog, check _lifetime's token and _isShown. Links and save
 * paths go through SettingsSeams, filled with toolkit defaults when left empty.
 */
#include "screens/settings/settings_screen.h"

#include "base/detached_task.h"
#include "build_constants.h"
#include "l10n/app_localizations.h"
#include "platform/app_info.h"
#include "platform/platform_registry.h"
#include "screens/screen_factory.h"
#include "screens/screen_host.h"
#include "screens/settings/diagnostics_export.h"
#include "screens/settings/start_at_login_row.h"
#include "screens/settings/kill_switch_rows.h"
#include "screens/settings/version_compare.h"
#include "state/app_providers.h"
#include "theme/palette.h"
#include "views/divider.h"
#include "views/icon_view.h"
#include "views/list_row.h"
#include "views/modal_dialog.h"
#include "views/transient_messages.h"
#include "views/title_bar.h"
#include "views/toggle_switch.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSettingsScreen, "veltvpn.settings.screen")

namespace veltvpn {

namespace {

ListRow* row(QVBoxLayout* list, const char* name, Icon icon) {
    auto* r = new ListRow(QString());
    r->setObjectName(QString::fromLatin1(name));
    r->setLeadingIcon(icon);
    list->addWidget(r);
    return r;
}

void openWithToolkit(const QUrl& url) { QDesktopServices::openUrl(url); }

// A file dialog that does not block the event loop: the answer comes back through `chosen`.
void pickWithToolkit(QWidget* over, QString suggestedName, std::function<void(QString)> chosen) {
    // Parented to the window rather than the widget and opened with open(), which returns at once;
    // WA_DeleteOnClose frees the dialog after it closes.
    auto* dialog = new QFileDialog(over ? over->window() : nullptr, QString(), suggestedName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->selectFile(suggestedName);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
        // A cancelled dialog emits no fileSelected and an empty path is ignored, so `chosen` runs
        // only with a path.
        if (!path.isEmpty()) chosen(path);
    });
    dialog->open();
}

}  // namespace

SettingsScreen::SettingsScreen(AppGraph& graph, SettingsSeams seams, QWidget* parent)
    : QWidget(parent), _graph(graph), _seams(std::move(seams)) {
    setObjectName(QStringLiteral("settingsScreen"));
    // Either seam left empty falls back to the toolkit, so the rest of the class calls both
    // without checks.
    if (!_seams.openUrl) _seams.openUrl = openWithToolkit;
    if (!_seams.pickSavePath) _seams.pickSavePath = pickWithToolkit;
    _buildRows();

    _settingsSub = _graph.read(settingsProvider).listen([this](const AppSettings&, const AppSettings&) { _showSettings(); });
    _localeSub = _graph.read(localeProvider).listen(
        [this](const std::optional<QString>&, const std::optional<QString>&) { _retranslate(); });
    // Three subscriptions: settings move the switches, a locale change retranslates, and the
    // version listener shows or hides the version row.
    _versionSub = _graph.read(appVersionProvider).listen([this] { _showVersion(); });
    // Each is also run once now so the rows start from the current state.
    _showSettings();
    _showVersion();
    _retranslate();
}

SettingsScreen::~SettingsScreen() = default;

// The link comes from the build constants; the support row opens it through the openUrl seam.
QUrl SettingsScreen::supportUrl() { return QUrl(QString::fromUtf8(build::botUrl)); }

void SettingsScreen::_buildRows() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _titleBar = new TitleBar(QString(), this);
    _titleBar->setBackVisible(true);
    // Through goBack, which does nothing outside a host or while this screen is not shown.
    connect(_titleBar, &TitleBar::backClicked, this, [this] { goBack(this); });
    outer->addWidget(_titleBar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Rows only scroll vertically; setWidgetResizable makes the content follow the viewport's
    // width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 8, 0, 24);
    list->setSpacing(0);

    _languageRow = row(list, "languageRow", Icon::language);
    connect(_languageRow, &ListRow::clicked, this, &SettingsScreen::_pickLanguage);
    list->addWidget(new Divider());

    _autoConnectRow = row(list, "autoConnectRow", Icon::bolt);
    _autoConnectSwitch = _autoConnectRow->addSwitch();
    _autoConnectSwitch->setObjectName(QStringLiteral("autoConnectSwitch"));
    connect(_autoConnectSwitch, &ToggleSwitch::changeRequested, this,
            [this](bool on) { startDetached(_setAutoConnect(on), "auto-connect setting"); });
    list->addWidget(new Divider());
    // Start-at-login and the kill-switch rows are separate widgets with their own texts and
    // subscriptions; this class never updates them.
    list->addWidget(new StartAtLoginRow(_graph));
    list->addWidget(new Divider());

    _notificationsRow = row(list, "notificationsRow", Icon::bell);
    _notificationsSwitch = _notificationsRow->addSwitch();
    _notificationsSwitch->setObjectName(QStringLiteral("notificationsSwitch"));
    connect(_notificationsSwitch, &ToggleSwitch::changeRequested, this,
            [this](bool on) { startDetached(_setNotifications(on), "notifications setting"); });
    list->addWidget(new Divider());

    _lockServerRow = row(list, "lockServerRow", Icon::lock);
    _lockServerSwitch = _lockServerRow->addSwitch();
    _lockServerSwitch->setObjectName(QStringLiteral("lockServerSwitch"));
    connect(_lockServerSwitch, &ToggleSwitch::changeRequested, this,
            [this](bool on) { startDetached(_setLockServer(on), "lock-server setting"); });
    list->addWidget(new Divider());
    list->addWidget(new KillSwitchRows(_graph));

    _refreshRow = row(list, "refreshRow", Icon::refresh);
    connect(_refreshRow, &ListRow::clicked, this, [this] { startDetached(_refresh(), "profile refresh"); });
    _versionRow = row(list, "versionRow", Icon::info);
    // Display only; _showVersion hides it while no version is known.
    _versionRow->setInteractive(false);
    _updateRow = row(list, "updateRow", Icon::download);
    connect(_updateRow, &ListRow::clicked, this, [this] { startDetached(_checkUpdate(), "update check"); });
    list->addWidget(new Divider());

    _supportRow = row(list, "supportRow", Icon::send);
    auto* external = new IconView(Icon::openInNew, 18);
    external->setMuted(true);
    _supportRow->setTrailing(external);
    connect(_supportRow, &ListRow::clicked, this, [this] { _openUrl(supportUrl()); });
    _diagnosticsRow = row(list, "diagnosticsRow", Icon::copy);
    connect(_diagnosticsRow, &ListRow::clicked, this, &SettingsScreen::_exportDiagnostics);
    list->addWidget(new Divider());

    _logOutRow = row(list, "logOutRow", Icon::logout);
    // Set again with the danger colour, replacing the plain icon that row() gave it.
    _logOutRow->setLeadingIcon(Icon::logout, palette::dangerRed);
    _logOutRow->setTitleColour(palette::dangerRed);
    connect(_logOutRow, &ListRow::clicked, this, [this] { startDetached(_logOut(), "log-out"); });
    // Keeps the rows at the top when the content is shorter than the viewport.
    list->addStretch();

    scroll->setWidget(content);
    // After setWidget, which turns the fill on: the rows sit on the window colour.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
}

void SettingsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _retranslate();
    QWidget::changeEvent(event);
}

void SettingsScreen::_retranslate() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    _titleBar->setTitle(texts.settingsTitle());
    _languageRow->setTitle(texts.language());
    // The subtitle names the current choice, so a locale change comes through here as well, via
    // _localeSub.
    _languageRow->setSubtitle(_localeLabel(texts, _graph.read(localeProvider).state()));
    _autoConnectRow->setTitle(texts.autoConnectTitle());
    _autoConnectRow->setSubtitle(texts.autoConnectSubtitle());
    _lockServerRow->setTitle(texts.lockServerTitle());
    _lockServerRow->setSubtitle(texts.lockServerSubtitle());
    _notificationsRow->setTitle(texts.notificationsTitle());
    _notificationsRow->setSubtitle(texts.notificationsSubtitle());
    _refreshRow->setTitle(texts.refreshProfileTitle());
    _refreshRow->setSubtitle(texts.refreshProfileSubtitle());
    _versionRow->setTitle(texts.versionTitle());
    _updateRow->setTitle(texts.checkUpdatesTitle());
    _updateRow->setSubtitle(texts.checkUpdatesSubtitle());
    _supportRow->setTitle(texts.supportTitle());
    _supportRow->setSubtitle(texts.supportSubtitle());
    _diagnosticsRow->setTitle(texts.diagnosticsTitle());
    _diagnosticsRow->setSubtitle(texts.diagnosticsSubtitle());
    _logOutRow->setTitle(texts.logOutTitle());
}

void SettingsScreen::_showSettings() {
    const AppSettings& settings = _graph.read(settingsProvider).state();
    _autoConnectSwitch->setChecked(settings.autoConnect);
    _lockServerSwitch->setChecked(settings.lockServer);
    _notificationsSwitch->setChecked(settings.notifications);
}

void SettingsScreen::_showVersion() {
    // Absent while the version is loading or when it could not be read.
    const std::optional<QString> version = _graph.currentValueOrNothing(appVersionProvider);
    _versionRow->setVisible(version.has_value());
    if (version) _versionRow->setSubtitle(*version);
}

QString SettingsScreen::_localeLabel(const AppLocalizations& texts, const std::optional<QString>& choice) {
    // Only the three offered codes get a native name; no choice or any other code reads as the
    // system language.
    const QString code = choice ? languageCodeOf(*choice) : QString();
    if (code == QLatin1String("en")) return QStringLiteral("English");
    if (code == QLatin1String("ru")) return QStringLiteral("Русский");
    if (code == QLatin1String("zh")) return QStringLiteral("中文");
    return texts.systemLanguage();
}

void SettingsScreen::_pickLanguage() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    const std::optional<QString> current = _graph.read(localeProvider).state();
    // Opened over _dialogHost; the four options are added in the order shown, system first.
    ModalDialog* dialog = ModalDialog::open(_dialogHost(), texts.language());
    dialog->setObjectName(QStringLiteral("languageDialog"));
    _langOption(dialog, texts.systemLanguage(), std::nullopt, current);
    _langOption(dialog, QStringLiteral("English"), QStringLiteral("en"), current);
    _langOption(dialog, QStringLiteral("Русский"), QStringLiteral("ru"), current);
    _langOption(dialog, QStringLiteral("中文"), QStringLiteral("zh"), current);
}

void SettingsScreen::_langOption(ModalDialog* dialog, const QString& label, std::optional<QString> locale,
                                 const std::optional<QString>& current) {
    // Compared by language code; no choice matches no choice.
    const auto codeOf = [](const std::optional<QString>& l) { return l ? std::optional(languageCodeOf(*l)) : std::nullopt; };
    const bool chosen = codeOf(locale) == codeOf(current);
    auto* option = new ListRow(label);
    // Named by the locale itself, or "system" for no choice.
    option->setObjectName(QStringLiteral("languageOption_") + locale.value_or(QStringLiteral("system")));
    // Unchosen options keep the glyph's space, so that labels line up.
    auto* check = new IconView(Icon::check, 18);
    check->setColour(chosen ? palette::accentTeal : QColor(Qt::transparent));
    option->setLeading(check);
    option->setProperty("chosen", chosen);
    // The click handler captures the graph and a guard rather than this, and connect ties it to
    // the dialog's lifetime.
    AppGraph* graph = &_graph;
    QPointer<ModalDialog> guard = dialog;
    connect(option, &ListRow::clicked, dialog, [graph, guard, locale] {
        // Dismissed first, then the locale is stored; storing fires _localeSub, which retranslates
        // the screen.
        if (guard) guard->dismiss();
        graph->read(localeProvider).set(locale);
    });
    dialog->body()->addWidget(option);
}

QCoro::Task<> SettingsScreen::_setAutoConnect(bool value) {
    // The notifier stores the value, then publishes it, which moves the switch.
    co_await _graph.read(settingsProvider).setAutoConnect(value);
}

QCoro::Task<> SettingsScreen::_setLockServer(bool value) { co_await _graph.read(settingsProvider).setLockServer(value); }

QCoro::Task<> SettingsScreen::_setNotifications(bool value) {
    co_await _graph.read(settingsProvider).setNotifications(value);
}

QCoro::Task<> SettingsScreen::_refresh() {
    // The message goes out even when the screen was left meanwhile.
    QPointer<TransientMessages> messages = _messages();
    const AppLocalizations& texts = AppLocalizations::of(this);
    // Starts true and turns false only when refreshProfile throws a std::exception, whose text
    // goes to the debug log.
    bool updated = true;
    try {
        co_await _graph.read(vpnControllerProvider).refreshProfile();
    } catch (const std::exception& e) {
        qCDebug(lcSettingsScreen) << "profile refresh failed:" << e.what();
        updated = false;
    }
    if (messages) messages->show(updated ? texts.profileUpdated() : texts.profileUpdateFailed());
}

QCoro::Task<> SettingsScreen::_checkUpdate() {
    // Taken before the await, so stale() afterwards tells whether this screen's lifetime ended
    // meanwhile.
    const RunToken run = _lifetime.token();
    QPointer<TransientMessages> messages = _messages();
    const AppLocalizations& texts = AppLocalizations::of(this);
    std::shared_ptr<AppInfo> info = _graph.platform().find<AppInfo>();
    // Checking, for one second.
    if (messages) messages->show(texts.checkingUpdates(), Millis(1000));
    // Ask the backend.
    const std::optional<LatestVersion> answer = co_await _graph.read(apiClientProvider).fetchLatestVersion();
    // No answer: say so, shown or not.
    if (!answer) {
        if (messages) messages->show(texts.updateCheckFailed());
        co_return;
    }
    // The installed version name, without the build number.
    const QString installed = info ? info->version() : QString();
    // An empty version from the backend counts as the installed one; with no AppInfo the installed
    // version is empty too.
    const QString latest = answer->version.isEmpty() ? installed : answer->version;
    // Left meanwhile: nothing more.
    if (run.stale() || !_isShown()) co_return;
    // Newer: offer it; else confirm the installed one.
    if (_isNewer(latest, installed)) {
        _openUpdateDialog(latest, installed, answer->url);
    } else if (messages) {
        messages->show(texts.upToDate(installed));
    }
}

void SettingsScreen::_openUpdateDialog(const QString& latest, const QString& installed, const QString& url) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    ModalDialog* dialog = ModalDialog::open(_dialogHost(), texts.updateAvailableTitle(latest));
    dialog->setObjectName(QStringLiteral("updateDialog"));
    dialog->addText(texts.updateAvailableText(installed), QStringLiteral("updateDialogText"));
    dialog->addButton(texts.later(), {}, QStringLiteral("laterButton"));
    // Copied so the button's handler holds the seam itself and never reaches back into the screen.
    const std::function<void(QUrl)> open = _seams.openUrl;
    dialog->addButton(
        texts.download(),
        [open, url] {
            // Only a valid link is handed on.
            const QUrl link(url, QUrl::StrictMode);
            // StrictMode rejects loosely formed text, and a link must also have a scheme, so a
            // bare host name is not opened.
            if (!url.isEmpty() && link.isValid() && !link.scheme().isEmpty()) open(link);
        },
        QStringLiteral("downloadButton"), true);
}

QCoro::Task<> SettingsScreen::_logOut() {
    const RunToken run = _lifetime.token();
    AuthNotifier& auth = _graph.read(authProvider);
    VpnController& controller = _graph.read(vpnControllerProvider);
    // A signed-out user keeps no tunnel: it runs on the account's profile.
    co_await controller.disconnect();
    // Forget the token and the cached profile.
    co_await auth.logout();
    // Both awaits complete even if the screen was left meanwhile; only the navigation to sign-in
    // is skipped then, with a warning when no sign-in maker exists.
    if (run.stale() || !_isShown()) co_return;
    // Sign-in alone: nothing earlier stays reachable.
    if (!replaceAllWith(this, ScreenKind::login)) qCWarning(lcSettingsScreen) << "signed out, but no sign-in screen is set";
}

void SettingsScreen::_exportDiagnostics() {
    QPointer<SettingsScreen> self = this;
    // The path arrives later through the callback, so a QPointer guards the screen and the export
    // starts only while it still exists.
    _seams.pickSavePath(this, diagnosticsFileName(), [self](QString path) {
        if (self) startDetached(self->_writeDiagnostics(std::move(path)), "diagnostics export");
    });
}

QCoro::Task<> SettingsScreen::_writeDiagnostics(QString path) {
    // Taken before the await; the file is written and the result reported even if the screen was
    // left, as long as the message bar remains.
    QPointer<TransientMessages> messages = _messages();
    const AppLocalizations& texts = AppLocalizations::of(this);
    const DiagnosticsSources sources = co_await collectDiagnostics(_graph);
    // Collection completes before the report is built, and writing happens without a further
    // await.
    const bool written = writeDiagnosticsFile(path, buildDiagnosticsReport(sources));
    if (messages) messages->show(written ? texts.diagnosticsSaved() : texts.diagnosticsFailed());
}

bool SettingsScreen::_isShown() const { return isShown(this); }

// Null outside a host; callers keep the result in a QPointer across awaits.
TransientMessages* SettingsScreen::_messages() const {
    ScreenHost* host = ScreenHost::of(this);
    return host ? &host->messages() : nullptr;
}

QWidget* SettingsScreen::_dialogHost() {
    ScreenHost* host = ScreenHost::of(this);
    // Outside a host, dialogs open over this widget's window.
    return host ? host->dialogRoot() : window();
}

void SettingsScreen::_openUrl(const QUrl& url) const { _seams.openUrl(url); }

}  // namespace veltvpn
