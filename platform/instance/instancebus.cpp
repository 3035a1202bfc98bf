#include "instancebus.h"

#include "instanceprotocol.h"
#include "version.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using namespace InstanceProtocol;

namespace {

const QString errorEmpty = QStringLiteral(SLATEWICK_APP_ID ".Error.Empty");
const QString errorBusy = QStringLiteral(SLATEWICK_APP_ID ".Error.Busy");
const QString applicationInterface = u"org.freedesktop.Application"_s;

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
        return call.createErrorReply(errorBusy, u"a modal window of Slatewick is open"_s);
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
            sendErrorReply(QDBusError::InvalidArgs, badSlotNumber());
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
            sendErrorReply(QDBusError::InvalidArgs, tooLong());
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

InstanceBusName::InstanceBusName(SingleInstance *instance) : m_instance(instance) {}

InstanceBusName::~InstanceBusName()
{
    if (!m_service)
        return;
    QDBusConnection::sessionBus().unregisterObject(SingleInstance::objectPath());
    m_thread->quit();
    m_thread->wait();
}

InstanceBusName::Claim InstanceBusName::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::Unavailable;
    // The object is there before the name, so that no call finds the name without it.
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(u"bus"_s);
    auto service = std::make_unique<ApplicationService>(m_instance);
    service->moveToThread(thread.get());
    if (!bus.registerObject(SingleInstance::objectPath(), service.get(),
                            QDBusConnection::ExportScriptableSlots))
        return Claim::Unavailable;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(SingleInstance::serviceName(),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(SingleInstance::objectPath());
        return reply.isValid() ? Claim::Taken : Claim::Unavailable;
    }
    m_thread = std::move(thread);
    m_service = std::move(service);
    return Claim::Claimed;
}

void InstanceBusName::serve()
{
    if (m_thread && !m_thread->isRunning())
        m_thread->start();
}

namespace InstanceBus {

Delivery sendRequest(const InstanceRequest &request, const QDeadlineTimer &deadline)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    QVariantMap platformData;
    if (!request.activationToken.isEmpty())
        platformData.insert(tokenKey, request.activationToken);
    if (!request.startupId.isEmpty())
        platformData.insert(startupIdKey, request.startupId);

    QDBusMessage call;
    if (request.kind != InstanceRequest::Kind::Activate) {
        call = QDBusMessage::createMethodCall(SingleInstance::serviceName(),
                                              SingleInstance::objectPath(), applicationInterface,
                                              u"ActivateAction"_s);
        const QVariantList parameter{QVariant::fromValue(QDBusVariant(request.slot + 1))};
        call << actionOf(request.kind) << parameter << platformData;
    } else {
        call = QDBusMessage::createMethodCall(SingleInstance::serviceName(),
                                              SingleInstance::objectPath(), applicationInterface,
                                              u"Activate"_s);
        call << platformData;
    }
    // An instance that ended meanwhile is not started again by the bus: the caller takes its
    // place.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, remainingMs(deadline));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {true, InstanceAnswer{}};
    const QString error = reply.errorName();
    if (error == errorEmpty)
        return {true, InstanceAnswer{InstanceAnswer::Result::Empty, {}}};
    if (error == errorBusy)
        return {true, InstanceAnswer{InstanceAnswer::Result::Busy, {}}};
    // No owner: a primary instance may still listen on the socket alone.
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

} // namespace InstanceBus

#include "instancebus.moc"
