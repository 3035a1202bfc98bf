#include "slotaccessibility.h"

#include "accessiblerole.h"
#include "commandbutton.h"
#include "inputblocker.h"
#include "plaintext.h"
#include "slotstore.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isOnMainWindow(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return window && window->objectName() == u"Form1"_s;
}

// The slot index of a slot button of the main window, or -1 for any other widget.
int slotOf(const QWidget *widget)
{
    static const QString prefix = u"Command2_"_s;
    const QString name = widget->objectName();
    if (!name.startsWith(prefix) || !isOnMainWindow(widget))
        return -1;
    bool ok = false;
    const int slot = QStringView(name).sliced(prefix.size()).toInt(&ok);
    return ok && slot >= 0 && slot < SlotStore::slotCount ? slot : -1;
}

// A slot button as a screen reader sees it: a push button that can be pressed, named after its
// slot and its whole caption rather than the part of it that fits.
class SlotButtonAccessible : public QAccessibleWidget
{
public:
    SlotButtonAccessible(CommandButton *button, int slot)
        : QAccessibleWidget(button, QAccessible::Button), m_slot(slot)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return SlotAccessibility::slotButtonName(m_slot, button()->caption());
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (takesInput()) {
            // A filled slot is changed or cleared through its menu action, as by the right button.
            if (!button()->caption().isEmpty())
                names.prepend(showMenuAction());
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && takesInput()) {
            button()->click();
            return;
        }
        if (action == showMenuAction() && takesInput()) {
            Q_EMIT button()->rightPressed();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    CommandButton *button() const { return static_cast<CommandButton *>(widget()); }
    // A screen reader's press is input too: none while the editor or the about window is open.
    bool takesInput() const
    {
        return widget()->isEnabled() && !InputBlocker::isWindowBlocked(widget());
    }

    int m_slot;
};

// The clipboard display: static text named after what it shows. QLabel announces a change of its
// text as a change of its name, so a screen reader asks again.
class ClipboardLabelAccessible : public QAccessibleWidget
{
public:
    explicit ClipboardLabelAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return SlotAccessibility::clipboardLabelName(static_cast<QLabel *>(widget())->text());
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *programControls(const QString &className, QObject *object)
{
    if (className == u"QWidget"_s) {
        // The program's windows are plain widgets, which Qt presents as fillers; each declares
        // what it is, as does the notice that announces a copy.
        auto *widget = static_cast<QWidget *>(object);
        if (const QAccessible::Role role = AccessibleRole::declared(widget);
            role != QAccessible::NoRole)
            return new QAccessibleWidget(widget, role);
    } else if (className == u"CommandButton"_s) {
        auto *button = static_cast<CommandButton *>(object);
        if (const int slot = slotOf(button); slot >= 0)
            return new SlotButtonAccessible(button, slot);
    } else if (className == u"QLabel"_s) {
        auto *label = static_cast<QLabel *>(object);
        if (label->objectName() == u"Label1"_s && isOnMainWindow(label))
            return new ClipboardLabelAccessible(label);
    }
    return nullptr;
}

} // namespace

namespace SlotAccessibility {

QString slotButtonName(int slot, const QString &text)
{
    if (text.isEmpty())
        return QCoreApplication::translate("SlotAccessibility", "Button %1, empty").arg(slot + 1);
    return QCoreApplication::translate("SlotAccessibility", "Button %1: %2")
        .arg(QString::number(slot + 1), PlainText::joinedLines(text));
}

QString emptySlotMessage(int slot)
{
    return QCoreApplication::translate("SlotAccessibility", "Button %1 is empty").arg(slot + 1);
}

QString clipboardLabelName(const QString &text)
{
    if (text.isEmpty())
        return QCoreApplication::translate("SlotAccessibility", "Clipboard, empty");
    return QCoreApplication::translate("SlotAccessibility", "Clipboard: %1")
        .arg(PlainText::joinedLines(text));
}

QString pastedMessage(const QString &text)
{
    return QCoreApplication::translate("SlotAccessibility", "Pasted: %1")
        .arg(PlainText::joinedLines(text));
}

QString notPastedMessage(const QString &text)
{
    return QCoreApplication::translate("SlotAccessibility", "Copied, not pasted: %1")
        .arg(PlainText::joinedLines(text));
}

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(programControls);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace SlotAccessibility
