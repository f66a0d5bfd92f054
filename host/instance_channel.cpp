/*
 * Sends one request over a local socket, blocking, and reads back a single newline-terminated
 * reply, each within its own deadline. The result is sorted into a reply, no listener, a reply in
 * a foreign message version, or no usable answer.
 */
#include "instance_channel.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

namespace veltvpn::host {

namespace {

// Caps a wait at what is left of the deadline, with a floor of 1 ms. For example, most 100 with 40
// ms left gives 40, and with nothing left gives 1.
qint64 waitSlice(const QDeadlineTimer& deadline, qint64 most) {
    return std::max<qint64>(1, std::min<qint64>(most, deadline.remainingTime()));
}

}  // namespace

InstanceAnswer askInstance(const QString& socketPath, const RemoteRequest& request,
                           std::chrono::milliseconds connectWithin, std::chrono::milliseconds answerWithin) {
    QLocalSocket socket;
    const QDeadlineTimer connecting(connectWithin);
    // A refused connect returns at once, so the 50 ms sleep keeps the retry loop from spinning
    // until connectWithin runs out.
    while (true) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(waitSlice(connecting, 100))) break;
        if (connecting.hasExpired()) return {InstanceAnswer::Kind::noInstance, {}, 0};
        QThread::msleep(50);
    }
    socket.write(encodeRequest(request));
    const QDeadlineTimer answering(answerWithin);
    socket.waitForBytesWritten(waitSlice(answering, 1000));
    QByteArray line;
    // A timed-out wait ends the read only once the socket has dropped or the answer deadline has
    // passed; otherwise it waits again.
    while (!line.endsWith('\n')) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(waitSlice(answering, 1000))) {
            if (socket.state() != QLocalSocket::ConnectedState || answering.hasExpired()) break;
            continue;
        }
        line += socket.readLine(maxRemoteLineBytes);
        // Reading stops as soon as the accumulated line grows past maxRemoteLineBytes.
        if (line.size() > maxRemoteLineBytes) break;
    }
    socket.abort();
    std::optional<int> version;
    // A parsed reply is tagged with this build's protocol version. A line that yields only a
    // version is foreignVersion. Anything else, an empty line included, is noAnswer.
    if (const std::optional<RemoteReply> reply = parseReply(line, &version)) {
        return {InstanceAnswer::Kind::reply, *reply, remoteProtocolVersion};
    }
    if (version) return {InstanceAnswer::Kind::foreignVersion, {}, *version};
    return {InstanceAnswer::Kind::noAnswer, {}, 0};
}

}  // namespace veltvpn::host
