#include "screens/home/country_label.h"

#include "views/flag_text.h"

#include <QRegularExpression>

namespace veltvpn {

namespace {

QString flagged(const ServerLocation& location) { return flagText(location.flag) + QLatin1Char(' ') + countryLabel(location.country); }

}  // namespace

QString countryLabel(const QString& name) {
    static const QRegularExpression cityGroup(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    // The city: the trailing group's content.
    const QRegularExpressionMatch match = cityGroup.match(name);
    const QString city = match.hasMatch() ? match.captured(1).trimmed() : QString();
    // The country: the name without that group.
    const QString country = QString(name).remove(trailingGroup).trimmed();
    return city.isEmpty() ? country : country + QStringLiteral(" · ") + city;
}

QString locationSubtitle(VpnStage stage, const std::optional<ServerLocation>& chosen,
                         const std::optional<ServerLocation>& node, const QString& autoText) {
    // Not connected, or the node not known yet: the choice alone.
    if (stage != VpnStage::connected || !node) return chosen ? flagged(*chosen) : autoText;
    // Connected with a known node.
    if (!chosen) return autoText + QStringLiteral(" · ") + flagged(*node);
    if (chosen->tag == node->tag) return flagged(*node);
    // The chosen country is written as stored.
    return flagText(chosen->flag) + QLatin1Char(' ') + chosen->country + QStringLiteral(" → ") + flagged(*node);
}

QString protectedLocationLine(VpnStage stage, const std::optional<ServerLocation>& chosen,
                              const std::optional<ServerLocation>& node) {
    if (stage != VpnStage::connected) return {};
    if (node) return flagged(*node);
    if (chosen) return flagged(*chosen);
    return {};
}

}  // namespace veltvpn
