#pragma once

#include "models/vpn_status.h"
#include "base/listeners.h"
#include "services/tunnel/core_options.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace veltvpn {

// A broadcast of statuses: any number of listeners, each sees only what is emitted after it joined.
class VpnStatusStream {
public:
    using Listener = std::function<void(const VpnStatus&)>;

    // Nothing is delivered once the stream is closed; listening then yields an inactive subscription.
    Registration listen(Listener listener) {
        if (_closed) return Registration();
        return _listeners.add(std::move(listener));
    }
    bool isClosed() const { return _closed; }

protected:
    Listeners<VpnStatus> _listeners;
    bool _closed = false;
};

// The writing side of a status broadcast.
class VpnStatusBroadcaster : public VpnStatusStream {
public:
    VpnStatusStream& stream() { return *this; }

    // Delivers to every listener, in the order they joined; ignored after close.
    void add(const VpnStatus& status) {
        if (!_closed) _listeners.notify(status);
    }
    // Drops every listener; later adds are ignored.
    void close() {
        _closed = true;
        _listeners = Listeners<VpnStatus>();
    }
};

// What the platform does to run the tunnel; on the desktop, a DesktopVpnEngine.
class PlatformVpnDelegate {
public:
    virtual ~PlatformVpnDelegate() = default;

    virtual VpnStatusStream& statusStream() = 0;
    // `config` is the core configuration text (UTF-8), already adjusted for the chosen location; the
    // options are applied after the desktop's own rewrite.
    virtual QCoro::Task<> start(std::string config, CoreOptions options) = 0;
    virtual QCoro::Task<> stop() = 0;
    // Installs what a start needs where it is not yet current (the core and the firewall's helper, with
    // one administrator prompt), without starting anything. Answers the error text, or nothing.
    virtual QCoro::Task<std::optional<QString>> install() { co_return std::nullopt; }
    // The secret of the control API of the core now running (new at every start); empty when its API
    // asks none.
    virtual QString controlSecret() const { return {}; }
    // Ends the core without waiting; afterwards nothing is emitted.
    virtual void dispose() = 0;
};

}  // namespace veltvpn
