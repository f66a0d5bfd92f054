#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace veltvpn::test {

// A call started now and looked at later (after the test advanced time or ran the event loop).
// `Started<>` is a call that answers nothing, such as a sign-out.
template <class T = void>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : _state(std::make_shared<State>()) { _run(std::move(task), _state); }

    bool done() const { return _state->done; }
    bool failed() const { return _state->error != nullptr; }
    std::exception_ptr error() const { return _state->error; }
    // The answer (none for a call without one); rethrows the call's error.
    decltype(auto) value() const {
        if (!_state->done) throw std::logic_error("the call has not finished yet");
        if (_state->error) std::rethrow_exception(_state->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*_state->value);
    }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
    };
    static QCoro::Task<> _run(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace();
            } else {
                state->value = co_await std::move(task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> _state;
};

// The answer of a call that must not wait (scripted fakes answer at once); a call still running
// fails the test with "has not finished yet" instead of hanging it.
template <class T>
T answerNow(QCoro::Task<T> task) {
    const Started<T> call(std::move(task));
    if constexpr (std::is_void_v<T>)
        call.value();
    else
        return call.value();
}

namespace detail {
template <class T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}
}  // namespace detail

// Runs the event loop until the task ends, then answers its value or rethrows its error
// (QCoro::waitFor alone never returns from a task that throws).
template <class T>
T finish(QCoro::Task<T> task) {
    auto outcome = QCoro::waitFor(detail::capture(std::move(task)));
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// Runs the event loop until the task ends and answers what it threw; null when it answered.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    return QCoro::waitFor(detail::capture(std::move(task))).error;
}

}  // namespace veltvpn::test
