#pragma once

#include "clipboardtext.h"
#include "writeresult.h"

#include <QWidget>

#include <functional>

class Clipboard;
class CommandButton;
class InputBlocker;
class QLabel;
class QLineEdit;

// The slot editor: a small window in which the user types the text of one slot. OK hands the text
// to the owner, which stores it and shows it on the slot's button; Cancel and the close box leave
// everything as it was. The window deletes itself when it closes.
class SlotEditor : public QWidget
{
    Q_OBJECT

public:
    // Takes the outcome of storing a confirmed text; called once, at once or later.
    using Answer = std::function<void(const WriteResult &result)>;
    // Stores a confirmed text and answers. Until the answer the editor takes no input and stays
    // open; it then closes, or shows the error and stays for another try.
    using Confirm = std::function<void(const QString &text, Answer answer)>;

    // The longest text the box takes, typed or pasted, in UTF-16 units. The box lays its whole
    // line out anew at each change, which soon takes longer than a GUI may be still: pasting and
    // typing after 10,000 units of Chinese without its font kept the window from answering for
    // 98 ms under Xvfb, 20,000 for 244 ms, 100,000 Arabic for 301 ms (bench/paste). At this
    // length the slowest answer was 13 ms, or 46 ms for a mix of scripts, most of which is a
    // font lookup that 1,000 units of the same mix cost as well. A longer paste is cut, and the
    // editor says so.
    static constexpr int maxLength = int(ClipboardText::maxPasteLength);

    // slot is the index 0 to 7 of the slot being edited; owner is the main window, over whose
    // client area the editor opens.
    SlotEditor(int slot, Confirm confirm, QWidget *owner);

    QString text() const;
    // Puts text in the box; a stored text longer than maxLength goes in whole, and the box then
    // takes no more than its length.
    void setText(const QString &text);

    // Pastes into the text box (the paste keys and its context menu) read through clipboard,
    // which never waits for the clipboard's owner: the text goes in at the cursor when it comes,
    // in place of the selection then, as a paste does. A middle-click pastes the system's
    // selection the same way, where it was clicked. Without one they go through Qt.
    void setClipboard(Clipboard *clipboard);

Q_SIGNALS:
    // The editor is going away, however it was closed.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeOver(const QWidget *owner);
    void confirm();
    void answered(const WriteResult &result);
    void paste();
    void pasteSelection(int place);
    // Puts text in at the cursor, in place of the selection, as far as the box has room, and says
    // so where it had not.
    void insertPasted(const QString &text);
    void showStatus(const QString &message);
    void showTextMenu(const QPoint &globalPos);

    Confirm m_confirm;
    int m_slot;
    bool m_waiting = false; // for the answer to a confirmed text
    CommandButton *m_okButton = nullptr;
    CommandButton *m_cancelButton = nullptr;
    QLineEdit *m_text = nullptr;
    // What became of the last paste, shown beneath the box and told to a screen reader.
    QLabel *m_status = nullptr;
    QWidget *m_notice = nullptr;
    InputBlocker *m_inputBlocker = nullptr;
    Clipboard *m_clipboard = nullptr;
    // Pastes asked for while the clipboard is being read; its text goes in once for each.
    int m_pastes = 0;
    // Where the last middle-click was, in the text the box held then.
    int m_selectionPlace = 0;
    QString m_selectionBefore;
};
