#pragma once

#include <QString>

namespace veltvpn {

// A flag as the screen can show it. Flags are emoji (two regional-indicator letters); where no
// installed font draws them, the toolkit would show two empty boxes, so the flag is written as its
// two-letter country code instead ("🇳🇱" → "NL"). Any other text is returned unchanged.
QString flagText(const QString& flag);

// The same decision with the font question answered by the caller (for tests).
QString flagText(const QString& flag, bool emojiFontPresent);

}  // namespace veltvpn
