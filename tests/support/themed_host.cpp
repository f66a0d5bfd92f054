/*
 * Builds and updates a bare root widget that carries an app theme's palette, its style sheet and a
 * language property. Views placed under it resolve their theme and texts from it.
 */
#include "themed_host.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"

#include <QCoreApplication>
#include <QEvent>

namespace veltvpn::test {

std::unique_ptr<QWidget> makeThemedHost(bool dark, const QString& language) {
    auto host = std::make_unique<QWidget>();
    host->setObjectName(QStringLiteral("veltRoot"));
    host->setAttribute(Qt::WA_StyledBackground);
    setHostTheme(host.get(), dark);
    host->setProperty(rootLanguageProperty(), language);
    return host;
}

void setHostLanguage(QWidget* host, const QString& language) {
    host->setProperty(rootLanguageProperty(), language);
    QEvent change(QEvent::LanguageChange);
    // Only the host's property changes, so each descendant is sent a LanguageChange event to
    // reload its texts.
    for (QWidget* widget : host->findChildren<QWidget*>()) QCoreApplication::sendEvent(widget, &change);
}

void setHostTheme(QWidget* host, bool dark) {
    const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
    host->setPalette(theme.toPalette());
    host->setStyleSheet(theme.styleSheet());
}

}  // namespace veltvpn::test
