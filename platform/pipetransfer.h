#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

// The bounds of one transfer through a pipe, counted from its start.
struct PipeLimits
{
    qsizetype bytes = qsizetype(256) * 1024 * 1024;
    std::chrono::milliseconds time{30000};
};

// Our end of a pipe to or from another program, worked as the event loop goes, and closed when
// the transfer ends, its time is up, or the object goes.
class PipeEnd : public QObject
{
    Q_OBJECT

public:
    ~PipeEnd() override;

    // Whether the transfer is over and the pipe closed.
    bool hasEnded() const { return m_fd < 0; }

Q_SIGNALS:
    // Once: the pipe is closed.
    void ended();

protected:
    // Takes fd, made non-blocking; ready() runs whenever it can be read or written.
    PipeEnd(int fd, QSocketNotifier::Type type, std::chrono::milliseconds time, QObject *parent);

    int fd() const { return m_fd; }
    virtual void ready() = 0;
    void end();

private:
    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_deadline;
};

// The read end of a pipe into which another program writes a text, read no more than
// bytesPerWakeUp at each wake-up, so that a fast or endless writer never holds up the rest of the
// program. The first bytes, up to a number given, are kept and come through received() as soon as
// they are in, or when the writer is done if that is before. The rest is read and thrown away, so
// that the writer is not left waiting, until the writer closes its end, or the transfer passes its
// bounds: then the pipe is closed, and a writer that still writes meets a broken pipe.
class PipeReader : public PipeEnd
{
    Q_OBJECT

public:
    static constexpr qsizetype bytesPerWakeUp = 64 * 1024;

    // A new pipe: its read end for a reader, and its write end for the other program, which
    // may write as it likes (a writer that cannot wait for the reader would cut the text
    // short); no ends when the pipe cannot be made.
    struct Ends
    {
        int read = -1;
        int write = -1;
    };
    static Ends openPipe();

    PipeReader(int fd, qsizetype kept, const PipeLimits &limits = {}, QObject *parent = nullptr);

Q_SIGNALS:
    // Once, at most: the bytes kept, when as many as asked for are in or the writer is done.
    // Nothing comes when the pipe fails, or a bound is passed, first.
    void received(const QByteArray &data);

private:
    void ready() override;

    qsizetype m_kept;
    qsizetype m_limit;
    qsizetype m_total = 0;
    QByteArray m_data;
    bool m_given = false;
};

// The write end of a pipe from which another program reads a text, written as fast as the reader
// takes it, and closed once all of it is written, the reader has gone, or the transfer's time is
// up. A reader that has gone shows as a failed write, not as SIGPIPE: the program ignores that
// signal from its start.
class PipeWriter : public PipeEnd
{
    Q_OBJECT

public:
    PipeWriter(int fd, QByteArray data, std::chrono::milliseconds time = PipeLimits{}.time,
               QObject *parent = nullptr);

    // Writes the UTF-8 text utf8 to fd in the text format another program asked for (Latin-1
    // for STRING), and goes once it is done.
    static void sendText(int fd, const char *format, const QByteArray &utf8, QObject *parent);

private:
    void ready() override;

    QByteArray m_data;
    qsizetype m_written = 0;
};
