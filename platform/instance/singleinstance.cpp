#include "singleinstance.h"

#include "version.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#if SLATEWICK_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#endif

#ifdef SLATEWICK_X11
#include "x11connection.h"
#endif

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString applicationId = QStringLiteral(SLATEWICK_APP_ID);
const QString copyAction = u"copy"_s;
const QString pasteAction = u"paste"_s;

// The action's name on either channel, for a request of a slot.
QString actionOf(InstanceRequest::Kind kind)
{
    return kind == InstanceRequest::Kind::Paste ? pasteAction : copyAction;
}

// The kind of a slot's action; nothing for a name that is none.
std::optional<InstanceRequest::Kind> slotActionKind(const QString &name)
{
    if (name == copyAction)
        return InstanceRequest::Kind::Copy;
    if (name == pasteAction)
        return InstanceRequest::Kind::Paste;
    return std::nullopt;
}
const QString tokenKey = u"activation-token"_s;
const QString startupIdKey = u"desktop-startup-id"_s;
const QString errorEmpty = QStringLiteral(SLATEWICK_APP_ID ".Error.Empty");
const QString errorBusy = QStringLiteral(SLATEWICK_APP_ID ".Error.Busy");
// A request is one short line; a peer that sends nothing within this time is cut off.
constexpr int requestTimeoutMs = 5000;
const QString tooLong =
    u"a request is at most %1 bytes long"_s.arg(SingleInstance::maxRequestBytes);
// "copy" names a slot as the user sees it, 1 to 8.
constexpr int slotCount = 8;
const QString badSlotNumber = u"copy takes one slot number, 1 to 8"_s;

bool isSlotNumber(qint64 number)
{
    return number >= 1 && number <= slotCount;
}

// What is left of a deadline for a call that waits, at least a millisecond: 0 and -1 mean other
// things to Qt's waits.
int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, std::numeric_limits<int>::max()));
}

QString answerWord(InstanceAnswer::Result result)
{
    switch (result) {
    case InstanceAnswer::Result::Done:
        return u"done"_s;
    case InstanceAnswer::Result::Empty:
        return u"empty"_s;
    case InstanceAnswer::Result::Busy:
        return u"busy"_s;
    case InstanceAnswer::Result::Failed:
        break;
    }
    return u"failed"_s;
}

InstanceAnswer failed(const QString &message)
{
    return {InstanceAnswer::Result::Failed, message};
}

// Whether the other end of a local socket runs as this user. The socket's folder admits nobody
// else already; this holds where the runtime folder is a shared fallback.
bool peerIsThisUser([[maybe_unused]] QLocalSocket *socket)
{
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0)
        return false;
    return credentials.uid == getuid();
#else
    return true;
#endif
}

