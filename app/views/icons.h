#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <array>

class QPainter;
class QRectF;

namespace veltvpn {

// The interface's glyphs, drawn by the application itself: no font has to carry them.
enum class Icon {
    power,
    powerFilled,
    gear,
    globe,
    chevronRight,
    back,
    check,
    checkCircle,
    copy,
    refresh,
    verifiedUser,
    language,
    bolt,
    info,
    error,
    logout,
    send,
    lock,
    lockOpen,
    lockClock,
    openInNew,
    download,
    tap,
    bell,
    chart,
};

inline constexpr std::array allIcons{
    Icon::power,    Icon::powerFilled, Icon::gear,      Icon::globe,    Icon::chevronRight, Icon::back,
    Icon::check,    Icon::checkCircle, Icon::copy,      Icon::refresh,  Icon::verifiedUser, Icon::language,
    Icon::bolt,     Icon::info,        Icon::error,     Icon::logout,   Icon::send,         Icon::lock,
    Icon::lockOpen, Icon::lockClock,   Icon::openInNew, Icon::download, Icon::tap,
    Icon::bell,     Icon::chart,
};

class Icons {
public:
    // Paints the icon into the square box. The glyph is rasterised at the painter's device pixel ratio
    // and cached, so repeated paints are cheap and edges stay sharp at 1× and 2×.
    static void paint(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour);

    // The icon as a size × size logical-pixel image at the given device pixel ratio.
    static QPixmap pixmap(Icon icon, int size, const QColor& colour, qreal devicePixelRatio = 1.0);

    // For toolkit controls that take a QIcon: carries 1× and 2× images.
    static QIcon icon(Icon icon, int size, const QColor& colour);

    // A stable lower-case name, for object names and file names.
    static QString name(Icon icon);
};

}  // namespace veltvpn
