#include "views/flag_text.h"

#include <QFontDatabase>
#include <QRawFont>

namespace veltvpn {

namespace {

constexpr char32_t regionalA = 0x1F1E6;
constexpr char32_t regionalZ = 0x1F1FF;

// Asked once: fonts are not installed while the application runs.
bool emojiFontInstalled() {
    static const bool present = [] {
        for (const QString& family : QFontDatabase::families()) {
            if (!family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive)) continue;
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
    const QList<uint> points = flag.toUcs4();
    if (points.size() != 2) return flag;
    QString code;
    for (uint point : points) {
        if (point < regionalA || point > regionalZ) return flag;
        code += QChar(u'A' + (point - regionalA));
    }
    return code;
}

}  // namespace veltvpn
