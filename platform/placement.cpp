#include "placement.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

#ifdef SLATEWICK_X11
#include "x11connection.h"

#include <algorithm>
#include <array>
#endif

namespace Placement {

namespace {

#ifdef SLATEWICK_X11
// A client message about window to the window manager, which takes them from the root window.
void askWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                      std::array<uint32_t, 5> data = {})
{
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = type;
    std::copy(data.begin(), data.end(), request.data.data32);
    xcb_send_event(connection, 0, x11RootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
}

// The 32-bit values of a property of the given type, empty when it is not set.
QList<quint32> cardinals(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                         xcb_atom_t type, uint32_t count)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, count), nullptr));
    QList<quint32> values;
    if (!reply || reply->type != type || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < length; ++i)
        values.append(data[i]);
    return values;
}
#endif

// Looks at where a placed window stands, while the window manager may still be on its way.
constexpr int placeCheckDelayMs = 300;
constexpr int placeCheckLimit = 3;

// Watches the X events of one top-level window: the report of its frame, its maximized and
// full-screen window states, and a window manager that takes over the screen.
class WindowWatch final : public QObject, public QAbstractNativeEventFilter
{
public:
    // The main window is mapped again where a starting window manager lost it; another window
    // is checked where it comes to stand after it was placed.
    enum class Kind
    {
        Main,
        Other
    };

    // place moves the window to where it belongs and says where its outer corner went.
    WindowWatch(QWidget *window, Kind kind, std::function<QPoint()> place,
                std::function<void(QPoint)> placed = {},
                std::function<void(Qt::WindowStates)> statesChanged = {})
        : QObject(window), m_window(window), m_place(std::move(place)), m_placed(std::move(placed)),
          m_statesChanged(std::move(statesChanged)), m_mapping(kind == Kind::Main)
    {
        m_window->installEventFilter(this);
        m_placeCheck.setSingleShot(true);
        m_placeCheck.setInterval(placeCheckDelayMs);
        connect(&m_placeCheck, &QTimer::timeout, this, &WindowWatch::checkPlace);
    }
    ~WindowWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    [[maybe_unused]] void checkMapped();             // used where there is X11
    [[maybe_unused]] void readWindowManagerStates(); // used where there is X11

    // Once the window manager reports the frame (or has reported it already).
    [[maybe_unused]] void framed(); // used where there is X11
    // Once the platform has moved the window after it was placed.
    void checkPlace();

    QWidget *m_window;
    std::function<QPoint()> m_place;
    std::function<void(QPoint)> m_placed;
    std::function<void(Qt::WindowStates)> m_statesChanged;
    bool m_mapping;
    std::optional<QPoint> m_askedAt;
    int m_placeChecks = 0;
    QTimer m_placeCheck{this};
    bool m_started = false;
    bool m_framed = false;
    int m_mapChecks = 0;
    QTimer m_mapCheck{this};
#ifdef SLATEWICK_X11
    xcb_atom_t m_frameExtentsAtom = XCB_ATOM_NONE;
    xcb_atom_t m_windowManagerCheckAtom = XCB_ATOM_NONE;
    xcb_atom_t m_wmStateAtom = XCB_ATOM_NONE;
    xcb_atom_t m_netWmStateAtom = XCB_ATOM_NONE;
#endif
};

// A window manager that lost a window while it was starting does not find it again by itself;
// a few tries, spread over the time a slow window manager takes to start, map it again.
constexpr int mapCheckDelayMs = 400;
constexpr int mapCheckLimit = 6;

bool WindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The window exists from the first showing on and is mapped only after this event.
    if (watched == m_window && event->type() == QEvent::Show && !m_started) {
        m_started = true;
        if (!m_mapping && m_window->windowHandle())
            m_window->windowHandle()->installEventFilter(this);
        start();
    } else if (m_askedAt && m_window->windowHandle() && watched == m_window->windowHandle() &&
               event->type() == QEvent::Move) {
        checkPlace();
    }
    return false;
}

