#pragma once

#include "base/registration.h"

#include <QObject>

class QWidget;

namespace veltvpn {

class AppGraph;

// Lets the work that waits for the start's first frame (state/first_frame.h) go once `root` has been
// painted and that frame is on its way to the screen, or after firstFrameWait at the latest. Lives as a
// child of the root.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWidget* root, AppGraph& graph);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _release();

    AppGraph& _graph;
    Registration _deadline;
    bool _released = false;
};

}  // namespace veltvpn
