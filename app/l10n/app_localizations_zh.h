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

    // Connection check
    QString checkProtectedTitle() const override { return QStringLiteral("✅ 已保护"); }
    QString checkProtectedBody(const QString& exitIp, qint64 elapsedMs) const override {
        return QStringLiteral("流量已通过 VPN。\n出口 IP（节点）：") + exitIp + QStringLiteral("\n延迟：") +
               QString::number(elapsedMs) + QStringLiteral(" 毫秒");
    }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ 流量未经 VPN"); }
    QString checkOutsideBody(const QString& exitIp) const override {
        return QStringLiteral("外部 IP：") + exitIp +
               QStringLiteral("\n这不是 VeltVPN 节点，连接未受保护。请关闭其他 VPN 并重新连接。");
    }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ 无响应"); }
    QString checkNoResponseBody() const override {
        return QStringLiteral("无法通过隧道访问服务器。流量可能未经过 VPN，请重新连接。");
    }

    // Locations screen

    // Settings screen, tray and window closing
};

}  // namespace veltvpn
