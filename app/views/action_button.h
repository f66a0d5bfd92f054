#pragma once

#include "views/icons.h"

#include <QAbstractButton>

#include <optional>

namespace veltvpn {

class ProgressRing;

// A labelled button with a corner radius from the theme. Primary is filled in brand blue with white text
// (prominent), secondary is outlined, text is a plain text button. An optional glyph or progress ring
// sits before the label. A label too long for one line wraps and the button grows taller.
class ActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, text };

    ActionButton(Kind kind, const QString& text, QWidget* parent = nullptr);

    // The label is also the accessible name; an empty label (a ring alone) keeps the last name.
    void setLabel(const QString& text);
    void setLeadingIcon(std::optional<Icon> icon);
    // A spinning ring in place of the glyph while work runs; with an empty label the ring stands alone.
    void setBusy(bool busy, int ringDiameter = 18, qreal lineWidth = 2.0);

    Kind kind() const { return _kind; }
    bool isBusy() const { return _ring != nullptr; }
    std::optional<Icon> leadingIcon() const { return _icon; }
    // Fill and ink of the current state; the fill is transparent for secondary and text buttons.
    QColor fillColour() const;
    QColor inkColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int _padding() const;
    int _leadingWidth() const;
    QSizeF _textBlock(int buttonWidth) const;
    QRectF _contentRect() const;
    void _placeRing();

    Kind _kind;
    std::optional<Icon> _icon;
    ProgressRing* _ring = nullptr;
    bool _hovered = false;
};

}  // namespace veltvpn
