/*
 * Implements Timers on QTimer: after and every each start a QTimer on the heap whose Registration
 * stops and deletes it through a QPointer, so cancelling after a one-shot timer has fired and
 * deleted itself does nothing. sleep suspends the coroutine on a one-shot timer, and a delay of
 * zero or less does not suspend.
 */
#include "base/timers.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace veltvpn {

namespace {

struct SleepAwaiter {
    Timers& timers;
    Millis delay;
    // Lives in the coroutine frame while suspended, so destroying the frame cancels the timer.
    Registration timer;

    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> handle) {
        timer = timers.after(delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

Registration startTimer(Millis interval, bool once, std::function<void()> action) {
    auto* timer = new QTimer();
    timer->setSingleShot(once);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, once, action = std::move(action)] {
        if (once) timer->deleteLater();
        action();
    });
    // Clamped into 0..longestWait before the conversion to QTimer's int milliseconds.
    timer->start(static_cast<int>(std::clamp(interval, Millis(0), longestWait).count()));
    QPointer<QTimer> guard(timer);
    return Registration([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

}  // namespace

QCoro::Task<> Timers::sleep(Millis delay) {
    co_await SleepAwaiter{*this, delay, {}};
}

Registration QtTimers::after(Millis delay, std::function<void()> action) {
    return startTimer(delay, true, std::move(action));
}

Registration QtTimers::every(Millis interval, std::function<void()> action) {
    return startTimer(interval, false, std::move(action));
}

}  // namespace veltvpn
