/*
 * Keeps entries keyed by provider address. An entry is stored marked as building, so a re-entrant
 * lookup during its own build throws as a cycle. It joins the build order only once it is built,
 * and destruction disposes from the back of that order.
 */
#include "state/app_graph.h"

#include <algorithm>

namespace veltvpn {

AppGraph::~AppGraph() {
    while (!_order.empty()) _dispose(_order.back());
}

AppGraph::Entry* AppGraph::_find(const void* key) {
    auto it = _entries.find(key);
    if (it == _entries.end()) return nullptr;
    if (it->second->building)
        throw std::logic_error(std::string("dependency cycle through ") + it->second->name);
    return it->second.get();
}

AppGraph::Entry& AppGraph::_beginBuild(const void* key, const char* name) {
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    auto& ref = *entry;
    _entries.emplace(key, std::move(entry));
    return ref;
}

void AppGraph::_finishBuild(const void* key, Entry& entry, std::any object) {
    entry.object = std::move(object);
    entry.building = false;
    _order.push_back(key);
}

void AppGraph::_abandonBuild(const void* key) { _entries.erase(key); }

void AppGraph::_dispose(const void* key) {
    auto it = _entries.find(key);
    if (it == _entries.end()) return;
    // Taken out of the map first, so a disposer that looks this key up again finds nothing.
    std::unique_ptr<Entry> entry = std::move(it->second);
    _entries.erase(it);
    std::erase(_order, key);
    for (auto& action : entry->disposers) action();
    entry->object.reset();
}

void AppGraph::_release(const void* key) {
    auto it = _entries.find(key);
    if (it == _entries.end()) return;
    // Entries that are not auto-disposed stay alive at zero watchers.
    if (--it->second->watchers <= 0 && it->second->autoDispose) _dispose(key);
}

}  // namespace veltvpn
