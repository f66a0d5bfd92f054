/*
 * Keeps a stack of screens over one stacked layout. Replace, replaceAll, push and pop change the
 * list, then _show brings the new top in and emits currentChanged, and _discard removes the
 * screens that left. The list holds guarded pointers, so a screen deleted elsewhere reads as null.
 */
#include "main/navigator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QStackedLayout>

Q_LOGGING_CATEGORY(lcNavigator, "veltvpn.navigator")

namespace veltvpn {

Navigator::Navigator(QWidget* parent) : QWidget(parent), _layout(new QStackedLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
}

void Navigator::replace(QWidget* screen) {
    // On an empty stack nothing is taken, and _discard ignores the null.
    QWidget* old = _stack.isEmpty() ? nullptr : _stack.takeLast().data();
    _stack.append(screen);
    _show(screen);
    _discard(old);
}

void Navigator::replaceAll(QWidget* screen) {
    const auto old = std::exchange(_stack, {});
    _stack.append(screen);
    _show(screen);
    for (const auto& w : old) _discard(w);
}

void Navigator::push(QWidget* screen) {
    _stack.append(screen);
    _show(screen);
}

bool Navigator::pop() {
    if (!canPop()) return false;
    QWidget* old = _stack.takeLast();
    _show(current());
    _discard(old);
    return true;
}

QWidget* Navigator::current() const { return _stack.isEmpty() ? nullptr : _stack.last().data(); }

void Navigator::_show(QWidget* screen) {
    if (!screen) return;
    // Only a screen new to the layout gets the language event; one uncovered by pop was already
    // added and keeps its texts.
    if (_layout->indexOf(screen) < 0) {
        _layout->addWidget(screen);
        // Now inside the root, the screen can look up its language: let it set its texts.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(screen, &change);
        for (QWidget* child : screen->findChildren<QWidget*>()) QCoreApplication::sendEvent(child, &change);
    }
    _layout->setCurrentWidget(screen);
    qCDebug(lcNavigator).noquote() << "screen:" << screen->objectName();
    Q_EMIT currentChanged(screen);
}

void Navigator::_discard(QWidget* screen) {
    if (!screen) return;
    _layout->removeWidget(screen);
    screen->hide();
    // Hidden at once, deleted later by the event loop.
    screen->deleteLater();
}

}  // namespace veltvpn
