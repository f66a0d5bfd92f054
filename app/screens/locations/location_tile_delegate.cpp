/*
 * Paints each row of the locations list as a rounded card built from its tile: background,
 * selection tint, hover veil and focus outline first, then the symbol, the trailing element, and
 * the title and city in the space left between them. cardRect and trailingRect hold the geometry
 * shared by painting and by the screen that repaints only the ring areas. sizeHint reserves the
 * card height plus the gaps. The pending ring's angle lives in the delegate and is advanced from
 * outside, so every pending row shows the same phase.
 */
#include "screens/locations/location_tile_delegate.h"

#include "screens/locations/location_list_model.h"
#include "theme/palette.h"
#include "views/icons.h"
#include "views/view_theme.h"

#include <QPainter>

namespace veltvpn {

namespace {

constexpr int oneLineHeight = 56;
constexpr int twoLineHeight = 72;
constexpr int padding = 16;
constexpr int leadingSize = 24;
// The symbol column is 34 px wide: the 24 px symbol plus room around it.
constexpr int leadingWidth = leadingSize + 10;
constexpr int spacing = 16;
constexpr int ringSize = 16;
constexpr int markSize = 24;

QFont sized(QFont font, int pixelSize, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Flags and ⚡ in colour: the emoji fonts come before the text font.
QFont symbolFont(const QFont& base) {
    QFont font = sized(base, leadingSize);
    font.setFamilies({QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji"), base.family()});
    return font;
}

const LocationTile& tileAt(const QModelIndex& index) {
    // Precondition: the index must come from a LocationListModel, since the cast is not checked.
    return static_cast<const LocationListModel*>(index.model())->tile(index.row());
}

}  // namespace

QRect LocationTileDelegate::cardRect(const QRect& itemRect, int row) {
    const int below = cardGap + (row == 0 ? autoRowGap : 0);
    // Row 0 loses 16 px at its bottom (8 + 8) and the other rows lose 8; each side loses 16.
    return itemRect.adjusted(sideMargin, 0, -sideMargin, -below);
}

QRect LocationTileDelegate::trailingRect(const QRect& itemRect, int row) {
    const QRect card = cardRect(itemRect, row);
    // A 24 px square whose right edge sits one padding inside the card's right edge, centred
    // vertically.
    return QRect(card.right() - padding - markSize + 1, card.center().y() - markSize / 2, markSize, markSize);
}

QSize LocationTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const LocationTile& tile = tileAt(index);
    const int card = tile.subtitle.isEmpty() ? oneLineHeight : twoLineHeight;
    // Example: a one-line location row asks for 56 + 8 = 64 px, a one-line row 0 for 72, and a
    // two-line location row for 80; the width hint is 2·16 + 200 = 232.
    return {2 * sideMargin + 200, card + cardGap + (index.row() == 0 ? autoRowGap : 0)};
}

void LocationTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LocationTile& tile = tileAt(index);
    const AppTheme& theme = themeOf(option.widget);
    const QColor muted = mutedColour(theme);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Opacity is set before anything is drawn, so a failed row's card, symbol and text all fade to
    // 0.4 together.
    painter->setOpacity(tile.opacity());

    // The card, tinted when chosen; a light veil under the pointer.
    const QRect card = cardRect(option.rect, index.row());
    const qreal radius = theme.cardRadius;
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme.cardBackground);
    painter->drawRoundedRect(QRectF(card), radius, radius);
    // The tint and the veil are drawn over the opaque card background, so they blend with it
    // rather than with the list behind.
    if (tile.selected) {
        QColor tint = palette::brandBlue;
        tint.setAlphaF(0.12);
        painter->setBrush(tint);
        painter->drawRoundedRect(QRectF(card), radius, radius);
    }
    if (option.state & QStyle::State_MouseOver) {
        QColor veil = theme.scheme.onSurface;
        veil.setAlphaF(0.05);
        painter->setBrush(veil);
        painter->drawRoundedRect(QRectF(card), radius, radius);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(theme.scheme.primary, 2));
        painter->setBrush(Qt::NoBrush);
        // Inset by 1 px so the 2 px pen stays inside the card.
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    // The symbol at the start.
    const QRect leading(card.left() + padding, card.top(), leadingWidth, card.height());
    painter->setFont(symbolFont(option.font));
    painter->setPen(theme.scheme.onSurface);
    painter->drawText(leading, Qt::AlignCenter, tile.leading);

    // The end of the row.
    const LocationTile::Trailing trailing = tile.trailing();
    int textRight = card.right() - padding;
    const QRect markBox = trailingRect(option.rect, index.row());
    using Kind = LocationTile::Trailing::Kind;
    switch (trailing.kind) {
    case Kind::nothing:
        break;
    case Kind::chosenMark:
        Icons::paint(*painter, Icon::checkCircle, QRectF(markBox), trailing.colour);
        textRight = markBox.left() - spacing;
        break;
    case Kind::pending: {
        // With sizes 24 and 16 the inset is 5 on each side, leaving a 14 px arc box. Angles are in
        // sixteenths of a degree, so the arc spans 270° and its start moves clockwise as the angle
        // grows.
        const qreal inset = (markSize - ringSize) / 2.0 + 1;
        painter->setPen(QPen(theme.scheme.primary, 2, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        painter->drawArc(QRectF(markBox).adjusted(inset, inset, -inset, -inset), -_spinAngle * 16, 270 * 16);
        textRight = markBox.left() - spacing;
        break;
    }
    case Kind::failed:
    case Kind::figure: {
        const QFont font = sized(option.font, 13, QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(trailing.colour.isValid() ? trailing.colour : muted);
        const int width = QFontMetrics(font).horizontalAdvance(trailing.text);
        // The figure is right-aligned to the card's padding edge and is only as wide as its text,
        // so the title's space shrinks as the figure grows.
        const QRect box(card.right() - padding - width + 1, card.top(), width, card.height());
        painter->drawText(box, Qt::AlignVCenter | Qt::AlignRight, trailing.text);
        textRight = box.left() - spacing;
        break;
    }
    }

    // Title and city between them, elided when long.
    const int textLeft = leading.right() + 1 + spacing;
    const int textWidth = std::max(0, textRight - textLeft);
    const QFont titleFont = sized(option.font, 16);
    const QFont subtitleFont = sized(option.font, 14);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    painter->setFont(titleFont);
    painter->setPen(theme.scheme.onSurface);
    if (tile.subtitle.isEmpty()) {
        painter->drawText(QRect(textLeft, card.top(), textWidth, card.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          titleMetrics.elidedText(tile.title, Qt::ElideRight, textWidth));
    } else {
        const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
        // The title, a 2 px gap and the city form one block centred vertically in the card.
        const int top = card.top() + (card.height() - block) / 2;
        painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          titleMetrics.elidedText(tile.title, Qt::ElideRight, textWidth));
        painter->setFont(subtitleFont);
        painter->setPen(muted);
        painter->drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, subtitleMetrics.elidedText(tile.subtitle, Qt::ElideRight, textWidth));
    }
    // Restores pen, brush, font and opacity, so the next row starts from the painter state the
    // view passed in.
    painter->restore();
}

}  // namespace veltvpn
