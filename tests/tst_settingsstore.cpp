/*
 * Checks a settings store against real files: it compares a file's bytes, its mode and the
 * folder's entries before and after calls, and reads the error text when a write is refused.
 * init() gives each test row a fresh folder, while one folder for the whole run stands in for the
 * user's configuration folder. Writes are judged by what they put on disk and by what they leave
 * alone. Where a second process matters, as with a held lock, a killed lock holder or a writer
 * without permission, the tests start the helper program that storeWriter() names.
 */
#include "filebytes.h"
#include "lockholder.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Expected file contents spell this section out as [FastDialName], so the two have to change
// together.
const QString section = u"FastDialName"_s;

#ifdef Q_OS_UNIX
// Follows links, and gives -1 when the path cannot be examined, which equals none of the expected
// modes.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type: a regular file has an st_mode of 0100644 and gives 0644.
    return int(info.st_mode & 07777);
}
#endif

// The tests run this program as "hold", which takes a file's lock and prints "locked", or as
// "store", which makes one write and reports through its exit code and standard error.
QString storeWriter()
{
    return LockHolder::storeWriter();
}

// What says that a path still names the same thing, unchanged: its kind, size, inode and time of
// change.
QList<qint64> identityOf(const QString &path)
{
    struct stat info = {};
#ifdef Q_OS_UNIX
    // lstat looks at a link itself, so a link that was replaced by a regular file shows up as
    // another kind and inode. A path that is gone gives an empty list, which differs from the four
    // numbers taken earlier.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
#else
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
#endif
        return {};
    return {qint64(info.st_mode), qint64(info.st_size), qint64(info.st_ino), qint64(info.st_mtime)};
}

} // namespace

// Qt Test calls initTestCase() once, then init() before each test and again before each data row.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
#ifndef Q_OS_WIN
    // QSettings' native store on Windows is the registry (see tst_registrystore).
    void userFileIsWhereQSettingsLooks();
#endif
    void writeIsOnDiskWhenItReturns();
    void writeKeepsWhatAnotherProgramAdded();
    void writeChangesOnlyItsValue();
    void emptyValueKeepsTheKey();
#ifdef Q_OS_UNIX
    // POSIX file modes.
    void missingFoldersAreMadePrivate();
    void newFileIsPrivateAndAnExistingOneKeepsItsMode_data();
    void newFileIsPrivateAndAnExistingOneKeepsItsMode();
    void writerWithoutPermissionChangesNothing_data();
    void writerWithoutPermissionChangesNothing();
#endif
#ifdef Q_OS_LINUX
    void fullDiskIsNamed();
#endif
    void failureNamesFileAndReasonAndChangesNothing_data();
    void failureNamesFileAndReasonAndChangesNothing();
    void failedWriteLeavesNothingPending();
    void lockFileOfAnEndedWriterIsTakenOver_data();
    void lockFileOfAnEndedWriterIsTakenOver();
    void whatIsNoSettingsFileReadsEmptyAndIsNeverReplaced_data();
    void whatIsNoSettingsFileReadsEmptyAndIsNeverReplaced();
    void fileAtTheBoundIsReadAndStaysWithinIt();

private:
    // Names a file in the current test's folder, so it needs init() to have run. Without an
    // argument it is the settings file itself.
    QString path(const QString &name = u"Quorrin.conf"_s) const
    {
        return m_dir->filePath(name);
    }

    // Replacing it deletes the previous folder with its contents, so that no row finds what
    // another left.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives as long as the test object, because XDG_CONFIG_HOME points to it for the whole run.
    QTemporaryDir m_home;
};

void TestSettingsStore::initTestCase()
{
    // Never near the real store of whoever runs the tests.
    QVERIFY(m_home.isValid());
    // Set before the first test, so that QSettings and the processes started later see it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    // A failure here stops the run before the tests, so a missing helper is not mistaken for a
    // fault in locking.
    QVERIFY(QFileInfo(storeWriter()).isExecutable());
}

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

#ifndef Q_OS_WIN
void TestSettingsStore::userFileIsWhereQSettingsLooks()
{
    // With an organization and no application name, QSettings puts Quorrin.conf right in the
    // configuration folder, not in a folder named after the organization.
    const QSettings native(QSettings::NativeFormat, QSettings::UserScope, u"Quorrin"_s);
    QCOMPARE(SettingsStore::userFilePath(u"Quorrin"_s), native.fileName());
    QCOMPARE(SettingsStore::userFilePath(u"Quorrin"_s), m_home.filePath(u"Quorrin.conf"_s));
}
#endif

