#include "clipboard.h"

#include "waylandclipboard.h"
#include "waylandseatselection.h"
#include "x11clipboardreader.h"
#ifdef Q_OS_WIN
#include "clipboardowner_win.h"
#endif

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

Clipboard::Clipboard(QObject *parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &Clipboard::qtClipboardChanged);
    connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this, [this] {
        if (m_selectionPaste.done)
            startSelectionPaste();
    });
    // Without data-control a copy made while the program has no keyboard focus goes through the
    // seat's own data device, which asks with the serial of the last input event it heard of:
    // it listens from the first focus on.
    // wlroots' XWayland (cage, sway) refuses an X program's read while no X window has the
    // keyboard, which reads as an empty clipboard, and cage tells of no change when the focus
    // comes back to an X window: a read that came back empty (not one that waited past its time
    // for a slow owner) is made again when a window of ours takes the focus.
    if (QGuiApplication::platformName() == u"xcb") {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            if (focus && std::exchange(m_x11ReadEmpty, false))
                Q_EMIT changed();
        });
    }
    if (QGuiApplication::platformName() == u"wayland") {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            if (!focus || m_seatSelectionTried)
                return;
            WaylandClipboard *wayland = waylandReader();
            if (!wayland || !wayland->followsSelection())
                seatSelection();
        });
    }
}

Clipboard::~Clipboard() = default;

void Clipboard::setText(const QString &text)
{
    // Qt reports our own change while setText() runs; the flag tells that report from others.
    m_ownText = text;
    m_settingText = true;
    WaylandClipboard *wayland = waylandReader();
    if (wayland && wayland->followsSelection()) {
        // The copy is known as ours by a format of its own, once the compositor has taken it:
        // until then, and once another program has taken the clipboard, reads and pastes give
        // what the compositor holds.
        m_ownMarker = wayland->nextCopyMarker();
        auto *data = new QMimeData;
        data->setText(text);
        data->setData(m_ownMarker, {});
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        wayland->confirmCopy(m_ownMarker, text);
    } else if (!QGuiApplication::focusWindow() && m_seatSelection) {
        // Without the keyboard focus the compositor tells nothing now, and Qt would go on
        // answering with this text where the compositor refused it: the copy counts once the
        // compositor tells of a selection that carries its format.
        static int copies = 0;
        m_pendingSeatMarker = "application/x-slatewick-seat-copy-" +
                              QByteArray::number(QCoreApplication::applicationPid()) + '-' +
                              QByteArray::number(++copies);
        m_holdsOwnText = false;
        m_awaitingTakeover = false;
        m_seatSelection->copy(text, m_pendingSeatMarker);
    } else {
        m_pendingSeatMarker.clear();
        m_ownSeatMarker.clear();
        m_holdsOwnText = true;
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        // A Wayland compositor that takes a copy tells the program with the keyboard focus of
        // the new selection; one that refuses it says nothing.
        m_awaitingTakeover = wayland && QGuiApplication::focusWindow();
        if (m_awaitingTakeover)
            wayland->confirmCopy({}, text);
    }
    m_settingText = false;
}

void Clipboard::copyHandled()
{
    if (!m_awaitingTakeover)
        return;
    // Refused. Qt still answers with our text as if it were the selection; without it, Qt
    // answers with the selection the compositor last told us of, which is what a paste gives.
    m_awaitingTakeover = false;
    m_holdsOwnText = false;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    Q_EMIT changed();
}

void Clipboard::qtClipboardChanged()
{
    // With data-control every change is reported there, and Qt's reports, only of those seen
    // while the program has the focus, and of refused copies as if they were taken, tell nothing.
    if (m_waylandReader && m_waylandReader->followsSelection())
        return;
    // Qt also reports a selection of our own data device's, which only that device can tell.
    if (!m_settingText && (!m_pendingSeatMarker.isEmpty() || !m_ownSeatMarker.isEmpty())) {
        seatSelectionChanged();
        return;
    }
    if (!m_settingText) {
        m_holdsOwnText = false;
        m_awaitingTakeover = false;
    }
    if (m_x11Reader)
        m_x11Reader->cancel();
    if (m_paste.done)
        startPaste();
    Q_EMIT changed();
}

void Clipboard::waylandSelectionChanged()
{
    if (m_paste.done)
        startPaste();
    Q_EMIT changed();
}

