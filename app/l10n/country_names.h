#pragma once

#include "models/server_location.h"

#include <QString>

#include <optional>

namespace veltvpn {

// The region code of a flag emoji, its two regional-indicator letters ("🇳🇱" → "NL"); empty for any
// other text.
QString flagRegion(const QString& flag);

// ICU's name of the flag's region in the language ("🇳🇱", "ru" → "Нидерланды"); none when the flag is
// not two regional-indicator letters, ICU has no name for the region, or no language is given.
std::optional<QString> regionName(const QString& flag, const QString& languageCode);

// A backend's country text split at a parenthesised group at its very end, which some backends use for
// the city: "Germany (Frankfurt)" → "Germany" and "Frankfurt". Without such a group the city is empty.
struct CountryText {
    QString country;
    QString city;
};
CountryText splitCountryText(const QString& text);

// The location's country as the interface language names it: the name of its flag's region, with the
// backend's trailing group kept ("Нидерланды (Амстердам)" → "Netherlands (Амстердам)"); the backend's
// text as it came when the flag gives no name.
QString countryName(const ServerLocation& location, const QString& languageCode);

}  // namespace veltvpn
