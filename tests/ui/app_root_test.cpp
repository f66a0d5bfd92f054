/*
 * Tests the application root, VeltVpnApp, on a graph run by virtual time. It covers the starting
 * theme and language, language and theme switches made through the graph's providers, the
 * navigator's screen stack, the queue of transient messages, modal dialogs and frame requests.
 * ProbeScreen is the root's first screen. It rewrites its label on every language change but
 * leaves its typed text alone, so a switch that rebuilt screens would show. Deleted screens are
 * checked through guarded pointers after flushDeletes delivers the pending deferred deletions.
 */
#include "graph_fixture.h"
#include "l10n/app_localizations.h"
#include "main/keep_rendering.h"
#include "main/navigator.h"
#include "main/veltvpn_app.h"
#include "render_png.h"
#include "state/pump_frame.h"
#include "theme/palette.h"
#include "views/modal_dialog.h"
#include "views/themed_label.h"
#include "views/transient_messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace std::chrono_literals;

namespace {

// A screen with state of its own (typed text) and one translated text.
class ProbeScreen final : public QWidget {
public:
    // The label gets text only from language change events, so its text shows which language the
    // root last applied.
    explicit ProbeScreen(QString name = "probe") {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(this);
        input = new QLineEdit(this);
        layout->addWidget(label);
        layout->addWidget(input);
    }
    QLabel* label;
    QLineEdit* input;

protected:
    void changeEvent(QEvent* event) override {
        // Only language changes are handled here. The text comes from the localisations found for
        // this widget, so it follows whatever language the root applies.
        if (event->type() == QEvent::LanguageChange) label->setText(AppLocalizations::of(this).back());
        QWidget::changeEvent(event);
    }
};

// Delivers every pending deleteLater at once, so guarded pointers turn null without running a full
// event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class AppRootTest : public ::testing::Test {
protected:
    // The graph is built from platform, which works only because platform is declared before
    // graph. Virtual time is attached before any root exists.
    AppRootTest() : graph(platform) { test::useVirtualTime(graph, time); }

    // The screen factory stores each screen it makes in screen, so tests can reach the root's
    // first screen. The system language list is fixed for each root.
    VeltVpnApp* makeRoot(QStringList system = {"ru-RU"}) {
        root = std::make_unique<VeltVpnApp>(graph, [this] { return screen = new ProbeScreen(); },
                                            [system] { return system; });
        root->resize(440, 820);
        return root.get();
    }

    test::VirtualTime time;
    PlatformRegistry platform;
    AppGraph graph;
    std::unique_ptr<VeltVpnApp> root;
    ProbeScreen* screen = nullptr;
};

}  // namespace

TEST_F(AppRootTest, StartsDarkInTheSystemLanguage) {
    // The list is given with uk-UA first, yet the expected language is ru, so the first entry is
    // passed over.
    makeRoot({"uk-UA", "ru-RU"});
    EXPECT_EQ(root->palette().color(QPalette::Window), palette::darkBackground);
    EXPECT_EQ(root->theme().scheme.secondary, palette::accentTeal);
    EXPECT_EQ(root->languageCode(), "ru");
    EXPECT_EQ(root->windowTitle(), "VeltVPN");
    EXPECT_EQ(root->navigator().current(), screen);
    test::renderToPng(root.get(), "root_first_screen", QSize(440, 820));
}

TEST_F(AppRootTest, LanguageSwitchesAtRuntimeWithoutLosingScreenState) {
    makeRoot({"ru-RU"});
    QPointer<ProbeScreen> original = screen;
    QTest::keyClicks(screen->input, "a1b2c3");
    EXPECT_EQ(screen->label->text(), "Назад");

    // Setting the locale provider applies the language at once, with no event loop turn between
    // the set and the check.
    graph.read(localeProvider).set(QString("en"));
    EXPECT_EQ(screen->label->text(), "Back");
    EXPECT_EQ(root->languageCode(), "en");
    graph.read(localeProvider).set(QString("zh"));
    EXPECT_EQ(screen->label->text(), "返回");
    // Clearing the override sends the root back to the system list given to makeRoot.
    graph.read(localeProvider).set(std::nullopt);  // back to the system language
    EXPECT_EQ(screen->label->text(), "Назад");

    // The same widget and its typed text survive all three switches: the screen is retranslated,
    // not rebuilt.
    EXPECT_EQ(original.data(), screen);
    EXPECT_EQ(screen->input->text(), "a1b2c3");
}

TEST_F(AppRootTest, ThemeModeChangeRestylesTheRoot) {
    makeRoot();
    graph.read(themeModeProvider).set(ThemeMode::light);
    EXPECT_EQ(root->palette().color(QPalette::Window), palette::lightBackground);
    graph.read(themeModeProvider).set(ThemeMode::dark);
    EXPECT_EQ(root->palette().color(QPalette::Window), palette::darkBackground);
}

