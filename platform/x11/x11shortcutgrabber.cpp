/*
 * Turns passive key grabs on the X root window into Qt signals, one slot per digit key. Grabbing
 * fills the keycode table, which later presses are looked up in, and the list of held grabs, which
 * releasing walks. A key event arrives through the socket notifier, is queued as a pending press,
 * and is signalled only after a property notice has come back through Qt's own connection to the
 * native event filter. A change of keyboard mapping releases everything and grabs again, in that
 * order. All of this shares one private connection, closed last on destruction.
 */
#include "x11shortcutgrabber.h"

#include "globalshortcuts.h"
#include "x11connection.h"
#include "x11keyboardmap.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t keysymDigitOne = 0x31; // XK_1; XK_2 to XK_8 follow
// X fixes no modifier bit for Num Lock or Alt, so these keysyms are looked up in the modifier map
// at each grab.
constexpr std::uint32_t keysymNumLock = 0xff7f;
constexpr std::uint32_t keysymAltL = 0xffe9;
constexpr std::uint8_t accessError = 10; // BadAccess: another client holds the grab

} // namespace

// Grabs nothing yet: grab() emits its bound and taken signals while it runs, so the caller
// connects to them first and then calls it.
std::unique_ptr<X11ShortcutGrabber> X11ShortcutGrabber::open(int count, bool paste)
{
    const std::optional<X11Connection> x11 = openX11Connection();
    if (!x11)
        return nullptr;
    xcb_connection_t *connection = x11->connection;
    // The constructor is private, which rules out std::make_unique. The new object takes over the
    // connection and disconnects it in its destructor.
    return std::unique_ptr<X11ShortcutGrabber>(
        new X11ShortcutGrabber(connection, x11->root, count, paste));
}

X11ShortcutGrabber::X11ShortcutGrabber(xcb_connection_t *connection, std::uint32_t root, int count,
                                       bool paste)
    : m_connection(connection), m_root(root), m_count(count), m_paste(paste),
      m_notifier(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection),
                                                   QSocketNotifier::Read))
{
    // One name for every run: the X server keeps each atom for as long as it runs.
    m_marker = x11Atom(m_connection, "_SLATEWICK_SHORTCUT");
    m_window = xcb_generate_id(m_connection);
    const xcb_void_cookie_t created =
        xcb_create_window_checked(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1,
                                  0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Named for whoever looks at the display's windows.
    constexpr char name[] = "Slatewick shortcut notices";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof name - 1, name);
    // The window exists once its creation is checked; only then can Qt's connection watch it.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, created));
    if (xcb_connection_t *qt = qtX11Connection(); qt && !error) {
        const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Event masks are kept per client, so selecting here sends the property notices to Qt's
        // connection and not to this one.
        xcb_change_window_attributes(qt, m_window, XCB_CW_EVENT_MASK, &eventMask);
        xcb_flush(qt);
    }
    connect(m_notifier.get(), &QSocketNotifier::activated, this,
            &X11ShortcutGrabber::processEvents);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ShortcutGrabber::~X11ShortcutGrabber()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // The notifier watches the connection's file descriptor, so it has to go before xcb_disconnect
    // closes that.
    m_notifier.reset();
    ungrabAll();
    // The server destroys the window with the connection.
    xcb_disconnect(m_connection);
}

