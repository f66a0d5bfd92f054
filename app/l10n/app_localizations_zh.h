/*
 * Supplies the Simplified Chinese interface texts by overriding each AppLocalizations method with
 * a fixed literal or, where a value is carried, a string built around it. No method holds state,
 * so one instance can serve any number of views. The language code it reports picks the Chinese
 * column of the service-text table and the Chinese start-at-login texts. The three free-hour
 * failure texts are also compared word for word against texts the services produce, so they work
 * as lookup keys as well as labels.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace veltvpn {

class AppLocalizationsZh final : public AppLocalizations {
public:
    // Must stay exactly "zh": templateIn and startAtLoginTexts compare the code with that literal,
    // and any other value makes both fall back to English.
    QString languageCode() const override { return QStringLiteral("zh"); }

    QString back() const override { return QStringLiteral("返回"); }
    QString ok() const override { return QStringLiteral("确定"); }
    QString cancel() const override { return QStringLiteral("取消"); }

    QString connect() const override { return QStringLiteral("连接"); }
    // Same wording as freeHourConnecting, but a separate method, so editing one leaves the other
    // as it is.
    QString connecting() const override { return QStringLiteral("连接中…"); }
    QString connected() const override { return QStringLiteral("已连接"); }
    // The trailing ellipsis is the single character U+2026, not three dots, as in connecting() and
    // freeHourConnecting().
    QString reconnecting() const override { return QStringLiteral("重新连接中…"); }
    QString error() const override { return QStringLiteral("错误"); }

    // First run: splash, introduction, sign-in, deep links
    QString onboardingSkip() const override { return QStringLiteral("跳过"); }
    QString onboardingNext() const override { return QStringLiteral("下一步"); }
    QString onboardingStart() const override { return QStringLiteral("开始"); }
    QString onboardingTitle1() const override { return QStringLiteral("无需任何配置"); }
    // The corner brackets 「」 quote the button's label, so the quoted word should stay equal to
    // what connect() returns.
    QString onboardingBody1() const override { return QStringLiteral("无需订阅、链接或二维码。登录后点击「连接」即可使用。"); }
    QString onboardingTitle2() const override { return QStringLiteral("自动选择最佳节点"); }
    QString onboardingBody2() const override { return QStringLiteral("应用会自动挑选最快的服务器，并在故障时自动切换。"); }
    QString onboardingTitle3() const override { return QStringLiteral("安全"); }
    QString onboardingBody3() const override { return QStringLiteral("连接受到保护。令牌保存在设备的安全存储中。"); }
    QString loginTitle() const override { return QStringLiteral("登录 VeltVPN"); }
    // Heading above the free-hour offer, shown as a question to users who cannot open the
    // messenger directly.
    QString freeHourHeading() const override { return QStringLiteral("Telegram 打不开？"); }
    // The hour is written as the digit 1 inside the sentence; freeHourConnect repeats it in
    // full-width parentheses.
    QString freeHourExplanation() const override { return QStringLiteral("免费连接 1 小时 — 打开机器人并购买订阅。"); }
    QString freeHourOpenBot() const override { return QStringLiteral("打开 Telegram / 机器人"); }
    QString freeHourConnecting() const override { return QStringLiteral("连接中…"); }
    QString freeHourConnect() const override { return QStringLiteral("免费连接（1 小时）"); }
    // freeHourText in service_texts.cpp compares produced texts with this string from every
    // supported language's table and, on an exact match, shows the current language's version
    // instead; any edit here changes which texts it recognises.
    QString freeHourExpired() const override { return QStringLiteral("免费时长已用完 — 请在机器人中激活订阅。"); }
    // Also a key for freeHourText: a produced text equal to this is shown as the current
    // language's freeHourFailed.
    QString freeHourFailed() const override { return QStringLiteral("无法建立免费隧道。请检查网络后重试。"); }
    // Also a key for freeHourText, which displayText tries before its Russian pattern table, so an
    // exact match here is settled first.
    QString freeHourNoPermission() const override { return QStringLiteral("没有 VPN 权限"); }
    QString codeHowTo() const override { return QStringLiteral("如何获取代码："); }
    // The embedded \n breaks put the three steps on separate lines; the bot handle and the /app
    // command stay untranslated so they can be typed as shown.
    QString codeSteps() const override { return QStringLiteral("1. 打开机器人 @VeltVPN_bot\n2. 发送 /app 命令\n3. 复制代码并粘贴到下方"); }
    QString codeOpenBot() const override { return QStringLiteral("打开 @VeltVPN_bot"); }
    QString codePlaceholder() const override { return QStringLiteral("机器人代码"); }
    QString signIn() const override { return QStringLiteral("登录"); }

    // Home screen and its announcement
    QString settings() const override { return QStringLiteral("设置"); }
    QString connectionProtected() const override { return QStringLiteral("连接已保护"); }
    // Shown when not protected, as opposed to connectionProtected above.
    QString notProtected() const override { return QStringLiteral("您未受保护"); }
    QString locationTitle() const override { return QStringLiteral("位置"); }
    // Full-width parentheses, as Chinese punctuation uses, rather than the ASCII ones in the
    // English table.
    QString autoBestNode() const override { return QStringLiteral("自动（最佳节点）"); }
    QString checkingSubscription() const override { return QStringLiteral("正在检查订阅…"); }
    QString subscriptionLoadFailed() const override { return QStringLiteral("无法加载订阅"); }
    QString subscriptionExpired() const override { return QStringLiteral("订阅已过期"); }
    QString subscriptionActive() const override { return QStringLiteral("订阅有效"); }
    QString renewInBot() const override { return QStringLiteral("在机器人中续费"); }
    // The date is appended as given, with no formatting of its own: "2026年3月7日" gives "有效期至
    // 2026年3月7日".
    QString validUntil(const QString& date) const override { return QStringLiteral("有效期至 ") + date; }
    // Built by concatenation rather than arg, with a space on each side of the number: 12 gives
    // "剩余 12 天"; the noun needs no plural form, so one pattern serves every count.
    QString daysLeft(qint64 days) const override { return QStringLiteral("剩余 ") + QString::number(days) + QStringLiteral(" 天"); }
    QString renew() const override { return QStringLiteral("续费"); }

    // Connection check
    QString checkConnection() const override { return QStringLiteral("检查连接"); }
    QString checkProtectedTitle() const override { return QStringLiteral("✅ 已保护"); }
    // Three lines joined by \n; elapsedMs is printed as a plain integer, so 84 gives "延迟：84 毫秒" on
    // the last line, and the exit IP is inserted exactly as passed.
    QString checkProtectedBody(const QString& exitIp, qint64 elapsedMs) const override {
        return QStringLiteral("流量已通过 VPN。\n出口 IP（节点）：") + exitIp + QStringLiteral("\n延迟：") +
               QString::number(elapsedMs) + QStringLiteral(" 毫秒");
    }
    QString checkOutsideTitle() const override { return QStringLiteral("⚠️ 流量未经 VPN"); }
    // Two lines: the outside address as passed, then the advice to close other VPNs and reconnect.
    QString checkOutsideBody(const QString& exitIp) const override {
        return QStringLiteral("外部 IP：") + exitIp +
               QStringLiteral("\n这不是 VeltVPN 节点，连接未受保护。请关闭其他 VPN 并重新连接。");
    }
    QString checkNoResponseTitle() const override { return QStringLiteral("⚠️ 无响应"); }
    // Used when the check gets no answer through the tunnel, which the text treats as possibly
    // unprotected traffic.
    QString checkNoResponseBody() const override {
        return QStringLiteral("无法通过隧道访问服务器。流量可能未经过 VPN，请重新连接。");
    }

    // Locations screen
    QString autoLocationTitle() const override { return QStringLiteral("自动"); }
    QString autoLocationSubtitle() const override { return QStringLiteral("最快节点"); }
    // Placeholder for an empty list, shown until a profile has been loaded.
    QString locationsEmpty() const override { return QStringLiteral("加载配置后将显示位置列表。"); }

    // Settings screen, tray and window closing
    QString settingsTitle() const override { return QStringLiteral("设置"); }
    QString language() const override { return QStringLiteral("语言"); }
    QString systemLanguage() const override { return QStringLiteral("跟随系统"); }
    QString autoConnectTitle() const override { return QStringLiteral("启动时自动连接"); }
    QString autoConnectSubtitle() const override { return QStringLiteral("打开应用时自动连接"); }
    QString lockServerTitle() const override { return QStringLiteral("锁定服务器"); }
    // The em dash separates the rule from its effect, as in several other subtitles in this table.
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
    QString killSwitchTitle() const override { return QStringLiteral("断网保护"); }
    // States that blocking also holds when the app crashes; keep that claim only while the kill
    // switch really does so.
    QString killSwitchSubtitle() const override { return QStringLiteral("隧道断开即断网，应用崩溃也不例外"); }
    QString allowLocalNetworkTitle() const override { return QStringLiteral("允许局域网"); }
    QString allowLocalNetworkSubtitle() const override { return QStringLiteral("阻断时仍可访问打印机等本地设备"); }
    QString bypassAppsTitle() const override { return QStringLiteral("绕过 VPN 的应用"); }
    QString bypassAppsSubtitle() const override { return QStringLiteral("所选应用直接连接，不经过隧道"); }
    // Longer form of bypassAppsSubtitle, stating that the bypass holds even with the kill switch
    // on.
    QString bypassAppsNote() const override { return QStringLiteral("在此勾选的应用直接连接，不经过隧道——即使开启了断网保护也是如此。"); }
    QString bypassAppsSearch() const override { return QStringLiteral("搜索应用"); }
    QString bypassAppsNone() const override { return QStringLiteral("未找到应用"); }
    QString killSwitchBlocked() const override { return QStringLiteral("已被断网保护阻断"); }
    // Detail line under killSwitchBlocked, explaining why no traffic passes.
    QString killSwitchBlockedDetail() const override { return QStringLiteral("隧道建立前，所有流量均被阻止"); }
    QString killSwitchLift() const override { return QStringLiteral("解除阻断"); }
    QString logOutTitle() const override { return QStringLiteral("退出账号"); }
    QString checkingUpdates() const override { return QStringLiteral("正在检查更新…"); }
    QString updateCheckFailed() const override { return QStringLiteral("无法检查更新"); }
    // Full-width parentheses wrap the version string, which is inserted as given, with nothing
    // added around it.
    QString upToDate(const QString& version) const override { return QStringLiteral("您已是最新版本（") + version + QStringLiteral("）"); }
    QString updateAvailableTitle(const QString& version) const override { return QStringLiteral("有新版本 ") + version; }
    // The installed version sits mid-sentence, before the question whether to download the update.
    QString updateAvailableText(const QString& installed) const override { return QStringLiteral("已安装 ") + installed + QStringLiteral("。是否下载更新？"); }
    QString later() const override { return QStringLiteral("稍后"); }
    QString download() const override { return QStringLiteral("下载"); }
    QString profileUpdated() const override { return QStringLiteral("配置已更新"); }
    QString profileUpdateFailed() const override { return QStringLiteral("更新失败"); }

    // Tray messages while the window is hidden, and their setting
    QString notificationsTitle() const override { return QStringLiteral("通知"); }
    QString notificationsSubtitle() const override { return QStringLiteral("在托盘中提醒连接中断和订阅即将到期"); }
    QString tunnelDroppedTitle() const override { return QStringLiteral("连接已断开"); }
    // Body of the tray message paired with tunnelDroppedTitle; tunnelBackTitle and tunnelBackBody
    // form the matching pair for recovery.
    QString tunnelDroppedBody() const override { return QStringLiteral("VeltVPN 正在恢复隧道。"); }
    QString tunnelBackTitle() const override { return QStringLiteral("连接已恢复"); }
    QString tunnelBackBody() const override { return QStringLiteral("流量再次通过 VPN。"); }
    QString repairSlowTitle() const override { return QStringLiteral("仍在重新连接"); }
    QString repairSlowBody(qint64 minutes) const override {
        // QString::arg with a qint64 fills %1 in decimal: 5 gives "隧道已中断 5 分钟。请检查网络连接。".
        return QStringLiteral("隧道已中断 %1 分钟。请检查网络连接。").arg(minutes);
    }
    QString repairFailedTitle() const override { return QStringLiteral("无法恢复连接"); }
    QString freeHourEndedTitle() const override { return QStringLiteral("免费时长已结束"); }
    QString subscriptionEndsTitle() const override { return QStringLiteral("订阅即将到期"); }
    QString subscriptionEndsBody(const QString& date) const override {
        // arg fills the single %1 with the date as passed; the date itself is not formatted here.
        return QStringLiteral("有效期至 %1。请在机器人中续费以保持保护。").arg(date);
    }

    // Connection view: live traffic, totals and time connected
    QString trafficOpen() const override { return QStringLiteral("流量和连接详情"); }
    QString trafficTitle() const override { return QStringLiteral("连接"); }
    QString trafficDownload() const override { return QStringLiteral("下载"); }
    QString trafficUpload() const override { return QStringLiteral("上传"); }
    QString trafficTotalDown() const override { return QStringLiteral("已下载"); }
    QString trafficTotalUp() const override { return QStringLiteral("已上传"); }
    QString trafficTimeConnected() const override { return QStringLiteral("连接时长"); }
    QString trafficNode() const override { return QStringLiteral("服务器"); }
    QString trafficExitAddress() const override { return QStringLiteral("出口地址"); }
    QString trafficNotChecked() const override { return QStringLiteral("尚未检查"); }
    QString trafficWaiting() const override { return QStringLiteral("正在等待首批数据…"); }
    QString trafficStalled() const override { return QStringLiteral("最近一分钟没有流量"); }
    // The double em dash —— is the usual Chinese dash, written as two characters.
    QString trafficReconnecting() const override { return QStringLiteral("正在重新连接——隧道恢复后图表继续"); }
    QString trafficNotConnected() const override { return QStringLiteral("未连接"); }
    // The rate arrives already formatted, unit included, and fills %1 after the word for peak.
    QString trafficPeak(const QString& rate) const override { return QStringLiteral("峰值 %1").arg(rate); }
    QString trafficGraphName() const override { return QStringLiteral("最近一分钟的流量"); }
    QString trafficSummary(const QString& down, const QString& up) const override {
        // The two-argument arg fills %1 and %2 in a single pass, so a "%2" inside down is not then
        // replaced by up: "1.2 GB" and "300 MB" give "下载 1.2 GB，上传 300 MB".
        return QStringLiteral("下载 %1，上传 %2").arg(down, up);
    }
    // Five unit names ordered from smallest to largest; the letters are kept Latin rather than
    // translated.
    QStringList byteUnits() const override {
        return {QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB")};
    }
    // Kept Latin like byteUnits rather than written in Chinese characters.
    QString perSecond() const override { return QStringLiteral("/s"); }
};

}  // namespace veltvpn
