/*
 * Exercises SlotStore on real INI files, from loading an absent or damaged file to stores that
 * race or die in another process. A test puts bytes, QSettings values or earlier stores into the
 * file at path(), runs a SlotStore over a SettingsStore on that file, and compares the loaded
 * texts or the file's content. The burst tests start a separate storewriter program on the same
 * file, so that two processes really compete for it. init() gives each test function and each data
 * row a new directory, so no file carries over.
 */
#include "filebytes.h"
#include "inicodec.h"
#include "oddtexts.h"
#include "settingsstore.h"
#include "slotstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Searches only the storewriter directory beside the test program, not PATH. The result is empty
// if the helper is not there, and the tests that start it then fail.
QString storeWriter()
{
    return QStandardPaths::findExecutable(
        u"storewriter"_s, {QCoreApplication::applicationDirPath() + u"/storewriter"_s});
}

SlotStore::Texts textsOf(const QStringList &list)
{
    SlotStore::Texts texts;
    for (int slot = 0; slot < SlotStore::slotCount; ++slot)
        texts[slot] = list.value(slot);
    return texts;
}

// A file's lines, whichever line break it uses (QSettings writes "\r\n" on Windows).
QList<QByteArray> linesOf(QByteArray data)
{
    return data.replace("\r\n", "\n").split('\n');
}

// As string lists, two sets of texts that differ make QCOMPARE report the first differing index.
QStringList listOf(const SlotStore::Texts &texts)
{
    return QStringList(texts.begin(), texts.end());
}

} // namespace

class TestSlotStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void nothingStoredLoadsEightEmptyTexts();
    void loadTakesOnlyTheEightKeysOfItsSection();
    void storingASlotLeavesTheOtherLinesUntouched();
    void oddTextsComeBackExactly_data();
    void oddTextsComeBackExactly();
#ifndef Q_OS_WIN
    // A file that another process holds open cannot be replaced on Windows, nor opened while it
    // is replaced: reads and writes racing each other fail now and then there. The program's
    // store on Windows is the registry.
    void killDuringABurstOfStoresLeavesOldOrNewValue();
#endif
    void twoProcessesStoringDifferentSlotsKeepBoth();
    void badFileLoadsWhatCanBeReadAndSurvivesAStore_data();
    void badFileLoadsWhatCanBeReadAndSurvivesAStore();

private:
    QString path() const
    {
        return m_dir->filePath(u"Quorrin.conf"_s);
    }

    // Assigning a new directory in init() deletes the previous one together with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSlotStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSlotStore::nothingStoredLoadsEightEmptyTexts()
{
    SettingsStore settings(path());
    const SlotStore slots(settings);
    QCOMPARE(slots.load(), SlotStore::Texts{});
    // Loading alone must not create the file.
    QVERIFY(!QFile::exists(path()));
}

void TestSlotStore::loadTakesOnlyTheEightKeysOfItsSection()
{
    // A backslash in a key separates groups, so "FastDialName\2" before any section header is the
    // same key as 2 inside [FastDialName] and fills slot 2. The spaces around " 1 = one " are
    // dropped, which fills slot 1. The others must be ignored: 00, 8 and -1 are no slot keys,
    // sub\3 and [FastDialName\4] lie one group deeper, and [fastdialname] differs in case.
    QVERIFY(writeAll(path(), "0=general\n"
                             "FastDialName\\2=slash form\n"
                             "FastDialName\\8=slash form eight\n"
                             "[Other]\n0=other\n"
                             "[FastDialName]\n"
                             "0=zero\n00=double zero\n8=eight\n-1=minus one\n 1 = one \n"
                             "sub\\3=nested\n"
                             "[FastDialName\\4]\nx=deeper\n"
                             "[fastdialname]\n5=other case\n"));
    SettingsStore settings(path());
    const SlotStore slots(settings);
    QCOMPARE(listOf(slots.load()), listOf(textsOf({u"zero"_s, u"one"_s, u"slash form"_s})));
}

void TestSlotStore::storingASlotLeavesTheOtherLinesUntouched()
{
    {
        // The inner scope matters: QSettings writes its pending values when it is destroyed, and
        // the file is read right after.
        QSettings qt(path(), QSettings::IniFormat);
        for (int slot = 0; slot < SlotStore::slotCount; ++slot)
            qt.setValue(u"FastDialName/%1"_s.arg(slot), u" text, %1 "_s.arg(slot));
    }
    const QList<QByteArray> before = linesOf(readAll(path()));
    SettingsStore settings(path());
    SlotStore slots(settings);
    QVERIFY(slots.store(3, u"new"_s).ok());

    QList<QByteArray> expected = before;
    // The comma and the outer spaces make QSettings quote its values, hence the quotes in the old
    // line; "new" needs none. Every other line must keep its quoted form and its place.
    expected[expected.indexOf("3=\" text, 3 \"")] = "3=new";
    QCOMPARE(linesOf(readAll(path())), expected);
}

void TestSlotStore::oddTextsComeBackExactly_data()
{
    QTest::addColumn<QString>("text");
    for (const auto &[name, text] : oddTexts())
        QTest::newRow(name) << text;
}

