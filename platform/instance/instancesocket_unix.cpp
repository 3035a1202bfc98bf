// The local socket on Linux: an AF_UNIX socket in the runtime folder, read through
// QSocketNotifier. QtNetwork's QLocalServer would do the same at the cost of loading QtNetwork and
// its chain of libraries at every start, and it stops listening for good once accept() fails, as
// it does when the process has no descriptor free: a flood of connections would end the channel.

#include "instancesocket.h"

#include "instanceprotocol.h"

#include "version.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace InstanceProtocol;

namespace {

// Connections held at a time: a request is one short line, answered at once. The others wait in
// the socket's queue.
constexpr int maxConnections = 32;
// How long accepting pauses when it fails for want of descriptors or memory, unless one of its
// connections goes before.
constexpr int acceptPauseMs = 200;
// Connections taken at one wake-up, so that a flood of them does not hold up the event loop.
constexpr int acceptsPerWakeUp = 16;

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::optional<sockaddr_un> addressOf(const QByteArray &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

// Whether the other end of a local socket runs as this user. The socket's folder admits nobody
// else already; this holds where the runtime folder is a shared fallback.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// Bounds a blocking connect() or send() on fd by what is left of the deadline.
void limitSendTime(int fd, const QDeadlineTimer &deadline)
{
    const int ms = remainingMs(deadline);
    timeval limit{};
    limit.tv_sec = ms / 1000;
    limit.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// One accepted connection: reads a request line, writes the answer line, and ends. It ends too
// when the peer sends no whole line in time.
class Connection : public QObject
{
public:
    using Answer = InstanceSocketServer::Answer;

    Connection(int fd, const Answer &answer, QObject *parent)
        : QObject(parent), m_fd(fd), m_answer(answer),
          m_notifier(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &Connection::readRequest);
        QTimer::singleShot(requestTimeoutMs, this, &Connection::end);
    }
    ~Connection() override
    {
        // The notifier goes before its descriptor.
        delete m_notifier;
        ::close(m_fd);
    }

private:
    void readRequest()
    {
        while (true) {
            // The newline counts; a longer line, or none within the bound, is too long.
            char chunk[1024];
            const size_t room = size_t(SingleInstance::maxRequestBytes - m_line.size());
            const ssize_t got = ::read(m_fd, chunk, std::min(sizeof chunk, room));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got <= 0) {
                end();
                return;
            }
            const qsizetype from = m_line.size();
            m_line.append(chunk, got);
            if (const qsizetype newline = m_line.indexOf('\n', from); newline >= 0) {
                m_line.truncate(newline + 1);
                answer();
                return;
            }
            if (m_line.size() >= SingleInstance::maxRequestBytes) {
                answer();
                return;
            }
        }
    }

    void answer()
    {
        m_notifier->setEnabled(false);
        const QByteArray reply = m_answer(m_line);
        // The answer is short and the socket's buffer empty: it goes in one piece, or the peer
        // has gone.
        [[maybe_unused]] const ssize_t sent =
            ::send(m_fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        end();
    }

    void end()
    {
        m_notifier->setEnabled(false);
        deleteLater();
    }

    int m_fd;
    const Answer &m_answer;
    QSocketNotifier *m_notifier;
    QByteArray m_line;
};

} // namespace

struct InstanceSocketLock::Private
{
    int fd = -1;

