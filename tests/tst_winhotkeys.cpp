#include "win/winhotkeys.h"

#include <QSignalSpy>
#include <QTest>

#include <windows.h>

// Which combinations a keyboard layout types a character with, by slot index: Ctrl+Alt+digit for
// the copy, Ctrl+Alt+Shift+digit for the paste.
struct Layout
{
    QList<int> copy;
    QList<int> paste;
};
Q_DECLARE_METATYPE(Layout)

class TestWinHotkeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void combinationsTheLayoutTypesStayTheKeyboards_data();
    void combinationsTheLayoutTypesStayTheKeyboards();
};

namespace {

constexpr int count = 8;

QList<int> slotsOf(const QSignalSpy &spy)
{
    QList<int> indexes;
    for (const QList<QVariant> &arguments : spy)
        indexes.append(arguments.at(0).toInt());
    return indexes;
}

QList<int> allBut(const QList<int> &left)
{
    QList<int> indexes;
    for (int slot = 0; slot < count; ++slot) {
        if (!left.contains(slot))
            indexes.append(slot);
    }
    return indexes;
}

// Whether Windows registers the combination for this thread, that is whether nobody has it.
bool unregistered(UINT modifiers, int slot)
{
    constexpr int probeId = 0xbfff;
    if (!RegisterHotKey(nullptr, probeId, modifiers | MOD_NOREPEAT, '1' + slot))
        return false;
    UnregisterHotKey(nullptr, probeId);
    return true;
}

} // namespace

void TestWinHotkeys::combinationsTheLayoutTypesStayTheKeyboards_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<bool>("paste");
    QTest::newRow("United States: all are hotkeys") << Layout{} << true;
    // AltGr+2, 3, 7, 8 type ² ³ { [; AltGr+Shift+digit types nothing.
    QTest::newRow("German: copies left") << Layout{{1, 2, 6, 7}, {}} << true;
    // AltGr+Shift+1 types ¹, AltGr+Shift+4 £, and AltGr+1 ¡ too.
    QTest::newRow("United States-International: pastes left") << Layout{{0}, {0, 3}} << true;
    QTest::newRow("no paste asked for") << Layout{{}, {0, 3}} << false;
}

void TestWinHotkeys::combinationsTheLayoutTypesStayTheKeyboards()
{
    QFETCH(Layout, layout);
    QFETCH(bool, paste);
    WinHotkeys hotkeys(count, paste, [&layout](int slot, bool shift) {
        return (shift ? layout.paste : layout.copy).contains(slot);
    });
    QSignalSpy bound(&hotkeys, &WinHotkeys::bound);
    QSignalSpy leftToKeyboard(&hotkeys, &WinHotkeys::leftToKeyboard);
    QSignalSpy pasteBound(&hotkeys, &WinHotkeys::pasteBound);
    QSignalSpy pasteLeftToKeyboard(&hotkeys, &WinHotkeys::pasteLeftToKeyboard);
    QSignalSpy heldElsewhere(&hotkeys, &WinHotkeys::heldElsewhere);
    QSignalSpy pasteHeldElsewhere(&hotkeys, &WinHotkeys::pasteHeldElsewhere);
    hotkeys.registerAll();

    QCOMPARE(slotsOf(leftToKeyboard), layout.copy);
    QCOMPARE(slotsOf(bound), allBut(layout.copy));
    QCOMPARE(slotsOf(pasteLeftToKeyboard), paste ? layout.paste : QList<int>());
    QCOMPARE(slotsOf(pasteBound), paste ? allBut(layout.paste) : QList<int>());
    QCOMPARE(heldElsewhere.count(), 0);
    QCOMPARE(pasteHeldElsewhere.count(), 0);
    // What is left to the keyboard is not registered: Windows hands those keys on to the program
    // typed into.
    for (int slot = 0; slot < count; ++slot) {
        QCOMPARE(unregistered(MOD_CONTROL | MOD_ALT, slot), layout.copy.contains(slot));
        QCOMPARE(unregistered(MOD_CONTROL | MOD_ALT | MOD_SHIFT, slot),
                 !paste || layout.paste.contains(slot));
    }
}

QTEST_MAIN(TestWinHotkeys)
#include "tst_winhotkeys.moc"