#ifdef SLATEWICK_X11
// "remove: ID=..." as _NET_STARTUP_INFO messages to the root window, 20 bytes each.
void finishStartupNotification(const QString &startupId)
{
    xcb_connection_t *connection = qtX11Connection();
    if (!connection)
        return;
    QByteArray message = "remove: ID=";
    for (const char c : startupId.toUtf8()) {
        if (c == ' ' || c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    message += '\0';

    const xcb_atom_t begin = x11Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = x11Atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t root = x11RootOf(connection);
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + at,
                    size_t(std::min<qsizetype>(20, message.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
}
#endif

// The request as one line of JSON on the local socket, and the answer likewise. waitForListener:
// whether to wait for a run that holds the lock but does not listen yet.
std::optional<InstanceAnswer> sendOnSocket(const InstanceRequest &request,
                                           const QDeadlineTimer &deadline, bool waitForListener)
{
    QJsonObject object;
    if (request.kind != InstanceRequest::Kind::Activate) {
        object.insert(u"request"_s, actionOf(request.kind));
        object.insert(u"slot"_s, request.slot + 1);
    } else {
        object.insert(u"request"_s, u"activate"_s);
    }
    if (!request.activationToken.isEmpty())
        object.insert(tokenKey, request.activationToken);
    if (!request.startupId.isEmpty())
        object.insert(startupIdKey, request.startupId);

    // The run that holds the lock may not listen yet; it does within moments of its start.
    const QString path = SingleInstance::socketPath();
    if (path.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(path);
        if (socket.waitForConnected(remainingMs(deadline)))
            break;
        if (!waitForListener || deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
    socket.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(remainingMs(deadline)))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return std::nullopt;
        if (socket.bytesAvailable() > SingleInstance::maxRequestBytes)
            return failed(u"the running Slatewick gave an answer that is not understood"_s);
    }
    const QJsonObject reply =
        QJsonDocument::fromJson(socket.readLine(SingleInstance::maxRequestBytes + 1).trimmed())
            .object();
    const QString word = reply.value(u"answer"_s).toString();
    if (word == u"done"_s)
        return InstanceAnswer{};
    if (word == u"empty"_s)
        return InstanceAnswer{InstanceAnswer::Result::Empty, {}};
    if (word == u"busy"_s)
        return InstanceAnswer{InstanceAnswer::Result::Busy, {}};
    return failed(reply.value(u"message"_s).toString());
}

} // namespace

// Listens on the local socket and hands each connection to the SingleInstance. QLocalServer takes
// every connection that comes, and stops listening for good when accept() fails, as it does once
// the process has no descriptor free (it closes the socket and removes its file): a flood of
// connections ended the channel. On Linux this one holds at most maxConnections at a time, the
// others waiting in the socket's queue, and pauses when accept() fails for want of descriptors.
class LocalListener : public QObject
{
public:
    using Accepted = std::function<void(QLocalSocket *socket)>;

    explicit LocalListener(Accepted accepted) : m_accepted(std::move(accepted)) {}
    ~LocalListener() override;

    // Listens at path, in place of a socket that a run which ended left there. Sockets it accepts
    // are its children.
    bool listen(const QString &path);

private:
    Accepted m_accepted;
    QString m_path;
#ifdef Q_OS_LINUX
    void acceptWaiting();

    int m_fd = -1;
    int m_open = 0; // connections accepted and not yet gone
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_pause = nullptr;
#else
    QLocalServer *m_server = nullptr;
#endif
};

#ifdef Q_OS_LINUX
namespace {

// Connections held at a time: a request is one short line, answered at once.
constexpr int maxConnections = 32;
// How long accepting pauses when it fails for want of descriptors or memory.
constexpr int acceptPauseMs = 200;
// Connections taken at one wake-up, so that a flood of them does not hold up the event loop.
constexpr int acceptsPerWakeUp = 16;

} // namespace

bool LocalListener::listen(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) {
        qWarning("Slatewick: cannot listen on %s: the path is too long", name.constData());
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // A socket left by a run that ended: the lock says nobody serves it now.
    ::unlink(name.constData());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The runtime folder admits nobody else, and the peer's user is checked; the mode is for a
    // folder that is a shared fallback.
    const bool bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address),
                                           sizeof address) == 0;
    if (!bound || ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::listen(m_fd, SOMAXCONN) != 0) {
        const int error = errno;
        qWarning("Slatewick: cannot listen on %s: %s", name.constData(), std::strerror(error));
        if (bound)
            ::unlink(name.constData());
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_path = path;
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalListener::acceptWaiting);
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(acceptPauseMs);
    connect(m_pause, &QTimer::timeout, this, [this] {
        m_notifier->setEnabled(true);
        acceptWaiting();
    });
    return true;
}

LocalListener::~LocalListener()
{
    if (m_fd < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
}

void LocalListener::acceptWaiting()
{
    for (int taken = 0; taken < acceptsPerWakeUp;) {
        if (m_open == maxConnections) {
            // Taken up again as one of them goes.
            m_notifier->setEnabled(false);
            return;
        }
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory. The socket stays readable, so the notifier would
                // call again at once: wait a moment instead.
                m_notifier->setEnabled(false);
                m_pause->start();
            }
            return;
        }
        ++taken;
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            socket->deleteLater();
            continue;
        }
        ++m_open;
        connect(socket, &QObject::destroyed, this, [this] {
            if (m_open-- == maxConnections && !m_pause->isActive())
                m_notifier->setEnabled(true);
        });
        m_accepted(socket);
    }
}
#else
bool LocalListener::listen(const QString &path)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qWarning("Slatewick: cannot listen on %s: %s", qPrintable(path),
                 qPrintable(m_server->errorString()));
        return false;
    }
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            m_accepted(socket);
        }
    });
    return true;
}

