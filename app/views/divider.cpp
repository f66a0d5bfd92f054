/*
 * Paints a one-pixel-high line across the full width in the theme's outlineVariant colour,
 * repainting with whatever theme the widget currently has.
 */
#include "views/divider.h"

#include "views/view_theme.h"

#include <QPainter>

namespace veltvpn {

// The fixed one-pixel height and the Expanding horizontal policy keep it a hairline that stretches
// to fill its row.
Divider::Divider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), themeOf(this).scheme.outlineVariant);
}

}  // namespace veltvpn