void X11ShortcutGrabber::grab()
{
    // Both maps are read afresh on each call, so a call after a mapping change sees the new
    // layout. Held grabs are appended to m_grabs without clearing it, so earlier ones must be
    // released first.
    const KeyboardMap map = KeyboardMap::read(m_connection);
    const ModifierMap modifierMap = readModifierMap(m_connection);
    const std::uint16_t numLock = modifierOf(modifierMap, map, keysymNumLock);
    const std::uint16_t alt = modifierOf(modifierMap, map, keysymAltL);
    const auto base = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL |
                                                 (alt ? alt : std::uint16_t{XCB_MOD_MASK_1}));
    // A passive grab matches the modifier state exactly, so each lock state needs its own. With
    // Alt on Mod1 (8) and Num Lock on Mod2 (16), base is 4 | 8 = 12 and the variants are 12, 14,
    // 28 and 30.
    QList<std::uint16_t> variants{base, static_cast<std::uint16_t>(base | XCB_MOD_MASK_LOCK)};
    if (numLock) {
        variants.append(static_cast<std::uint16_t>(base | numLock));
        variants.append(static_cast<std::uint16_t>(base | numLock | XCB_MOD_MASK_LOCK));
    }

    // Every grab is asked for first and the answers are read after, in one round trip. The
    // pastes are the same keys with Shift.
    const int actions = m_paste ? 2 : 1;
    m_keycodes.clear();
    for (int slot = 0; slot < m_count; ++slot)
        m_keycodes.append(map.keycodesOf(keysymDigitOne + static_cast<std::uint32_t>(slot)));
    // Copies come first, then pastes. With a count of 8, combination 10 is slot 10 % 8 = 2 with
    // Shift, that is Ctrl+Alt+Shift+3.
    QList<QList<Grab>> asked(m_count * actions);
    QList<QList<xcb_void_cookie_t>> cookies(m_count * actions);
    for (int combination = 0; combination < m_count * actions; ++combination) {
        const std::uint16_t shift = combination < m_count ? 0 : XCB_MOD_MASK_SHIFT;
        for (std::uint8_t keycode : std::as_const(m_keycodes[combination % m_count])) {
            for (std::uint16_t lockVariant : std::as_const(variants)) {
                const auto modifiers = static_cast<std::uint16_t>(lockVariant | shift);
                asked[combination].append({keycode, modifiers});
                // Asynchronous modes keep the keyboard and pointer running during the grab, so no
                // xcb_allow_events call is needed.
                cookies[combination].append(xcb_grab_key_checked(m_connection, 1, m_root, modifiers,
                                                                 keycode, XCB_GRAB_MODE_ASYNC,
                                                                 XCB_GRAB_MODE_ASYNC));
            }
        }
    }
    for (int combination = 0; combination < m_count * actions; ++combination) {
        const int slot = combination % m_count;
        const bool paste = combination >= m_count;
        bool takenByOther = false;
        QList<Grab> held;
        for (qsizetype i = 0; i < cookies[combination].size(); ++i) {
            XcbReply<xcb_generic_error_t> error(
                xcb_request_check(m_connection, cookies[combination].at(i)));
            // Entry i of asked belongs to cookie i. An error other than BadAccess only leaves that
            // variant out of held; it does not count the combination as taken.
            if (!error)
                held.append(asked[combination].at(i));
            else if (error->error_code == accessError)
                takenByOther = true;
        }
        if (takenByOther) {
            // Half a combination would act for some lock states only: give it all back.
            for (const Grab &grab : std::as_const(held))
                xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
            // The set outlives a regrab, so a mapping change does not repeat the message, while
            // the signal below is emitted each time.
            if (!m_reported.contains(combination)) {
                m_reported.insert(combination);
                const QString shortcut = paste ? GlobalShortcuts::pasteShortcutText(slot)
                                               : GlobalShortcuts::shortcutText(slot);
                std::fprintf(stderr,
                             "slatewick: %s is held by another program; Slatewick leaves it "
                             "alone, and button %d has no %s shortcut\n",
                             qUtf8Printable(shortcut), slot + 1, paste ? "paste" : "copy");
            }
            if (paste)
                Q_EMIT pasteTaken(slot);
            else
                Q_EMIT taken(slot);
            // Skipping the append keeps the variants just given back out of m_grabs.
            continue;
        }
        m_grabs.append(held);
        // Empty when no key carries the digit or no grab succeeded; the slot is then reported
        // neither as bound nor as taken.
        if (held.isEmpty())
            continue;
        if (paste)
            Q_EMIT pasteBound(slot);
        else
            Q_EMIT bound(slot);
    }
    xcb_flush(m_connection);
}

void X11ShortcutGrabber::ungrabAll()
{
    // Each record holds the keycode it was grabbed with, so this works even after the digits have
    // moved to other keys.
    for (const Grab &grab : std::as_const(m_grabs))
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
    m_grabs.clear();
    xcb_flush(m_connection);
}

void X11ShortcutGrabber::processEvents()
{
    // One wake-up may bring several events, and reading replies in grab() can queue more, so the
    // queue is drained until it is empty.
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
        XcbReply<xcb_generic_event_t> event(raw);
        // The top bit only marks events sent by another client with SendEvent.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(raw);
            pressed(press->detail, (press->state & XCB_MOD_MASK_SHIFT) != 0);
            break;
        }
        case XCB_MAPPING_NOTIFY:
            // The digits may sit on other keys now.
            if (reinterpret_cast<xcb_mapping_notify_event_t *>(raw)->request !=
                XCB_MAPPING_POINTER) {
                // Release comes first, because grab() adds to the same list.
                ungrabAll();
                grab();
            }
            break;
        default:
            break;
        }
    }
    // A null event also means a broken connection, whose socket could stay readable and wake the
    // notifier endlessly.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

void X11ShortcutGrabber::pressed(std::uint8_t keycode, bool paste)
{
    for (int slot = 0; slot < m_keycodes.size(); ++slot) {
        if (!m_keycodes.at(slot).contains(keycode))
            continue;
        // Presses wait in order, and each notice takes one off the front.
        m_pending.enqueue({slot, paste && m_paste});
        // An empty append changes nothing but makes the server tell Qt the time.
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_marker,
                            XCB_ATOM_INTEGER, 32, 0, nullptr);
        // Without the flush the request could stay in the output buffer and the notice would not
        // come.
        xcb_flush(m_connection);
        return;
    }
}

bool X11ShortcutGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_pending.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    // Qt's connection also sees property changes of other windows; those must not use up a pending
    // press.
    if (notify->window != m_window || notify->atom != m_marker)
        return false;
    // Qt takes the notice's time once this filter has let it through.
    const Press press = m_pending.dequeue();
    // Queued, so the signal is emitted after Qt has finished with this event; with this as
    // context, the call is dropped if the grabber is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, press] {
            if (press.paste)
                Q_EMIT pasteActivated(press.slot);
            else
                Q_EMIT activated(press.slot);
        },
        Qt::QueuedConnection);
    // Returning true would keep the event, and so its time, from Qt.
    return false;
}