// The file is read while the store object still exists, so a value held back for its destructor
// would be missed here.
void TestSettingsStore::writeIsOnDiskWhenItReturns()
{
    SettingsStore store(path());
    QVERIFY(store.write(section, u"0"_s, u"alpha"_s).ok());
    QCOMPARE(readAll(path()), "[FastDialName]\n0=alpha\n");
    // The key is there already, so its line has to be replaced and not joined by a second one.
    QVERIFY(store.write(section, u"0"_s, u"beta"_s).ok());
    QCOMPARE(readAll(path()), "[FastDialName]\n0=beta\n");
    // Qt's own reader must find the value too, under section and key joined by a slash.
    QSettings qt(path(), QSettings::IniFormat);
    QCOMPARE(qt.value(u"FastDialName/0"_s).toString(), u"beta"_s);
}

void TestSettingsStore::writeKeepsWhatAnotherProgramAdded()
{
    SettingsStore store(path());
    QVERIFY(store.write(section, u"0"_s, u"first"_s).ok());
    // Reads once before the other program writes. A store that kept this copy and wrote it back
    // would lose key 5.
    QCOMPARE(store.readSection(section).value(u"0"_s), u"first"_s);
    {
        // The block ends the QSettings object, whose destructor writes its changes to the file
        // before the store writes again.
        QSettings other(path(), QSettings::IniFormat);
        other.setValue(u"FastDialName/5"_s, u"theirs"_s);
        other.setValue(u"Other/key"_s, u"kept"_s);
    }
    QVERIFY(store.write(section, u"1"_s, u"ours"_s).ok());

    // Key 0 is from the first write, key 5 from the other program and key 1 from the second write.
    const QHash<QString, QString> expected{
        {u"0"_s, u"first"_s}, {u"1"_s, u"ours"_s}, {u"5"_s, u"theirs"_s}};
    QCOMPARE(store.readSection(section), expected);
    QCOMPARE(store.readSection(u"Other"_s).value(u"key"_s), u"kept"_s);
}

void TestSettingsStore::writeChangesOnlyItsValue()
{
    // Holds what a parser that rebuilt the file would be likely to alter: a comment, bytes that
    // are not UTF-8, trailing spaces, a line without an equals sign and two kinds of line end.
    const QByteArray head =
        "; edited by hand\n[Other]\nodd = \xff\xfe\x01 bytes  \nno equals sign\n"
        "[FastDialName]\r\n";
    // The last line has no line end, and must not gain one.
    const QByteArray tail = "\r\n1 = \"one\" ; note\r\n\r\n[Third]\nz=1";
    QVERIFY(writeAll(path(), head + "0 = old value  " + tail));
    SettingsStore store(path());
    QVERIFY(store.write(section, u"0"_s, u"new"_s).ok());
    // The spaces around the equals sign stay and those behind the old value go with it: "0 = old
    // value  " becomes "0 = new", followed by the same CR and LF.
    QCOMPARE(readAll(path()), head + "0 = new" + tail);
}

void TestSettingsStore::emptyValueKeepsTheKey()
{
    SettingsStore store(path());
    QVERIFY(store.write(section, u"4"_s, u"text"_s).ok());
    // A null string is stored as an empty value and does not remove the line.
    QVERIFY(store.write(section, u"4"_s, QString()).ok());
    QCOMPARE(readAll(path()), "[FastDialName]\n4=\n");
    const QHash<QString, QString> values = store.readSection(section);
    // value() gives an empty string for a missing key as well, so contains() is what tells the two
    // apart.
    QVERIFY(values.contains(u"4"_s));
    QCOMPARE(values.value(u"4"_s), QString());
}

