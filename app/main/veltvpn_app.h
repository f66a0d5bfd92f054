#pragma once

#include "base/registration.h"
#include "screens/screen_factory.h"
#include "theme/app_theme.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace veltvpn {

class AppGraph;
class Navigator;
class TransientMessages;
class KeepRendering;

// The root view: title, themes, language, and the wrappers every screen lives in
// (KeepRendering → DeepLinkHandler → DesktopTray → current screen).
class VeltVpnApp final : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*()>;
    using SystemLanguages = std::function<QStringList()>;

    VeltVpnApp(AppGraph& graph, ScreenFactory firstScreen, SystemLanguages systemLanguages = {},
               QWidget* parent = nullptr);
    ~VeltVpnApp() override;

    // The root a view lives in, or null outside one.
    static VeltVpnApp* of(const QWidget* view);

    AppGraph& graph() const { return _graph; }
    Navigator& navigator() const { return *_navigator; }
    TransientMessages& messages() const { return *_messages; }
    const AppTheme& theme() const { return _theme; }
    QString languageCode() const { return _language; }
    KeepRendering& keepRendering() const { return *_keepRendering; }
    // The makers of the screens that screens lead to (see screens/screen_factory.h).
    const ScreenMakers& screens() const { return _screens; }
    void setScreens(ScreenMakers screens) { _screens = std::move(screens); }

    // The sign-in screen, set by whoever builds the root: signing out replaces every screen with it.
    void setSignInScreen(ScreenFactory factory) { _signInScreen = std::move(factory); }
    const ScreenFactory& signInScreen() const { return _signInScreen; }

    // Screens opened on top of the current one, made by whoever assembles the application; a screen
    // whose factory is not set is simply not opened.
    struct Overlays {
        ScreenFactory locations;
        ScreenFactory settings;
    };
    Overlays& overlays() { return _overlays; }
    // Opens the screen the factory makes on top of the current one; false when there is no factory.
    bool pushScreen(const ScreenFactory& factory);

Q_SIGNALS:
    void themeChanged();

private:
    void _applyTheme();
    void _applyLanguage();

    AppGraph& _graph;
    SystemLanguages _systemLanguages;
    Navigator* _navigator;
    KeepRendering* _keepRendering;
    TransientMessages* _messages;
    AppTheme _theme;
    QString _language;
    ScreenMakers _screens;
    Overlays _overlays;
    Registration _themeSubscription;
    Registration _localeSubscription;
    ScreenFactory _signInScreen;
};

}  // namespace veltvpn
