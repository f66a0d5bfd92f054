#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace veltvpn {

// One member per interface text. Each language implements every member: a missing translation
// does not compile. Texts that exist only in Russian are not here; they come from the services.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // The table of the current language for a view inside the application root (English elsewhere).
    static const AppLocalizations& of(const QWidget* view);

    virtual QString languageCode() const = 0;

    // Shared controls
    virtual QString back() const = 0;
    virtual QString ok() const = 0;
    virtual QString cancel() const = 0;

    // Connect control, one label per connection stage
    virtual QString connect() const = 0;
    virtual QString connecting() const = 0;
    virtual QString connected() const = 0;
    virtual QString reconnecting() const = 0;
    virtual QString error() const = 0;

    // First run: splash, introduction, sign-in, deep links
    virtual QString onboardingSkip() const = 0;
    virtual QString onboardingNext() const = 0;
    virtual QString onboardingStart() const = 0;
    virtual QString onboardingTitle1() const = 0;
    virtual QString onboardingBody1() const = 0;
    virtual QString onboardingTitle2() const = 0;
    virtual QString onboardingBody2() const = 0;
    virtual QString onboardingTitle3() const = 0;
    virtual QString onboardingBody3() const = 0;
    virtual QString loginTitle() const = 0;
    virtual QString freeHourHeading() const = 0;
    virtual QString freeHourExplanation() const = 0;
    virtual QString freeHourOpenBot() const = 0;
    virtual QString freeHourConnecting() const = 0;
    virtual QString freeHourConnect() const = 0;
    virtual QString freeHourExpired() const = 0;
    virtual QString freeHourFailed() const = 0;
    virtual QString freeHourNoPermission() const = 0;
    virtual QString codeHowTo() const = 0;
    virtual QString codeSteps() const = 0;
    virtual QString codeOpenBot() const = 0;
    virtual QString codePlaceholder() const = 0;
    virtual QString signIn() const = 0;

    // Home screen and its announcement
    virtual QString settings() const = 0;
    virtual QString connectionProtected() const = 0;
    virtual QString notProtected() const = 0;
    virtual QString locationTitle() const = 0;
    virtual QString autoBestNode() const = 0;
    virtual QString checkingSubscription() const = 0;
    virtual QString subscriptionLoadFailed() const = 0;
    virtual QString subscriptionExpired() const = 0;
    virtual QString subscriptionActive() const = 0;
    virtual QString renewInBot() const = 0;
    virtual QString validUntil(const QString& date) const = 0;
    virtual QString daysLeft(qint64 days) const = 0;
    virtual QString renew() const = 0;

    virtual QString checkConnection() const = 0;
    // Connection check: a title and a body per verdict; `exitIp` as received, `elapsedMs` the whole
    // milliseconds the check took
    virtual QString checkProtectedTitle() const = 0;
    virtual QString checkProtectedBody(const QString& exitIp, qint64 elapsedMs) const = 0;
    virtual QString checkOutsideTitle() const = 0;
    virtual QString checkOutsideBody(const QString& exitIp) const = 0;
    virtual QString checkNoResponseTitle() const = 0;
    virtual QString checkNoResponseBody() const = 0;

    // Locations screen
    virtual QString autoLocationTitle() const = 0;
    virtual QString autoLocationSubtitle() const = 0;
    virtual QString locationsEmpty() const = 0;

    // Settings screen, tray and window closing
    virtual QString settingsTitle() const = 0;
    virtual QString language() const = 0;
    virtual QString systemLanguage() const = 0;
    virtual QString autoConnectTitle() const = 0;
    virtual QString autoConnectSubtitle() const = 0;
    virtual QString lockServerTitle() const = 0;
    virtual QString lockServerSubtitle() const = 0;
    virtual QString refreshProfileTitle() const = 0;
    virtual QString refreshProfileSubtitle() const = 0;
    virtual QString versionTitle() const = 0;
    virtual QString checkUpdatesTitle() const = 0;
    virtual QString checkUpdatesSubtitle() const = 0;
    virtual QString supportTitle() const = 0;
    virtual QString supportSubtitle() const = 0;
    virtual QString diagnosticsTitle() const = 0;
    virtual QString diagnosticsSubtitle() const = 0;
    virtual QString diagnosticsSaved() const = 0;
    virtual QString diagnosticsFailed() const = 0;

    // Kill switch and applications that bypass the tunnel
    virtual QString killSwitchTitle() const = 0;
    virtual QString killSwitchSubtitle() const = 0;
    virtual QString allowLocalNetworkTitle() const = 0;
    virtual QString allowLocalNetworkSubtitle() const = 0;
    virtual QString bypassAppsTitle() const = 0;
    virtual QString bypassAppsSubtitle() const = 0;
    virtual QString bypassAppsNote() const = 0;
    virtual QString bypassAppsSearch() const = 0;
    virtual QString bypassAppsNone() const = 0;
    virtual QString killSwitchBlocked() const = 0;
    virtual QString killSwitchBlockedDetail() const = 0;
    virtual QString killSwitchLift() const = 0;
    virtual QString logOutTitle() const = 0;
    virtual QString checkingUpdates() const = 0;
    virtual QString updateCheckFailed() const = 0;
    virtual QString upToDate(const QString& version) const = 0;
    virtual QString updateAvailableTitle(const QString& version) const = 0;
    virtual QString updateAvailableText(const QString& installed) const = 0;
    virtual QString later() const = 0;
    virtual QString download() const = 0;
    virtual QString profileUpdated() const = 0;
    virtual QString profileUpdateFailed() const = 0;

    // Tray messages while the window is hidden, and their setting
    virtual QString notificationsTitle() const = 0;
    virtual QString notificationsSubtitle() const = 0;
    virtual QString tunnelDroppedTitle() const = 0;
    virtual QString tunnelDroppedBody() const = 0;
    virtual QString tunnelBackTitle() const = 0;
    virtual QString tunnelBackBody() const = 0;
    virtual QString repairSlowTitle() const = 0;
    virtual QString repairSlowBody(qint64 minutes) const = 0;
    virtual QString repairFailedTitle() const = 0;
    virtual QString freeHourEndedTitle() const = 0;
    virtual QString subscriptionEndsTitle() const = 0;
    virtual QString subscriptionEndsBody(const QString& date) const = 0;

    // Connection view: live traffic, totals and time connected
    virtual QString trafficOpen() const = 0;
    virtual QString trafficTitle() const = 0;
    virtual QString trafficDownload() const = 0;
    virtual QString trafficUpload() const = 0;
    virtual QString trafficTotalDown() const = 0;
    virtual QString trafficTotalUp() const = 0;
    virtual QString trafficTimeConnected() const = 0;
    virtual QString trafficNode() const = 0;
    virtual QString trafficExitAddress() const = 0;
    virtual QString trafficNotChecked() const = 0;
    virtual QString trafficWaiting() const = 0;
    virtual QString trafficStalled() const = 0;
    virtual QString trafficReconnecting() const = 0;
    virtual QString trafficNotConnected() const = 0;
    virtual QString trafficPeak(const QString& rate) const = 0;
    virtual QString trafficGraphName() const = 0;
    // What a screen reader says of the graph: "Download 2.1 MB/s, upload 120 kB/s"
    virtual QString trafficSummary(const QString& down, const QString& up) const = 0;
    // Units of size, from bytes up, and the "per second" suffix written after one
    virtual QStringList byteUnits() const = 0;
    virtual QString perSecond() const = 0;
};

// Supported language codes, in order of preference when nothing matches.
inline const QStringList supportedLanguages{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("zh")};

// The language code of a locale or BCP 47 tag; region and script do not count.
QString languageCodeOf(const QString& localeName);

bool isSupportedLanguage(const QString& localeName);

// The explicit choice if any, else the first supported system language in the system's order, else English.
QString chooseLanguage(const std::optional<QString>& explicitChoice, const QStringList& systemPreferred);

// The table for a supported code; an unsupported one is an internal error and throws.
const AppLocalizations& lookupAppLocalizations(const QString& languageCode);

// The table source of the application frame: tables never change while the application runs.
struct AppLocalizationsDelegate {
    static bool isSupported(const QString& localeName) { return isSupportedLanguage(localeName); }
    static const AppLocalizations& load(const QString& localeName) {
        return lookupAppLocalizations(languageCodeOf(localeName));
    }
    static constexpr bool shouldReload() { return false; }
};

// Name of the property the application root sets to its current language code.
const char* rootLanguageProperty();

}  // namespace veltvpn
