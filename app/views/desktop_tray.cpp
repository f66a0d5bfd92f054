#include "views/desktop_tray.h"

#include "views/pass_through.h"

namespace veltvpn {

DesktopTray::DesktopTray(AppGraph&, QWidget* child, QWidget* parent) : QWidget(parent) { wrapChild(this, child); }

}  // namespace veltvpn
