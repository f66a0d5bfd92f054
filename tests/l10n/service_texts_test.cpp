// Every text the services produce for the user (collected from the Russian literals under app/) is shown
// in the interface language; Russian shows it unchanged; what a text carries stays as it was.
#include "l10n/app_localizations.h"
#include "l10n/service_texts.h"

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

// produced is the Russian text; en and zh are what the matching tables must display.
struct Case {
    QString produced;  // as the service writes it
    QString en;
    QString zh;
};

// Looks up the table for the language code and passes the service's text through displayText with
// it.
QString shown(const QString& produced, const char* language) {
    return displayText(produced, lookupAppLocalizations(QString::fromLatin1(language)));
}

// Kept out of the table because it spans two literals.
const QString unreachable = QStringLiteral(
    "Сервер недоступен — проверьте сеть. Если используете мобильный интернет/Wi-Fi с ограничениями, "
    "попробуйте сменить сеть.");

}  // namespace

TEST(ServiceTexts, EveryProducedTextIsShownInTheInterfaceLanguage) {
    // Texts with details keep those details word for word while the surrounding words are
    // translated. For example, "завершился с кодом 3" becomes "exited with code 3", the path
    // /tmp/a b/sing-box keeps its space, and "Permission denied" stays in English. The two
    // cancellation texts differ only by "на Mac" and get different translations, so a shorter text
    // matching as a prefix would give the wrong one.
    const Case cases[] = {
        // vpn_controller, app_providers
        {"Не авторизован", "Not signed in", "未登录"},
        {"Подписка истекла", "Subscription expired", "订阅已过期"},
        {"Нет разрешения на VPN", "No VPN permission", "没有 VPN 权限"},
        // config_service
        {"Подпись конфига неверна", "The profile's signature is invalid", "配置签名无效"},
        {"Сессия недействительна, войдите снова", "Your session is no longer valid, sign in again", "会话已失效，请重新登录"},
        {"Нет связи с сервером", "No connection to the server", "无法连接服务器"},
        // auth_service
        {"Введите код из бота", "Enter the code from the bot", "请输入机器人发送的代码"},
        {"Сервер не вернул токен", "The server returned no token", "服务器未返回令牌"},
        {"Неверный или просроченный код", "Invalid or expired code", "代码无效或已过期"},
        {unreachable,
         "The server is unreachable — check your network. On mobile internet or a restricted Wi-Fi, try another network.",
         "服务器无法访问 — 请检查网络。如果使用的是受限的移动网络或 Wi-Fi，请尝试更换网络。"},
        // desktop_vpn_engine
        {"sing-box бинарь не найден (assets/bin/<platform>/). См. NEEDED_FROM_OWNER.md",
         "The sing-box program was not found (assets/bin/<platform>/). See NEEDED_FROM_OWNER.md",
         "未找到 sing-box 程序（assets/bin/<platform>/）。参见 NEEDED_FROM_OWNER.md"},
        {"Не удалось запустить sing-box: No such file or directory", "Couldn't start sing-box: No such file or directory",
         "无法启动 sing-box：No such file or directory"},
        {"sing-box завершился с кодом 3", "sing-box exited with code 3", "sing-box 已退出，代码 3"},
        {"Нет прав на создание VPN-туннеля. Нажмите «Подключить» ещё раз и введите пароль администратора Mac в "
         "системном окне.",
         "No rights to create the VPN tunnel. Press “Connect” again and enter the Mac administrator password in the "
         "system window.",
         "没有创建 VPN 隧道的权限。请再次点击“连接”，并在系统窗口中输入 Mac 管理员密码。"},
        // core_installer, linux_core_installer, mac_core_installer, base/process: prefixes with known details
        {"Ошибка подготовки ядра VPN: контрольная сумма sing-box не совпадает с ожидаемой",
         "Couldn't prepare the VPN core: the checksum of sing-box is not the expected one",
         "准备 VPN 内核失败：sing-box 的校验和与预期不符"},
        {"Запрос прав отменён. Без пароля администратора VPN-туннель создать нельзя.",
         "The permission request was cancelled. Without the administrator password no VPN tunnel can be created.",
         "权限请求已取消。没有管理员密码，无法创建 VPN 隧道。"},
        {"Запрос прав отменён. Без пароля администратора VPN-туннель на Mac создать нельзя.",
         "The permission request was cancelled. Without the administrator password no VPN tunnel can be created on the "
         "Mac.",
         "权限请求已取消。没有管理员密码，无法在 Mac 上创建 VPN 隧道。"},
        {"Не удалось получить права администратора: не найден pkexec (/usr/bin/pkexec)",
         "Couldn't get administrator rights: pkexec not found (/usr/bin/pkexec)",
         "无法获取管理员权限：未找到 pkexec（/usr/bin/pkexec）"},
        {"Не удалось получить права администратора: pkexec завершился с кодом 127",
         "Couldn't get administrator rights: pkexec exited with code 127", "无法获取管理员权限：pkexec 已退出，代码 127"},
        {"Права не применились: /opt/veltvpn/sing-box должен принадлежать root и иметь право cap_net_admin.",
         "The rights were not applied: /opt/veltvpn/sing-box must belong to root and have the cap_net_admin capability.",
         "权限未生效：/opt/veltvpn/sing-box 必须属于 root 并具有 cap_net_admin 权限。"},
        {"Права не применились: /Library/VeltVPN/sing-box должен принадлежать root и иметь бит setuid.",
         "The rights were not applied: /Library/VeltVPN/sing-box must belong to root and have the setuid bit.",
         "权限未生效：/Library/VeltVPN/sing-box 必须属于 root 并设置 setuid 位。"},
        {"Ошибка подготовки ядра VPN: нет файла /tmp/a b/sing-box", "Couldn't prepare the VPN core: no file /tmp/a b/sing-box",
         "准备 VPN 内核失败：文件不存在：/tmp/a b/sing-box"},
        {"Ошибка подготовки ядра VPN: не удалось прочитать /x/sing-box", "Couldn't prepare the VPN core: couldn't read /x/sing-box",
         "准备 VPN 内核失败：无法读取 /x/sing-box"},
        {"Ошибка подготовки ядра VPN: не удалось запустить /usr/bin/install: Permission denied",
         "Couldn't prepare the VPN core: couldn't start /usr/bin/install: Permission denied",
         "准备 VPN 内核失败：无法启动 /usr/bin/install：Permission denied"},
        {"Ошибка подготовки ядра VPN: /usr/bin/setcap не ответил за 30 с",
         "Couldn't prepare the VPN core: /usr/bin/setcap did not answer within 30 s",
         "准备 VPN 内核失败：/usr/bin/setcap 在 30 秒内没有响应"},
    };
    // The Russian table returns every produced text unchanged. English and Chinese must match
    // exactly.
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.produced, "en"), c.en) << c.produced.toStdString();
        EXPECT_EQ(shown(c.produced, "zh"), c.zh) << c.produced.toStdString();
        EXPECT_EQ(shown(c.produced, "ru"), c.produced) << c.produced.toStdString();
    }
}

