#pragma once

#include <functional>

class QWidget;

namespace veltvpn {

class AppGraph;

// The screens one screen may lead to. A screen never includes another screen's header: whoever builds
// the root hands it one maker per destination, and screens go there through replaceWith.
enum class ScreenKind { onboarding, login, home };

struct ScreenMakers {
    std::function<QWidget*(AppGraph&)> onboarding;
    std::function<QWidget*(AppGraph&)> login;
    std::function<QWidget*(AppGraph&)> home;

    // The maker of a kind; empty when the root was given none.
    const std::function<QWidget*(AppGraph&)>& of(ScreenKind kind) const;
};

// Replaces `current` with a new screen of the kind, built by the makers of the root `current` lives in.
// False when `current` is no longer the shown screen, it is outside a root, or the root has no maker.
bool replaceWith(QWidget* current, ScreenKind kind);

// Like replaceWith, but every screen is discarded and the new one is the only one (sign-out).
bool replaceAllWith(QWidget* current, ScreenKind kind);

// True while the screen is the visible top of its root's navigation.
bool isShown(const QWidget* screen);

}  // namespace veltvpn
