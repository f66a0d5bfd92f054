#pragma once

#include "state/async_value.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace veltvpn {

class AppGraph;
class PlatformRegistry;

// What a builder gets: reads other entries and registers disposal actions.
// Coroutine builders must take what they need from it before their first co_await:
// an auto-disposed entry and its handle may be gone when they resume.
class GraphHandle {
public:
    GraphHandle(AppGraph& graph, std::vector<std::function<void()>>& disposers)
        : _graph(graph), _disposers(disposers) {}
    AppGraph& graph() const { return _graph; }
    void onDispose(std::function<void()> action) { _disposers.push_back(std::move(action)); }

private:
    AppGraph& _graph;
    std::vector<std::function<void()>>& _disposers;
};

// A lazy singleton or state holder: built on first read, kept for the life of the graph.
template <class T>
struct Provider {
    const char* name;
    std::function<std::unique_ptr<T>(GraphHandle&)> build;
};

// An async value; auto-disposed ones live while at least one watch holds them.
template <class T>
struct AsyncProvider {
    const char* name;
    bool autoDispose;
    std::function<QCoro::Task<T>(GraphHandle&)> compute;
};

template <class T>
class AsyncWatch;

// The composition root: builds every entry once, on first use, and tears them down in reverse order.
class AppGraph {
public:
    explicit AppGraph(PlatformRegistry& platform) : _platform(platform) {}
    ~AppGraph();
    AppGraph(const AppGraph&) = delete;
    AppGraph& operator=(const AppGraph&) = delete;

    PlatformRegistry& platform() const { return _platform; }

    template <class T>
    T& read(const Provider<T>& provider) {
        if (auto* entry = _find(&provider)) return *std::any_cast<std::shared_ptr<T>>(entry->object);
        auto& entry = _beginBuild(&provider, provider.name);
        GraphHandle handle(*this, entry.disposers);
        std::shared_ptr<T> object;
        try {
            object = _buildWith(provider, handle);
        } catch (...) {
            _abandonBuild(&provider);
            throw;
        }
        _finishBuild(&provider, entry, std::any(object));
        return *object;
    }

    // A kept async value, or a started auto-disposed one that stays alive until the caller drops it
    // as part of a watch. Computation starts on first access.
    template <class T>
    AsyncWatch<T> watch(const AsyncProvider<T>& provider);

    template <class T>
    AsyncValue<T>& read(const AsyncProvider<T>& provider);

    // Recomputes and waits; builds the entry for the duration when nobody watches it.
    template <class T>
    QCoro::Task<T> refresh(const AsyncProvider<T>& provider);

    // Never builds and never waits.
    template <class T>
    std::optional<T> currentValueOrNothing(const AsyncProvider<T>& provider) {
        if (auto* entry = _find(&provider)) return _asyncOf<T>(*entry).currentValueOrNothing();
        return std::nullopt;
    }

    // The last data, kept while a refresh loads and after it failed; never builds, never waits.
    template <class T>
    std::optional<T> lastValueOrNothing(const AsyncProvider<T>& provider) {
        if (auto* entry = _find(&provider)) return _asyncOf<T>(*entry).value();
        return std::nullopt;
    }

    bool isAlive(const void* provider) const { return _entries.contains(provider); }

    // Test seam: replace an entry's builder before first use.
    template <class T>
    void overrideWith(const Provider<T>& provider,
                      std::type_identity_t<std::function<std::unique_ptr<T>(GraphHandle&)>> build) {
        _overrides[&provider] = std::any(std::move(build));
    }
    template <class T>
    void overrideWith(const AsyncProvider<T>& provider,
                      std::type_identity_t<std::function<QCoro::Task<T>(GraphHandle&)>> compute) {
        _overrides[&provider] = std::any(std::move(compute));
    }

private:
    template <class T>
    friend class AsyncWatch;

    // Like watch, without starting a computation.
    template <class T>
    AsyncWatch<T> _hold(const AsyncProvider<T>& provider);

    struct Entry {
        const char* name = "";
        std::any object;  // std::shared_ptr<T>
        std::vector<std::function<void()>> disposers;
        bool building = true;
        int watchers = 0;
        bool autoDispose = false;
    };

    Entry* _find(const void* key);
    Entry& _beginBuild(const void* key, const char* name);
    void _finishBuild(const void* key, Entry& entry, std::any object);
    void _abandonBuild(const void* key);
    void _dispose(const void* key);
    void _release(const void* key);

