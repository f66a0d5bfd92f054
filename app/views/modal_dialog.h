#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;
class QHBoxLayout;

namespace veltvpn {

class ThemedLabel;

// A modal dialog drawn over the window on a dimmed scrim. A click outside the card dismisses it;
// a dialog button first closes the dialog, then acts.
class ModalDialog final : public QWidget {
    Q_OBJECT
public:
    // Shown at once over the given window content; deletes itself when closed.
    static ModalDialog* open(QWidget* over, const QString& title);

    QVBoxLayout* body() const { return _body; }
    // A title in a colour of meaning (a verdict) instead of the text colour.
    void setTitleColour(const QColor& colour);
    // A paragraph in the theme's text colour, added to the body.
    ThemedLabel* addText(const QString& text, const QString& objectName);
    // The same paragraph, for a caller that places it itself (inside a scroll area).
    static ThemedLabel* bodyText(const QString& text, const QString& objectName);
    // A prominent button is filled in the brand colour; the others are plain.
    void addButton(const QString& text, std::function<void()> action, const QString& objectName = {},
                   bool prominent = false);
    void dismiss();

Q_SIGNALS:
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalDialog(QWidget* over, const QString& title);

    QWidget* _card;
    ThemedLabel* _title = nullptr;
    QVBoxLayout* _body;
    QHBoxLayout* _buttons;
    bool _closed = false;
};

}  // namespace veltvpn