std::unique_ptr<X11ClipboardReader>
Clipboard::openX11Reader(bool forPaste, Source source,
                         void (Clipboard::*result)(const ClipboardText &))
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    X11ClipboardReader::Limits limits;
    limits.answer = m_answerTimeout;
    limits.transfers.transferTime = m_transferTimeout;
    std::unique_ptr<X11ClipboardReader> reader = X11ClipboardReader::open(
        forPaste ? X11ClipboardReader::Purpose::Paste : X11ClipboardReader::Purpose::Display,
        source == Source::Selection ? "PRIMARY" : "CLIPBOARD", limits);
    if (reader)
        connect(reader.get(), &X11ClipboardReader::finished, this, result);
    return reader;
}

X11ClipboardReader *Clipboard::x11Reader()
{
    // Opened at the first read rather than at start-up, which it would only slow down.
    if (!std::exchange(m_x11ReaderTried, true)) {
        m_x11Reader = openX11Reader(false, Source::Clipboard, &Clipboard::textRead);
        if (m_x11Reader) {
            connect(m_x11Reader.get(), &X11ClipboardReader::finished, this,
                    [this](const ClipboardText &text) {
                        m_x11ReadEmpty =
                            text.text.isEmpty() && !text.secret && !m_x11Reader->lastReadTimedOut();
                    });
        }
    }
    return m_x11Reader.get();
}

WaylandClipboard *Clipboard::waylandReader()
{
    if (!m_waylandReaderTried) {
        m_waylandReaderTried = true;
        m_waylandReader = WaylandClipboard::open();
        if (m_waylandReader) {
            connect(m_waylandReader.get(), &WaylandClipboard::changed, this,
                    &Clipboard::waylandSelectionChanged);
            connect(m_waylandReader.get(), &WaylandClipboard::finished, this, &Clipboard::textRead);
            connect(m_waylandReader.get(), &WaylandClipboard::pasted, this, &Clipboard::pasteRead);
            connect(m_waylandReader.get(), &WaylandClipboard::copyHandled, this,
                    &Clipboard::copyHandled);
        }
    }
    return m_waylandReader.get();
}

WaylandSeatSelection *Clipboard::seatSelection()
{
    if (!std::exchange(m_seatSelectionTried, true)) {
        m_seatSelection = WaylandSeatSelection::open();
        if (m_seatSelection)
            connect(m_seatSelection.get(), &WaylandSeatSelection::changed, this,
                    &Clipboard::seatSelectionChanged);
    }
    return m_seatSelection.get();
}

