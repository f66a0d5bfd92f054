#pragma once

#include "l10n/app_localizations.h"

namespace veltvpn {

class AppLocalizationsZh final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("zh"); }

    QString back() const override { return QStringLiteral("返回"); }
    QString ok() const override { return QStringLiteral("确定"); }
    QString cancel() const override { return QStringLiteral("取消"); }
};

}  // namespace veltvpn
