#pragma once

#include "stringstore.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

// The per-user store of strings, addressed by section and key, in one INI file in the format that
// QSettings uses, so that Qt programs read and write the same file.
//
// Nothing is cached: every read goes to the disk, and every write reads the file again under the
// same lock file that QSettings uses, changes the one key and replaces the file atomically before
// it returns. What other programs wrote meanwhile survives, and so does every line that cannot be
// parsed. A file that cannot be read is never replaced, nor one whose other values the change would
// disturb. What is not a regular file (a named pipe, a device, a link to one) is never read, nor a
// file larger than maxFileBytes: it reads as empty and is never replaced. Folders that a write has
// to make are private to the user. A write may wait for the lock (setLockTimeout()); callers on a
// GUI thread run it elsewhere. A store holds no state that reads and writes change, so a write may
// run on another thread than the reads.
class SettingsStore : public StringStore
{
    Q_DECLARE_TR_FUNCTIONS(SettingsStore)

public:
    explicit SettingsStore(QString filePath);

    // The largest file that is read. The program's own part is eight short texts; the bound leaves
    // room for other programs' sections in the same file (a file of 50 MiB of them is read and
    // stored in well under a second), and keeps a file that is not meant for us from costing
    // seconds and gigabytes at start-up. A store never makes the file larger than this.
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

    // Where the store of the given application lives for this user: on Linux
    // $XDG_CONFIG_HOME/<application>.conf, as for QSettings(NativeFormat, UserScope, application).
    static QString userFilePath(const QString &application);

    const QString &filePath() const { return m_filePath; }

    // Every value of the section, by key; the values of other sections are never decoded. A missing
    // or unreadable file reads as empty, and so does one that is refused (see above).
    QHash<QString, QString> readSection(const QString &section) const override;

    [[nodiscard]] WriteResult write(const QString &section, const QString &key,
                                    const QString &value) override;

    // How long a write waits for another program that holds the lock.
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

private:
    QString m_filePath;
    int m_lockTimeoutMs = 3000;
};
