/*
 * Checks the icon renderer: each glyph paints in the asked colour inside its box at 1× and 2×, and
 * the glyphs differ enough from one another. It also checks that straight strokes snap to whole
 * device pixels and that a QIcon carries both resolutions.
 */
#include "views/icons.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

QImage alphaOf(Icon icon, int size, qreal ratio) {
    // Drawn in white, so only alpha carries the glyph.
    return Icons::pixmap(icon, size, Qt::white, ratio).toImage().convertToFormat(QImage::Format_ARGB32);
}

int inkedPixels(const QImage& image) {
    // A pixel counts as inked above half coverage, alpha over 128.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

// Of the pixels either glyph inks, the share whose coverage differs clearly between the two.
double difference(const QImage& a, const QImage& b) {
    int differing = 0, inked = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int p = qAlpha(a.pixel(x, y)), q = qAlpha(b.pixel(x, y));
            inked += std::max(p, q) > 96;
            differing += std::abs(p - q) > 96;
        }
    // For example, 200 pixels inked in either glyph, 30 of them differing, gives 0.15.
    return double(differing) / inked;
}

}  // namespace

TEST(Icons, EveryGlyphDrawsInkInItsColourInsideTheBoxAtBothRatios) {
    for (const Icon icon : allIcons) {
        SCOPED_TRACE(Icons::name(icon).toStdString());
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = Icons::pixmap(icon, 24, QColor(0x2E, 0x6B, 0xFF), ratio);
            EXPECT_EQ(pixmap.size(), QSize(24, 24) * ratio);
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
            // Converted to unpremultiplied ARGB32, so an opaque pixel gives its colour directly.
            // Only those pixels are compared below, since antialiased edges carry partial alpha.
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            const int inked = inkedPixels(image);
            // Neither empty nor a filled square.
            EXPECT_GT(inked, 24 * ratio * ratio);
            EXPECT_LT(inked, image.width() * image.height() * 0.6);
            // Solid pixels carry exactly the colour asked for.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        ASSERT_EQ(QColor(image.pixel(x, y)), QColor(0x2E, 0x6B, 0xFF));
        }
    }
}

TEST(Icons, NoTwoGlyphsLookAlike) {
    for (size_t i = 0; i < allIcons.size(); ++i)
        for (size_t j = i + 1; j < allIcons.size(); ++j) {
            // Compared at 2×, 48 by 48 pixels, where small differences show.
            const double share = difference(alphaOf(allIcons[i], 24, 2.0), alphaOf(allIcons[j], 24, 2.0));
            EXPECT_GT(share, 0.05) << Icons::name(allIcons[i]).toStdString() << " vs "
                                   << Icons::name(allIcons[j]).toStdString();
        }
}

TEST(Icons, StraightLinesCoverWholePixelsEvenWhenPlacedBetweenPixels) {
    // The info glyph's stem is two grid units wide on x = 11…13: sharp at 1×, 2×, and at a fractional spot.
    for (const qreal ratio : {1.0, 2.0}) {
        QImage canvas(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in logical units, so the 24-unit box spans 48
        // device pixels at 2×.
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            Icons::paint(painter, Icon::info, QRectF(8.3, 8.3, 24, 24), Qt::white);
        }
        // The glyph starts on the device pixel nearest to 8.3.
        const int corner = qRound(8.3 * ratio), row = corner + int(14 * ratio);
        const int left = corner + int(11 * ratio), right = corner + int(13 * ratio);
        for (int x = left; x < right; ++x)
            EXPECT_EQ(qAlpha(canvas.pixel(x, row)), 255) << "ratio " << ratio << " x " << x;
        EXPECT_EQ(qAlpha(canvas.pixel(left - 1, row)), 0) << ratio;
        EXPECT_EQ(qAlpha(canvas.pixel(right, row)), 0) << ratio;
    }
}

TEST(Icons, QIconCarriesBothRatios) {
    const QIcon icon = Icons::icon(Icon::gear, 24, Qt::white);
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 1.0).size(), QSize(24, 24));
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).size(), QSize(48, 48));
}
