#pragma once

#include <QWidget>

namespace veltvpn {

class AppGraph;

// Lives around every screen for the whole run, so links reach the application whatever is shown.
class DeepLinkHandler final : public QWidget {
    Q_OBJECT
public:
    DeepLinkHandler(AppGraph& graph, QWidget* child, QWidget* parent = nullptr);
};

}  // namespace veltvpn
