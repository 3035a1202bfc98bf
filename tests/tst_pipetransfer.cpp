// Texts through pipes, to and from other programs: the reader keeps the start and reads on to
// the end without ever holding up the event loop, the writer writes as far as the reader takes,
// and both close their end when they are done, when a bound is passed, or when they go.

#include "pipetransfer.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct Pipe
{
    int read = -1;
    int write = -1;

    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (read >= 0)
            ::close(std::exchange(read, -1));
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(std::exchange(write, -1));
    }
};

// Whatever can be read from fd now, and whether its other end is closed.
struct Drained
{
    QByteArray data;
    bool closed = false;
};

Drained drain(int fd)
{
    Drained drained;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            drained.closed = got == 0;
            return drained;
        }
        drained.data.append(buffer, got);
    }
}

bool readable(int fd)
{
    pollfd poller{fd, POLLIN, 0};
    return ::poll(&poller, 1, 0) == 1;
}

QByteArray text(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char('a' + i % 26);
    return data;
}

} // namespace

class TestPipeTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readerKeepsTheStartAndReadsToTheEnd_data();
    void readerKeepsTheStartAndReadsToTheEnd();
    void writerThatCannotWaitGetsItsTextThrough();
    void endlessWriterLeavesTheEventLoopItsTurns();
    void silentWriterIsLetGo();
    void readerThatGoesClosesItsEnd();
    void writerStopsWhenTheReaderGoes();
    void writerThatGoesWhileWritingClosesItsEnd();
    void readerThatTakesNothingIsLetGo();
};

void TestPipeTransfer::initTestCase()
{
    // As the program does from its start.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestPipeTransfer::readerKeepsTheStartAndReadsToTheEnd_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("kept");

    QTest::newRow("empty") << qsizetype(0) << qsizetype(4096);
    QTest::newRow("shorter than kept") << qsizetype(5) << qsizetype(4096);
    QTest::newRow("as long as kept") << qsizetype(4096) << qsizetype(4096);
    // More than a pipe holds: the writer waits for the reader, which reads on after the start.
    QTest::newRow("far longer than kept") << qsizetype(3 * 1024 * 1024) << qsizetype(4096);
    QTest::newRow("one byte kept") << qsizetype(100) << qsizetype(1);
}

void TestPipeTransfer::readerKeepsTheStartAndReadsToTheEnd()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, kept);

    Pipe pipe;
    QVERIFY(pipe.read >= 0);
    const QByteArray data = text(size);
    PipeWriter writer(std::exchange(pipe.write, -1), data);
    PipeReader reader(std::exchange(pipe.read, -1), kept);
    QSignalSpy received(&reader, &PipeReader::received);
    QSignalSpy readerEnded(&reader, &PipeReader::ended);
    QSignalSpy writerEnded(&writer, &PipeWriter::ended);

    QTRY_COMPARE(readerEnded.count(), 1);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toByteArray(), data.first(qMin(size, kept)));
    QVERIFY(reader.hasEnded());
    // Read to its end: the writer got all of it out.
    QCOMPARE(writerEnded.count(), 1);
    QVERIFY(writer.hasEnded());
}

void TestPipeTransfer::writerThatCannotWaitGetsItsTextThrough()
{
    // Many writers (cat, a single write()) take a full pipe for a failure: the other program's end
    // waits for the reader, only the reader's does not.
    const PipeReader::Ends ends = PipeReader::openPipe();
    QVERIFY(ends.read >= 0);
    QVERIFY(fcntl(ends.read, F_GETFL) & O_NONBLOCK);
    QVERIFY(!(fcntl(ends.write, F_GETFL) & O_NONBLOCK));
    const QByteArray data = text(1024 * 1024);
    qsizetype written = -1;
    std::thread writer([&] {
        written = ::write(ends.write, data.constData(), size_t(data.size()));
        ::close(ends.write);
    });
    PipeReader reader(ends.read, data.size());
    QSignalSpy received(&reader, &PipeReader::received);
    QTRY_VERIFY(reader.hasEnded());
    writer.join();
    QCOMPARE(written, data.size());
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toByteArray(), data);
}