    template <class T>
    std::shared_ptr<T> _buildWith(const Provider<T>& provider, GraphHandle& handle) {
        auto it = _overrides.find(&provider);
        auto build = it != _overrides.end()
                         ? std::any_cast<std::function<std::unique_ptr<T>(GraphHandle&)>>(it->second)
                         : provider.build;
        return std::shared_ptr<T>(build(handle));
    }

    template <class T>
    static AsyncValue<T>& _asyncOf(Entry& entry) {
        return *std::any_cast<std::shared_ptr<AsyncValue<T>>>(entry.object);
    }

    template <class T>
    Entry& _ensureAsync(const AsyncProvider<T>& provider) {
        if (auto* entry = _find(&provider)) return *entry;
        auto& entry = _beginBuild(&provider, provider.name);
        entry.autoDispose = provider.autoDispose;
        auto it = _overrides.find(&provider);
        auto compute = it != _overrides.end()
                           ? std::any_cast<std::function<QCoro::Task<T>(GraphHandle&)>>(it->second)
                           : provider.compute;
        auto handle = std::make_shared<GraphHandle>(*this, entry.disposers);
        auto value = std::make_shared<AsyncValue<T>>([compute, handle]() { return compute(*handle); });
        _finishBuild(&provider, entry, std::any(value));
        return entry;
    }

    PlatformRegistry& _platform;
    std::unordered_map<const void*, std::unique_ptr<Entry>> _entries;
    std::vector<const void*> _order;
    std::unordered_map<const void*, std::any> _overrides;
    Lifetime _lifetime;
};

// Keeps an auto-disposed async value alive; the last watch to go discards it.
template <class T>
class AsyncWatch {
public:
    AsyncWatch() = default;
    AsyncWatch(AppGraph* graph, RunToken graphRun, const void* key, AsyncValue<T>* value)
        : _graph(graph), _graphRun(std::move(graphRun)), _key(key), _value(value) {}
    AsyncWatch(AsyncWatch&& other) noexcept
        : _graph(std::exchange(other._graph, nullptr)), _graphRun(other._graphRun), _key(other._key), _value(other._value) {}
    AsyncWatch& operator=(AsyncWatch&& other) noexcept {
        if (this != &other) {
            reset();
            _graph = std::exchange(other._graph, nullptr);
            _graphRun = other._graphRun;
            _key = other._key;
            _value = other._value;
        }
        return *this;
    }
    ~AsyncWatch() { reset(); }

    explicit operator bool() const { return _graph != nullptr; }
    AsyncValue<T>& value() const { return *_value; }
    AsyncValue<T>* operator->() const { return _value; }

    void reset() {
        // A watch held by work that outlived the graph has nothing left to release.
        if (auto* graph = std::exchange(_graph, nullptr); graph && _graphRun && !_graphRun->stale()) graph->_release(_key);
    }

private:
    AppGraph* _graph = nullptr;
    std::optional<RunToken> _graphRun;
    const void* _key = nullptr;
    AsyncValue<T>* _value = nullptr;
};

template <class T>
AsyncWatch<T> AppGraph::watch(const AsyncProvider<T>& provider) {
    auto watch = _hold(provider);
    watch->ensureStarted();
    return watch;
}

template <class T>
AsyncWatch<T> AppGraph::_hold(const AsyncProvider<T>& provider) {
    auto& entry = _ensureAsync(provider);
    ++entry.watchers;
    return AsyncWatch<T>(this, _lifetime.token(), &provider, &_asyncOf<T>(entry));
}

template <class T>
AsyncValue<T>& AppGraph::read(const AsyncProvider<T>& provider) {
    if (provider.autoDispose && !_find(&provider))
        throw std::logic_error(std::string("read of an unwatched auto-disposed entry: ") + provider.name);
    auto& value = _asyncOf<T>(_ensureAsync(provider));
    value.ensureStarted();
    return value;
}

template <class T>
QCoro::Task<T> AppGraph::refresh(const AsyncProvider<T>& provider) {
    // The hold keeps a transient entry alive until the new value is in.
    auto keep = _hold(provider);
    auto task = keep.value().refresh();
    co_return co_await std::move(task);
}

}  // namespace veltvpn
