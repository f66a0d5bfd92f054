/*
 * Derives colour roles from a seed by working in CIE L*C*h: a seed is reduced to hue and chroma,
 * each TonalPalette keeps those and yields colours by lightness, and fromSeed picks fixed tones
 * from six palettes, one per role family. Conversion runs sRGB to linear, to XYZ under D65, to Lab
 * and back, with chroma cut by bisection where a tone falls outside sRGB.
 */
#include "theme/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace veltvpn {

namespace {

constexpr double pi = 3.14159265358979323846;

// D65 reference white.
constexpr double whiteX = 0.95047, whiteY = 1.0, whiteZ = 1.08883;

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
// CIE Lab's f and its inverse, with the standard 216/24389 cut-over to a linear segment near
// black.
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double labFInv(double t) { return t * t * t > 216.0 / 24389.0 ? t * t * t : (116.0 * t - 16.0) / (24389.0 / 27.0); }

struct Lch {
    double l, c, h;
};

Lch toLch(const QColor& color) {
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / whiteX), fy = labF(y / whiteY), fz = labF(z / whiteZ);
    const double l = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), bb = 200.0 * (fy - fz);
    // Hue in degrees, moved from atan2's -180..180 range into 0..360.
    double h = std::atan2(bb, a) * 180.0 / pi;
    if (h < 0) h += 360.0;
    return {l, std::hypot(a, bb), h};
}

// Linear sRGB of an L*C*h colour; false when it falls outside the gamut.
bool toLinearRgb(const Lch& lch, double rgb[3]) {
    const double a = lch.c * std::cos(lch.h * pi / 180.0), b = lch.c * std::sin(lch.h * pi / 180.0);
    const double fy = (lch.l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const double x = whiteX * labFInv(fx), y = whiteY * labFInv(fy), z = whiteZ * labFInv(fz);
    rgb[0] = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    rgb[1] = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    rgb[2] = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    // A small tolerance keeps colours whose channels miss 0 or 1 only by rounding inside the
    // gamut.
    constexpr double eps = 1e-4;
    return std::all_of(rgb, rgb + 3, [](double v) { return v >= -eps && v <= 1.0 + eps; });
}

QColor fromLinearRgb(const double rgb[3]) {
    // Clamping before and after the transfer curve keeps channels in 0..1 for QColor even when the
    // tolerance let one slip past.
    auto channel = [](double v) { return std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

}  // namespace

TonalPalette TonalPalette::fromColor(const QColor& seed) {
    const Lch lch = toLch(seed);
    return {lch.h, lch.c};
}

QColor TonalPalette::tone(int tone) const {
    // The ends are fixed to black and white without any conversion.
    if (tone <= 0) return QColor(Qt::black);
    if (tone >= 100) return QColor(Qt::white);
    // The tone is used directly as L*: tone 40 is L* 40.
    const double l = tone;
    double rgb[3];
    if (toLinearRgb({l, _chroma, _hue}, rgb)) return fromLinearRgb(rgb);
    // Bisect the largest chroma that stays inside sRGB at this lightness and hue.
    double low = 0.0, high = _chroma;
    // Each step halves the range, so 24 steps pin chroma to within chroma/2^24, under 0.000003 for
    // chroma 48; low always holds a value that fitted, starting from grey.
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2.0;
        if (toLinearRgb({l, mid, _hue}, rgb)) low = mid;
        else high = mid;
    }
    // Recomputed because the last probe may have been a failing mid that left rgb out of gamut.
    toLinearRgb({l, low, _hue}, rgb);
    return fromLinearRgb(rgb);
}

ColorScheme ColorScheme::fromSeed(const QColor& seed, bool dark) {
    const TonalPalette source = TonalPalette::fromColor(seed);
    // Primary chroma is at least 48, so a muted seed still gives a saturated primary; a seed with
    // chroma 60 keeps 60.
    const TonalPalette primary(source.hue(), std::max(source.chroma(), 48.0));
    const TonalPalette secondary(source.hue(), 16.0);
    // Tertiary turns the hue by 60 degrees, wrapping around: hue 330 gives 30.
    const TonalPalette tertiary(std::fmod(source.hue() + 60.0, 360.0), 24.0);
    const TonalPalette neutral(source.hue(), 4.0);
    const TonalPalette neutralVariant(source.hue(), 8.0);
    // Error uses a fixed hue and chroma, whatever the seed.
    const TonalPalette error(25.0, 84.0);

    // Tone pairs (dark, light) for each role.
    auto pick = [dark](const TonalPalette& p, int darkTone, int lightTone) { return p.tone(dark ? darkTone : lightTone); };
    ColorScheme s;
    s.dark = dark;
    s.primary = pick(primary, 80, 40);
    s.onPrimary = pick(primary, 20, 100);
    s.primaryContainer = pick(primary, 30, 90);
    s.onPrimaryContainer = pick(primary, 90, 10);
    s.secondary = pick(secondary, 80, 40);
    s.onSecondary = pick(secondary, 20, 100);
    s.secondaryContainer = pick(secondary, 30, 90);
    s.onSecondaryContainer = pick(secondary, 90, 10);
    s.tertiary = pick(tertiary, 80, 40);
    s.onTertiary = pick(tertiary, 20, 100);
    s.tertiaryContainer = pick(tertiary, 30, 90);
    s.onTertiaryContainer = pick(tertiary, 90, 10);
    s.error = pick(error, 80, 40);
    s.onError = pick(error, 20, 100);
    s.errorContainer = pick(error, 30, 90);
    s.onErrorContainer = pick(error, 90, 10);
    s.surface = pick(neutral, 6, 98);
    s.onSurface = pick(neutral, 90, 10);
    s.surfaceVariant = pick(neutralVariant, 30, 90);
    s.onSurfaceVariant = pick(neutralVariant, 80, 30);
    s.surfaceContainer = pick(neutral, 12, 94);
    s.outline = pick(neutralVariant, 60, 50);
    s.outlineVariant = pick(neutralVariant, 30, 80);
    s.inverseSurface = pick(neutral, 90, 20);
    s.onInverseSurface = pick(neutral, 20, 95);
    return s;
}

}  // namespace veltvpn
