#include "clipboard.h"

#include "x11clipboardreader.h"
#ifdef Q_OS_WIN
#include "clipboardowner_win.h"
#endif

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace Qt::Literals::StringLiterals;

Clipboard::Clipboard(QObject *parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &Clipboard::qtClipboardChanged);
}

Clipboard::~Clipboard() = default;

void Clipboard::setText(const QString &text)
{
    // Qt reports our own change while setText() runs; the flags tell that report from others.
    m_ownText = text;
    m_holdsOwnText = true;
    m_settingText = true;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    m_settingText = false;
}

void Clipboard::qtClipboardChanged()
{
    if (!m_settingText)
        m_holdsOwnText = false;
    if (m_x11Reader)
        m_x11Reader->cancel();
    Q_EMIT changed();
}

X11ClipboardReader *Clipboard::x11Reader()
{
    // Opened at the first read rather than at start-up, which it would only slow down.
    if (!m_x11ReaderTried && QGuiApplication::platformName() == u"xcb") {
        m_x11ReaderTried = true;
        m_x11Reader = X11ClipboardReader::open();
        if (m_x11Reader)
            connect(m_x11Reader.get(), &X11ClipboardReader::finished, this, &Clipboard::textRead);
    }
    return m_x11Reader.get();
}

void Clipboard::read()
{
    if (m_holdsOwnText) {
        Q_EMIT textRead({m_ownText, false});
        return;
    }
    if (X11ClipboardReader *reader = x11Reader(); reader && reader->isUsable()) {
        reader->read();
        return;
    }
    Q_EMIT textRead(readThroughQt());
}

ClipboardText Clipboard::readThroughQt() const
{
    // Qt's own path waits for the owner on this thread; it is used where we have no other.
#ifdef Q_OS_WIN
    if (!ClipboardOwner::answers())
        return {};
#endif
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    if (carriesSecretHint(*data))
        return {QString(), true};
    return {data->hasText() ? data->text() : QString(), false};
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
    // KDE's convention, followed by the password managers on Linux.
    const QString kdeHint = u"x-kde-passwordManagerHint"_s;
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
