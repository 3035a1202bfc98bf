#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

Clipboard::Clipboard(QObject *parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &Clipboard::changed);
}

void Clipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString Clipboard::text() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

bool Clipboard::notifiesChanges() const
{
    const QString platform = QGuiApplication::platformName();
    return platform == u"xcb" || platform == u"wayland" || platform == u"windows" ||
           platform == u"cocoa" || platform == u"offscreen";
}
