/*
 * The screen service over Qt's screen list and cursor position.
 */
#pragma once

#include "platform/screen_info.h"

namespace veltvpn::host {

class QtScreenInfo final : public ScreenInfo {
public:
    QList<Display> displays() const override;
    QPoint pointerPosition() const override;
};

}  // namespace veltvpn::host
