/*
 * Builds and runs the root window. The constructor chains the screen wrappers (tray, then
 * deep-link handler, then keep-rendering, wrapped into this widget) and creates the message area.
 * It then subscribes to the theme and locale providers, applies both once, marks the window as
 * hidden and places the first screen. A theme change rebuilds the palette and style sheet and
 * emits themeChanged; a language change installs the toolkit's translations and sends
 * LanguageChange to every descendant widget. Show and hide events mirror visibility into
 * windowShownProvider, and the navigation methods forward to the navigator.
 */
#include "main/veltvpn_app.h"

#include "l10n/app_localizations.h"
#include "main/keep_rendering.h"
#include "main/navigator.h"
#include "main/deep_link_handler.h"
#include "state/app_providers.h"
#include "views/desktop_tray.h"
#include "views/pass_through.h"
#include "views/transient_messages.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace veltvpn {

namespace {

// The default list of languages, used when the caller passes no SystemLanguages function.
QStringList platformLanguages() { return QLocale::system().uiLanguages(); }

// The toolkit's own texts (text field menus, standard buttons) in the interface language.
void installToolkitTranslations(const QString& language) {
    // The function-static pointer remembers the one translator installed by earlier calls, so each
    // language change removes the previous translator before adding the next and translators never
    // pile up.
    static QTranslator* current = nullptr;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete std::exchange(current, nullptr);
    }
    // English needs no translator; by this point any earlier one has already been removed.
    if (language == QLatin1String("en")) return;
    auto* translator = new QTranslator();
    // Looks for a file such as qtbase_de.qm in the toolkit's translations folder; when loading
    // fails, the translator is deleted and the toolkit keeps its built-in English texts.
    if (translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        current = translator;
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

// An empty SystemLanguages function is replaced by the platform's language list, so
// _systemLanguages is always callable.
VeltVpnApp::VeltVpnApp(AppGraph& graph, ScreenFactory firstScreen, SystemLanguages systemLanguages, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _systemLanguages(systemLanguages ? std::move(systemLanguages) : SystemLanguages(platformLanguages)),
      _navigator(new Navigator()) {
    setObjectName(QStringLiteral("veltRoot"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("VeltVPN"));

    auto* tray = new DesktopTray(graph, _navigator);
    auto* deepLinks = new DeepLinkHandler(graph, tray);
    _keepRendering = new KeepRendering(deepLinks);
    wrapChild(this, _keepRendering);
    // Parented to the root, so the messages are destroyed with it.
    _messages = new TransientMessages(graph.read(timersProvider), this);

    _themeSubscription = graph.read(themeModeProvider).listen([this](const ThemeMode&, const ThemeMode&) { _applyTheme(); });
    _localeSubscription = graph.read(localeProvider).listen(
        [this](const std::optional<QString>&, const std::optional<QString>&) { _applyLanguage(); });
    // Run once here, so the values present at construction take effect without waiting for a
    // change.
    _applyTheme();
    _applyLanguage();

    // Off screen until shown: work that only feeds the window waits meanwhile.
    graph.read(windowShownProvider).set(false);
    // A null factory leaves the navigator with no screen.
    if (firstScreen) _navigator->replace(firstScreen());
}

VeltVpnApp::~VeltVpnApp() = default;

void VeltVpnApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set after the base handler, so anything listening for visibility sees the window already
    // shown.
    _graph.read(windowShownProvider).set(true);
}

void VeltVpnApp::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _graph.read(windowShownProvider).set(false);
}

// Walks up the parent chain and returns the nearest ancestor, the view itself included, that is a
// VeltVpnApp.
VeltVpnApp* VeltVpnApp::of(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* app = qobject_cast<VeltVpnApp*>(const_cast<QWidget*>(w))) return app;
    }
    return nullptr;
}

bool VeltVpnApp::isCurrent(const QWidget* screen) const { return _navigator->isCurrent(screen); }

void VeltVpnApp::replace(QWidget* screen) { _navigator->replace(screen); }

void VeltVpnApp::replaceAll(QWidget* screen) { _navigator->replaceAll(screen); }

void VeltVpnApp::push(QWidget* screen) { _navigator->push(screen); }

// Pops only when the given screen is the current one, and reports whether it did, so a screen that
// is no longer on top cannot remove another.
bool VeltVpnApp::back(const QWidget* screen) { return _navigator->popIfCurrent(screen); }

void VeltVpnApp::_applyTheme() {
    _theme = AppTheme::forMode(_graph.read(themeModeProvider).state());
    setPalette(_theme.toPalette());
    setStyleSheet(_theme.styleSheet());
    Q_EMIT themeChanged();
}

void VeltVpnApp::_applyLanguage() {
    const QString language = chooseLanguage(_graph.read(localeProvider).state(), _systemLanguages());
    // A locale change that resolves to the same language, such as an explicit choice equal to the
    // system language, sends no LanguageChange.
    if (language == _language) return;
    _language = language;
    setProperty(rootLanguageProperty(), language);
    installToolkitTranslations(language);
    // Screens retranslate in place on LanguageChange, so they keep their state.
    QEvent change(QEvent::LanguageChange);
    // findChildren is recursive, so nested widgets receive the event too; the root itself is not
    // among the children.
    for (QWidget* widget : findChildren<QWidget*>()) QCoreApplication::sendEvent(widget, &change);
}

}  // namespace veltvpn
