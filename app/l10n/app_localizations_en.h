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
};

}  // namespace veltvpn
