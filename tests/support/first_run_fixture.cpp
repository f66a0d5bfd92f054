/*
 * Registers the four fake platform services, wraps the backend's existing answer so onboarding and
 * sign-in requests get canned replies while every other path still reaches the earlier handler,
 * and builds the application root with a chosen first screen. Tests call start, then read the
 * navigator through current, shown and find, and call settle after interactions.
 */
#include "first_run_fixture.h"

#include "main/navigator.h"
#include "screens/login/login_screen.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/splash_screen.h"

#include <QCoreApplication>

namespace veltvpn::test {

FirstRunTest::FirstRunTest() {
    platform.registerService<Clipboard>(QStringLiteral("clipboard"), clipboard);
    platform.registerService<AppLifecycle>(QStringLiteral("lifecycle"), lifecycle);
    platform.registerService<UrlOpener>(QStringLiteral("url_opener"), opener);
    platform.registerService<DeepLinkReceiver>(QStringLiteral("deep_links"), links);
    // Captured by value before answer is reassigned; calling backend.answer from inside the new
    // lambda would call itself.
    auto profileAndProbes = backend.answer;
    backend.answer = [this, profileAndProbes](const HttpRequest& request) {
        HttpResponse response;
        response.headers = {{"Content-Type", "application/json"}};
        // Onboarding always succeeds with the free profile and 3600 seconds left.
        if (request.url.path() == QLatin1String("/app/onboard")) {
            response.status = 200;
            response.body = Json{{"config", profileConfig("free")}, {"seconds_left", 3600}};
            return response;
        }
        if (request.url.path() != QLatin1String("/app/auth")) return profileAndProbes(request);
        // A missing body or missing "code" member gives an empty code, which is still recorded and
        // then rejected with 401.
        const QString code = QString::fromStdString(request.json.value_or(Json::object()).value("code", ""));
        codesSent << code;
        // The first code matches in any letter case, e.g. "A1B2C3"; the second only exactly.
        const bool known = code.compare("a1b2c3", Qt::CaseInsensitive) == 0 || code == QLatin1String("123456");
        response.status = known ? 200 : 401;
        response.body = known ? Json{{"token", "token-from-code"}} : Json{{"error", "wrong or expired code"}};
        return response;
    };
}

FirstRunTest::~FirstRunTest() {
    // The root goes first so its deferred deletions run before the base fixture and its graph are
    // torn down.
    root.reset();
    settle();
}

VeltVpnApp& FirstRunTest::start(First first, const QString& language) {
    AppGraph& g = *graph;
    // Built when the root asks for it; splash, and any value not listed in the switch, falls
    // through to the splash screen.
    auto firstScreen = [&g, first]() -> QWidget* {
        switch (first) {
        case First::onboarding: return new OnboardingScreen(g);
        case First::login: return new LoginScreen(g);
        case First::splash: break;
        }
        return new SplashScreen(g);
    };
    // The locale callback offers only the requested language.
    root = std::make_unique<VeltVpnApp>(g, firstScreen, [language] { return QStringList{language}; });
    ScreenMakers makers;
    makers.onboarding = [](AppGraph& gr) -> QWidget* { return new OnboardingScreen(gr); };
    makers.login = [](AppGraph& gr) -> QWidget* { return new LoginScreen(gr); };
    makers.home = [](AppGraph&) -> QWidget* {
        auto* home = new QWidget();
        home->setObjectName(QStringLiteral("homeScreen"));
        return home;
    };
    root->setScreens(makers);
    root->resize(440, 820);
    root->show();
    settle();
    return *root;
}

void FirstRunTest::settle() {
    // Three rounds, so events posted and deletions scheduled by handlers of an earlier round are
    // also processed.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Null before start and after the root is reset.
QWidget* FirstRunTest::current() const { return root ? root->navigator().current() : nullptr; }

QString FirstRunTest::shown() const { return current() ? current()->objectName() : QString(); }

}  // namespace veltvpn::test
