#pragma once

#include <QWidget>

class QVariantAnimation;

namespace veltvpn {

// A row of page dots: the current page's dot is a 22 × 8 brand-blue pill, the others 8 × 8 grey dots.
// A change of page slides size and colour over 250 ms.
class PageDots final : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotSize = 8;
    static constexpr int currentWidth = 22;
    static constexpr int gap = 4;  // on each side of every dot

    explicit PageDots(int count, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const { return _current; }
    int count() const { return _count; }
    // Width of each dot as drawn now, for tests and layout.
    qreal dotWidth(int index) const;
    QColor dotColour(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal _weight(int index) const;
    void _updateAccessibleName();

    int _count;
    int _current = 0;
    int _previous = 0;
    qreal _progress = 1;
    QVariantAnimation* _animation;
};

}  // namespace veltvpn
