/*
 * Draws the fixed 220 px round connect control and moves its colour between stages. setStage
 * updates the centre at once through _showCentre: ring visibility, ring colour, ring position and
 * accessible name. It then runs the fade, whose every value passes through _setColour to the glow
 * and a repaint, or sets the end colour directly when the button is hidden. paintEvent draws the
 * disc, its overlays, the glyph and the label, and _labelFont shrinks the label only when it would
 * cross the rim.
 */
#include "views/connect_button.h"

#include "l10n/app_localizations.h"
#include "theme/palette.h"
#include "views/glow_effect.h"
#include "views/icons.h"
#include "views/progress_ring.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace veltvpn {

namespace {

constexpr int glyphSize = 64;
constexpr int ringSize = 48;
constexpr qreal ringWidth = 3;
constexpr int labelGap = 12;
constexpr int labelPixels = 18;
constexpr int smallestLabelPixels = 12;
constexpr int labelInset = 12;
constexpr qreal glowBlur = 40;
constexpr qreal glowSpread = 4;
constexpr qreal glowOpacity = 0.45;

// Replaces the alpha rather than scaling it; paintEvent multiplies first where it wants a relative
// fade.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

}  // namespace

ConnectButton::ConnectButton(QWidget* parent)
    : QAbstractButton(parent),
      _fade(new QVariantAnimation(this)),
      _glow(new GlowEffect(diameter, glowBlur, glowSpread, this)),
      _ring(new ProgressRing(ringSize, ringWidth, Qt::white, this)) {
    setObjectName(QStringLiteral("connectButton"));
    setFixedSize(diameter, diameter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QFont font = this->font();
    font.setPixelSize(labelPixels);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setGraphicsEffect(_glow);
    _fade->setObjectName(QStringLiteral("colourAnimation"));
    _fade->setDuration(colourMs);
    connect(_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _setColour(value.value<QColor>()); });
    _ring->setObjectName(QStringLiteral("connectProgress"));
    // Clicks over the spinning ring still reach the button underneath.
    _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    _setColour(colourOf(_stage));
    _showCentre();
}

QColor ConnectButton::colourOf(Stage stage) {
    switch (stage) {
    case Stage::disconnected: return palette::brandBlue;
    case Stage::connecting:
    case Stage::reconnecting: return palette::warningAmber;
    case Stage::connected: return palette::accentTeal;
    case Stage::error: return palette::dangerRed;
    }
    return palette::brandBlue;
}

QColor ConnectButton::inkOf(Stage stage) {
    switch (stage) {
    case Stage::connecting:
    case Stage::reconnecting:
    case Stage::connected: return palette::darkBackground;
    case Stage::disconnected:
    case Stage::error: break;
    }
    return Qt::white;
}

void ConnectButton::setStage(Stage stage) {
    // A repeated stage returns here, so the same status arriving again never restarts the fade.
    if (stage == _stage) return;
    _stage = stage;
    // The centre and the label change at once; only the colours travel.
    _showCentre();
    // Stopping first leaves _colour wherever the running fade had reached, so the next fade starts
    // from the colour on screen instead of jumping.
    _fade->stop();
    if (isVisible()) {
        _fade->setStartValue(_colour);
        _fade->setEndValue(colourOf(stage));
        _fade->start();
    } else {
        // Nobody sees it: no animation, no timer.
        _setColour(colourOf(stage));
    }
}

QString ConnectButton::label() const {
    const AppLocalizations& texts = AppLocalizations::of(this);
    switch (_stage) {
    case Stage::disconnected: return texts.connect();
    case Stage::connecting: return texts.connecting();
    case Stage::connected: return texts.connected();
    case Stage::reconnecting: return texts.reconnecting();
    case Stage::error: return texts.error();
    }
    return {};
}

bool ConnectButton::showsProgress() const { return _stage == Stage::connecting || _stage == Stage::reconnecting; }

void ConnectButton::_setColour(const QColor& colour) {
    _colour = colour;
    _glow->setColour(withAlpha(colour, glowOpacity));
    update();
}

