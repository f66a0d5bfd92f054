/*
 * Supplies the English text of every interface string as a concrete AppLocalizations table. Each
 * override returns a new QString: fixed texts come straight from a QStringLiteral, and texts with
 * a parameter either append the value to fixed parts or insert it with QString::arg. The class
 * keeps no state and every member is const, so one instance can serve every view and the call
 * order does not matter. Changing a wording here changes only English; each other language's table
 * has to be edited on its own.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace veltvpn {

// Marked final and has no data members, so an instance is cheap to keep for the whole run. It must
// override every pure virtual of the base; leaving one out makes the class abstract and any
// attempt to create it fails to compile.
class AppLocalizationsEn final : public AppLocalizations {
public:
    // Must stay "en", the same code listed in supportedLanguages, so that the table reports the
    // code it is picked by.
    QString languageCode() const override { return QStringLiteral("en"); }

    QString back() const override { return QStringLiteral("Back"); }
    QString ok() const override { return QStringLiteral("OK"); }
    QString cancel() const override { return QStringLiteral("Cancel"); }

    QString connect() const override { return QStringLiteral("Connect"); }
    // The trailing "…" is the single ellipsis character, not three dots; connecting, reconnecting
    // and the other progress labels use the same character, so edits should keep it to stay
    // consistent.
    QString connecting() const override { return QStringLiteral("Connecting…"); }
    QString connected() const override { return QStringLiteral("Connected"); }
    QString reconnecting() const override { return QStringLiteral("Reconnecting…"); }
    QString error() const override { return QStringLiteral("Error"); }

    // First run: splash, introduction, sign-in, deep links
    QString onboardingSkip() const override { return QStringLiteral("Skip"); }
    QString onboardingNext() const override { return QStringLiteral("Next"); }
    QString onboardingStart() const override { return QStringLiteral("Start"); }
    QString onboardingTitle1() const override { return QStringLiteral("Nothing to configure"); }
    // Refers to the Connect button by its label, so it should change together with connect() if
    // that wording changes.
    QString onboardingBody1() const override { return QStringLiteral("No subscriptions, links or QR codes. Sign in, tap Connect — it just works."); }
    QString onboardingTitle2() const override { return QStringLiteral("Picks the best node"); }
    QString onboardingBody2() const override { return QStringLiteral("The app automatically selects the fastest server and switches on failures."); }
    QString onboardingTitle3() const override { return QStringLiteral("Secure"); }
    QString onboardingBody3() const override { return QStringLiteral("Your connection is protected. The token is stored in the device secure storage."); }
    QString loginTitle() const override { return QStringLiteral("Sign in to VeltVPN"); }
    QString freeHourHeading() const override { return QStringLiteral("Telegram not opening?"); }
    QString freeHourExplanation() const override { return QStringLiteral("Connect free for 1 hour — open the bot and buy a subscription."); }
    QString freeHourOpenBot() const override { return QStringLiteral("Open Telegram / bot"); }
    // Same text as connecting(), but kept as a separate member so a language can word the
    // free-tunnel progress differently from the main control.
    QString freeHourConnecting() const override { return QStringLiteral("Connecting…"); }
    // The "1 hour" here and in freeHourExplanation are separate literals; if the free period
    // changes, both must be edited.
    QString freeHourConnect() const override { return QStringLiteral("Connect free (1 hour)"); }
    QString freeHourExpired() const override { return QStringLiteral("Free hour is over — activate a subscription in the bot."); }
    QString freeHourFailed() const override { return QStringLiteral("Couldn't start the free tunnel. Check your internet and try again."); }
    QString freeHourNoPermission() const override { return QStringLiteral("No VPN permission"); }
    QString codeHowTo() const override { return QStringLiteral("How to get a code:"); }
    // The "\n" escapes split the text into three numbered lines, so the label that shows it has to
    // allow several lines; the numbering is part of the string, not added by the caller.
    QString codeSteps() const override { return QStringLiteral("1. Open the bot @VeltVPN_bot\n2. Send the /app command\n3. Copy the code and paste it below"); }
    QString codeOpenBot() const override { return QStringLiteral("Open @VeltVPN_bot"); }
    // Written in capitals in the literal itself, so it stays uppercase however the field is
    // styled.
    QString codePlaceholder() const override { return QStringLiteral("CODE FROM BOT"); }
    QString signIn() const override { return QStringLiteral("Sign in"); }

    // Home screen and its announcement
    QString settings() const override { return QStringLiteral("Settings"); }
    QString connectionProtected() const override { return QStringLiteral("Connection protected"); }
    QString notProtected() const override { return QStringLiteral("You are not protected"); }
    QString locationTitle() const override { return QStringLiteral("Location"); }
    QString autoBestNode() const override { return QStringLiteral("Auto (best node)"); }
    QString checkingSubscription() const override { return QStringLiteral("Checking subscription…"); }
    QString subscriptionLoadFailed() const override { return QStringLiteral("Could not load subscription"); }
    QString subscriptionExpired() const override { return QStringLiteral("Subscription expired"); }
    QString subscriptionActive() const override { return QStringLiteral("Subscription active"); }
    QString renewInBot() const override { return QStringLiteral("Renew access in the bot"); }
    // The date is appended exactly as passed, with no formatting here; the caller decides its
    // format. For example validUntil(d) returns "Valid until " followed by d unchanged.
    QString validUntil(const QString& date) const override { return QStringLiteral("Valid until ") + date; }
    // The count is written with QString::number, plain digits with no grouping, before a fixed
    // suffix: daysLeft(3) gives "3 days left".
    QString daysLeft(qint64 days) const override { return QString::number(days) + QStringLiteral(" days left"); }
    QString renew() const override { return QStringLiteral("Renew"); }

    // Connection check
    QString checkConnection() const override { return QStringLiteral("Check connection"); }
    // The emoji belongs to the text itself, so it appears wherever the title is shown, not as a
    // separate icon.
    QString checkProtectedTitle() const override { return QStringLiteral("✅ Protected"); }
    // Builds three lines from fixed text and two values: exitIp is inserted unchanged and
    // elapsedMs as plain digits. With exitIp X and elapsedMs 42 the result is "Traffic goes
    // through the VPN.", then "Exit IP (node): X", then "Ping: 42 ms".
    QString checkProtectedBody(const QString& exitIp, qint64 elapsedMs) const override {
        return QStringLiteral("Traffic goes through the VPN.\nExit IP (node): ") + exitIp + QStringLiteral("\nPing: ") +
               QString::number(elapsedMs) + QStringLiteral(" ms");
    }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ Traffic outside VPN"); }
    // The address comes first on its own line, then the warning after the "\n"; the two adjacent
    // string literals inside QStringLiteral are joined at compile time into one text.
    QString checkOutsideBody(const QString& exitIp) const override {
        return QStringLiteral("External IP: ") + exitIp +
               QStringLiteral(
                   "\nThis is not a VeltVPN node — your connection is not protected. Turn off other VPNs and "
                   "reconnect.");
    }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ No response"); }
    // Takes no address, unlike the other two verdict bodies.
    QString checkNoResponseBody() const override {
        return QStringLiteral(
            "The server is unreachable through the tunnel. Traffic may not be going through the VPN — reconnect.");
    }

    // Locations screen
    QString autoLocationTitle() const override { return QStringLiteral("Auto"); }
    QString autoLocationSubtitle() const override { return QStringLiteral("Fastest node"); }
    // Shown in place of the list when there are no locations to show.
    QString locationsEmpty() const override {
        return QStringLiteral("The list of locations will appear after the config is loaded.");
    }

    // Settings screen, tray and window closing
    QString settingsTitle() const override { return QStringLiteral("Settings"); }
    QString language() const override { return QStringLiteral("Language"); }
    QString systemLanguage() const override { return QStringLiteral("System"); }
    QString autoConnectTitle() const override { return QStringLiteral("Auto-connect on launch"); }
    QString autoConnectSubtitle() const override { return QStringLiteral("Connect automatically when the app opens"); }
    QString lockServerTitle() const override { return QStringLiteral("Lock server"); }
    QString lockServerSubtitle() const override { return QStringLiteral("Don't switch servers automatically — reconnect to the same one"); }
    QString refreshProfileTitle() const override { return QStringLiteral("Refresh profile"); }
    QString refreshProfileSubtitle() const override { return QStringLiteral("Fetch the latest servers and subscription"); }
    QString versionTitle() const override { return QStringLiteral("Version"); }
    QString checkUpdatesTitle() const override { return QStringLiteral("Check for updates"); }
    QString checkUpdatesSubtitle() const override { return QStringLiteral("Download the latest version of the app"); }
    QString supportTitle() const override { return QStringLiteral("Support"); }
    QString supportSubtitle() const override { return QStringLiteral("Write to us in the bot"); }
    QString diagnosticsTitle() const override { return QStringLiteral("Export diagnostics"); }
    QString diagnosticsSubtitle() const override { return QStringLiteral("Save a report for support, without your keys and addresses"); }
    QString diagnosticsSaved() const override { return QStringLiteral("Diagnostics saved"); }
    QString diagnosticsFailed() const override { return QStringLiteral("Couldn't save diagnostics"); }
    // Same wording in the Russian table, where the term is left in English.
    QString killSwitchTitle() const override { return QStringLiteral("Kill switch"); }
    QString killSwitchSubtitle() const override { return QStringLiteral("No tunnel, no internet — even if the app crashes"); }
    QString allowLocalNetworkTitle() const override { return QStringLiteral("Allow local network"); }
    QString allowLocalNetworkSubtitle() const override { return QStringLiteral("Printers and devices at home stay reachable"); }
    QString bypassAppsTitle() const override { return QStringLiteral("Applications that bypass the VPN"); }
    QString bypassAppsSubtitle() const override { return QStringLiteral("Chosen apps connect directly, outside the tunnel"); }
    QString bypassAppsNote() const override { return QStringLiteral("Apps you tick here connect directly, not through the tunnel — also while the kill switch is on."); }
    QString bypassAppsSearch() const override { return QStringLiteral("Search applications"); }
    QString bypassAppsNone() const override { return QStringLiteral("No applications found"); }
    QString killSwitchBlocked() const override { return QStringLiteral("Blocked by the kill switch"); }
    QString killSwitchBlockedDetail() const override { return QStringLiteral("No traffic leaves until the tunnel is up"); }
    QString killSwitchLift() const override { return QStringLiteral("Lift the block"); }
    QString logOutTitle() const override { return QStringLiteral("Log out of account"); }
    QString checkingUpdates() const override { return QStringLiteral("Checking for updates…"); }
    QString updateCheckFailed() const override { return QStringLiteral("Couldn't check for updates"); }
    // Appends the version between fixed parts by concatenation, so it is inserted verbatim:
    // upToDate(V) gives "You have the latest version (V)".
    QString upToDate(const QString& version) const override { return QStringLiteral("You have the latest version (") + version + QStringLiteral(")"); }
    // The version sits between two words here, while the Russian table puts it last; that is why
    // callers pass the version in and do not assemble the sentence themselves.
    QString updateAvailableTitle(const QString& version) const override { return QStringLiteral("Version ") + version + QStringLiteral(" available"); }
    // Gets the installed version, while the title gets the available one; a dialog built from both
    // shows the two numbers side by side.
    QString updateAvailableText(const QString& installed) const override { return QStringLiteral("Installed ") + installed + QStringLiteral(". Download the update?"); }
    QString later() const override { return QStringLiteral("Later"); }
    QString download() const override { return QStringLiteral("Download"); }
    QString profileUpdated() const override { return QStringLiteral("Profile updated"); }
    QString profileUpdateFailed() const override { return QStringLiteral("Update failed"); }

    // Tray messages while the window is hidden, and their setting
    QString notificationsTitle() const override { return QStringLiteral("Notifications"); }
    QString notificationsSubtitle() const override { return QStringLiteral("Tray alerts when the connection drops or the subscription ends"); }
    QString tunnelDroppedTitle() const override { return QStringLiteral("Connection lost"); }
    QString tunnelDroppedBody() const override { return QStringLiteral("VeltVPN is restoring the tunnel."); }
    QString tunnelBackTitle() const override { return QStringLiteral("Connection restored"); }
    QString tunnelBackBody() const override { return QStringLiteral("Your traffic goes through the VPN again."); }
    QString repairSlowTitle() const override { return QStringLiteral("Still reconnecting"); }
    // QString::arg puts the minute count where %1 stands: repairSlowBody(5) gives "The tunnel has
    // been down for 5 minutes. Check your internet connection."
    QString repairSlowBody(qint64 minutes) const override {
        return QStringLiteral("The tunnel has been down for %1 minutes. Check your internet connection.").arg(minutes);
    }
    QString repairFailedTitle() const override { return QStringLiteral("Could not restore the connection"); }
    QString freeHourEndedTitle() const override { return QStringLiteral("Free hour is over"); }
    QString subscriptionEndsTitle() const override { return QStringLiteral("Your subscription ends soon"); }
    QString subscriptionEndsBody(const QString& date) const override {
        // Uses arg rather than concatenation because the date falls in the middle of the sentence;
        // the inserted text is not scanned again for placeholders.
        return QStringLiteral("It is valid until %1. Renew it in the bot to stay protected.").arg(date);
    }

    // Connection view: live traffic, totals and time connected
    QString trafficOpen() const override { return QStringLiteral("Traffic and connection details"); }
    QString trafficTitle() const override { return QStringLiteral("Connection"); }
    QString trafficDownload() const override { return QStringLiteral("Download"); }
    QString trafficUpload() const override { return QStringLiteral("Upload"); }
    QString trafficTotalDown() const override { return QStringLiteral("Downloaded"); }
    QString trafficTotalUp() const override { return QStringLiteral("Uploaded"); }
    QString trafficTimeConnected() const override { return QStringLiteral("Time connected"); }
    QString trafficNode() const override { return QStringLiteral("Server"); }
    QString trafficExitAddress() const override { return QStringLiteral("Exit address"); }
    QString trafficNotChecked() const override { return QStringLiteral("Not checked yet"); }
    QString trafficWaiting() const override { return QStringLiteral("Waiting for the first figures…"); }
    QString trafficStalled() const override { return QStringLiteral("No traffic in the last minute"); }
    QString trafficReconnecting() const override { return QStringLiteral("Reconnecting — the graph resumes when the tunnel is back"); }
    QString trafficNotConnected() const override { return QStringLiteral("Not connected"); }
    // The rate arrives already formatted, unit included, and only takes the place of %1: "Peak "
    // followed by the rate.
    QString trafficPeak(const QString& rate) const override { return QStringLiteral("Peak %1").arg(rate); }
    QString trafficGraphName() const override { return QStringLiteral("Traffic over the last minute"); }
    // The two-argument arg fills %1 and %2 in one pass, so a value that happens to contain "%2" is
    // not substituted again. With down "5 MB/s" and up "64 kB/s" it yields "Download 5 MB/s,
    // upload 64 kB/s".
    QString trafficSummary(const QString& down, const QString& up) const override {
        return QStringLiteral("Download %1, upload %2").arg(down, up);
    }
    // Ordered from bytes upward, so element 0 is bytes and each next element is the next larger
    // unit. The Russian table also has five entries in this order, so a given index names the same
    // magnitude in both languages; adding or removing a unit here needs the same change there.
    QStringList byteUnits() const override {
        return {QStringLiteral("B"), QStringLiteral("kB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB")};
    }
    // Written directly after a unit from byteUnits, so "MB" followed by this suffix reads "MB/s".
    QString perSecond() const override { return QStringLiteral("/s"); }
};

}  // namespace veltvpn
