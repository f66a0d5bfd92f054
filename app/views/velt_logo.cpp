/*
 * Draws the application logo at a fixed square size. decodedAsset decodes each asset path once per
 * run and keeps the image, so every logo of the same path shares it; an empty path, or an image
 * that cannot be read, leaves a null image and the fallback square. The constructor fixes the size
 * and adds a drop shadow whose offset and blur grow with that size. paintEvent rescales the image
 * to the screen's device pixels only when the pixel size or ratio changes, then hands it to
 * paintBody. paintBody clips to a rounded square and draws either the image or a brand-blue fill
 * with the glyph; being static, it also paints into any painter.
 */
#include "views/velt_logo.h"

#include "theme/palette.h"
#include "views/image_file.h"

#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace veltvpn {

namespace {

// Fractions of the logo's side: at 64 px the corner radius is 15.36, the shadow offset 6.4, the
// blur 17.92 and the glyph 35.2.
constexpr double cornerRadius = 0.24;
constexpr double shadowOffset = 0.10;
constexpr double shadowBlur = 0.28;
constexpr double shadowOpacity = 0.35;
constexpr double glyphSize = 0.55;

// An outlined "enter" mark: an arrow going into a door frame.
void paintEntranceGlyph(QPainter& painter, const QRectF& box) {
    // Maps unit coordinates in the box to points, so the glyph scales with the box.
    auto at = [&box](double x, double y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
    QPen pen(Qt::white, box.width() * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath frame;
    // The door frame is open on its left: top, right side and bottom.
    frame.moveTo(at(0.55, 0.08));
    frame.lineTo(at(0.90, 0.08));
    frame.lineTo(at(0.90, 0.92));
    frame.lineTo(at(0.55, 0.92));
    painter.drawPath(frame);
    QPainterPath arrow;
    arrow.moveTo(at(0.10, 0.50));
    arrow.lineTo(at(0.66, 0.50));
    // A new moveTo starts the arrowhead apart from the shaft; both strokes meet at the tip (0.66,
    // 0.50).
    arrow.moveTo(at(0.46, 0.30));
    arrow.lineTo(at(0.66, 0.50));
    arrow.lineTo(at(0.46, 0.70));
    painter.drawPath(arrow);
}

// Decoded once for the whole run: a start shows the logo on the splash and on each introduction page.
QImage decodedAsset(const QString& path) {
    // Keyed by path for the whole run. A failed read is stored as a null image too, so a missing
    // file is read only once.
    static QHash<QString, QImage> decoded;
    auto it = decoded.find(path);
    if (it == decoded.end()) {
        QImage image = readImageFile(path);
        // Converted once here rather than at each draw.
        if (!image.isNull()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
        it = decoded.insert(path, image);
    }
    return *it;
}

}  // namespace

VeltLogo::VeltLogo(int size, QWidget* parent, const QString& assetPath)
    : QWidget(parent), _size(size), _image(assetPath.isEmpty() ? QImage() : decodedAsset(assetPath)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    QColor colour = palette::brandBlue;
    colour.setAlphaF(shadowOpacity);
    shadow->setColor(colour);
    shadow->setOffset(0, shadowOffset * size);
    shadow->setBlurRadius(shadowBlur * size);
    setGraphicsEffect(shadow);
}

void VeltLogo::paintBody(QPainter& painter, int size, const QImage& image) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, size, size);
    QPainterPath rounded;
    rounded.addRoundedRect(area, cornerRadius * size, cornerRadius * size);
    painter.save();
    // The clip rounds the image's corners as well as the fill's.
    painter.setClipPath(rounded);
    if (!image.isNull()) {
        painter.drawImage(area, image);
    } else {
        painter.fillRect(area, palette::brandBlue);
        const double glyph = glyphSize * size;
        paintEntranceGlyph(painter, QRectF((size - glyph) / 2, (size - glyph) / 2, glyph, glyph));
    }
    painter.restore();
}

void VeltLogo::paintEvent(QPaintEvent*) {
    // Scaled once for the screen it is on, so a repaint only copies pixels.
    const qreal ratio = devicePixelRatioF();
    const int pixels = qRound(_size * ratio);
    // A 64 px logo at ratio 1.5 needs 96 pixels; moved to a 2x screen it needs 128, so the image
    // is scaled again.
    if (!_image.isNull() && (_scaled.width() != pixels || _scaled.devicePixelRatio() != ratio)) {
        // IgnoreAspectRatio fills the whole square even when the image is not square.
        _scaled = _image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        _scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    // With no image the null one is passed, so paintBody takes its fallback branch.
    paintBody(painter, _size, _image.isNull() ? _image : _scaled);
}

}  // namespace veltvpn
