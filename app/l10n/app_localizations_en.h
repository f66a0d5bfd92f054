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
    QString validUntil(const QString& date) const override { return QStringLiteral("Valid until ") + date; }
    QString daysLeft(qint64 days) const override { return QString::number(days) + QStringLiteral(" days left"); }
    QString renew() const override { return QStringLiteral("Renew"); }

    // Connection check
    QString checkConnection() const override { return QStringLiteral("Check connection"); }
    QString checkProtectedTitle() const override { return QStringLiteral("✅ Protected"); }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ Traffic outside VPN"); }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ No response"); }
    QString checkProtectedBody(const QString& ip, qint64 ms) const override { return QStringLiteral("Traffic goes through the VPN.\nExit IP (node): ") + ip + QStringLiteral("\nPing: ") + QString::number(ms) + QStringLiteral(" ms"); }
    QString checkOutsideBody(const QString& ip) const override { return QStringLiteral("External IP: ") + ip + QStringLiteral("\nThis is not a VeltVPN node — your connection is not protected. Turn off other VPNs and reconnect."); }
    QString checkNoResponseBody() const override { return QStringLiteral("The server is unreachable through the tunnel. Traffic may not be going through the VPN — reconnect."); }

    // Locations screen

    // Settings screen, tray and window closing
};

}  // namespace veltvpn