#ifdef Q_OS_UNIX
void TestSettingsStore::missingFoldersAreMadePrivate()
{
    // The configuration folder itself may be missing, as on a fresh account.
    const QString config = path(u"config"_s);
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Just the call to userFilePath() sees this value. The old one is back before the first check
    // that could leave the function, and the path is used as a plain string from then on.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString file = SettingsStore::userFilePath(u"Quorrin"_s);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(file, config + u"/Quorrin.conf"_s);
    // QTemporaryDir makes its folder with mode 0700, the same as the store's new folders. With
    // 0755 the last check can tell a mode that was kept from one that was set.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);

    // Under this mask a folder made with the usual 0777 would get 0755, so 0700 has to come from
    // the store. The mask holds for the whole process and is put back before the checks.
    const mode_t oldMask = ::umask(022);
    const bool ok = SettingsStore(file).write(section, u"0"_s, u"x"_s).ok() &&
                    SettingsStore(path(u"a/b/c.conf"_s)).write(section, u"0"_s, u"y"_s).ok();
    ::umask(oldMask);
    QVERIFY(ok);
    QCOMPARE(readAll(file), "[FastDialName]\n0=x\n");
    QCOMPARE(modeOf(config), 0700);
    QCOMPARE(modeOf(path(u"a"_s)), 0700);
    QCOMPARE(modeOf(path(u"a/b"_s)), 0700);
    // A folder that is there keeps its mode.
    QCOMPARE(modeOf(m_dir->path()), 0755);
}
#endif

#ifdef Q_OS_UNIX
void TestSettingsStore::newFileIsPrivateAndAnExistingOneKeepsItsMode_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<int>("expectedMode");
    QTest::newRow("new file") << -1 << 0600;
    // Both existing modes differ from the 0600 of a new file, so a store that swaps in a new file
    // has to carry the old mode over.
    QTest::newRow("existing 0644") << 0644 << 0644;
    QTest::newRow("existing 0660") << 0660 << 0660;
}

void TestSettingsStore::newFileIsPrivateAndAnExistingOneKeepsItsMode()
{
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);
    if (existingMode >= 0) {
        QVERIFY(writeAll(path(), "[FastDialName]\n0=a\n"));
        // chmod sets the mode exactly, whatever the mask took away when the file was created.
        QCOMPARE(::chmod(QFile::encodeName(path()).constData(), mode_t(existingMode)), 0);
    }
    // A mask of 0 takes no bits away, so the 0600 of a new file cannot be owed to the mask.
    const mode_t oldMask = ::umask(0);
    SettingsStore store(path());
    const bool ok = store.write(section, u"1"_s, u"b"_s).ok();
    ::umask(oldMask);
    QVERIFY(ok);
    QCOMPARE(modeOf(path()), expectedMode);
}
#endif

void TestSettingsStore::failureNamesFileAndReasonAndChangesNothing_data()
{
    // The obstacle names a situation that the test function sets up. The reason is a piece of the
    // error text, compared without regard to case.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    const QString text = u"new"_s;
    QTest::newRow("parent is a regular file") << u"parent file"_s << text << u"Not a directory"_s;
    QTest::newRow("file is a directory") << u"file directory"_s << text << u"directory"_s;
    QTest::newRow("lock file is a directory") << u"lock directory"_s << text << u"lock file"_s;
#ifdef Q_OS_UNIX
    // Whose holder's name QLockFile would wait for.
    QTest::newRow("lock file is a named pipe") << u"lock pipe"_s << text << u"lock file"_s;
#endif
    // The error has to name the program that holds the lock and give its process number.
    QTest::newRow("lock held by another process")
        << u"lock held"_s << text << u"(storewriter, process"_s;
    QTest::newRow("unclosed quote would swallow the value")
        << u"unclosed quote"_s << text << u"unclosed quotation mark"_s;
    // Qt programs would lose these characters; the reason names the one.
    QTest::newRow("text starting with a byte order mark")
        << u"none"_s << u"\ufeffnew"_s << u"the character U+FEFF"_s;
    // U+DC00 is the second half of a surrogate pair. Without a first half before it, it has no
    // UTF-8 form.
    QTest::newRow("text with a lone surrogate")
        << u"none"_s << u"ne"_s + QChar(0xdc00) + u"w"_s << u"lone surrogate (U+DC00)"_s;
}

