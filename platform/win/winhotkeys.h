#pragma once

#include <QList>
#include <QObject>

// Ctrl+Alt+1 to Ctrl+Alt+N, registered with Windows (RegisterHotKey) for a message-only window of
// this object's own, so that a press reaches it whichever program has the focus, and also while
// Qt runs a modal loop of its own (a menu, a window being moved).
//
// Windows reads the AltGr key as Ctrl+Alt: where the keyboard layout types a character on
// AltGr+digit (German, French and many more), a hotkey would swallow that character in every
// program. Such a combination is left to the keyboard.
class WinHotkeys : public QObject
{
    Q_OBJECT

public:
    explicit WinHotkeys(int count, QObject *parent = nullptr);
    ~WinHotkeys() override;

    // Registers every combination that neither another program nor the keyboard layout holds,
    // and says for each whether it is ours.
    void registerAll();

    // Whether the keyboard layout of this thread types a character on Ctrl+Alt+(1 + slot).
    static bool typesCharacter(int slot);

Q_SIGNALS:
    void activated(int slot);
    void bound(int slot);
    // Another program registered the combination first.
    void heldElsewhere(int slot);
    // The keyboard layout types a character with it.
    void leftToKeyboard(int slot);

private:
    int m_count;
    void *m_window = nullptr;
    QList<int> m_registered;
};
