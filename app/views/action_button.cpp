#include "views/action_button.h"

#include "theme/palette.h"
#include "views/progress_ring.h"
#include "views/view_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace veltvpn {

namespace {

constexpr int glyphSize = 18;
constexpr int glyphGap = 8;
constexpr int padding = 20;
constexpr int tallHeight = 48;
constexpr int textHeight = 40;

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

}  // namespace

ActionButton::ActionButton(Kind kind, const QString& text, QWidget* parent) : QAbstractButton(parent), _kind(kind) {
    setObjectName(QStringLiteral("actionButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setLabel(text);
}

void ActionButton::setLabel(const QString& text) {
    setText(text);
    if (!text.isEmpty()) setAccessibleName(text);
    _placeRing();
    updateGeometry();
    update();
}

void ActionButton::setLeadingIcon(std::optional<Icon> icon) {
    _icon = icon;
    updateGeometry();
    update();
}

void ActionButton::setBusy(bool busy, int ringDiameter, qreal lineWidth) {
    delete std::exchange(_ring, nullptr);
    if (busy) {
        _ring = new ProgressRing(ringDiameter, lineWidth, inkColour(), this);
        _ring->setObjectName(QStringLiteral("busyRing"));
        _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        _placeRing();
        _ring->show();
    }
    updateGeometry();
    update();
}

QColor ActionButton::fillColour() const {
    if (_kind != Kind::primary) return Qt::transparent;
    // A disabled primary button stays blue, so a white ring on it still reads.
    return isEnabled() ? palette::brandBlue : withAlpha(palette::brandBlue, 0.55);
}

QColor ActionButton::inkColour() const {
    if (_kind == Kind::primary) return isEnabled() ? QColor(Qt::white) : withAlpha(Qt::white, 0.8);
    const AppTheme& theme = themeOf(this);
    return isEnabled() ? theme.scheme.primary : withAlpha(theme.scheme.onSurface, 0.38);
}

int ActionButton::_leadingWidth() const {
    const int leading = _ring ? _ring->width() : (_icon ? glyphSize : 0);
    if (leading == 0) return 0;
    return text().isEmpty() ? leading : leading + glyphGap;
}

QSize ActionButton::sizeHint() const {
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    return {2 * padding + _leadingWidth() + textWidth, _kind == Kind::text ? textHeight : tallHeight};
}

QSize ActionButton::minimumSizeHint() const { return {2 * padding + _leadingWidth(), sizeHint().height()}; }

QRectF ActionButton::_contentRect() const {
    // Glyph and label together, centred; the label is cut short when the button is narrow.
    const int available = width() - 2 * padding - _leadingWidth();
    const int textWidth = text().isEmpty() ? 0 : std::min(fontMetrics().horizontalAdvance(text()), std::max(0, available));
    const qreal total = _leadingWidth() + textWidth;
    return {(width() - total) / 2.0, 0, total, qreal(height())};
}

void ActionButton::_placeRing() {
    if (!_ring) return;
    const QRectF content = _contentRect();
    _ring->move(qRound(content.left()), (height() - _ring->height()) / 2);
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = themeOf(this);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(theme.buttonRadius, area.height() / 2);
    const QColor ink = inkColour();

    painter.setPen(_kind == Kind::secondary ? QPen(isEnabled() ? theme.scheme.outline : withAlpha(theme.scheme.onSurface, 0.12), 1)
                                            : QPen(Qt::NoPen));
    painter.setBrush(fillColour());
    painter.drawRoundedRect(area, radius, radius);
    // Hover and press: a veil of the ink colour, as a state layer.
    if (isEnabled() && (isDown() || _hovered)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ink, isDown() ? 0.14 : 0.08));
        painter.drawRoundedRect(area, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(_kind == Kind::primary ? withAlpha(Qt::white, 0.8) : theme.scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }

    const QRectF content = _contentRect();
    qreal x = content.left();
    if (!_ring && _icon) {
        Icons::paint(painter, *_icon, QRectF(x, (height() - glyphSize) / 2.0, glyphSize, glyphSize), ink);
    }
    x += _leadingWidth();
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.setFont(font());
        const QRectF textArea(x, 0, content.right() - x, height());
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, qCeil(textArea.width())));
    }
}

void ActionButton::resizeEvent(QResizeEvent* event) {
    _placeRing();
    QAbstractButton::resizeEvent(event);
}

void ActionButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace veltvpn
