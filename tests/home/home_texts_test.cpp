// The home screen's text rules: country labels, the location row, dates in the display language.
#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "screens/home/subscription_banner.h"
#include "screens/home/country_label.h"
#include "views/flag_text.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

ServerLocation at(QString tag, QString country, QString flag) { return {tag, country, {}, flag}; }

}  // namespace

// Each case fixes one edge of the split. Trailing spaces are trimmed before the group is looked
// for. Spaces inside the parentheses are trimmed from the city. An empty "()" is dropped without a
// separator. Any text after the closing parenthesis, as in "(Amsterdam) 2", means there is no
// trailing group, so the whole name is returned unchanged.
TEST(CountryLabel, OnlyATrailingParenthesisedGroupBecomesTheCity) {
    const std::vector<std::pair<QString, QString>> cases{
        {"Netherlands (Amsterdam)", "Netherlands · Amsterdam"},
        {"Netherlands", "Netherlands"},
        {"Netherlands ()", "Netherlands"},
        {"Netherlands (Amsterdam)  ", "Netherlands · Amsterdam"},
        {"Netherlands ( Amsterdam )", "Netherlands · Amsterdam"},
        {"Netherlands (Amsterdam) 2", "Netherlands (Amsterdam) 2"},
        {"node-7", "node-7"},
    };
    // Streaming the input name into the expectation marks which case failed.
    for (const auto& [name, label] : cases) EXPECT_EQ(countryLabel(name), label) << name.toStdString();
}

// The arguments are the stage, the chosen location, the node reported while connected, and the
// text for automatic choice. With no choice and no node, the auto text is shown. When connected
// with only a node, it reads "auto · node". When the choice and the node are equal, only the node
// shows. When they differ, the choice keeps its raw parenthesised name before the arrow and the
// node is split after it.
TEST(LocationSubtitle, ChoiceNodeAndStage) {
    const auto de = at("de", "Germany (Frankfurt)", "🇩🇪");
    const auto nl = at("nl", "Netherlands (Amsterdam)", "🇳🇱");
    const auto unknown = at("node-x (2)", "node-x (2)", "🌐");
    const QString autoText = "Auto (best node)";
    EXPECT_EQ(locationSubtitle(VpnStage::disconnected, std::nullopt, std::nullopt, autoText), autoText);
    EXPECT_EQ(locationSubtitle(VpnStage::connecting, de, std::nullopt, autoText), "🇩🇪 Germany · Frankfurt");
    EXPECT_EQ(locationSubtitle(VpnStage::connected, std::nullopt, std::nullopt, autoText), autoText);
    EXPECT_EQ(locationSubtitle(VpnStage::connected, std::nullopt, nl, autoText),
              "Auto (best node) · 🇳🇱 Netherlands · Amsterdam");
    EXPECT_EQ(locationSubtitle(VpnStage::connected, nl, nl, autoText), "🇳🇱 Netherlands · Amsterdam");
    EXPECT_EQ(locationSubtitle(VpnStage::connected, de, nl, autoText),
              "🇩🇪 Germany (Frankfurt) → 🇳🇱 Netherlands · Amsterdam");
    // The trailing-group rule applies to any name, so "node-x (2)" becomes "node-x · 2" even
    // though it is no country.
    EXPECT_EQ(locationSubtitle(VpnStage::connected, std::nullopt, unknown, autoText),
              "Auto (best node) · 🌐 node-x · 2");
    // A node reported while not connected does not count.
    EXPECT_EQ(locationSubtitle(VpnStage::reconnecting, de, nl, autoText), "🇩🇪 Germany · Frankfurt");

    // The line prefers the connected node, falls back to the choice, and is empty when neither is
    // given or the stage is an error, even with both present.
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, de, nl), "🇳🇱 Netherlands · Amsterdam");
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, de, std::nullopt), "🇩🇪 Germany · Frankfurt");
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, std::nullopt, std::nullopt), "");
    EXPECT_EQ(protectedLocationLine(VpnStage::error, de, nl), "");
}

