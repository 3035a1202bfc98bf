#pragma once

#include <QAccessible>
#include <QVariant>
#include <QWidget>

// What kind of object a plain widget is for assistive tools: a window declares itself a window or
// a dialog, a notice a notification. Qt presents plain widgets as fillers, and a screen reader
// announces a window by its role; the program's accessibility factory reads the declaration.
namespace AccessibleRole {

inline constexpr char propertyName[] = "slatewickAccessibleRole";

inline void declare(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(propertyName, static_cast<int>(role));
}

// The declared role, NoRole where there is none.
inline QAccessible::Role declared(const QObject *object)
{
    const QVariant role = object->property(propertyName);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::NoRole;
}

// An invisible notice on parent for announce(): assistive tools see it as a notification.
inline QWidget *createNotice(QWidget *parent)
{
    auto *notice = new QWidget(parent);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setGeometry(0, 0, 0, 0);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setFocusPolicy(Qt::NoFocus);
    declare(notice, QAccessible::Notification);
    notice->hide();
    return notice;
}

// Tells a screen-reader user message without moving the focus: the notice comes into view named
// after it, which a screen reader speaks as it speaks a desktop notification.
inline void announce(QWidget *notice, const QString &message)
{
    notice->hide();
    notice->setAccessibleName(message);
    notice->show();
}

} // namespace AccessibleRole