LocalListener::~LocalListener()
{
    if (!m_server || !m_server->isListening())
        return;
    m_server->close();
    QLocalServer::removeServer(m_path);
}
#endif

#if SLATEWICK_HAVE_DBUS
namespace {

// The slot number that a D-Bus value gives: an integer of any width, in range; 0 for anything
// else (a string, a double, a boolean, bytes), as on the socket.
qint64 slotNumberOf(QVariant value)
{
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return value.toULongLong() <= qulonglong(slotCount) ? qint64(value.toULongLong()) : 0;
    default:
        return 0;
    }
}

// The length of a text in UTF-8 as far as a request's bound cares: past the bound already when it
// has more UTF-16 units than that, as UTF-8 never takes fewer bytes.
qsizetype requestBytes(const QString &text)
{
    return text.size() > SingleInstance::maxRequestBytes ? text.size() : text.toUtf8().size();
}

QDBusMessage replyTo(const QDBusMessage &call, const InstanceAnswer &answer)
{
    switch (answer.result) {
    case InstanceAnswer::Result::Done:
        return call.createReply();
    case InstanceAnswer::Result::Empty:
        return call.createErrorReply(errorEmpty, u"the slot is empty"_s);
    case InstanceAnswer::Result::Busy:
        return call.createErrorReply(errorBusy, u"another window of Slatewick is in charge"_s);
    case InstanceAnswer::Result::Failed:
        break;
    }
    return call.createErrorReply(QDBusError::Failed, answer.message);
}

} // namespace

// org.freedesktop.Application on the session bus. It lives on a thread of its own, where Qt decodes
// what a call carries, so that a call of any size costs the GUI thread nothing; Qt has decoded a
// message before any of our code sees it, so a bound can only be applied after that. What passes
// goes to the SingleInstance on its thread, whose answer is the reply.
class ApplicationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationService(SingleInstance *instance) : m_instance(instance) {}

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap &platform_data)
    {
        if (const std::optional<InstanceRequest> request = activation({}, platform_data))
            forward(*request);
    }

    // The program opens no files; a request to open some brings the window forward.
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platform_data)
    {
        Q_UNUSED(uris)
        Activate(platform_data);
    }

    // "copy" or "paste" with one integer, the slot number 1 to 8 as the user sees it.
    Q_SCRIPTABLE void ActivateAction(const QString &action_name, const QVariantList &parameter,
                                     const QVariantMap &platform_data)
    {
        std::optional<InstanceRequest> request = activation(action_name, platform_data);
        if (!request)
            return;
        const std::optional<InstanceRequest::Kind> kind = slotActionKind(action_name);
        if (!kind) {
            sendErrorReply(QDBusError::NotSupported, u"no action named "_s + action_name);
            return;
        }
        const qint64 slotNumber = parameter.size() == 1 ? slotNumberOf(parameter.first()) : 0;
        if (!isSlotNumber(slotNumber)) {
            sendErrorReply(QDBusError::InvalidArgs, badSlotNumber);
            return;
        }
        request->kind = *kind;
        request->slot = int(slotNumber) - 1;
        forward(*request);
    }

private:
    // What the launcher handed over; nothing, with the error sent, for a request past the bound.
    std::optional<InstanceRequest> activation(const QString &actionName,
                                              const QVariantMap &platformData)
    {
        InstanceRequest request;
        request.activationToken = platformData.value(tokenKey).toString();
        request.startupId = platformData.value(startupIdKey).toString();
        if (requestBytes(actionName) + requestBytes(request.activationToken) +
                requestBytes(request.startupId) >
            SingleInstance::maxRequestBytes) {
            sendErrorReply(QDBusError::InvalidArgs, tooLong);
            return std::nullopt;
        }
        return request;
    }

    void forward(const InstanceRequest &request)
    {
        setDelayedReply(true);
        QMetaObject::invokeMethod(
            m_instance,
            [instance = m_instance, request, call = message(), bus = connection()] {
                bus.send(replyTo(call, instance->answer(request)));
            },
            Qt::QueuedConnection);
    }

    SingleInstance *m_instance;
};

