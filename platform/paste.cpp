#include "paste.h"

#ifdef SLATEWICK_KEY_SENDER
#include "x11keysender.h"
#else
// Never made here; complete only so that the member's destructor compiles.
class X11KeySender
{
};
#endif
#ifdef SLATEWICK_WAYLAND_KEY_SENDER
#include "waylandkeysender.h"
#else
class WaylandKeySender
{
};
#endif

#ifdef Q_OS_WIN
#include "winkeysender.h"
#endif

#include "clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

// How often a waiting paste looks at the keyboard: a key let go is seen within it.
constexpr auto pollInterval = 5ms;

// Where typed keys would go, as a sender of either system says it.
template <typename Focus> [[maybe_unused]] Paste::Result resultOf(Focus focus)
{
    switch (focus) {
    case Focus::Other:
        return Paste::Result::Pasted;
    case Focus::Own:
        return Paste::Result::OwnWindow;
    case Focus::Nowhere:
        return Paste::Result::NoTarget;
    }
    return Paste::Result::Unsupported;
}

} // namespace

Paste::Paste(Clipboard *clipboard, QObject *parent) : QObject(parent), m_clipboard(clipboard) {}

Paste::~Paste() = default;

bool Paste::available()
{
    if (!m_opened) {
        m_opened = true;
        [[maybe_unused]] const QString platform = QGuiApplication::platformName();
#ifdef SLATEWICK_KEY_SENDER
        // The sender's own connection waits for the first paste: a run that pastes nothing keeps
        // no connection (and its buffers) for it.
        if (platform == u"xcb") {
            m_x11 = X11KeySender::serverHasXTest();
            m_xwayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
        }
#endif
#ifdef SLATEWICK_WAYLAND_KEY_SENDER
        if (platform == u"wayland")
            m_waylandSender = WaylandKeySender::open();
#endif
#ifdef Q_OS_WIN
        m_windows = platform == u"windows";
#endif
    }
    return m_x11 || m_waylandSender || m_windows;
}

X11KeySender *Paste::x11Sender()
{
#ifdef SLATEWICK_KEY_SENDER
    if (m_x11 && !m_sender)
        m_sender = X11KeySender::open();
#endif
    return m_sender.get();
}

Paste::Result Paste::check()
{
    if (!available())
        return Result::Unsupported;
#ifdef Q_OS_WIN
    if (m_windows)
        return resultOf(WinKeySender::focus());
#endif
    if (!m_x11) {
        // Wayland tells a client only whether it has the keyboard itself.
        return QGuiApplication::focusWindow() ? Result::OwnWindow : Result::Pasted;
    }
    X11KeySender *sender = x11Sender();
    return sender ? checkWith(*sender) : Result::Unsupported;
}

Paste::Result Paste::checkWith([[maybe_unused]] X11KeySender &sender)
{
#ifdef SLATEWICK_KEY_SENDER
    QList<std::uint32_t> own;
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows) {
        if (window->handle())
            own.append(static_cast<std::uint32_t>(window->winId()));
    }
    const Result result = resultOf(sender.focus(own));
    // Through XWayland the X server knows the focus only while an X window has it: otherwise a
    // Wayland program has the keyboard, and this desktop lets no key reach that one.
    if (result == Result::NoTarget && m_xwayland)
        return Result::Unsupported;
    return result;
#else
    return Result::Unsupported;
#endif
}

