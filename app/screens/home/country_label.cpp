#include "screens/home/country_label.h"

#include "l10n/country_names.h"
#include "views/flag_text.h"

namespace veltvpn {

namespace {

QString joined(const QString& country, const QString& city) {
    return city.isEmpty() ? country : country + QStringLiteral(" · ") + city;
}

// The city is taken from the backend's text only: some countries' own names end in a parenthesised part
// ("Myanmar (Burma)").
QString flagged(const ServerLocation& location, const QString& languageCode) {
    const CountryText text = splitCountryText(location.country);
    const QString country = regionName(location.flag, languageCode).value_or(text.country);
    return flagText(location.flag) + QLatin1Char(' ') + joined(country, text.city);
}

}  // namespace

QString countryLabel(const QString& name) {
    const CountryText text = splitCountryText(name);
    return joined(text.country, text.city);
}

QString locationSubtitle(VpnStage stage, const std::optional<ServerLocation>& chosen,
                         const std::optional<ServerLocation>& node, const QString& autoText,
                         const QString& languageCode) {
    // Not connected, or the node not known yet: the choice alone.
    if (stage != VpnStage::connected || !node) return chosen ? flagged(*chosen, languageCode) : autoText;
    // Connected with a known node.
    if (!chosen) return autoText + QStringLiteral(" · ") + flagged(*node, languageCode);
    if (chosen->tag == node->tag) return flagged(*node, languageCode);
    // The chosen country is written whole, its group unformatted.
    return flagText(chosen->flag) + QLatin1Char(' ') + countryName(*chosen, languageCode) + QStringLiteral(" → ") +
           flagged(*node, languageCode);
}

QString protectedLocationLine(VpnStage stage, const std::optional<ServerLocation>& chosen,
                              const std::optional<ServerLocation>& node, const QString& languageCode) {
    if (stage != VpnStage::connected) return {};
    if (node) return flagged(*node, languageCode);
    if (chosen) return flagged(*chosen, languageCode);
    return {};
}

}  // namespace veltvpn
