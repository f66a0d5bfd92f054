#pragma once

#include <QDateTime>

#include <chrono>

namespace veltvpn {

using Millis = std::chrono::milliseconds;

// "Now", for everything that compares against the wall clock, and a steady count for measuring how
// long something took (the wall clock may step, e.g. after a wake).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual Millis steady() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    Millis steady() const override {
        return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace veltvpn
