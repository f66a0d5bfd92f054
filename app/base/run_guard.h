#pragma once

#include <QtGlobal>

#include <exception>
#include <memory>

namespace veltvpn {

class RunToken;

// The one guard of work that resumes after an await: owned by the object whose work it guards.
// A token taken from it goes stale when the owner is destroyed, and a token of a run goes stale as
// soon as a newer run begins or the runs are superseded. After every await: `if (run.stale()) co_return;`
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() { _state->alive = false; }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // Stale only when the owner is gone.
    RunToken token() const;
    // Begins a new run of the guarded operation: tokens of earlier runs go stale.
    RunToken newRun();
    // A token of the run going on now, stale once a newer one begins.
    RunToken current() const;
    // Earlier runs go stale without a new one beginning.
    void supersede() { ++_state->generation; }
    // The owner is done before it is destroyed (disposed): every token goes stale now.
    void end() { _state->alive = false; }
    quint64 generation() const { return _state->generation; }

private:
    friend class RunToken;
    struct State {
        bool alive = true;
        quint64 generation = 0;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// Held by a running coroutine; cheap to copy.
class RunToken {
public:
    // True when the owner is gone or, for a run's token, a newer run began.
    bool stale() const {
        return !_state->alive || (_watchesRun && _state->generation != _generation);
    }
    // True only when the owner is gone (a superseded run still has its owner).
    bool ownerGone() const { return !_state->alive; }

private:
    friend class Lifetime;
    RunToken(std::shared_ptr<const Lifetime::State> state, bool watchesRun)
        : _state(std::move(state)), _generation(_state->generation), _watchesRun(watchesRun) {}

    std::shared_ptr<const Lifetime::State> _state;
    quint64 _generation;
    bool _watchesRun;
};

inline RunToken Lifetime::token() const { return RunToken(_state, false); }

inline RunToken Lifetime::current() const { return RunToken(_state, true); }

inline RunToken Lifetime::newRun() {
    ++_state->generation;
    return RunToken(_state, true);
}

// Thrown by an operation that must answer a value when its owner went away meanwhile: it is never
// a failure to show, and whoever catches it ends quietly.
struct RunAbandoned final : std::exception {
    const char* what() const noexcept override { return "abandoned: its owner is gone"; }
};

}  // namespace veltvpn
