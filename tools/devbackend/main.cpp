// The local backend for the demo and the end-to-end runs:
//   devbackend --primary 18080 --fallback 18081 [--control 18082] [options]
// See --help for the switches; they can also be flipped at run time through the control origin.
#include "dev_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace veltvpn::devbackend;

namespace {

// Reads a whole file or Qt resource. On failure it sets *error and returns an empty array, so
// callers test the error text: a readable empty file also gives an empty array.
QByteArray readFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    return file.readAll();
}

// Prints the message to stderr with the program prefix and returns 2, which main passes on as its
// exit code.
int fail(const QString& message) {
    QTextStream(stderr) << "devbackend: " << message << Qt::endl;
    return 2;
}

}  // namespace

// Turns the switches into DevBackendOptions and checks each one, then loads the profile template
// and the signing seed. It then starts the backend and runs the event loop. Any failed check ends
// with exit code 2 before a port is opened.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devbackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the VeltVPN service backend."));
    parser.addHelpOption();
    const QCommandLineOption primary(QStringLiteral("primary"), QStringLiteral("Primary origin port."),
                                     QStringLiteral("port"), QStringLiteral("18080"));
    const QCommandLineOption fallback(QStringLiteral("fallback"), QStringLiteral("Fallback origin port."),
                                      QStringLiteral("port"), QStringLiteral("18081"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Control origin port (GET/POST /state, GET /requests); 0: none."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption code(QStringLiteral("code"),
                                  QStringLiteral("A sign-in code it accepts (repeatable; default a1b2c3 and 123456)."),
                                  QStringLiteral("code"));
    const QCommandLineOption exitIp(QStringLiteral("exit-ip"),
                                    QStringLiteral("What /ip answers: an address, or caller for the address the request "
                                                   "came from (default: the first node's server address)."),
                                    QStringLiteral("address"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address of the primary and fallback origins (the control origin "
                                                   "stays on loopback)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption profile(QStringLiteral("profile"),
                                     QStringLiteral("signed, unsigned, bad-signature or expired."),
                                     QStringLiteral("mode"), QStringLiteral("signed"));
    const QCommandLineOption failOption(
        QStringLiteral("fail"),
        QStringLiteral("PATH=HOW: answer PATH with a status (401, 402, 500, ...), hang, drop or delay:MS (repeatable)."),
        QStringLiteral("path=how"));
    const QCommandLineOption refuse(QStringLiteral("refuse"),
                                    QStringLiteral("Refuse connections on primary, fallback or both."),
                                    QStringLiteral("origin"));
    const QCommandLineOption templateFile(QStringLiteral("template"),
                                          QStringLiteral("Profile template JSON (subscription, locations, config)."),
                                          QStringLiteral("file"));
    const QCommandLineOption seedFile(QStringLiteral("seed-file"),
                                      QStringLiteral("Base64 Ed25519 seed the profile is signed with."),
                                      QStringLiteral("file"));
    const QCommandLineOption announcementId(QStringLiteral("announcement-id"),
                                            QStringLiteral("Id of the announcement it serves; 0: none."),
                                            QStringLiteral("id"), QStringLiteral("1"));
    const QCommandLineOption version(QStringLiteral("app-version"), QStringLiteral("What /app/version answers."),
                                     QStringLiteral("version"), QStringLiteral("0.1.0"));
    const QCommandLineOption freeSeconds(QStringLiteral("free-seconds"),
                                         QStringLiteral("seconds_left of the free hour."), QStringLiteral("seconds"),
                                         QStringLiteral("3600"));
    parser.addOptions({primary, fallback, control, listen, code, exitIp, profile, failOption, refuse, templateFile, seedFile,
                       announcementId, version, freeSeconds});
    // Handles --help itself and exits on unknown options.
    parser.process(app);

    DevBackendOptions options;
    // toUShort gives 0 for text that is not a number or is above 65535, so the check below catches
    // both. A control port of 0 means no control origin.
    options.primaryPort = parser.value(primary).toUShort();
    options.fallbackPort = parser.value(fallback).toUShort();
    options.controlPort = parser.value(control).toUShort();
    if (!options.primaryPort || !options.fallbackPort) return fail(QStringLiteral("ports must be numbers above 0"));
    if (!options.listenAddress.setAddress(parser.value(listen)))
        return fail(QStringLiteral("--listen %1: expected an IPv4 or IPv6 address").arg(parser.value(listen)));
    // Only codes given on the command line replace the list; without --code, the list from
    // DevBackendOptions stays.
    if (parser.isSet(code)) options.codes = parser.values(code);
    options.exitIp = parser.value(exitIp);
    options.version = parser.value(version);
    // A value that does not parse becomes 0.
    options.freeSeconds = parser.value(freeSeconds).toLongLong();

    // A name the backend does not know gives an empty optional.
    const auto mode = DevBackend::profileModeFromName(parser.value(profile));
    if (!mode) return fail(QStringLiteral("--profile: signed, unsigned, bad-signature or expired"));
    options.profileMode = *mode;
    // Each rule splits at its first '=': "/app/auth=401" gives path /app/auth and failure 401. An
    // index of -1 (no '=') or 0 (empty path) is refused. The empty check is needed because
    // isFailureSpec accepts an empty failure, which the control origin uses to clear a rule.
    for (const QString& rule : parser.values(failOption)) {
        const qsizetype equals = rule.indexOf(QLatin1Char('='));
        const QString how = rule.mid(equals + 1);
        if (equals <= 0 || !DevBackend::isFailureSpec(how) || how.isEmpty())
            return fail(QStringLiteral("--fail %1: expected PATH=status|hang|drop|delay:MS").arg(rule));
        options.failures.insert(rule.left(equals), how);
    }
    if (parser.isSet(refuse)) {
        const QString which = parser.value(refuse);
        if (which != QLatin1String("primary") && which != QLatin1String("fallback") && which != QLatin1String("both"))
            return fail(QStringLiteral("--refuse: primary, fallback or both"));
        // "both" refuses both origins; "primary" and "fallback" refuse only the origin they name.
        options.refusePrimary = which != QLatin1String("fallback");
        options.refuseFallback = which != QLatin1String("primary");
    }

    QString error;
    // Without --template, the built-in resource is read.
    const QByteArray templateText =
        readFile(parser.isSet(templateFile) ? parser.value(templateFile) : QStringLiteral(":/devbackend/profile_template.json"), &error);
    if (!error.isEmpty()) return fail(error);
    // With exceptions turned off, a parse error comes back as a non-object value, so the next
    // check rejects malformed text as well.
    options.profileTemplate = Json::parse(templateText.constBegin(), templateText.constEnd(), nullptr, false);
    if (!options.profileTemplate.is_object()) return fail(QStringLiteral("the profile template is not a JSON object"));
    // Without --seed-file, the built-in seed resource is read. error is still empty here, because
    // a failed template read has already returned.
    options.signingSeedBase64 =
        readFile(parser.isSet(seedFile) ? parser.value(seedFile) : QStringLiteral(":/devbackend/dev_signing_seed.txt"), &error);
    if (!error.isEmpty()) return fail(error);
    // An id of 0, a negative id or text that is not a number leaves no announcement. A positive id
    // serves a fixed Russian title and body under that id.
    const int id = parser.value(announcementId).toInt();
    if (id > 0) {
        options.announcement = Json{{"id", id},
                                    {"title", "Добро пожаловать в VeltVPN"},
                                    {"body", "Это объявление отдаёт локальный сервер разработки."}};
    }

    // Any std::exception thrown while the backend is built or started ends the program through
    // fail().
    try {
        DevBackend backend(std::move(options));
        // Binding fails when a port is taken; start() then fills error.
        if (!backend.start(&error)) return fail(error);
        // Prints both origins and the public key that matches the signing seed.
        QTextStream(stdout) << "devbackend: primary " << backend.primary().origin() << ", fallback "
                            << backend.fallback().origin() << ", public key " << backend.publicKeyBase64()
                            << Qt::endl;
        // The event loop serves requests until the application quits.
        return app.exec();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
