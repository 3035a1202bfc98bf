#include "registrystore.h"

#include <QSettings>

using namespace Qt::Literals::StringLiterals;

RegistryStore::RegistryStore(QString keyPath) : m_keyPath(std::move(keyPath)) {}

QString RegistryStore::userKeyPath(const QString &application)
{
    return u"HKEY_CURRENT_USER\\Software\\"_s + application;
}

QHash<QString, QString> RegistryStore::readSection(const QString &section) const
{
    QHash<QString, QString> values;
    QSettings settings(m_keyPath, QSettings::NativeFormat);
    settings.beginGroup(section);
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key).toString());
    return values;
}

WriteResult RegistryStore::write(const QString &section, const QString &key, const QString &value)
{
    QSettings settings(m_keyPath, QSettings::NativeFormat);
    settings.beginGroup(section);
    settings.setValue(key, value);
    // The registry is written here, not when the object goes: a refusal is known only after this.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return {};
    return WriteResult{
        u"Could not save to %1\\%2: the registry refused the change."_s.arg(m_keyPath, section)};
}
