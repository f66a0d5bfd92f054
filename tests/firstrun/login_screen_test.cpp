/*
 * Tests the sign-in screen through its widgets, found by object name, with QTest key presses and
 * clicks, virtual time moved by time.advance and settle() to let the work finish. LoginTest adds
 * helpers for the code field and buttons, for reading the error only when it is visible, and for
 * typing a code into a cleared field. The cases cover sign-in errors and success, a busy button
 * while a request runs, the 32-character limit, codes taken from the clipboard, the bot link, the
 * free-hour card across the tunnel's stages, texts in each interface language, the cards' padding
 * and the field's hint. The last test checks that a sign-in still pending when its fixture is
 * destroyed ends without harm.
 */
#include "first_run_fixture.h"
#include "views/action_button.h"
#include "views/card.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// Each helper looks its widget up again on every call, so it finds the widget on the screen shown
// now, even after start() builds it anew.
class LoginTest : public FirstRunTest {
protected:
    QLineEdit* field() const { return find<QLineEdit>("codeField"); }
    ActionButton* signInButton() const { return find<ActionButton>("signInButton"); }
    ActionButton* freeHourButton() const { return find<ActionButton>("freeHourButton"); }
    // A label that is missing or hidden under the current screen reads as no error, so a stale
    // text that is no longer shown does not count.
    QString errorText() const {
        auto* label = find<QLabel>("signInError");
        return label && label->isVisibleTo(current()) ? label->text() : QString();
    }
    // Clearing first lets each case start from an empty field; keyClicks goes through the field's
    // own input handling, the length limit included.
    void type(const QString& code) {
        field()->clear();
        QTest::keyClicks(field(), code);
    }
};

}  // namespace

TEST_F(LoginTest, SignInErrorsStayOnTheScreenAndSuccessGoesHome) {
    struct Case {
        QString typed;
        QString error;  // empty: signed in
    } cases[] = {
        // The services' texts, shown in the interface language.
        {"   ", "Enter the code from the bot"},
        {"ffffff", "Invalid or expired code"},
        {"not-a-code", "Invalid or expired code"},  // sent as typed; the backend decides
        {"123456", ""},
    };
    // One screen serves every case, so each error must leave the user on it for the next case to
    // type.
    start(First::login);
    for (const auto& c : cases) {
        type(c.typed);
        QTest::keyClick(field(), Qt::Key_Return);
        settle();
        // A success leaves the screen, so the loop stops there and the checks after it take over.
        if (c.error.isEmpty()) break;
        EXPECT_EQ(errorText(), c.error) << c.typed.toStdString();
        EXPECT_EQ(field()->text(), c.typed) << "the field keeps its text";
        EXPECT_EQ(shown(), "loginScreen");
    }
    // The blank input is missing: it is refused on the screen without a request, while any other
    // text goes out as typed.
    EXPECT_EQ(codesSent, (QStringList{"ffffff", "not-a-code", "123456"}));
    EXPECT_EQ(shown(), "homeScreen");
    EXPECT_EQ(keychain->items.value("veltvpn_token"), "token-from-code");
}

