// The primary instance's parts linked into the program itself.
#include "primary.h"

int startPrimary(int &argc, char **argv, SingleInstance &instance, InstanceRequest &request,
                 qint64 requestLeftMs)
{
    return runPrimary(argc, argv, instance, request, requestLeftMs);
}

void preloadPrimary() {}