void TestPipeTransfer::endlessWriterLeavesTheEventLoopItsTurns()
{
    // Always ready, never ending.
    const int fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    QVERIFY(fd >= 0);
    const qsizetype bound = 64 * PipeReader::bytesPerWakeUp;
    PipeReader reader(fd, 4096, {bound, 60s});
    QSignalSpy received(&reader, &PipeReader::received);
    QSignalSpy ended(&reader, &PipeReader::ended);
    int turns = 0;
    QTimer other;
    other.setInterval(0);
    connect(&other, &QTimer::timeout, this, [&] { ++turns; });
    connect(&reader, &PipeReader::ended, &other, &QTimer::stop);
    other.start();

    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toByteArray(), QByteArray(4096, '\0'));
    // The bound ends it, and the rest of the program had its turns while it lasted.
    QVERIFY(reader.hasEnded());
    QVERIFY2(turns >= bound / PipeReader::bytesPerWakeUp / 2, qPrintable(QString::number(turns)));
}

void TestPipeTransfer::silentWriterIsLetGo()
{
    Pipe pipe;
    QVERIFY(pipe.read >= 0);
    PipeReader reader(std::exchange(pipe.read, -1), 4096, {1024, 50ms});
    QSignalSpy received(&reader, &PipeReader::received);
    QSignalSpy ended(&reader, &PipeReader::ended);
    QVERIFY(::write(pipe.write, "abc", 3) == 3);

    QTRY_COMPARE(ended.count(), 1);
    // The start never filled up: there is nothing to give.
    QCOMPARE(received.count(), 0);
    QCOMPARE(::write(pipe.write, "d", 1), -1);
    QCOMPARE(errno, EPIPE);
}

void TestPipeTransfer::readerThatGoesClosesItsEnd()
{
    Pipe pipe;
    QVERIFY(pipe.read >= 0);
    {
        PipeReader reader(std::exchange(pipe.read, -1), 4096);
        QVERIFY(::write(pipe.write, "abc", 3) == 3);
        QVERIFY(!reader.hasEnded());
    }
    QCOMPARE(::write(pipe.write, "d", 1), -1);
    QCOMPARE(errno, EPIPE);
}

void TestPipeTransfer::writerStopsWhenTheReaderGoes()
{
    Pipe pipe;
    QVERIFY(pipe.read >= 0);
    PipeWriter writer(std::exchange(pipe.write, -1), text(1024 * 1024));
    QSignalSpy ended(&writer, &PipeWriter::ended);
    QTRY_VERIFY(readable(pipe.read));
    pipe.closeRead();
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(writer.hasEnded());
}

void TestPipeTransfer::writerThatGoesWhileWritingClosesItsEnd()
{
    Pipe pipe;
    QVERIFY(pipe.read >= 0);
    auto writer = std::make_unique<PipeWriter>(std::exchange(pipe.write, -1), text(1024 * 1024));
    QTRY_VERIFY(readable(pipe.read));
    QVERIFY(!writer->hasEnded());
    writer.reset();
    // What it wrote, and then the end of the pipe: nothing holds the write end any more.
    const Drained drained = drain(pipe.read);
    QVERIFY(!drained.data.isEmpty());
    QVERIFY(drained.closed);
}

void TestPipeTransfer::readerThatTakesNothingIsLetGo()
{
    Pipe pipe;
    QVERIFY(pipe.read >= 0);
    PipeWriter writer(std::exchange(pipe.write, -1), text(1024 * 1024), 50ms);
    QSignalSpy ended(&writer, &PipeWriter::ended);
    QTRY_COMPARE(ended.count(), 1);
    const Drained drained = drain(pipe.read);
    QVERIFY(drained.data.size() < 1024 * 1024);
    QVERIFY(drained.closed);
}

QTEST_GUILESS_MAIN(TestPipeTransfer)
#include "tst_pipetransfer.moc"
