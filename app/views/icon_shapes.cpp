/*
 * Builds every glyph as QPainterPaths on a 24-unit grid. Each glyph is wrapped in an IconShape
 * whose layers are painted in order. Small helpers make polylines, circles, rounded rectangles,
 * points on a circle, the power mark and padlock shackles. Each glyph function combines these into
 * stroke, fill and cut layers. iconShape maps each Icon value to its builder; the result is scaled
 * to pixels only when it is rasterised.
 */
#include "views/icon_shapes.h"

#include <QtMath>

#include <initializer_list>

namespace veltvpn {

namespace {

// Axis-aligned lines sit on whole grid units so a 2-unit pen covers whole pixels at 24 and 48 pixels.

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    // The first point starts the subpath and every later point extends it. An empty list gives an
    // empty path, and a single point gives only a moveTo.
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

// A full circle as its own closed subpath, usable as either a stroke or a fill.
QPainterPath circle(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Angles are in degrees, counter-clockwise from the positive x axis. The sine is negated because
// screen y grows downward: 90° from (12, 12) at radius 8 gives (12, 4), straight up.
QPointF onCircle(QPointF centre, qreal radius, qreal degrees) {
    const qreal a = qDegreesToRadians(degrees);
    return centre + QPointF(radius * qCos(a), -radius * qSin(a));
}

// The power mark: a ring open at the top and a bar through the opening.
QPainterPath powerMark(QPointF centre, qreal radius, qreal barTop, qreal barBottom) {
    // The arc starts at 125° and sweeps 290° to 415°, which is 55°. That leaves a 70° gap from 55°
    // to 125°, centred on 90° at the top, where the bar passes.
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.arcMoveTo(ring, 125);
    path.arcTo(ring, 125, 290);
    path.moveTo(centre.x(), barTop);
    path.lineTo(centre.x(), barBottom);
    return path;
}

// A shackle over a padlock body: rises from (left, bottom), arcs over, and comes down to rightEnd.
QPainterPath shackle(qreal left, qreal right, qreal top, qreal bottom, qreal rightEnd) {
    // The arc is a half circle whose diameter equals the body width. With left 8 and right 16 the
    // radius is 4, and the arc runs from (8, top + 4) over to (16, top + 4).
    const qreal radius = (right - left) / 2;
    QPainterPath path;
    path.moveTo(left, bottom);
    path.lineTo(left, top + radius);
    // Starting at 180° with a negative sweep of 180° goes clockwise on screen, up over the top
    // from the left leg to the right.
    path.arcTo(QRectF(left, top, 2 * radius, 2 * radius), 180, -180);
    // A rightEnd below the arc's end gives a long right leg that reaches the body. A short one
    // leaves the shackle visibly lifted.
    path.lineTo(right, rightEnd);
    return path;
}

IconShape power() {
    IconShape s;
    s.stroke(powerMark({12, 13}, 8, 3, 12));
    return s;
}

IconShape powerFilled() {
    IconShape s;
    s.fill(circle({12, 12}, 11));
    // The power mark is cut out of the filled disc, so it shows as transparency. Its proportions
    // are smaller and its pen slightly wider than the plain power glyph, so it stays legible
    // inside the disc.
    s.cutStroke(powerMark({12, 12.8}, 5.4, 5.6, 12), 2.2);
    return s;
}

IconShape gear() {
    // Eight teeth, narrower at the tip than at the root.
    QPainterPath outline;
    const QPointF c(12, 12);
    // Eight teeth, one every 45°. Each tooth is 30° wide at the root radius of 7.4 and 17° wide at
    // the tip radius of 10.2. That leaves 15° of root between neighbouring teeth.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * 45.0;
        const QPointF points[] = {onCircle(c, 7.4, a - 15), onCircle(c, 10.2, a - 8.5), onCircle(c, 10.2, a + 8.5),
                                  onCircle(c, 7.4, a + 15)};
        for (const QPointF& p : points) {
            // Only the very first point of the whole outline starts the subpath. The valleys
            // between teeth are straight lines from one tooth to the next.
            if (outline.elementCount() == 0)
                outline.moveTo(p);
            else
                outline.lineTo(p);
        }
    }
    // Closing the subpath joins the last tooth's root back to the first tooth's root.
    outline.closeSubpath();
    IconShape s;
    s.stroke(outline);
    s.stroke(circle(c, 3));
    return s;
}

IconShape globe() {
    IconShape s;
    // The outer circle, one narrow ellipse as the meridian (8 wide, 18 tall), and the equator
    // share one path. A 1.8 pen keeps these close lines apart.
    QPainterPath lines = circle({12, 12}, 9);
    lines.addEllipse(QRectF(8, 3, 8, 18));
    lines.moveTo(3, 12);
    lines.lineTo(21, 12);
    s.stroke(lines, 1.8);
    return s;
}

IconShape chevronRight() {
    IconShape s;
    s.stroke(polyline({{9.5, 6}, {15.5, 12}, {9.5, 18}}));
    return s;
}

IconShape back() {
    IconShape s;
    QPainterPath path = polyline({{20, 12}, {4.5, 12}});
    // The shaft and the arrowhead are separate subpaths. Otherwise the shaft's end at x 4.5 would
    // be joined by a line to the head's first point.
    path.addPath(polyline({{11, 5}, {4, 12}, {11, 19}}));
    s.stroke(path);
    return s;
}

IconShape check() {
    IconShape s;
    s.stroke(polyline({{4.5, 12.5}, {9.5, 17.5}, {19.5, 7.5}}));
    return s;
}

IconShape checkCircle() {
    IconShape s;
    s.fill(circle({12, 12}, 10));
    // The tick is cut through the filled disc, so the background shows through it.
    s.cutStroke(polyline({{7.5, 12.2}, {10.5, 15.2}, {16.5, 9.2}}));
    return s;
}

IconShape copy() {
    IconShape s;
    s.stroke(roundedRect(QRectF(8, 8, 12, 12), 2));
    // The rear sheet is an open L with a rounded corner drawn by quadTo. It stops short of the
    // front square instead of being hidden behind it.
    QPainterPath back;
    back.moveTo(4, 15);
    back.lineTo(4, 6);
    back.quadTo(4, 4, 6, 4);
    back.lineTo(15, 4);
    s.stroke(back);
    return s;
}

IconShape refresh() {
    // A ring open at the upper right, the arrowhead at its end pointing on round.
    const QPointF c(12, 12);
    const qreal r = 7.5, end = 30, sweep = 295;
    const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainterPath arc;
    // The arc starts at 30 − 295 = −265°, which is the same angle as 95°. It sweeps 295°
    // counter-clockwise to end at 30°, leaving the gap from 30° to 95° in the upper right.
    arc.arcMoveTo(ring, end - sweep);
    arc.arcTo(ring, end - sweep, sweep);
    const qreal a = qDegreesToRadians(end);
    const QPointF tip = onCircle(c, r, end);
    // This is the derivative of onCircle's point with respect to the angle, so it points the way a
    // counter-clockwise arc is moving at 30°.
    const QPointF along(-qSin(a), -qCos(a));  // direction of travel at the end
    const QPointF out(qCos(a), -qSin(a));
    IconShape s;
    s.stroke(arc);
    // The arrowhead is a closed triangle. Its tip lies 3.6 units ahead along the travel direction,
    // and its base lies 1 unit behind, spread 3.4 units inward and outward across the ring.
    s.fill(polyline({tip + 3.6 * along, tip - 1.0 * along + 3.4 * out, tip - 1.0 * along - 3.4 * out}, true));
    return s;
}

// Flat top edges, straight sides down to y 11, then two cubics that meet in a point at (12, 21.5).
// It is closed so the stroke joins cleanly at the top.
QPainterPath shieldOutline() {
    QPainterPath path;
    path.moveTo(12, 2.5);
    path.lineTo(19.5, 5.5);
    path.lineTo(19.5, 11);
    path.cubicTo(19.5, 15.8, 16.3, 19.8, 12, 21.5);
    path.cubicTo(7.7, 19.8, 4.5, 15.8, 4.5, 11);
    path.lineTo(4.5, 5.5);
    path.closeSubpath();
    return path;
}

IconShape verifiedUser() {
    IconShape s;
    s.stroke(shieldOutline());
    s.stroke(polyline({{8.5, 12}, {11, 14.5}, {15.5, 9.5}}));
    return s;
}

IconShape language() {
    // A character sign over an A: the usual mark of a translation.
    QPainterPath sign = polyline({{3, 6}, {13, 6}});
    sign.addPath(polyline({{8, 3.5}, {8, 6}}));
    QPainterPath sweep;
    sweep.moveTo(5, 9);
    sweep.quadTo(7.5, 14.5, 13, 16);
    sweep.moveTo(11, 8.5);
    sweep.quadTo(9, 14, 3.5, 16.5);
    sign.addPath(sweep);
    // The A is an open two-leg polyline with its crossbar as a separate subpath.
    QPainterPath letter = polyline({{12.5, 21}, {16.75, 10.5}, {21, 21}});
    letter.addPath(polyline({{14, 17.5}, {19.5, 17.5}}));
    IconShape s;
    s.stroke(sign, 1.8);
    s.stroke(letter, 1.8);
    return s;
}

IconShape bolt() {
    IconShape s;
    // The bolt is a single closed outline, so it is stroked rather than filled.
    s.stroke(polyline({{13.5, 2.5}, {5, 13.5}, {11.5, 13.5}, {10.5, 21.5}, {19, 10.5}, {12.5, 10.5}}, true));
    return s;
}

IconShape info() {
    IconShape s;
    s.stroke(circle({12, 12}, 9));
    s.stroke(polyline({{12, 11}, {12, 16.5}}));
    // The dot sits above the stem here. error() mirrors this with the stem above and the dot
    // below.
    s.fill(circle({12, 7.75}, 1.3));
    return s;
}

IconShape error() {
    IconShape s;
    s.stroke(circle({12, 12}, 9));
    s.stroke(polyline({{12, 7.5}, {12, 12.5}}));
    s.fill(circle({12, 16.25}, 1.3));
    return s;
}

IconShape logout() {
    QPainterPath door;
    door.moveTo(10, 4);
    door.lineTo(6, 4);
    door.quadTo(4, 4, 4, 6);
    door.lineTo(4, 18);
    door.quadTo(4, 20, 6, 20);
    door.lineTo(10, 20);
    QPainterPath arrow = polyline({{9, 12}, {20, 12}});
    arrow.addPath(polyline({{16, 8}, {20, 12}, {16, 16}}));
    IconShape s;
    s.stroke(door);
    s.stroke(arrow);
    return s;
}

IconShape send() {
    // A paper plane flying to the upper right, with its fold.
    IconShape s;
    // The plane's outline is closed, and the fold is a separate line from the inner corner to the
    // nose.
    s.stroke(polyline({{21, 3}, {2.5, 10.5}, {9.5, 13.5}, {12.5, 21}}, true));
    s.stroke(polyline({{9.5, 13.5}, {21, 3}}));
    return s;
}

IconShape lock() {
    IconShape s;
    // The shackle's right leg ends at y 11, the top of the body, so it looks fastened.
    s.stroke(shackle(8, 16, 4, 11, 11));
    s.stroke(roundedRect(QRectF(5, 11, 14, 10), 2));
    s.fill(circle({12, 16}, 1.5));
    return s;
}

IconShape lockOpen() {
    IconShape s;
    // The shackle is raised by one unit and its right leg stops at y 7, leaving a gap above the
    // body.
    s.stroke(shackle(8, 16, 3, 11, 7));
    s.stroke(roundedRect(QRectF(5, 11, 14, 10), 2));
    s.fill(circle({12, 16}, 1.5));
    return s;
}

IconShape lockClock() {
    // A padlock partly behind a clock: access that ran out.
    IconShape s;
    s.stroke(shackle(5.5, 11.5, 4, 10.5, 10.5));
    s.stroke(roundedRect(QRectF(3, 10.5, 11, 9), 2));
    // A 7-unit disc clears the padlock under the clock. Because the clock ring's 2-unit pen
    // reaches out to radius 6, a 1-unit clear band separates the two marks.
    s.cutFill(circle({17, 17}, 7));
    s.stroke(circle({17, 17}, 5));
    // The hands run up to 12 o'clock and out toward roughly 4 o'clock, with a thinner 1.6 pen.
    s.stroke(polyline({{17, 14.5}, {17, 17}, {19, 18.2}}), 1.6);
    return s;
}

IconShape openInNew() {
    QPainterPath box;
    box.moveTo(10, 4.5);
    box.lineTo(6.5, 4.5);
    box.quadTo(4.5, 4.5, 4.5, 6.5);
    box.lineTo(4.5, 17.5);
    box.quadTo(4.5, 19.5, 6.5, 19.5);
    box.lineTo(17.5, 19.5);
    box.quadTo(19.5, 19.5, 19.5, 17.5);
    box.lineTo(19.5, 14);
    // The diagonal and the corner arrowhead are separate subpaths. The box path is left open at
    // the top right, where the arrow leaves it.
    QPainterPath arrow = polyline({{11.5, 12.5}, {20, 4}});
    arrow.addPath(polyline({{14, 4}, {20, 4}, {20, 10}}));
    IconShape s;
    s.stroke(box);
    s.stroke(arrow);
    return s;
}

IconShape download() {
    QPainterPath arrow = polyline({{12, 4}, {12, 15}});
    arrow.addPath(polyline({{7, 10}, {12, 15}, {17, 10}}));
    IconShape s;
    s.stroke(arrow);
    s.stroke(polyline({{5, 20}, {19, 20}}));
    return s;
}

IconShape bell() {
    // A bell with its clapper: the tray's messages.
    QPainterPath body;
    // The bell is closed along its bottom rim. The hanger and the clapper are stroked as separate
    // layers.
    body.moveTo(5, 17);
    body.lineTo(19, 17);
    body.lineTo(17.5, 15);
    body.lineTo(17.5, 10.5);
    body.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
    body.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
    body.lineTo(6.5, 15);
    body.closeSubpath();
    IconShape s;
    s.stroke(body);
    s.stroke(polyline({{12, 2.8}, {12, 4.5}}));
    QPainterPath clapper;
    clapper.moveTo(10, 19.5);
    clapper.quadTo(12, 21.8, 14, 19.5);
    s.stroke(clapper);
    return s;
}

IconShape chart() {
    // A line rising over two axes: the traffic view.
    IconShape s;
    s.stroke(polyline({{4, 4}, {4, 20}, {20, 20}}));
    s.stroke(polyline({{7, 16}, {11, 11}, {14, 14}, {19, 7}}));
    return s;
}

IconShape tap() {
    // A hand with the index finger raised, and the touch it makes.
    QPainterPath hand;
    hand.moveTo(9, 15);
    hand.lineTo(9, 6.5);
    // A half circle 3 units across rounds the fingertip, going clockwise from the finger's left
    // edge to its right.
    hand.arcTo(QRectF(9, 5, 3, 3), 180, -180);
    hand.lineTo(12, 12);
    hand.lineTo(17, 12.8);
    hand.quadTo(19.2, 13.3, 18.8, 15.4);
    hand.lineTo(18, 19.4);
    hand.quadTo(17.6, 21.5, 15.5, 21.5);
    hand.lineTo(12.3, 21.5);
    hand.quadTo(11, 21.5, 10.2, 20.5);
    hand.lineTo(6.2, 16);
    hand.quadTo(5.6, 15, 6.5, 14.5);
    hand.quadTo(7.4, 14.1, 8.2, 14.8);
    hand.lineTo(9, 15.7);
    QPainterPath touch;
    const QRectF around(5.5, 1.5, 10, 10);
    // The arc runs from 25° to 155° around a circle above the fingertip, drawing the touch ripple.
    touch.arcMoveTo(around, 25);
    touch.arcTo(around, 25, 130);
    IconShape s;
    s.stroke(hand, 1.8);
    s.stroke(touch, 1.6);
    return s;
}

}  // namespace

// Every enumerator has a case. A value outside the enum falls through to an empty shape, which
// paints nothing.
IconShape iconShape(Icon icon) {
    switch (icon) {
    case Icon::power: return power();
    case Icon::powerFilled: return powerFilled();
    case Icon::gear: return gear();
    case Icon::globe: return globe();
    case Icon::chevronRight: return chevronRight();
    case Icon::back: return back();
    case Icon::check: return check();
    case Icon::checkCircle: return checkCircle();
    case Icon::copy: return copy();
    case Icon::refresh: return refresh();
    case Icon::verifiedUser: return verifiedUser();
    case Icon::language: return language();
    case Icon::bolt: return bolt();
    case Icon::info: return info();
    case Icon::error: return error();
    case Icon::logout: return logout();
    case Icon::send: return send();
    case Icon::lock: return lock();
    case Icon::lockOpen: return lockOpen();
    case Icon::lockClock: return lockClock();
    case Icon::openInNew: return openInNew();
    case Icon::download: return download();
    case Icon::tap: return tap();
    case Icon::bell: return bell();
    case Icon::chart: return chart();
    }
    return {};
}

}  // namespace veltvpn
