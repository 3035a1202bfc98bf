#pragma once

#include <QList>
#include <QObject>

#include <functional>

// Ctrl+Alt+1 to Ctrl+Alt+N, and where pasting is asked for Ctrl+Alt+Shift+1 to N, registered with
// Windows (RegisterHotKey) for a message-only window of this object's own, so that a press reaches
// it whichever program has the focus, and also while Qt runs a modal loop of its own (a menu, a
// window being moved).
//
// Windows reads the AltGr key as Ctrl+Alt: where the keyboard layout types a character on
// AltGr+digit (German, French and many more), or on AltGr+Shift+digit (United States-International
// and others) for a paste combination, a hotkey would swallow that character in every program.
// Such a combination is left to the keyboard, and said so.
class WinHotkeys : public QObject
{
    Q_OBJECT

public:
    // Whether the keyboard types a character on Ctrl+Alt+(1 + slot), or on Ctrl+Alt+Shift+(1 +
    // slot) with shift.
    using TypesCharacter = std::function<bool(int slot, bool shift)>;

    // paste: whether the Ctrl+Alt+Shift combinations are registered too. typesCharacter answers
    // for the keyboard layout.
    WinHotkeys(int count, bool paste, TypesCharacter typesCharacter = &WinHotkeys::typesCharacter,
               QObject *parent = nullptr);
    ~WinHotkeys() override;

    // Registers every combination that neither another program nor the keyboard layout holds,
    // and says for each whether it is ours.
    void registerAll();

    // Whether the keyboard layout of this thread types a character on Ctrl+Alt+(1 + slot), or on
    // Ctrl+Alt+Shift+(1 + slot) with shift.
    static bool typesCharacter(int slot, bool shift = false);

    // For the window's procedure: the hotkey of id (0-based) was pressed.
    void dispatch(int id);

Q_SIGNALS:
    void activated(int slot);
    void bound(int slot);
    // Another program registered the combination first.
    void heldElsewhere(int slot);
    // The keyboard layout types a character with it.
    void leftToKeyboard(int slot);
    // The same for the paste combinations.
    void pasteActivated(int slot);
    void pasteBound(int slot);
    void pasteHeldElsewhere(int slot);
    void pasteLeftToKeyboard(int slot);

private:
    int m_count;
    bool m_paste;
    TypesCharacter m_typesCharacter;
    void *m_window = nullptr;
    // Hotkey ids: the slot for a copy, count + the slot for a paste.
    QList<int> m_registered;
};
