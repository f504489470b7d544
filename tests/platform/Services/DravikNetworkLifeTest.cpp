// The front end's stop and its end: the services that stop with it, and the process-wide parts
// of the network layer that go when it goes.
#include "support/BoardServicesFixture.h"
#include "OwnProcess.h"

#include "Dispatch/TimerEventManager.h"
#include "Models/ModelSelect.h"
#include "Services/DravikNetwork.h"
#include "Services/NetworkGpio.h"
#include "Startup/DaemonLinks.h"
#include "network/XBroadcastAddress.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "service/XDravikService.h"

#include "KernelThreadNames.h"
#include "TestSupport.h"

#include <memory>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using dravik::test::eventually;
using dravik::test::hasKernelThread;

namespace
{
// The front end is held by pointer so that TearDown() can tell the cases apart: none was made, one
// was started and still needs its stop, or the case has stopped it already. The network GPIO
// service is one instance for the process, so its state outlives a case unless it is stopped here.
class DravikNetworkLifeTest : public BoardServicesFixture
{
protected:
    void TearDown() override
    {
        if (front)
        {
            // Same order as for any running front end: the timed tasks go first, then the stop,
            // then the object itself.
            TimerEventManager::ClearInstance();
            if (!stopped)
                console([this] { front->stop(); });
            front.reset();
        }
        // Done whether or not a front end was made, because a case may have started the service
        // itself and a front end on a model without it leaves it running. The next case in this
        // process relies on finding it stopped.
        XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
        gpio->XstopService();
        // The thread gets two of its rounds to notice the request and leave.
        gpio->stopThread(XNetworkGPIOService::C_RoundMs * 2);
        BoardServicesFixture::TearDown();
    }

    /** The network GPIO service as the start-up starts it on the models that have it. */
    static XNetworkGPIOService* startGpio()
    {
        XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
        juce::Array<int> failed;
        // An EXPECT rather than an ASSERT, which cannot be used in a function that returns a
        // value. The server and the thread are started separately, and the cases check them
        // separately.
        EXPECT_TRUE(gpio->XstartService(failed));
        gpio->startThread();
        return gpio;
    }

    void startFront()
    {
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        front = std::make_unique<DravikNetwork>();
        console([this] { front->start(); });
        // A failed ASSERT leaves only this helper, not the case that called it; `stopped` is then
        // still false, so TearDown() does the stop.
        ASSERT_TRUE(XDravikService::XgetInstance()->isThreadRunning());
    }

    void stopFront()
    {
        console([this] { front->stop(); });
        // Keeps TearDown() from stopping the front end a second time.
        stopped = true;
    }

    std::unique_ptr<DravikNetwork> front;
    bool stopped = false;
};

// The same life cycle on a board whose model has no network GPIO; its cases assert that first, as
// their result means nothing otherwise.
class DravikNetworkLifeWithoutGpioTest : public DravikNetworkLifeTest
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.modelId = "DRAVIK_MOSK";
        return info;
    }
};
} // namespace

// The start makes the process's network tick: the case needs a process whose tick is not made yet.
TEST_F(DravikNetworkLifeTest, StartRegistersItsTasksBeforeTheServiceAndStartsTheNetworkGpioService)
{
    // Where this is false the case ends here with no front end made, and TearDown() has only the
    // GPIO service to stop.
    if (!dravik::test::inOwnProcess())
        return;
    ASSERT_TRUE(logic->get_model_info().network_gpio);
    XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
    front = std::make_unique<DravikNetwork>();
    // The steps of startFront() are written out here because the front end has to be plugged in
    // between its making and its start.
    daemon_links::plug_front_end(front.get());
    console([this] { front->start(); });

    TimerEventManager* tasks = TimerEventManager::GetInstance();
    EXPECT_TRUE(tasks->task_exist("JuceNetwork"));
    EXPECT_TRUE(tasks->task_exist("Meters"));
    // Registered before the service made the network tick: the tick is the task's.
    ASSERT_NE(nullptr, XNetworkTimerManager::XgetInstance());
    EXPECT_FALSE(XNetworkTimerManager::XgetInstance()->isThreadRunning()) << "the network timer ticks by itself";
    XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
    EXPECT_TRUE(gpio->XisServerRunning());
    EXPECT_TRUE(gpio->isThreadRunning());
}

