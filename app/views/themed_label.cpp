#include "views/themed_label.h"

#include "views/view_theme.h"

#include <QEvent>

namespace veltvpn {

ThemedLabel::ThemedLabel(const QString& text, Tone tone, int pixelSize, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent), _tone(tone) {
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    setFont(font);
    // Inside a button a label would take the button's text role; this one always draws in its own colour.
    setForegroundRole(QPalette::WindowText);
    _applyColour();
}

void ThemedLabel::setTone(Tone tone) {
    _tone = tone;
    _applyColour();
}

void ThemedLabel::setColour(std::optional<QColor> colour) {
    _colour = std::move(colour);
    _applyColour();
}

QColor ThemedLabel::colour() const {
    if (_colour) return *_colour;
    const AppTheme& theme = themeOf(this);
    switch (_tone) {
    case Tone::muted: return mutedColour(theme);
    case Tone::titleBar: return theme.titleBarForeground;
    case Tone::text: break;
    }
    return theme.scheme.onSurface;
}

bool ThemedLabel::event(QEvent* event) {
    // The theme is found through the parents, which are complete only once the label is shown; a theme
    // switch restyles every view.
    const QEvent::Type type = event->type();
    const bool result = QLabel::event(event);
    if (type == QEvent::Show || type == QEvent::ParentChange || type == QEvent::StyleChange ||
        type == QEvent::PaletteChange)
        _applyColour();
    return result;
}

void ThemedLabel::_applyColour() {
    const QColor wanted = colour();
    if (palette().isBrushSet(QPalette::Active, QPalette::WindowText) && palette().color(QPalette::WindowText) == wanted)
        return;
    // Only the text colour is set here; the window colour, which tells the theme, stays inherited.
    QPalette own;
    own.setColor(QPalette::WindowText, wanted);
    setPalette(own);
}

}  // namespace veltvpn
