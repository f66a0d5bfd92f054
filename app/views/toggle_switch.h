#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace veltvpn {

// An on/off switch that shows a setting owned elsewhere: a click asks for the other value through
// changeRequested and moves nothing; the owner answers with setChecked, which slides the thumb.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int trackWidth = 52;
    static constexpr int trackHeight = 32;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {trackWidth, trackHeight}; }
    // 0 off … 1 on; between the two while the thumb slides.
    qreal position() const { return _position; }

Q_SIGNALS:
    void changeRequested(bool on);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _slideTo(bool on);

    QVariantAnimation* _slide;
    qreal _position = 0;
};

}  // namespace veltvpn
