// The local socket through QtNetwork's QLocalServer and QLocalSocket: a named pipe on Windows.

#include "instancesocket.h"

#include "instanceprotocol.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace InstanceProtocol;

struct InstanceSocketServer::Private
{
    Answer answer;
    QLocalServer *server = nullptr;
    QString path;
};

InstanceSocketServer::InstanceSocketServer(Answer answer) : d(std::make_unique<Private>())
{
    d->answer = std::move(answer);
}

InstanceSocketServer::~InstanceSocketServer()
{
    // After a failed listen() the server exists but does not listen, and d->path was never set:
    // there is nothing to remove.
    if (!d->server || !d->server->isListening())
        return;
    d->server->close();
    QLocalServer::removeServer(d->path);
}

bool InstanceSocketServer::listen(const QString &path)
{
    d->server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these access rights.
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    // A leftover socket file would make listen() fail. This would also remove the socket of a
    // running instance, so the caller must hold the claim first.
    QLocalServer::removeServer(path);
    if (!d->server->listen(path)) {
        qWarning("Slatewick: cannot listen on %s: %s", qPrintable(path),
                 qPrintable(d->server->errorString()));
        return false;
    }
    d->path = path;
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket *socket = d->server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Runs from the moment of accepting and is not restarted by partial data. With the
            // socket as context, the timer's call is dropped if the socket is deleted first.
            QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Data may arrive in pieces: wait until there is a whole line, or so many bytes
                // that no permitted line can still come.
                if (!socket->canReadLine() &&
                    socket->bytesAvailable() < SingleInstance::maxRequestBytes)
                    return;
                // The newline counts; a longer line, or none within the bound, is too long.
                socket->write(d->answer(socket->readLine(SingleInstance::maxRequestBytes + 1)));
                // Closes only after the pending answer has been written; the disconnected signal
                // then deletes the socket.
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

namespace InstanceSocket {

// Connects, writes the line and waits for the answer, all in blocking calls that share one
// deadline, so time spent connecting is missing later.
std::optional<InstanceAnswer> sendRequest(const InstanceRequest &request,
                                          const QDeadlineTimer &deadline)
{
    // The primary instance may not listen yet; it does within moments of its start.
    const QString name = path();
    if (name.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(name);
        if (socket.waitForConnected(remainingMs(deadline)))
            break;
        // Checked after the attempt, so even an expired deadline gets one short try. Any
        // connection error is retried, after 20 ms.
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
    socket.write(requestLine(request));
    if (!socket.waitForBytesWritten(remainingMs(deadline)))
        return std::nullopt;
    // The answer may already have arrived during the wait for writing, so the buffer is looked at
    // before waiting for more.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return std::nullopt;
        if (socket.bytesAvailable() > SingleInstance::maxRequestBytes)
            return failed(u"the running Slatewick gave an answer that is not understood"_s);
    }
    return readAnswer(socket.readLine(SingleInstance::maxRequestBytes + 1));
}

} // namespace InstanceSocket