// With the interface language given, countries are named in it; the city comes from the backend's
// text alone, even where the country's own name ends in a parenthesised part.
TEST(LocationSubtitle, CountriesInTheInterfaceLanguage) {
    const auto nl = at("nl", "Нидерланды (Амстердам)", "🇳🇱");
    const auto de = at("de", "Германия", "🇩🇪");
    const auto mm = at("mm", "Мьянма", "🇲🇲");
    const auto unknown = at("x", "Атлантида (Посейдония)", "🌐");
    const QString autoText = "Auto (best node)";
    // The country is translated by language code, while the city "Амстердам" is kept exactly as
    // the backend sent it.
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, de, nl, "en"), "🇳🇱 Netherlands · Амстердам");
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, de, std::nullopt, "zh"), "🇩🇪 德国");
    // A parenthesised part that belongs to the language's own country name stays in parentheses
    // and is not split off as a city.
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, std::nullopt, mm, "en"), "🇲🇲 Myanmar (Burma)");
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, std::nullopt, mm, "ru"), "🇲🇲 Мьянма (Бирма)");
    // A country with no known translation keeps the backend text and is split by the usual rule.
    EXPECT_EQ(protectedLocationLine(VpnStage::connected, std::nullopt, unknown, "en"), "🌐 Атлантида · Посейдония");
    EXPECT_EQ(locationSubtitle(VpnStage::connected, std::nullopt, nl, autoText, "en"),
              "Auto (best node) · 🇳🇱 Netherlands · Амстердам");
    // Before the arrow the country is still translated, but its city stays in parentheses rather
    // than after a dot.
    EXPECT_EQ(locationSubtitle(VpnStage::connected, nl, de, autoText, "en"), "🇳🇱 Netherlands (Амстердам) → 🇩🇪 Germany");
    EXPECT_EQ(locationSubtitle(VpnStage::connecting, de, std::nullopt, autoText, "ru"), "🇩🇪 Германия");
}

// 23:30 UTC on 7 March is formatted in UTC and stays 7 March. Converted to a zone east of UTC, it
// would already be the 8th.
TEST(ShortDate, LocaleDataOfEachLanguageInTheValuesOwnTimeBase) {
    const QDateTime utc = QDateTime::fromString("2026-03-07T23:30:00Z", Qt::ISODate);
    EXPECT_EQ(formatShortDate(utc, "en"), "Mar 7, 2026");
    // The Russian pattern from the locale data puts a narrow no-break space, U+202F, before "г.".
    EXPECT_EQ(formatShortDate(utc, "ru"), QString::fromUtf8("7 мар. 2026\u202Fг."));
    EXPECT_EQ(formatShortDate(utc, "zh"), "2026年3月7日");
    // Local time stays local: no conversion to UTC on the way.
    const QDateTime local(QDate(2026, 3, 8), QTime(0, 30), Qt::LocalTime);
    // 00:30 local time on 8 March is formatted as local time and stays 8 March.
    EXPECT_EQ(formatShortDate(local, "en"), "Mar 8, 2026");
}

// The second argument says whether an emoji font can draw flags. Without one, a pair of regional
// indicator symbols is mapped to its two letters.
TEST(FlagText, WithoutAnEmojiFontAFlagReadsAsItsCountryCode) {
    EXPECT_EQ(flagText("🇳🇱", true), "🇳🇱");
    EXPECT_EQ(flagText("🇳🇱", false), "NL");
    EXPECT_EQ(flagText("🇩🇪", false), "DE");
    // Anything that is not a flag stays as it is.
    EXPECT_EQ(flagText("🌐", false), "🌐");
    EXPECT_EQ(flagText("NL", false), "NL");
    // A single regional indicator is not a pair, so it is returned as given.
    EXPECT_EQ(flagText("🇳", false), "🇳");
}

TEST(SubscriptionLine, TheDateAndTheDaysEachStayWholeTheOnlyBreakIsAfterTheDot) {
    const QDateTime end = QDateTime::fromString("2026-03-07T12:00:00Z", Qt::ISODate);
    for (const char* language : {"en", "ru", "zh"}) {
        const AppLocalizations& texts = lookupAppLocalizations(QString::fromLatin1(language));
        // The line is built from the language's texts, the date formatted in that same language,
        // and a count of 30 days.
        const QString line = SubscriptionBanner::validityLine(texts, formatShortDate(end, texts.languageCode()), 30);
        const QString days = texts.daysLeft(30);
        // Where a line may break, apart from the end.
        QList<qsizetype> breaks;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
        // Boundaries at 0 and at the end of the line are not break opportunities. The loop also
        // stops when the finder reports no further boundary.
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < line.size(); at = finder.toNextBoundary())
            breaks << at;
        ASSERT_EQ(breaks.size(), 1) << language << ": " << line.toStdString();
        // The second line, when there is one, is the days alone; the first ends with the dot.
        const QString first = line.left(breaks[0]).trimmed();
        const QString second = line.mid(breaks[0]);
        EXPECT_TRUE(first.endsWith(QStringLiteral("·"))) << language;
        QString readableSecond = second;
        // Inside the line, the days are glued with no-break spaces and word joiners. Turning these
        // back into plain spaces, and removing the joiners, should give exactly the daysLeft text.
        readableSecond.replace(QChar(0x00A0), QLatin1Char(' ')).remove(QChar(0x2060));
        EXPECT_EQ(readableSecond, days) << language;
    }
    // Without a day count the date stands alone, unbroken.
    const AppLocalizations& en = lookupAppLocalizations("en");
    // With no day count, the date's own spaces are no-break ones, so no ordinary space remains
    // anywhere to break at.
    EXPECT_FALSE(SubscriptionBanner::validityLine(en, "Mar 7, 2026", std::nullopt).contains(QLatin1Char(' ')));
}
