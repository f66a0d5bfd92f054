#pragma once

#include "l10n/app_localizations.h"

namespace veltvpn {

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("en"); }

    QString back() const override { return QStringLiteral("Back"); }
    QString ok() const override { return QStringLiteral("OK"); }
    QString cancel() const override { return QStringLiteral("Cancel"); }

    QString connect() const override { return QStringLiteral("Connect"); }
    QString connecting() const override { return QStringLiteral("Connecting…"); }
    QString connected() const override { return QStringLiteral("Connected"); }
    QString reconnecting() const override { return QStringLiteral("Reconnecting…"); }
    QString error() const override { return QStringLiteral("Error"); }

    // First run: splash, introduction, sign-in, deep links

    // Home screen and its announcement

    // Connection check

    // Locations screen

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
    QString logOutTitle() const override { return QStringLiteral("Log out of account"); }
    QString checkingUpdates() const override { return QStringLiteral("Checking for updates…"); }
    QString updateCheckFailed() const override { return QStringLiteral("Couldn't check for updates"); }
    QString upToDate(const QString& version) const override { return QStringLiteral("You have the latest version (") + version + QStringLiteral(")"); }
    QString updateAvailableTitle(const QString& version) const override { return QStringLiteral("Version ") + version + QStringLiteral(" available"); }
    QString updateAvailableText(const QString& installed) const override { return QStringLiteral("Installed ") + installed + QStringLiteral(". Download the update?"); }
    QString later() const override { return QStringLiteral("Later"); }
    QString download() const override { return QStringLiteral("Download"); }
    QString profileUpdated() const override { return QStringLiteral("Profile updated"); }
    QString profileUpdateFailed() const override { return QStringLiteral("Update failed"); }
};

}  // namespace veltvpn
