#include "sloteditor.h"

#include "accessiblerole.h"
#include "buttonfont.h"
#include "captionbar.h"
#include "clipboard.h"
#include "commandbutton.h"
#include "inputblocker.h"
#include "placement.h"
#include "twips.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMargins>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long a write may take before the pointer shows that the editor waits for it.
constexpr int busyPointerDelayMs = 100;

QLabel *makeLabel(const QString &caption, const QRect &geometry, QWidget *parent,
                  const QString &name)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    // Labels lie beneath the controls they overlap and never take their clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Where place in before lies in after, when after is before with one stretch replaced: a place
// ahead of the change stays, one behind it moves with the text behind it, and one inside it goes
// to the end of the new stretch.
int placeAfterEdit(int place, const QString &before, const QString &after)
{
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (place <= head)
        return place;
    if (place >= before.size() - tail)
        return int(place + after.size() - before.size());
    return int(after.size() - tail);
}

} // namespace

SlotEditor::SlotEditor(int slot, Confirm confirm, QWidget *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_confirm(std::move(confirm)), m_slot(slot)
{
    setObjectName(u"Dialog1"_s);
    AccessibleRole::declare(this, QAccessible::Dialog);
    setAttribute(Qt::WA_DeleteOnClose);
    m_inputBlocker = new InputBlocker(this);
    setFixedSize(Twips::size(3915, 1110));
    setFont(ButtonFont::font());
    setWindowTitle(tr("Slatewick, button %1").arg(m_slot + 1));

    // Created first, so that they stack beneath the controls.
    makeLabel(tr("Input name to be associated to this button."), Twips::rect(0, 0, 3900, 795), this,
              u"Label10"_s);
    makeLabel(tr("Name:"), Twips::rect(0, 240, 1215, 255), this, u"Label11"_s);

    m_okButton = new CommandButton(tr("OK"), this);
    m_okButton->setObjectName(u"OKButton"_s);
    m_okButton->setGeometry(Twips::rect(2640, 240, 1215, 375));

    m_cancelButton = new CommandButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(u"CancelButton"_s);
    m_cancelButton->setGeometry(Twips::rect(2640, 720, 1215, 375));

    m_text = new QLineEdit(this);
    m_text->setObjectName(u"Text1"_s);
    m_text->setGeometry(Twips::rect(480, 240, 1575, 375));
    m_text->setMaxLength(maxLength);
    m_text->setAccessibleName(tr("Name:"));

    // In the free space beneath the box, left of Cancel.
    m_status = makeLabel(QString(), Twips::rect(0, 660, 2580, 450), this, u"status"_s);
    m_status->setWordWrap(true);
    m_notice = AccessibleRole::createNotice(this);
    connect(m_text, &QLineEdit::textEdited, m_status, &QLabel::clear);

    setTabOrder(m_okButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_text);
    m_okButton->setFocus(Qt::OtherFocusReason);

    CaptionBar::install(this);

    connect(m_okButton, &QPushButton::clicked, this, &SlotEditor::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);

    placeOver(owner);
}

QString SlotEditor::text() const
{
    return m_text->text();
}

void SlotEditor::setText(const QString &text)
{
    // Stored texts are shown and kept whole: only new input is bounded.
    constexpr qsizetype longest = std::numeric_limits<int>::max();
    m_text->setMaxLength(int(qBound(qsizetype(maxLength), text.size(), longest)));
    m_text->setText(text);
}

void SlotEditor::setClipboard(Clipboard *clipboard)
{
    if (!m_clipboard)
        m_text->installEventFilter(this);
    m_clipboard = clipboard;
}

bool SlotEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_text || !m_clipboard)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Ctrl+V, Shift+Insert and the platform's other paste keys.
        if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            break;
        event->accept();
        if (event->type() == QEvent::KeyPress)
            paste();
        return true;
    case QEvent::MouseButtonRelease: {
        // Qt's own paste of the selection waits for its owner.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton || !Clipboard::hasSelection())
            break;
        pasteSelection(m_text->cursorPositionAt(mouse->position().toPoint()));
        return true;
    }
    case QEvent::ContextMenu:
        // Qt's own menu asks the clipboard for text, and waits for its owner, to enable Paste.
        showTextMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SlotEditor::paste()
{
    if (m_text->isReadOnly() || m_pastes++ > 0)
        return;
    m_clipboard->readForPaste(m_text, [this](const QString &text) {
        const int times = std::exchange(m_pastes, 0);
        // A text confirmed meanwhile is the one being stored.
        if (m_waiting)
            return;
        // As a paste: in place of the selection, at the cursor.
        for (int i = 0; i < times && !text.isEmpty(); ++i)
            insertPasted(text);
    });
}

void SlotEditor::insertPasted(const QString &text)
{
    const qsizetype kept = m_text->text().size() - m_text->selectedText().size();
    qsizetype room = qMax<qsizetype>(m_text->maxLength() - kept, 0);
    if (text.size() <= room) {
        m_text->insert(text);
        return;
    }
    // Never half a character of two units.
    if (room > 0 && text.at(room - 1).isHighSurrogate())
        --room;
    const QString most = QLocale().toString(m_text->maxLength());
    if (room == 0) {
        showStatus(tr("Nothing pasted: a button holds %1 characters at most.").arg(most));
        return;
    }
    m_text->insert(text.first(room));
    showStatus(tr("Pasted in part: a button holds %1 characters at most.").arg(most));
}

