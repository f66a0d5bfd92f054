/*
 * Turns a tile's state into what the end of its row shows and how strongly the row is drawn.
 */
#include "screens/locations/location_tile.h"

#include "theme/palette.h"

namespace veltvpn {

LocationTile::Trailing LocationTile::trailing() const {
    using Kind = Trailing::Kind;
    // The chosen row carries the mark, in place of any figure.
    if (selected) return {Kind::chosenMark, {}, palette::accentTeal};
    if (!showsLatency) return {};
    if (!latency) return {Kind::pending, {}, {}};
    if (*latency == -1) return {Kind::failed, QStringLiteral("—"), {}};
    const QString figure = QString::number(*latency) + QStringLiteral(" ms");
    // Thresholds: 199 ms counts as fast, 200 to 399 ms as fair, and 400 ms and above as slow.
    if (*latency < 200) return {Kind::figure, figure, latency_colours::fast};
    if (*latency < 400) return {Kind::figure, figure, latency_colours::fair};
    return {Kind::figure, figure, latency_colours::slow};
}

// Only a location row whose measurement failed (−1) is dimmed; the automatic row never is.
qreal LocationTile::opacity() const { return showsLatency && latency == -1 ? 0.4 : 1.0; }

}  // namespace veltvpn
