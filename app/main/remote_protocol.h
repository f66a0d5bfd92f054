#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace veltvpn {

// The one message format on the single-instance channel: one JSON object per line, each carrying the
// version it is written in. A start or a command line sends one request; the running instance answers
// with one reply and closes. Nothing secret travels back: replies are built from named fields only.
inline constexpr int remoteProtocolVersion = 1;
// Requests and replies are short; a longer line is not ours.
inline constexpr qsizetype maxRemoteLineBytes = 64 * 1024;

struct RemoteRequest {
    // "open" (a later start: its links, and whether to show the window), or a command of the command
    // line: "status", "connect", "disconnect", "locations", "location", "check", "stats", "quit".
    QString command;
    QStringList links;        // open
    bool show = true;         // open
    QString location{};       // location: a tag, a city or country, or "auto"
    qint64 waitMs = 0;        // connect: how long the instance waits for the tunnel

    bool operator==(const RemoteRequest&) const = default;
};

struct RemoteReply {
    bool ok = false;
    QString error;  // why it was refused; set when !ok
    nlohmann::ordered_json data = nlohmann::ordered_json::object();

    static RemoteReply done(nlohmann::ordered_json data = nlohmann::ordered_json::object());
    static RemoteReply refused(QString reason);
};

// A request line as read, or the reply that refuses it (a foreign version, an unknown command).
struct ParsedRequest {
    std::optional<RemoteRequest> request;
    RemoteReply refusal;
};

// Known commands of the command line, in the order the help lists them.
const QStringList& remoteCommands();

QByteArray encodeRequest(const RemoteRequest& request);
ParsedRequest parseRequest(const QByteArray& line);
QByteArray encodeReply(const RemoteReply& reply);
// Nothing when the line is not a reply of this version; `versionSeen` then tells a foreign version
// (or stays empty for text that is no reply at all).
std::optional<RemoteReply> parseReply(const QByteArray& line, std::optional<int>* versionSeen = nullptr);

}  // namespace veltvpn
