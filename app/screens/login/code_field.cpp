#include "screens/login/code_field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace veltvpn {

CodeField::CodeField(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignCenter); }

void CodeField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // Qt draws the hint itself whenever it is not focused; only the focused, empty field needs it here.
    if (!hasFocus() || !text().isEmpty() || placeholderText().isEmpty()) return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                           .marginsRemoved(textMargins());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter,
                     fontMetrics().elidedText(placeholderText(), Qt::ElideRight, area.width()));
}

}  // namespace veltvpn
