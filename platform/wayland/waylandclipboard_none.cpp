#include "waylandclipboard.h"

// Builds without the data-control protocol have no reader; on Wayland the clipboard then reads
// through Qt, which sees the selection only while the program has the keyboard focus.

std::unique_ptr<WaylandClipboard> WaylandClipboard::open()
{
    return nullptr;
}

WaylandClipboard::~WaylandClipboard() = default;

QString WaylandClipboard::nextCopyMarker()
{
    return {};
}

bool WaylandClipboard::selectionMarked(const QString &) const
{
    return false;
}

void WaylandClipboard::confirmCopy(const QString &, const QString &) {}

void WaylandClipboard::read(const QString &, const QString &) {}

void WaylandClipboard::readForPaste(const QString &, const QString &) {}

void WaylandClipboard::cancel() {}
