#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace veltvpn {

// The keys of one JSON object, kept elsewhere (in a text, in a list of members) and known here by their
// number, for finding a repeated key in time linear in the number of keys. Open addressing over one flat
// table of eight-byte slots: nothing is allocated per key, the table of a large object stays small enough
// for the processor's cache, and the stored hash spares almost every comparison.
class KeyIndex {
public:
    // Adds key number `id`, whose text is `key`. When an equal key was added before, adds nothing and
    // answers that key's number. `keyOf(number)` gives the text of a key added earlier.
    template <class KeyOf>
    std::optional<std::size_t> add(std::string_view key, std::uint32_t id, const KeyOf& keyOf) {
        if ((_count + 1) * 4 > _slots.size() * 3) _grow();
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(key));
        const std::size_t mask = _slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = _slots[i];
            if (slot.id == _empty) {
                slot = Slot{hash, id};
                ++_count;
                return std::nullopt;
            }
            if (slot.hash == hash && keyOf(slot.id) == key) return slot.id;
        }
    }

    std::size_t size() const { return _count; }

private:
    static constexpr std::uint32_t _empty = static_cast<std::uint32_t>(-1);
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = _empty;
    };

    // Twice the size (a power of two), each key placed again by its stored hash.
    void _grow() {
        std::vector<Slot> old = std::move(_slots);
        _slots.assign(std::max<std::size_t>(old.size() * 2, 64), Slot{});
        const std::size_t mask = _slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id == _empty) continue;
            std::size_t i = slot.hash & mask;
            while (_slots[i].id != _empty) i = (i + 1) & mask;
            _slots[i] = slot;
        }
    }

    std::vector<Slot> _slots;
    std::size_t _count = 0;
};

}  // namespace veltvpn
