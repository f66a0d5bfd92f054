#pragma once

#include <QString>

namespace veltvpn {

// The failure of a profile fetch for a subscription that has ended (the backend's 402, or an ended one),
// as the services write and compare it.
QString subscriptionExpiredText();

}  // namespace veltvpn
