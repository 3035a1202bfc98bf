#include "globalshortcuts.h"

#ifdef SLATEWICK_DESKTOP_SHORTCUTS
#include "portalshortcuts.h"
#include "x11shortcutgrabber.h"
#else
// Never made here; complete only so that the members' destructors compile.
class X11ShortcutGrabber
{
};
class PortalShortcuts
{
};
#endif

#include <QGuiApplication>
#include <QKeySequence>

using namespace Qt::Literals::StringLiterals;

GlobalShortcuts::GlobalShortcuts(QObject *parent) : QObject(parent) {}

GlobalShortcuts::~GlobalShortcuts() = default;

void GlobalShortcuts::start()
{
#ifdef SLATEWICK_DESKTOP_SHORTCUTS
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb") {
        m_x11 = X11ShortcutGrabber::open(count, m_paste);
        if (!m_x11)
            return;
        connect(m_x11.get(), &X11ShortcutGrabber::activated, this, &GlobalShortcuts::activated);
        connect(m_x11.get(), &X11ShortcutGrabber::bound, this,
                [this](int slot) { Q_EMIT bound(slot, shortcutText(slot)); });
        connect(m_x11.get(), &X11ShortcutGrabber::pasteActivated, this,
                &GlobalShortcuts::pasteActivated);
        connect(m_x11.get(), &X11ShortcutGrabber::pasteBound, this,
                [this](int slot) { Q_EMIT pasteBound(slot, pasteShortcutText(slot)); });
        m_x11->grab();
    } else if (platform == u"wayland") {
        m_portal = std::make_unique<PortalShortcuts>(count);
        connect(m_portal.get(), &PortalShortcuts::activated, this, &GlobalShortcuts::activated);
        connect(m_portal.get(), &PortalShortcuts::bound, this, &GlobalShortcuts::bound);
        m_portal->start();
    }
#endif
}

QString GlobalShortcuts::shortcutText(int slot)
{
    const QKeySequence sequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + slot));
    return sequence.toString(QKeySequence::NativeText);
}

QString GlobalShortcuts::pasteShortcutText(int slot)
{
    const QKeySequence sequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key(Qt::Key_1 + slot));
    return sequence.toString(QKeySequence::NativeText);
}
