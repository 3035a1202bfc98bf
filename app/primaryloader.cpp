// The launcher's way to the primary instance's parts: their module, found from where the program
// itself is (no search path of the loader's), as the build folder and the installed tree lay it
// out.
#include "commandline.h"
#include "primary.h"

#include <QByteArray>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <thread>

namespace {

// The module's path: the program's own folder, then the path from there (SLATEWICK_PRIMARY_MODULE,
// relative, the same in the build folder and under the prefix).
QByteArray modulePath()
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || length >= ssize_t(sizeof self))
        return {};
    QByteArray path(self, length);
    path.truncate(path.lastIndexOf('/') + 1);
    return path + SLATEWICK_PRIMARY_MODULE;
}

// Loads the module, with its libraries (the window system's, a few milliseconds of the loader's
// work); never closed, as the module runs until the program ends. Null with dlerror() set, or
// with the path unknown.
void *loadModule()
{
    const QByteArray path = modulePath();
    return path.isEmpty() ? nullptr : dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
}

// The load begun by preloadPrimary(), on a thread of its own while this one waits for the bus.
std::thread preloading;

} // namespace

void preloadPrimary()
{
    // The loader takes its own lock: a load on this thread meanwhile (none is made) would wait.
    // What the thread loaded stays loaded; startPrimary() loads it again, which only counts.
    if (!preloading.joinable())
        preloading = std::thread(loadModule);
}

int startPrimary(int &argc, char **argv, SingleInstance &instance, InstanceRequest &request,
                 qint64 requestLeftMs)
{
    using Run = int (*)(int &, char **, SingleInstance &, InstanceRequest &, qint64);
    if (preloading.joinable())
        preloading.join();
    void *module = loadModule();
    const auto run =
        module ? reinterpret_cast<Run>(dlsym(module, "slatewick_run_primary")) : nullptr;
    if (!run) {
        const char *error = dlerror();
        std::fprintf(stderr, "slatewick: the program's module cannot be loaded: %s\n",
                     error ? error : "its path is unknown");
        return CommandLine::Failure;
    }
    return run(argc, argv, instance, request, requestLeftMs);
}
