/*
 * Wraps a screen and installs a frame pump that counts each call and asks the whole window to
 * repaint.
 */
#include "main/keep_rendering.h"

#include "state/pump_frame.h"
#include "views/pass_through.h"

#include <QPointer>

namespace veltvpn {

KeepRendering::KeepRendering(QWidget* child, QWidget* parent) : QWidget(parent) {
    wrapChild(this, child);
    QPointer<KeepRendering> self(this);
    setFramePump([self] {
        if (!self) return;
        ++self->_framesRequested;
        self->window()->update();
    });
}

// Removes the pump along with this wrapper.
KeepRendering::~KeepRendering() { setFramePump({}); }

}  // namespace veltvpn
