/*
 * Builds a plain-text diagnostics report and scrubs secrets from it before returning it.
 * buildDiagnosticsReport lays out the version, system, connection status, settings and the tails
 * of two logs, then hands the whole text to redactDiagnostics. Redaction works in two stages. It
 * first replaces exact known values: the token, and every string found under a credential-like
 * member name in any core configuration that parses. It then applies patterns for bearer tokens,
 * code parameters, UUIDs and standalone six-hex-digit codes.
 */
#include "services/diagnostics/diagnostics_report.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace veltvpn {

namespace {

using Json = nlohmann::ordered_json;

// Members of a core configuration that name a node or hold its credentials.
const QSet<QString> secretMembers{
    QStringLiteral("server"),      QStringLiteral("server_name"),  QStringLiteral("uuid"),
    QStringLiteral("password"),    QStringLiteral("username"),     QStringLiteral("private_key"),
    QStringLiteral("public_key"),  QStringLiteral("short_id"),     QStringLiteral("pre_shared_key"),
    QStringLiteral("auth"),        QStringLiteral("auth_str"),     QStringLiteral("obfs_password"),
    QStringLiteral("peer_public_key"), QStringLiteral("local_address"), QStringLiteral("address"),
    QStringLiteral("host"),        QStringLiteral("path"),         QStringLiteral("service_name"),
};

// For example, a "path" of "/" is left alone, since replacing it would hit every slash in the
// report. Values of three or more characters are replaced.
bool isPlaceholderWorthy(const QString& value) {
    // Short values such as "/" or "1" would tear ordinary words apart.
    return value.size() >= 3;
}

// Recurses through the whole document. An array passes on its parent's member name, so strings
// inside an "address" array still count. Non-string leaves, such as numbers, are never collected.
void collectSecrets(const Json& node, const QString& member, QStringList& found) {
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) collectSecrets(value, QString::fromStdString(key), found);
    } else if (node.is_array()) {
        for (const auto& value : node) collectSecrets(value, member, found);
    } else if (node.is_string() && secretMembers.contains(member)) {
        const QString value = QString::fromStdString(node.get<std::string>());
        if (isPlaceholderWorthy(value)) found << value;
    }
}

QStringList configurationSecrets(const QStringList& configurations) {
    QStringList found;
    for (const QString& text : configurations) {
        // Parsing without exceptions means a configuration that is not valid JSON is skipped and
        // contributes no secrets.
        const Json config = Json::parse(text.toStdString(), nullptr, false);
        if (!config.is_discarded()) collectSecrets(config, {}, found);
    }
    return found;
}

QString statusLine(const VpnStatus& status) {
    QString line = QString::fromLatin1(stageName(status.stage()));
    if (status.location()) line += QStringLiteral(", location: ") + *status.location();
    if (status.error()) line += QStringLiteral(", error: ") + *status.error();
    return line;
}

QString onOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

QStringList lastLines(const QStringList& lines) {
    // Keeps at most diagnosticsLogLines lines from the end. With fewer lines, the start clamps to
    // 0 and all of them are kept.
    return lines.mid(std::max<qsizetype>(0, lines.size() - diagnosticsLogLines));
}

}  // namespace

QString redactDiagnostics(QString text, const DiagnosticsSources& sources) {
    // Known values first, longest first, so that a value inside another is not left half replaced.
    QList<std::pair<QString, QString>> known;
    if (isPlaceholderWorthy(sources.token)) known.append({sources.token, QStringLiteral("<token>")});
    for (const QString& secret : configurationSecrets(sources.configurations))
        known.append({secret, QStringLiteral("<node>")});
    // For example, with known values "abcd" and "abcdef12", replacing "abcd" first would leave
    // "<node>ef12". Sorting longest first replaces the longer value whole.
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // A value repeated across configurations is harmless: after its first replacement, later
    // copies find nothing left to replace.
    for (const auto& [value, placeholder] : known) text.replace(value, placeholder);

    // Then shapes that are secrets wherever they stand.
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[^\\s,;]+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression codeParameter(QStringLiteral("(code=)[0-9A-Za-z]+"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uuid(
        QStringLiteral("\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\b"));
    // A sign-in code is six hexadecimal digits standing alone.
    static const QRegularExpression signInCode(QStringLiteral("(?<![0-9A-Za-z_:.-])[0-9A-Fa-f]{6}(?![0-9A-Za-z_:.-])"));
    // \1 keeps the matched prefix, so "Bearer xyz" becomes "Bearer <token>" and "code=123" becomes
    // "code=<code>".
    text.replace(bearer, QStringLiteral("\\1<token>"));
    text.replace(codeParameter, QStringLiteral("\\1<code>"));
    text.replace(uuid, QStringLiteral("<uuid>"));
    // The lookarounds spare hex runs inside longer tokens. "c0ffee" standing alone becomes <code>,
    // but it is left alone inside "c0ffee12" or "v-c0ffee".
    text.replace(signInCode, QStringLiteral("<code>"));
    return text;
}

QString buildDiagnosticsReport(const DiagnosticsSources& sources) {
    QStringList report;
    report << QStringLiteral("VeltVPN diagnostics");
    report << QStringLiteral("Version: ") + sources.appVersion;
    report << QStringLiteral("System: ") + sources.system;
    report << QStringLiteral("Connection: ") + statusLine(sources.status);
    // Excluded apps are sorted so that the same settings always give the same line, whatever order
    // they are stored in.
    QStringList excluded(sources.settings.excludedApps.begin(), sources.settings.excludedApps.end());
    excluded.sort();
    report << QStringLiteral("Settings: auto-connect %1, kill switch %2, lock server %3, excluded apps [%4]")
                  .arg(onOff(sources.settings.autoConnect), onOff(sources.settings.killSwitch),
                       onOff(sources.settings.lockServer), excluded.join(QStringLiteral(", ")));
    report << QString() << QStringLiteral("Core log (last lines):") << lastLines(sources.coreLog);
    report << QString() << QStringLiteral("Application log (last lines):") << lastLines(sources.appLog);
    // Redaction runs on the finished text, so secrets in the log lines and in the status error are
    // covered alike.
    return redactDiagnostics(report.join(QLatin1Char('\n')) + QLatin1Char('\n'), sources);
}

}  // namespace veltvpn