void WindowWatch::start()
{
#ifdef Q_OS_WIN
    // Windows knows a window's frame from its creation on: placed with it before it shows. The
    // frame position given to the QWindow before the window is shown does not hold there; the
    // widget's own does.
    const QPoint at = m_place();
    m_window->move(at);
    if (m_placed)
        m_placed(at);
#endif
#ifdef SLATEWICK_X11
    xcb_connection_t *connection = qtX11Connection();
    if (!connection || !m_window->windowHandle())
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    // One round trip for every atom this watch and the placement ask for, before the window maps.
    x11Atoms(connection, {"_NET_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK", "WM_STATE",
                          "_NET_WM_STATE", "_NET_REQUEST_FRAME_EXTENTS", "_NET_WM_STATE_FULLSCREEN",
                          "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    m_frameExtentsAtom = x11Atom(connection, "_NET_FRAME_EXTENTS");
    m_windowManagerCheckAtom = x11Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    m_wmStateAtom = x11Atom(connection, "WM_STATE");
    m_netWmStateAtom = x11Atom(connection, "_NET_WM_STATE");
    m_mapCheck.setSingleShot(true);
    m_mapCheck.setInterval(mapCheckDelayMs);
    connect(&m_mapCheck, &QTimer::timeout, this, &WindowWatch::checkMapped);
    {
        // Window managers that know the request set the frame before they map the window, so
        // that it is centred before it shows.
        askWindowManager(connection, static_cast<xcb_window_t>(m_window->windowHandle()->winId()),
                         x11Atom(connection, "_NET_REQUEST_FRAME_EXTENTS"));
        xcb_flush(connection);
    }
    // A window manager may have framed the window before it was watched.
    QMetaObject::invokeMethod(this, &WindowWatch::framed, Qt::QueuedConnection);
    if (m_mapping)
        m_mapCheck.start();
#endif
}

void WindowWatch::framed()
{
    // Only a frame counts: enlightenment reports none at first and its title bar a moment later,
    // and a window placed before it has a frame stands where it is asked to while it has none.
    if (m_framed || !m_window->windowHandle() || frameExtents(m_window->windowHandle()).isNull())
        return;
    m_framed = true;
    const QPoint at = m_place();
    if (!m_mapping) {
        m_askedAt = at;
        // The window manager may put the window where it stood already, which moves nothing.
        m_placeChecks = 0;
        m_placeCheck.start();
    }
    if (m_placed)
        m_placed(at);
}

void WindowWatch::checkPlace()
{
    QWindow *window = m_window->windowHandle();
    if (!m_askedAt || !window)
        return;
    QMargins extents;
    const QPoint outer = outerTopLeft(window, &extents);
    const QPoint inset(extents.left(), extents.top());
    if (outer == *m_askedAt) {
        m_askedAt.reset();
    } else if (!inset.isNull() && outer + inset == *m_askedAt) {
        // The client area went where the frame was asked for (i3 does this with every move, and
        // a window placed before its frame was known meets it too): asked once more, that much
        // further, the frame goes there.
        const QPoint further = *m_askedAt + inset;
        m_askedAt.reset();
        window->setFramePosition(further);
    } else if (++m_placeChecks < placeCheckLimit) {
        m_placeCheck.start();
    }
}

bool WindowWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef SLATEWICK_X11
    if (eventType != "xcb_generic_event_t" || !m_window->windowHandle())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    const auto id = static_cast<xcb_window_t>(m_window->windowHandle()->winId());
    if (!m_framed && notify->window == id && notify->atom == m_frameExtentsAtom &&
        notify->state == XCB_PROPERTY_NEW_VALUE) {
        // Not from inside the platform's event handling.
        QMetaObject::invokeMethod(this, &WindowWatch::framed, Qt::QueuedConnection);
    } else if (m_statesChanged && notify->window == id && notify->atom == m_netWmStateAtom) {
        // Read once the platform has handled the change itself.
        QMetaObject::invokeMethod(this, &WindowWatch::readWindowManagerStates,
                                  Qt::QueuedConnection);
    } else if (m_mapping && notify->atom == m_windowManagerCheckAtom &&
               notify->state == XCB_PROPERTY_NEW_VALUE) {
        // A window manager has taken over the screen (the property is only set on the root).
        m_mapChecks = 0;
        m_mapCheck.start();
    }
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
#endif
    return false;
}

void WindowWatch::checkMapped()
{
#ifdef SLATEWICK_X11
    xcb_connection_t *connection = qtX11Connection();
    if (!connection || !m_window->windowHandle() || !m_window->isVisible() ||
        m_window->isMinimized())
        return;
    const auto id = static_cast<xcb_window_t>(m_window->windowHandle()->winId());
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED)
        return;
    // A window manager that manages the window sets WM_STATE on it, also while it keeps the
    // window unmapped (minimized, on another desktop): then it is left be.
    if (!cardinals(connection, id, m_wmStateAtom, m_wmStateAtom, 2).isEmpty())
        return;
    const QList<quint32> check =
        cardinals(connection, x11RootOf(connection), m_windowManagerCheckAtom, XCB_ATOM_WINDOW, 1);
    if (check.isEmpty()) {
        // No window manager (yet): the window maps by itself once it is asked to, or the window
        // manager that comes announces itself and the checks start again.
        return;
    }
    xcb_map_window(connection, id);
    xcb_flush(connection);
    if (++m_mapChecks < mapCheckLimit)
        m_mapCheck.start();
#endif
}

void WindowWatch::readWindowManagerStates()
{
    if (!m_window->windowHandle())
        return;
    // Every change is passed on, also one that leaves the states as they were read last: the
    // property may have changed twice (a state taken away and given again) before it is read.
    m_statesChanged(windowManagerStates(m_window->windowHandle()));
}

} // namespace

