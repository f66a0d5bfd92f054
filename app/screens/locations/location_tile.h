#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace veltvpn {

// What one row of the locations list shows: the automatic choice or one location.
struct LocationTile {
    QString leading;   // the flag, or ⚡ for the automatic row
    QString title;
    QString subtitle;  // empty: a one-line row
    bool selected = false;
    bool showsLatency = false;
    std::optional<int> latency;  // absent: not measured yet; −1: the measurement failed

    struct Trailing {
        enum class Kind { nothing, chosenMark, pending, failed, figure };
        Kind kind = Kind::nothing;
        QString text;
        QColor colour;  // invalid: the theme's muted colour
    };

    // The element at the end of the row; the first rule that matches wins.
    Trailing trailing() const;
    // A failed location is dimmed as a whole.
    qreal opacity() const;

    bool operator==(const LocationTile&) const = default;
};

namespace latency_colours {
inline const QColor fast{0x35, 0xC7, 0x59};
inline const QColor fair{0xE6, 0xB8, 0x00};
inline const QColor slow{0xE6, 0x8A, 0x2E};
}  // namespace latency_colours

}  // namespace veltvpn
