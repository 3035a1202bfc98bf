#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A process of the test's own (tests/storewriter) that holds the lock of a settings file until it
// is released or destroyed.
class LockHolder
{
public:
    static QString storeWriter()
    {
        // With the platform's suffix for programs (.exe on Windows).
        return QStandardPaths::findExecutable(
            QStringLiteral("storewriter"),
            {QCoreApplication::applicationDirPath() + QStringLiteral("/storewriter")});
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
        // Its output ends lines with "\r\n" on Windows.
        return m_process.readLine().trimmed() == "locked";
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
