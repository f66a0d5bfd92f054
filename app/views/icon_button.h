#pragma once

#include "views/icons.h"

#include <QAbstractButton>

#include <optional>

namespace veltvpn {

// A round 40 × 40 button showing one 24-pixel glyph (title-bar back and actions). Its tooltip is its
// visible text, so it is also its accessible name.
class IconButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 40;
    static constexpr int glyph = 24;

    IconButton(Icon icon, const QString& tooltip, QWidget* parent = nullptr);

    void setIcon(Icon icon);
    void setTooltipText(const QString& text);
    // Without a colour of its own the glyph takes the title-bar colour of the theme.
    void setColour(std::optional<QColor> colour);

    Icon icon() const { return _icon; }
    QColor colour() const;
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Icon _icon;
    std::optional<QColor> _colour;
    bool _hovered = false;
};

}  // namespace veltvpn
