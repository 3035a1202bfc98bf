#include "x11shortcutgrabber.h"

#include "globalshortcuts.h"
#include "x11connection.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t keysymDigitOne = 0x31; // XK_1; XK_2 to XK_8 follow
constexpr std::uint32_t keysymNumLock = 0xff7f;
constexpr std::uint32_t keysymAltL = 0xffe9;
constexpr std::uint8_t accessError = 10; // BadAccess: another client holds the grab

// The keyboard's keysyms, keysymsPerKeycode for each keycode from the smallest one up.
struct KeyboardMap
{
    std::uint8_t minKeycode = 0;
    int keysymsPerKeycode = 0;
    QList<std::uint32_t> keysyms;

    static KeyboardMap read(xcb_connection_t *connection)
    {
        KeyboardMap map;
        const xcb_setup_t *setup = xcb_get_setup(connection);
        map.minKeycode = setup->min_keycode;
        const auto keycodeCount =
            static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, map.minKeycode, keycodeCount),
            nullptr));
        if (!reply)
            return map;
        map.keysymsPerKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        map.keysyms = QList<std::uint32_t>(keysyms, keysyms + length);
        return map;
    }

    // The keycodes that give keysym unshifted or, failing that, shifted (a French keyboard has its
    // digits on the shift level).
    QList<std::uint8_t> keycodesOf(std::uint32_t keysym) const
    {
        for (int level = 0; level < qMin(keysymsPerKeycode, 2); ++level) {
            QList<std::uint8_t> found;
            for (qsizetype i = level; i < keysyms.size(); i += keysymsPerKeycode) {
                if (keysyms.at(i) == keysym)
                    found.append(static_cast<std::uint8_t>(minKeycode + i / keysymsPerKeycode));
            }
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
};

using ModifierMap = XcbReply<xcb_get_modifier_mapping_reply_t>;

ModifierMap readModifierMap(xcb_connection_t *connection)
{
    return ModifierMap(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
}

// The modifier mask (Mod1 to Mod5) whose keys include one that gives keysym; 0 if none does.
std::uint16_t modifierOf(const ModifierMap &modifiers, const KeyboardMap &map, std::uint32_t keysym)
{
    const QList<std::uint8_t> keycodes = map.keycodesOf(keysym);
    if (!modifiers || keycodes.isEmpty())
        return 0;
    const xcb_keycode_t *modifierKeys = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (keycodes.contains(modifierKeys[modifier * perModifier + i]))
                return static_cast<std::uint16_t>(1u << modifier);
        }
    }
    return 0;
}

} // namespace

std::unique_ptr<X11ShortcutGrabber> X11ShortcutGrabber::open(int count)
{
    const std::optional<X11Connection> x11 = openX11Connection();
    if (!x11)
        return nullptr;
    xcb_connection_t *connection = x11->connection;
    return std::unique_ptr<X11ShortcutGrabber>(
        new X11ShortcutGrabber(connection, x11->root, count));
}

X11ShortcutGrabber::X11ShortcutGrabber(xcb_connection_t *connection, std::uint32_t root, int count)
    : m_connection(connection), m_root(root), m_count(count),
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
    m_notifier.reset();
    ungrabAll();
    // The server destroys the window with the connection.
    xcb_disconnect(m_connection);
}

void X11ShortcutGrabber::grab()
{
    const KeyboardMap map = KeyboardMap::read(m_connection);
    const ModifierMap modifierMap = readModifierMap(m_connection);
    const std::uint16_t numLock = modifierOf(modifierMap, map, keysymNumLock);
    const std::uint16_t alt = modifierOf(modifierMap, map, keysymAltL);
    const auto base = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL |
                                                 (alt ? alt : std::uint16_t{XCB_MOD_MASK_1}));
    QList<std::uint16_t> variants{base, static_cast<std::uint16_t>(base | XCB_MOD_MASK_LOCK)};
    if (numLock) {
        variants.append(static_cast<std::uint16_t>(base | numLock));
        variants.append(static_cast<std::uint16_t>(base | numLock | XCB_MOD_MASK_LOCK));
    }

    // Every grab is asked for first and the answers are read after, in one round trip.
    m_keycodes.clear();
    QList<QList<Grab>> asked(m_count);
    QList<QList<xcb_void_cookie_t>> cookies(m_count);
    for (int slot = 0; slot < m_count; ++slot) {
        m_keycodes.append(map.keycodesOf(keysymDigitOne + static_cast<std::uint32_t>(slot)));
        for (std::uint8_t keycode : std::as_const(m_keycodes[slot])) {
            for (std::uint16_t modifiers : std::as_const(variants)) {
                asked[slot].append({keycode, modifiers});
                cookies[slot].append(xcb_grab_key_checked(m_connection, 1, m_root, modifiers,
                                                          keycode, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC));
            }
        }
    }
    for (int slot = 0; slot < m_count; ++slot) {
        bool takenByOther = false;
        QList<Grab> held;
        for (qsizetype i = 0; i < cookies[slot].size(); ++i) {
            XcbReply<xcb_generic_error_t> error(
                xcb_request_check(m_connection, cookies[slot].at(i)));
            if (!error)
                held.append(asked[slot].at(i));
            else if (error->error_code == accessError)
                takenByOther = true;
        }
        if (takenByOther) {
            // Half a combination would act for some lock states only: give it all back.
            for (const Grab &grab : std::as_const(held))
                xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
            if (!m_reported.contains(slot)) {
                m_reported.insert(slot);
                std::fprintf(stderr,
                             "slatewick: %s is held by another program; Slatewick leaves it "
                             "alone, and slot %d has no shortcut\n",
                             qUtf8Printable(GlobalShortcuts::shortcutText(slot)), slot + 1);
            }
            Q_EMIT taken(slot);
            continue;
        }
        m_grabs.append(held);
        if (!held.isEmpty())
            Q_EMIT bound(slot);
    }
    xcb_flush(m_connection);
}

void X11ShortcutGrabber::ungrabAll()
{
    for (const Grab &grab : std::as_const(m_grabs))
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
    m_grabs.clear();
    xcb_flush(m_connection);
}

void X11ShortcutGrabber::processEvents()
{
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
        XcbReply<xcb_generic_event_t> event(raw);
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            pressed(reinterpret_cast<xcb_key_press_event_t *>(raw)->detail);
            break;
        case XCB_MAPPING_NOTIFY:
            // The digits may sit on other keys now.
            if (reinterpret_cast<xcb_mapping_notify_event_t *>(raw)->request !=
                XCB_MAPPING_POINTER) {
                ungrabAll();
                grab();
            }
            break;
        default:
            break;
        }
    }
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

void X11ShortcutGrabber::pressed(std::uint8_t keycode)
{
    for (int slot = 0; slot < m_keycodes.size(); ++slot) {
        if (!m_keycodes.at(slot).contains(keycode))
            continue;
        m_pending.enqueue(slot);
        // An empty append changes nothing but makes the server tell Qt the time.
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_marker,
                            XCB_ATOM_INTEGER, 32, 0, nullptr);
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
    if (notify->window != m_window || notify->atom != m_marker)
        return false;
    // Qt takes the notice's time once this filter has let it through.
    const int slot = m_pending.dequeue();
    QMetaObject::invokeMethod(
        this, [this, slot] { Q_EMIT activated(slot); }, Qt::QueuedConnection);
    return false;
}
