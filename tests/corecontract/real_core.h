#pragma once

#include <QString>

namespace veltvpn::test {

// The pinned sing-box built by scripts/build-core (at once when it is cached). Empty, with the script's
// words in `error`, when it cannot be had: a test of the real core then fails, it never skips.
QString realCorePath(QString* error = nullptr);

}  // namespace veltvpn::test
