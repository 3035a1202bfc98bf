// The launcher's way to the primary instance's parts: their module, found from where the program
// itself is (no search path of the loader's), as the build folder and the installed tree lay it
// out.
#include "commandline.h"
#include "primary.h"

#include <QByteArray>
#include <QtGlobal>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <future>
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

// What preloadPrimary() begins, on threads of their own while this one waits for the bus: the
// module's load, which loaded tells the end of, and the reading of the fonts' configuration, which
// done tells the end of. The threads are detached, so that no end of the program's that comes
// another way finds them joinable; the program waits for done before it ends.
std::promise<void> moduleLoaded;
std::promise<void> fontsRead;
std::future<void> loaded;
std::future<void> done;

void preloadModule()
{
    loadModule();
    moduleLoaded.set_value();
}

// Qt's font database has fontconfig read its configuration and caches (about 3 ms) when the first
// caption is measured. Read beside the window's start, they are found read: fontconfig keeps the
// configuration read first. On a thread of its own, with fontconfig's library loaded alone (the
// one Qt's libraries load), the reading is over before Qt asks for it, where after the module's
// load it would still go on then, and be done twice at once.
void readFontConfiguration()
{
    void *fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    using Init = int (*)();
    if (const auto init =
            fontconfig ? reinterpret_cast<Init>(dlsym(fontconfig, "FcInit")) : nullptr)
        init();
    fontsRead.set_value();
}

} // namespace

void preloadPrimary()
{
    // What the thread loaded stays loaded; startPrimary() loads it again, which only counts.
    if (loaded.valid())
        return;
    // Without a bus address the bus library starts one through dbus-launch: it forks while the
    // claim runs, and a child forked while another thread holds the loader's or the allocator's
    // locks can wait on them for good before it runs dbus-launch, and the claim with it. The parts
    // are loaded after the claim then, on this thread.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    loaded = moduleLoaded.get_future();
    done = fontsRead.get_future();
    std::thread(readFontConfiguration).detach();
    std::thread(preloadModule).detach();
}

int startPrimary(int &argc, char **argv, SingleInstance &instance, InstanceRequest &request,
                 qint64 requestLeftMs)
{
    using Run = int (*)(int &, char **, SingleInstance &, InstanceRequest &, qint64);
    if (loaded.valid())
        loaded.wait();
    void *module = loadModule();
    const auto run =
        module ? reinterpret_cast<Run>(dlsym(module, "slatewick_run_primary")) : nullptr;
    int exitCode = CommandLine::Failure;
    if (run) {
        exitCode = run(argc, argv, instance, request, requestLeftMs);
    } else {
        const char *error = dlerror();
        std::fprintf(stderr, "slatewick: the program's module cannot be loaded: %s\n",
                     error ? error : "its path is unknown");
    }
    if (done.valid())
        done.wait();
    return exitCode;
}
