/*
 * Gives the wrapper a vertical layout with no margins and no spacing; a null child leaves it
 * empty.
 */
#include "views/pass_through.h"

#include <QVBoxLayout>
#include <QWidget>

namespace veltvpn {

void wrapChild(QWidget* wrapper, QWidget* child) {
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

}  // namespace veltvpn
