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
    QString settingsTitle() const override { return QStringLiteral("Настройки"); }
    QString language() const override { return QStringLiteral("Язык"); }
    QString systemLanguage() const override { return QStringLiteral("Системный"); }
    QString autoConnectTitle() const override { return QStringLiteral("Авто-подключение при запуске"); }
    QString autoConnectSubtitle() const override { return QStringLiteral("Подключаться автоматически при открытии приложения"); }
    QString lockServerTitle() const override { return QStringLiteral("Замок сервера"); }
    QString lockServerSubtitle() const override { return QStringLiteral("Не менять сервер автоматически — переподключаться к тому же"); }
    QString refreshProfileTitle() const override { return QStringLiteral("Обновить профиль"); }
    QString refreshProfileSubtitle() const override { return QStringLiteral("Загрузить свежие серверы и подписку"); }
    QString versionTitle() const override { return QStringLiteral("Версия"); }
    QString checkUpdatesTitle() const override { return QStringLiteral("Проверить обновления"); }
    QString checkUpdatesSubtitle() const override { return QStringLiteral("Скачать последнюю версию приложения"); }
    QString supportTitle() const override { return QStringLiteral("Поддержка"); }
    QString supportSubtitle() const override { return QStringLiteral("Написать нам в боте"); }
    QString diagnosticsTitle() const override { return QStringLiteral("Экспорт диагностики"); }
    QString diagnosticsSubtitle() const override { return QStringLiteral("Сохранить отчёт для поддержки — без ваших ключей и адресов"); }
    QString diagnosticsSaved() const override { return QStringLiteral("Диагностика сохранена"); }
    QString diagnosticsFailed() const override { return QStringLiteral("Не удалось сохранить диагностику"); }
    QString logOutTitle() const override { return QStringLiteral("Выйти из аккаунта"); }
    QString checkingUpdates() const override { return QStringLiteral("Проверяю обновления…"); }
    QString updateCheckFailed() const override { return QStringLiteral("Не удалось проверить обновления"); }
    QString upToDate(const QString& version) const override { return QStringLiteral("У вас последняя версия (") + version + QStringLiteral(")"); }
    QString updateAvailableTitle(const QString& version) const override { return QStringLiteral("Доступна версия ") + version; }
    QString updateAvailableText(const QString& installed) const override { return QStringLiteral("Установлена ") + installed + QStringLiteral(". Скачать обновление?"); }
    QString later() const override { return QStringLiteral("Позже"); }
    QString download() const override { return QStringLiteral("Скачать"); }
    QString profileUpdated() const override { return QStringLiteral("Профиль обновлён"); }
    QString profileUpdateFailed() const override { return QStringLiteral("Не удалось обновить"); }
};

}  // namespace veltvpn
