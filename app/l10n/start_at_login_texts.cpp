/*
 * Gives the start-at-login setting's title, subtitle and failure text in the table's language,
 * picking one of three sets built once as function statics, with English as the fallback.
 */
#include "l10n/start_at_login_texts.h"

#include "l10n/app_localizations.h"

namespace veltvpn {

const StartAtLoginTexts& startAtLoginTexts(const AppLocalizations& table) {
    static const StartAtLoginTexts en{QStringLiteral("Start at login"), QStringLiteral("Open in the tray, without the window"),
                                      QStringLiteral("Could not change start at login")};
    static const StartAtLoginTexts ru{QStringLiteral("Запускать при входе в систему"),
                                      QStringLiteral("Открываться в трее, без окна"),
                                      QStringLiteral("Не удалось изменить запуск при входе")};
    static const StartAtLoginTexts zh{QStringLiteral("登录时启动"), QStringLiteral("在托盘中打开，不显示窗口"),
                                      QStringLiteral("无法更改登录时启动")};
    // The returned reference points to a static that lives as long as the program; any code other
    // than ru and zh gets English.
    const QString code = table.languageCode();
    if (code == QLatin1String("ru")) return ru;
    if (code == QLatin1String("zh")) return zh;
    return en;
}

}  // namespace veltvpn
