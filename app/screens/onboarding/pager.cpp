/*
 * A horizontal pager that lays pages side by side, each at the pager's full size, shifted by a
 * fractional _offset counted in page widths. Drags, horizontal wheel turns, the arrow keys and
 * animateTo all move _offset, animateTo through a cubic ease-out animation, and _place repositions
 * the pages after each change. When the animation finishes, _settle rounds the offset to a whole
 * page and emits settled only if that page differs from _current.
 */
#include "screens/onboarding/pager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace veltvpn {

Pager::Pager(QWidget* parent) : QWidget(parent), _slide(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("pager"));
    setFocusPolicy(Qt::StrongFocus);
    _slide->setDuration(slideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _offset = value.toReal();
        _place();
    });
    connect(_slide, &QVariantAnimation::finished, this, &Pager::_settle);
}

void Pager::addPage(QWidget* page) {
    page->setParent(this);
    _pages.append(page);
    page->show();
    _place();
}

void Pager::animateTo(int index) {
    // Clamped to the existing pages; with no pages the target is 0.
    const int target = std::clamp(index, 0, std::max(0, count() - 1));
    _slide->stop();
    // Starting from the present _offset lets an interrupted slide or a released drag continue from
    // where the pages are.
    _slide->setStartValue(_offset);
    _slide->setEndValue(qreal(target));
    _slide->start();
}

void Pager::_settle() {
    const int page = static_cast<int>(std::lround(_offset));
    _offset = page;
    _place();
    if (page == _current) return;
    _current = page;
    Q_EMIT settled(page);
}

void Pager::_place() {
    for (int i = 0; i < count(); ++i) {
        // Example: width 400 and offset 0.5 put page 0 at x=-200, page 1 at 200 and page 2 at 600,
        // which is hidden because |2-0.5| is not below 1.
        const int x = static_cast<int>(std::lround((i - _offset) * width()));
        _pages[i]->setGeometry(x, 0, width(), height());
        _pages[i]->setVisible(std::abs(i - _offset) < 1.0);
    }
}

void Pager::resizeEvent(QResizeEvent*) { _place(); }

void Pager::mousePressEvent(QMouseEvent* event) {
    _slide->stop();
    // A press stops a running slide; the drag then starts from wherever the slide left the pages.
    _dragStartX = static_cast<int>(event->position().x());
    _dragStartOffset = _offset;
}

void Pager::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragStartX || width() <= 0) return;
    const qreal moved = (event->position().x() - *_dragStartX) / width();
    // Dragging left gives a negative moved and so a larger offset, clamped between the first and
    // last page.
    _offset = std::clamp(_dragStartOffset - moved, 0.0, qreal(std::max(0, count() - 1)));
    _place();
}

void Pager::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragStartX) return;
    const qreal moved = width() > 0 ? (event->position().x() - *_dragStartX) / width() : 0;
    _dragStartX.reset();
    // A fifth of the width is enough to turn the page.
    int target = static_cast<int>(std::lround(_dragStartOffset));
    if (moved < -0.2) ++target;
    if (moved > 0.2) --target;
    // Even an unchanged target is animated, so the pages slide back into line; animateTo clamps
    // targets past either end.
    animateTo(target);
}

void Pager::wheelEvent(QWheelEvent* event) {
    const int dx = event->angleDelta().x();
    // Small horizontal deltas, vertical-only turns and turns during a slide are ignored, so the
    // event can go on to the parent.
    if (std::abs(dx) < 60 || _slide->state() == QAbstractAnimation::Running) return event->ignore();
    // A negative dx moves one page forward, a positive one moves one page back.
    animateTo(_current + (dx < 0 ? 1 : -1));
}

void Pager::keyPressEvent(QKeyEvent* event) {
    // The arrows step from the settled page, not from the sliding offset.
    if (event->key() == Qt::Key_Right) return animateTo(_current + 1);
    if (event->key() == Qt::Key_Left) return animateTo(_current - 1);
    QWidget::keyPressEvent(event);
}

}  // namespace veltvpn
