/*
 * The introduction screen: a skip button, a swipeable Pager holding pageCount OnboardingPages,
 * page dots and a next/start button. _page moves only on the Pager's settled signal, which then
 * updates the dots and the bottom label; the next button asks the Pager to animate instead of
 * setting _page itself. Skipping, or pressing the button on the last page, runs _finish detached,
 * which stores the flag and replaces the screen with home or login.
 */
#include "screens/onboarding/onboarding_screen.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "screens/onboarding/onboarding_page.h"
#include "screens/onboarding/pager.h"
#include "screens/screen_factory.h"
#include "state/app_providers.h"
#include "views/action_button.h"
#include "views/page_dots.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcOnboarding, "veltvpn.onboarding")

// Built afresh in the current language whenever the texts are set.
QList<OnbData> pagesIn(const AppLocalizations& l) {
    // Three entries, in page order, matching pageCount; _retranslate indexes this list by page.
    return {{Icon::tap, l.onboardingTitle1(), l.onboardingBody1()},
            {Icon::bolt, l.onboardingTitle2(), l.onboardingBody2()},
            {Icon::lock, l.onboardingTitle3(), l.onboardingBody3()}};
}

}  // namespace

OnboardingScreen::OnboardingScreen(AppGraph& graph, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _skip(new ActionButton(ActionButton::Kind::text, QString(), this)),
      _pager(new Pager(this)),
      _dots(new PageDots(pageCount, this)),
      _bottom(new ActionButton(ActionButton::Kind::primary, QString(), this)) {
    setObjectName(QStringLiteral("onboardingScreen"));
    _skip->setObjectName(QStringLiteral("skipButton"));
    _bottom->setObjectName(QStringLiteral("nextButton"));
    _dots->setObjectName(QStringLiteral("pageDots"));
    // Pages are created without a parent; Pager::addPage reparents them to the pager.
    for (int i = 0; i < pageCount; ++i) {
        auto* page = new OnboardingPage();
        page->setObjectName(QStringLiteral("onboardingPage%1").arg(i + 1));
        _pages.append(page);
        _pager->addPage(page);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 24);
    layout->setSpacing(16);
    auto* top = new QHBoxLayout();
    top->addStretch();
    top->addWidget(_skip);
    layout->addLayout(top);
    // Stretch 1: the pager takes all the height the other rows leave.
    layout->addWidget(_pager, 1);
    layout->addWidget(_dots, 0, Qt::AlignHCenter);
    layout->addWidget(_bottom);

    // Skip finishes from any page, without going through the pages that remain.
    connect(_skip, &QAbstractButton::clicked, this, [this] { startDetached(_finish(), "finishing the introduction"); });
    connect(_bottom, &QAbstractButton::clicked, this, &OnboardingScreen::_next);
    connect(_pager, &Pager::settled, this, &OnboardingScreen::_onPage);
    _retranslate();
}

void OnboardingScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _retranslate();
    QWidget::changeEvent(event);
}

void OnboardingScreen::_retranslate() {
    const AppLocalizations& l = AppLocalizations::of(this);
    const QList<OnbData> data = pagesIn(l);
    // Every page gets new texts, not only the visible one, so pages that slide in later are
    // already translated.
    for (int i = 0; i < pageCount; ++i) _pages[i]->setData(data[i]);
    _skip->setLabel(l.onboardingSkip());
    // Example with pageCount 3: pages 0 and 1 show Next, page 2 shows Start.
    _bottom->setLabel(_page < pageCount - 1 ? l.onboardingNext() : l.onboardingStart());
}

void OnboardingScreen::_onPage(int index) {
    _page = index;
    _dots->setCurrent(index);
    // The bottom label depends on _page, so the texts are set again.
    _retranslate();
}

void OnboardingScreen::_next() {
    if (_page < pageCount - 1) {
        // _page moves only once the slide settles, so a second press during the slide aims at the
        // same page again.
        _pager->animateTo(_page + 1);
        return;
    }
    startDetached(_finish(), "finishing the introduction");
}

QCoro::Task<> OnboardingScreen::_finish() {
    // Keeps a skip and a last-page press, or two quick presses, from running two finishes at once.
    if (_finishing) co_return;
    _finishing = true;
    const RunToken run = _lifetime.token();
    SecureStorageService& store = _graph.read(secureStorageProvider);
    // Store the flag; a failure only means the introduction comes again next time.
    try {
        co_await store.setOnboardingDone();
    } catch (const std::exception& e) {
        qCDebug(lcOnboarding).noquote() << "onboarding: не удалось сохранить флаг: " + QString::fromUtf8(e.what());
    }
    // With a stale token the coroutine stops here and leaves _finishing set.
    if (run.stale()) co_return;
    _finishing = false;
    // A link from the bot may have signed the user in meanwhile: then there is nothing to sign in to.
    const bool signedIn = _graph.read(authProvider).state().phase == AuthPhase::loggedIn;
    // Only a screen that is still shown replaces itself.
    if (isShown(this)) replaceWith(this, signedIn ? ScreenKind::home : ScreenKind::login);
}

}  // namespace veltvpn