void Paste::paste(const QString &text, std::function<void(Result)> done)
{
    if (!available()) {
        done(Result::Unsupported);
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard(); clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
    m_done = std::move(done);
    m_text = text;
    m_waitingSince = std::chrono::steady_clock::now();
    if (!m_poll) {
        m_poll = std::make_unique<QTimer>();
        m_poll->setInterval(pollInterval);
        connect(m_poll.get(), &QTimer::timeout, this, &Paste::poll);
    }
    m_poll->start();
    if (m_waylandSender) {
        // The compositor may take the copy only after a round trip of its own, or refuse it and
        // take it through data-control after another: the keys wait until the clipboard holds
        // the text.
        if (m_clipboard && !m_followsClipboard) {
            m_followsClipboard = true;
            connect(m_clipboard, &Clipboard::changed, this, &Paste::confirmCopy);
        }
        confirmCopy();
        return;
    }
    // Keys let go already need no wait.
    poll();
}

void Paste::finish(Result result)
{
    m_poll->stop();
    if (m_done)
        std::exchange(m_done, nullptr)(result);
}

void Paste::confirmCopy()
{
    if (!m_done || !m_clipboard)
        return;
    m_clipboard->readForPaste(this, [this](const QString &held) {
        // A long text comes back cut to its start.
        const bool ours = held == m_text ||
                          (held.size() >= ClipboardText::maxPasteLength && m_text.startsWith(held));
        if (!m_done || !ours)
            return;
        Result result = check();
#ifdef SLATEWICK_WAYLAND_KEY_SENDER
        if (result == Result::Pasted && !m_waylandSender->pressShiftInsert())
            result = Result::Unsupported;
#endif
        finish(result);
    });
}

void Paste::poll()
{
    if (!m_done) {
        m_poll->stop();
        return;
    }
    const auto waited = std::chrono::steady_clock::now() - m_waitingSince;
    if (m_waylandSender) {
        if (waited > copyTimeout)
            finish(Result::NotCopied);
        return;
    }
#ifdef Q_OS_WIN
    if (WinKeySender::anyKeyDown()) {
        if (waited > releaseTimeout)
            finish(Result::KeysHeld);
        return;
    }
    Result result = check();
    if (result == Result::Pasted && !WinKeySender::pressShiftInsert())
        result = Result::Unsupported;
    finish(result);
#endif
#ifdef SLATEWICK_KEY_SENDER
    X11KeySender *sender = x11Sender();
    if (!sender) {
        finish(Result::Unsupported);
        return;
    }
    if (sender->anyKeyDown()) {
        if (waited > releaseTimeout)
            finish(Result::KeysHeld);
        return;
    }
    Result result = checkWith(*sender);
    if (result == Result::Pasted && !sender->pressShiftInsert())
        result = Result::Unsupported;
    finish(result);
#endif
}

void Paste::afterKeysReleased(std::function<void()> then)
{
    // The key sender's connection opens at the first shortcut press, for the keys' state.
    if (!available() || !x11Sender()) {
        then();
        return;
    }
    m_afterRelease = std::move(then);
    m_releaseWaitingSince = std::chrono::steady_clock::now();
    if (!m_releasePoll) {
        m_releasePoll = std::make_unique<QTimer>();
        m_releasePoll->setInterval(pollInterval);
        connect(m_releasePoll.get(), &QTimer::timeout, this, &Paste::pollRelease);
        m_settle = std::make_unique<QTimer>();
        m_settle->setSingleShot(true);
        m_settle->setInterval(focusSettleTime);
        connect(m_settle.get(), &QTimer::timeout, this, [this] {
            if (m_afterRelease)
                std::exchange(m_afterRelease, nullptr)();
        });
    }
    m_settle->stop();
    m_releasePoll->start();
}

void Paste::pollRelease()
{
#ifdef SLATEWICK_KEY_SENDER
    const auto waited = std::chrono::steady_clock::now() - m_releaseWaitingSince;
    if (x11Sender()->anyKeyDown() && waited <= releaseTimeout)
        return;
#endif
    m_releasePoll->stop();
    m_settle->start();
}

QString Paste::reason(Result result)
{
    switch (result) {
    case Result::Pasted:
        break;
    case Result::Unsupported:
        return QCoreApplication::translate("Paste", "this desktop offers Slatewick no way to "
                                                    "paste into another program");
    case Result::OwnWindow:
        return QCoreApplication::translate("Paste", "Slatewick's own window has the keyboard");
    case Result::NoTarget:
        return QCoreApplication::translate("Paste", "no window has the keyboard");
    case Result::NotCopied:
        return QCoreApplication::translate("Paste", "the desktop did not take the text onto the "
                                                    "clipboard");
    case Result::KeysHeld:
        return QCoreApplication::translate("Paste", "keys were held down for %1 seconds")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(releaseTimeout).count());
    }
    return {};
}
