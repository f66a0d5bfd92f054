/*
 * Lets a screen move to another without knowing its class. ScreenHost::of walks up the widget's
 * parents to the root that implements ScreenHost, and the root's ScreenMakers supply a builder for
 * the requested kind. lead builds that screen and hands it to the host's replace, replaceAll or
 * push. Each move first checks that the calling screen is the one its host shows, so a screen left
 * behind, or one resuming after an await, cannot move the navigation.
 */
#include "screens/screen_factory.h"

#include "screens/screen_host.h"

#include <QLoggingCategory>
#include <QWidget>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcScreens, "veltvpn.screens")

const char* kindName(ScreenKind kind) {
    switch (kind) {
    case ScreenKind::onboarding: return "introduction";
    case ScreenKind::login: return "sign-in";
    case ScreenKind::home: return "home";
    case ScreenKind::locations: return "locations";
    case ScreenKind::settings: return "settings";
    case ScreenKind::connection: return "connection";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// The shown screen's host, or null when `current` is not the shown screen of one.
ScreenHost* hostShowing(const QWidget* current) {
    ScreenHost* host = ScreenHost::of(current);
    return host && host->isCurrent(current) ? host : nullptr;
}

QWidget* build(ScreenHost& host, ScreenKind kind) {
    const auto& maker = host.screens().of(kind);
    if (!maker) {
        qCWarning(lcScreens) << "no screen registered for" << kindName(kind);
        return nullptr;
    }
    return maker(host.graph());
}

// Builds a screen of the kind and hands it to `place`, only while `current` is shown.
bool lead(QWidget* current, ScreenKind kind, void (ScreenHost::*place)(QWidget*)) {
    ScreenHost* host = hostShowing(current);
    if (!host) return false;
    QWidget* next = build(*host, kind);
    if (!next) return false;
    (host->*place)(next);
    return true;
}

}  // namespace

ScreenHost* ScreenHost::of(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        // The walk is over const widgets while callers need a mutable host; dynamic_cast finds the
        // root through any QWidget subclass that also inherits ScreenHost.
        if (auto* host = dynamic_cast<ScreenHost*>(const_cast<QWidget*>(w))) return host;
    }
    return nullptr;
}

const std::function<QWidget*(AppGraph&)>& ScreenMakers::of(ScreenKind kind) const {
    switch (kind) {
    case ScreenKind::onboarding: return onboarding;
    case ScreenKind::login: return login;
    case ScreenKind::locations: return locations;
    case ScreenKind::settings: return settings;
    case ScreenKind::connection: return connection;
    case ScreenKind::home: break;
    }
    // home is the fallback: its case breaks out of the switch, as does any value outside the
    // enumerators.
    return home;
}

bool replaceWith(QWidget* current, ScreenKind kind) { return lead(current, kind, &ScreenHost::replace); }

bool replaceAllWith(QWidget* current, ScreenKind kind) { return lead(current, kind, &ScreenHost::replaceAll); }

bool openOver(QWidget* current, ScreenKind kind) { return lead(current, kind, &ScreenHost::push); }

bool goBack(QWidget* current) {
    ScreenHost* host = ScreenHost::of(current);
    // The shown-screen check is left to the host's back, which gets `current` to compare.
    return host && host->back(current);
}

bool isShown(const QWidget* screen) { return hostShowing(screen) != nullptr; }

}  // namespace veltvpn
