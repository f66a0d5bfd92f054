#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace veltvpn {

// The screen stack: a screen either replaces the current one or is opened on top of it with a way back.
// Screens below the top keep their state.
class Navigator final : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);

    // The current screen is discarded and leaves the history.
    void replace(QWidget* screen);
    // Every screen is discarded; the new one is the only one.
    void replaceAll(QWidget* screen);
    // Opened on top; pop() returns to the one below.
    void push(QWidget* screen);
    // False when there is nothing to go back to.
    bool pop();
    // Goes back from the screen only while it is the one shown: a late click on a screen already left
    // must not close the one under it.
    bool popIfCurrent(const QWidget* screen) { return isCurrent(screen) && pop(); }

    QWidget* current() const;
    int depth() const { return static_cast<int>(_stack.size()); }
    bool canPop() const { return _stack.size() > 1; }
    // True while the screen is the visible top of the stack.
    bool isCurrent(const QWidget* screen) const { return screen && screen == current(); }

Q_SIGNALS:
    void currentChanged(QWidget* screen);

private:
    void _show(QWidget* screen);
    void _discard(QWidget* screen);

    QStackedLayout* _layout;
    QList<QPointer<QWidget>> _stack;
};

}  // namespace veltvpn
