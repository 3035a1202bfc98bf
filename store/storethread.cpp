#include "storethread.h"

#include "slotstore.h"

using namespace Qt::Literals::StringLiterals;

StoreThread::StoreThread(SlotStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    m_thread.setObjectName(u"store"_s);
    m_worker->moveToThread(&m_thread);
}

StoreThread::~StoreThread()
{
    if (!m_thread.isRunning())
        return;
    // Queued behind the writes already asked for, so that every confirmed text is written (or
    // refused) whole before the thread ends.
    QMetaObject::invokeMethod(
        m_worker.get(), [this] { m_thread.quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void StoreThread::store(int slot, const QString &text, Done done)
{
    // Started by a write: a run that stores nothing has no thread for it, and one whose writes are
    // done keeps none (its stack and buffers go with it).
    if (!m_thread.isRunning())
        m_thread.start();
    ++m_pending;
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, slot, text, done = std::move(done)] {
            const WriteResult result = m_store.store(slot, text);
            // Posted to this object, which outlives the thread: the destructor waits for it, and
            // the answers still queued then go with the object.
            QMetaObject::invokeMethod(
                this,
                [this, result, done] {
                    if (--m_pending == 0)
                        endIdleThread();
                    done(result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void StoreThread::endIdleThread()
{
    // Nothing is queued for the thread any more, and its last task has posted its answer: it ends
    // at once.
    m_thread.quit();
    m_thread.wait();
}
