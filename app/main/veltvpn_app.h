#pragma once

#include "base/registration.h"
#include "screens/screen_host.h"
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
// (KeepRendering → DeepLinkHandler → DesktopTray → current screen). It is the screens' host.
class VeltVpnApp final : public QWidget, public ScreenHost {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*()>;
    using SystemLanguages = std::function<QStringList()>;

    VeltVpnApp(AppGraph& graph, ScreenFactory firstScreen, SystemLanguages systemLanguages = {},
               QWidget* parent = nullptr);
    ~VeltVpnApp() override;

    // The root a view lives in, or null outside one.
    static VeltVpnApp* of(const QWidget* view);

    AppGraph& graph() const override { return _graph; }
    Navigator& navigator() const { return *_navigator; }
    TransientMessages& messages() const override { return *_messages; }
    const AppTheme& theme() const { return _theme; }
    QString languageCode() const { return _language; }
    KeepRendering& keepRendering() const { return *_keepRendering; }
    // The makers of the screens that screens lead to (see screens/screen_factory.h).
    const ScreenMakers& screens() const override { return _screens; }
    void setScreens(ScreenMakers screens) { _screens = std::move(screens); }

    // The screens' way between screens, over the navigator.
    bool isCurrent(const QWidget* screen) const override;
    void replace(QWidget* screen) override;
    void replaceAll(QWidget* screen) override;
    void push(QWidget* screen) override;
    bool back(const QWidget* screen) override;
    QWidget* dialogRoot() override { return this; }

Q_SIGNALS:
    void themeChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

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
    Registration _themeSubscription;
    Registration _localeSubscription;
};

}  // namespace veltvpn
