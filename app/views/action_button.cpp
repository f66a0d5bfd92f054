/*
 * Paints a button of three kinds: primary (filled with the fixed brand fill), secondary (outlined)
 * and text (no outline, narrower padding). The label can wrap, so the button reports height for
 * width; _textBlock measures the label, _leadingWidth reserves room for an icon or busy ring, and
 * _contentRect centres both for sizing, ring placement and painting.
 */
#include "views/action_button.h"

#include "theme/palette.h"
#include "theme/primary_button.h"
#include "views/progress_ring.h"
#include "views/view_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace veltvpn {

namespace {

constexpr int glyphSize = 18;
constexpr int glyphGap = 8;
constexpr int padding = 20;
constexpr int textPadding = 12;  // a text button has no outline to keep the label away from
constexpr int tallHeight = 48;
constexpr int textHeight = 40;
constexpr int wrappedPadding = 12;

// Scales the existing alpha, so a colour that is already translucent gets fainter still.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

}  // namespace

ActionButton::ActionButton(Kind kind, const QString& text, QWidget* parent) : QAbstractButton(parent), _kind(kind) {
    setObjectName(QStringLiteral("actionButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Fixed vertically but height-for-width, so layouts ask heightForWidth once a wrapped label
    // needs more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setLabel(text);
}

void ActionButton::setLabel(const QString& text) {
    setText(text);
    // An empty label keeps the previous accessible name.
    if (!text.isEmpty()) setAccessibleName(text);
    // The ring sits at the content's left edge, which moves with the label's width.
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
    // Any earlier ring is deleted first, so repeated calls never leave two rings.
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
    return isEnabled() ? primary_button::fill
                       : withAlpha(primary_button::fill, primary_button::disabledFillAlpha);
}

QColor ActionButton::inkColour() const {
    if (_kind == Kind::primary)
        return isEnabled() ? primary_button::ink
                           : withAlpha(primary_button::ink, primary_button::disabledInkAlpha);
    const AppTheme& theme = themeOf(this);
    // Disabled ink of secondary and text buttons is onSurface at 38% of its alpha.
    return isEnabled() ? theme.scheme.primary : withAlpha(theme.scheme.onSurface, 0.38);
}

int ActionButton::_leadingWidth() const {
    // A ring takes the place of the icon; the gap is added only when a label follows. Example:
    // icon and label give 18 + 8 = 26.
    const int leading = _ring ? _ring->width() : (_icon ? glyphSize : 0);
    if (leading == 0) return 0;
    return text().isEmpty() ? leading : leading + glyphGap;
}

QSizeF ActionButton::_textBlock(int buttonWidth) const {
    // One line when the label fits; otherwise it wraps at words and the button grows taller.
    if (text().isEmpty()) return {};
    const QFontMetricsF metrics(font());
    // Example: a primary button 200 wide with an icon leaves 200 - 40 - 26 = 134 px, so a label
    // 150 px long wraps. Room never drops below 1.
    const qreal room = std::max(1.0, buttonWidth - 2.0 * _padding() - _leadingWidth());
    const qreal oneLine = metrics.horizontalAdvance(text());
    if (oneLine <= room) return {oneLine, metrics.height()};
    const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, room, 10000), Qt::TextWordWrap, text());
    // Word wrapping may leave the widest line narrower than the room, so the smaller width is used
    // for centring.
    return {std::min(room, wrapped.width()), wrapped.height()};
}

QSize ActionButton::sizeHint() const {
    const int textWidth = text().isEmpty() ? 0 : qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
    // The width asked for is always the one-line width; WA_Resized is set once the widget has been
    // sized, and before that the height is the one-line height.
    const int oneLineWidth = 2 * _padding() + _leadingWidth() + textWidth;
    // Once laid out, the height is the one the given width needs, so a wrapped label gets its room.
    return {oneLineWidth, heightForWidth(width() > 0 && testAttribute(Qt::WA_Resized) ? width() : oneLineWidth)};
}

// The minimum width reserves no room for text, letting layouts squeeze the label into more lines;
// the height is the preferred one.
QSize ActionButton::minimumSizeHint() const { return {2 * _padding() + _leadingWidth(), sizeHint().height()}; }

int ActionButton::_padding() const { return _kind == Kind::text ? textPadding : padding; }

int ActionButton::heightForWidth(int width) const {
    const int oneLine = _kind == Kind::text ? textHeight : tallHeight;
    return std::max(oneLine, qCeil(_textBlock(width).height()) + 2 * wrappedPadding);
}

QRectF ActionButton::_contentRect() const {
    // Glyph and label together, centred.
    const QSizeF block = _textBlock(width());
    const qreal total = _leadingWidth() + block.width();
    return {(width() - total) / 2.0, (height() - block.height()) / 2.0, total, block.height()};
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
    // Half a pixel in from each edge, so the 1 px outline falls on whole pixels.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the height, so a short button becomes a pill.
    const qreal radius = std::min<qreal>(theme.buttonRadius, area.height() / 2);
    const QColor ink = inkColour();

    painter.setPen(_kind == Kind::secondary
                       ? QPen(isEnabled() ? theme.scheme.outline : withAlpha(theme.scheme.onSurface, 0.12), 1)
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
        // The focus ring is drawn 1.5 px inside, in white at 80% on the blue fill, otherwise in
        // the primary colour.
        painter.setPen(QPen(_kind == Kind::primary ? withAlpha(Qt::white, 0.8) : theme.scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }

    const QRectF content = _contentRect();
    qreal x = content.left();
    // While busy, the ring stands where the icon would be, so the icon is not painted.
    if (!_ring && _icon) {
        Icons::paint(painter, *_icon, QRectF(x, (height() - glyphSize) / 2.0, glyphSize, glyphSize), ink);
    }
    x += _leadingWidth();
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.setFont(font());
        // A pixel of slack: the block is measured in fractions, drawing must not wrap it again.
        const QRectF textArea(x, content.top(), content.right() - x + 1, content.height());
        painter.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
}

void ActionButton::resizeEvent(QResizeEvent* event) {
    _placeRing();
    // A width change can change the wrapped height, so the layout is told to ask again.
    if (heightForWidth(width()) != height()) updateGeometry();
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
