#pragma once

#include "base/clock.h"
#include "base/registration.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>

namespace veltvpn {

// The longest wait a timer keeps (Qt's timers count milliseconds in an int, about 24.8 days);
// longer ones are cut to it.
inline constexpr Millis longestWait{2147483647};

// Every sleep, one-shot and periodic timer of the application goes through here,
// so tests can run them on a virtual clock.
class Timers {
public:
    virtual ~Timers() = default;
    // Runs once after the delay unless the returned handle is dropped first.
    virtual Registration after(Millis delay, std::function<void()> action) = 0;
    // Runs every interval until the returned handle is dropped.
    virtual Registration every(Millis interval, std::function<void()> action) = 0;

    // Resumes the awaiting coroutine after the delay.
    QCoro::Task<> sleep(Millis delay);
};

// QTimer-based timers on the current thread's event loop.
class QtTimers final : public Timers {
public:
    Registration after(Millis delay, std::function<void()> action) override;
    Registration every(Millis interval, std::function<void()> action) override;
};

}  // namespace veltvpn
