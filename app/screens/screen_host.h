#pragma once

#include "screens/screen_factory.h"

class QWidget;

namespace veltvpn {

class AppGraph;
class TransientMessages;

// What a screen asks of the root it lives in: the way between screens, the short messages at the bottom
// of the window, and the widget dialogs open over. The root implements it; screens reach it through
// ScreenHost::of and never include the root's own headers.
class ScreenHost {
public:
    // The host a view lives in, or null outside one.
    static ScreenHost* of(const QWidget* view);

    virtual AppGraph& graph() const = 0;
    // The makers of the screens one screen may lead to.
    virtual const ScreenMakers& screens() const = 0;

    // True while the screen is the visible top of the navigation.
    virtual bool isCurrent(const QWidget* screen) const = 0;
    // The current screen is discarded and leaves the history.
    virtual void replace(QWidget* screen) = 0;
    // Every screen is discarded; the new one is the only one.
    virtual void replaceAll(QWidget* screen) = 0;
    // Opened on top of the current one, with a way back.
    virtual void push(QWidget* screen) = 0;
    // Back from the screen, only while it is the one shown; false otherwise.
    virtual bool back(const QWidget* screen) = 0;

    virtual TransientMessages& messages() const = 0;
    // The widget a dialog opens over, so it takes the theme.
    virtual QWidget* dialogRoot() = 0;

protected:
    ~ScreenHost() = default;
};

}  // namespace veltvpn
