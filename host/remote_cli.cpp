/*
 * Runs the command-line side of the program without a display. It answers help, version and usage
 * errors itself. Any other command goes as one request over the single-instance socket to the
 * running app, and the reply is turned into text or JSON and an exit code. runCommandLine picks
 * the path: watchStats asks again every second, a plain command asks once, and a connect that
 * finds nothing running launches a hidden copy through startInBackground and retries until that
 * copy listens. report maps each InstanceAnswer kind to a message and an exit code. The text
 * helpers print "-" for any member that is missing or has the wrong type.
 */
#include "remote_cli.h"

#include "build_constants.h"
#include "instance_channel.h"
#include "l10n/app_localizations.h"
#include "l10n/traffic_format.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <signal.h>

namespace veltvpn::host {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// A start in the background has this long to begin listening.
constexpr std::chrono::milliseconds backgroundStartLimit = 20s;

// Writes the UTF-8 bytes directly and flushes at once, so stdout and stderr lines appear in the
// order they were printed and each --watch line shows up immediately instead of waiting in a
// buffer.
void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// A member that is absent or is not a string (a number, null, an object) gives an empty string, so
// every caller treats a wrong type the same as absence.
QString field(const Json& object, const char* name) {
    const auto value = object.find(name);
    if (value == object.end() || !value->is_string()) return {};
    return QString::fromStdString(value->get<std::string>());
}

// An automatic location short-circuits to "automatic" before any other member is read; a value
// that is not an object (null when the reply lacks it) gives "-".
QString locationText(const Json& location) {
    if (!location.is_object()) return QStringLiteral("-");
    if (location.value("auto", false)) return QStringLiteral("automatic");
    QString place = field(location, "city");
    const QString country = field(location, "country");
    // City and country are joined with a comma only when both exist: "Oslo" and "Norway" give
    // "Oslo, Norway", and a country alone gives "Norway". The flag prefix and the tag in
    // parentheses are added after this, so tag "no1" with no flag gives "Oslo, Norway (no1)".
    if (!country.isEmpty()) place = place.isEmpty() ? country : place + QStringLiteral(", ") + country;
    const QString flag = field(location, "flag");
    return (flag.isEmpty() ? QString() : flag + QLatin1Char(' ')) + place + QStringLiteral(" (") +
           field(location, "tag") + QLatin1Char(')');
}

QString subscriptionText(const Json& subscription) {
    if (!subscription.is_object()) return QStringLiteral("unknown");
    // "expired" is tested before "active", so a subscription flagged as both reads "expired".
    QString text = subscription.value("expired", false) ? QStringLiteral("expired")
                   : subscription.value("active", false) ? QStringLiteral("active")
                                                         : QStringLiteral("inactive");
    const QString until = field(subscription, "expires_at");
    if (until.isEmpty()) return text + QStringLiteral(", no end date");
    // Only the first ten characters of the expiry text are kept. The days-left suffix is added
    // only when days_left is an integer and the subscription is not expired, e.g. ", until " plus
    // those characters, then " (12 days left)".
    text += QStringLiteral(", until ") + until.left(10);
    const auto days = subscription.find("days_left");
    if (days != subscription.end() && days->is_number_integer() && !subscription.value("expired", false)) {
        text += QStringLiteral(" (%1 days left)").arg(days->get<qint64>());
    }
    return text;
}

// Every size and rate below is formatted with the English localization, whatever language the app
// itself uses.
const AppLocalizations& english() { return lookupAppLocalizations(QStringLiteral("en")); }

// A missing member and a non-integer value (a float such as 1.5, or a string) both give nullopt,
// which the callers print as "-".
std::optional<qint64> count(const Json& object, const char* name) {
    const auto value = object.find(name);
    if (value == object.end() || !value->is_number_integer()) return std::nullopt;
    return value->get<qint64>();
}

QString rate(const Json& data, const char* name) {
    const std::optional<qint64> bytes = count(data, name);
    return bytes ? rateText(*bytes, english()) : QStringLiteral("-");
}

QString size(const Json& totals, const char* name) {
    // totals is a null Json when the reply has none, so the object check turns that case into "-"
    // as well.
    const std::optional<qint64> bytes = totals.is_object() ? count(totals, name) : std::nullopt;
    return bytes ? sizeText(*bytes, english()) : QStringLiteral("-");
}

QString timeConnected(const Json& data) {
    const std::optional<qint64> seconds = count(data, "connected_seconds");
    return seconds ? durationText(*seconds) : QStringLiteral("-");
}

// The session's figures, as status and stats both print them.
QString sessionText(const Json& data) {
    // value() returns a null Json when "totals" is absent, and size() then prints "-" for both
    // directions.
    const Json totals = data.value("totals", Json());
    return QStringLiteral("downloaded: ") + size(totals, "download") + QLatin1Char('\n') + QStringLiteral("uploaded: ") +
           size(totals, "upload") + QLatin1Char('\n') + QStringLiteral("time connected: ") + timeConnected(data) +
           QLatin1Char('\n');
}

QString statsText(const Json& data) {
    return QStringLiteral("download: ") + rate(data, "download_rate") + QLatin1Char('\n') + QStringLiteral("upload: ") +
           rate(data, "upload_rate") + QLatin1Char('\n') + QStringLiteral("peak in the last minute: ") +
           rate(data, "peak_download_rate") + QStringLiteral(" down, ") + rate(data, "peak_upload_rate") +
           QStringLiteral(" up\n") + sessionText(data);
}

// One line a second for --watch.
QString statsLine(const Json& data) {
    const Json totals = data.value("totals", Json());
    return QStringLiteral("↓ %1  ↑ %2  (total ↓ %3 ↑ %4, %5)\n")
        .arg(rate(data, "download_rate"), rate(data, "upload_rate"), size(totals, "download"), size(totals, "upload"),
             timeConnected(data));
}

// The error line appears only when the error text is non-empty. The session lines are added only
// when connected_seconds is an integer, so a status without a connection shows no traffic figures.
QString statusText(const Json& data) {
    QString text = QStringLiteral("stage: ") + field(data, "stage") + QLatin1Char('\n');
    if (const QString error = field(data, "error"); !error.isEmpty()) text += QStringLiteral("error: ") + error + QLatin1Char('\n');
    text += QStringLiteral("signed in: ") + (data.value("signed_in", false) ? QStringLiteral("yes") : QStringLiteral("no")) +
            QLatin1Char('\n');
    text += QStringLiteral("location: ") + locationText(data.value("location", Json())) + QLatin1Char('\n');
    const Json node = data.value("node", Json());
    text += QStringLiteral("node: ") + (node.is_object() ? locationText(node) : QStringLiteral("-")) + QLatin1Char('\n');
    text += QStringLiteral("subscription: ") + subscriptionText(data.value("subscription", Json())) + QLatin1Char('\n');
    if (data.value("connected_seconds", Json()).is_number_integer()) text += sessionText(data);
    return text;
}

// Each location gets one line. "* " marks the selected one and two spaces mark the others, and an
// automatic entry shows "auto" as its tag. leftJustified(16) pads short tags so the descriptions
// line up; a longer tag is not cut and pushes its description to the right.
QString locationsText(const Json& data) {
    QString text;
    for (const Json& location : data.value("locations", Json::array())) {
        const QString tag = location.value("auto", false) ? QStringLiteral("auto") : field(location, "tag");
        text += (location.value("selected", false) ? QStringLiteral("* ") : QStringLiteral("  ")) +
                tag.leftJustified(16) + QLatin1Char(' ') + locationText(location) + QLatin1Char('\n');
    }
    return text;
}

std::chrono::milliseconds answerLimit(const CommandLine& line) {
    // A connect waits for the user's time-out plus ten seconds of margin: a timeoutSeconds of 30
    // gives 40 s.
    if (line.request.command == QLatin1String("connect")) return std::chrono::seconds(line.timeoutSeconds) + 10s;
    // The exit-address probe may try both backend origins with their time-outs.
    if (line.request.command == QLatin1String("check")) return 60s;
    return 20s;
}

// Signal 0 checks only that the process exists, without sending anything. A pid of 0 or less is
// never passed to kill, because kill treats 0 and negative values as process groups.
bool processAlive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Starts VeltVPN to the tray and hands it the request once it listens.
InstanceAnswer startInBackground(const QString& socketPath, const CommandLine& line) {
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--hidden")});
    // The hidden copy's standard streams go to the null device, so it writes nothing into this
    // terminal. startDetached lets it outlive this command-line process.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) return {InstanceAnswer::Kind::noInstance, {}, 0};
    // The 20 s limit covers every attempt together; each attempt uses its own 200 ms first limit
    // and the command's answer limit.
    const QDeadlineTimer starting(backgroundStartLimit);
    while (true) {
        const InstanceAnswer answer = askInstance(socketPath, line.request, 200ms, answerLimit(line));
        // Any kind other than noInstance is final, including noAnswer and a foreign version,
        // because something is listening by then.
        if (answer.kind != InstanceAnswer::Kind::noInstance) return answer;
        // A start that ended (no display, say) will never listen.
        if (!processAlive(pid) || starting.hasExpired()) return answer;
        // A 100 ms pause between attempts keeps the loop from spinning while the new copy starts
        // up.
        QThread::msleep(100);
    }
}

// startedHere changes only the no-instance case: a failed background start is reported as a
// refusal rather than as "not running", so a script can tell the two apart by exit code.
int report(const CommandLine& line, const InstanceAnswer& answer, bool startedHere, bool watching = false) {
    switch (answer.kind) {
    case InstanceAnswer::Kind::noInstance:
        print(stderr, startedHere ? QStringLiteral("veltvpn: VeltVPN could not be started in the background\n")
                                  : QStringLiteral("veltvpn: VeltVPN is not running\n"));
        return startedHere ? exitRefused : exitNoInstance;
    case InstanceAnswer::Kind::noAnswer:
        print(stderr, QStringLiteral("veltvpn: the running VeltVPN gave no answer (an older version? quit and start it again)\n"));
        return exitRefused;
    case InstanceAnswer::Kind::foreignVersion:
        print(stderr, QStringLiteral("veltvpn: the running VeltVPN speaks message version %1, this one %2: quit and "
                                     "start it again\n")
                          .arg(answer.version)
                          .arg(remoteProtocolVersion));
        return exitRefused;
    case InstanceAnswer::Kind::reply: break;
    }
    const RemoteReply& reply = answer.reply;
    if (line.json) {
        // In --json mode one compact JSON line goes to stdout even for a failure. Invalid UTF-8 in
        // the data is replaced rather than making dump throw.
        Json out{{"ok", reply.ok}};
        if (reply.ok) out["data"] = reply.data;
        else out["error"] = reply.error.toStdString();
        print(stdout, QString::fromStdString(out.dump(-1, ' ', false, Json::error_handler_t::replace)) + QLatin1Char('\n'));
    }
    // The error also goes to stderr in JSON mode, so stdout stays a single parseable line.
    if (!reply.ok) {
        print(stderr, QStringLiteral("veltvpn: ") + reply.error + QLatin1Char('\n'));
        return exitRefused;
    }
    // The one-line form is used only by --watch; any other command gets the full description from
    // describeReply.
    if (!line.json) print(stdout, watching ? statsLine(reply.data) : describeReply(line.request, reply));
    // A check that finds the traffic outside the tunnel is a failure a script must see.
    if (line.request.command == QLatin1String("check") && field(reply.data, "verdict") != QLatin1String("protected")) {
        if (!line.json) print(stderr, QStringLiteral("veltvpn: ") + field(reply.data, "title") + QLatin1Char('\n'));
        return exitRefused;
    }
    return exitDone;
}

// Asks again every second until interrupted (the default action of SIGINT ends the process). A refusal
// (not connected for a moment, during a reconnect) is printed and the watch goes on; a client that is
// gone ends it.
int watchStats(const QString& socketPath, const CommandLine& line) {
    while (true) {
        // The deadline starts before the request, so the sleep subtracts the time the answer took:
        // an answer after 300 ms leaves a 700 ms sleep, and an answer slower than a second leaves
        // none.
        const QDeadlineTimer next(1s);
        const InstanceAnswer answer = askInstance(socketPath, line.request, 300ms, answerLimit(line));
        const int code = report(line, answer, false, true);
        // A refused reply still has kind reply, so the loop goes on after printing the refusal;
        // only a missing, silent or foreign instance ends the watch with report's code.
        if (answer.kind != InstanceAnswer::Kind::reply) return code;
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, next.remainingTime())));
    }
}

}  // namespace

