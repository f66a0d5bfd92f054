#pragma once

#include <functional>

class QWidget;

namespace veltvpn {

class AppGraph;

// The screens one screen may lead to. A screen never includes another screen's header: whoever builds
// the root hands it one maker per destination, and screens go there through the functions below.
enum class ScreenKind { onboarding, login, home, locations, settings, connection };

struct ScreenMakers {
    std::function<QWidget*(AppGraph&)> onboarding;
    std::function<QWidget*(AppGraph&)> login;
    std::function<QWidget*(AppGraph&)> home;
    std::function<QWidget*(AppGraph&)> locations;
    std::function<QWidget*(AppGraph&)> settings;
    std::function<QWidget*(AppGraph&)> connection;

    // The maker of a kind; empty when the root was given none.
    const std::function<QWidget*(AppGraph&)>& of(ScreenKind kind) const;
};

// Each of these acts only while `current` is the shown screen of a root that has a maker for the kind,
// and answers whether it did.

// Replaces `current` with a new screen of the kind.
bool replaceWith(QWidget* current, ScreenKind kind);
// Every screen is discarded and the new one is the only one (sign-out).
bool replaceAllWith(QWidget* current, ScreenKind kind);
// Opens a new screen of the kind on top of `current`, with a way back.
bool openOver(QWidget* current, ScreenKind kind);
// Goes back from `current` to the screen under it.
bool goBack(QWidget* current);

// True while the screen is the visible top of its root's navigation.
bool isShown(const QWidget* screen);

}  // namespace veltvpn
