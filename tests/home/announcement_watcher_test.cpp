// The announcement over the home screen: shown once, marked seen before it shows, never twice at once.
#include "home_fixture.h"

#include "views/announcement_watcher.h"
#include "views/modal_dialog.h"

#include <QGuiApplication>
#include <QLabel>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// The fixture signs in and answers only /app/announcement itself, from the `announcement` member;
// every other path goes to the answer set up before it.
class AnnouncementTest : public HomeTest {
protected:
    AnnouncementTest() {
        signIn();
        // The earlier answer is copied into the new lambda so profile and other requests keep
        // working.
        auto scripted = backend.answer;
        backend.answer = [this, scripted](const HttpRequest& request) {
            if (request.url.path() != "/app/announcement") return scripted(request);
            HttpResponse response;
            response.status = 200;
            response.headers = {{"Content-Type", "application/json"}};
            // The member is read at request time, so a test that edits `announcement` before
            // showHome changes what the backend sends.
            response.body = announcement;
            return response;
        };
    }
    ModalDialog* dialog() const { return find<ModalDialog>("announcementDialog"); }
    // Absent key gives nullopt; std::get throws if the stored value is not a qint64.
    std::optional<qint64> lastSeen() const {
        const auto it = preferences->values.find("announcement_last_seen_id");
        if (it == preferences->values.end()) return std::nullopt;
        return std::get<qint64>(*it);
    }
    // The application goes to the background and comes back.
    void resume() {
        // Inactive then active in one go, without events between, reads as one trip to the
        // background and back.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        settle();
    }

    // Spaces around the title check that it is trimmed before display.
    Json announcement = {{"id", 6}, {"title", "  Maintenance  "}, {"body", "Tonight 02:00–03:00"}};
};

}  // namespace

TEST_F(AnnouncementTest, ShownOnceAfterTheFirstFrameAndMarkedSeenBeforeItShows) {
    // A last seen id of 5 is below the announcement's 6, so it must be shown.
    preferences->values["announcement_last_seen_id"] = qint64(5);
    showHome();
    ASSERT_NE(dialog(), nullptr);
    // 6 is already stored while the dialog is still open, before any button is pressed.
    EXPECT_EQ(lastSeen(), 6);
    EXPECT_EQ(dialog()->findChild<QLabel*>("modalDialogTitle")->text(), "Maintenance");
    EXPECT_EQ(dialog()->findChild<QLabel*>("announcementBody")->text(), "Tonight 02:00–03:00");

    // Back to the application while the dialog is open: no second dialog, no second fetch.
    resume();
    EXPECT_EQ(root->findChildren<ModalDialog*>().size(), 1);
    // Still one request: the open dialog stops the resume from fetching again.
    EXPECT_EQ(backend.count("/app/announcement"), 1);

    click(dialog()->findChild<QWidget*>("announcementOk"));
    settle();
    EXPECT_EQ(dialog(), nullptr);
    // Looked at again on the next resume, and not shown again.
    resume();
    // After closing, a resume fetches again (two requests), but id 6 equals the stored id, so
    // nothing is shown.
    EXPECT_EQ(backend.count("/app/announcement"), 2);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(AnnouncementTest, OlderOrSeenAnnouncementsAreNeverShown) {
    // Stored 7 against id 3: older than seen, so hidden, and the stored id is not lowered.
    preferences->values["announcement_last_seen_id"] = qint64(7);
    announcement["id"] = 3;
    showHome();
    EXPECT_EQ(backend.count("/app/announcement"), 1);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(lastSeen(), 7);
}

TEST_F(AnnouncementTest, BlankTitleGivesTheProductNameAndMissingBodyAnEmptyText) {
    // A title of only spaces and no body key at all.
    announcement = {{"id", 1}, {"title", "   "}};
    showHome();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel*>("modalDialogTitle")->text(), "VeltVPN");
    EXPECT_EQ(dialog()->findChild<QLabel*>("announcementBody")->text(), "");
}

TEST_F(AnnouncementTest, MarkupFromTheBackendIsShownAsWrittenNeverAsRichText) {
    const QString title = "<h1 style='color:red'>Sale</h1>";
    const QString body = "<a href='https://phish.test'>Renew here</a><img src='https://track.test/p.png'><br>next";
    announcement = {{"id", 9}, {"title", title.toStdString()}, {"body", body.toStdString()}};
    showHome();
    ASSERT_NE(dialog(), nullptr);
    for (const auto& [name, text] : {std::pair{"modalDialogTitle", title}, std::pair{"announcementBody", body}}) {
        auto* label = dialog()->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        // Plain text format means tags appear as characters and no link or image is loaded.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        EXPECT_EQ(label->text(), text) << name;
        EXPECT_FALSE(label->openExternalLinks()) << name;
    }
    // The body can be selected, never followed.
    EXPECT_FALSE(dialog()->findChild<QLabel*>("announcementBody")->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

TEST_F(AnnouncementTest, FailingStoreShowsNothingAndOffersItAgainLater) {
    // With writes failing, marking as seen cannot succeed, and the dialog stays hidden.
    preferences->failWrites = QStringLiteral("disk full");
    showHome();
    EXPECT_EQ(dialog(), nullptr);
    preferences->failWrites.reset();
    // After writes work again, the next resume fetches, stores 6 and shows the dialog.
    resume();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(lastSeen(), 6);
}
