#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>

// A process of the test's own (tests/storewriter) that holds the lock of a settings file until it
// is released or destroyed.
class LockHolder
{
public:
    static QString storeWriter()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/storewriter/storewriter");
    }

    explicit LockHolder(const QString &file)
    {
        m_process.start(storeWriter(), {QStringLiteral("hold"), file});
    }
    ~LockHolder() { release(); }

    bool waitUntilLocked()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        return m_process.readLine() == "locked\n";
    }

    // Lets go of the lock and waits until the process has ended.
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};
