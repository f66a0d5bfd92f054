/*
 * Wraps a one-shot cancel function; cancel swaps it out before calling it, so a second cancel,
 * destruction after cancel or a moved-from handle does nothing.
 */
#pragma once

#include <functional>
#include <utility>

namespace veltvpn {

// RAII handle of a listener or a timer: cancels on destruction.
class [[nodiscard]] Registration {
public:
    Registration() = default;
    explicit Registration(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Registration(Registration&& other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    Registration& operator=(Registration&& other) noexcept {
        if (this != &other) {
            // Assigning over a live registration cancels the old one first.
            cancel();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(_cancel, {})) c();
    }
    bool active() const { return static_cast<bool>(_cancel); }

private:
    std::function<void()> _cancel;
};

}  // namespace veltvpn
