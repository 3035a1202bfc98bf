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

} // namespace AccessibleRole
