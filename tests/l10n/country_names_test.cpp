// A location's country in the interface language: ICU's name of the flag's region, the backend's text
// where the flag gives none.
#include "l10n/country_names.h"

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

// Only the backend's country text and the flag vary. The tag is fixed and the third field is left
// empty.
ServerLocation at(const QString& country, const QString& flag) { return {QStringLiteral("node"), country, {}, flag}; }

}  // namespace

TEST(CountryName, AFlagsRegionIsNamedInEachInterfaceLanguage) {
    struct Case {
        const char* flag;
        const char* en;
        const char* ru;
        const char* zh;
    };
    const Case cases[] = {
        {"🇳🇱", "Netherlands", "Нидерланды", "荷兰"},
        {"🇩🇪", "Germany", "Германия", "德国"},
        {"🇫🇮", "Finland", "Финляндия", "芬兰"},
        {"🇯🇵", "Japan", "Япония", "日本"},
    };
    for (const Case& c : cases) {
        // The backend's own name, in whatever language, does not matter.
        const ServerLocation location = at(QStringLiteral("Страна"), QString::fromUtf8(c.flag));
        EXPECT_EQ(countryName(location, "en"), QString::fromUtf8(c.en)) << c.flag;
        EXPECT_EQ(countryName(location, "ru"), QString::fromUtf8(c.ru)) << c.flag;
        EXPECT_EQ(countryName(location, "zh"), QString::fromUtf8(c.zh)) << c.flag;
    }
}

// Each flag here yields no usable region, so the backend's text is returned unchanged. This
// includes 🇿🇿, which ICU could name, and any flag with extra characters.
TEST(CountryName, WithoutARegionICUNamesTheBackendsTextStays) {
    const std::pair<const char*, const char*> cases[] = {
        {"🌐", "the default flag"},
        {"", "no flag"},
        {"🇽🇽", "two letters that are no region"},
        {"🇿🇿", "the unknown region, which ICU names"},
        {"NL", "a region code in plain letters"},
        {"🇳", "one regional-indicator letter"},
        {"🇳🇱🇩🇪", "two flags"},
        {"🏴󠁧󠁢󠁳󠁣󠁴󠁿", "a subdivision flag"},
        {"🇳🇱 ", "a flag and a space"},
    };
    for (const auto& [flag, why] : cases) {
        const ServerLocation location = at(QStringLiteral("Нидерланды (Амстердам)"), QString::fromUtf8(flag));
        EXPECT_EQ(countryName(location, "en"), "Нидерланды (Амстердам)") << why;
    }
    // No interface language given: the backend's text.
    EXPECT_EQ(countryName(at(QStringLiteral("Нидерланды"), QStringLiteral("🇳🇱")), QString()), "Нидерланды");
}

// A parenthesised group at the very end is appended after the localized name, with the spaces
// inside and after it trimmed, so " ( Frankfurt )  " becomes "(Frankfurt)". A group followed by
// more text is dropped along with the rest.
TEST(CountryName, TheBackendsTrailingGroupIsKept) {
    EXPECT_EQ(countryName(at(QStringLiteral("Нидерланды (Амстердам)"), QStringLiteral("🇳🇱")), "en"),
              "Netherlands (Амстердам)");
    EXPECT_EQ(countryName(at(QStringLiteral("Germany ( Frankfurt )  "), QStringLiteral("🇩🇪")), "zh"), "德国 (Frankfurt)");
    // A group inside the text is no city.
    EXPECT_EQ(countryName(at(QStringLiteral("Germany (Frankfurt) 2"), QStringLiteral("🇩🇪")), "en"), "Germany");
}

// A region comes back only for exactly two regional-indicator symbols, mapped to their ASCII
// letters. One symbol, four symbols or plain letters give an empty string.
TEST(FlagRegion, TwoRegionalIndicatorLettersAndNothingElse) {
    EXPECT_EQ(flagRegion(QStringLiteral("🇳🇱")), "NL");
    EXPECT_EQ(flagRegion(QStringLiteral("🇦🇿")), "AZ");
    EXPECT_EQ(flagRegion(QStringLiteral("🇳")), "");
    EXPECT_EQ(flagRegion(QStringLiteral("🇳🇱🇩🇪")), "");
    EXPECT_EQ(flagRegion(QStringLiteral("NL")), "");
}
