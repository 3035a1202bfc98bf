#pragma once

#include "clipboard.h"
#include "filebytes.h"
#include "mainwindow.h"
#include "settingsstore.h"
#include "sloteditor.h"
#include "slotstore.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <utility>

// A settings file of its own, the stores over it and the clipboard: what MainWindow is built from.
struct Board
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Quorrin.conf"));
    std::unique_ptr<SettingsStore> settings = std::make_unique<SettingsStore>(path);
    std::unique_ptr<SlotStore> slots = std::make_unique<SlotStore>(*settings);
    Clipboard clipboard;

    // Makes every write fail: the store's folder is a plain file.
    void breakStore()
    {
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = blocker.fileName() + QStringLiteral("/Quorrin.conf");
        settings = std::make_unique<SettingsStore>(path);
        slots = std::make_unique<SlotStore>(*settings);
    }

    void store(int slot, const QString &text) { QVERIFY(slots->store(slot, text).ok()); }

    QHash<QString, QString> storedSection() const
    {
        return SettingsStore(path).readSection(QStringLiteral("FastDialName"));
    }

    QByteArray fileBytes() const { return readAll(path); }

    // The main window, shown, over texts ({slot, text}, ...) stored first; nullptr if a store
    // failed or the window did not show.
    std::unique_ptr<MainWindow> showForm(std::initializer_list<std::pair<int, QString>> texts = {})
    {
        for (const auto &[slot, text] : texts)
            store(slot, text);
        if (QTest::currentTestFailed())
            return nullptr;
        auto form = std::make_unique<MainWindow>(*slots, clipboard);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }
};

// The editors the main window has open; one that was closed may wait for its deletion, but it is
// hidden.
inline QList<SlotEditor *> openEditors(const MainWindow &form)
{
    QList<SlotEditor *> open;
    for (SlotEditor *editor : form.findChildren<SlotEditor *>()) {
        if (editor->isVisible())
            open.append(editor);
    }
    return open;
}

inline SlotEditor *onlyEditor(const MainWindow &form)
{
    const QList<SlotEditor *> open = openEditors(form);
    return open.size() == 1 ? open.first() : nullptr;
}
