#include "registrystore.h"

#include <QList>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString userRoot = u"HKEY_CURRENT_USER\\"_s;

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// A path below HKEY_CURRENT_USER, from a full one.
QString belowUserRoot(const QString &path)
{
    return path.startsWith(userRoot) ? path.mid(userRoot.size()) : path;
}

// A key that closes itself.
class Key
{
public:
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key()
    {
        if (m_handle)
            RegCloseKey(m_handle);
    }
    HKEY *out() { return &m_handle; }
    HKEY get() const { return m_handle; }

private:
    HKEY m_handle = nullptr;
};

struct Value
{
    QString name;
    DWORD type = REG_NONE;
    QByteArray data;
};

// The text of a string value's data: up to its end, without the terminating NUL (or the zeros
// of a buffer written whole), so that a text with a NUL inside is kept.
QString stringData(const QByteArray &data)
{
    qsizetype units = data.size() / qsizetype(sizeof(char16_t));
    const auto *text = reinterpret_cast<const char16_t *>(data.constData());
    while (units > 0 && text[units - 1] == 0)
        --units;
    return QString::fromUtf16(text, units);
}

// The decimal digits of a number value, or empty where its size is not the type's.
template <typename Number> QString numberText(const QByteArray &data)
{
    Number number = 0;
    if (data.size() != sizeof number)
        return {};
    std::memcpy(&number, data.constData(), sizeof number);
    return QString::number(number);
}

QString textOf(const Value &value)
{
    switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return stringData(value.data);
    case REG_DWORD:
        return numberText<quint32>(value.data);
    case REG_QWORD:
        return numberText<quint64>(value.data);
    default:
        return {};
    }
}

// Every named value of a key. Another program may change the key meanwhile: a value that has
// grown is asked for again.
QList<Value> valuesOf(HKEY key)
{
    QList<Value> values;
    DWORD count = 0, longestName = 0, largestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, &largestData, nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    std::wstring name(longestName + 1, L'\0');
    QByteArray data(qsizetype(largestData), '\0');
    for (DWORD index = 0;;) {
        DWORD nameSize = DWORD(name.size());
        DWORD dataSize = DWORD(data.size());
        DWORD type = REG_NONE;
        const LSTATUS status = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type,
                                             reinterpret_cast<BYTE *>(data.data()), &dataSize);
        if (status == ERROR_MORE_DATA) {
            name.resize(std::max<size_t>(name.size() * 2, 256));
            data.resize(std::max<qsizetype>(data.size() * 2, qsizetype(dataSize)));
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        ++index;
        if (nameSize == 0)
            continue; // the key's default value, which no key name addresses
        values.append({QString::fromWCharArray(name.c_str(), int(nameSize)), type,
                       data.left(qsizetype(dataSize))});
    }
    return values;
}

LSTATUS setString(HKEY key, const QString &name, const QString &text)
{
    // The text and its terminating NUL.
    return RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(text.utf16()),
                          DWORD((text.size() + 1) * sizeof(char16_t)));
}

} // namespace

RegistryStore::RegistryStore(QString keyPath, QString ownKeyPath)
    : m_keyPath(std::move(keyPath)), m_ownKeyPath(std::move(ownKeyPath))
{}

QString RegistryStore::userKeyPath(const QString &application)
{
    return userRoot + u"Software\\"_s + application;
}

QString RegistryStore::sectionSubKey(const QString &section) const
{
    return belowUserRoot(m_keyPath) + u'\\' + section;
}

QHash<QString, QString> RegistryStore::readSection(const QString &section) const
{
    QHash<QString, QString> values;
    {
        Key key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(sectionSubKey(section)).c_str(), 0,
                          KEY_QUERY_VALUE, key.out()) == ERROR_SUCCESS) {
            for (const Value &value : valuesOf(key.get()))
                values.insert(value.name, textOf(value));
        }
    }
    convertEarlierTexts(section, values);
    return values;
}

void RegistryStore::convertEarlierTexts(const QString &section,
                                        QHash<QString, QString> &values) const
{
    if (m_ownKeyPath.isEmpty())
        return;
    const std::wstring own = wide(belowUserRoot(m_ownKeyPath));
    const std::wstring mark = wide(u"Plain texts in "_s + sectionSubKey(section));
    DWORD done = 0;
    DWORD size = sizeof done;
    if (RegGetValueW(HKEY_CURRENT_USER, own.c_str(), mark.c_str(), RRF_RT_REG_DWORD, nullptr, &done,
                     &size) == ERROR_SUCCESS &&
        done)
        return;

    Key key;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, wide(sectionSubKey(section)).c_str(), 0,
                                         KEY_QUERY_VALUE | KEY_SET_VALUE, key.out());
    // A key that cannot be changed now is tried again next time; where there is none, there is
    // nothing of an earlier version.
    if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND)
        return;
    const QList<Value> stored = key.get() ? valuesOf(key.get()) : QList<Value>{};
    for (const Value &value : stored) {
        if (value.type != REG_SZ)
            continue; // QSettings wrote every text as REG_SZ
        const QString text = stringData(value.data);
        if (!text.startsWith(u"@@"))
            continue;
        if (setString(key.get(), value.name, text.mid(1)) != ERROR_SUCCESS)
            return;
        values.insert(value.name, text.mid(1));
    }
    const DWORD one = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, own.c_str(), mark.c_str(), REG_DWORD, &one, sizeof one);
}

WriteResult RegistryStore::write(const QString &section, const QString &key, const QString &value)
{
    // Before a text of this version lands among them, or it would be taken for an earlier one.
    QHash<QString, QString> unused;
    convertEarlierTexts(section, unused);
    Key sectionKey;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, wide(sectionSubKey(section)).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, sectionKey.out(), nullptr);
    if (status == ERROR_SUCCESS)
        status = setString(sectionKey.get(), key, value);
    if (status == ERROR_SUCCESS)
        return {};
    return WriteResult{
        u"Could not save to %1\\%2: the registry refused the change."_s.arg(m_keyPath, section)};
}