    ~Private()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

InstanceSocketLock::InstanceSocketLock() : d(std::make_unique<Private>()) {}

InstanceSocketLock::~InstanceSocketLock() = default;

InstanceSocketLock::Result InstanceSocketLock::acquire()
{
    const QString socket = InstanceSocket::path();
    if (socket.isEmpty())
        return Result::Unavailable;
    // An flock on the file, held while this process lives: the system lets go of it however the
    // process ends, so a lock is never left behind to be judged stale, whatever the file holds (a
    // lock file of an earlier version names a process and a host). The file itself stays.
    const QByteArray path = QFile::encodeName(socket + u".lock"_s);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::Taken : Result::Unavailable;
    }
    d->fd = fd;
    return Result::Held;
}

struct InstanceSocketServer::Private
{
    Answer answer;
    int fd = -1;
    int open = 0; // connections accepted and not yet gone
    QByteArray path;
    QSocketNotifier *notifier = nullptr;
    QTimer *pause = nullptr;
};

InstanceSocketServer::InstanceSocketServer(Answer answer) : d(std::make_unique<Private>())
{
    d->answer = std::move(answer);
}

InstanceSocketServer::~InstanceSocketServer()
{
    if (d->fd < 0)
        return;
    // The connections go first: they count themselves off.
    const QObjectList owned = children();
    for (QObject *child : owned) {
        if (auto *connection = dynamic_cast<Connection *>(child))
            delete connection;
    }
    d->notifier->setEnabled(false);
    ::close(d->fd);
    ::unlink(d->path.constData());
}

bool InstanceSocketServer::listen(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const std::optional<sockaddr_un> address = addressOf(name);
    if (!address) {
        qWarning("Slatewick: cannot listen on %s: the path is too long", name.constData());
        return false;
    }
    // A socket left by an instance that ended: the claim says nobody serves it now.
    ::unlink(name.constData());
    d->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The runtime folder admits nobody else, and the peer's user is checked; the mode is for a
    // folder that is a shared fallback.
    const bool bound = d->fd >= 0 && ::bind(d->fd, reinterpret_cast<const sockaddr *>(&*address),
                                            sizeof *address) == 0;
    if (!bound || ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::listen(d->fd, SOMAXCONN) != 0) {
        const int error = errno;
        qWarning("Slatewick: cannot listen on %s: %s", name.constData(), std::strerror(error));
        if (bound)
            ::unlink(name.constData());
        if (d->fd >= 0)
            ::close(d->fd);
        d->fd = -1;
        return false;
    }
    d->path = name;
    d->notifier = new QSocketNotifier(qintptr(d->fd), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &InstanceSocketServer::acceptWaiting);
    d->pause = new QTimer(this);
    d->pause->setSingleShot(true);
    d->pause->setInterval(acceptPauseMs);
    connect(d->pause, &QTimer::timeout, this, [this] {
        d->notifier->setEnabled(true);
        acceptWaiting();
    });
    return true;
}

void InstanceSocketServer::acceptWaiting()
{
    for (int taken = 0; taken < acceptsPerWakeUp;) {
        if (d->open == maxConnections) {
            // Taken up again as one of them goes.
            d->notifier->setEnabled(false);
            return;
        }
        const int fd = ::accept4(d->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory. The socket stays readable, so the notifier would
                // call again at once: wait a moment instead.
                d->notifier->setEnabled(false);
                d->pause->start();
            }
            return;
        }
        ++taken;
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        ++d->open;
        auto *connection = new Connection(fd, d->answer, this);
        connect(connection, &QObject::destroyed, this, [this] {
            // A connection that goes leaves a place and a descriptor free: accepting goes on at
            // once, also in a pause, or a queue of peers that are gone would be worked off 16 a
            // pause while the process is out of descriptors, and a request behind them time out.
            if (d->open-- == maxConnections || d->pause->isActive()) {
                d->pause->stop();
                d->notifier->setEnabled(true);
            }
        });
    }
}

namespace InstanceSocket {

QString path()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral(SLATEWICK_APP_ID));
}

std::optional<InstanceAnswer> sendRequest(const InstanceRequest &request,
                                          const QDeadlineTimer &deadline)
{
    const QByteArray name = QFile::encodeName(path());
    const std::optional<sockaddr_un> address = addressOf(name);
    if (name.isEmpty() || !address)
        return std::nullopt;
    // The primary instance may not listen yet; it does within moments of its start. A blocking
    // connect waits while the socket's queue is full, until the deadline.
    std::optional<Descriptor> socket;
    while (true) {
        socket.emplace(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket->get() < 0)
            return std::nullopt;
        limitSendTime(socket->get(), deadline);
        if (::connect(socket->get(), reinterpret_cast<const sockaddr *>(&*address),
                      sizeof *address) == 0)
            break;
        if (errno != ENOENT && errno != ECONNREFUSED && errno != EINTR)
            return std::nullopt;
        if (deadline.hasExpired())
            return std::nullopt;
        if (errno != EINTR)
            QThread::msleep(20);
    }

    const QByteArray line = requestLine(request);
    for (qsizetype at = 0; at < line.size();) {
        limitSendTime(socket->get(), deadline);
        const ssize_t sent =
            ::send(socket->get(), line.constData() + at, size_t(line.size() - at), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return std::nullopt;
        at += sent;
    }

    QByteArray answer;
    while (!answer.contains('\n')) {
        if (answer.size() > SingleInstance::maxRequestBytes)
            return failed(answerNotUnderstood());
        pollfd readable{socket->get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || deadline.hasExpired())
            return std::nullopt;
        char chunk[1024];
        const ssize_t got = ::read(socket->get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        answer.append(chunk, got);
    }
    return readAnswer(answer.left(answer.indexOf('\n') + 1));
}

} // namespace InstanceSocket