TEST_F(DravikNetworkLifeTest, PortsTheServicesCannotOpenLeaveTheStartGoingWithoutALineOfItsOwn)
{
    // Another program holds the control port and the network GPIO port; the services report
    // the failure themselves.
    std::vector<int> held;
    // Each socket is bound to all local addresses and listens, so a later bind to the same port
    // fails. They stay open until the start has returned.
    for (int port : {XDravikService::C_controlPort, XNetworkGPIOService::C_Port})
    {
        // Close-on-exec keeps a program started meanwhile from inheriting the socket and holding
        // the port after the close below.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        held.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) << port;
        ASSERT_EQ(0, ::listen(fd, 1)) << port;
    }
    XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
    front = std::make_unique<DravikNetwork>();
    const std::string out = console([this] { front->start(); });
    for (int fd : held)
        ::close(fd);

    std::istringstream lines(out);
    // rfind() at position 0 is a test for the prefix. Only lines that begin with it are judged; a
    // line without it may name a port.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[DEBUG] ", 0) == 0)
        {
            EXPECT_EQ(std::string::npos, line.find("19150")) << line;
            EXPECT_EQ(std::string::npos, line.find("10009")) << line;
        }
    // The start went on to its end.
    EXPECT_TRUE(XDravikService::XgetInstance()->isThreadRunning());
    XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
    // The server could not open its port, yet its thread runs: the two states are independent, and
    // a failed open does not keep the thread from starting.
    EXPECT_FALSE(gpio->XisServerRunning());
    EXPECT_TRUE(gpio->isThreadRunning());
}

TEST_F(DravikNetworkLifeWithoutGpioTest, StartLeavesTheNetworkGpioServiceAloneOnAModelWithoutIt)
{
    ASSERT_FALSE(logic->get_model_info().network_gpio);
    startFront();
    XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
    // Holds only because TearDown() of earlier cases stopped the shared instance.
    EXPECT_FALSE(gpio->XisServerRunning());
    EXPECT_FALSE(gpio->isThreadRunning());
}

TEST_F(DravikNetworkLifeTest, StopEndsTheNetworkGpioServiceOfAModelThatHasIt)
{
    ASSERT_TRUE(logic->get_model_info().network_gpio);
    startFront();
    XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
    // Without this, the checks after the stop would also pass for a service that was never
    // started.
    ASSERT_TRUE(gpio->XisServerRunning()) << "the front end starts it on this model";

    stopFront();
    EXPECT_FALSE(gpio->XisServerRunning());
    EXPECT_FALSE(gpio->isThreadRunning());
    EXPECT_EQ(0, gpio->XgetNumberOfClientConnections());
    EXPECT_FALSE(XDravikService::XgetInstance()->isThreadRunning());
}

TEST_F(DravikNetworkLifeWithoutGpioTest, StopLeavesTheNetworkGpioServiceAloneOnAModelWithoutIt)
{
    ASSERT_FALSE(logic->get_model_info().network_gpio);
    // Started by the case itself, since the front end does not do it on this model. A service
    // found running after the stop therefore shows that the stop passed it by.
    XNetworkGPIOService* gpio = startGpio();
    startFront();

    stopFront();
    EXPECT_TRUE(gpio->XisServerRunning());
    EXPECT_TRUE(gpio->isThreadRunning());
    EXPECT_FALSE(XDravikService::XgetInstance()->isThreadRunning());
}

// The case needs the process's tick and takes it away for good.
TEST_F(DravikNetworkLifeTest, ItsEndTakesTheNetworkTickTheThreadCleanUpAndTheOwnIdentityWithIt)
{
    if (!dravik::test::inOwnProcess())
        return;
    // Making the object is enough, no start is needed. It is a local and not `front`, so
    // TearDown() neither stops nor destroys it.
    auto ending = std::make_unique<DravikNetwork>();
    ASSERT_NE(nullptr, XNetworkTimerManager::XgetInstance());
    ASSERT_NE(nullptr, XNetworkThreadCleanupManager::XgetInstance());
    // The clean-up's thread, as the kernel shows it.
    const std::string cleanup = XNetworkThreadCleanupManager::XgetInstance()->getThreadName().toStdString().substr(0, 15);
    // Linux keeps at most 15 characters of a thread name, so the longer name is cut before it is
    // looked up. The check is repeated because a new thread may not show its name at once.
    ASSERT_TRUE(eventually([&] { return hasKernelThread(cleanup); })) << cleanup;
    // Shows that there is an identity to lose; otherwise the last check would pass without the
    // destructor doing anything.
    ASSERT_NE(nullptr, XSystemSetting::XgetInstance()->XgetSystemDevice());

    ending.reset();
    EXPECT_EQ(nullptr, XNetworkTimerManager::XgetInstance()) << "the tick is gone for the rest of the process";
    // Polled, as the kernel may list a thread for a moment after it has ended.
    EXPECT_TRUE(eventually([&] { return !hasKernelThread(cleanup); }));
    EXPECT_EQ(nullptr, XSystemSetting::XgetInstance()->XgetSystemDevice());
}
