#include "main/first_frame_watch.h"

#include "state/app_providers.h"
#include "state/first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace veltvpn {

FirstFrameWatch::FirstFrameWatch(QWidget* root, AppGraph& graph) : QObject(root), _graph(graph) {
    root->installEventFilter(this);
    _deadline = graph.read(timersProvider).after(firstFrameWait, [this] { _release(); });
}

bool FirstFrameWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // The painted frame is flushed to the screen as this paint pass ends: go on right after it.
        QTimer::singleShot(0, this, [this] { _release(); });
    }
    return false;
}

void FirstFrameWatch::_release() {
    if (!std::exchange(_released, true)) _graph.read(firstFrameProvider).set(true);
}

}  // namespace veltvpn
