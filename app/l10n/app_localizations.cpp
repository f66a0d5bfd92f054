/*
 * Resolves which translation table a view uses, and picks a language code from an explicit choice
 * or the system's preferred list. A view's language comes from the nearest ancestor widget
 * carrying the property whose name rootLanguageProperty returns. Locale names are cut to their
 * lowercase prefix before being checked against supportedLanguages. Lookup hands out one static
 * table per language.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_ru.h"
#include "l10n/app_localizations_zh.h"

#include <QStringView>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace veltvpn {

namespace {
// The root stores its current language on itself; views find it through their ancestors.
constexpr const char* languageProperty = "veltvpnLanguage";
}  // namespace

// Walks up the parent chain, so the first widget with the property wins; a tree without it falls
// back to English.
const AppLocalizations& AppLocalizations::of(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QVariant code = w->property(languageProperty);
        if (code.isValid()) return lookupAppLocalizations(code.toString());
    }
    return lookupAppLocalizations(QStringLiteral("en"));
}

QString languageCodeOf(const QString& localeName) {
    // "zh-Hant-TW", "uk_UA", "ru": only the part before the first separator counts.
    // A plain scan: a pattern here would compile the regular expression engine into every start.
    const QString lower = localeName.trimmed().toLower();
    // Example: "zh-Hant-TW" lowercases to "zh-hant-tw", the cut lands at index 2, and "zh" is
    // returned; a name with no separator is returned whole.
    const auto cut = std::find_if(lower.cbegin(), lower.cend(), [](QChar c) { return QStringView(u"-_.@").contains(c); });
    return lower.left(cut - lower.cbegin());
}

bool isSupportedLanguage(const QString& localeName) { return supportedLanguages.contains(languageCodeOf(localeName)); }

// An explicit supported choice beats the system list, then the first supported system entry wins,
// else the front of supportedLanguages.
QString chooseLanguage(const std::optional<QString>& explicitChoice, const QStringList& systemPreferred) {
    if (explicitChoice && isSupportedLanguage(*explicitChoice)) return languageCodeOf(*explicitChoice);
    for (const QString& preferred : systemPreferred) {
        if (isSupportedLanguage(preferred)) return languageCodeOf(preferred);
    }
    return supportedLanguages.front();
}

const AppLocalizations& lookupAppLocalizations(const QString& languageCode) {
    static const AppLocalizationsEn en;
    static const AppLocalizationsRu ru;
    static const AppLocalizationsZh zh;
    if (languageCode == QLatin1String("en")) return en;
    if (languageCode == QLatin1String("ru")) return ru;
    if (languageCode == QLatin1String("zh")) return zh;
    // Reached for any code other than en, ru or zh, so of() throws too if a widget's property
    // holds such a code.
    throw std::logic_error("AppLocalizations.delegate failed to load unsupported locale \"" +
                           languageCode.toStdString() +
                           "\". This is likely an issue with the localizations generation tool.");
}

const char* rootLanguageProperty() { return languageProperty; }

}  // namespace veltvpn
