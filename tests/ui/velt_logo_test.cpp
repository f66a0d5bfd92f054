#include "render_png.h"
#include "theme/palette.h"
#include "views/velt_logo.h"

#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace veltvpn;

namespace {

constexpr int margin = 40;

// The logo inside a transparent frame large enough to hold its shadow.
QImage renderLogo(int size, const QString& asset) {
    QWidget frame;
    frame.setAttribute(Qt::WA_TranslucentBackground);
    frame.setStyleSheet("background: transparent;");
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(new VeltLogo(size, &frame, asset));
    QImage image = test::renderWidget(&frame, QSize(size + 2 * margin, size + 2 * margin))
                       .convertToFormat(QImage::Format_ARGB32);
    test::renderToPng(&frame, QStringLiteral("logo_%1_%2").arg(size).arg(asset.isEmpty() ? "fallback" : "asset"));
    return image;
}

QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(std::lround(x)), int(std::lround(y))); }

bool isBlueish(const QColor& c) { return c.alpha() > 0 && c.blue() > c.red() + 40 && c.blue() > c.green(); }

double meanDifference(const QImage& a, const QImage& b) {
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            total += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) +
                     std::abs(p.alpha() - q.alpha());
        }
    return total / (a.width() * a.height() * 4.0);
}

}  // namespace

class VeltLogoSizes : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(VeltLogoSizes, DrawsRoundedBodyAndDownwardShadowInProportion) {
    const auto [size, withAsset] = GetParam();
    const QString asset = withAsset ? VeltLogo::defaultAsset : QString();
    VeltLogo probe(size, nullptr, asset);
    EXPECT_EQ(probe.size(), QSize(size, size));
    EXPECT_EQ(probe.usesFallback(), !withAsset);

    const QImage image = renderLogo(size, asset);
    const double s = size, left = margin, top = margin;
    // Straight edges are filled, the corners cut by the 0.24 × s radius are not body.
    EXPECT_TRUE(isBlueish(at(image, left + s / 2, top + 2)));
    EXPECT_TRUE(isBlueish(at(image, left + 2, top + s / 2)));
    const QColor corner = at(image, left + 1, top + 1);
    const QColor edge = at(image, left + s / 2, top + 1);
    EXPECT_LT(corner.alpha() + corner.blue(), edge.alpha() + edge.blue());
    // The shadow falls below (offset 0.10 × s, blur 0.28 × s) and barely above.
    const QColor below = at(image, left + s / 2, top + s + 0.10 * s);
    const QColor above = at(image, left + s / 2, top - 0.10 * s);
    EXPECT_GT(below.alpha(), 10);
    EXPECT_GT(below.alpha(), above.alpha());
    EXPECT_TRUE(isBlueish(below));
}

INSTANTIATE_TEST_SUITE_P(Sizes, VeltLogoSizes,
                         ::testing::Combine(::testing::Values(72, 84, 96), ::testing::Bool()));

// The library carries the logo made smaller for the screens: it must still be assets/logo.png, with
// pixels enough for the largest logo (96) at three device pixels to one.
TEST(VeltLogo, LibraryLogoIsTheSourceLogoAtScreenSize) {
    const QImage library(VeltLogo::defaultAsset);
    const QImage source(QStringLiteral(VELTVPN_SOURCE_DIR "/assets/logo.png"));
    ASSERT_FALSE(library.isNull());
    ASSERT_FALSE(source.isNull());
    EXPECT_EQ(library.width(), library.height());
    EXPECT_GE(library.width(), 3 * 96);
    auto at96 = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_ARGB32)
            .scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    EXPECT_LT(meanDifference(at96(library), at96(source)), 2.0);
    // Not a blank or foreign picture that happens to be close: a stand-in image differs plainly.
    QImage blue(source.size(), QImage::Format_ARGB32);
    blue.fill(palette::brandBlue);
    EXPECT_GT(meanDifference(at96(blue), at96(source)), 10.0);
}

TEST(VeltLogo, FallbackIsBrandBlueWithWhiteGlyph) {
    const QImage image = renderLogo(96, QString());
    const double left = margin, top = margin, s = 96;
    // Background of the square: brand blue.
    const QColor background = at(image, left + 0.1 * s, top + 0.5 * s);
    EXPECT_EQ(background.rgb(), palette::brandBlue.rgb());
    // The glyph's arrow shaft crosses the centre line in white.
    int white = 0;
    for (int x = 0; x < 96; ++x) {
        const QColor c = at(image, left + x, top + 0.5 * s);
        if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++white;
    }
    EXPECT_GT(white, 0.3 * s);
    // The glyph stays inside its 0.55 × s box: no white outside it.
    for (int x = 0; x < int(0.2 * s); ++x) EXPECT_LT(at(image, left + x, top + 0.5 * s).red(), 200);
}

TEST(VeltLogo, EveryMeasureScalesWithSize) {
    for (bool withAsset : {true, false}) {
        const QString asset = withAsset ? VeltLogo::defaultAsset : QString();
        // Logos at 72 and 96 with frames in the same proportion must look alike once brought to one size.
        auto framed = [&](int size) {
            QImage full = renderLogo(size, asset);
            const int pad = size / 4;
            return full.copy(margin - pad, margin - pad, size + 2 * pad, size + 2 * pad)
                .scaled(120, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        const QImage small = framed(72), large = framed(96);
        EXPECT_LT(meanDifference(small, large), 6.0) << (withAsset ? "asset" : "fallback");
    }
}
