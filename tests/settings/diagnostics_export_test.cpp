// The diagnostics export: planted secrets never reach the file, wherever they were planted.
#include "settings_fixture.h"

#include "platform/path_lookup.h"
#include "screens/settings/diagnostics_export.h"
#include "state/app_log.h"
#include "services/tunnel/desktop_vpn_engine.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// Gives the test's temporary directory as the private temp dir, so the core config and log written
// there are the ones the export picks up.
class TempPaths final : public PathLookup {
public:
    explicit TempPaths(QString dir) : _dir(std::move(dir)) {}
    QString privateTempDir() const override { return _dir; }

private:
    QString _dir;
};

// Values shaped like each kind of secret. The test checks that none of them appears in the report,
// in any letter case.
const QString token = QStringLiteral("tok_9f8e7d6c5b4a39281706");
const QString code = QStringLiteral("A1B2C3");
const QString password = QStringLiteral("n0de-Pa55word!");
const QString uuid = QStringLiteral("4b1f6a2e-9c3d-4e5f-8a7b-1c2d3e4f5a6b");
const QString nodeAddress = QStringLiteral("node7.example.net");
const QString nodeIp = QStringLiteral("198.51.100.23");

// A core configuration with one node that carries every kind of secret.
QString plantedConfig() {
    Json config{{"outbounds",
                 {{{"type", "vless"},
                   {"tag", "node-a"},
                   {"server", nodeAddress.toStdString()},
                   {"server_port", 443},
                   {"uuid", uuid.toStdString()},
                   {"tls", {{"server_name", nodeAddress.toStdString()}}}},
                  {{"type", "shadowsocks"},
                   {"tag", "node-b"},
                   {"server", nodeIp.toStdString()},
                   {"password", password.toStdString()}}}}};
    return QString::fromStdString(config.dump());
}

// One line holding every planted value, also in Bearer and deep-link forms. It is reused in the
// core log, a setting and the application log.
QString everySecret() {
    return QStringLiteral("token %1 code %2 password %3 uuid %4 at %5 / %6 Bearer %1 veltvpn://auth?code=%2")
        .arg(token, code, password, uuid, nodeAddress, nodeIp);
}

class DiagnosticsExportTest : public SettingsTest {
protected:
    DiagnosticsExportTest() {
        platform.registerService<PathLookup>(QStringLiteral("path_lookup"), std::make_shared<TempPaths>(dir.path()));
    }

    // Writes into the private temp dir that TempPaths reports.
    void write(const char* name, const QString& text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Returns empty when nothing was saved at savePath; the test then fails on
    // ASSERT_FALSE(report.isEmpty()).
    QString exported() {
        QFile file(savePath);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir;
    // A separate directory for the saved report, apart from the one the export reads from.
    QTemporaryDir out;
};

}  // namespace

TEST_F(DiagnosticsExportTest, PlantedSecretsAppearNowhereInTheFile) {
    // The keychain: the token and the cached profile.
    signIn();
    keychain->items.insert("veltvpn_token", token);
    keychain->items.insert("veltvpn_singbox_config", plantedConfig());
    // The running core's configuration and its log.
    write(DesktopVpnEngine::configFileName, plantedConfig());
    write(DesktopVpnEngine::logFileName, QStringLiteral("+0000 INFO outbound/vless[node-a]: connecting\n") +
                                             everySecret() + QStringLiteral("\n"));
    // The settings: an excluded application named like a secret.
    preferences->values.insert("setting_excluded_apps", QStringList{everySecret()});
    // The application log.
    graph->read(appLogProvider);
    qWarning().noquote() << "planted:" << everySecret();
    qDebug().noquote() << "[deeplink] veltvpn://auth?code=" + code;

    // savePath is what the fake save picker answers; the name it suggested is recorded in
    // suggestedNames.
    savePath = out.filePath("report.txt");
    openSettings();
    click("diagnosticsRow");
    // One second of virtual time lets the export finish before its message is read.
    time.advance(1s);

    EXPECT_EQ(message(), "Diagnostics saved");
    ASSERT_EQ(suggestedNames.size(), 1);
    EXPECT_TRUE(suggestedNames[0].startsWith("veltvpn-diagnostics-"));
    const QString report = exported();
    ASSERT_FALSE(report.isEmpty());
    for (const QString& secret : {token, code, password, uuid, nodeAddress, nodeIp})
        EXPECT_FALSE(report.contains(secret, Qt::CaseInsensitive)) << secret.toStdString() << "\n" << report.toStdString();
    // What it is for is still there.
    EXPECT_TRUE(report.contains("Version: 1.4.2 (17)"));
    EXPECT_TRUE(report.contains("Connection: disconnected"));
    EXPECT_TRUE(report.contains("outbound/vless[node-a]: connecting"));
    EXPECT_TRUE(report.contains("planted:"));
    EXPECT_TRUE(report.contains("Settings: auto-connect off"));
    // Placeholders stand where values were removed, so the report still shows that a token or node
    // was there.
    EXPECT_TRUE(report.contains("<token>"));
    EXPECT_TRUE(report.contains("<node>"));
    // Neither group nor others may read the saved report.
    EXPECT_EQ(QFile(savePath).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST_F(DiagnosticsExportTest, CancellingThePickerWritesNothingAndAnUnwritablePlaceSaysSo) {
    openSettings();
    click("diagnosticsRow");  // no path: the user cancelled
    time.advance(1s);
    EXPECT_EQ(message(), "");

    // A target inside directories that do not exist, so the write fails and the failure message is
    // shown.
    savePath = out.filePath("missing/dir/report.txt");
    click("diagnosticsRow");
    time.advance(1s);
    EXPECT_EQ(message(), "Couldn't save diagnostics");
}

// With empty sources, redaction works only from the shapes of values. A bearer token, a deep-link
// code, a UUID and a bare code are replaced, while the timestamp and the pid are left as they
// were.
TEST(DiagnosticsRedaction, ShapesAreReplacedWithoutKnowingTheValues) {
    DiagnosticsSources none;
    const QString text = redactDiagnostics(
        "Authorization: Bearer abc.def.ghi, link veltvpn://auth?code=ff00aa, id 123e4567-e89b-12d3-a456-426614174000, "
        "typed C0FFEE; time 2026-01-01T10:20:30, pid 4242",
        none);
    EXPECT_EQ(text,
              "Authorization: Bearer <token>, link veltvpn://auth?code=<code>, id <uuid>, typed <code>; time "
              "2026-01-01T10:20:30, pid 4242");
}
