#pragma once

#include <QStyledItemDelegate>

namespace veltvpn {

class LocationListModel;

// Paints the rows of the locations list as cards: a large symbol, title and city, and the row's end
// (check mark, latency or a small progress ring). Painting instead of a widget per row keeps a list of
// hundreds of locations cheap to build and to update.
class LocationTileDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int sideMargin = 16;
    static constexpr int cardGap = 8;
    // The small gap between the automatic row and the locations.
    static constexpr int autoRowGap = 8;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card of a row inside its item rectangle.
    static QRect cardRect(const QRect& itemRect, int row);
    // Where the row's progress ring is drawn, inside its item rectangle.
    static QRect trailingRect(const QRect& itemRect, int row);

    // The progress rings turn together; the list advances them while any is on screen.
    void advanceSpinner() { _spinAngle = (_spinAngle + 6) % 360; }

private:
    int _spinAngle = 0;
};

}  // namespace veltvpn