// Commands not named here fall through to the status layout, and quit prints nothing.
QString describeReply(const RemoteRequest& request, const RemoteReply& reply) {
    const QString& command = request.command;
    if (command == QLatin1String("locations")) return locationsText(reply.data);
    if (command == QLatin1String("check")) {
        return field(reply.data, "title") + QLatin1Char('\n') + field(reply.data, "body") + QLatin1Char('\n');
    }
    if (command == QLatin1String("quit")) return {};
    if (command == QLatin1String("stats")) return statsText(reply.data);
    return statusText(reply.data);
}

int runCommandLine(int argc, char** argv, const CommandLine& line) {
    // A QCoreApplication is enough here, because nothing below needs a window or a display.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VeltVPN"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(build::appVersion));
    switch (line.action) {
    case CommandLine::Action::help: print(stdout, commandLineHelp()); return exitDone;
    case CommandLine::Action::version:
        print(stdout, QStringLiteral("VeltVPN %1 (build %2)\n").arg(QString::fromUtf8(build::appVersion),
                                                                     QString::fromUtf8(build::buildNumber)));
        return exitDone;
    case CommandLine::Action::badUsage:
        print(stderr, QStringLiteral("veltvpn: ") + line.error + QStringLiteral("\nTry 'veltvpn --help'.\n"));
        return exitBadUsage;
    case CommandLine::Action::run:
    case CommandLine::Action::command: break;
    }
    // The SingleInstance only computes the socket path: becomePrimary is never called, so no lock
    // is taken and nothing listens.
    const QString socketPath = SingleInstance(SingleInstance::defaultDirectory(), SingleInstance::defaultName()).socketPath();
    // --watch never starts the app in the background; with nothing running, its first answer ends
    // it.
    if (line.watch) return watchStats(socketPath, line);
    InstanceAnswer answer = askInstance(socketPath, line.request, 300ms, answerLimit(line));
    // Only connect launches the app when nothing answers; any other command just reports that
    // nothing is running.
    const bool startHere = answer.kind == InstanceAnswer::Kind::noInstance && line.request.command == QLatin1String("connect");
    if (startHere) answer = startInBackground(socketPath, line);
    return report(line, answer, startHere);
}

}  // namespace veltvpn::host
