#pragma once

#include "writeresult.h"

#include <QHash>
#include <QString>

// A per-user store of strings, addressed by section and key: the INI file on Linux, the registry on
// Windows. Nothing is cached: a read sees what other programs wrote, and a write has changed the
// one value before it returns, or says why not.
class StringStore
{
public:
    virtual ~StringStore() = default;

    // Every value of the section, by key. A store that is missing or cannot be read reads as empty.
    virtual QHash<QString, QString> readSection(const QString &section) const = 0;

    [[nodiscard]] virtual WriteResult write(const QString &section, const QString &key,
                                            const QString &value) = 0;

protected:
    StringStore() = default;
    StringStore(const StringStore &) = default;
    StringStore &operator=(const StringStore &) = default;
};
