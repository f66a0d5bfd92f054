#pragma once

#include <QCoro/QCoroTask>

namespace veltvpn {

// Starts `task` without waiting for it. What it throws is logged with `what`: nobody awaits it, so
// QCoro would otherwise drop the failure without a trace.
void startDetached(QCoro::Task<> task, const char* what);

}  // namespace veltvpn
