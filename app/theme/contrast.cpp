/*
 * Computes sRGB relative luminance, the contrast ratio of two colours and alpha blending of one
 * colour over another.
 */
#include "theme/contrast.h"

#include <algorithm>
#include <cmath>

namespace veltvpn {

namespace {

double linear(double channel) {
    // Undoes the sRGB transfer curve: a straight division below 0.04045, a 2.4 power above.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(const QColor& colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The +0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21, and the
    // argument order does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor composited(const QColor& over, const QColor& under) {
    const double alpha = over.alphaF();
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    // The result is opaque: white at alpha 0.5 over black gives grey 0.5.
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

}  // namespace veltvpn
