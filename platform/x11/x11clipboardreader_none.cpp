#include "x11clipboardreader.h"

#include <QSocketNotifier>

// Builds without X11 have no reader; the clipboard then reads through Qt.

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::open(Purpose, const char *, const Limits &)
{
    return nullptr;
}

X11ClipboardReader::~X11ClipboardReader() = default;

bool X11ClipboardReader::isUsable() const
{
    return false;
}

void X11ClipboardReader::setAnswerTimeout(std::chrono::milliseconds) {}

void X11ClipboardReader::setTransferTimeout(std::chrono::milliseconds) {}

void X11ClipboardReader::read() {}

void X11ClipboardReader::cancel() {}
