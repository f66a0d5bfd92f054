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

    // Locations screen

    // Settings screen, tray and window closing
    QString settingsTitle() const override { return QStringLiteral("设置"); }
    QString language() const override { return QStringLiteral("语言"); }
    QString systemLanguage() const override { return QStringLiteral("跟随系统"); }
    QString autoConnectTitle() const override { return QStringLiteral("启动时自动连接"); }
    QString autoConnectSubtitle() const override { return QStringLiteral("打开应用时自动连接"); }
    QString lockServerTitle() const override { return QStringLiteral("锁定服务器"); }
    QString lockServerSubtitle() const override { return QStringLiteral("不自动切换服务器 — 重连到同一个"); }
    QString refreshProfileTitle() const override { return QStringLiteral("刷新配置"); }
    QString refreshProfileSubtitle() const override { return QStringLiteral("获取最新服务器和订阅"); }
    QString versionTitle() const override { return QStringLiteral("版本"); }
    QString checkUpdatesTitle() const override { return QStringLiteral("检查更新"); }
    QString checkUpdatesSubtitle() const override { return QStringLiteral("下载最新版本的应用"); }
    QString supportTitle() const override { return QStringLiteral("支持"); }
    QString supportSubtitle() const override { return QStringLiteral("在机器人中联系我们"); }
    QString diagnosticsTitle() const override { return QStringLiteral("导出诊断信息"); }
    QString diagnosticsSubtitle() const override { return QStringLiteral("保存给客服的报告，不含您的密钥和地址"); }
    QString diagnosticsSaved() const override { return QStringLiteral("诊断信息已保存"); }
    QString diagnosticsFailed() const override { return QStringLiteral("无法保存诊断信息"); }
    QString logOutTitle() const override { return QStringLiteral("退出账号"); }
    QString checkingUpdates() const override { return QStringLiteral("正在检查更新…"); }
    QString updateCheckFailed() const override { return QStringLiteral("无法检查更新"); }
    QString upToDate(const QString& version) const override { return QStringLiteral("您已是最新版本（") + version + QStringLiteral("）"); }
    QString updateAvailableTitle(const QString& version) const override { return QStringLiteral("有新版本 ") + version; }
    QString updateAvailableText(const QString& installed) const override { return QStringLiteral("已安装 ") + installed + QStringLiteral("。是否下载更新？"); }
    QString later() const override { return QStringLiteral("稍后"); }
    QString download() const override { return QStringLiteral("下载"); }
    QString profileUpdated() const override { return QStringLiteral("配置已更新"); }
    QString profileUpdateFailed() const override { return QStringLiteral("更新失败"); }
};

}  // namespace veltvpn
