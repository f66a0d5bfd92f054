#pragma once

class QWidget;

namespace veltvpn {

// Lays the child out to fill the wrapper, for views that only add behaviour around a screen.
void wrapChild(QWidget* wrapper, QWidget* child);

}  // namespace veltvpn
