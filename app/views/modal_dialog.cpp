/*
 * Puts a modal card over a host widget. A child scrim covers the host's whole rect and darkens it,
 * and it centres a card that holds an optional title, a body layout and a row of end-aligned
 * buttons. The scrim follows the host's resizes through an event filter. A button, Escape or a
 * press outside the card each leads to dismiss, which emits dismissed once and closes; the close
 * then deletes the widget.
 */
#include "views/modal_dialog.h"

#include "views/themed_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltvpn {

namespace {

// Over the application root (object name "veltRoot") where there is one, whether `over` lies inside it or
// is the window around it: there the theme's palette and style rules reach the dialog.
QWidget* hostFor(QWidget* over) {
    // Walks up from over first, so a widget inside the root finds it; then it searches below, for
    // a window holding the root. Failing both, the dialog sits directly on over.
    for (QWidget* w = over; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("veltRoot")) return w;
    if (auto* root = over->findChild<QWidget*>(QStringLiteral("veltRoot"))) return root;
    return over;
}

}  // namespace

// The constructor is private, so open is the way in; the dialog it returns is already shown and is
// a child of its host.
ModalDialog* ModalDialog::open(QWidget* over, const QString& title) { return new ModalDialog(hostFor(over), title); }

ModalDialog::ModalDialog(QWidget* over, const QString& title) : QWidget(over) {
    setObjectName(QStringLiteral("modalDialogScrim"));
    // With the close in dismiss, this makes the dialog delete itself, so callers must not delete
    // it or use its pointer after dismissal.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("modalDialogCard"));
    card->setProperty("card", true);
    // The card is as tall as its content; the scrim takes the rest.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _card = card;
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 20, 24, 16);
    cardLayout->setSpacing(12);
    if (!title.isEmpty()) {
        auto* heading = new ThemedLabel(title, ThemedLabel::Tone::text, 18, QFont::DemiBold, card);
        heading->setObjectName(QStringLiteral("modalDialogTitle"));
        heading->setWordWrap(true);
        // A title may come from the backend: shown as written, never as markup.
        heading->setTextFormat(Qt::PlainText);
        cardLayout->addWidget(heading);
        _title = heading;
    }
    _body = new QVBoxLayout();
    cardLayout->addLayout(_body);
    _buttons = new QHBoxLayout();
    // A stretch ahead of every button pushes the buttons added later to the end of the row.
    _buttons->addStretch();
    cardLayout->addLayout(_buttons);
    // Equal stretches above and below centre the card vertically; its Maximum policy keeps it from
    // growing into them.
    outer->addStretch();
    outer->addWidget(card);
    outer->addStretch();
    // Covers the host at once; later host resizes are tracked in eventFilter.
    setGeometry(over->rect());
    over->installEventFilter(this);
    // Showing, raising and focusing put the scrim above its siblings and ask for keyboard focus,
    // so Escape reaches keyPressEvent.
    show();
    raise();
    setFocus();
}

void ModalDialog::setTitleColour(const QColor& colour) {
    // Without a title no heading exists, and the colour is ignored.
    if (_title) _title->setColour(colour);
}

ThemedLabel* ModalDialog::addText(const QString& text, const QString& objectName) {
    auto* label = bodyText(text, objectName);
    _body->addWidget(label);
    return label;
}

ThemedLabel* ModalDialog::bodyText(const QString& text, const QString& objectName) {
    // No parent here: addText's layout reparents it, and a caller of bodyText places it itself.
    auto* label = new ThemedLabel(text, ThemedLabel::Tone::text, 14);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

void ModalDialog::addButton(const QString& text, std::function<void()> action, const QString& objectName,
                            bool prominent) {
    // Parented to the card before it joins the button row.
    auto* button = new QPushButton(text, _card);
    button->setFlat(!prominent);
    button->setProperty("filled", prominent);
    if (!objectName.isEmpty()) button->setObjectName(objectName);
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        auto act = action;  // this dialog is gone once dismissed
        dismiss();
        if (act) act();
    });
    _buttons->addWidget(button);
}

void ModalDialog::dismiss() {
    // The flag makes dismiss run once: a second call, such as Escape after a button, emits no
    // second dismissed.
    if (_closed) return;
    _closed = true;
    Q_EMIT dismissed();
    close();
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
    // Both the card's geometry and the press position are in the scrim's coordinates, so any press
    // on the dim area outside the card dismisses.
    if (!_card->geometry().contains(event->position().toPoint())) {
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ModalDialog::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the dialog as a click outside it does.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black at alpha 140 of 255, about 55 %, dims the host underneath; the card draws itself on
    // top.
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only the host's resizes matter here. Since the base filter does not stop the event, the host
    // still receives it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace veltvpn
