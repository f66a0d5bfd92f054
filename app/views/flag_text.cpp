/*
 * Decides whether a flag string is drawn as-is or replaced by its two-letter region. The decision
 * rests on a font probe that runs once and is cached for the process. The caller can also pass the
 * answer in directly.
 */
#include "views/flag_text.h"

#include "l10n/country_names.h"

#include <QFontDatabase>
#include <QRawFont>

namespace veltvpn {

namespace {

constexpr char32_t regionalA = 0x1F1E6;

// Asked once: fonts are not installed while the application runs.
bool emojiFontInstalled() {
    // The static lambda runs on the first call only, and every later call reuses its result.
    static const bool present = [] {
        for (const QString& family : QFontDatabase::families()) {
            if (!family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive)) continue;
            // The family name must contain "Emoji" and the family must also draw the regional
            // letter. A family named that way that lacks the glyph does not count.
            if (QRawFont::fromFont(QFont(family)).supportsCharacter(uint(regionalA))) return true;
        }
        return false;
    }();
    return present;
}

}  // namespace

QString flagText(const QString& flag) { return flagText(flag, emojiFontInstalled()); }

QString flagText(const QString& flag, bool emojiFontPresent) {
    if (emojiFontPresent) return flag;
    const QString code = flagRegion(flag);
    // An empty region means the text is not a recognised flag, so the original string is returned
    // unchanged.
    return code.isEmpty() ? flag : code;
}

}  // namespace veltvpn