void TestSettingsStore::failureNamesFileAndReasonAndChangesNothing()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, text);
    QFETCH(QString, reason);

    QString file = path();
    // The rows with the obstacle "none" start from a well-formed file, which leaves the text as
    // the one ground for refusal. The lock rows have the open quote as well and still expect the
    // message about the lock.
    const QByteArray content =
        obstacle == u"none" ? "[FastDialName]\n0=old\n" : "[FastDialName]\n0=\"unclosed\n";
    std::unique_ptr<LockHolder> holder;
    if (obstacle == u"parent file") {
        QVERIFY(writeAll(path(u"config"_s), content));
        // config is a regular file here, so nothing can exist or be created beneath it.
        file = path(u"config/Quorrin.conf"_s);
    } else if (obstacle == u"file directory") {
        QVERIFY(QDir(m_dir->path()).mkdir(u"Quorrin.conf"_s));
    } else if (obstacle == u"lock directory") {
        QVERIFY(writeAll(file, content));
        // The lock file's name is the settings file's name with .lock added.
        QVERIFY(QDir(m_dir->path()).mkdir(u"Quorrin.conf.lock"_s));
    } else if (obstacle == u"lock pipe") {
        QVERIFY(writeAll(file, content));
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(file + u".lock"_s).constData(), 0600), 0);
#endif
    } else if (obstacle == u"lock held") {
        QVERIFY(writeAll(file, content));
        // Declared outside the branches, so the other process still holds the lock during the
        // write below.
        holder = std::make_unique<LockHolder>(file);
        QVERIFY(holder->waitUntilLocked());
    } else {
        QVERIFY(writeAll(file, content));
    }
    // Taken once the obstacle is in place, since what is compared is the state just before the
    // write.
    const QByteArray before = readAll(file);
    const QByteArray parentBefore = readAll(path(u"config"_s));

    SettingsStore store(file);
    // Keeps the row with the held lock short, where the write has to wait this long before it
    // fails.
    store.setLockTimeout(200);
    const WriteResult result = store.write(section, u"1"_s, text);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason, Qt::CaseInsensitive), qPrintable(result.error));
    QCOMPARE(readAll(file), before);
    QCOMPARE(readAll(path(u"config"_s)), parentBefore);
}

void TestSettingsStore::failedWriteLeavesNothingPending()
{
    const QString file = path();
    QVERIFY(writeAll(file, "[FastDialName]\n0=old\n"));
    SettingsStore store(file);
    store.setLockTimeout(200);
    {
        LockHolder holder(file);
        QVERIFY(holder.waitUntilLocked());
        // The refused write is for key 0 and the next one for key 1, so a value kept for later
        // would show up as 0=failed in the final file.
        QVERIFY(!store.write(section, u"0"_s, u"failed"_s).ok());
    }
    QVERIFY(store.write(section, u"1"_s, u"later"_s).ok());
    QCOMPARE(readAll(file), "[FastDialName]\n0=old\n1=later\n");
}

void TestSettingsStore::lockFileOfAnEndedWriterIsTakenOver_data()
{
    QTest::addColumn<bool>("named");
    // Killed between creating the lock file and writing its name into it.
    QTest::newRow("empty lock file") << false;
    QTest::newRow("lock file of a killed holder") << true;
}

void TestSettingsStore::lockFileOfAnEndedWriterIsTakenOver()
{
    QFETCH(bool, named);
    const QString file = path();
    QVERIFY(writeAll(file, "[FastDialName]\n0=old\n"));
    const QString lockFile = file + u".lock"_s;
    if (named) {
        QProcess holder;
        // Started directly and not through LockHolder, because this test has to kill the process.
        holder.start(storeWriter(), {u"hold"_s, file});
        QVERIFY(holder.waitForStarted(10000));
        // Also stops waiting when the helper has ended, so that one that fails at once is reported
        // by the next line and not after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() != QProcess::Running,
                                 20000);
        QCOMPARE(holder.readLine().trimmed(), "locked");
        // A killed process cannot clean up, so its lock file stays behind with its name in it, as
        // the size check confirms.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(QFileInfo(lockFile).size() > 0);
    } else {
        QVERIFY(writeAll(lockFile, {}));
    }

    SettingsStore store(file);
    const WriteResult result = store.write(section, u"1"_s, u"new"_s);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(readAll(file), "[FastDialName]\n0=old\n1=new\n");
    // The writer that takes the lock over also removes the lock file when it is done.
    QVERIFY(!QFile::exists(lockFile));
}

#ifdef Q_OS_UNIX
void TestSettingsStore::writerWithoutPermissionChangesNothing_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unreadable file") << 0777 << 0 << u"cannot be read (Permission denied)"_s;
    // Replacing a file by renaming needs permission on the folder alone, and 0777 grants it. The
    // refusal therefore has to come from the file's own mode.
    QTest::newRow("read-only file") << 0777 << 0444 << u"not writable"_s;
    // In this folder neither a lock file nor a new settings file can be created.
    QTest::newRow("read-only folder") << 0555 << 0644 << u"no permission"_s;
}

