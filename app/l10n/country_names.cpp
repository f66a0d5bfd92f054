/*
 * Turns a flag emoji into its two-letter region code and asks ICU for that region's name in a
 * given language, caching every answer, found or not, under a mutex. flagRegion decodes the emoji,
 * regionName guards the input and does the cached look-up, splitCountryText peels a trailing
 * parenthesised city off the backend's text, and countryName joins the ICU name with that city.
 * When no name comes back, the backend's text is used unchanged.
 */
#include "l10n/country_names.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace veltvpn {

namespace {

// The regional-indicator symbols for A and Z; each letter of a flag is its Latin letter offset
// into this range.
constexpr char32_t regionalA = 0x1F1E6;
constexpr char32_t regionalZ = 0x1F1FF;

// CLDR's code for an unknown region, which ICU names ("Unknown Region") like a country.
const QLatin1String unknownRegion("ZZ");

}  // namespace

QString flagRegion(const QString& flag) {
    // toUcs4 joins surrogate pairs, so a flag counts as two code points although its UTF-16 form
    // has four units.
    const QList<uint> points = flag.toUcs4();
    if (points.size() != 2) return {};
    QString code;
    for (uint point : points) {
        if (point < regionalA || point > regionalZ) return {};
        // Offset from A: the indicator at regionalA + 13 gives 'N'.
        code += QChar(u'A' + (point - regionalA));
    }
    return code;
}

std::optional<QString> regionName(const QString& flag, const QString& languageCode) {
    const QString region = flagRegion(flag);
    if (region.isEmpty() || region == unknownRegion || languageCode.isEmpty()) return std::nullopt;
    // A list of hundreds of locations has a few dozen regions; ICU's look-up costs microseconds each.
    static QMutex mutex;
    static QHash<QString, std::optional<QString>> known;
    // The key holds both parts, so "zh/NL" and "ru/NL" are cached apart; misses are stored as
    // nullopt too, so they are not looked up again.
    const QString key = languageCode + QLatin1Char('/') + region;
    const QMutexLocker lock(&mutex);
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    icu::UnicodeString name;
    // A locale with no language and only the region, whose country is named in the display
    // language's locale.
    icu::Locale(nullptr, region.toLatin1().constData()).getDisplayCountry(
        icu::Locale(languageCode.toLatin1().constData()), name);
    const QString text(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    // Without a name ICU answers with the code itself.
    const std::optional<QString> result = text.isEmpty() || text == region ? std::nullopt : std::optional(text);
    known.insert(key, result);
    return result;
}

CountryText splitCountryText(const QString& text) {
    // [^)]* stops at the first closing parenthesis and $ ties the group to the end, so "Germany
    // (Frankfurt) 2" has no match and stays whole.
    static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\(([^)]*)\\)\\s*$"));
    const QRegularExpressionMatch match = trailingGroup.match(text);
    if (!match.hasMatch()) return {text.trimmed(), {}};
    // Only the last group is taken: "A (b) (c)" gives country "A (b)" and city "c".
    return {text.left(match.capturedStart()).trimmed(), match.captured(1).trimmed()};
}

QString countryName(const ServerLocation& location, const QString& languageCode) {
    const std::optional<QString> name = regionName(location.flag, languageCode);
    if (!name) return location.country;
    const QString city = splitCountryText(location.country).city;
    // The city keeps the backend's spelling and is wrapped in ASCII parentheses in every language:
    // flag DE, "zh" and "Germany (Frankfurt)" give "德国 (Frankfurt)".
    return city.isEmpty() ? *name : *name + QStringLiteral(" (") + city + QLatin1Char(')');
}

}  // namespace veltvpn
