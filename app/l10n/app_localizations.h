#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace veltvpn {

// One member per interface text. Each language implements every member: a missing translation
// does not compile. Texts that exist only in Russian are not here; they come from the services.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // The table of the current language for a view inside the application root (English elsewhere).
    static const AppLocalizations& of(const QWidget* view);

    virtual QString languageCode() const = 0;

    // Shared controls
    virtual QString back() const = 0;
    virtual QString ok() const = 0;
    virtual QString cancel() const = 0;

    // Connect control, one label per connection stage
    virtual QString connect() const = 0;
    virtual QString connecting() const = 0;
    virtual QString connected() const = 0;
    virtual QString reconnecting() const = 0;
    virtual QString error() const = 0;

    // First run: splash, introduction, sign-in, deep links

    // Home screen and its announcement
    virtual QString settings() const = 0;
    virtual QString connectionProtected() const = 0;
    virtual QString notProtected() const = 0;
    virtual QString locationTitle() const = 0;
    virtual QString autoBestNode() const = 0;
    virtual QString checkingSubscription() const = 0;
    virtual QString subscriptionLoadFailed() const = 0;
    virtual QString subscriptionExpired() const = 0;
    virtual QString subscriptionActive() const = 0;
    virtual QString renewInBot() const = 0;
    virtual QString validUntil(const QString& date) const = 0;
    virtual QString daysLeft(qint64 days) const = 0;
    virtual QString renew() const = 0;

    // Connection check
    virtual QString checkConnection() const = 0;
    virtual QString checkProtectedTitle() const = 0;
    virtual QString checkOutsideTitle() const = 0;
    virtual QString checkNoResponseTitle() const = 0;
    virtual QString checkProtectedBody(const QString& ip, qint64 ms) const = 0;
    virtual QString checkOutsideBody(const QString& ip) const = 0;
    virtual QString checkNoResponseBody() const = 0;

    // Locations screen

    // Settings screen, tray and window closing
};

// Supported language codes, in order of preference when nothing matches.
inline const QStringList supportedLanguages{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("zh")};

// The language code of a locale or BCP 47 tag; region and script do not count.
QString languageCodeOf(const QString& localeName);

bool isSupportedLanguage(const QString& localeName);

// The explicit choice if any, else the first supported system language in the system's order, else English.
QString chooseLanguage(const std::optional<QString>& explicitChoice, const QStringList& systemPreferred);

// The table for a supported code; an unsupported one is an internal error and throws.
const AppLocalizations& lookupAppLocalizations(const QString& languageCode);

// The table source of the application frame: tables never change while the application runs.
struct AppLocalizationsDelegate {
    static bool isSupported(const QString& localeName) { return isSupportedLanguage(localeName); }
    static const AppLocalizations& load(const QString& localeName) {
        return lookupAppLocalizations(languageCodeOf(localeName));
    }
    static constexpr bool shouldReload() { return false; }
};

// Name of the property the application root sets to its current language code.
const char* rootLanguageProperty();

}  // namespace veltvpn
