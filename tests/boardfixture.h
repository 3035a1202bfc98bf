#pragma once

#include "clipboard.h"
#include "dialog1.h"
#include "filebytes.h"
#include "form1.h"
#include "settingsstore.h"
#include "slotstore.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A settings file of its own, the stores over it and the clipboard: what Form1 is built from.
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

    std::unique_ptr<Form1> showForm()
    {
        auto form = std::make_unique<Form1>(*slots, clipboard);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }
};

// The editors the main window has open; one that was closed may wait for its deletion, but it is
// hidden.
inline QList<Dialog1 *> openEditors(const Form1 &form)
{
    QList<Dialog1 *> open;
    for (Dialog1 *editor : form.findChildren<Dialog1 *>()) {
        if (editor->isVisible())
            open.append(editor);
    }
    return open;
}

inline Dialog1 *onlyEditor(const Form1 &form)
{
    const QList<Dialog1 *> open = openEditors(form);
    return open.size() == 1 ? open.first() : nullptr;
}
