#pragma once

#include <QString>

namespace veltvpn {

class AppLocalizations;

// The services write their texts for the user in Russian, and compare them in Russian. A view shows such a
// text through this: a known one in the interface language, with what it carries (a path, an exit code, a
// tool's own line) kept; an unknown one, such as the core's own error line, as it is.
QString displayText(const QString& produced, const AppLocalizations& texts);

}  // namespace veltvpn
