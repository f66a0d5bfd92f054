/*
 * Checks how the interface language is chosen from an explicit choice and the system's ordered
 * locale list, and that each supported language's string table answers in that language. A table
 * of cases drives chooseLanguage, while the lookup and the delegate are called directly, including
 * the error raised for an unsupported code.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <optional>

using namespace veltvpn;

namespace {
// An empty choice means the user picked nothing. system lists locales in the order of preference.
struct Case {
    const char* name;
    std::optional<QString> choice;
    QStringList system;
    QString expected;
};
}  // namespace

TEST(LanguageChoice, MatchesSystemOrderThenEnglishAndExplicitChoiceWins) {
    // Only the leading language subtag counts, compared case-insensitively after trimming. Region,
    // script, codeset and modifier after -, _, . or @ are ignored. The first supported entry wins,
    // so ["fr","zh-CN","ru"] gives zh. A longer name such as "rus" does not match, and English is
    // the fallback.
    const Case cases[] = {
        {"ukrainian then russian", std::nullopt, {"uk-UA", "ru-RU"}, "ru"},
        {"traditional chinese", std::nullopt, {"zh-Hant-TW"}, "zh"},
        {"chinese with underscore", std::nullopt, {"zh_HK"}, "zh"},
        {"german only", std::nullopt, {"de-DE", "de"}, "en"},
        {"nothing at all", std::nullopt, {}, "en"},
        {"first supported wins over later", std::nullopt, {"fr", "zh-CN", "ru"}, "zh"},
        {"region ignored", std::nullopt, {"en-GB"}, "en"},
        {"codeset of a POSIX locale", std::nullopt, {"de_DE.UTF-8", "ru_RU.UTF-8"}, "ru"},
        {"modifier", std::nullopt, {"fr@euro", "zh@stroke"}, "zh"},
        {"case and spaces", std::nullopt, {" RU-ru "}, "ru"},
        {"a name that only starts like one", std::nullopt, {"rus", "zhx"}, "en"},
        {"explicit english over russian system", QString("en"), {"ru-RU"}, "en"},
        {"explicit chinese", QString("zh"), {"ru-RU", "en-US"}, "zh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseLanguage(c.choice, c.system), c.expected) << c.name;
    }
}

TEST(LanguageChoice, TablesAnswerInTheirLanguageAndUnsupportedIsAnInternalError) {
    EXPECT_EQ(lookupAppLocalizations("en").back(), "Back");
    EXPECT_EQ(lookupAppLocalizations("ru").back(), "Назад");
    EXPECT_EQ(lookupAppLocalizations("zh").back(), "返回");
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported("zh-Hant-TW"));
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported("de-DE"));
    EXPECT_EQ(AppLocalizationsDelegate::load("ru-RU").back(), "Назад");
    // An unsupported code throws logic_error, and its message quotes the code.
    try {
        lookupAppLocalizations("de");
        FAIL() << "an unsupported language must not yield a table";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("unsupported locale \"de\""), std::string::npos);
    }
}
