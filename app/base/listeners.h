/*
 * Holds each callback in a shared slot inside a shared vector; the Registration that add answers
 * reaches the vector only through a weak pointer, so cancelling after the Listeners is gone just
 * clears the slot's flag. notify calls a copy of the vector: a callback added during a pass is
 * first called on the next one, and the active flag keeps a slot removed during the pass from
 * being called.
 */
#pragma once

#include "base/registration.h"

#include <functional>
#include <memory>
#include <vector>

namespace veltvpn {

// An ordered list of callbacks that tolerates listeners added or removed while it notifies,
// and subscriptions that outlive the list.
template <class... Args>
class Listeners {
public:
    using Callback = std::function<void(const Args&...)>;

    Registration add(Callback callback) {
        auto slot = std::make_shared<Slot>(Slot{std::move(callback), true});
        _slots->push_back(slot);
        std::weak_ptr<std::vector<std::shared_ptr<Slot>>> weakSlots = _slots;
        return Registration([slot, weakSlots] {
            slot->active = false;
            if (auto list = weakSlots.lock()) std::erase(*list, slot);
        });
    }

    void notify(const Args&... args) const {
        const auto snapshot = *_slots;
        for (const auto& slot : snapshot) {
            if (slot->active) slot->callback(args...);
        }
    }

    bool empty() const { return _slots->empty(); }

private:
    struct Slot {
        Callback callback;
        bool active;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Slot>>> _slots =
        std::make_shared<std::vector<std::shared_ptr<Slot>>>();
};

}  // namespace veltvpn
