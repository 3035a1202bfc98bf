/*
 * Talks to the desktop portal over D-Bus as a chain of asynchronous steps, each begun by the
 * answer to the one before: a version probe, CreateSession, ListShortcuts and, where slots are
 * missing, BindShortcuts. ask() sends a step and requestAnswered() hands its results to the stored
 * continuation. Both share m_requestPath and m_answer, which have room for one request, so two
 * steps must not overlap. A step that fails starts no other. Key presses arrive apart from this
 * chain, as Activated signals matched against m_session.
 */
#include "portalshortcuts.h"

#include "globalshortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString shortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;
const QString requestInterface = u"org.freedesktop.portal.Request"_s;

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut
{
    QString id;
    QVariantMap options;
};
using PortalShortcutList = QList<PortalShortcut>;

// Writes the D-Bus structure (sa{sv}). The order of the fields is the wire format, so it has to
// stay the same here and in the reading operator below.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a template of the global
// namespace.
Q_DECLARE_METATYPE(PortalShortcut)

PortalShortcuts::PortalShortcuts(int count, QObject *parent) : QObject(parent), m_count(count)
{
    // Both the entry and the list need their D-Bus marshalling registered before listed() wraps a
    // list in a QVariant and sends it.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
}

// Compares whole ids instead of parsing the number, so an id outside the range, such as
// "copy-slot-9" with a count of 8, gives no slot.
std::optional<int> PortalShortcuts::slotOf(const QString &id) const
{
    for (int slot = 0; slot < m_count; ++slot) {
        if (id == shortcutId(slot))
            return slot;
    }
    return std::nullopt;
}

QString PortalShortcuts::shortcutId(int slot)
{
    // The portal knows a shortcut by this text from one run to the next. With another format,
    // listed() would no longer recognise the shortcuts bound earlier and would ask for them all
    // again.
    return u"copy-slot-%1"_s.arg(slot + 1);
}

void PortalShortcuts::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, shortcutsInterface, u"Activated"_s, this,
                SLOT(shortcutActivated(QDBusMessage)));
    // The version property says whether this portal offers the interface at all.
    QDBusMessage probe = QDBusMessage::createMethodCall(
        portalService, portalPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    probe << shortcutsInterface << u"version"_s;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(probe), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // An error ends the chain before any session is requested. The version number itself is
        // not looked at; a reply without error is enough.
        if (w->isError())
            return;
        ask(u"CreateSession"_s, {}, {{u"session_handle_token"_s, u"slatewick"_s}},
            [this](const QVariantMap &results) { sessionCreated(results); });
    });
}

void PortalShortcuts::ask(const QString &method, QVariantList arguments, QVariantMap options,
                          Answer answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal answers on a request object whose path it derives from our bus name and the
    // token; listening there before the call means no answer can be missed.
    const QString token = u"slatewick%1"_s.arg(++m_tokens);
    // The unique bus name loses its leading colon and its dots become underscores: ":1.42" with
    // the first token gives the path ending in "request/1_42/slatewick1".
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    // Each request has its own path. Were the old one still connected, a late Response on it would
    // run the continuation of the new request.
    if (!m_requestPath.isEmpty())
        bus.disconnect(portalService, m_requestPath, requestInterface, u"Response"_s, this,
                       SLOT(requestAnswered(uint, QVariantMap)));
    m_requestPath = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
    m_answer = std::move(answer);
    bus.connect(portalService, m_requestPath, requestInterface, u"Response"_s, this,
                SLOT(requestAnswered(uint, QVariantMap)));

    // Has to be the token used in m_requestPath, or the portal would answer on a path nobody
    // listens to.
    options.insert(u"handle_token"_s, token);
    arguments.append(options);
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [method](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                // Only a failed call is reported here. A successful reply merely means that the
                // request was taken; its results come through requestAnswered().
                if (w->isError())
                    std::fprintf(stderr, "slatewick: the desktop refused %s: %s\n",
                                 qUtf8Printable(method), qUtf8Printable(w->error().message()));
            });
}

void PortalShortcuts::requestAnswered(uint response, const QVariantMap &results)
{
    // Taken out of the member before it runs, because the continuation may call ask(), which
    // assigns m_answer and would otherwise destroy the function being executed.
    Answer answer = std::exchange(m_answer, {});
    // 0 is success; 1 the user said no, 2 anything else. Either way we ask no more.
    if (response == 0 && answer)
        answer(results);
}

void PortalShortcuts::sessionCreated(const QVariantMap &results)
{
    // The handle arrives as a string and is turned into an object path for later calls. It also
    // tells shortcutActivated() which signals belong to this session.
    m_session = results.value(u"session_handle"_s).toString();
    if (m_session.isEmpty())
        return;
    ask(u"ListShortcuts"_s, {QVariant::fromValue(QDBusObjectPath(m_session))}, {},
        [this](const QVariantMap &listed) { this->listed(listed); });
}

void PortalShortcuts::listed(const QVariantMap &results)
{
    // Slots the session already has are announced at once and left out of the request. With a
    // count of 8 and slots 0 to 5 known, only slots 6 and 7 are asked for, preferring Ctrl+Alt+7
    // and Ctrl+Alt+8.
    const QList<int> known = reportBound(results);
    PortalShortcutList wanted;
    for (int slot = 0; slot < m_count; ++slot) {
        if (known.contains(slot))
            continue;
        wanted.append({shortcutId(slot),
                       {{u"description"_s, tr("Copy button %1").arg(slot + 1)},
                        {u"preferred_trigger"_s, u"CTRL+ALT+%1"_s.arg(slot + 1)}}});
    }
    if (wanted.isEmpty())
        return;
    // The desktop shows its own confirmation for these, once.
    ask(u"BindShortcuts"_s,
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(wanted), QString()},
        {}, [this](const QVariantMap &bound) { reportBound(bound); });
}

QList<int> PortalShortcuts::reportBound(const QVariantMap &results)
{
    const auto shortcuts =
        qdbus_cast<PortalShortcutList>(results.value(u"shortcuts"_s).value<QDBusArgument>());
    QList<int> slots;
    for (const PortalShortcut &shortcut : shortcuts) {
        // Ids that match no slot are passed over, neither announced nor returned.
        if (const std::optional<int> slot = slotOf(shortcut.id)) {
            slots.append(*slot);
            Q_EMIT bound(*slot, shortcut.options.value(u"trigger_description"_s).toString());
        }
    }
    return slots;
}

void PortalShortcuts::shortcutActivated(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The session handle comes first and the shortcut id second; signals with fewer arguments or
    // for another session are dropped.
    if (arguments.size() < 2 || arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    if (const std::optional<int> slot = slotOf(arguments.at(1).toString()))
        Q_EMIT activated(*slot);
}
