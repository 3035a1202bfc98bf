#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusMessage;

// Ctrl+Alt+1 to Ctrl+Alt+8 through the GlobalShortcuts interface of xdg-desktop-portal, the way a
// Wayland desktop (KDE Plasma, newer GNOME) hands out desktop-wide shortcuts. The shortcuts are
// bound once: a later start finds them in the portal's session and asks nothing, so the desktop's
// confirmation shows only the first time, and the user may change the keys in the desktop's
// settings. Without a session bus, or with a portal that lacks the interface, nothing happens.
class PortalShortcuts : public QObject
{
    Q_OBJECT

public:
    explicit PortalShortcuts(int count, QObject *parent = nullptr);

    // Opens a session with the portal and binds the shortcuts that it does not have yet.
    void start();

    // The shortcut's id towards the portal: "copy-slot-3" for slot index 2.
    static QString shortcutId(int slot);

Q_SIGNALS:
    void activated(int slot);
    // The desktop gave slot index slot a shortcut, which it names as trigger.
    void bound(int slot, const QString &trigger);

private Q_SLOTS:
    void requestAnswered(uint response, const QVariantMap &results);
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    void shortcutActivated(const QDBusMessage &message);

private:
    // The slot whose shortcut has the portal's id, if any.
    std::optional<int> slotOf(const QString &id) const;
    using Answer = std::function<void(const QVariantMap &results)>;

    // Calls method of the portal with arguments, the options (handle_token added) last; answer
    // runs with the results of the request's Response signal when it succeeds.
    void ask(const QString &method, QVariantList arguments, QVariantMap options, Answer answer);
    void sessionCreated(const QVariantMap &results);
    void listed(const QVariantMap &results);
    // Reports the shortcuts named in a portal answer's results; returns their slots.
    QList<int> reportBound(const QVariantMap &results);

    int m_count;
    QString m_session;
    QString m_requestPath;
    Answer m_answer;
    int m_tokens = 0;
};