void TestSlotStore::oddTextsComeBackExactly()
{
    QFETCH(QString, text);
    {
        SettingsStore settings(path());
        SlotStore slots(settings);
        QVERIFY(slots.store(6, u"neighbour"_s).ok());
        QVERIFY(slots.store(7, text).ok());
    }
    // A second store object reads the file afresh, so nothing held by the first can stand in for
    // what was written.
    SettingsStore settings(path());
    const SlotStore::Texts texts = SlotStore(settings).load();
    QCOMPARE(texts[7], text);
    // The neighbour shows that an odd text does not spill over into another slot's value.
    QCOMPARE(texts[6], u"neighbour"_s);
    // QSettings must decode the line to the same text, which keeps the file readable for plain Qt
    // code.
    QSettings qt(path(), QSettings::IniFormat);
    QCOMPARE(qt.value(u"FastDialName/7"_s).toString(), text);
}

#ifndef Q_OS_WIN
void TestSlotStore::killDuringABurstOfStoresLeavesOldOrNewValue()
{
    SettingsStore settings(path());
    SlotStore slots(settings);
    SlotStore::Texts initial;
    for (int slot = 0; slot < SlotStore::slotCount; ++slot) {
        initial[slot] = u"initial %1"_s.arg(slot);
        QVERIFY(slots.store(slot, initial[slot]).ok());
    }
    // Long values make each write take a while, so that reads and kills land inside writes.
    const QString padding(1 << 20, u'x');
    for (int round = 1; round <= 20; ++round) {
        const QString prefix = u"round %1 store "_s.arg(round);
        // The whole file as it must be at any moment: slot 2 with a value of this round's burst.
        auto holdsOldOrNewValue = [&] {
            // The bytes and the texts come from two separate reads, and the writer may store in
            // between. Each is therefore checked by itself and not against the other.
            const QByteArray data = readAll(path());
            const SlotStore::Texts texts = slots.load();
            for (int slot = 0; slot < SlotStore::slotCount; ++slot) {
                if (slot != 2 && texts[slot] != initial[slot])
                    return false;
            }
            // The first and last lines reveal a file cut off at either end. In slot 2, removing
            // prefix and padding must leave a positive number: "round 3 store 12xxx…" leaves 12.
            // The prefix and padding tests come first so that sliced() and chopped() stay within
            // the text.
            return data.startsWith("[FastDialName]\n") && data.endsWith("\n7=initial 7\n") &&
                   texts[2].startsWith(prefix) && texts[2].endsWith(padding) &&
                   QStringView(texts[2]).sliced(prefix.size()).chopped(padding.size()).toInt() > 0;
        };

        QProcess writer;
        // The store count of 0 has to keep the writer busy until it is killed; if it ended by
        // itself, the CrashExit check below would fail.
        writer.start(storeWriter(),
                     {u"burst"_s, path(), u"2"_s, prefix, u"0"_s, QString::number(padding.size())});
        QVERIFY(writer.waitForStarted(10000));
        // A writer that exits early also ends the wait, so the failure shows at once instead of
        // after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine() || writer.state() != QProcess::Running,
                                 20000);
        // The checks below need slot 2 to hold a value of this round already. Until the writer's
        // first store it still has the previous round's text, or "initial 2" in round 1, which
        // holdsOldOrNewValue() rejects.
        QCOMPARE(writer.readLine().trimmed(), "started");
        // Readers meanwhile see whole files too; their number varies the moment of the kill.
        const int reads = int(QRandomGenerator::global()->bounded(1, 20));
        // bounded() excludes its upper end, so there are 1 to 19 reads.
        for (int read = 0; read < reads; ++read)
            QVERIFY(holdsOldOrNewValue());
        // On Unix this is SIGKILL, which the writer cannot catch to finish a store or clean up.
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
                 writer.readAllStandardError().constData());
        QVERIFY(holdsOldOrNewValue());
    }
    // The lock files that the killed writers left behind do not stand in the way.
    QVERIFY(slots.store(2, u"after"_s).ok());
    QCOMPARE(slots.load()[2], u"after"_s);
}
#endif

