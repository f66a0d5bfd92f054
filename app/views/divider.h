#pragma once

#include <QWidget>

namespace veltvpn {

// A thin horizontal line between groups of rows, in the theme's outline colour.
class Divider final : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace veltvpn