namespace {

// What became of a request on the bus: whether a run owns the name there, and its answer, if one
// came before the deadline.
struct BusDelivery
{
    bool owned = false;
    std::optional<InstanceAnswer> answer;
};

BusDelivery sendOnBus(const QDBusConnection &bus, const InstanceRequest &request,
                      const QDeadlineTimer &deadline)
{
    QVariantMap platformData;
    if (!request.activationToken.isEmpty())
        platformData.insert(tokenKey, request.activationToken);
    if (!request.startupId.isEmpty())
        platformData.insert(startupIdKey, request.startupId);

    const QString interface = u"org.freedesktop.Application"_s;
    QDBusMessage call;
    if (request.kind != InstanceRequest::Kind::Activate) {
        call = QDBusMessage::createMethodCall(SingleInstance::serviceName(),
                                              SingleInstance::objectPath(), interface,
                                              u"ActivateAction"_s);
        const QVariantList parameter{QVariant::fromValue(QDBusVariant(request.slot + 1))};
        call << actionOf(request.kind) << parameter << platformData;
    } else {
        call = QDBusMessage::createMethodCall(
            SingleInstance::serviceName(), SingleInstance::objectPath(), interface, u"Activate"_s);
        call << platformData;
    }
    // A run that ended meanwhile is not started again by the bus: the caller takes its place.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, remainingMs(deadline));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {true, InstanceAnswer{}};
    const QString error = reply.errorName();
    if (error == errorEmpty)
        return {true, InstanceAnswer{InstanceAnswer::Result::Empty, {}}};
    if (error == errorBusy)
        return {true, InstanceAnswer{InstanceAnswer::Result::Busy, {}}};
    // No owner: a run may still listen on the socket alone.
    if (error == QDBusError::errorString(QDBusError::ServiceUnknown) ||
        error == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s)
        return {};
    // An owner that ended before it answered, or that does not answer.
    if (error == QDBusError::errorString(QDBusError::NoReply) ||
        error == QDBusError::errorString(QDBusError::Timeout) ||
        error == QDBusError::errorString(QDBusError::TimedOut))
        return {true, std::nullopt};
    return {true, failed(reply.errorMessage())};
}

} // namespace
#endif

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
#if SLATEWICK_HAVE_DBUS
    if (m_service) {
        QDBusConnection::sessionBus().unregisterObject(objectPath());
        m_busThread->quit();
        m_busThread->wait();
    }
#endif
    releaseSocket();
}

QString SingleInstance::serviceName()
{
    return applicationId;
}

QString SingleInstance::objectPath()
{
    return u"/io/github/slatewick/Slatewick"_s;
}

QString SingleInstance::socketPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(applicationId);
}

bool SingleInstance::claim()
{
    // The socket always, so that a later run without a bus finds this one too; where the runtime
    // folder allows none, the bus alone.
    const SocketClaim socket = claimSocket();
    if (socket == SocketClaim::Taken)
        return false;
#if SLATEWICK_HAVE_DBUS
    // The name may be owned by a run of another runtime folder, which then answers there.
    if (QDBusConnection::sessionBus().isConnected()) {
        if (claimBus())
            return true;
        releaseSocket();
        return false;
    }
#endif
    return socket == SocketClaim::Claimed;
}

bool SingleInstance::claimBus()
{
#if SLATEWICK_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(u"bus"_s);
    auto service = std::make_unique<ApplicationService>(this);
    service->moveToThread(thread.get());
    thread->start();
    auto stop = qScopeGuard([&thread] {
        thread->quit();
        thread->wait();
    });
    if (!bus.registerObject(objectPath(), service.get(), QDBusConnection::ExportScriptableSlots))
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(serviceName(), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(objectPath());
        return false;
    }
    stop.dismiss();
    m_busThread = std::move(thread);
    m_service = std::move(service);
    return true;
#else
    return false;
#endif
}

