/*
 * Shows notices one at a time as an overlay child at the bottom of the parent. show queues a
 * message and starts showNext only when nothing is on screen. showNext takes the next message,
 * styles and places the overlay, and asks Timers to call it again after the message's duration,
 * which chains through the queue until it is empty and the overlay hides. A filter on the parent
 * re-places the overlay when the parent is resized.
 */
#include "views/transient_messages.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace veltvpn {

namespace {
constexpr int margin = 12;
const QColor defaultBackground(0x32, 0x36, 0x3D);
}  // namespace

TransientMessages::TransientMessages(Timers& timers, QWidget* overlayParent)
    : QWidget(overlayParent), _timers(timers), _label(new QLabel(this)) {
    setObjectName(QStringLiteral("transientMessage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(_label);
    _label->setWordWrap(true);
    _label->setObjectName(QStringLiteral("transientMessageText"));
    setAttribute(Qt::WA_StyledBackground);
    hide();
    overlayParent->installEventFilter(this);
}

void TransientMessages::show(const QString& text, Millis duration, const QColor& background) {
    // An invalid colour, the default argument, falls back to the dark default.
    _queue.enqueue(Message{text, duration, background.isValid() ? background : defaultBackground});
    // While one is shown, the new message waits for the timer chain to reach it.
    if (!_showing) showNext();
}

// Empty when nothing is shown.
QString TransientMessages::currentText() const { return _showing ? _label->text() : QString(); }

void TransientMessages::showNext() {
    if (_queue.isEmpty()) {
        _showing = false;
        hide();
        return;
    }
    const Message message = _queue.dequeue();
    _showing = true;
    _label->setText(message.text);
    setStyleSheet(QStringLiteral("QWidget#transientMessage { background: %1; border-radius: 10px; }"
                                 "QLabel { color: white; font-size: 14px; }")
                      .arg(message.background.name()));
    place();
    QWidget::show();
    raise();
    // When the time is up, showNext shows the following message or hides the overlay.
    _timer = _timers.after(message.duration, [this] { showNext(); });
}

void TransientMessages::place() {
    const QWidget* host = parentWidget();
    const int width = host->width() - 2 * margin;
    // The layout's 16 + 16 side margins come off: a 400 px host gives a 376 px overlay and a 344
    // px label.
    _label->setFixedWidth(std::max(0, width - 32));
    adjustSize();
    // Sits 12 px in from the left and 12 px above the host's bottom edge.
    setGeometry(margin, host->height() - height() - margin, width, height());
}

bool TransientMessages::eventFilter(QObject* watched, QEvent* event) {
    // Only while shown: a hidden overlay is placed anyway when the next message comes.
    if (watched == parentWidget() && event->type() == QEvent::Resize && _showing) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace veltvpn
