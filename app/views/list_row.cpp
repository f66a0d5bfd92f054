/*
 * Builds a clickable settings row as a button. A horizontal layout holds an optional leading view
 * at index 0, a stretching column with the title and subtitle, and an optional trailing view
 * appended at the end. Title, subtitle and switch changes each resync the row's accessible name
 * and description from the labels, and a trailing switch is named after the title. The row paints
 * its own hover, press and focus feedback only while interactive; a passive row also refuses hits,
 * so it emits no clicks.
 */
#include "views/list_row.h"

#include "views/icon_view.h"
#include "views/themed_label.h"
#include "views/toggle_switch.h"
#include "views/view_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace veltvpn {

namespace {

constexpr int glyphSize = 24;
// Minimum row height with the title alone; 72 applies once a subtitle is shown, and setSubtitle
// picks between them.
constexpr int oneLineHeight = 56;
constexpr int twoLineHeight = 72;

}  // namespace

ListRow::ListRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent),
      _row(new QHBoxLayout(this)),
      _title(new ThemedLabel(title, ThemedLabel::Tone::text, 16, QFont::Normal, this)),
      _subtitle(new ThemedLabel({}, ThemedLabel::Tone::muted, 14, QFont::Normal, this)) {
    setObjectName(QStringLiteral("listRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _row->setContentsMargins(16, 8, 16, 8);
    _row->setSpacing(16);
    _title->setObjectName(QStringLiteral("rowTitle"));
    _subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    // The Ignored horizontal policy lets long text wrap to the width the row gives it, instead of
    // widening the row to the text's one-line length.
    for (QLabel* label : {static_cast<QLabel*>(_title), static_cast<QLabel*>(_subtitle)}) {
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // Stretches above and below centre the text block vertically when the row is taller than its
    // text, as at the 56 or 72 px minimum.
    texts->addStretch();
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    texts->addStretch();
    // Stretch factor 1 gives the text column all spare width, so the leading and trailing views
    // keep their natural size.
    _row->addLayout(texts, 1);
    // Routed through setSubtitle so that an empty subtitle hides its label and sets the 56 px
    // minimum rather than 72.
    setSubtitle(subtitle);
    _syncAccessibility();
}

void ListRow::setTitle(const QString& title) {
    _title->setText(title);
    _syncAccessibility();
}

void ListRow::setSubtitle(const QString& subtitle) {
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    setMinimumHeight(subtitle.isEmpty() ? oneLineHeight : twoLineHeight);
    _syncAccessibility();
}

void ListRow::setTitleColour(std::optional<QColor> colour) { _title->setColour(std::move(colour)); }

void ListRow::setLeadingIcon(Icon icon, std::optional<QColor> colour) {
    // Made without a parent; the layout insert in setLeading reparents it to the row.
    auto* view = new IconView(icon, glyphSize);
    view->setMuted(true);
    view->setColour(std::move(colour));
    setLeading(view);
}

void ListRow::setLeadingText(const QString& text, int pixelSize) {
    auto* label = new ThemedLabel(text, ThemedLabel::Tone::text, pixelSize);
    label->setObjectName(QStringLiteral("rowLeadingText"));
    // Flags and symbols such as ⚡ in colour: the emoji fonts come before the text font.
    QFont font = label->font();
    font.setFamilies({QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji"), font.family()});
    label->setFont(font);
    // One width for every row, so titles line up whatever the symbol.
    label->setFixedWidth(pixelSize + 10);
    label->setAlignment(Qt::AlignCenter);
    setLeading(label);
}

void ListRow::setLeading(QWidget* view) {
    // The old view is deleted here, so a view handed in earlier must not be used once it has been
    // replaced; null only removes.
    delete std::exchange(_leading, view);
    // Index 0 keeps the leading view before the text column, whatever was added first.
    if (view) _row->insertWidget(0, view, 0, Qt::AlignVCenter);
}

void ListRow::showChevron() {
    auto* chevron = new IconView(Icon::chevronRight, glyphSize);
    chevron->setObjectName(QStringLiteral("rowChevron"));
    chevron->setMuted(true);
    setTrailing(chevron);
}

void ListRow::setTrailing(QWidget* view) {
    delete std::exchange(_trailing, view);
    // Appended after the text column, so it sits at the far end of the row.
    if (view) _row->addWidget(view, 0, Qt::AlignVCenter);
}

ToggleSwitch* ListRow::addSwitch() {
    auto* toggle = new ToggleSwitch();
    setTrailing(toggle);
    // A row click does not flip the switch itself: it emits changeRequested with the opposite of
    // the current state and leaves the owner to set it. The switch is the connection's context, so
    // the link ends when a later setTrailing deletes the switch.
    connect(this, &QAbstractButton::clicked, toggle,
            [toggle] { Q_EMIT toggle->changeRequested(!toggle->isChecked()); });
    // Resync now so that the new switch takes the title as its accessible name.
    _syncAccessibility();
    return toggle;
}

void ListRow::setInteractive(bool interactive) {
    _interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A passive row leaves the tab order, and since hitButton refuses it, it gives no clicks;
    // update repaints to clear any hover or focus drawing.
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    update();
}

QString ListRow::title() const { return _title->text(); }
QString ListRow::subtitle() const { return _subtitle->text(); }

// Refusing the hit keeps a passive row from being pressed, so it emits neither pressed nor
// clicked.
bool ListRow::hitButton(const QPoint& pos) const { return _interactive && QAbstractButton::hitButton(pos); }

void ListRow::paintEvent(QPaintEvent*) {
    // A passive row draws nothing of its own; its child labels and views still paint.
    if (!_interactive) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = themeOf(this);
    const qreal radius = theme.cardRadius;
    if (isDown() || _hovered) {
        QColor veil = theme.scheme.onSurface;
        // The veil uses the theme's text colour: 10 % opacity while pressed, 5 % while only
        // hovered.
        veil.setAlphaF(isDown() ? 0.10 : 0.05);
        painter.setPen(Qt::NoPen);
        painter.setBrush(veil);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(theme.scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 px with a radius 1 smaller, so the 2 px pen stays inside the widget and
        // follows the same corner curve as the veil.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

void ListRow::enterEvent(QEnterEvent* event) {
    // Hover registers only on an interactive row, so a passive row never shows the veil.
    _hovered = _interactive;
    update();
    QAbstractButton::enterEvent(event);
}

void ListRow::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ListRow::_syncAccessibility() {
    setAccessibleName(_title->text());
    setAccessibleDescription(_subtitle->text());
    // A switch shows no text of its own: it is named by its row.
    if (auto* toggle = qobject_cast<ToggleSwitch*>(_trailing)) toggle->setAccessibleName(_title->text());
}

}  // namespace veltvpn
