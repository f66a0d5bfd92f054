#pragma once

#include "main/remote_protocol.h"

#include <QString>

#include <chrono>

namespace veltvpn::host {

// What the running instance made of one request.
struct InstanceAnswer {
    enum class Kind {
        reply,           // `reply` holds its answer
        noInstance,      // nothing listens
        noAnswer,        // it took the request but closed or went quiet without an answer (an older VeltVPN)
        foreignVersion,  // it answered in another message version, `version`
    };
    Kind kind = Kind::noInstance;
    RemoteReply reply;
    int version = 0;
};

// Sends one request to the instance listening at `socketPath` and reads its one reply. Keeps trying
// to connect for `connectWithin` (a starting instance may hold the lock before it listens), then waits
// `answerWithin` for the reply. Blocks: meant for a start that leaves right after.
InstanceAnswer askInstance(const QString& socketPath, const RemoteRequest& request,
                           std::chrono::milliseconds connectWithin, std::chrono::milliseconds answerWithin);

}  // namespace veltvpn::host