void ConnectButton::_showCentre() {
    // The ring lives only in the progress stages, so no timer runs in the others.
    _ring->setVisible(showsProgress());
    _ring->setColour(inkOf(_stage));
    const int labelHeight = fontMetrics().height();
    // Uses the same vertical centring as paintEvent, with the ring's height. With a 22 px label,
    // top = (220 - (48 + 12 + 22)) / 2 = 69.
    const int top = (diameter - (ringSize + labelGap + labelHeight)) / 2;
    _ring->move((diameter - ringSize) / 2, top);
    setAccessibleName(label());
    update();
}

void ConnectButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, diameter, diameter);
    QLinearGradient fill(circle.topLeft(), circle.bottomRight());
    fill.setColorAt(0, _colour);
    // The end stop keeps the hue but multiplies the current alpha by gradientEndOpacity, so an
    // opaque colour ends at 0.70 alpha.
    fill.setColorAt(1, withAlpha(_colour, _colour.alphaF() * gradientEndOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (isDown() || _hovered) {
        // A press darkens with a black wash and a hover alone lightens with a fainter white one;
        // the press wins when both hold.
        painter.setBrush(isDown() ? QColor(0, 0, 0, 28) : QColor(255, 255, 255, 18));
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(inkOf(_stage), 0.85), 3));
        painter.setBrush(Qt::NoBrush);
        // The focus ring is inset 6 px and uses the stage ink at 0.85 alpha, so it contrasts with
        // the disc as the label does.
        painter.drawEllipse(circle.adjusted(6, 6, -6, -6));
    }

    // Glyph (or the ring, a child view) with the label under it, centred together.
    const int centreHeight = showsProgress() ? ringSize : glyphSize;
    const int labelHeight = fontMetrics().height();
    const qreal top = (diameter - (centreHeight + labelGap + labelHeight)) / 2.0;
    // In the progress stages nothing is drawn in this slot; the ring child placed by _showCentre
    // fills it.
    if (!showsProgress()) {
        const Icon glyph = _stage == Stage::connected ? Icon::powerFilled : Icon::power;
        Icons::paint(painter, glyph, QRectF((diameter - glyphSize) / 2.0, top, glyphSize, glyphSize), inkOf(_stage));
    }
    painter.setPen(inkOf(_stage));
    const QRectF labelArea(0, top + centreHeight + labelGap, diameter, labelHeight);
    painter.setFont(_labelFont(labelArea));
    painter.drawText(labelArea, Qt::AlignCenter, label());
}

QFont ConnectButton::_labelFont(const QRectF& area) const {
    // A long label in a wide font could touch the rim: then, and only then, it is set smaller to fit.
    const qreal radius = diameter / 2.0;
    // The usable width is the circle's chord at whichever band edge lies farther from the centre,
    // less labelInset on each side. For example, with a 64 px glyph and a 22 px label the band
    // runs from 137 to 159, so offset = 49 from the 110 radius. The chord is 2·√(110² − 49²) ≈
    // 197, which leaves a room of about 173.
    const qreal offset = std::max(std::abs(area.top() - radius), std::abs(area.bottom() - radius));
    const qreal room = 2 * std::sqrt(std::max(0.0, radius * radius - offset * offset)) - 2 * labelInset;
    const int needed = fontMetrics().horizontalAdvance(label());
    QFont fitted = font();
    // Scales linearly by width. A 200 px label in 173 px of room becomes int(18 · 173 / 200) = 15
    // px, and smallestLabelPixels is the floor when the ratio would go lower.
    if (needed > room) fitted.setPixelSize(std::max(smallestLabelPixels, int(labelPixels * room / needed)));
    return fitted;
}

void ConnectButton::changeEvent(QEvent* event) {
    // A language change swaps the label text, so the ring placement and the accessible name are
    // redone before the base class sees the event.
    if (event->type() == QEvent::LanguageChange) _showCentre();
    QAbstractButton::changeEvent(event);
}

void ConnectButton::enterEvent(QEnterEvent* event) {
    // Hover is tracked by hand and only affects the overlay shading in paintEvent.
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ConnectButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace veltvpn
