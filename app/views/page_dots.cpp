/*
 * Draws a row of page dots in which the current page is a wider brand-blue pill. Each dot's width
 * and colour come from a weight between 0 and 1, which blends its old and new state by the
 * animation's progress. setCurrent records the previous page and restarts the 250 ms animation,
 * and each animation step repaints.
 */
#include "views/page_dots.h"

#include "theme/palette.h"

#include <QPainter>
#include <QVariantAnimation>

namespace veltvpn {

namespace {

constexpr int changeMs = 250;
const QColor idleDot(0x9E, 0x9E, 0x9E, 102);  // grey at 40 %

}  // namespace

PageDots::PageDots(int count, QWidget* parent)
    : QWidget(parent), _count(count), _animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("pageDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _animation->setObjectName(QStringLiteral("dotsAnimation"));
    _animation->setDuration(changeMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _progress = value.toReal();
        update();
    });
    _updateAccessibleName();
}

void PageDots::setCurrent(int index) {
    // Out-of-range indexes are clamped: 7 with 5 pages becomes 4, and with 0 pages every index
    // becomes 0.
    index = std::clamp(index, 0, std::max(0, _count - 1));
    if (index == _current) return;
    _previous = _current;
    _current = index;
    _updateAccessibleName();
    _animation->stop();
    // A hidden widget jumps straight to the end state, since the slide would not be seen.
    if (isVisible()) {
        _progress = 0;
        _animation->start();
    } else {
        _progress = 1;
    }
    update();
}

qreal PageDots::_weight(int index) const {
    const qreal now = index == _current ? 1.0 : 0.0;
    const qreal before = index == _previous ? 1.0 : 0.0;
    // A linear blend: at progress 0.5 the old and new pages each weigh 0.5 and every other dot 0;
    // at 1 only the current page weighs 1.
    return before + (now - before) * _progress;
}

// Weight 1 gives 22, weight 0 gives 8, and weight 0.5 gives 15.
qreal PageDots::dotWidth(int index) const { return dotSize + (currentWidth - dotSize) * _weight(index); }

QColor PageDots::dotColour(int index) const {
    const qreal t = _weight(index);
    const QColor& a = idleDot;
    const QColor& b = palette::brandBlue;
    // Each channel, alpha included, blends linearly from the idle grey to brand blue by the same
    // weight.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Room for every dot at 8 px plus a 4 px gap on each side, plus the pill's extra 14 px: 5 pages
// give 5 × 16 + 14 = 94 by 8.
QSize PageDots::sizeHint() const { return {_count * (dotSize + 2 * gap) + (currentWidth - dotSize), dotSize}; }

void PageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    qreal total = 0;
    for (int i = 0; i < _count; ++i) total += dotWidth(i) + 2 * gap;
    // The row is centred. During a slide the two changing widths always sum to 30, as at rest, so
    // the total does not move.
    qreal x = (width() - total) / 2;
    const qreal top = (height() - dotSize) / 2.0;
    for (int i = 0; i < _count; ++i) {
        x += gap;
        painter.setBrush(dotColour(i));
        painter.drawRoundedRect(QRectF(x, top, dotWidth(i), dotSize), dotSize / 2.0, dotSize / 2.0);
        x += dotWidth(i) + gap;
    }
}

// Announced as a one-based page over the count, so index 1 of 5 reads 2 / 5.
void PageDots::_updateAccessibleName() { setAccessibleName(QStringLiteral("%1 / %2").arg(_current + 1).arg(_count)); }

}  // namespace veltvpn