TEST_F(AppRootTest, NavigatorReplacesPushesAndGoesBack) {
    makeRoot();
    auto& nav = root->navigator();
    QPointer<QWidget> splash = screen;
    auto* home = new ProbeScreen("home");
    // replace takes the current screen off and deletes it later, which flushDeletes then carries
    // out. Nothing is left to pop back to.
    nav.replace(home);
    flushDeletes();
    EXPECT_TRUE(splash.isNull());  // a replaced screen cannot be returned to
    EXPECT_FALSE(nav.canPop());

    auto* settings = new ProbeScreen("settings");
    QTest::keyClicks(home->input, "kept");
    nav.push(settings);
    EXPECT_EQ(nav.current(), settings);
    EXPECT_FALSE(nav.isCurrent(home));
    QPointer<QWidget> pushed = settings;
    // pop removes the top screen and deletes it later, and the screen under it keeps its typed
    // text. With one screen left, pop returns false.
    EXPECT_TRUE(nav.pop());
    flushDeletes();
    EXPECT_TRUE(pushed.isNull());
    EXPECT_EQ(nav.current(), home);
    EXPECT_EQ(home->input->text(), "kept");
    EXPECT_FALSE(nav.pop());

    auto* other = new ProbeScreen("other");
    nav.push(other);
    auto* login = new ProbeScreen("login");
    QPointer<QWidget> homeGuard = home, otherGuard = other;
    // replaceAll deletes every screen on the stack, both the pushed one and the one under it,
    // leaving only the new screen at depth 1.
    nav.replaceAll(login);
    flushDeletes();
    EXPECT_TRUE(homeGuard.isNull());
    EXPECT_TRUE(otherGuard.isNull());
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(AppRootTest, TransientMessagesQueueAndExpireOnTheClock) {
    makeRoot();
    auto& messages = root->messages();
    // A message with no duration of its own stays 4000 ms: it is still up at 3999 ms and gives way
    // at 4000 ms. The second one waits in the queue, then runs for its own 1500 ms. Once the queue
    // is empty, the text is empty and the view is hidden.
    messages.show("first");
    messages.show("second", 1500ms);
    EXPECT_EQ(messages.currentText(), "first");
    EXPECT_EQ(messages.queued(), 1);
    time.advance(3999ms);
    EXPECT_EQ(messages.currentText(), "first");
    time.advance(1ms);
    EXPECT_EQ(messages.currentText(), "second");
    time.advance(1500ms);
    EXPECT_EQ(messages.currentText(), "");
    EXPECT_TRUE(messages.isHidden());
}

TEST_F(AppRootTest, DialogIsDismissedByAClickOutsideOrEscapeAndButtonsCloseBeforeActing) {
    makeRoot();
    root->show();
    QPointer<ModalDialog> dialog = ModalDialog::open(root.get(), "Language");
    bool dismissed = false;
    QObject::connect(dialog, &ModalDialog::dismissed, [&] { dismissed = true; });
    // A click there emits dismissed, and the dialog deletes itself later.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));  // on the scrim
    EXPECT_TRUE(dismissed);
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());

    QPointer<ModalDialog> second = ModalDialog::open(root.get(), "Sign out?");
    bool closedBeforeAction = false;
    // The action reads the dialog's state at the moment it runs. It records true only if the
    // dialog is already hidden or gone, which proves the close came first.
    second->addButton("OK", [&] { closedBeforeAction = second.isNull() || !second->isVisible(); }, "okButton");
    auto* ok = second->findChild<QPushButton*>("okButton");
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(closedBeforeAction);

    QPointer<ModalDialog> third = ModalDialog::open(root.get(), "Maintenance");
    // Escape dismisses the dialog and deletes it later, just as a click on the scrim does.
    QTest::keyClick(third, Qt::Key_Escape);
    flushDeletes();
    EXPECT_TRUE(third.isNull());
    root->hide();
}

TEST_F(AppRootTest, DialogOpenedOverTheWindowLandsOnTheRootAndTakesItsTheme) {
    makeRoot();
    graph.read(themeModeProvider).set(ThemeMode::dark);
    // The host's window holds the root; views ask for dialogs over their window.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // release hands the root to the layout, which reparents it under window. From here on,
    // window's destruction deletes it, not the unique_ptr.
    layout->addWidget(root.release());
    window.show();
    auto* inner = window.findChild<VeltVpnApp*>();
    QPointer<ModalDialog> dialog = ModalDialog::open(&window, "Maintenance");
    // Although the dialog is opened over the outer window, it is parented to the root inside it
    // and takes its title colour from the root's theme.
    EXPECT_EQ(dialog->parentWidget(), inner);
    EXPECT_EQ(dialog->findChild<ThemedLabel*>("modalDialogTitle")->colour(), inner->theme().scheme.onSurface);
    dialog->dismiss();
}

TEST_F(AppRootTest, PublishedStateAsksForAFrameEvenWhileHidden) {
    makeRoot();
    root->hide();
    // The count is taken as a baseline, so that only the two pumps below are measured.
    const int before = root->keepRendering().framesRequested();
    pumpFrame();
    pumpFrame();
    EXPECT_EQ(root->keepRendering().framesRequested(), before + 2);
    // Once the root is destroyed, a pumped frame has no root to reach.
    root.reset();
    pumpFrame();  // no root any more: nothing happens, nothing throws
    SUCCEED();
}
