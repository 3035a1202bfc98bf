/*
 * Decides whether this process is the primary instance, and carries requests between a later start
 * and the primary one. claim() takes the socket's lock and then the bus name; setHandler()
 * afterwards opens the channels that were claimed. A line from the socket passes through
 * answerSocketLine() and answer() to the handler. A process that is not the primary one uses
 * sendToPrimary() instead.
 */
#include "singleinstance.h"

#include "instancebus.h"
#include "instanceprotocol.h"
#include "instancesocket.h"
#include "version.h"

#include <QDeadlineTimer>

using namespace Qt::Literals::StringLiterals;
using namespace InstanceProtocol;

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    // The bus name object holds a pointer to this instance, so it goes while the instance is still
    // whole.
    m_busName.reset();
    releaseSocket();
}

QString SingleInstance::serviceName()
{
    return QStringLiteral(SLATEWICK_APP_ID);
}

QString SingleInstance::objectPath()
{
    return u"/io/github/slatewick/Slatewick"_s;
}

bool SingleInstance::claim(const std::function<void()> &placeLikely)
{
    if (m_claimed)
        return true;
    // The socket always, so that a later start without a bus finds this one too; where the
    // runtime folder allows none, the bus alone.
    const SocketClaim socket = claimSocket();
    if (socket == SocketClaim::Taken)
        return false;
    // Called before the bus has been asked: claim() may still return false, so the callback must
    // not take the place as certain.
    if (socket == SocketClaim::Claimed && placeLikely)
        placeLikely();
    // The name may be owned by an instance of another runtime folder, which then answers there.
    auto busName = std::make_unique<InstanceBusName>(this);
    switch (busName->claim()) {
    case InstanceBusName::Claim::Claimed:
        m_busName = std::move(busName);
        m_claimed = true;
        return true;
    case InstanceBusName::Claim::Taken:
        // Keeping the lock would make later starts find the socket's place taken by a process that
        // never listens there.
        releaseSocket();
        return false;
    case InstanceBusName::Claim::Unavailable:
        break;
    }
    // Without a bus the lock alone decides; with neither channel the result is false.
    m_claimed = socket == SocketClaim::Claimed;
    return m_claimed;
}

SingleInstance::SocketClaim SingleInstance::claimSocket()
{
    auto lock = std::make_unique<InstanceSocketLock>();
    switch (lock->acquire()) {
    case InstanceSocketLock::Result::Held:
        // The claim lasts as long as this object, so it has to outlive the function.
        m_lock = std::move(lock);
        return SocketClaim::Claimed;
    case InstanceSocketLock::Result::Taken:
        return SocketClaim::Taken;
    case InstanceSocketLock::Result::Unavailable:
        break;
    }
    return SocketClaim::Unavailable;
}

void SingleInstance::releaseSocket()
{
    // The socket goes before the lock, so that the next primary instance never finds this one's
    // socket in its place.
    m_server.reset();
    m_lock.reset();
}

void SingleInstance::setHandler(Handler handler)
{
    // Stored before either channel is opened, so that a request arriving at once finds it.
    m_handler = std::move(handler);
    if (m_busName)
        m_busName->serve();
    // A further call only replaces the handler while the server stands. If listen() failed,
    // m_server is still empty and the next call tries again.
    if (!m_lock || m_server)
        return;
    auto server = std::make_unique<InstanceSocketServer>(
        [this](const QByteArray &line) { return answerSocketLine(line); });
    if (server->listen(InstanceSocket::path()))
        m_server = std::move(server);
}

QByteArray SingleInstance::answerSocketLine(const QByteArray &line) const
{
    // The server passes on a line without its newline only when the bound was reached first.
    if (!line.endsWith('\n'))
        return InstanceSocket::answerLine(failed(tooLong()));
    const std::variant<InstanceRequest, InstanceAnswer> request = InstanceSocket::readRequest(line);
    // A refused request is answered here and never reaches the handler.
    if (const auto *wrong = std::get_if<InstanceAnswer>(&request))
        return InstanceSocket::answerLine(*wrong);
    return InstanceSocket::answerLine(answer(std::get<InstanceRequest>(request)));
}

InstanceAnswer SingleInstance::answer(const InstanceRequest &request) const
{
    if (!m_handler)
        return failed(stillStarting());
    return m_handler(request);
}

std::optional<InstanceAnswer> SingleInstance::sendToPrimary(const InstanceRequest &request,
                                                            const QDeadlineTimer &deadline)
{
    // Once the bus name has an owner, its result is final, even an empty one: trying the socket
    // too could carry out the same request twice. The socket gets only what is left of the
    // deadline.
    if (InstanceBus::Delivery delivery = InstanceBus::sendRequest(request, deadline);
        delivery.owned)
        return delivery.answer;
    return InstanceSocket::sendRequest(request, deadline);
}