void SlotEditor::showStatus(const QString &message)
{
    m_status->setText(message);
    AccessibleRole::announce(m_notice, message);
}

void SlotEditor::pasteSelection(int place)
{
    if (m_text->isReadOnly())
        return;
    // A click while the selection is being read takes the place of the one before.
    m_selectionPlace = place;
    m_selectionBefore = m_text->text();
    m_clipboard->readForPaste(
        m_text,
        [this](const QString &text) {
            if (m_waiting || text.isEmpty())
                return;
            // Where it was clicked, whatever was typed meanwhile; as Qt's own, not in place of the
            // selected text.
            m_text->deselect();
            m_text->setCursorPosition(
                placeAfterEdit(m_selectionPlace, m_selectionBefore, m_text->text()));
            insertPasted(text);
        },
        Clipboard::Source::Selection);
}

void SlotEditor::showTextMenu(const QPoint &globalPos)
{
    // The text box's standard menu, but for Paste, which is always there and reads through the
    // program's own clipboard.
    auto *menu = new QMenu(m_text);
    menu->setObjectName(u"textMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool editable = !m_text->isReadOnly();
    const bool selected = m_text->hasSelectedText();
    const bool shown = m_text->echoMode() == QLineEdit::Normal;
    auto add = [this, menu](const char *caption, QKeySequence::StandardKey key, const char *name,
                            bool enabled, auto action) {
        QString text = QLineEdit::tr(caption);
        const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!keys.isEmpty())
            text += u'\t' + keys;
        QAction *item = menu->addAction(text);
        item->setObjectName(QString::fromLatin1(name));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, m_text, action);
    };
    add("&Undo", QKeySequence::Undo, "edit-undo", editable && m_text->isUndoAvailable(),
        &QLineEdit::undo);
    add("&Redo", QKeySequence::Redo, "edit-redo", editable && m_text->isRedoAvailable(),
        &QLineEdit::redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, "edit-cut", editable && selected && shown, &QLineEdit::cut);
    add("&Copy", QKeySequence::Copy, "edit-copy", selected && shown, &QLineEdit::copy);
    add("&Paste", QKeySequence::Paste, "edit-paste", editable, [this] { paste(); });
    add("Delete", QKeySequence::UnknownKey, "edit-delete", editable && selected,
        [this] { m_text->del(); });
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, "select-all",
        !m_text->text().isEmpty() && m_text->selectedText().size() != m_text->text().size(),
        &QLineEdit::selectAll);
    menu->popup(globalPos);
}

void SlotEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Enter presses OK only while OK has the focus, so the focus shows from the start.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void SlotEditor::closeEvent(QCloseEvent *event)
{
    // A text on its way to the store may yet be saved or refused: the editor waits for the answer.
    if (m_waiting) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

void SlotEditor::placeOver(const QWidget *owner)
{
    // The editor's outer top-left corner goes just inside the top-left corner of the owner's client
    // area, one frame width in, whichever slot it edits. The owner's place and frame are asked for
    // each time, as the window manager has them: what Qt holds may lag behind a move.
    Placement::placeWithFrame(this, [owner = QPointer<const QWidget>(owner)] {
        const QWindow *window = owner ? owner->windowHandle() : nullptr;
        if (!window)
            return owner ? owner->pos() : QPoint();
        QMargins frame;
        const QPoint outer = Placement::outerTopLeft(window, &frame);
        return outer + QPoint(frame.left() + frame.right(), frame.top() + frame.bottom());
    });
}

void SlotEditor::confirm()
{
    // Presses that reach OK other than as input events (a screen reader's) while waiting.
    if (m_waiting)
        return;
    m_waiting = true;
    m_inputBlocker->setBlocked(true);
    // Only a write that takes long enough to be noticed shows the busy pointer: most are done in a
    // few milliseconds, where the pointer would only flicker (and its shape be loaded for nothing).
    QTimer::singleShot(busyPointerDelayMs, this, [this] {
        if (m_waiting)
            setCursor(Qt::BusyCursor);
    });
    m_confirm(m_text->text(), [editor = QPointer<SlotEditor>(this)](const WriteResult &result) {
        if (editor)
            editor->answered(result);
    });
}

void SlotEditor::answered(const WriteResult &result)
{
    m_waiting = false;
    unsetCursor();
    m_inputBlocker->setBlocked(false);
    if (result.ok()) {
        close();
        return;
    }
    auto *box = new QMessageBox(
        QMessageBox::Warning, u"Slatewick"_s,
        tr("The text for button %1 was not saved.\n\n%2").arg(m_slot + 1).arg(result.error),
        QMessageBox::Ok, this);
    box->setObjectName(u"saveFailure"_s);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal in Qt's sense: that would block the main window too, and closing it must still end
    // the program. The editor takes no input until the message is dismissed.
    box->setWindowModality(Qt::NonModal);
    CaptionBar::install(box);
    m_inputBlocker->setBlocked(true, box);
    connect(box, &QMessageBox::finished, this, [this] { m_inputBlocker->setBlocked(false); });
    box->show();
    box->activateWindow();
}
