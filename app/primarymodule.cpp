// The module of the primary instance's parts: what the launcher loads once it is the primary
// instance. It takes the command line, the hand-over and the instance's channels from the launcher.
#include "primary.h"

extern "C" Q_DECL_EXPORT int slatewick_run_primary(int &argc, char **argv, SingleInstance &instance,
                                                   InstanceRequest &request, qint64 requestLeftMs)
{
    return runPrimary(argc, argv, instance, request, requestLeftMs);
}
