#pragma once

#include <QColor>

namespace veltvpn {

// Relative luminance of an opaque colour, 0 (black) to 1 (white), as the accessibility guidelines define it.
double relativeLuminance(const QColor& colour);

// How far apart two opaque colours read, from 1 (the same) to 21 (black on white). Text wants 4.5, a large
// or bold label at least 3.
double contrastRatio(const QColor& a, const QColor& b);

// `over`, with its alpha, laid on the opaque `under`.
QColor composited(const QColor& over, const QColor& under);

}  // namespace veltvpn
