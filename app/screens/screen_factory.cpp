#include "screens/screen_factory.h"

#include "main/navigator.h"
#include "main/veltvpn_app.h"

#include <QLoggingCategory>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcScreens, "veltvpn.screens")

const char* kindName(ScreenKind kind) {
    switch (kind) {
    case ScreenKind::onboarding: return "introduction";
    case ScreenKind::login: return "sign-in";
    case ScreenKind::home: return "home";
    }
    return "?";
}

QWidget* build(QWidget* current, ScreenKind kind, VeltVpnApp** root) {
    *root = VeltVpnApp::of(current);
    if (!*root || !(*root)->navigator().isCurrent(current)) return nullptr;
    const auto& maker = (*root)->screens().of(kind);
    if (!maker) {
        qCWarning(lcScreens) << "no screen registered for" << kindName(kind);
        return nullptr;
    }
    return maker((*root)->graph());
}

}  // namespace

const std::function<QWidget*(AppGraph&)>& ScreenMakers::of(ScreenKind kind) const {
    switch (kind) {
    case ScreenKind::onboarding: return onboarding;
    case ScreenKind::login: return login;
    case ScreenKind::home: break;
    }
    return home;
}

bool replaceWith(QWidget* current, ScreenKind kind) {
    VeltVpnApp* root = nullptr;
    QWidget* next = build(current, kind, &root);
    if (!next) return false;
    root->navigator().replace(next);
    return true;
}

bool replaceAllWith(QWidget* current, ScreenKind kind) {
    VeltVpnApp* root = nullptr;
    QWidget* next = build(current, kind, &root);
    if (!next) return false;
    root->navigator().replaceAll(next);
    return true;
}

bool isShown(const QWidget* screen) {
    const VeltVpnApp* root = VeltVpnApp::of(screen);
    return root && root->navigator().isCurrent(screen);
}

}  // namespace veltvpn
