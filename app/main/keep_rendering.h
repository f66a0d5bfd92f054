#pragma once

#include <QWidget>

namespace veltvpn {

// Outermost wrapper of every screen. Published state is drawn at once because it installs the frame
// pump: a state change asks the window for a repaint whether it is shown or hidden in the tray
// (a hidden window repaints on show with the newest state). No display-rate redraw runs.
class KeepRendering final : public QWidget {
    Q_OBJECT
public:
    explicit KeepRendering(QWidget* child, QWidget* parent = nullptr);
    ~KeepRendering() override;

    int framesRequested() const { return _framesRequested; }

private:
    int _framesRequested = 0;
};

}  // namespace veltvpn
