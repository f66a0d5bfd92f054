/*
 * Turns IconShape layers into cached pixmaps and paints them pixel-aligned. rasterise draws the
 * layers at a given device-pixel size. cachedGlyph keys each result by icon, size and colour in
 * QPixmapCache. paint, pixmap and icon each work out the device-pixel size and reuse that cache.
 * name gives each icon its stable string.
 */
#include "views/icons.h"

#include "views/icon_shapes.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QtMath>

namespace veltvpn {

namespace {

// Lines overlap inside a glyph, so it is drawn opaque and given the colour's alpha as a whole afterwards.
QImage rasterise(Icon icon, int devicePixels, const QColor& colour) {
    // A new QImage's pixels are not initialised, so it is cleared to transparent before anything
    // is drawn.
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // This maps the 24-unit grid onto the image. At 48 device pixels one grid unit becomes 2
    // pixels, and a 2-unit pen becomes 4 pixels.
    painter.scale(devicePixels / IconShape::grid, devicePixels / IconShape::grid);
    QColor opaque = colour;
    opaque.setAlpha(255);
    for (const IconShape::Layer& layer : iconShape(icon).layers) {
        // Cut layers use DestinationOut, which erases what earlier layers drew wherever the cut
        // path covers. This is why layer order matters.
        painter.setCompositionMode(layer.cut ? QPainter::CompositionMode_DestinationOut
                                             : QPainter::CompositionMode_SourceOver);
        if (layer.strokeWidth > 0) {
            painter.setPen(QPen(opaque, layer.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(opaque);
        }
        painter.drawPath(layer.path);
    }
    // DestinationIn scales every pixel's alpha by colour.alpha / 255, applying the colour's
    // translucency once to the whole glyph. This avoids darker spots where lines overlap.
    if (colour.alpha() < 255) {
        // Without resetting the transform, fillRect would be scaled by the grid factor and cover
        // the wrong area.
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(image.rect(), QColor(0, 0, 0, colour.alpha()));
    }
    return image;
}

// How many device pixels one logical pixel of the painter covers.
qreal deviceScale(const QPainter& painter) {
    // A painter without a device is treated as a 1× surface.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform& world = painter.worldTransform();
    // The square root of the absolute determinant gives the uniform scale factor. A scale of 2 in
    // both axes has determinant 4, giving 2, which is then multiplied by the device pixel ratio.
    return ratio * qSqrt(qAbs(world.determinant()));
}

// Rasterised glyphs are kept by icon, size in device pixels and colour.
QPixmap cachedGlyph(Icon icon, int devicePixels, const QColor& colour) {
    // The colour is written as 8 zero-padded hex digits of its ARGB value, so colours differing
    // only in alpha get different keys.
    const QString key = QStringLiteral("veltvpn-icon:%1:%2:%3")
                            .arg(int(icon))
                            .arg(devicePixels)
                            .arg(colour.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap glyph;
    // QPixmapCache may evict entries, so a miss simply rasterises again and reinserts the glyph.
    if (!QPixmapCache::find(key, &glyph)) {
        glyph = QPixmap::fromImage(rasterise(icon, devicePixels, colour));
        QPixmapCache::insert(key, glyph);
    }
    return glyph;
}

}  // namespace

QPixmap Icons::pixmap(Icon icon, int size, const QColor& colour, qreal devicePixelRatio) {
    // At least one device pixel is used. For example, size 24 at a ratio of 1.5 gives 36 device
    // pixels.
    QPixmap glyph = cachedGlyph(icon, qMax(1, qRound(size * devicePixelRatio)), colour);
    glyph.setDevicePixelRatio(devicePixelRatio);
    return glyph;
}

void Icons::paint(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour) {
    const qreal scale = deviceScale(painter);
    // A non-square box uses its shorter side, and the glyph is centred in it.
    const qreal side = qMin(box.width(), box.height());
    const int devicePixels = qMax(1, qRound(side * scale));
    // Start on a whole device pixel: a glyph placed between pixels would be smeared.
    QPointF corner = box.center() - QPointF(side / 2, side / 2);
    // The corner is snapped to whole device pixels. At scale 2 a corner x of 10.3 becomes
    // round(20.6) = 21, then 21 / 2 = 10.5.
    corner = QPointF(qRound(corner.x() * scale), qRound(corner.y() * scale)) / scale;
    const QPixmap glyph = cachedGlyph(icon, devicePixels, colour);
    // The target size of devicePixels / scale logical pixels maps each cached pixel onto exactly
    // one device pixel.
    painter.drawPixmap(QRectF(corner, QSizeF(devicePixels / scale, devicePixels / scale)), glyph, glyph.rect());
}

QIcon Icons::icon(Icon icon, int size, const QColor& colour) {
    QIcon result;
    // Two rasterisations, at 1× and 2×, let QIcon choose the sharper image on high-density
    // screens.
    result.addPixmap(pixmap(icon, size, colour, 1.0));
    result.addPixmap(pixmap(icon, size, colour, 2.0));
    return result;
}

QString Icons::name(Icon icon) {
    switch (icon) {
    case Icon::power: return QStringLiteral("power");
    case Icon::powerFilled: return QStringLiteral("power_filled");
    case Icon::gear: return QStringLiteral("gear");
    case Icon::globe: return QStringLiteral("globe");
    case Icon::chevronRight: return QStringLiteral("chevron_right");
    case Icon::back: return QStringLiteral("back");
    case Icon::check: return QStringLiteral("check");
    case Icon::checkCircle: return QStringLiteral("check_circle");
    case Icon::copy: return QStringLiteral("copy");
    case Icon::refresh: return QStringLiteral("refresh");
    case Icon::verifiedUser: return QStringLiteral("verified_user");
    case Icon::language: return QStringLiteral("language");
    case Icon::bolt: return QStringLiteral("bolt");
    case Icon::info: return QStringLiteral("info");
    case Icon::error: return QStringLiteral("error");
    case Icon::logout: return QStringLiteral("logout");
    case Icon::send: return QStringLiteral("send");
    case Icon::lock: return QStringLiteral("lock");
    case Icon::lockOpen: return QStringLiteral("lock_open");
    case Icon::lockClock: return QStringLiteral("lock_clock");
    case Icon::openInNew: return QStringLiteral("open_in_new");
    case Icon::download: return QStringLiteral("download");
    case Icon::tap: return QStringLiteral("tap");
    case Icon::bell: return QStringLiteral("bell");
    case Icon::chart: return QStringLiteral("chart");
    }
    // An out-of-range value gives an empty name.
    return {};
}

}  // namespace veltvpn
