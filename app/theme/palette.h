#pragma once

#include <QColor>

namespace veltvpn::palette {

// These colours carry meaning: idle, protected, in progress, failure.
inline const QColor brandBlue{0x2E, 0x6B, 0xFF};
inline const QColor accentTeal{0x00, 0xC2, 0xA8};
inline const QColor warningAmber{0xFF, 0xB0, 0x20};
inline const QColor dangerRed{0xFF, 0x4D, 0x5E};
inline const QColor darkBackground{0x0E, 0x11, 0x16};
inline const QColor darkCard{0x16, 0x1B, 0x22};
inline const QColor lightBackground{0xF5, 0xF7, 0xFB};

}  // namespace veltvpn::palette