void Clipboard::seatSelectionChanged()
{
    // Once both Qt's device and ours have heard of the selection, in whichever order.
    if (!m_seatSelection || std::exchange(m_seatCheckQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_seatCheckQueued = false;
            if (m_pendingSeatMarker.isEmpty() && m_ownSeatMarker.isEmpty())
                return;
            if (!m_pendingSeatMarker.isEmpty())
                m_ownSeatMarker = std::exchange(m_pendingSeatMarker, {});
            m_holdsOwnText = m_seatSelection->selectionCarries(m_ownSeatMarker);
            if (!m_holdsOwnText)
                m_ownSeatMarker.clear();
            if (m_paste.done)
                startPaste();
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

X11ClipboardReader *Clipboard::x11PasteReader()
{
    // A connection of its own, so that a paste and the display never drop each other's reads.
    if (!std::exchange(m_x11PasteReaderTried, true))
        m_x11PasteReader = openX11Reader(true, Source::Clipboard, &Clipboard::pasteRead);
    return m_x11PasteReader.get();
}

X11ClipboardReader *Clipboard::x11SelectionReader()
{
    if (!std::exchange(m_x11SelectionReaderTried, true))
        m_x11SelectionReader =
            openX11Reader(true, Source::Selection, &Clipboard::selectionPasteRead);
    return m_x11SelectionReader.get();
}

QList<X11ClipboardReader *> Clipboard::openX11Readers() const
{
    QList<X11ClipboardReader *> open;
    for (X11ClipboardReader *reader :
         {m_x11Reader.get(), m_x11PasteReader.get(), m_x11SelectionReader.get()}) {
        if (reader)
            open.append(reader);
    }
    return open;
}

void Clipboard::setAnswerTimeout(std::chrono::milliseconds timeout)
{
    m_answerTimeout = timeout;
    for (X11ClipboardReader *reader : openX11Readers())
        reader->setAnswerTimeout(timeout);
}

void Clipboard::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_transferTimeout = timeout;
    for (X11ClipboardReader *reader : openX11Readers())
        reader->setTransferTimeout(timeout);
}

void Clipboard::readForPaste(QObject *context, std::function<void(const QString &)> done,
                             Source source)
{
    if (source == Source::Selection) {
        m_selectionPaste = {context, std::move(done)};
        startSelectionPaste();
        return;
    }
    m_paste = {context, std::move(done)};
    startPaste();
}

bool Clipboard::hasSelection()
{
    return QGuiApplication::clipboard()->supportsSelection();
}

void Clipboard::startPaste()
{
    // What the compositor holds, as for the label: what another program's paste gives now.
    if (WaylandClipboard *wayland = waylandReader(); wayland && wayland->followsSelection()) {
        wayland->readForPaste(m_ownMarker, m_ownText);
        return;
    }
    if (m_holdsOwnText) {
        pasteRead({m_ownText, false});
        return;
    }
    if (X11ClipboardReader *reader = x11PasteReader(); reader && reader->isUsable()) {
        reader->read();
        return;
    }
    pasteRead(readThroughQt(true));
}

void Clipboard::pasteRead(const ClipboardText &text)
{
    deliver(m_paste, text);
}

void Clipboard::startSelectionPaste()
{
    // The program's own selection is answered by Qt's event loop, which this read never waits
    // for: no shortcut is needed for it.
    if (X11ClipboardReader *reader = x11SelectionReader(); reader && reader->isUsable()) {
        reader->read();
        return;
    }
    selectionPasteRead(readThroughQt(true, Source::Selection));
}

void Clipboard::selectionPasteRead(const ClipboardText &text)
{
    deliver(m_selectionPaste, text);
}

void Clipboard::deliver(Paste &paste, const ClipboardText &text)
{
    const Paste taken = std::exchange(paste, {});
    if (taken.done && taken.context)
        taken.done(text.text);
}

void Clipboard::read()
{
    // What the compositor holds, not what we last asked for: it may have refused our copy.
    if (WaylandClipboard *wayland = waylandReader(); wayland && wayland->followsSelection()) {
        wayland->read(m_ownMarker, m_ownText);
        return;
    }
    // Until the compositor has taken our copy, the label keeps what it shows.
    if (m_awaitingTakeover || !m_pendingSeatMarker.isEmpty())
        return;
    if (m_holdsOwnText) {
        Q_EMIT textRead({m_ownText, false});
        return;
    }
    if (X11ClipboardReader *reader = x11Reader(); reader && reader->isUsable()) {
        reader->read();
        return;
    }
    Q_EMIT textRead(readThroughQt(false));
}

ClipboardText Clipboard::readThroughQt(bool forPaste, Source source)
{
    // Qt's own path waits for the owner on this thread; it is used where we have no other.
#ifdef Q_OS_WIN
    if (!ClipboardOwner::answers())
        return {};
#endif
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(
        source == Source::Selection ? QClipboard::Selection : QClipboard::Clipboard);
    if (!data || !data->hasText())
        return {};
    QString text = data->text();
    // A paste is the user's own act and takes a secret too; an empty text hides nothing.
    if (!forPaste && carriesSecretHint(*data))
        return {QString(), !text.isEmpty()};
    return {std::move(text), false};
}

bool Clipboard::notifiesChanges() const
{
    const QString platform = QGuiApplication::platformName();
    // Qt on macOS reports a change only when the program becomes active, so there every tick reads.
    return platform == u"xcb" || platform == u"wayland" || platform == u"windows" ||
           platform == u"offscreen";
}

bool Clipboard::carriesSecretHint(const QMimeData &data)
{
    const QString kdeHint = QString::fromLatin1(ClipboardText::secretHintFormat);
    if (data.hasFormat(kdeHint) && data.data(kdeHint) == "secret")
        return true;

    // Windows' clipboard formats for the same purpose, as Qt names formats it has no type for.
    auto windowsFormat = [](QStringView name) {
        return u"application/x-qt-windows-mime;value=\"%1\""_s.arg(name);
    };
    if (data.hasFormat(windowsFormat(u"ExcludeClipboardContentFromMonitorProcessing")))
        return true;
    for (QStringView name : {u"CanIncludeInClipboardHistory", u"CanUploadToCloudClipboard"}) {
        const QString format = windowsFormat(name);
        if (!data.hasFormat(format))
            continue;
        const QByteArray value = data.data(format);
        if (value.size() >= 4 && value.count('\0') == value.size())
            return true;
    }
    return false;
}
