#pragma once

#include "stringstore.h"

// The per-user store of strings in the Windows registry: a section is a subkey of the store's key,
// and each value a REG_SZ value of that subkey, as QSettings' native format writes them, so that
// HKEY_CURRENT_USER\Software\Quorrin with section FastDialName and key "0" is the value "0" of
// HKEY_CURRENT_USER\Software\Quorrin\FastDialName.
//
// A write replaces one value at once, so what other programs wrote meanwhile survives and an
// interrupted write leaves the old value or the new one. Every read and write opens the key again;
// a store holds no state that they change, so a write may run on another thread than the reads.
class RegistryStore : public StringStore
{
public:
    // keyPath is a full registry path, such as HKEY_CURRENT_USER\Software\Quorrin.
    explicit RegistryStore(QString keyPath);

    // Where the store of the given application lives for this user:
    // HKEY_CURRENT_USER\Software\<application>.
    static QString userKeyPath(const QString &application);

    QHash<QString, QString> readSection(const QString &section) const override;

    [[nodiscard]] WriteResult write(const QString &section, const QString &key,
                                    const QString &value) override;

private:
    QString m_keyPath;
};
