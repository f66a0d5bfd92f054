#pragma once

#include "l10n/app_localizations.h"

namespace veltvpn {

class AppLocalizationsZh final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("zh"); }

    QString back() const override { return QStringLiteral("返回"); }
    QString ok() const override { return QStringLiteral("确定"); }
    QString cancel() const override { return QStringLiteral("取消"); }

    QString connect() const override { return QStringLiteral("连接"); }
    QString connecting() const override { return QStringLiteral("连接中…"); }
    QString connected() const override { return QStringLiteral("已连接"); }
    QString reconnecting() const override { return QStringLiteral("重新连接中…"); }
    QString error() const override { return QStringLiteral("错误"); }

    // First run: splash, introduction, sign-in, deep links

    // Home screen and its announcement
    QString settings() const override { return QStringLiteral("设置"); }
    QString connectionProtected() const override { return QStringLiteral("连接已保护"); }
    QString notProtected() const override { return QStringLiteral("您未受保护"); }
    QString locationTitle() const override { return QStringLiteral("位置"); }
    QString autoBestNode() const override { return QStringLiteral("自动（最佳节点）"); }
    QString checkingSubscription() const override { return QStringLiteral("正在检查订阅…"); }
    QString subscriptionLoadFailed() const override { return QStringLiteral("无法加载订阅"); }
    QString subscriptionExpired() const override { return QStringLiteral("订阅已过期"); }
    QString subscriptionActive() const override { return QStringLiteral("订阅有效"); }
    QString renewInBot() const override { return QStringLiteral("在机器人中续费"); }
    QString validUntil(const QString& date) const override { return QStringLiteral("有效期至 ") + date; }
    QString daysLeft(qint64 days) const override { return QStringLiteral("剩余 ") + QString::number(days) + QStringLiteral(" 天"); }
    QString renew() const override { return QStringLiteral("续费"); }

    // Connection check
    QString checkConnection() const override { return QStringLiteral("检查连接"); }
    QString checkProtectedTitle() const override { return QStringLiteral("✅ 已保护"); }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ 流量未经 VPN"); }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ 无响应"); }
    QString checkProtectedBody(const QString& ip, qint64 ms) const override { return QStringLiteral("流量已通过 VPN。\n出口 IP（节点）：") + ip + QStringLiteral("\n延迟：") + QString::number(ms) + QStringLiteral(" 毫秒"); }
    QString checkOutsideBody(const QString& ip) const override { return QStringLiteral("外部 IP：") + ip + QStringLiteral("\n这不是 VeltVPN 节点，连接未受保护。请关闭其他 VPN 并重新连接。"); }
    QString checkNoResponseBody() const override { return QStringLiteral("无法通过隧道访问服务器。流量可能未经过 VPN，请重新连接。"); }

    // Locations screen

    // Settings screen, tray and window closing
};

}  // namespace veltvpn
