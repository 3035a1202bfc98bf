#include "settingsstore.h"

#include "inicodec.h"
#include "iniedit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes folder and the folders above it that are missing, each private to the user, as the XDG
// base directory rules ask of the configuration folder.
std::error_code makePrivateFolders(const std::filesystem::path &folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(folder, error))
        return {};
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (const std::error_code parentError = makePrivateFolders(parent))
            return parentError;
    }
    if (fs::create_directory(folder, error)) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
        return error;
    }
    // Something else of that name stands in the way.
    std::error_code kindError;
    if ((!error || error == std::errc::file_exists) && !fs::is_directory(folder, kindError))
        return std::make_error_code(std::errc::not_a_directory);
    return error;
}

// A program that ends between creating its lock file and writing its name into it leaves the lock
// file empty, and QLockFile takes an empty lock file for a live holder's until its stale time
// (30 s) has passed. A holder writes its name straight after creating the file, so a lock file that
// has stayed unreadable this long is such a leftover.
constexpr int unnamedLockStaleMs = 1000;
constexpr int lockPollMs = 50;

// Takes the lock within timeoutMs (for ever when negative). A lock file that names its holder is
// taken over only once that holder is gone, as QLockFile decides; an unreadable one once it has
// stayed so for unnamedLockStaleMs.
bool takeLock(QLockFile &lock, int timeoutMs)
{
    const int namedStaleMs = lock.staleLockTime();
    const QDeadlineTimer deadline(timeoutMs < 0 ? -1 : qint64(timeoutMs)); // -1: never expires
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        qint64 pid = 0;
        QString host;
        QString program;
        lock.setStaleLockTime(lock.getLockInfo(&pid, &host, &program) ? namedStaleMs
                                                                      : unnamedLockStaleMs);
        const qint64 remaining = deadline.remainingTime();
        QThread::msleep(
            ulong(remaining < 0 ? lockPollMs : std::min<qint64>(lockPollMs, remaining)));
    }
}

// What reading the file found: its bytes, nothing there, or a reason not to take it for the store.
struct FileContent
{
    QByteArray data;
    bool exists = false;
    QString refusal; // for the user, as the end of "Could not save to FILE: ..."
};

#ifdef Q_OS_UNIX
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::generic_category().message(error));
}
#endif

QString tooLarge()
{
    return SettingsStore::tr("it is larger than %1 MiB, the most this program reads")
        .arg(SettingsStore::maxFileBytes / (1024 * 1024));
}

// The file's bytes, read without ever waiting on what stands in its place: a named pipe, a device
// or a link to one is refused, not opened for reading as a file would be, and so is a file larger
// than maxFileBytes, also one that grows past it while it is read (as files under /proc do).
FileContent readFile(const QString &path)
{
    FileContent content;
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a named pipe waits for a writer otherwise. A regular file ignores it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT) {
            content.exists = true;
            content.refusal = SettingsStore::tr("it cannot be read (%1)").arg(errnoText(error));
        }
        return content;
    }
    content.exists = true;
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        content.refusal = SettingsStore::tr("it cannot be read (%1)").arg(errnoText(errno));
        return content;
    }
    if (S_ISDIR(info.st_mode))
        content.refusal = SettingsStore::tr("it is a directory, not a file");
    else if (S_ISFIFO(info.st_mode))
        content.refusal = SettingsStore::tr("it is a named pipe, not a file");
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        content.refusal = SettingsStore::tr("it is a device, not a file");
    else if (!S_ISREG(info.st_mode))
        content.refusal = SettingsStore::tr("it is not a regular file");
    else if (info.st_size > SettingsStore::maxFileBytes)
        content.refusal = tooLarge();
    if (!content.refusal.isEmpty())
        return content;
    // Room for one byte more than the file says it holds, to see its end; files under /proc say 0.
    constexpr qsizetype step = 64 * 1024;
    content.data.resize(std::max<qsizetype>(qsizetype(info.st_size) + 1, step));
    qsizetype length = 0;
    for (;;) {
        if (length == content.data.size())
            content.data.resize(length + step);
        const ssize_t got =
            ::read(fd, content.data.data() + length, size_t(content.data.size() - length));
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            content.refusal = SettingsStore::tr("it cannot be read (%1)").arg(errnoText(errno));
        else if ((length += got) > SettingsStore::maxFileBytes)
            content.refusal = tooLarge();
        if (!content.refusal.isEmpty()) {
            content.data.clear();
            return content;
        }
    }
    content.data.truncate(length);
