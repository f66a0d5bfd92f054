#pragma once

#include <QList>
#include <optional>
#include <QWidget>

class QVariantAnimation;

namespace veltvpn {

// Pages side by side, one shown at a time. Moves slide over 300 ms (ease-out); a horizontal drag,
// a sideways scroll or the arrow keys page as a gesture. `settled` reports each page it comes to rest on.
class Pager final : public QWidget {
    Q_OBJECT
public:
    static constexpr int slideMs = 300;

    explicit Pager(QWidget* parent = nullptr);

    void addPage(QWidget* page);
    int count() const { return static_cast<int>(_pages.size()); }
    int current() const { return _current; }
    // Slides to the page; out-of-range indices are clamped.
    void animateTo(int index);

Q_SIGNALS:
    void settled(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _place();
    void _settle();

    QList<QWidget*> _pages;
    QVariantAnimation* _slide;
    qreal _offset = 0;  // in pages: 1.5 is half way between the second and the third
    int _current = 0;
    std::optional<int> _dragStartX;
    qreal _dragStartOffset = 0;
};

}  // namespace veltvpn
