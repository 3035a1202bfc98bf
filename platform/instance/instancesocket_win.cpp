// The local socket on Windows: a named pipe through QtNetwork's QLocalServer and QLocalSocket,
// claimed with a named mutex.

#include "instancesocket.h"

#include "activation.h"
#include "instanceprotocol.h"
#include "version.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <windows.h>

using namespace Qt::Literals::StringLiterals;
using namespace InstanceProtocol;

struct InstanceSocketLock::Private
{
    HANDLE mutex = nullptr;
};

InstanceSocketLock::InstanceSocketLock() : d(std::make_unique<Private>()) {}

InstanceSocketLock::~InstanceSocketLock()
{
    if (d->mutex)
        CloseHandle(d->mutex);
}

InstanceSocketLock::Result InstanceSocketLock::acquire()
{
    // The mutex is only a name that exists while a process holds a handle to it: the system
    // closes the handle when the process ends, End task and crashes included, and nothing is left
    // that a later process could take for a live claim. Local\ is the session's namespace.
    const QString name = u"Local\\"_s + QStringLiteral(SLATEWICK_APP_ID);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
    if (!mutex)
        return Result::Unavailable;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Result::Taken;
    }
    d->mutex = mutex;
    return Result::Held;
}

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
    if (!d->server || !d->server->isListening())
        return;
    d->server->close();
    QLocalServer::removeServer(d->path);
}

bool InstanceSocketServer::listen(const QString &path)
{
    d->server = new QLocalServer(this);
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!d->server->listen(path)) {
        qWarning("Slatewick: cannot listen on %s: %s", qPrintable(path),
                 qPrintable(d->server->errorString()));
        return false;
    }
    d->path = path;
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = d->server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine() &&
                    socket->bytesAvailable() < SingleInstance::maxRequestBytes)
                    return;
                // The newline counts; a longer line, or none within the bound, is too long.
                socket->write(d->answer(socket->readLine(SingleInstance::maxRequestBytes + 1)));
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

namespace InstanceSocket {

QString path()
{
    // Pipe names are seen by every session of the machine; the session's id keeps each user's
    // desktop session to its own primary instance, as the mutex's namespace does. The pipe admits
    // this user alone (UserAccessOption).
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QStringLiteral(SLATEWICK_APP_ID) + u'-' + QString::number(session);
}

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
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
    // Windows lets a process take the foreground only from one that has it: this start has it from
    // its launcher, and passes it on to the primary instance, which comes forward for the request.
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(HANDLE(socket.socketDescriptor()), &server))
        Activation::allowToComeForward(qint64(server));
    socket.write(requestLine(request));
    if (!socket.waitForBytesWritten(remainingMs(deadline)))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return std::nullopt;
        if (socket.bytesAvailable() > SingleInstance::maxRequestBytes)
            return failed(answerNotUnderstood());
    }
    return readAnswer(socket.readLine(SingleInstance::maxRequestBytes + 1));
}

} // namespace InstanceSocket
