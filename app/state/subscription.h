/*
 * Move-only owner of one cancel callback, which runs at most once: on cancel, on destruction, or
 * when a move-assignment replaces it.
 */
#pragma once

#include <functional>
#include <utility>

namespace veltvpn {

// RAII handle of a listener or a timer: cancels on destruction.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            // The entry held so far is cancelled before taking over the other's.
            cancel();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        // The callback is cleared before it runs, so a cancel reached from inside it finds nothing
        // to call.
        if (auto c = std::exchange(_cancel, {})) c();
    }
    bool active() const { return static_cast<bool>(_cancel); }

private:
    std::function<void()> _cancel;
};

}  // namespace veltvpn
