#pragma once

#include "stringstore.h"

// The per-user store of strings in the Windows registry: a section is a subkey of the store's key,
// and each value a plain REG_SZ value of that subkey, the text as it stands, so that
// HKEY_CURRENT_USER\Software\Quorrin with section FastDialName and key "0" is the value "0" of
// HKEY_CURRENT_USER\Software\Quorrin\FastDialName, and other tools and scripts read and write the
// same text.
//
// A value reads as its text where it is REG_SZ or REG_EXPAND_SZ (not expanded), as its decimal
// digits where it is a number (REG_DWORD, REG_QWORD), and as empty otherwise.
//
// Up to this version the texts were written through QSettings, which doubles a leading '@'
// ("@home" became "@@home"). Once, on the first read or write of a section, such values are put
// back as the user typed them; a mark under the program's own key says it was done, so that a text
// typed later with two leading '@' stays as it is.
//
// A write replaces one value at once, so what other programs wrote meanwhile survives and an
// interrupted write leaves the old value or the new one. Every read and write opens the key again;
// a store holds no state that they change, so a write may run on another thread than the reads.
class RegistryStore : public StringStore
{
public:
    // keyPath is a full registry path under HKEY_CURRENT_USER, such as
    // HKEY_CURRENT_USER\Software\Quorrin; ownKeyPath the program's own key, where the mark of the
    // conversion of earlier texts is kept (empty: none is converted).
    explicit RegistryStore(QString keyPath, QString ownKeyPath = {});

    // Where the store of the given application lives for this user:
    // HKEY_CURRENT_USER\Software\<application>.
    static QString userKeyPath(const QString &application);

    QHash<QString, QString> readSection(const QString &section) const override;

    [[nodiscard]] WriteResult write(const QString &section, const QString &key,
                                    const QString &value) override;

private:
    // The path of a section's key below HKEY_CURRENT_USER.
    QString sectionSubKey(const QString &section) const;
    // Gives the values of an earlier version their single leading '@' back, once.
    void convertEarlierTexts(const QString &section, QHash<QString, QString> &values) const;

    QString m_keyPath;
    QString m_ownKeyPath;
};
