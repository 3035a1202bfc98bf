#pragma once

// The primary instance on the session bus: it owns the application's name there and answers the
// freedesktop org.freedesktop.Application interface under it (Activate; ActivateAction "copy"
// with the slot number 1 to 8). A later start sends its request on the same connection.

#include "singleinstance.h"

#include <memory>
#include <optional>

class QDeadlineTimer;
class QObject;
class QThread;

// The name on the session bus while this process is the primary instance.
class InstanceBusName
{
public:
    enum class Claim
    {
        Claimed,
        Taken,      // by another instance
        Unavailable // no session bus, or the bus refused
    };

    // Requests go to instance->answer().
    explicit InstanceBusName(SingleInstance *instance);
    ~InstanceBusName();

    Claim claim();
    // Answers the calls, those that came since the claim too. An event loop needs the application
    // object: serve() is for once it exists.
    void serve();

private:
    SingleInstance *m_instance;
    // The bus's requests are decoded on a thread of their own, whatever their size; only what they
    // ask for reaches the instance.
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_service;
};

namespace InstanceBus {

// What became of a request on the bus: whether an instance owns the name there, and its answer,
// if one came before the deadline.
struct Delivery
{
    bool owned = false;
    std::optional<InstanceAnswer> answer;
};

// Sends a request to the instance that owns the name, on the session bus connection that the claim
// used.
Delivery sendRequest(const InstanceRequest &request, const QDeadlineTimer &deadline);

} // namespace InstanceBus