void TestSettingsStore::writerWithoutPermissionChangesNothing()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, reason);
    const QString file = path();
    const QByteArray content = "[FastDialName]\n0=kept\n";
    QVERIFY(writeAll(file, content));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), mode_t(folderMode)), 0);

    // Modes do not stop root: the writer then runs as nobody, from a copy that nobody can reach
    // wherever the build folder is (a checkout under /root is not).
    QTemporaryDir writerDir;
    QString writer = storeWriter();
    if (::geteuid() == 0) {
        const QString copy = writerDir.filePath(u"storewriter"_s);
        QVERIFY(QFile::copy(writer, copy));
        // QTemporaryDir lets its owner alone in. 0755 lets the other user enter the folder and run
        // the copy.
        QCOMPARE(::chmod(QFile::encodeName(writerDir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
        writer = copy;
    }
    // As root the command becomes setpriv with its options, then the writer and its arguments.
    // Clearing the groups matters because root's extra groups could still grant access.
    QStringList command{writer, u"store"_s, file, u"1"_s, u"new"_s};
    if (::geteuid() == 0)
        command =
            QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + command;
    QProcess process;
    // start() takes the list by reference, so it sees it after takeFirst() has removed the
    // program's name, in whichever order the arguments are evaluated.
    process.start(::geteuid() == 0 ? u"setpriv"_s : command.takeFirst(), command);
    // The folder's mode is put back right after this, before a check can leave the function,
    // because a folder of 0555 could not be emptied when the temporary folder is deleted.
    const bool finished = process.waitForFinished(20000);
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0700);
    QVERIFY(finished);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(error.contains(file), qPrintable(error));
    QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
    // Reading the mode needs no permission on the file itself, so this works for mode 0 too.
    QCOMPARE(modeOf(file), fileMode);
    // Read back as the owner, who may need the permission that the writer lacked.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    QCOMPARE(readAll(file), content);
    // Hidden entries count too, so a lock or temporary file left behind would be found under a
    // dotted name as well.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Quorrin.conf"_s});
}
#endif

void TestSettingsStore::whatIsNoSettingsFileReadsEmptyAndIsNeverReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString tooLarge = u"larger than 64 MiB"_s;
#ifdef Q_OS_UNIX
    QTest::newRow("named pipe") << u"fifo"_s << u"named pipe"_s;
    // A kind that starts with a slash is the target of a link that the test makes under the
    // settings file's name.
    QTest::newRow("link to /dev/zero") << u"/dev/zero"_s << u"device"_s;
#endif
#ifdef Q_OS_LINUX
    // A regular file whose size says 0 and that reads without end.
    QTest::newRow("link to /proc/self/pagemap") << u"/proc/self/pagemap"_s << tooLarge;
#endif
    QTest::newRow("sparse file of 2 GiB") << u"sparse"_s << tooLarge;
    QTest::newRow("one line past the bound") << u"line"_s << tooLarge;
}

void TestSettingsStore::whatIsNoSettingsFileReadsEmptyAndIsNeverReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString file = path();
    const QByteArray head = "[FastDialName]\n0=stored\n";
    if (kind == u"fifo") {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
#endif
    } else if (kind.startsWith(u'/')) {
        QVERIFY(QFile::link(kind, file));
    } else {
        // The QFile ends with this branch, which puts the written bytes into the file before
        // identityOf() looks at it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(head), head.size());
        if (kind == u"sparse") {
            // The shift is done in 64 bits because 2 GiB, 2147483648, does not fit a 32-bit int.
            // Growing a file this way writes no data, so it is quick.
            QVERIFY(out.resize(qint64(2) << 30));
        } else {
            // This line alone is three bytes more than the bound: "1=", maxFileBytes times x, and
            // the line end.
            const QByteArray line = "1=" + QByteArray(SettingsStore::maxFileBytes, 'x') + '\n';
            QCOMPARE(out.write(line), line.size());
        }
    }
    const QList<qint64> before = identityOf(file);
    SettingsStore store(file);

    // Off this thread, so that a read that waits on the file fails the test instead of hanging it.
    auto bounded = [&](auto work) {
        // The launch policy is needed: by default the work might be put off until get(), and
        // wait_for() would then report it as deferred.
        auto result = std::async(std::launch::async, work);
        if (result.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
#ifdef Q_OS_UNIX
            // A writer that comes and goes lets a reader that waits in open() go on.
            const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening a pipe for writing fails at once if no reader is waiting,
            // so there may be nothing to close.
            if (writer >= 0)
                ::close(writer);
#endif
            // The work uses the store by reference, so the thread has to end before the test
            // function does.
            result.wait();
            // qFail() records the failure but does not return from the test, which is why the
            // caller asks currentTestFailed() afterwards.
            QTest::qFail("it waited on the file", __FILE__, __LINE__);
        }
        return result.get();
    };
    // The parentheses around the expected value keep the comma in its type from splitting the
    // macro's arguments.
    QCOMPARE(bounded([&] { return store.readSection(section); }), (QHash<QString, QString>()));
    if (QTest::currentTestFailed())
        return;
    const WriteResult result = bounded([&] { return store.write(section, u"0"_s, u"new"_s); });
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(identityOf(file), before);
    // QDir::System makes the listing include pipes and devices, which are left out otherwise.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{u"Quorrin.conf"_s});
}

