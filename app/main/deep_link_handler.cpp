#include "main/deep_link_handler.h"

#include "views/pass_through.h"

namespace veltvpn {

DeepLinkHandler::DeepLinkHandler(AppGraph&, QWidget* child, QWidget* parent) : QWidget(parent) { wrapChild(this, child); }

}  // namespace veltvpn
