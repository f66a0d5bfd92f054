#pragma once

#include <QDateTime>

#include <chrono>

namespace veltvpn {

using Millis = std::chrono::milliseconds;

// "Now", for everything that compares against the wall clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace veltvpn
