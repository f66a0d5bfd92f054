#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace veltvpn::test {

// A stand-in for the application root as views see it: the theme's palette and style rules and the
// language property. Views added to it find their theme and texts as inside the real root.
std::unique_ptr<QWidget> makeThemedHost(bool dark, const QString& language);

// Switches the host's language the way the root does: the property, then a language change to every view.
void setHostLanguage(QWidget* host, const QString& language);

// Switches the host's theme the way the root does: palette and style rules.
void setHostTheme(QWidget* host, bool dark);

}  // namespace veltvpn::test
