#pragma once

#include <QString>

// The outcome of a write: on failure, a sentence for the user that names the file and the reason.
struct WriteResult
{
    QString error;

    bool ok() const { return error.isEmpty(); }
};
