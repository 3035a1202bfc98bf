#include "activation.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef SLATEWICK_X11
#include "x11connection.h"

#include <algorithm>
#include <cstring>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

#ifdef SLATEWICK_X11
// "remove: ID=..." as _NET_STARTUP_INFO messages to the root window, 20 bytes each.
void sendStartupRemove(const QString &startupId)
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

} // namespace

namespace Activation {

void bringForward(QWidget *window, const QString &activationToken, const QString &startupId)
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

void endStartupNotification([[maybe_unused]] const QString &startupId)
{
#ifdef SLATEWICK_X11
    if (!startupId.isEmpty() && QGuiApplication::platformName() == u"xcb"_s)
        sendStartupRemove(startupId);
#endif
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(u"wayland"_s);
}

void allowToComeForward([[maybe_unused]] qint64 processId)
{
#ifdef Q_OS_WIN
    AllowSetForegroundWindow(DWORD(processId));
#endif
}

} // namespace Activation
