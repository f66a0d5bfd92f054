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
    QString checkProtectedTitle() const override { return QStringLiteral("✅ Защищено"); }
    QString checkProtectedBody(const QString& exitIp, qint64 elapsedMs) const override {
        return QStringLiteral("Трафик идёт через VPN.\nВнешний IP (нода): ") + exitIp + QStringLiteral("\nПинг: ") +
               QString::number(elapsedMs) + QStringLiteral(" мс");
    }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ Трафик мимо VPN"); }
    QString checkOutsideBody(const QString& exitIp) const override {
        return QStringLiteral("Внешний IP: ") + exitIp +
               QStringLiteral(
                   "\nЭто не нода VeltVPN — соединение не защищено. Отключите другие VPN и переподключитесь.");
    }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ Нет ответа"); }
    QString checkNoResponseBody() const override {
        return QStringLiteral("Сервер недоступен через туннель. Похоже, трафик не идёт через VPN — переподключитесь.");
    }

    // Locations screen

    // Settings screen, tray and window closing
};

}  // namespace veltvpn
