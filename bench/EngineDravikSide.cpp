// The control engine's Dravik side alone, as the engine starts it (the service as a client with
// device-information queries and the heartbeat filter, the proxy manager listening, the network
// tick), with the devices of a running design given on the command line as the filter's
// interested devices; for a look at what a peer's heartbeats and replies make it spend, with
// /proc, beside dravik_peer_flood in a network namespace of its own:
//   engine_dravik_side SECONDS DEVICE-ID...
#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XLogger.h"
#include "identity/XPellanorDeviceID.h"
#include "network/XNetworkTimerManager.h"
#include "project/XProjectObjects.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: engine_dravik_side SECONDS DEVICE-ID...\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    XregisterEngineObjects();
    XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine);
    auto* settings = XSystemSetting::XgetInstance();
    settings->XinitializeSystemDevice(new XPellanorDeviceID(), juce::String(), "127.0.0.1", juce::StringArray("127.0.0.1"),
                                      false);
    XNetworkTimerManager::XgetInstance()->startThread();

    XDravikService* dravik = XDravikService::XgetInstance();
    dravik->XstartClient();
    juce::Array<int> failed;
    if (!dravik->XstartService(settings->XgetSystemDevice(), false, true, false, true, failed))
        return 1;
    dravik->startThread();
    XDravikDeviceProxyManager::XgetInstance()->XstartService(OrvaneDSPDeviceProxyBehaviour_PartialRead,
                                                             OrvaneDravikDeviceProxyMode_None);
    juce::Array<uint64_t> interested;
    for (int i = 2; i < argc; ++i)
        interested.add(std::strtoull(argv[i], nullptr, 0));
    dravik->XaddInterestedDeviceList(interested);
    std::printf("running\n");
    std::fflush(stdout);
    const int seconds = std::atoi(argv[1]);
    std::thread ending([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::_Exit(0);
    });
    ending.detach();
    // The message loop runs here, as in the engine: the manager tells of proxies under its lock.
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
