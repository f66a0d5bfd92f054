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
};

}  // namespace veltvpn
