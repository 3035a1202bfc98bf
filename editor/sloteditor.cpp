#include "sloteditor.h"

#include "buttonfont.h"
#include "commandbutton.h"
#include "inputblocker.h"
#include "twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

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

} // namespace

SlotEditor::SlotEditor(int slot, Confirm confirm, QWidget *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_confirm(std::move(confirm)), m_slot(slot)
{
    setObjectName(u"Dialog1"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    m_inputBlocker = new InputBlocker(this);
    setFixedSize(Twips::size(3915, 1110));
    setFont(ButtonFont::font());
    setWindowTitle(u"Slatewick, button %1"_s.arg(m_slot + 1));

    // Created first, so that they stack beneath the controls.
    makeLabel(u"Input name to be associated to this button."_s, Twips::rect(0, 0, 3900, 795), this,
              u"Label10"_s);
    makeLabel(u"Name:"_s, Twips::rect(0, 240, 1215, 255), this, u"Label11"_s);

    m_okButton = new CommandButton(u"OK"_s, this);
    m_okButton->setObjectName(u"OKButton"_s);
    m_okButton->setGeometry(Twips::rect(2640, 240, 1215, 375));

    m_cancelButton = new CommandButton(u"Cancel"_s, this);
    m_cancelButton->setObjectName(u"CancelButton"_s);
    m_cancelButton->setGeometry(Twips::rect(2640, 720, 1215, 375));

    m_text = new QLineEdit(this);
    m_text->setObjectName(u"Text1"_s);
    m_text->setGeometry(Twips::rect(480, 240, 1575, 375));
    m_text->setMaxLength(std::numeric_limits<int>::max());
    m_text->setAccessibleName(u"Name:"_s);

    setTabOrder(m_okButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_text);
    m_okButton->setFocus(Qt::OtherFocusReason);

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
    m_text->setText(text);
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
    Q_EMIT unloaded();
}

void SlotEditor::placeOver(const QWidget *owner)
{
    // The editor's outer top-left corner goes just inside the top-left corner of the owner's client
    // area, one frame width in, whichever slot it edits.
    const QRect outer = owner->frameGeometry();
    const QRect client = owner->geometry();
    const int top = outer.height() + outer.top() - client.height();
    const int left = outer.width() + outer.left() - client.width();
    move(left, top);
}

void SlotEditor::confirm()
{
    // Presses that reach OK other than as input events (a screen reader's) while waiting.
    if (m_waiting)
        return;
    m_waiting = true;
    m_inputBlocker->setBlocked(true);
    setCursor(Qt::BusyCursor);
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
        u"The text for button %1 was not saved.\n\n%2"_s.arg(m_slot + 1).arg(result.error),
        QMessageBox::Ok, this);
    box->setObjectName(u"saveFailure"_s);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal in Qt's sense: that would block the main window too, and closing it must still end
    // the program. The editor takes no input until the message is dismissed.
    box->setWindowModality(Qt::NonModal);
    m_inputBlocker->setBlocked(true, box);
    connect(box, &QMessageBox::finished, this, [this] { m_inputBlocker->setBlocked(false); });
    box->show();
    box->activateWindow();
}
