#pragma once

#include <QWidget>

namespace veltvpn {

class AppGraph;

// Lives around every screen for the whole run; owns the tray icon and the close-to-tray behaviour.
class DesktopTray final : public QWidget {
    Q_OBJECT
public:
    DesktopTray(AppGraph& graph, QWidget* child, QWidget* parent = nullptr);
};

}  // namespace veltvpn
