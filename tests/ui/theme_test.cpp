/*
 * Tests the theme values: the fixed colours and corner radii of the dark and light themes, the
 * tonal palette grown from the brand blue, and the lightness gap between each colour role and its
 * "on" colour in both brightnesses.
 */
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "theme/tonal_palette.h"

#include <gtest/gtest.h>

using namespace veltvpn;

TEST(AppTheme, DarkAndLightCarryTheFixedColoursAndShapes) {
    const AppTheme dark = AppTheme::dark(), light = AppTheme::light();
    EXPECT_EQ(dark.windowBackground, palette::darkBackground);
    EXPECT_EQ(light.windowBackground, palette::lightBackground);
    EXPECT_EQ(dark.cardBackground, palette::darkCard);
    EXPECT_EQ(light.cardBackground, QColor(Qt::white));
    EXPECT_EQ(dark.titleBarForeground, QColor(Qt::white));
    EXPECT_EQ(light.titleBarForeground, palette::darkBackground);
    for (const AppTheme* t : {&dark, &light}) {
        EXPECT_EQ(t->scheme.secondary, palette::accentTeal);
        EXPECT_EQ(t->cardRadius, 20);
        EXPECT_EQ(t->buttonRadius, 16);
        EXPECT_EQ(t->inputRadius, 14);
    }
    EXPECT_TRUE(dark.scheme.dark);
    EXPECT_FALSE(light.scheme.dark);
}

TEST(TonalPalette, TonesRunFromBlackToWhiteKeepingTheSeedHue) {
    const TonalPalette blue = TonalPalette::fromColor(palette::brandBlue);
    // Tone 0 is pure black and tone 100 pure white.
    EXPECT_EQ(blue.tone(0).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(blue.tone(100).rgb(), QColor(Qt::white).rgb());
    int previous = -1;
    // Tones go in steps of 10 from 0 to 100. Lightness may stay equal between steps but never
    // falls.
    for (int tone = 0; tone <= 100; tone += 10) {
        const int lightness = blue.tone(tone).lightness();
        EXPECT_GE(lightness, previous) << tone;
        previous = lightness;
    }
    // Mid tones stay recognisably blue (L*C*h drifts a little in HSL hue at light tones).
    for (int tone : {30, 40, 60, 80}) {
        const QColor c = blue.tone(tone);
        // hslHueF runs from 0 to 1, so it is scaled by 360 to compare in degrees, with up to 20
        // degrees of drift allowed.
        EXPECT_NEAR(c.hslHueF() * 360.0, palette::brandBlue.hslHueF() * 360.0, 20.0) << tone;
    }
}

TEST(ColorScheme, ContrastPairsAreReadableInBothBrightnesses) {
    for (bool dark : {true, false}) {
        const ColorScheme s = ColorScheme::fromSeed(palette::brandBlue, dark);
        // A role and its "on" colour sit far apart in lightness.
        EXPECT_GT(std::abs(s.primary.lightness() - s.onPrimary.lightness()), 90) << dark;
        EXPECT_GT(std::abs(s.surface.lightness() - s.onSurface.lightness()), 150) << dark;
        EXPECT_GT(std::abs(s.error.lightness() - s.onError.lightness()), 90) << dark;
    }
    // The dark scheme's primary is lighter than the light scheme's.
    EXPECT_GT(ColorScheme::fromSeed(palette::brandBlue, true).primary.lightness(),
              ColorScheme::fromSeed(palette::brandBlue, false).primary.lightness());
}
