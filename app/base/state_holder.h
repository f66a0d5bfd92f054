#pragma once

#include "base/listeners.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace veltvpn {

// Owns one immutable record, replaced whole; observers are told the previous and the new record.
template <class T>
class StateHolder {
public:
    using Listener = std::function<void(const T& previous, const T& next)>;

    explicit StateHolder(T initial) : _state(std::move(initial)) {}
    virtual ~StateHolder() = default;
    StateHolder(const StateHolder&) = delete;
    StateHolder& operator=(const StateHolder&) = delete;

    const T& state() const { return _state; }

    Registration listen(Listener listener) { return _listeners.add(std::move(listener)); }

    // Runs only when the selected part changes (compared with ==).
    template <class Selector, class R = std::decay_t<std::invoke_result_t<Selector, const T&>>>
    Registration listen(Selector selector, std::function<void(const R& previous, const R& next)> listener) {
        return _listeners.add([selector = std::move(selector), listener = std::move(listener)](
                                  const T& previous, const T& next) {
            R before = selector(previous);
            R after = selector(next);
            if (!(before == after)) listener(before, after);
        });
    }

protected:
    // Every call notifies, even with an equal record: records need not define equality.
    void setState(T next) {
        T previous = std::exchange(_state, std::move(next));
        _listeners.notify(previous, _state);
    }

private:
    T _state;
    Listeners<T, T> _listeners;
};

// A state holder without logic of its own: anyone may replace its value.
template <class T>
class SettableValue : public StateHolder<T> {
public:
    using StateHolder<T>::StateHolder;
    void set(T value) { this->setState(std::move(value)); }
};

}  // namespace veltvpn
