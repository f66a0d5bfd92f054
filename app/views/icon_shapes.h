#pragma once

#include "views/icons.h"

#include <QList>
#include <QPainterPath>

namespace veltvpn {

// One glyph on a 24 × 24 grid, painted layer by layer: lines with a round pen, solid areas, and cuts
// that clear what the layers before them drew (a glyph knocked out of a disc).
struct IconShape {
    static constexpr qreal grid = 24.0;

    struct Layer {
        QPainterPath path;
        qreal strokeWidth = 0;  // 0: the path is filled
        bool cut = false;
    };
    QList<Layer> layers;

    void stroke(const QPainterPath& path, qreal width = 2.0) { layers.append({path, width, false}); }
    void fill(const QPainterPath& path) { layers.append({path, 0, false}); }
    void cutStroke(const QPainterPath& path, qreal width = 2.0) { layers.append({path, width, true}); }
    void cutFill(const QPainterPath& path) { layers.append({path, 0, true}); }
};

IconShape iconShape(Icon icon);

}  // namespace veltvpn
