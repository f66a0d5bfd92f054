/*
 * Encodes and decodes the lines of the single-instance channel: each request or reply becomes one
 * compact JSON object carrying a "v" member, ended by a newline. Parsing in both directions passes
 * through objectOf and versionOf, which turn away overlong lines, non-objects and missing
 * versions. parseRequest turns each rejection into a refusal the running instance can send back.
 * parseReply yields nothing instead, but reports the version it saw, so a caller can tell a
 * foreign version from text that is no reply at all. Members beyond the command are written and
 * read only for the command that uses them.
 */
#include "main/remote_protocol.h"

#include "base/json_text.h"

namespace veltvpn {

namespace {

using Json = nlohmann::ordered_json;

// Callers check is_string first; get<std::string> on any other JSON type would throw.
QString text(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

std::string utf8(const QString& value) { return value.toStdString(); }

// Indent -1 writes the object on one line, so the appended newline is the only one and marks the
// end of the message; ensure_ascii false keeps non-ASCII text as UTF-8.
QByteArray line(const Json& object) {
    // Replacing invalid UTF-8 rather than throwing: a link is outside input.
    return QByteArray::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n';
}

std::optional<Json> objectOf(const QByteArray& line) {
    // The size is checked before trimming, so surrounding whitespace counts towards the 64 KiB
    // limit.
    if (line.size() > maxRemoteLineBytes) return std::nullopt;
    auto json = tryParseJsonText(line.trimmed().toStdString());
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

// A version given as 1.0 or as the string "1" counts as no version at all.
std::optional<int> versionOf(const Json& object) {
    const auto v = object.find("v");
    if (v == object.end() || !v->is_number_integer()) return std::nullopt;
    return v->get<int>();
}

// The request stays empty, so the caller can only send the refusal back.
ParsedRequest refuse(QString reason) { return {std::nullopt, RemoteReply::refused(std::move(reason))}; }

}  // namespace

RemoteReply RemoteReply::done(nlohmann::ordered_json data) { return {true, {}, std::move(data)}; }

// A refusal always carries an empty data object, so encodeReply and parseReply never see a null
// there.
RemoteReply RemoteReply::refused(QString reason) { return {false, std::move(reason), Json::object()}; }

// Built once on first use. It holds no "open": parseRequest accepts that command before consulting
// this list, so the list only gates the command-line commands.
const QStringList& remoteCommands() {
    static const QStringList commands{QStringLiteral("status"),    QStringLiteral("connect"),
                                      QStringLiteral("disconnect"), QStringLiteral("locations"),
                                      QStringLiteral("location"),  QStringLiteral("check"),
                                      QStringLiteral("stats"),     QStringLiteral("quit")};
    return commands;
}

// Only the members of the named command are written: a connect with waitMs 5000 becomes
// {"v":1,"cmd":"connect","wait_ms":5000} and a newline, and a status request carries only v and
// cmd.
QByteArray encodeRequest(const RemoteRequest& request) {
    Json object{{"v", remoteProtocolVersion}, {"cmd", utf8(request.command)}};
    if (request.command == QLatin1String("open")) {
        Json links = Json::array();
        for (const QString& link : request.links) links.push_back(utf8(link));
        object["links"] = std::move(links);
        object["show"] = request.show;
    } else if (request.command == QLatin1String("location")) {
        object["name"] = utf8(request.location);
    } else if (request.command == QLatin1String("connect")) {
        object["wait_ms"] = request.waitMs;
    }
    return line(object);
}

// Checks run in order (shape, version, command, then that command's own members), and the first
// failure decides the refusal text.
ParsedRequest parseRequest(const QByteArray& line) {
    const std::optional<Json> object = objectOf(line);
    if (!object) return refuse(QStringLiteral("not a request"));
    const std::optional<int> version = versionOf(*object);
    if (!version) return refuse(QStringLiteral("not a request: no message version"));
    // A request from another version is refused with both numbers, e.g. a running version 1
    // receiving version 2.
    if (*version != remoteProtocolVersion) {
        return refuse(QStringLiteral("the running VeltVPN speaks message version %1, this request is version %2")
                          .arg(remoteProtocolVersion)
                          .arg(*version));
    }
    const auto cmd = object->find("cmd");
    if (cmd == object->end() || !cmd->is_string()) return refuse(QStringLiteral("not a request: no command"));
    RemoteRequest request;
    request.command = text(*cmd);
    // Both members of "open" are optional: without "links" the list stays empty, and a "show" that
    // is not a boolean is ignored, so the window is shown.
    if (request.command == QLatin1String("open")) {
        const auto links = object->find("links");
        if (links != object->end()) {
            if (!links->is_array()) return refuse(QStringLiteral("open: links must be a list of texts"));
            for (const Json& link : *links) {
                if (!link.is_string()) return refuse(QStringLiteral("open: links must be a list of texts"));
                request.links << text(link);
            }
        }
        const auto show = object->find("show");
        if (show != object->end() && show->is_boolean()) request.show = show->get<bool>();
        return {request, {}};
    }
    if (!remoteCommands().contains(request.command)) {
        return refuse(QStringLiteral("unknown command \"%1\"").arg(request.command));
    }
    if (request.command == QLatin1String("location")) {
        const auto name = object->find("name");
        // A name of only spaces is refused; the stored name is trimmed, so " auto " becomes
        // "auto".
        if (name == object->end() || !name->is_string() || text(*name).trimmed().isEmpty()) {
            return refuse(QStringLiteral("location: a name or \"auto\" is needed"));
        }
        request.location = text(*name).trimmed();
    }
    if (request.command == QLatin1String("connect")) {
        const auto wait = object->find("wait_ms");
        // Without wait_ms the wait stays 0; a fractional value such as 2.5 or a negative one is
        // refused rather than rounded.
        if (wait != object->end()) {
            if (!wait->is_number_integer() || wait->get<qint64>() < 0) {
                return refuse(QStringLiteral("connect: wait_ms must be a whole number of milliseconds"));
            }
            request.waitMs = wait->get<qint64>();
        }
    }
    return {request, {}};
}

QByteArray encodeReply(const RemoteReply& reply) {
    // A reply carries data when ok and an error text otherwise, never both.
    Json object{{"v", remoteProtocolVersion}, {"ok", reply.ok}};
    if (reply.ok) {
        object["data"] = reply.data;
    } else {
        object["error"] = utf8(reply.error);
    }
    return line(object);
}

std::optional<RemoteReply> parseReply(const QByteArray& line, std::optional<int>* versionSeen) {
    // Cleared first, so text that does not parse as an object leaves the seen version empty.
    if (versionSeen) versionSeen->reset();
    const std::optional<Json> object = objectOf(line);
    if (!object) return std::nullopt;
    const std::optional<int> version = versionOf(*object);
    // Recorded before the version comparison, so a reply of a foreign version still reports that
    // version to the caller.
    if (versionSeen) *versionSeen = version;
    if (version != remoteProtocolVersion) return std::nullopt;
    const auto ok = object->find("ok");
    if (ok == object->end() || !ok->is_boolean()) return std::nullopt;
    RemoteReply reply;
    reply.ok = ok->get<bool>();
    if (reply.ok) {
        const auto data = object->find("data");
        // A successful reply with a missing or non-object data member keeps the empty object.
        if (data != object->end() && data->is_object()) reply.data = *data;
        return reply;
    }
    const auto error = object->find("error");
    // A refusal must explain itself; one without an error text is treated as no reply.
    if (error == object->end() || !error->is_string()) return std::nullopt;
    reply.error = text(*error);
    return reply;
}

}  // namespace veltvpn
