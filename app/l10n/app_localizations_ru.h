#pragma once

#include "l10n/app_localizations.h"

namespace veltvpn {

class AppLocalizationsRu final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("ru"); }

    QString back() const override { return QStringLiteral("Назад"); }
    QString ok() const override { return QStringLiteral("ОК"); }
    QString cancel() const override { return QStringLiteral("Отмена"); }

    QString connect() const override { return QStringLiteral("Подключить"); }
    QString connecting() const override { return QStringLiteral("Подключение…"); }
    QString connected() const override { return QStringLiteral("Подключено"); }
    QString reconnecting() const override { return QStringLiteral("Переподключение…"); }
    QString error() const override { return QStringLiteral("Ошибка"); }

    // First run: splash, introduction, sign-in, deep links

    // Home screen and its announcement

    // Connection check

    // Locations screen

    // Settings screen, tray and window closing
};

}  // namespace veltvpn