QMargins frameExtents(const QWindow *window)
{
    if (!window)
        return {};
#ifdef SLATEWICK_X11
    if (xcb_connection_t *connection = qtX11Connection()) {
        const QList<quint32> extents =
            cardinals(connection, static_cast<xcb_window_t>(window->winId()),
                      x11Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
        if (extents.size() != 4)
            return {};
        // The property holds left, right, top, bottom.
        return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    }
#endif
    return window->frameMargins();
}

Qt::WindowStates windowManagerStates(const QWindow *window)
{
    if (!window)
        return {};
#ifdef SLATEWICK_X11
    if (xcb_connection_t *connection = qtX11Connection()) {
        const QList<quint32> atoms =
            cardinals(connection, static_cast<xcb_window_t>(window->winId()),
                      x11Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32);
        const xcb_atom_t fullScreen = x11Atom(connection, "_NET_WM_STATE_FULLSCREEN");
        const xcb_atom_t vertical = x11Atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
        const xcb_atom_t horizontal = x11Atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
        Qt::WindowStates states;
        if (atoms.contains(fullScreen))
            states |= Qt::WindowFullScreen;
        // Maximized one way only also holds the window at a size of the window manager's choice.
        if (atoms.contains(vertical) || atoms.contains(horizontal))
            states |= Qt::WindowMaximized;
        return states;
    }
#endif
    return window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

void clearWindowManagerStates(QWindow *window)
{
    if (!window)
        return;
#ifdef SLATEWICK_X11
    if (xcb_connection_t *connection = qtX11Connection()) {
        // A _NET_WM_STATE request names at most two states; 0 removes them.
        auto remove = [&](xcb_atom_t first, xcb_atom_t second) {
            // 1: asked by a normal application.
            askWindowManager(connection, static_cast<xcb_window_t>(window->winId()),
                             x11Atom(connection, "_NET_WM_STATE"), {0, first, second, 1});
        };
        remove(x11Atom(connection, "_NET_WM_STATE_FULLSCREEN"), XCB_ATOM_NONE);
        remove(x11Atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"),
               x11Atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ"));
        xcb_flush(connection);
        return;
    }
#endif
    window->setWindowStates(window->windowStates() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
}

void forgetWindowManagerStates(QWindow *window)
{
#ifdef SLATEWICK_X11
    if (xcb_connection_t *connection = window ? qtX11Connection() : nullptr) {
        const auto id = static_cast<xcb_window_t>(window->winId());
        const xcb_atom_t property = x11Atom(connection, "_NET_WM_STATE");
        const std::array<xcb_atom_t, 3> forced{x11Atom(connection, "_NET_WM_STATE_FULLSCREEN"),
                                               x11Atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                               x11Atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ")};
        QList<quint32> kept = cardinals(connection, id, property, XCB_ATOM_ATOM, 32);
        kept.removeIf([&](quint32 atom) {
            return std::find(forced.begin(), forced.end(), atom) != forced.end();
        });
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                            uint32_t(kept.size()), kept.constData());
        xcb_flush(connection);
    }
#else
    Q_UNUSED(window)
#endif
}

QPoint outerTopLeft(const QWindow *window, QMargins *extentsOut)
{
    const QMargins extents = frameExtents(window);
    if (extentsOut)
        *extentsOut = extents;
#ifdef SLATEWICK_X11
    // Asked of the server together with the frame, so that both describe the same moment; the
    // geometry Qt reports may still lag behind a frame the window manager has just changed.
    if (xcb_connection_t *connection = qtX11Connection()) {
        const XcbReply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window->winId()),
                                      x11RootOf(connection), 0, 0),
            nullptr));
        if (reply)
            return QPoint(reply->dst_x - extents.left(), reply->dst_y - extents.top());
    }
#endif
    return window->geometry().topLeft() - QPoint(extents.left(), extents.top());
}

QPoint centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return window->pos();
    const QMargins extents =
        window->windowHandle() ? frameExtents(window->windowHandle()) : QMargins();
    QRect placed(QPoint(), window->size().grownBy(extents));
    placed.moveCenter(screen->availableGeometry().center());
    if (window->windowHandle() && window->testAttribute(Qt::WA_WState_Created))
        window->windowHandle()->setFramePosition(placed.topLeft());
    else
        window->move(placed.topLeft()); // before the window exists, this is where its frame goes
    return placed.topLeft();
}

void followWindowManager(QWidget *window, std::function<void(QPoint)> placed,
                         std::function<void(Qt::WindowStates)> statesChanged)
{
    new WindowWatch(
        window, WindowWatch::Kind::Main, [window] { return centreOnScreen(window); },
        std::move(placed), std::move(statesChanged));
}

void placeWithFrame(QWidget *window, std::function<QPoint()> outerTopLeft)
{
    window->move(outerTopLeft());
    new WindowWatch(window, WindowWatch::Kind::Other,
                    [window, outerTopLeft = std::move(outerTopLeft)] {
                        const QPoint at = outerTopLeft();
                        if (window->windowHandle())
                            window->windowHandle()->setFramePosition(at);
                        return at;
                    });
}

} // namespace Placement
