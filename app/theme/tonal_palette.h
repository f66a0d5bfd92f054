#pragma once

#include <QColor>

namespace veltvpn {

// Tones of one hue and chroma in CIE L*C*h: tone 0 is black, 100 white, 50 the mid lightness.
// Chroma is reduced where the colour would leave sRGB.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    static TonalPalette fromColor(const QColor& seed);

    QColor tone(int tone) const;
    double hue() const { return _hue; }
    double chroma() const { return _chroma; }

private:
    double _hue;
    double _chroma;
};

// A full set of colour roles derived from one seed colour and a brightness.
struct ColorScheme {
    bool dark = true;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer;
    QColor outline, outlineVariant, inverseSurface, onInverseSurface;

    static ColorScheme fromSeed(const QColor& seed, bool dark);
};

}  // namespace veltvpn
