// How the cost of a slot text grows with its length: storing it in the settings file, loading the
// slots back, handing it to another program through the clipboard (xclip reads it), and reading a
// text of that length that another program (xclip) holds on the clipboard. Runs on a real X
// display; prints one JSON object per text length, times in milliseconds, medians of several
// rounds.

#include "clipboard.h"
#include "settingsstore.h"
#include "slotstore.h"
#include "x11clipboardreader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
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

} // namespace

int main(int argc, char *argv[])
{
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
