#pragma once

#include <QFont>
#include <QLabel>

#include <optional>

namespace veltvpn {

// A label whose colour is a role of the current theme (or a fixed colour) and follows theme switches.
class ThemedLabel final : public QLabel {
    Q_OBJECT
public:
    enum class Tone { text, muted, titleBar };

    ThemedLabel(const QString& text, Tone tone, int pixelSize, QFont::Weight weight = QFont::Normal,
                QWidget* parent = nullptr);

    void setTone(Tone tone);
    // A fixed colour (danger red, accent teal) instead of the tone.
    void setColour(std::optional<QColor> colour);
    QColor colour() const;

protected:
    bool event(QEvent* event) override;

private:
    void _applyColour();

    Tone _tone;
    std::optional<QColor> _colour;
};

}  // namespace veltvpn
