#include "screens/splash_screen.h"

#include "base/detached_task.h"
#include "screens/screen_factory.h"
#include "state/app_providers.h"
#include "state/first_frame.h"
#include "theme/palette.h"
#include "views/progress_ring.h"
#include "views/velt_logo.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcSplash, "veltvpn.splash")

}  // namespace

SplashScreen::SplashScreen(AppGraph& graph, QWidget* parent) : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("splashScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* logo = new VeltLogo(96, this);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    auto* name = new QLabel(QStringLiteral("VeltVPN"), this);
    name->setObjectName(QStringLiteral("productName"));
    QFont font = name->font();
    font.setPointSize(28);
    font.setBold(true);
    name->setFont(font);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(palette::brandBlue.name()));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(new ProgressRing(28, 2.5, palette::brandBlue, this), 0, Qt::AlignHCenter);
    layout->addStretch();

    // Reading the store waits until the splash is on screen.
    _routing = afterFirstFrame(graph, [this] { startDetached(_decideNext(), "first-screen routing"); });
}

QCoro::Task<> SplashScreen::_decideNext() {
    const RunToken run = _lifetime.token();
    Timers& timers = _graph.read(timersProvider);
    // Was the introduction completed?
    const bool onboarded = co_await _safeOnboard(_graph.read(secureStorageProvider));
    if (run.stale()) co_return;
    // The pause starts once the flag is read.
    co_await timers.sleep(pause);
    if (run.stale() || !isShown(this)) co_return;  // the guard first: no member of a gone screen is called
    if (!onboarded) {
        replaceWith(this, ScreenKind::onboarding);
        co_return;
    }
    // Signed in: the published phase, else the stored token (the start-up read may not be done yet).
    const bool signedIn = co_await _signedIn();
    if (run.stale() || !isShown(this)) co_return;  // the guard first: no member of a gone screen is called
    if (!signedIn) {
        replaceWith(this, ScreenKind::login);
        co_return;
    }
    // Automatic connection, without waiting for it: the home screen shows how it goes.
    const bool autoConnect = co_await _wantsAutoConnect();
    if (run.stale()) co_return;
    if (autoConnect) startDetached(_graph.read(vpnControllerProvider).connect(), "automatic connection");
    if (isShown(this)) replaceWith(this, ScreenKind::home);
}

QCoro::Task<bool> SplashScreen::_safeOnboard(SecureStorageService& store) {
    try {
        co_return co_await store.isOnboardingDone();
    } catch (const std::exception& e) {
        qCDebug(lcSplash) << "introduction flag unreadable, showing the introduction:" << e.what();
        co_return false;
    }
}

// An unreadable keychain holds no usable token: the sign-in screen, where signing in reports any
// keychain trouble, rather than a splash that never ends.
QCoro::Task<bool> SplashScreen::_signedIn() {
    AuthNotifier& auth = _graph.read(authProvider);
    if (auth.state().phase == AuthPhase::loggedIn) co_return true;
    try {
        co_return co_await _graph.read(authServiceProvider).hasToken();
    } catch (const std::exception& e) {
        qCWarning(lcSplash) << "token unreadable, showing the sign-in screen:" << e.what();
        co_return false;
    }
}

// Unreadable settings are no request to connect: home is shown and nothing starts by itself.
QCoro::Task<bool> SplashScreen::_wantsAutoConnect() {
    try {
        const AppSettings settings = co_await _graph.read(settingsServiceProvider).load();
        co_return settings.autoConnect;
    } catch (const std::exception& e) {
        qCWarning(lcSplash) << "settings unreadable, not connecting by itself:" << e.what();
        co_return false;
    }
}

}  // namespace veltvpn