TEST_F(LoginTest, WhileASignInRunsTheButtonIsBusyAndTheClipboardWaits) {
    // The answer to the sign-in request is held back 500 ms of virtual time, so the request is
    // still running during the checks that follow.
    backend.delays["/app/auth"] = 500ms;
    start(First::login);
    type("a1b2c3");
    QTest::mouseClick(signInButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(signInButton()->isEnabled());
    EXPECT_TRUE(signInButton()->isBusy());
    clipboard->content = "123456";
    // Coming back while a sign-in runs leaves the field alone: the clipboard's 123456 is neither
    // pasted nor sent.
    lifecycle->resume();
    EXPECT_EQ(field()->text(), "a1b2c3");
    // Once the delayed answer arrives, only the typed code has signed in, once.
    time.advance(500ms);
    settle();
    EXPECT_EQ(signIns(), 1);
    EXPECT_EQ(shown(), "homeScreen");
}

TEST_F(LoginTest, InputIsCutAtThirtyTwoCharacters) {
    start(First::login);
    type(QString(40, 'a'));
    // 40 characters typed, 32 kept.
    EXPECT_EQ(field()->text().size(), 32);
    EXPECT_EQ(field()->placeholderText(), "CODE FROM BOT");
}

TEST_F(LoginTest, ClipboardCodeSignsInByItselfAfterTheFirstFrame) {
    // Surrounding blanks and the newline are trimmed, and the letter case is kept as it was.
    clipboard->content = "  A1b2C3 \n";
    start(First::login);
    settle();
    EXPECT_EQ(codesSent, QStringList{"A1b2C3"});
    EXPECT_EQ(shown(), "homeScreen");
}

TEST_F(LoginTest, ClipboardThatIsNoCodeDoesNothing) {
    // Seven characters, a letter that is not hex, an empty clipboard, and a code with other text
    // before it: none fill the field or sign in.
    for (const char* content : {"a1b2c3d", "a1b2cg", "", "код a1b2c3"}) {
        clipboard->content = QString::fromUtf8(content);
        start(First::login);
        lifecycle->resume();
        settle();
        EXPECT_EQ(field()->text(), "") << content;
        EXPECT_EQ(signIns(), 0) << content;
    }
}

TEST_F(LoginTest, SameClipboardIsNotRetriedButAHandTypedCodeIs) {
    clipboard->content = "abcdef";
    start(First::login);
    settle();
    // The clipboard code signed in once by itself, and its failure shows the service's error.
    EXPECT_EQ(signIns(), 1);
    EXPECT_EQ(errorText(), "Invalid or expired code");
    // Away and back with the same clipboard.
    lifecycle->resume();
    settle();
    // The same clipboard after coming back is not tried again.
    EXPECT_EQ(signIns(), 1);
    type("abcdef");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    // The same code typed by hand is sent, which shows that only the clipboard path skips repeats.
    EXPECT_EQ(signIns(), 2);
    // A new code in the clipboard is taken when the window comes back.
    clipboard->content = "a1b2c3";
    lifecycle->resume();
    settle();
    EXPECT_EQ(signIns(), 3);
    EXPECT_EQ(shown(), "homeScreen");
}

TEST_F(LoginTest, BotLinksOpenOnlyWhenTheSystemCan) {
    start(First::login);
    // The bot link opens with a start parameter from the sign-in screen.
    QTest::mouseClick(find<ActionButton>("openBotButton"), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.front().toString(), "https://t.me/VeltVPN_bot?start=app");
    opener->openable = false;
    QTest::mouseClick(find<ActionButton>("openBotButton"), Qt::LeftButton);
    // With the system unable to open links, a second click opens nothing and adds no entry.
    EXPECT_EQ(opener->opened.size(), 1);
}

TEST_F(LoginTest, FreeHourCardFollowsTheTunnel) {
    start(First::login, "ru");
    EXPECT_EQ(freeHourButton()->text(), "Подключиться бесплатно (1 час)");
    QTest::mouseClick(freeHourButton(), Qt::LeftButton);
    settle();
    // One onboarding request for the press, with the button busy and disabled until the tunnel
    // comes up.
    EXPECT_EQ(backend.count("/app/onboard"), 1);
    EXPECT_EQ(freeHourButton()->text(), "Подключение…");
    EXPECT_FALSE(freeHourButton()->isEnabled());
    // Five seconds of virtual time bring the tunnel up, after which the button opens the bot
    // instead of connecting.
    time.advance(5000ms);
    settle();
    ASSERT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(freeHourButton()->text(), "Открыть Telegram / бота");
    QTest::mouseClick(freeHourButton(), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.front().toString(), "https://t.me/VeltVPN_bot");
    // The code card still signs in while the free tunnel is up.
    type("a1b2c3");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(shown(), "homeScreen");
}

TEST_F(LoginTest, FreeHourFailureShowsTheTextOfTheLanguageAtThePress) {
    start(First::login, "zh");
    auto answer = backend.answer;
    // Only the onboarding request fails, with a connection error; every other request goes to the
    // saved answer.
    backend.answer = [answer](const HttpRequest& request) {
        if (request.url.path() == "/app/onboard") throw HttpError(HttpErrorKind::connectionError, "refused");
        return answer(request);
    };
    QTest::mouseClick(freeHourButton(), Qt::LeftButton);
    // A minute of virtual time lets the failing attempt end in the error stage.
    time.advance(60000ms);
    settle();
    ASSERT_EQ(stage(), VpnStage::error);
    auto* error = find<QLabel>("freeHourError");
    EXPECT_TRUE(error->isVisibleTo(current()));
    EXPECT_EQ(error->text(), "无法建立免费隧道。请检查网络后重试。");
    // After the error the button shows its idle text again and can be pressed.
    EXPECT_EQ(freeHourButton()->text(), "免费连接（1 小时）");
    EXPECT_TRUE(freeHourButton()->isEnabled());
}

TEST_F(LoginTest, TheServicesErrorIsShownInEachInterfaceLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Invalid or expired code"}, {"ru", "Неверный или просроченный код"}, {"zh", "代码无效或已过期"}};
    for (const auto& [language, text] : cases) {
        // The previous screen is destroyed and settled before the next start, so each language
        // gets a fresh screen.
        root.reset();
        settle();
        start(First::login, language);
        type("ffffff");
        QTest::keyClick(field(), Qt::Key_Return);
        settle();
        EXPECT_EQ(errorText(), text) << language;
    }
}

TEST_F(LoginTest, TheFreeHoursEndStaysOnTheCardUntilTheNextConnect) {
    start(First::login, "en");
    QTest::mouseClick(freeHourButton(), Qt::LeftButton);
    time.advance(5000ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    // One hour after connecting, the free tunnel ends and the reason stays on the card.
    time.advance(3600s);
    settle();
    ASSERT_EQ(stage(), VpnStage::disconnected);
    auto* error = find<QLabel>("freeHourError");
    EXPECT_TRUE(error->isVisibleTo(current()));
    EXPECT_EQ(error->text(), "Free hour is over — activate a subscription in the bot.");
    // Shown in the language of today, whatever the language of the press.
    graph->read(localeProvider).set(QStringLiteral("ru"));
    settle();
    EXPECT_EQ(error->text(), "Бесплатный час вышел — активируй подписку в боте.");
    // The next connect clears it.
    QTest::mouseClick(freeHourButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(error->isVisibleTo(current()));
}

TEST_F(LoginTest, BothCardsKeepTheirContentAwayFromTheirEdges) {
    start(First::login, "ru");
    for (const char* name : {"codeCard", "freeHourCard"}) {
        QWidget* holder = find<QWidget>(name);
        ASSERT_NE(holder, nullptr) << name;
        // The code card is itself a Card, while the free-hour holder contains one as a child.
        auto* card = holder->objectName() == "codeCard" ? qobject_cast<Card*>(holder) : holder->findChild<Card*>();
        ASSERT_NE(card, nullptr) << name;
        int checked = 0;
        for (QWidget* child : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden children and children with no size are skipped, since their geometry says
            // nothing about the layout.
            if (!child->isVisibleTo(card) || child->geometry().isEmpty()) continue;
            const QRect box = child->geometry();
            EXPECT_GE(box.left(), Card::contentPadding) << name << " " << child->objectName().toStdString();
            EXPECT_GE(box.top(), Card::contentPadding) << name << " " << child->objectName().toStdString();
            // right() and bottom() are inclusive, hence width - 1 and height - 1.
            EXPECT_LE(box.right(), card->width() - 1 - Card::contentPadding) << name;
            EXPECT_LE(box.bottom(), card->height() - 1 - Card::contentPadding) << name;
            ++checked;
        }
        // At least three children must be checked, so a card with nothing laid out fails instead
        // of passing with no checks.
        EXPECT_GE(checked, 3) << name;
    }
}

TEST_F(LoginTest, TheCodeFieldShowsItsHintWhileFocusedUntilTheFirstCharacter) {
    start(First::login, "en");
    // The window must be active for the field to take focus, which the hint check depends on.
    QApplication::setActiveWindow(root.get());
    field()->setFocus();
    settle();
    ASSERT_TRUE(field()->hasFocus());
    ASSERT_EQ(field()->placeholderText(), "CODE FROM BOT");
    // Counts pixels in the middle third of rows whose lightness differs by more than 40 from the
    // field's fill, sampled 4 px in at half height.
    const auto ink = [this] {
        // Pixels clearly away from the field's own fill, in the middle band where the hint sits.
        const QImage image = field()->grab().toImage();
        const QColor fill = image.pixelColor(4, image.height() / 2);
        int count = 0;
        for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.lightness() - fill.lightness()) > 40;
            }
        return count;
    };
    const int withHint = ink();
    // The same field without a placeholder gives the baseline; the hint must add more than 100
    // such pixels.
    field()->setPlaceholderText(QString());
    const int withoutHint = ink();
    field()->setPlaceholderText("CODE FROM BOT");
    EXPECT_GT(withHint, withoutHint + 100) << "the hint is not drawn while the field has the focus";
    // The first character replaces it.
    QTest::keyClicks(field(), "a");
    // After one character the hint is gone, and the single letter draws less than the hint did.
    EXPECT_LT(ink(), withHint);
}

// What the gallery does: a scene whose sign-in request is still in flight when the view and its fixture
// go. The request is woken as the virtual time ends and must find nothing half-destroyed.
TEST(LoginTeardown, ASignInInFlightWhenTheFixtureGoesEndsQuietly) {
    // The fixture is subclassed so it can be built and destroyed by hand outside TEST_F; the empty
    // TestBody satisfies gtest.
    struct Scene final : FirstRunTest {
        void TestBody() override {}
        void submitSlowly() {
            // An hour of delay keeps the request pending for as long as the scene lives.
            backend.delays["/app/auth"] = 3600000ms;
            start(First::login);
            auto* field = find<QLineEdit>("codeField");
            field->setText("a1b2c3");
            QTest::keyClick(field, Qt::Key_Return);
            settle();
        }
        int requests() const { return signIns(); }
        // Static so it can still run after the scene has been destroyed.
        static void flush() { settle(); }
    };
    // Held by a pointer so the fixture can be destroyed before the final settle.
    auto scene = std::make_unique<Scene>();
    scene->submitSlowly();
    EXPECT_EQ(scene->requests(), 1);
    // Reaching the end is the check: before, the woken request read its answer from the destroyed script.
    scene.reset();
    Scene::flush();
}
