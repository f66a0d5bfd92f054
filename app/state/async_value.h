#pragma once

#include "base/run_guard.h"
#include "models/user_error.h"
#include "base/listeners.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace veltvpn {

// The result of an asynchronous computation, seen as loading, data or error.
// A newer computation always wins over an older one that finishes later.
template <class T>
class AsyncValue {
public:
    enum class Phase { loading, data, error };
    using Compute = std::function<QCoro::Task<T>()>;

    explicit AsyncValue(Compute compute) : _compute(std::move(compute)) {}
    ~AsyncValue() = default;
    AsyncValue(const AsyncValue&) = delete;
    AsyncValue& operator=(const AsyncValue&) = delete;

    Phase phase() const { return _phase; }
    bool isLoading() const { return _phase == Phase::loading; }
    // The last data, kept while a refresh is loading.
    const std::optional<T>& value() const { return _value; }
    std::exception_ptr error() const { return _error; }
    QString errorMessage() const { return errorText(_error); }

    // Data when the value has any and is not failed, otherwise nothing; never waits.
    std::optional<T> currentValueOrNothing() const {
        if (_phase == Phase::data) return _value;
        return std::nullopt;
    }

    Registration listen(std::function<void()> onChange) { return _listeners.add([onChange](const bool&) { onChange(); }); }

    // Starts the first computation, if none has run yet.
    void ensureStarted() {
        if (!_started) _run();
    }

    // Discards the value, recomputes at once and waits for the new value (rethrows its error).
    QCoro::Task<T> refresh() {
        auto done = _run();
        co_return co_await std::move(done);
    }

private:
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    QCoro::Task<T> _run() {
        _started = true;
        const int generation = ++_generation;
        _phase = Phase::loading;
        _listeners.notify(true);
        const RunToken guard = _lifetime.token();
        Outcome outcome;
        try {
            outcome.value = co_await _compute();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        if (!guard.stale() && generation == _generation) _publish(outcome);
        if (outcome.error) std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.value);
    }

    void _publish(const Outcome& outcome) {
        if (outcome.error) {
            _phase = Phase::error;
            _error = outcome.error;
        } else {
            _phase = Phase::data;
            _value = outcome.value;
            _error = nullptr;
        }
        _listeners.notify(true);
    }

    Compute _compute;
    Phase _phase = Phase::loading;
    std::optional<T> _value;
    std::exception_ptr _error;
    bool _started = false;
    int _generation = 0;
    Lifetime _lifetime;
    Listeners<bool> _listeners;
};

}  // namespace veltvpn
