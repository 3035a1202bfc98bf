#include "waylandseatselection.h"

// Builds without the Wayland client library read the selection through Qt alone.

std::unique_ptr<WaylandSeatSelection> WaylandSeatSelection::open()
{
    return nullptr;
}

WaylandSeatSelection::~WaylandSeatSelection() = default;

void WaylandSeatSelection::copy(const QString &, const QByteArray &) {}

bool WaylandSeatSelection::selectionCarries(const QByteArray &) const
{
    return false;
}
