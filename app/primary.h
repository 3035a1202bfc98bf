#pragma once

#include "singleinstance.h"

#include <QtGlobal>

// The primary instance's start, once this process has claimed the place before the display or
// could not yet tell (Qt's own options): the window system, the board, and the application's run.
// Its exit code.
int runPrimary(int &argc, char **argv, SingleInstance &instance, InstanceRequest &request,
               qint64 requestLeftMs);

// runPrimary(), linked into the program, or loaded with the module of the primary instance's parts
// where the program is a launcher (primaryloader.cpp).
int startPrimary(int &argc, char **argv, SingleInstance &instance, InstanceRequest &request,
                 qint64 requestLeftMs);

// Starts loading the primary instance's parts beside the rest of the claim, once this start is all
// but sure to be the primary instance; startPrimary() waits for it. Nothing where the parts are
// linked into the program, or where the claim may fork (no bus address: the bus is started).
void preloadPrimary();