SingleInstance::SocketClaim SingleInstance::claimSocket()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return SocketClaim::Unavailable;
    auto lock = std::make_unique<QLockFile>(path + u".lock"_s);
    // Held while this run lives; one left by a run that ended is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            return SocketClaim::Unavailable;
        // QLockFile takes over a lock only when it can see that its process is gone, which it
        // cannot for one that names another host (a host name that changed, a container's) or
        // none. The runtime folder is this machine's own, so such a lock is stale too. Removing a
        // lock fails while its run lives, which holds an flock on the file.
        if (!lock->removeStaleLockFile() || !lock->tryLock(0))
            return SocketClaim::Taken;
    }
    auto listener =
        std::make_unique<LocalListener>([this](QLocalSocket *socket) { serveSocket(socket); });
    if (!listener->listen(path))
        return SocketClaim::Unavailable;
    m_lock = std::move(lock);
    m_listener = std::move(listener);
    return SocketClaim::Claimed;
}

void SingleInstance::releaseSocket()
{
    // The socket goes before the lock, so that the next run never finds this one's socket in its
    // place.
    m_listener.reset();
    m_lock.reset();
}

void SingleInstance::serveSocket(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine() && socket->bytesAvailable() < maxRequestBytes)
            return;
        // The newline counts; a longer line, or none within the bound, is too long.
        const QByteArray line = socket->readLine(maxRequestBytes + 1);
        InstanceAnswer answer = line.endsWith('\n') ? answerLine(line) : failed(tooLong);
        QJsonObject reply{{u"answer"_s, answerWord(answer.result)}};
        if (!answer.message.isEmpty())
            reply.insert(u"message"_s, answer.message);
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->disconnectFromServer();
    });
}

InstanceAnswer SingleInstance::answerLine(const QByteArray &line) const
{
    const QJsonObject object = QJsonDocument::fromJson(line.trimmed()).object();
    InstanceRequest request;
    request.activationToken = object.value(tokenKey).toString();
    request.startupId = object.value(startupIdKey).toString();
    const QString kind = object.value(u"request"_s).toString();
    if (kind == u"activate"_s)
        return answer(request);
    const std::optional<InstanceRequest::Kind> slotKind = slotActionKind(kind);
    if (!slotKind)
        return failed(u"unknown request"_s);
    const QJsonValue number = object.value(u"slot"_s);
    const int slotNumber = number.isDouble() ? number.toInt(0) : 0;
    if (!isSlotNumber(slotNumber))
        return failed(badSlotNumber);
    request.kind = *slotKind;
    request.slot = slotNumber - 1;
    return answer(request);
}

InstanceAnswer SingleInstance::answer(const InstanceRequest &request) const
{
    if (!m_handler)
        return failed(u"Slatewick is still starting"_s);
    return m_handler(request);
}

std::optional<InstanceAnswer> SingleInstance::send(const InstanceRequest &request,
                                                   const QDeadlineTimer &deadline)
{
#if SLATEWICK_HAVE_DBUS
    if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected()) {
        if (BusDelivery delivery = sendOnBus(bus, request, deadline); delivery.owned)
            return delivery.answer;
    }
#endif
    return sendOnSocket(request, deadline, true);
}

std::optional<InstanceAnswer> SingleInstance::handOver(const InstanceRequest &request,
                                                       const QDeadlineTimer &deadline)
{
#if SLATEWICK_HAVE_DBUS
    // A connection of its own, closed again here: the process may go on to become the run that
    // answers, and that one takes the shared session connection.
    const QString name = u"io.github.slatewick.Slatewick.handover"_s;
    BusDelivery delivery;
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected())
            delivery = sendOnBus(bus, request, deadline);
    }
    QDBusConnection::disconnectFromBus(name);
    if (delivery.owned)
        return delivery.answer;
#endif
    return sendOnSocket(request, deadline, false);
}

void SingleInstance::bringForward(QWidget *window, const QString &activationToken,
                                  const QString &startupId)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    // Qt's Wayland client hands this token to the compositor with the activation request. Without
    // one it asks for a token of its own, which the compositor grants only while the program has
    // had recent input; otherwise the window asks for attention and stays where it is.
    if (!activationToken.isEmpty() && onWayland())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->activateWindow();
    endStartupNotification(startupId);
}

void SingleInstance::endStartupNotification([[maybe_unused]] const QString &startupId)
{
#ifdef SLATEWICK_X11
    if (!startupId.isEmpty() && QGuiApplication::platformName() == u"xcb"_s)
        finishStartupNotification(startupId);
#endif
}

bool SingleInstance::onWayland()
{
    return QGuiApplication::platformName().startsWith(u"wayland"_s);
}

#include "singleinstance.moc"
