#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace veltvpn {

// Lets at most `limit` coroutines hold a slot at a time; the others wait in order of arrival.
// Qt sends at most six requests to one host at once and queues the rest unsent, so a request's
// connect time-out would also count its time in that queue: taking a slot first keeps the time-outs
// for the request itself.
class RequestSlots {
    struct State {
        int free = 0;
        bool closed = false;
        std::deque<std::coroutine_handle<>> waiting;

        void release() {
            if (closed) return;
            if (waiting.empty()) {
                ++free;
                return;
            }
            // The slot passes straight to the longest waiter.
            const auto next = waiting.front();
            waiting.pop_front();
            next.resume();
        }
    };

public:
    // Held while its request runs. A refused one (false) means the slots went away meanwhile.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&& other) noexcept : _state(std::exchange(other._state, nullptr)) {}
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (_state) _state->release();
        }
        explicit operator bool() const { return _state != nullptr; }

    private:
        friend class RequestSlots;
        explicit Slot(std::shared_ptr<State> state) : _state(std::move(state)) {}
        std::shared_ptr<State> _state;
    };

    explicit RequestSlots(int limit) : _state(std::make_shared<State>()) { _state->free = limit; }
    // Every waiting coroutine resumes with a refused slot.
    ~RequestSlots() {
        _state->closed = true;
        auto waiting = std::exchange(_state->waiting, {});
        for (const auto handle : waiting) handle.resume();
    }
    RequestSlots(const RequestSlots&) = delete;
    RequestSlots& operator=(const RequestSlots&) = delete;

    // `co_await slots.acquire()` answers a Slot once one is free.
    auto acquire() {
        struct Acquire {
            std::shared_ptr<State> state;
            bool await_ready() const {
                if (state->closed) return true;
                if (state->free == 0) return false;
                --state->free;
                return true;
            }
            void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
            Slot await_resume() { return state->closed ? Slot() : Slot(state); }
        };
        return Acquire{_state};
    }

    int waiting() const { return static_cast<int>(_state->waiting.size()); }

private:
    std::shared_ptr<State> _state;
};

}  // namespace veltvpn
