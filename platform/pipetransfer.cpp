#include "pipetransfer.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

PipeEnd::PipeEnd(int fd, QSocketNotifier::Type type, std::chrono::milliseconds time,
                 QObject *parent)
    : QObject(parent), m_fd(fd), m_notifier(std::make_unique<QSocketNotifier>(fd, type))
{
    makeNonBlocking(fd);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { ready(); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &PipeEnd::end);
    m_deadline.start(time);
}

PipeEnd::~PipeEnd()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void PipeEnd::end()
{
    if (m_fd < 0)
        return;
    m_notifier.reset();
    ::close(m_fd);
    m_fd = -1;
    m_deadline.stop();
    Q_EMIT ended();
}

PipeReader::Ends PipeReader::openPipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // The other end stays as it is: the mode belongs to each end's open file, which the other
    // program shares.
    makeNonBlocking(fds[0]);
    return {fds[0], fds[1]};
}

PipeReader::PipeReader(int fd, qsizetype kept, const PipeLimits &limits, QObject *parent)
    : PipeEnd(fd, QSocketNotifier::Read, limits.time, parent), m_kept(kept), m_limit(limits.bytes)
{}

void PipeReader::ready()
{
    // The receivers of the signals may let this reader go.
    const QPointer<PipeReader> alive(this);
    char buffer[16 * 1024];
    for (qsizetype taken = 0; taken < bytesPerWakeUp;) {
        const ssize_t got = ::read(fd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && wouldBlock(errno))
            return;
        if (got < 0) {
            end();
            return;
        }
        if (got == 0) {
            if (!std::exchange(m_given, true))
                Q_EMIT received(m_data);
            if (alive)
                end();
            return;
        }
        taken += got;
        m_total += got;
        m_data.append(buffer, std::min<qsizetype>(got, qMax<qsizetype>(m_kept - m_data.size(), 0)));
        if (!m_given && m_data.size() >= m_kept) {
            m_given = true;
            Q_EMIT received(m_data);
            if (!alive || hasEnded())
                return;
        }
        if (m_total >= m_limit) {
            end();
            return;
        }
    }
    // More may be waiting: the notifier tells again once the event loop has had its turn.
}

PipeWriter::PipeWriter(int fd, QByteArray data, std::chrono::milliseconds time, QObject *parent)
    : PipeEnd(fd, QSocketNotifier::Write, time, parent), m_data(std::move(data))
{}

void PipeWriter::sendText(int fd, const char *format, const QByteArray &utf8, QObject *parent)
{
    auto *writer = new PipeWriter(
        fd, std::strcmp(format, "STRING") == 0 ? QString::fromUtf8(utf8).toLatin1() : utf8,
        PipeLimits{}.time, parent);
    connect(writer, &PipeWriter::ended, writer, &QObject::deleteLater);
}

void PipeWriter::ready()
{
    // A pipe takes no more than it has room for: the loop ends at a full pipe, at the latest.
    while (m_written < m_data.size()) {
        const ssize_t written =
            ::write(fd(), m_data.constData() + m_written, size_t(m_data.size() - m_written));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && wouldBlock(errno))
            return;
        if (written < 0)
            break; // the reader has gone
        m_written += written;
    }
    end();
}
