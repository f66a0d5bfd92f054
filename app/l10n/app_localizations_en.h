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
    QString checkProtectedTitle() const override { return QStringLiteral("✅ Protected"); }
    QString checkProtectedBody(const QString& exitIp, qint64 elapsedMs) const override {
        return QStringLiteral("Traffic goes through the VPN.\nExit IP (node): ") + exitIp + QStringLiteral("\nPing: ") +
               QString::number(elapsedMs) + QStringLiteral(" ms");
    }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ Traffic outside VPN"); }
    QString checkOutsideBody(const QString& exitIp) const override {
        return QStringLiteral("External IP: ") + exitIp +
               QStringLiteral(
                   "\nThis is not a VeltVPN node — your connection is not protected. Turn off other VPNs and "
                   "reconnect.");
    }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ No response"); }
    QString checkNoResponseBody() const override {
        return QStringLiteral(
            "The server is unreachable through the tunnel. Traffic may not be going through the VPN — reconnect.");
    }

    // Locations screen

    // Settings screen, tray and window closing
};

}  // namespace veltvpn
