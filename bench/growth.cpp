// How the cost of a slot text grows with its length: storing it in the settings file, loading the
// slots back, handing it to another program through the clipboard (xclip reads it), and reading a
// text of that length that another program (xclip) holds on the clipboard. Runs on a real X
// display; prints one JSON object per text length, times in milliseconds, medians of several
// rounds.
//
// growth --foreign-file [MIB]: the store and the load of the slots in a settings file that holds
// MIB (default 50) MiB of other programs' sections, against QSettings doing the same in the same
// run. Each measurement runs in a process of its own, so that its peak memory is its own; prints
// one JSON object with medians: times in milliseconds, the memory added at the peak in bytes, and
// the ratios against QSettings and the file's size. Needs no display.

#include "clipboard.h"
#include "settingsstore.h"
#include "slotstore.h"
#include "x11clipboardreader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int slot = 3;

QString textOfLength(qsizetype length, QChar mark)
{
    const QString pattern = u"Slatewick 0123456789 abcdefghijklmnopqrstuvwxyz "_s;
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += pattern;
    text.truncate(length);
    text[0] = mark;
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until the process has finished, or for at most timeoutMs.
bool waitFinished(QProcess &process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return process.state() == QProcess::NotRunning;
}

// Runs the event loop until the clipboard says it changed, or for at most timeoutMs.
bool waitChanged(Clipboard &clipboard, int timeoutMs)
{
    QEventLoop loop;
    bool changed = false;
    QObject::connect(&clipboard, &Clipboard::changed, &loop, [&] {
        changed = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return changed;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes.
qint64 statusBytes(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// growth --foreign-op OPERATION FILE ROUND: one measurement, printed as "milliseconds peakbytes".
int foreignOperation(const QString &operation, const QString &file, int round)
{
    const QString text = u"text of round %1"_s.arg(round);
    const QString key = u"FastDialName/%1"_s.arg(slot);
    QString seen;
    // The peak of the resident memory starts again from what the process holds now.
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const qint64 before = statusBytes("VmRSS");
    const double ms = timed([&] {
        if (operation == u"store") {
            SettingsStore settings(file);
            SlotStore slots(settings);
            if (slots.store(slot, text).ok())
                seen = text;
        } else if (operation == u"load") {
            SettingsStore settings(file);
            seen = SlotStore(settings).load()[slot];
        } else if (operation == u"qt-store") {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(key, text);
            settings.sync();
            if (settings.status() == QSettings::NoError)
                seen = text;
        } else if (operation == u"qt-load") {
            QSettings settings(file, QSettings::IniFormat);
            for (int i = 0; i < SlotStore::slotCount; ++i) {
                const QString value = settings.value(u"FastDialName/%1"_s.arg(i)).toString();
                if (i == slot)
                    seen = value;
            }
        }
    });
    const qint64 peak = statusBytes("VmHWM") - before;
    std::printf("%.4f %lld %s\n", ms, static_cast<long long>(peak),
                seen.isEmpty() ? "empty" : "text");
    return 0;
}

// A settings file of about mib MiB: sections of other programs with plain and typed values, and
// the slots in the middle of them.
QByteArray foreignFile(qsizetype mib)
{
    QByteArray data;
    data.reserve(mib * 1024 * 1024 + 4096);
    int section = 0;
    auto otherSection = [&] {
        data += "[Program" + QByteArray::number(section) + "\\Window]\n";
        for (int key = 0; key < 200; ++key) {
            const QByteArray name = "key" + QByteArray::number(key);
            switch (key % 4) {
            case 0:
                data += name + "=plain value number " + QByteArray::number(key) + " of section " +
                        QByteArray::number(section) + '\n';
                break;
            case 1:
                data += name + "=\"quoted, with a comma\" ; and a comment\n";
                break;
            case 2:
                data += name + "=@ByteArray(\\0\\x1\\x2 bytes \\xff)\n";
                break;
            default:
                data += name + "=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x6\\0h\\0\\xe9\\0y)\n";
            }
        }
        data += '\n';
        ++section;
    };
    while (data.size() < mib * 1024 * 1024 / 2)
        otherSection();
    data += "[FastDialName]\n";
    for (int i = 0; i < SlotStore::slotCount; ++i)
        data += QByteArray::number(i) + "=slot " + QByteArray::number(i) + '\n';
    data += '\n';
    while (data.size() < mib * 1024 * 1024)
        otherSection();
    return data;
}

int foreignBenchmark(qsizetype mib)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"Quorrin.conf"_s);
    const QByteArray data = foreignFile(mib);
    const QStringList operations{u"store"_s, u"qt-store"_s, u"load"_s, u"qt-load"_s};
    QHash<QString, std::vector<double>> times;
    QHash<QString, std::vector<double>> peaks;
    bool intact = true;
    for (int round = 0; round < 5; ++round) {
        // One after the other in each round, so that both meet the same machine.
        for (const QString &operation : operations) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                out.write(data) != data.size())
                return 1;
            out.close();
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {u"--foreign-op"_s, operation, file, QString::number(round)});
            if (!child.waitForFinished(300000) || child.exitCode() != 0)
                return 1;
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            times[operation].push_back(fields.value(0).toDouble());
            peaks[operation].push_back(fields.value(1).toDouble());
            intact = intact && fields.value(2) == "text";
        }
    }
    auto m = [](const std::vector<double> &values) { return median(values); };
    const double size = double(data.size());
    std::printf("{\"foreign_bytes\": %lld, \"rounds\": 5, \"store\": %.2f, \"qt_store\": %.2f, "
                "\"load\": %.2f, \"qt_load\": %.2f, \"store_peak\": %.0f, \"qt_store_peak\": "
                "%.0f, \"load_peak\": %.0f, \"qt_load_peak\": %.0f, \"store_vs_qt\": %.2f, "
                "\"load_vs_qt\": %.2f, \"store_peak_vs_file\": %.2f, \"load_peak_vs_file\": %.2f, "
                "\"intact\": %s}\n",
                static_cast<long long>(data.size()), m(times[u"store"_s]), m(times[u"qt-store"_s]),
                m(times[u"load"_s]), m(times[u"qt-load"_s]), m(peaks[u"store"_s]),
                m(peaks[u"qt-store"_s]), m(peaks[u"load"_s]), m(peaks[u"qt-load"_s]),
                m(times[u"store"_s]) / m(times[u"qt-store"_s]),
                m(times[u"load"_s]) / m(times[u"qt-load"_s]), m(peaks[u"store"_s]) / size,
                m(peaks[u"load"_s]) / size, intact ? "true" : "false");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArrayView mode = argc > 1 ? QByteArrayView(argv[1]) : QByteArrayView();
    if (mode == "--foreign-op" && argc == 5) {
        QCoreApplication app(argc, argv);
        return foreignOperation(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                QByteArrayView(argv[4]).toInt());
    }
    if (mode == "--foreign-file") {
        QCoreApplication app(argc, argv);
        return foreignBenchmark(argc > 2 ? QByteArrayView(argv[2]).toInt() : 50);
    }

    QApplication app(argc, argv);
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(u"Quorrin.conf"_s));
    SlotStore slots(settings);
    Clipboard clipboard;
    for (int i = 0; i < SlotStore::slotCount; ++i)
        (void)slots.store(i, u"slot %1"_s.arg(i));

    const std::vector<qsizetype> lengths{1024, 100 * 1024, 1024 * 1024, 10 * 1024 * 1024};
    for (const qsizetype length : lengths) {
        const int rounds = length >= 10 * 1024 * 1024 ? 5 : length >= 1024 * 1024 ? 9 : 21;
        std::vector<double> store, load, copy, read;
        bool intact = true;
        for (int round = 0; round < rounds; ++round) {
            const QString text = textOfLength(length, QChar(u'A' + round % 26));

            store.push_back(timed([&] { intact = slots.store(slot, text).ok() && intact; }));
            SlotStore::Texts texts;
            load.push_back(timed([&] { texts = slots.load(); }));
            intact = intact && texts[slot] == text;

            // Copy: this program owns the clipboard, xclip reads the text out of it.
            QProcess reader;
            copy.push_back(timed([&] {
                clipboard.setText(text);
                reader.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
                intact = waitFinished(reader, 60000) && intact;
            }));
            intact = intact && reader.readAllStandardOutput().size() == length;

            // Read: xclip owns the clipboard, this program reads the text, as the label does.
            QProcess owner;
            owner.start(u"xclip"_s, {u"-i"_s, u"-selection"_s, u"clipboard"_s});
            owner.write(text.toUtf8());
            owner.closeWriteChannel();
            intact = waitChanged(clipboard, 10000) && intact;
            QString seen;
            read.push_back(timed([&] {
                QEventLoop loop;
                QObject::connect(&clipboard, &Clipboard::textRead, &loop,
                                 [&](const ClipboardText &result) {
                                     seen = result.text;
                                     loop.quit();
                                 });
                QTimer::singleShot(60000, &loop, &QEventLoop::quit);
                clipboard.read();
                if (seen.isEmpty())
                    loop.exec();
            }));
            // The label's path keeps only the head of a text (all it can show); the rest of the
            // transfer is still taken from the owner, so the time covers the whole text.
            intact = intact && text.startsWith(seen) &&
                     seen.size() == qMin(text.size(), X11ClipboardReader::maxTextBytes);
            waitFinished(owner, 10000);
            // Taking the clipboard back ends the xclip that held it.
            clipboard.setText(u"done"_s);
            QCoreApplication::processEvents();
        }
        std::printf("{\"length\": %lld, \"rounds\": %d, \"store\": %.4f, \"load\": %.4f, "
                    "\"copy\": %.4f, \"read\": %.4f, \"intact\": %s}\n",
                    static_cast<long long>(length), rounds, median(store), median(load),
                    median(copy), median(read), intact ? "true" : "false");
        std::fflush(stdout);
    }
    return 0;
}
