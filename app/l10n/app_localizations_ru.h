/*
 * Supplies the Russian text of every interface string as a concrete AppLocalizations table, built
 * the same way as the English one. Each override returns a new QString from a QStringLiteral;
 * texts with a value either append it to fixed parts or insert it with QString::arg. The class has
 * no state and only const members, so one instance can be shared by all views with no required
 * call order. Where a value is inserted, its position and the words around it follow Russian
 * grammar, so the same parameter can land at a different place in the sentence than in English.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace veltvpn {

// Final and without data members; every pure virtual of the base has to be overridden here, or
// creating the class fails to compile.
class AppLocalizationsRu final : public AppLocalizations {
public:
    // Must stay "ru", matching the entry in supportedLanguages that this table is chosen by.
    QString languageCode() const override { return QStringLiteral("ru"); }

    QString back() const override { return QStringLiteral("Назад"); }
    QString ok() const override { return QStringLiteral("ОК"); }
    QString cancel() const override { return QStringLiteral("Отмена"); }

    QString connect() const override { return QStringLiteral("Подключить"); }
    // Ends with the single ellipsis character, like the English progress labels, not three dots.
    QString connecting() const override { return QStringLiteral("Подключение…"); }
    QString connected() const override { return QStringLiteral("Подключено"); }
    QString reconnecting() const override { return QStringLiteral("Переподключение…"); }
    QString error() const override { return QStringLiteral("Ошибка"); }

    // First run: splash, introduction, sign-in, deep links
    QString onboardingSkip() const override { return QStringLiteral("Пропустить"); }
    QString onboardingNext() const override { return QStringLiteral("Далее"); }
    QString onboardingStart() const override { return QStringLiteral("Начать"); }
    QString onboardingTitle1() const override { return QStringLiteral("Ничего не настраивать"); }
    // The «»-quoted word is the label of the connect button, so it should match connect() whenever
    // that text changes.
    QString onboardingBody1() const override { return QStringLiteral("Никаких подписок, ссылок и QR-кодов. Вошёл — нажал «Подключить» — работает."); }
    QString onboardingTitle2() const override { return QStringLiteral("Сам выбирает лучшую ноду"); }
    QString onboardingBody2() const override { return QStringLiteral("Приложение под капотом подбирает самый быстрый сервер и переключается при сбоях."); }
    QString onboardingTitle3() const override { return QStringLiteral("Безопасно"); }
    QString onboardingBody3() const override { return QStringLiteral("Соединение защищено. Токен хранится в защищённом хранилище устройства."); }
    QString loginTitle() const override { return QStringLiteral("Вход в VeltVPN"); }
    QString freeHourHeading() const override { return QStringLiteral("Telegram не открывается?"); }
    QString freeHourExplanation() const override { return QStringLiteral("Подключись бесплатно на 1 час — открой бота и купи подписку."); }
    QString freeHourOpenBot() const override { return QStringLiteral("Открыть Telegram / бота"); }
    QString freeHourConnecting() const override { return QStringLiteral("Подключение…"); }
    // The one-hour period is written in this literal and again in freeHourExplanation; both must
    // be changed together.
    QString freeHourConnect() const override { return QStringLiteral("Подключиться бесплатно (1 час)"); }
    QString freeHourExpired() const override { return QStringLiteral("Бесплатный час вышел — активируй подписку в боте."); }
    QString freeHourFailed() const override { return QStringLiteral("Не удалось поднять бесплатный туннель. Проверь интернет и попробуй ещё раз."); }
    QString freeHourNoPermission() const override { return QStringLiteral("Нет разрешения на VPN"); }
    QString codeHowTo() const override { return QStringLiteral("Как получить код:"); }
    // Three steps split by "\n", naming the same bot and /app command as the English text; the
    // numbers are part of the string, and the label must allow several lines.
    QString codeSteps() const override { return QStringLiteral("1. Откройте бота @VeltVPN_bot\n2. Отправьте команду /app\n3. Скопируйте код и вставьте его ниже"); }
    QString codeOpenBot() const override { return QStringLiteral("Открыть @VeltVPN_bot"); }
    // Uppercase in the literal itself, independent of the field's styling.
    QString codePlaceholder() const override { return QStringLiteral("КОД ИЗ БОТА"); }
    QString signIn() const override { return QStringLiteral("Войти"); }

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
    // The date is added after the fixed words exactly as received; no date formatting happens
    // here.
    QString validUntil(const QString& date) const override { return QStringLiteral("Действует до ") + date; }
    // The count sits between a word and the abbreviation "дн.", which reads correctly for any
    // number, so no plural form has to be picked: daysLeft(3) gives "осталось 3 дн.".
    QString daysLeft(qint64 days) const override { return QStringLiteral("осталось ") + QString::number(days) + QStringLiteral(" дн."); }
    QString renew() const override { return QStringLiteral("Продлить"); }

    // Connection check
    QString checkConnection() const override { return QStringLiteral("Проверить соединение"); }
    QString checkProtectedTitle() const override { return QStringLiteral("✅ Защищено"); }
    QString checkProtectedBody(const QString& exitIp, qint64 elapsedMs) const override {
        // Same three-line layout as the English body: fixed text, then "Внешний IP (нода): " with
        // exitIp unchanged, then "Пинг: " with elapsedMs as plain digits and the unit "мс". With
        // elapsedMs 42 the last line reads "Пинг: 42 мс".
        return QStringLiteral("Трафик идёт через VPN.\nВнешний IP (нода): ") + exitIp + QStringLiteral("\nПинг: ") +
               QString::number(elapsedMs) + QStringLiteral(" мс");
    }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ Трафик мимо VPN"); }
    QString checkOutsideBody(const QString& exitIp) const override {
        // The address is on the first line and the warning follows after the "\n"; the split
        // literal is joined at compile time.
        return QStringLiteral("Внешний IP: ") + exitIp +
               QStringLiteral(
                   "\nЭто не нода VeltVPN — соединение не защищено. Отключите другие VPN и переподключитесь.");
    }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ Нет ответа"); }
    QString checkNoResponseBody() const override {
        return QStringLiteral("Сервер недоступен через туннель. Похоже, трафик не идёт через VPN — переподключитесь.");
    }

    // Locations screen
    QString autoLocationTitle() const override { return QStringLiteral("Авто"); }
    QString autoLocationSubtitle() const override { return QStringLiteral("Самая быстрая нода"); }
    // Fits on one line here, so the literal is not split as it is in the English table.
    QString locationsEmpty() const override { return QStringLiteral("Список локаций появится после загрузки конфига."); }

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
    // Left in English on purpose, the same wording as the English table, so the feature's name
    // reads the same in both languages.
    QString killSwitchTitle() const override { return QStringLiteral("Kill switch"); }
    QString killSwitchSubtitle() const override { return QStringLiteral("Нет туннеля — нет интернета, даже если приложение упало"); }
    QString allowLocalNetworkTitle() const override { return QStringLiteral("Разрешить локальную сеть"); }
    QString allowLocalNetworkSubtitle() const override { return QStringLiteral("Принтеры и устройства дома доступны при блокировке"); }
    QString bypassAppsTitle() const override { return QStringLiteral("Приложения в обход VPN"); }
    QString bypassAppsSubtitle() const override { return QStringLiteral("Выбранные приложения подключаются напрямую, минуя туннель"); }
    QString bypassAppsNote() const override { return QStringLiteral("Отмеченные здесь приложения подключаются напрямую, а не через туннель — и при включённом kill switch тоже."); }
    QString bypassAppsSearch() const override { return QStringLiteral("Поиск приложений"); }
    QString bypassAppsNone() const override { return QStringLiteral("Приложения не найдены"); }
    // Fuller than the English label, because it names what is blocked; the two tables need not
    // match word for word, as long as each returns a text.
    QString killSwitchBlocked() const override { return QStringLiteral("Интернет заблокирован kill switch"); }
    QString killSwitchBlockedDetail() const override { return QStringLiteral("Трафик не выходит, пока туннель не поднят"); }
    QString killSwitchLift() const override { return QStringLiteral("Снять блокировку"); }
    QString logOutTitle() const override { return QStringLiteral("Выйти из аккаунта"); }
    QString checkingUpdates() const override { return QStringLiteral("Проверяю обновления…"); }
    QString updateCheckFailed() const override { return QStringLiteral("Не удалось проверить обновления"); }
    // The version is concatenated inside parentheses at the end, exactly as in English:
    // upToDate(V) ends with "(V)".
    QString upToDate(const QString& version) const override { return QStringLiteral("У вас последняя версия (") + version + QStringLiteral(")"); }
    // The version ends the sentence with nothing after it, unlike the English title, which puts a
    // word after the number.
    QString updateAvailableTitle(const QString& version) const override { return QStringLiteral("Доступна версия ") + version; }
    // Receives the installed version; the version on offer goes to updateAvailableTitle.
    QString updateAvailableText(const QString& installed) const override { return QStringLiteral("Установлена ") + installed + QStringLiteral(". Скачать обновление?"); }
    QString later() const override { return QStringLiteral("Позже"); }
    QString download() const override { return QStringLiteral("Скачать"); }
    QString profileUpdated() const override { return QStringLiteral("Профиль обновлён"); }
    QString profileUpdateFailed() const override { return QStringLiteral("Не удалось обновить"); }

    // Tray messages while the window is hidden, and their setting
    QString notificationsTitle() const override { return QStringLiteral("Уведомления"); }
    QString notificationsSubtitle() const override { return QStringLiteral("Сообщать в трее о разрыве соединения и конце подписки"); }
    QString tunnelDroppedTitle() const override { return QStringLiteral("Соединение потеряно"); }
    QString tunnelDroppedBody() const override { return QStringLiteral("VeltVPN восстанавливает туннель."); }
    QString tunnelBackTitle() const override { return QStringLiteral("Соединение восстановлено"); }
    QString tunnelBackBody() const override { return QStringLiteral("Трафик снова идёт через VPN."); }
    QString repairSlowTitle() const override { return QStringLiteral("Всё ещё переподключаемся"); }
    QString repairSlowBody(qint64 minutes) const override {
        // Uses the abbreviation "мин." after the number, so one wording fits any count;
        // repairSlowBody(5) gives "Туннель не работает уже 5 мин. Проверьте подключение к
        // интернету."
        return QStringLiteral("Туннель не работает уже %1 мин. Проверьте подключение к интернету.").arg(minutes);
    }
    QString repairFailedTitle() const override { return QStringLiteral("Не удалось восстановить соединение"); }
    QString freeHourEndedTitle() const override { return QStringLiteral("Бесплатный час закончился"); }
    QString subscriptionEndsTitle() const override { return QStringLiteral("Подписка скоро закончится"); }
    QString subscriptionEndsBody(const QString& date) const override {
        // arg puts the date in the middle of the first sentence, where %1 stands; concatenation
        // would need the template split in two.
        return QStringLiteral("Она действует до %1. Продлите её в боте, чтобы оставаться под защитой.").arg(date);
    }

    // Connection view: live traffic, totals and time connected
    QString trafficOpen() const override { return QStringLiteral("Трафик и подробности соединения"); }
    QString trafficTitle() const override { return QStringLiteral("Соединение"); }
    QString trafficDownload() const override { return QStringLiteral("Загрузка"); }
    QString trafficUpload() const override { return QStringLiteral("Отдача"); }
    QString trafficTotalDown() const override { return QStringLiteral("Получено"); }
    QString trafficTotalUp() const override { return QStringLiteral("Отправлено"); }
    QString trafficTimeConnected() const override { return QStringLiteral("Время подключения"); }
    QString trafficNode() const override { return QStringLiteral("Сервер"); }
    QString trafficExitAddress() const override { return QStringLiteral("Адрес выхода"); }
    QString trafficNotChecked() const override { return QStringLiteral("Ещё не проверен"); }
    QString trafficWaiting() const override { return QStringLiteral("Ждём первых данных…"); }
    QString trafficStalled() const override { return QStringLiteral("Нет трафика за последнюю минуту"); }
    QString trafficReconnecting() const override { return QStringLiteral("Переподключение — график продолжится, когда туннель вернётся"); }
    QString trafficNotConnected() const override { return QStringLiteral("Не подключено"); }
    // The formatted rate, unit included, replaces %1 after the word for "peak".
    QString trafficPeak(const QString& rate) const override { return QStringLiteral("Пик %1").arg(rate); }
    QString trafficGraphName() const override { return QStringLiteral("Трафик за последнюю минуту"); }
    QString trafficSummary(const QString& down, const QString& up) const override {
        // The two-argument arg fills both values in one pass, so text inside down is never taken
        // for the second placeholder. With "5 МБ/с" and "64 КБ/с" the result is "Загрузка 5 МБ/с,
        // отдача 64 КБ/с".
        return QStringLiteral("Загрузка %1, отдача %2").arg(down, up);
    }
    QStringList byteUnits() const override {
        // Five Cyrillic units from bytes upward, at the same indices as the English list, so an
        // index picked by magnitude works in either language; both lists must keep the same length
        // and order.
        return {QStringLiteral("Б"), QStringLiteral("КБ"), QStringLiteral("МБ"), QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    }
    // Appended after a unit from byteUnits, so "МБ" becomes "МБ/с".
    QString perSecond() const override { return QStringLiteral("/с"); }
};

}  // namespace veltvpn
