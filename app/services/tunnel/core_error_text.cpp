#include "services/tunnel/core_error_text.h"

namespace veltvpn {

namespace {

const QString macNoRightsText = QStringLiteral(
    "Нет прав на создание VPN-туннеля. Нажмите «Подключить» ещё раз и введите пароль администратора Mac в "
    "системном окне.");
// Linux: the installed core holds the right as a file capability, which the next connect installs again.
const QString linuxNoRightsText = QStringLiteral(
    "Нет прав на создание VPN-туннеля: ядру sing-box нужно право cap_net_admin. Нажмите «Подключить» ещё раз "
    "и подтвердите установку ядра паролем администратора.");
const QString tunSetupText = QStringLiteral("Не удалось настроить интерфейс VPN-туннеля: ");

const QLatin1String configureTun("configure tun interface: ");

bool saysNoRights(const QString& text) {
    return text.contains(QLatin1String("operation not permitted")) || text.contains(QLatin1String("permission denied"));
}

}  // namespace

QString humanCoreError(const QString& text, CorePlatform platform) {
    if (platform == CorePlatform::macDesktop) {
        if (saysNoRights(text) || text.contains(QLatin1String("configure tun"))) return macNoRightsText;
        return text;
    }
    if (saysNoRights(text)) return linuxNoRightsText;
    // A busy device, a route that exists already: the rights are there, the reason is the core's.
    const qsizetype at = text.indexOf(configureTun);
    if (at >= 0) return tunSetupText + text.mid(at + configureTun.size()).trimmed();
    return text;
}

QString humanCoreError(const QString& text) {
#ifdef Q_OS_MACOS
    return humanCoreError(text, CorePlatform::macDesktop);
#else
    return humanCoreError(text, CorePlatform::linuxDesktop);
#endif
}

}  // namespace veltvpn
