/*
 * Maps texts the services produce in Russian onto the interface language. Each table row's Russian
 * text becomes an anchored regular expression with (.+) for %1 and %2. displayText first checks
 * the free-hour texts, then tries the rows in order; on the first match it fills that language's
 * template with the captured parts, each of which goes through displayText again. A text that
 * matches nothing is returned unchanged.
 */
#include "l10n/service_texts.h"

#include "l10n/app_localizations.h"

#include <QList>
#include <QRegularExpression>

#include <array>
#include <optional>

namespace veltvpn {

namespace {

// One text as the services produce it, in the three languages; %1 and %2 stand for what it carries.
struct ServiceText {
    // The source of the pattern; en and zh are templates with the same placeholders.
    const char16_t* ru;
    const char16_t* en;
    const char16_t* zh;
};

// The more specific texts first: the first one that matches is taken.
constexpr std::array serviceTexts{
    // Sign-in and the profile
    ServiceText{u"Не авторизован", u"Not signed in", u"未登录"},
    ServiceText{u"Подписка истекла", u"Subscription expired", u"订阅已过期"},
    ServiceText{u"Нет разрешения на VPN", u"No VPN permission", u"没有 VPN 权限"},
    ServiceText{u"Подпись конфига неверна", u"The profile's signature is invalid", u"配置签名无效"},
    ServiceText{u"Сессия недействительна, войдите снова", u"Your session is no longer valid, sign in again",
                u"会话已失效，请重新登录"},
    ServiceText{u"Нет связи с сервером", u"No connection to the server", u"无法连接服务器"},
    ServiceText{u"Введите код из бота", u"Enter the code from the bot", u"请输入机器人发送的代码"},
    ServiceText{u"Сервер не вернул токен", u"The server returned no token", u"服务器未返回令牌"},
    ServiceText{u"Неверный или просроченный код", u"Invalid or expired code", u"代码无效或已过期"},
    ServiceText{u"Сервер недоступен — проверьте сеть. Если используете мобильный интернет/Wi-Fi с ограничениями, "
                u"попробуйте сменить сеть.",
                u"The server is unreachable — check your network. On mobile internet or a restricted Wi-Fi, "
                u"try another network.",
                u"服务器无法访问 — 请检查网络。如果使用的是受限的移动网络或 Wi-Fi，请尝试更换网络。"},
    // The core and its start
    ServiceText{u"sing-box бинарь не найден (assets/bin/<platform>/). См. NEEDED_FROM_OWNER.md",
                u"The sing-box program was not found (assets/bin/<platform>/). See NEEDED_FROM_OWNER.md",
                u"未找到 sing-box 程序（assets/bin/<platform>/）。参见 NEEDED_FROM_OWNER.md"},
    ServiceText{u"Не удалось запустить sing-box: %1", u"Couldn't start sing-box: %1", u"无法启动 sing-box：%1"},
    ServiceText{u"sing-box завершился с кодом %1", u"sing-box exited with code %1", u"sing-box 已退出，代码 %1"},
    ServiceText{u"Нет прав на создание VPN-туннеля. Нажмите «Подключить» ещё раз и введите пароль администратора "
                u"Mac в системном окне.",
                u"No rights to create the VPN tunnel. Press “Connect” again and enter the Mac administrator "
                u"password in the system window.",
                u"没有创建 VPN 隧道的权限。请再次点击“连接”，并在系统窗口中输入 Mac 管理员密码。"},
    // Installing the core with administrator rights
    ServiceText{u"Ошибка подготовки ядра VPN: %1", u"Couldn't prepare the VPN core: %1", u"准备 VPN 内核失败：%1"},
    ServiceText{u"контрольная сумма sing-box не совпадает с ожидаемой",
                u"the checksum of sing-box is not the expected one", u"sing-box 的校验和与预期不符"},
    ServiceText{u"Запрос прав отменён. Без пароля администратора VPN-туннель создать нельзя.",
                u"The permission request was cancelled. Without the administrator password no VPN tunnel can be "
                u"created.",
                u"权限请求已取消。没有管理员密码，无法创建 VPN 隧道。"},
    ServiceText{u"Запрос прав отменён. Без пароля администратора VPN-туннель на Mac создать нельзя.",
                u"The permission request was cancelled. Without the administrator password no VPN tunnel can be "
                u"created on the Mac.",
                u"权限请求已取消。没有管理员密码，无法在 Mac 上创建 VPN 隧道。"},
    ServiceText{u"Не удалось получить права администратора: %1", u"Couldn't get administrator rights: %1",
                u"无法获取管理员权限：%1"},
    ServiceText{u"не найден pkexec (%1)", u"pkexec not found (%1)", u"未找到 pkexec（%1）"},
    ServiceText{u"pkexec завершился с кодом %1", u"pkexec exited with code %1", u"pkexec 已退出，代码 %1"},
    ServiceText{u"Права не применились: %1 должен принадлежать root и иметь право cap_net_admin.",
                u"The rights were not applied: %1 must belong to root and have the cap_net_admin capability.",
                u"权限未生效：%1 必须属于 root 并具有 cap_net_admin 权限。"},
    ServiceText{u"Права не применились: %1 должен принадлежать root и иметь бит setuid.",
                u"The rights were not applied: %1 must belong to root and have the setuid bit.",
                u"权限未生效：%1 必须属于 root 并设置 setuid 位。"},
    ServiceText{u"нет файла %1", u"no file %1", u"文件不存在：%1"},
    ServiceText{u"не удалось прочитать %1", u"couldn't read %1", u"无法读取 %1"},
    ServiceText{u"не удалось запустить %1: %2", u"couldn't start %1: %2", u"无法启动 %1：%2"},
    ServiceText{u"%1 не ответил за %2 с", u"%1 did not answer within %2 s", u"%1 在 %2 秒内没有响应"},
};

// Table entries are null-terminated UTF-16 literals.
QString fromTable(const char16_t* text) { return QString::fromUtf16(text); }

// The Russian text as a whole-text pattern: each placeholder takes what the text carries.
QRegularExpression patternOf(const ServiceText& text) {
    // escape puts a backslash before every character outside letters, digits and underscore, so %1
    // becomes \%1, which is what the replacements below look for.
    QString pattern = QRegularExpression::escape(fromTable(text.ru));
    pattern.replace(QStringLiteral("\\%1"), QStringLiteral("(.+)"));
    // (.+) is greedy, so with two placeholders the first takes as much as it can: "не удалось
    // запустить a: b: c" gives "a: b" and "c".
    pattern.replace(QStringLiteral("\\%2"), QStringLiteral("(.+)"));
    // anchoredPattern makes the whole text match, so a known text inside a longer one is not
    // taken.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

const QList<QRegularExpression>& patterns() {
    // Built once, on the first call, in the table's order, so index i here belongs to row i of
    // serviceTexts.
    static const QList<QRegularExpression> all = [] {
        QList<QRegularExpression> list;
        for (const ServiceText& text : serviceTexts) list.append(patternOf(text));
        return list;
    }();
    return all;
}

// Any other code, an empty one included, gets English.
const char16_t* templateIn(const ServiceText& text, const QString& language) {
    if (language == QLatin1String("ru")) return text.ru;
    if (language == QLatin1String("zh")) return text.zh;
    return text.en;
}

// The free hour's texts come from the tables already, in the language of the press: shown in today's.
std::optional<QString> freeHourText(const QString& produced, const AppLocalizations& texts) {
    // Checks every language's table, so a text produced while another language was active is still
    // recognised; only exact equality counts.
    for (const QString& language : supportedLanguages) {
        const AppLocalizations& table = lookupAppLocalizations(language);
        if (produced == table.freeHourExpired()) return texts.freeHourExpired();
        if (produced == table.freeHourFailed()) return texts.freeHourFailed();
        if (produced == table.freeHourNoPermission()) return texts.freeHourNoPermission();
    }
    return std::nullopt;
}

}  // namespace

QString displayText(const QString& produced, const AppLocalizations& texts) {
    // Free-hour texts go first because they are stored already translated, not in Russian, so the
    // patterns would not match them.
    if (const auto freeHour = freeHourText(produced, texts)) return *freeHour;
    const QString language = texts.languageCode();
    // Rows are tried in table order and the first match wins.
    for (qsizetype i = 0; i < patterns().size(); ++i) {
        const QRegularExpressionMatch match = patterns()[i].match(produced);
        if (!match.hasMatch()) continue;
        // What the text carries may be a known text itself (a detail after a prefix).
        const QString shown = fromTable(templateIn(serviceTexts[size_t(i)], language));
        // Each capture is translated by the same function, which ends because every capture is
        // shorter than its text; the two-argument arg fills both in one pass, so a "%2" inside the
        // first is left alone.
        if (match.lastCapturedIndex() >= 2)
            return shown.arg(displayText(match.captured(1), texts), displayText(match.captured(2), texts));
        // "Ошибка подготовки ядра VPN: контрольная сумма sing-box не совпадает с ожидаемой" in zh
        // gives "准备 VPN 内核失败：sing-box 的校验和与预期不符".
        if (match.lastCapturedIndex() == 1) return shown.arg(displayText(match.captured(1), texts));
        return shown;
    }
    return produced;
}

}  // namespace veltvpn