#else
    QFile file(path);
    if (!file.exists())
        return content;
    content.exists = true;
    if (const QFileInfo info(path); info.isDir())
        content.refusal = SettingsStore::tr("it is a directory, not a file");
    else if (!info.isFile())
        content.refusal = SettingsStore::tr("it is not a regular file");
    else if (!file.open(QIODevice::ReadOnly))
        content.refusal = SettingsStore::tr("it cannot be read (%1)").arg(file.errorString());
    else if (file.size() > SettingsStore::maxFileBytes)
        content.refusal = tooLarge();
    if (!content.refusal.isEmpty())
        return content;
    content.data = file.read(SettingsStore::maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        content.refusal = SettingsStore::tr("it cannot be read (%1)").arg(file.errorString());
    else if (content.data.size() > SettingsStore::maxFileBytes)
        content.refusal = tooLarge();
    if (!content.refusal.isEmpty())
        content.data.clear();
#endif
    return content;
}

QString codePoint(char32_t character)
{
    return u"U+"_s + QString::number(uint(character), 16).toUpper().rightJustified(4, u'0');
}

} // namespace

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::userFilePath(const QString &application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           application + u".conf"_s;
}

QHash<QString, QString> SettingsStore::readSection(const QString &section) const
{
    QHash<QString, QString> values;
    const FileContent content = readFile(m_filePath);
    if (!content.refusal.isEmpty())
        return values;
    const QByteArray &data = content.data;
    const QString prefix = section + u'/';
    const Ini::Document document = Ini::parse(data, prefix);
    const QHash<QString, const Ini::Entry *> winners = Ini::winners(document);
    for (auto it = winners.cbegin(); it != winners.cend(); ++it) {
        if (it.key().indexOf(u'/', prefix.size()) < 0)
            values.insert(it.key().mid(prefix.size()), Ini::valueOf(data, *it.value()));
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
    const std::error_code folderError = makePrivateFolders(QFile::encodeName(folder).toStdString());
    if (folderError)
        return failure(tr("the folder %1 cannot be created (%2)")
                           .arg(QDir::toNativeSeparators(folder),
                                QString::fromLocal8Bit(folderError.message())));

    QLockFile lock(m_filePath + u".lock"_s);
    // QLockFile reads the name of the holder out of whatever stands in its place: it would wait on
    // a named pipe, or read a device without end. One look, not two: a holder that lets go between
    // two would leave a lock file that exists and is no file, and an ordinary wait would fail.
    std::error_code lockKindError;
    if (const auto kind = std::filesystem::status(
            std::filesystem::path(lock.fileName().toStdU16String()), lockKindError);
        std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind))
        return failure(tr("its lock file %1 is in the way and cannot be read")
                           .arg(QDir::toNativeSeparators(lock.fileName())));
    if (!takeLock(lock, m_lockTimeoutMs)) {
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

    // Never replaced unread: it may hold texts that another attempt can still read. Nor is what
    // is not a settings file replaced, nor one too large to read.
    const FileContent current = readFile(m_filePath);
    if (!current.refusal.isEmpty())
        return failure(current.refusal);
    const bool exists = current.exists;

    const Ini::Change change = Ini::withValue(current.data, section, key, value);
    switch (change.refusal) {
    case Ini::Refusal::None:
        break;
    case Ini::Refusal::LostCharacter:
        if (change.character >= 0xd800 && change.character <= 0xdfff)
            return failure(tr("the text holds a lone surrogate (%1), which the file cannot keep")
                               .arg(codePoint(change.character)));
        return failure(tr("the file cannot keep the character %1 where the text has it")
                           .arg(codePoint(change.character)));
    case Ini::Refusal::Disturbs:
        return failure(tr("the change cannot be made without disturbing its other values; look for "
                          "an unclosed quotation mark in it"));
    case Ini::Refusal::Shadowed:
        return failure(tr("another line of the file gives the same key in a section that is read "
                          "first"));
    }

    // A file that the next read would refuse is not written.
    if (change.data.size() > maxFileBytes)
        return failure(tr("the file would grow past %1 MiB, the most this program reads")
                           .arg(maxFileBytes / (1024 * 1024)));

    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    // A new store is private to the user, as the platform's own per-user store is.
    if (!exists && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failure(file.errorString());
    if (file.write(change.data) != change.data.size() || !file.commit()) {
        // A full disk does not always say so by the time the file is given up.
        const QStorageInfo disk(folder);
        if (disk.isValid() && disk.bytesAvailable() < change.data.size() + 4096)
            return failure(tr("not enough space on the disk"));
        return failure(file.errorString());
    }
    return {};
}
