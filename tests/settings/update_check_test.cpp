// The update check: the version comparison by a table, and what the screen shows for each answer.
#include "settings_fixture.h"

#include "screens/settings/version_compare.h"
#include "views/modal_dialog.h"

#include <QLabel>
#include <QPushButton>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

struct Comparison {
    const char* latest;
    const char* installed;
    bool newer;
};

class IsNewerTest : public ::testing::TestWithParam<Comparison> {};

class UpdateCheckTest : public SettingsTest {
protected:
    // The backend's answer to "/app/version": a body, or nothing for a failure.
    void answerVersion(std::optional<Json> body) {
        // Wraps the current answer and sends other paths to it, so calls chain and the latest one
        // decides /app/version.
        auto scripted = backend.answer;
        backend.answer = [scripted, body](const HttpRequest& request) {
            if (request.url.path() != "/app/version") return scripted(request);
            // No body means the request fails as a connection error.
            if (!body) throw HttpError(HttpErrorKind::connectionError, QStringLiteral("refused"));
            return ScriptedHttp::json(200, *body);
        };
    }
};

}  // namespace

TEST_P(IsNewerTest, ComparesPartByPartAsNumbers) {
    const Comparison& c = GetParam();
    // _isNewer is true only when latest is strictly greater, so equal versions give false.
    EXPECT_EQ(_isNewer(c.latest, c.installed), c.newer) << c.latest << " against " << c.installed;
}

INSTANTIATE_TEST_SUITE_P(Versions, IsNewerTest,
                         ::testing::Values(Comparison{"1.2.1", "1.2", true},         // a missing part counts as 0
                                           Comparison{"1.2", "1.2.5", false},        // installed's extra part is ignored
                                           Comparison{"1.10", "1.9", true},          // numbers, not text
                                           Comparison{"2.0-beta1", "2.0", true},     // "0-beta1" reads as 1
                                           Comparison{"1.0.0+7", "1.0.0", true},     // "0+7" reads as 7
                                           Comparison{"1.4.2", "1.4.2", false},      // equal
                                           Comparison{"abc", "0.1", false},          // no digits: 0
                                           Comparison{"abc", "", false},             //
                                           Comparison{"1.3", "1.4.2", false},        // older
                                           Comparison{"2", "1.99.99", true},         //
                                           Comparison{"v1.5", "1.4", true},          // a prefix is dropped
                                           Comparison{"99999999999999999999.1", "0.0", true},   // too big: 0, then 1 > 0
                                           Comparison{"1.99999999999999999999", "1.1", false},  // too big counts as 0
                                           Comparison{"", "1.0", false}));

TEST_F(UpdateCheckTest, ANewerVersionOpensTheDialogAndDownloadOpensItsLink) {
    answerVersion(Json{{"version", "1.5.0"}, {"url", "https://example.com/VeltVPN-1.5.0.dmg"}});
    // The 300ms delay keeps the checking message up until the reply. Download then passes the url
    // to the open seam and closes the dialog.
    backend.delays["/app/version"] = 300ms;
    openSettings();
    click("updateRow");
    EXPECT_EQ(message(), "Checking for updates…");
    time.advance(300ms);

    auto* dialog = find<ModalDialog>("updateDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("modalDialogTitle")->text(), "Version 1.5.0 available");
    EXPECT_EQ(find<QLabel>("updateDialogText")->text(), "Installed 1.4.2. Download the update?");
    EXPECT_EQ(find<QPushButton>("laterButton")->text(), "Later");
    click("downloadButton");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://example.com/VeltVPN-1.5.0.dmg"));
    flushDeletes();
    EXPECT_EQ(find("updateDialog"), nullptr);
}

TEST_F(UpdateCheckTest, DownloadWithoutAValidLinkOnlyCloses) {
    // Both an empty url and text that isn't a link close the dialog without calling the open seam.
    // The root is built only in the first round.
    for (const char* url : {"", "not a link"}) {
        answerVersion(Json{{"version", "2.0"}, {"url", url}});
        if (!root) openSettings();
        click("updateRow");
        click("downloadButton");
        flushDeletes();
        EXPECT_EQ(find("updateDialog"), nullptr);
        time.advance(10s);
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheckTest, LaterOnlyCloses) {
    answerVersion(Json{{"version", "2.0"}, {"url", "https://example.com/dl"}});
    openSettings();
    click("updateRow");
    click("laterButton");
    flushDeletes();
    EXPECT_EQ(find("updateDialog"), nullptr);
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheckTest, SameVersionSaysUpToDateAfterTheCheckingMessage) {
    // The answer has no delay, yet the result waits until the checking message has run its course.
    answerVersion(Json{{"version", "1.4.2"}});
    openSettings({"ru-RU"});
    click("updateRow");
    EXPECT_EQ(message(), "Проверяю обновления…");
    EXPECT_EQ(find("updateDialog"), nullptr);
    time.advance(1000ms);  // the checking message lasts one second
    EXPECT_EQ(message(), "У вас последняя версия (1.4.2)");
}

// A refused connection and an answer without version give the same failure text, and neither opens
// a dialog.
TEST_F(UpdateCheckTest, NoAnswerOrNoVersionSaysTheCheckFailed) {
    answerVersion(std::nullopt);
    openSettings();
    click("updateRow");
    time.advance(1000ms);
    EXPECT_EQ(message(), "Couldn't check for updates");

    time.advance(10s);
    answerVersion(Json{{"url", "https://example.com/dl"}});
    click("updateRow");
    time.advance(1000ms);
    EXPECT_EQ(message(), "Couldn't check for updates");
    EXPECT_EQ(find("updateDialog"), nullptr);
}

// The reply arrives after the screen is gone. No dialog opens, and once the checking message ends
// the message area stays empty.
TEST_F(UpdateCheckTest, LeavingTheScreenMeanwhileShowsNothingMore) {
    answerVersion(Json{{"version", "9.0"}, {"url", "https://example.com/dl"}});
    backend.delays["/app/version"] = 500ms;
    openSettings();
    click("updateRow");
    root->navigator().pop();
    flushDeletes();
    time.advance(500ms);
    EXPECT_EQ(find("updateDialog"), nullptr);
    time.advance(1000ms);
    EXPECT_EQ(message(), "");
}
