#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace veltvpn {

// The stages of the tunnel, in this order: the connect button maps them by index.
enum class VpnStage {
    disconnected,  // no core runs, or the free hour is over
    connecting,    // a connect or switch is under way, or the connection is not verified yet
    connected,     // verified; the health monitor runs
    reconnecting,  // a repair is scheduled (published by the controller only)
    error,         // a connect or the core failed; `error` holds the text for the user
};

const char* stageName(VpnStage stage);

// The one record that describes the tunnel. Immutable; replaced whole. Deliberately without value
// equality: a holder that publishes a new status always notifies, even when the fields are equal.
class VpnStatus {
public:
    VpnStatus() = default;

    VpnStage stage() const { return _stage; }
    // A location label; the engine sets "Авто" for a started core. Carried through copies.
    const std::optional<QString>& location() const { return _location; }
    // Text for the user; shown while the stage is `error`.
    const std::optional<QString>& error() const { return _error; }
    // Platform data of the tunnel; nothing sets or reads it on the desktop.
    const std::shared_ptr<const void>& platformData() const { return _platformData; }
    // Traffic counters; always 0 on the desktop.
    qint64 bytesIn() const { return _bytesIn; }
    qint64 bytesOut() const { return _bytesOut; }

    // A new record with `stage`. `location` not given carries over (a copy cannot clear it); `error`
    // not given is cleared. Platform data and counters are always reset.
    VpnStatus copyWith(VpnStage stage, std::optional<QString> location = std::nullopt,
                       std::optional<QString> error = std::nullopt) const;

    bool operator==(const VpnStatus&) const = delete;

private:
    VpnStage _stage = VpnStage::disconnected;
    std::shared_ptr<const void> _platformData;
    std::optional<QString> _location;
    std::optional<QString> _error;
    qint64 _bytesIn = 0;
    qint64 _bytesOut = 0;
};

// The initial status: disconnected, no location, no error. The engine emits it on every stop.
extern const VpnStatus disconnectedStatus;

}  // namespace veltvpn
