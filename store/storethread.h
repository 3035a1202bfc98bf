#pragma once

#include "writeresult.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class SlotStore;

// Runs the writes of a SlotStore one after the other on a thread of their own, so that a write
// that waits for another program's lock never holds up the GUI thread. Each answer goes to its
// callback on the thread that asked. Destroying the object waits for every write asked for, so
// that a text the user confirmed is saved or refused as a whole before the program ends; no
// callback runs after destruction.
class StoreThread : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const WriteResult &result)>;

    explicit StoreThread(SlotStore &store, QObject *parent = nullptr);
    ~StoreThread() override;

    void store(int slot, const QString &text, Done done);

private:
    void endIdleThread();

    SlotStore &m_store;
    int m_pending = 0; // writes asked for and not yet answered
    QThread m_thread;
    std::unique_ptr<QObject> m_worker = std::make_unique<QObject>(); // lives on m_thread
};
