#include "paste.h"

#ifdef SLATEWICK_KEY_SENDER
#include "x11keysender.h"
#else
// Never made here; complete only so that the member's destructor compiles.
class X11KeySender
{
};
#endif

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

// How often a waiting paste looks at the keyboard: a key let go is seen within it.
constexpr auto pollInterval = 5ms;

} // namespace

Paste::Paste(QObject *parent) : QObject(parent) {}

Paste::~Paste() = default;

bool Paste::available()
{
#ifdef SLATEWICK_KEY_SENDER
    if (!m_opened && QGuiApplication::platformName() == u"xcb")
        m_sender = X11KeySender::open();
    m_opened = true;
#endif
    return m_sender != nullptr;
}

Paste::Result Paste::check()
{
    if (!available())
        return Result::Unsupported;
    return checkWith(*m_sender);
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
    switch (sender.focus(own)) {
    case X11KeySender::Focus::Other:
        return Result::Pasted;
    case X11KeySender::Focus::Own:
        return Result::OwnWindow;
    case X11KeySender::Focus::Nowhere:
        return Result::NoTarget;
    }
#endif
    return Result::Unsupported;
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
    m_waitingSince = std::chrono::steady_clock::now();
    if (!m_poll) {
        m_poll = std::make_unique<QTimer>();
        m_poll->setInterval(pollInterval);
        connect(m_poll.get(), &QTimer::timeout, this, &Paste::poll);
    }
    m_poll->start();
    // Keys let go already need no wait.
    poll();
}

void Paste::poll()
{
#ifdef SLATEWICK_KEY_SENDER
    if (!m_done)
        return;
    Result result = Result::KeysHeld;
    if (m_sender->anyKeyDown()) {
        if (std::chrono::steady_clock::now() - m_waitingSince < releaseTimeout)
            return;
    } else {
        result = checkWith(*m_sender);
        if (result == Result::Pasted && !m_sender->pressShiftInsert())
            result = Result::Unsupported;
    }
    m_poll->stop();
    std::exchange(m_done, nullptr)(result);
#endif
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
    case Result::KeysHeld:
        return QCoreApplication::translate("Paste", "keys were held down for %1 seconds")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(releaseTimeout).count());
    }
    return {};
}
