// DravikControlDevice, the control engine: started by the daemon in "/root" without arguments;
// runs no schematic until the daemon sends "restart" and "run" over the control channel.
#include "engine/XControlDevice.h"
#include "project/XProjectObjects.h"

#include "HostBoard.h"
#include "foundation/XDevicePath.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new XControlDevice();
}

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
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
