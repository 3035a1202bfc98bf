#pragma once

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

    // slot is the index 0 to 7 of the slot being edited; owner is the main window, over whose
    // client area the editor opens.
    SlotEditor(int slot, Confirm confirm, QWidget *owner);

    QString text() const;
    void setText(const QString &text);

    // Pastes into the text box (the paste keys and its context menu) read through clipboard,
    // which never waits for the clipboard's owner: the text goes in at the cursor when it comes,
    // in place of the selection then, as a paste does. A middle-click pastes the system's
    // selection the same way, where it was clicked. Without one they go through Qt.
    void setClipboard(Clipboard *clipboard);

Q_SIGNALS:
    // The editor is going away, however it was closed.
    void unloaded();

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
    void showTextMenu(const QPoint &globalPos);

    Confirm m_confirm;
    int m_slot;
    bool m_waiting = false; // for the answer to a confirmed text
    CommandButton *m_okButton = nullptr;
    CommandButton *m_cancelButton = nullptr;
    QLineEdit *m_text = nullptr;
    InputBlocker *m_inputBlocker = nullptr;
    Clipboard *m_clipboard = nullptr;
    // Pastes asked for while the clipboard is being read; its text goes in once for each.
    int m_pastes = 0;
    // Where the last middle-click was, in the text the box held then.
    int m_selectionPlace = 0;
    QString m_selectionBefore;
};
