#pragma once

#include "inicodec.h"
#include "iniedit.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// What an edit of a settings file must keep, checked the slow way: the whole file before and after
// read for every path, each value compared by its bytes. Empty when it holds, else what broke.
inline QString brokenByEdit(const QByteArray &before, const Ini::Change &change,
                            const QString &section, const QString &key, const QString &value)
{
    using namespace Qt::Literals::StringLiterals;
    if (!change.ok())
        return {};
    auto rawValues = [](const QByteArray &data) {
        QHash<QString, QByteArray> result;
        const Ini::Document document = Ini::parse(data);
        const QHash<QString, const Ini::Entry *> winners = Ini::winners(document);
        for (auto it = winners.cbegin(); it != winners.cend(); ++it)
            result.insert(it.key(), data.sliced(it.value()->valueStart,
                                                it.value()->valueEnd - it.value()->valueStart));
        return result;
    };
    const QString path = section + u'/' + key;
    QHash<QString, QByteArray> expected = rawValues(before);
    QHash<QString, QByteArray> actual = rawValues(change.data);
    expected.remove(path);
    if (!actual.contains(path))
        return u"the value is not there"_s;
    actual.remove(path);
    if (actual != expected)
        return u"another value changed"_s;
    const Ini::Document document = Ini::parse(change.data, path);
    const Ini::Entry *entry = Ini::find(document, path);
    if (!entry || Ini::valueOf(change.data, *entry) != value)
        return u"the value reads otherwise"_s;
    return {};
}