void TestSettingsStore::fileAtTheBoundIsReadAndStaysWithinIt()
{
    // Another program's section fills the file up to the bound exactly.
    const QByteArray head = "[FastDialName]\n0=old\n[Other]\nfill=";
    // The filler is the bound less the head and one byte for the line end, so the file is
    // maxFileBytes long.
    const QByteArray data =
        head + QByteArray(SettingsStore::maxFileBytes - head.size() - 1, 'f') + '\n';
    QVERIFY(writeAll(path(), data));
    SettingsStore store(path());
    QCOMPARE(store.readSection(section).value(u"0"_s), u"old"_s);

    // "old" and "new" have the same length, so the file stays at the bound and the write is
    // allowed.
    QVERIFY(store.write(section, u"0"_s, u"new"_s).ok());
    QCOMPARE(store.readSection(section).value(u"0"_s), u"new"_s);
    // "newer" is two bytes longer than "new", which would take the file two bytes past the bound.
    const WriteResult result = store.write(section, u"0"_s, u"newer"_s);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(u"would grow past 64 MiB"_s), qPrintable(result.error));
    QCOMPARE(QFileInfo(path()).size(), SettingsStore::maxFileBytes);
    QCOMPARE(store.readSection(section).value(u"0"_s), u"new"_s);
}

#ifdef Q_OS_LINUX
void TestSettingsStore::fullDiskIsNamed()
{
    // A disk of 64 KiB, with room for the old file but not for the new one: a small file system
    // of its own, in a mount namespace of the writer's own (as root, or as a user where the
    // system lets users have one).
    QProcess probe;
    // Tries the same unshare options on a command that does nothing, so that a system without such
    // namespaces is not taken for a failing writer.
    probe.start(u"unshare"_s, {u"-rm"_s, u"true"_s});
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        QFAIL("no mount namespace of our own here: run as root, or where the kernel lets users "
              "have one (kernel.unprivileged_userns_clone=1)");

    const QString disk = path(u"disk"_s);
    QVERIFY(QDir().mkpath(disk));
    // The file system goes away with the namespace, so the script itself prints the file and the
    // folder's entries. The filler's 20000 bytes and the value's 61440 make 81440, more than the
    // 65536 there are. A failed mount exits with 3, which the check for 1 tells apart.
    const QString script = uR"(mount -t tmpfs -o size=64k tmpfs "$1" || exit 3
printf '[FastDialName]\n0=kept\n' > "$1/Quorrin.conf"
head -c 20000 /dev/zero > "$1/filler"
"$2" store "$1/Quorrin.conf" 1 "$3"
code=$?
cat "$1/Quorrin.conf"
ls -A "$1"
exit $code)"_s;
    QProcess writer;
    // The word after the script becomes $0, so the folder is $1, the writer $2 and the long value
    // $3.
    writer.start(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, disk, storeWriter(),
                                QString(60 * 1024, u'x')});
    QVERIFY(writer.waitForFinished(20000));
    const QString error = QString::fromLocal8Bit(writer.readAllStandardError());
    QCOMPARE(writer.exitCode(), 1);
    QVERIFY2(error.contains(u"/Quorrin.conf: not enough space on the disk."_s), qPrintable(error));
    // The old file stands as it was, and no temporary file is left behind.
    QCOMPARE(writer.readAllStandardOutput(), "[FastDialName]\n0=kept\nQuorrin.conf\nfiller\n");
}
#endif

// Runs the tests on a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
