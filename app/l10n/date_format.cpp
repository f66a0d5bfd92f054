/*
 * Formats a date in a language's own short year, month and day form through ICU: a pattern
 * generator picks the locale's best pattern for the yMMMd skeleton, and a SimpleDateFormat renders
 * the moment with it. If ICU fails at either step, the date comes back in ISO yyyy-MM-dd form
 * instead.
 */
#include "l10n/date_format.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace veltvpn {

namespace {

icu::UnicodeString toIcu(const QString& text) {
    // Both sides hold UTF-16 code units, so the buffer is reinterpreted without any conversion.
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QString formatShortDate(const QDateTime& moment, const QString& languageCode) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(languageCode.toLatin1().constData());
    // The unique_ptr owns and frees the generator that createInstance allocates.
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return moment.date().toString(Qt::ISODate);
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(QStringLiteral("yMMMd")), status);
    // ICU calls return at once when status already holds a failure, so the single check below
    // covers both getBestPattern and this constructor.
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return moment.date().toString(Qt::ISODate);
    // The value's own time base, without conversion: UTC stays UTC, local stays local.
    if (moment.timeSpec() == Qt::UTC) format.adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QStringLiteral("UTC"))));
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch as a double, so the Qt value converts directly.
    format.format(UDate(moment.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

}  // namespace veltvpn
