#pragma once

#include "views/icons.h"

#include <QWidget>

#include <optional>

namespace veltvpn {

// One glyph at a fixed size. Without a colour of its own it takes the theme's text colour, or the
// muted colour of subtitles.
class IconView final : public QWidget {
    Q_OBJECT
public:
    IconView(Icon icon, int size, QWidget* parent = nullptr);

    void setIcon(Icon icon);
    void setColour(std::optional<QColor> colour);
    void setMuted(bool muted);

    Icon icon() const { return _icon; }
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon _icon;
    std::optional<QColor> _colour;
    bool _muted = false;
};

}  // namespace veltvpn
