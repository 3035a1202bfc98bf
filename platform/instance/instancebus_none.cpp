// Where there is no session bus (Windows): the socket alone serves.

#include "instancebus.h"

#include <QObject>
#include <QThread>

InstanceBusName::InstanceBusName(SingleInstance *instance) : m_instance(instance) {}

InstanceBusName::~InstanceBusName() = default;

InstanceBusName::Claim InstanceBusName::claim()
{
    return Claim::Unavailable;
}

void InstanceBusName::serve() {}

namespace InstanceBus {

Delivery sendRequest(const InstanceRequest &, const QDeadlineTimer &)
{
    return {};
}

} // namespace InstanceBus
