/*
 * Checks the one-line JSON protocol for remote requests and replies. parseRequest accepts only
 * version-1 objects that name a known command with valid arguments, and otherwise returns a
 * refusal with a message. encodeRequest and encodeReply each produce one newline-ended line that
 * the parsers read back as equal. parseReply rejects replies it cannot read, while still reporting
 * their version when one is present.
 */
#include "main/remote_protocol.h"

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

struct RequestCase {
    const char* line;
    bool accepted;
    const char* commandOrRefusal;  // the command read, or a piece of the refusal
};

}  // namespace

TEST(RemoteProtocol, ReadsRequestsOfItsOwnVersionAndRefusesTheRest) {
    // Unknown members are ignored and open needs no links, but a version given as text counts as
    // none, a name of only spaces counts as missing, and login is not a remote command.
    const RequestCase cases[] = {
        {R"({"v":1,"cmd":"status"})", true, "status"},
        {R"({"v":1,"cmd":"quit","extra":[1,2]})", true, "quit"},
        {R"({"v":1,"cmd":"location","name":"  de-fra "})", true, "location"},
        {R"({"v":1,"cmd":"open","links":["veltvpn://x?code=a1b2c3"],"show":false})", true, "open"},
        {R"({"v":1,"cmd":"open"})", true, "open"},
        {R"({"v":2,"cmd":"status"})", false, "speaks message version 1, this request is version 2"},
        {R"({"v":0,"cmd":"status"})", false, "version 0"},
        {R"({"v":"1","cmd":"status"})", false, "no message version"},
        {R"({"cmd":"status"})", false, "no message version"},
        {R"({"v":1})", false, "no command"},
        {R"({"v":1,"cmd":"login","code":"a1b2c3"})", false, "unknown command \"login\""},
        {R"({"v":1,"cmd":"location"})", false, "a name or \"auto\" is needed"},
        {R"({"v":1,"cmd":"location","name":"   "})", false, "a name or \"auto\" is needed"},
        {R"({"v":1,"cmd":"connect","wait_ms":-5})", false, "wait_ms"},
        {R"({"v":1,"cmd":"open","links":"veltvpn://x"})", false, "list of texts"},
        {R"({"v":1,"cmd":"open","links":[7]})", false, "list of texts"},
        {R"([1,"status"])", false, "not a request"},
        {"veltvpn://x?code=a1b2c3", false, "not a request"},
        {"", false, "not a request"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line is parsed with its trailing newline, as it would arrive.
        const ParsedRequest parsed = parseRequest(QByteArray(c.line) + '\n');
        ASSERT_EQ(parsed.request.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed.request->command, QString::fromUtf8(c.commandOrRefusal));
        } else {
            // A refused request must also carry ok false, not just lack a request.
            EXPECT_FALSE(parsed.refusal.ok);
            EXPECT_TRUE(parsed.refusal.error.contains(QString::fromUtf8(c.commandOrRefusal))) << parsed.refusal.error.toStdString();
        }
    }
}

TEST(RemoteProtocol, ALineBeyondTheLimitIsNoRequest) {
    QByteArray line = R"({"v":1,"cmd":"open","links":[")";
    // The padding alone is maxRemoteLineBytes long, so with the wrapper the line is over the
    // limit, although it is otherwise a valid open request.
    line += QByteArray(maxRemoteLineBytes, 'a') + R"("]})";
    EXPECT_FALSE(parseRequest(line).request);
}

TEST(RemoteProtocol, RequestsAndRepliesReadBackAsWritten) {
    const RemoteRequest requests[] = {
        {.command = "open", .links = {"veltvpn://x?code=a1b2c3", "veltvpn://y"}, .show = false},
        {.command = "location", .location = "Frankfurt am Main"},
        {.command = "connect", .waitMs = 45000},
        {.command = "status"},
    };
    for (const RemoteRequest& request : requests) {
        const QByteArray line = encodeRequest(request);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << "one request, one line";
        EXPECT_EQ(parseRequest(line).request, request);
    }
    // The note holds a newline, so the reply must escape it to stay on one line and still read
    // back equal.
    const RemoteReply done = RemoteReply::done({{"stage", "connected"}, {"note", "line\nbreak"}});
    const std::optional<RemoteReply> readDone = parseReply(encodeReply(done));
    ASSERT_TRUE(readDone);
    EXPECT_TRUE(readDone->ok);
    EXPECT_EQ(readDone->data, done.data);
    const std::optional<RemoteReply> readRefused = parseReply(encodeReply(RemoteReply::refused("Не авторизован")));
    ASSERT_TRUE(readRefused);
    EXPECT_FALSE(readRefused->ok);
    EXPECT_EQ(readRefused->error, QStringLiteral("Не авторизован"));
}

TEST(RemoteProtocol, AReplyOfAnotherVersionIsRecognisedButNotRead) {
    struct Case {
        const char* line;
        std::optional<int> version;
    };
    const Case cases[] = {
        {R"({"v":2,"ok":true,"data":{}})", 2},
        {R"({"ok":true})", std::nullopt},
        {"", std::nullopt},
        {R"({"v":1,"ok":"yes"})", 1},
        {R"({"v":1,"ok":false})", 1},  // a refusal without its reason
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts at 99 so that each case shows the version was written, including being reset to
        // nothing.
        std::optional<int> version = 99;
        EXPECT_FALSE(parseReply(c.line, &version));
        EXPECT_EQ(version, c.version);
    }
}
