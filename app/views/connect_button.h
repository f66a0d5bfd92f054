#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace veltvpn {

class GlowEffect;
class ProgressRing;

// The large round connect control. Its look follows the connection stage: a circle with a diagonal
// gradient and a glow in the stage colour, which slides to a new stage colour over 300 ms; a power glyph
// (or a spinning ring while a connection is being made) and the stage label. It reacts in every stage.
class ConnectButton final : public QAbstractButton {
    Q_OBJECT
public:
    // In the order of the connection stages, so a stage converts by its index.
    enum class Stage { disconnected, connecting, connected, reconnecting, error };

    static constexpr int diameter = 220;
    static constexpr int colourMs = 300;
    // The disc fades toward its lower right corner to this opacity over the window.
    static constexpr qreal gradientEndOpacity = 0.70;

    explicit ConnectButton(QWidget* parent = nullptr);

    void setStage(Stage stage);
    Stage stage() const { return _stage; }

    static QColor colourOf(Stage stage);
    // The label, glyph and ring on the disc of the stage: white on the deep colours, dark on amber and teal,
    // so each reads at 3:1 or better.
    static QColor inkOf(Stage stage);
    // The colour drawn now: the stage colour, or on its way there.
    QColor currentColour() const { return _colour; }
    QString label() const;
    bool showsProgress() const;

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _setColour(const QColor& colour);
    void _showCentre();
    QFont _labelFont(const QRectF& area) const;

    Stage _stage = Stage::disconnected;
    QColor _colour;
    QVariantAnimation* _fade;
    GlowEffect* _glow;
    ProgressRing* _ring;
    bool _hovered = false;
};

}  // namespace veltvpn
