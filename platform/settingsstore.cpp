/*
 * Reads and changes single values in an INI-style file that several processes may use. A write
 * makes the folder, takes a lock file, reads the current contents, lets Ini::withValue() edit them
 * and replaces the file as a whole. The lock spans reading and replacing, so that two writers
 * using it cannot undo each other's change. Reading takes no lock, since the replacement appears
 * in one step.
 */
#include "settingsstore.h"

#include "inicodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::userFilePath(const QString &application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           application + u".conf"_s;
}

// A file that is missing or cannot be opened gives an empty hash, just as a section without values
// does.
QHash<QString, QString> SettingsStore::readSection(const QString &section) const
{
    QHash<QString, QString> values;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QString prefix = section + u'/';
    const QHash<QString, QString> all = Ini::values(Ini::parse(file.readAll()));
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // Only direct children of the section count: for section "a", the key "a/b" is returned as
        // "b", while "a/b/c" is skipped.
        if (it.key().startsWith(prefix) && it.key().indexOf(u'/', prefix.size()) < 0)
            values.insert(it.key().mid(prefix.size()), it.value());
    }
    return values;
}

WriteResult SettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    const QString shownPath = QDir::toNativeSeparators(m_filePath);
    auto failure = [&](const QString &reason) {
        return WriteResult{tr("Could not save to %1: %2.").arg(shownPath, reason)};
    };

    const QString folder = QFileInfo(m_filePath).absolutePath();
    std::error_code folderError;
    // An existing folder makes this return false without setting an error, which is why the error
    // code is checked and not the result.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), folderError);
    if (folderError)
        return failure(tr("the folder %1 cannot be created (%2)")
                           .arg(QDir::toNativeSeparators(folder),
                                QString::fromLocal8Bit(folderError.message())));

    // Comes after the folder is made, because the lock file lies beside the settings file. The
    // destructor releases it on every way out of the function.
    QLockFile lock(m_filePath + u".lock"_s);
    if (!lock.tryLock(m_lockTimeoutMs)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError: {
            qint64 pid = 0;
            QString host;
            QString program;
            if (lock.getLockInfo(&pid, &host, &program))
                return failure(
                    tr("another program (%1, process %2) keeps the file locked")
                        .arg(program.isEmpty() ? tr("unknown") : program, QString::number(pid)));
            return failure(tr("its lock file %1 is in the way and cannot be read")
                               .arg(QDir::toNativeSeparators(lock.fileName())));
        }
        case QLockFile::PermissionError:
            return failure(tr("no permission to create its lock file %1")
                               .arg(QDir::toNativeSeparators(lock.fileName())));
        default:
            return failure(tr("its lock file cannot be created"));
        }
    }

    QFile current(m_filePath);
    // A missing file is no failure: the edit then starts from empty data, and the new file gets
    // its permissions below.
    const bool exists = current.exists();
    QByteArray data;
    if (exists) {
        // Never replaced unread: it may hold texts that another attempt can still read.
        if (!current.open(QIODevice::ReadOnly))
            return failure(tr("it cannot be read (%1)").arg(current.errorString()));
        data = current.readAll();
        // readAll() returns what it got even when reading broke off; without this check, a
        // shortened file would be written back.
        if (current.error() != QFileDevice::NoError)
            return failure(tr("it cannot be read (%1)").arg(current.errorString()));
        current.close();
    }

    const std::optional<QByteArray> updated = Ini::withValue(data, section, key, value);
    if (!updated)
        return failure(tr("the change cannot be made without disturbing its other values; look for "
                          "an unclosed quotation mark in it"));

    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    // A new store is private to the user, as the platform's own per-user store is.
    if (!exists && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failure(file.errorString());
    // The data goes to a temporary file that commit() renames over the old one, so a short write
    // or a failed commit leaves the previous settings in place.
    if (file.write(*updated) != updated->size() || !file.commit())
        return failure(file.errorString());
    return {};
}
