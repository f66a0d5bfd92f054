// What the user reads when the core ends in an error, on each platform.
#include "services/tunnel/core_error_text.h"

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

const QString macNoRights = QStringLiteral(
    "Нет прав на создание VPN-туннеля. Нажмите «Подключить» ещё раз и введите пароль администратора Mac в "
    "системном окне.");
const QString linuxNoRights = QStringLiteral(
    "Нет прав на создание VPN-туннеля: ядру sing-box нужно право cap_net_admin. Нажмите «Подключить» ещё раз "
    "и подтвердите установку ядра паролем администратора.");

}  // namespace

// Linux users never read of a Mac's password dialog, and a busy device or an existing route is no question
// of rights: the core's own reason is shown.
TEST(HumanCoreError, EachPlatformInItsOwnWords) {
    struct Case {
        const char* line;
        QString onMac;
        QString onLinux;
    };
    const QString untouched = QStringLiteral("FATAL[0000] start service: boom");
    const Case cases[] = {
        {"FATAL[0004] start service: start inbound/tun[tun-in]: configure tun interface: operation not permitted",
         macNoRights, linuxNoRights},
        {"FATAL[0000] start service: open /dev/net/tun: permission denied", macNoRights, linuxNoRights},
        {"FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: device or resource busy",
         macNoRights, QStringLiteral("Не удалось настроить интерфейс VPN-туннеля: device or resource busy")},
        {"ERROR[0001] configure tun interface: set routes: file exists ", macNoRights,
         QStringLiteral("Не удалось настроить интерфейс VPN-туннеля: set routes: file exists")},
        {"FATAL[0000] start service: boom", untouched, untouched},
        {"sing-box завершился с кодом -9", QStringLiteral("sing-box завершился с кодом -9"),
         QStringLiteral("sing-box завершился с кодом -9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(humanCoreError(QString::fromUtf8(c.line), CorePlatform::macDesktop), c.onMac);
        EXPECT_EQ(humanCoreError(QString::fromUtf8(c.line), CorePlatform::linuxDesktop), c.onLinux);
    }
}