void TestSlotStore::twoProcessesStoringDifferentSlotsKeepBoth()
{
    SettingsStore settings(path());
    SlotStore slots(settings);
    // Neither writer touches slot 7, so its text must outlast both bursts.
    QVERIFY(slots.store(7, u"untouched"_s).ok());

#ifdef Q_OS_WIN
    // A file is replaced far more slowly there (under Wine above all), and a writer that takes the
    // lock back at once can keep the other waiting past its lock timeout over a long burst.
    const QString count = u"30"_s;
#else
    const QString count = u"300"_s;
#endif
    QProcess first;
    QProcess second;
    first.start(storeWriter(), {u"burst"_s, path(), u"0"_s, u"first "_s, count});
    second.start(storeWriter(), {u"burst"_s, path(), u"1"_s, u"second "_s, count});
    for (QProcess *writer : {&first, &second}) {
        QVERIFY(writer->waitForFinished(60000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QVERIFY2(writer->exitCode() == 0, writer->readAllStandardError().constData());
    }
    // Each writer's last text ends in the count, for example "first 300". A store that wrote back
    // an outdated copy of the file could undo the other writer's slot.
    QCOMPARE(listOf(slots.load()),
             listOf(textsOf(
                 {u"first "_s + count, u"second "_s + count, {}, {}, {}, {}, {}, u"untouched"_s})));
}

void TestSlotStore::badFileLoadsWhatCanBeReadAndSurvivesAStore_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected"); // the eight texts it loads
    QTest::addColumn<int>("slot");             // the slot then stored
    QTest::addColumn<QByteArray>("oldLine");   // its line before
    QTest::addColumn<QByteArray>("newLine");   // and after the store ("" when it must fail)

    // 0xff, and 0xc3 without a continuation byte, each load as one U+FFFD. The store to slot 0
    // must still keep the raw bytes of the other lines.
    QTest::newRow("invalid UTF-8")
        << QByteArray("[FastDialName]\n0=old\n1=a\xff\xc3(b\n[\xfe\xff]\n\xc0\xaf=x\n")
        << QStringList{u"old"_s, u"a\ufffd\ufffd(b"_s} << 0 << QByteArray("0=old")
        << QByteArray("0=new");
    // The NUL is appended as a char because a QByteArray built from a literal stops at the first
    // NUL. "[broken" ends the section even without its bracket, so slot 4 stays empty.
    QTest::newRow("lines that do not parse")
        << QByteArray("\x01\x02") + '\0' +
               "garbage\nno equals sign\n[FastDialName]\n0=zero\n=\n]]][[[ \n\xff\xfe\n"
               "3=three\n[broken\n4=in broken\n"
        << QStringList{u"zero"_s, {}, {}, u"three"_s} << 3 << QByteArray("3=three")
        << QByteArray("3=new");
    // The byte array is decoded as UTF-8 and the unquoted comma list comes back as one text, while
    // the variant and the rectangle load as empty.
    QTest::newRow("typed values of another program")
        << QByteArray("[FastDialName]\n0=@ByteArray(b\\xc3\\xa9)\n"
                      "1=@Variant(\\0\\0\\0\\xe\\0%\\x84\\xe3)\n2=@Rect(1 2 3 4)\n3=a, b\n4=old\n")
        << QStringList{u"b\u00e9"_s, {}, {}, u"a, b"_s, u"old"_s} << 4 << QByteArray("4=old")
        << QByteArray("4=new");
    // A point list that Qt's own decoder keeps reading until the memory is gone.
    const QByteArray runaway = "@DateTime(\\0\\0\\0V\\0\\x7f\\xff\\xff\\xff)";
    QTest::newRow("value that runs away in Qt's decoder")
        << "[Other]\n0=" + runaway + "\n[FastDialName]\n0=" + runaway + "\n1=old\n"
        << QStringList{{}, u"old"_s} << 1 << QByteArray("1=old") << QByteArray("1=new");
    const QByteArray enormous(32 * 1024 * 1024, 'e');
    QTest::newRow("enormous value")
        << "[FastDialName]\n5=" + enormous + "\n6=old\n"
        << QStringList{{}, {}, {}, {}, {}, QString::fromLatin1(enormous), u"old"_s} << 6
        << QByteArray("6=old") << QByteArray("6=new");
    // The open quote swallows the rest of the file, so slot 1 takes in the "2=two" line and slot 2
    // is empty. Storing slot 2 must fail here, which the empty lines mark.
    QTest::newRow("unclosed quote")
        << QByteArray("[FastDialName]\n0=zero\n1=\"one\n2=two\n")
        << QStringList{u"zero"_s, u"one\n2=two\n"_s} << 2 << QByteArray() << QByteArray();
}

void TestSlotStore::badFileLoadsWhatCanBeReadAndSurvivesAStore()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(int, slot);
    QFETCH(QByteArray, oldLine);
    QFETCH(QByteArray, newLine);
    QVERIFY(writeAll(path(), file));

    SettingsStore settings(path());
    SlotStore slots(settings);
    const SlotStore::Texts loaded = slots.load();
    QCOMPARE(listOf(loaded), listOf(textsOf(expected)));

    const WriteResult result = slots.store(slot, u"new"_s);
    QCOMPARE(result.ok(), !newLine.isEmpty());
    if (!result.ok()) {
        // A refused store must leave the file as it was, byte for byte.
        QCOMPARE(readAll(path()), file);
        return;
    }
    // replace() below changes every occurrence, so the old line must occur exactly once for the
    // expected file to differ in that line alone.
    QCOMPARE(file.count(oldLine), 1);
    QCOMPARE(readAll(path()), QByteArray(file).replace(oldLine, newLine));
    SlotStore::Texts after = loaded;
    after[slot] = u"new"_s;
    QCOMPARE(listOf(slots.load()), listOf(after));
}

QTEST_GUILESS_MAIN(TestSlotStore)
#include "tst_slotstore.moc"
