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
    QString settings() const override { return QStringLiteral("Настройки"); }
    QString connectionProtected() const override { return QStringLiteral("Соединение защищено"); }
    QString notProtected() const override { return QStringLiteral("Вы не защищены"); }
    QString locationTitle() const override { return QStringLiteral("Локация"); }
    QString autoBestNode() const override { return QStringLiteral("Авто (лучшая нода)"); }
    QString checkingSubscription() const override { return QStringLiteral("Проверяем подписку…"); }
    QString subscriptionLoadFailed() const override { return QStringLiteral("Не удалось получить подписку"); }
    QString subscriptionExpired() const override { return QStringLiteral("Подписка истекла"); }
    QString subscriptionActive() const override { return QStringLiteral("Подписка активна"); }
    QString renewInBot() const override { return QStringLiteral("Продлите доступ в боте"); }
    QString validUntil(const QString& date) const override { return QStringLiteral("Действует до ") + date; }
    QString daysLeft(qint64 days) const override { return QStringLiteral("осталось ") + QString::number(days) + QStringLiteral(" дн."); }
    QString renew() const override { return QStringLiteral("Продлить"); }

    // Connection check
    QString checkConnection() const override { return QStringLiteral("Проверить соединение"); }
    QString checkProtectedTitle() const override { return QStringLiteral("✅ Защищено"); }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ Трафик мимо VPN"); }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ Нет ответа"); }
    QString checkProtectedBody(const QString& ip, qint64 ms) const override { return QStringLiteral("Трафик идёт через VPN.\nВнешний IP (нода): ") + ip + QStringLiteral("\nПинг: ") + QString::number(ms) + QStringLiteral(" мс"); }
    QString checkOutsideBody(const QString& ip) const override { return QStringLiteral("Внешний IP: ") + ip + QStringLiteral("\nЭто не нода VeltVPN — соединение не защищено. Отключите другие VPN и переподключитесь."); }
    QString checkNoResponseBody() const override { return QStringLiteral("Сервер недоступен через туннель. Похоже, трафик не идёт через VPN — переподключитесь."); }

    // Locations screen

    // Settings screen, tray and window closing
};

}  // namespace veltvpn
