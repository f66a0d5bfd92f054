#include "first_run_fixture.h"
#include "views/action_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

class LoginTest : public FirstRunTest {
protected:
    QLineEdit* field() const { return find<QLineEdit>("codeField"); }
    ActionButton* signInButton() const { return find<ActionButton>("signInButton"); }
    ActionButton* freeHourButton() const { return find<ActionButton>("freeHourButton"); }
    QString errorText() const {
        auto* label = find<QLabel>("signInError");
        return label && label->isVisibleTo(current()) ? label->text() : QString();
    }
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
        {"   ", "Введите код из бота"},
        {"ffffff", "Неверный или просроченный код"},
        {"not-a-code", "Неверный или просроченный код"},  // sent as typed; the backend decides
        {"123456", ""},
    };
    start(First::login);
    for (const auto& c : cases) {
        type(c.typed);
        QTest::keyClick(field(), Qt::Key_Return);
        settle();
        if (c.error.isEmpty()) break;
        EXPECT_EQ(errorText(), c.error) << c.typed.toStdString();
        EXPECT_EQ(field()->text(), c.typed) << "the field keeps its text";
        EXPECT_EQ(shown(), "loginScreen");
    }
    EXPECT_EQ(codesSent, (QStringList{"ffffff", "not-a-code", "123456"}));
    EXPECT_EQ(shown(), "homeScreen");
    EXPECT_EQ(keychain->items.value("veltvpn_token"), "token-from-code");
}

TEST_F(LoginTest, WhileASignInRunsTheButtonIsBusyAndTheClipboardWaits) {
    backend.delays["/app/auth"] = 500ms;
    start(First::login);
    type("a1b2c3");
    QTest::mouseClick(signInButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(signInButton()->isEnabled());
    EXPECT_TRUE(signInButton()->isBusy());
    clipboard->content = "123456";
    lifecycle->resume();
    EXPECT_EQ(field()->text(), "a1b2c3");
    time.advance(500ms);
    settle();
    EXPECT_EQ(signIns(), 1);
    EXPECT_EQ(shown(), "homeScreen");
}

TEST_F(LoginTest, InputIsCutAtThirtyTwoCharacters) {
    start(First::login);
    type(QString(40, 'a'));
    EXPECT_EQ(field()->text().size(), 32);
    EXPECT_EQ(field()->placeholderText(), "CODE FROM BOT");
}

TEST_F(LoginTest, ClipboardCodeSignsInByItselfAfterTheFirstFrame) {
    clipboard->content = "  A1b2C3 \n";
    start(First::login);
    settle();
    EXPECT_EQ(codesSent, QStringList{"A1b2C3"});
    EXPECT_EQ(shown(), "homeScreen");
}

TEST_F(LoginTest, ClipboardThatIsNoCodeDoesNothing) {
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
    EXPECT_EQ(signIns(), 1);
    EXPECT_EQ(errorText(), "Неверный или просроченный код");
    // Away and back with the same clipboard.
    lifecycle->resume();
    settle();
    EXPECT_EQ(signIns(), 1);
    type("abcdef");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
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
    QTest::mouseClick(find<ActionButton>("openBotButton"), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.front().toString(), "https://t.me/VeltVPN_bot?start=app");
    opener->openable = false;
    QTest::mouseClick(find<ActionButton>("openBotButton"), Qt::LeftButton);
    EXPECT_EQ(opener->opened.size(), 1);
}

TEST_F(LoginTest, FreeHourCardFollowsTheTunnel) {
    start(First::login, "ru");
    EXPECT_EQ(freeHourButton()->text(), "Подключиться бесплатно (1 час)");
    QTest::mouseClick(freeHourButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(backend.count("/app/onboard"), 1);
    EXPECT_EQ(freeHourButton()->text(), "Подключение…");
    EXPECT_FALSE(freeHourButton()->isEnabled());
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
    backend.answer = [answer](const HttpRequest& request) {
        if (request.url.path() == "/app/onboard") throw HttpError(HttpErrorKind::connectionError, "refused");
        return answer(request);
    };
    QTest::mouseClick(freeHourButton(), Qt::LeftButton);
    time.advance(60000ms);
    settle();
    ASSERT_EQ(stage(), VpnStage::error);
    auto* error = find<QLabel>("freeHourError");
    EXPECT_TRUE(error->isVisibleTo(current()));
    EXPECT_EQ(error->text(), "无法建立免费隧道。请检查网络后重试。");
    EXPECT_EQ(freeHourButton()->text(), "免费连接（1 小时）");
    EXPECT_TRUE(freeHourButton()->isEnabled());
}

// What the gallery does: a scene whose sign-in request is still in flight when the view and its fixture
// go. The request is woken as the virtual time ends and must find nothing half-destroyed.
TEST(LoginTeardown, ASignInInFlightWhenTheFixtureGoesEndsQuietly) {
    struct Scene final : FirstRunTest {
        void TestBody() override {}
        void submitSlowly() {
            backend.delays["/app/auth"] = 3600000ms;
            start(First::login);
            auto* field = find<QLineEdit>("codeField");
            field->setText("a1b2c3");
            QTest::keyClick(field, Qt::Key_Return);
            settle();
        }
        int requests() const { return signIns(); }
        static void flush() { settle(); }
    };
    auto scene = std::make_unique<Scene>();
    scene->submitSlowly();
    EXPECT_EQ(scene->requests(), 1);
    // Reaching the end is the check: before, the woken request read its answer from the destroyed script.
    scene.reset();
    Scene::flush();
}