// Covers all nine pairs of the language at the press and the language shown now, including each
// language with itself.
TEST(ServiceTexts, FreeHourTextsFollowTheLanguageShownNow) {
    // The free hour's texts are handed in the language of the press; a later switch shows them anew.
    const char* languages[] = {"en", "ru", "zh"};
    for (const char* from : languages) {
        const AppLocalizations& pressed = lookupAppLocalizations(QString::fromLatin1(from));
        for (const char* to : languages) {
            const AppLocalizations& now = lookupAppLocalizations(QString::fromLatin1(to));
            // A text from any of the three tables is recognised and replaced by the current
            // table's version of the same message.
            EXPECT_EQ(displayText(pressed.freeHourExpired(), now), now.freeHourExpired()) << from << "→" << to;
            EXPECT_EQ(displayText(pressed.freeHourFailed(), now), now.freeHourFailed()) << from << "→" << to;
        }
    }
    // The service's own Russian literal is mapped too, not only the table's wording.
    EXPECT_EQ(shown("Бесплатный час вышел — активируй подписку в боте.", "en"),
              "Free hour is over — activate a subscription in the bot.");
}

// Matching is exact and case-sensitive, with no trimming. Extra punctuation, a lowercase variant,
// a leading space, the empty string and untranslated core output all pass through unchanged in
// both languages.
TEST(ServiceTexts, UnknownTextsAndNearMissesAreShownAsTheyAre) {
    const QString cases[] = {
        "FATAL[0000] start service: initialize inbound[0]: configure tun interface: operation not permitted",
        "Malformed profile: no subscription object",
        "Подписка истекла!",         // not the whole text
        "подписка истекла",          // another case
        " Неверный или просроченный код",
        "",
    };
    // Both non-Russian tables must return each text as it came.
    for (const QString& text : cases) {
        EXPECT_EQ(shown(text, "en"), text) << text.toStdString();
        EXPECT_EQ(shown(text, "zh"), text) << text.toStdString();
    }
}
