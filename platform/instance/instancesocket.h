#pragma once

// The primary instance's local socket: in the runtime folder on Linux, a named pipe on Windows.
// A later start writes its request as one line of JSON and reads the answer as another.

#include "singleinstance.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QDeadlineTimer;

namespace InstanceSocket {

// The socket's path in the runtime folder (Linux), or the pipe's name for this session (Windows);
// empty without a runtime folder.
QString path();

// The request as one line, its newline included; and back. A line that is not a request gives the
// Failed answer that says why.
QByteArray requestLine(const InstanceRequest &request);
std::variant<InstanceRequest, InstanceAnswer> readRequest(const QByteArray &line);
// The answer as one line, its newline included; and back.
QByteArray answerLine(const InstanceAnswer &answer);
InstanceAnswer readAnswer(const QByteArray &line);

// Sends a request to the primary instance listening at path(), waiting for one that has claimed
// its place but does not listen yet; nothing when none answered before the deadline.
std::optional<InstanceAnswer> sendRequest(const InstanceRequest &request,
                                          const QDeadlineTimer &deadline);

} // namespace InstanceSocket

// The claim on the socket's place, held while this process lives: on Linux a lock file beside the
// socket, which one left by an instance that ended gives up; on Windows a mutex in the session's
// namespace, which ends with its process, however it ends, and leaves nothing on disk.
class InstanceSocketLock
{
public:
    enum class Result
    {
        Held,
        Taken,      // by another instance
        Unavailable // no runtime folder, or no lock there
    };

    InstanceSocketLock();
    ~InstanceSocketLock();
    InstanceSocketLock(const InstanceSocketLock &) = delete;
    InstanceSocketLock &operator=(const InstanceSocketLock &) = delete;

    Result acquire();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Listens on the socket and answers each connection's request line with the line that answer()
// gives, then ends the connection. A peer that is not this user is cut off at once, one that sends
// no whole line within 5 s too; a line past SingleInstance::maxRequestBytes is answered as too
// long.
class InstanceSocketServer : public QObject
{
public:
    // Takes the request line, its newline included, and gives the answer line.
    using Answer = std::function<QByteArray(const QByteArray &line)>;

    explicit InstanceSocketServer(Answer answer);
    ~InstanceSocketServer() override;

    // Listens at path, in place of a socket that an instance which ended left there.
    bool listen(const QString &path);

private:
    void acceptWaiting();

    struct Private;
    std::unique_ptr<Private> d;
};
