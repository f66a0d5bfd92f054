/*
 * Checks the localized text helpers. rateText is checked across unit boundaries and languages and
 * on huge and negative input; sizeText and durationText are checked in fixed cases.
 */
#include "l10n/app_localizations.h"
#include "l10n/traffic_format.h"

#include <gtest/gtest.h>

namespace veltvpn::test {
namespace {

struct RateCase {
    const char* language;
    qint64 bytes;
    const char* expected;
};

TEST(TrafficFormat, RatesGrowTheirUnitAndSpeakTheLanguage) {
    // The cases trace the rounding: 9,949 B is 9.9 kB with one decimal, while 9,960 rounds to 10
    // kB and drops the decimal. 999,600 rounds past the kB range to 1.0 MB.
    const RateCase cases[] = {
        {"en", 0, "0 B/s"},
        {"en", 999, "999 B/s"},
        {"en", 1000, "1.0 kB/s"},
        {"en", 9'949, "9.9 kB/s"},
        {"en", 9'960, "10 kB/s"},
        {"en", 120'400, "120 kB/s"},
        {"en", 999'600, "1.0 MB/s"},
        {"en", 2'140'000, "2.1 MB/s"},
        {"en", 5'000'000'000'000'000, "5000 TB/s"},
        {"en", -5, "0 B/s"},
        {"ru", 2'140'000, "2,1 МБ/с"},
        {"ru", 120'400, "120 КБ/с"},
        {"zh", 2'140'000, "2.1 MB/s"},
        {"zh", 640, "640 B/s"},
    };
    for (const RateCase& c : cases) {
        const QString text = rateText(c.bytes, lookupAppLocalizations(QString::fromLatin1(c.language)));
        // A unit never wraps away from its number.
        EXPECT_EQ(QString(text).replace(QChar(0x00A0), QLatin1Char(' ')), QString::fromUtf8(c.expected))
            << c.language << " " << c.bytes;
        // This is checked on its own because the replace above would hide a plain space where the
        // non-breaking one belongs.
        EXPECT_TRUE(text.contains(QChar(0x00A0)));
    }
}

TEST(TrafficFormat, SizesAndDurations) {
    const AppLocalizations& ru = lookupAppLocalizations(QStringLiteral("ru"));
    EXPECT_EQ(sizeText(52'428'800, ru), QStringLiteral("52\u00A0МБ"));
    EXPECT_EQ(sizeText(1'200'000'000, ru), QStringLiteral("1,2\u00A0ГБ"));
    EXPECT_EQ(durationText(0), "0:00:00");
    EXPECT_EQ(durationText(245), "0:04:05");
    EXPECT_EQ(durationText(26 * 3600), "26:00:00");
}

}  // namespace
}  // namespace veltvpn::test
