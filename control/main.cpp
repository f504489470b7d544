// DravikControlDevice, the control engine: started by the daemon in "/root" without arguments;
// runs no schematic until the daemon sends "restart" and "run" over the control channel.
#include "engine/XControlDevice.h"
#include "project/XProjectObjects.h"

#include "HostBoard.h"
#include "foundation/XDevicePath.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new XControlDevice();
}

namespace
{
/** The signals a parent hands the engine ignored when nothing is to end it by them: a daemon
    started under nohup or as a shell's background job (whose engine shares its process group). */
constexpr int C_keptIgnoredSignals[] = {SIGINT, SIGHUP};

/** Sets up JUCE's message manager. It installs a handler of its own for SIGINT, which quits the
    application, whatever the engine was given: an interrupt sent to the daemon's job would end
    the engine and leave the device uncontrolled until the next restart, while the daemon rightly
    runs on. A signal given ignored is ignored again once the handler is in place; it is blocked
    meanwhile, so one that comes in between is discarded instead of quitting. A signal not given
    ignored (Ctrl-C at the terminal) keeps JUCE's handler and still ends the engine through its
    shutdown. */
void startMessageManagerKeepingIgnoredSignals()
{
    sigset_t ignored;
    sigemptyset(&ignored);
    for (const int signal : C_keptIgnoredSignals)
    {
        struct sigaction given{};
        if (::sigaction(signal, nullptr, &given) == 0 && given.sa_handler == SIG_IGN)
            sigaddset(&ignored, signal);
    }
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &ignored, &previous);
    juce::MessageManager::getInstance();
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : C_keptIgnoredSignals)
        if (sigismember(&ignored, signal) == 1)
            ::sigaction(signal, &ignore, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    // The daemon's process simulates the board's microcontroller and DSP cores; the engine
    // only needs the simulated shell, clocks and interface.
    if (dravik::host::hostBoardSelected())
        dravik::host::installHostBoardBesideDaemon();
    // "./tmp/" and "./data/" are relative to the device's "/root", where the daemon works too.
    const juce::String home = XgetDevicePath("/root");
    if (::chdir(home.toRawUTF8()) != 0)
    {
        std::fprintf(stderr, "DravikControlDevice: cannot change into %s\n", home.toRawUTF8());
        return EXIT_FAILURE;
    }
    XregisterEngineObjects();
    // Set first: JUCE installs its interrupt handler only for an application it will run.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    startMessageManagerKeepingIgnoredSignals();
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
