// A heartbeat whose status word asks for the device's information (the information-updated bit
// fell) makes the engine query the device over TCP, and the reply comes back through the
// manager, which asks for the message-thread lock. A word that tells a DSP processor finished
// loading a netlist makes the engine ask for the device's files and read its values again. Both
// are made on a copy of the identity after the manager has let go of the proxy: while the
// device takes its time to answer, nothing holds the proxy, and a removal of it does not wait
// for the round trips; and what they bring goes to that proxy only, not to one that took the
// device's ID after it was removed. The device is a plain TCP listener on loopback that holds a
// request until the case lets it go.
#include "DravikProxyNetSupport.h"
#include "ProxyTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace dravik::test;

namespace
{
/** Opens the add and remove steps of the manager. */
class XOpenManager : public XDravikDeviceProxyManager
{
public:
    using XDravikDeviceProxyManager::xaddDeviceProxy;
    using XDravikDeviceProxyManager::xremoveDeviceProxy;
};

/** A device's control port that accepts one connection, takes the request and holds it,
    unanswered, until released; then it closes the connection. Not armed, it closes every
    connection at once after the request (the request fails). */
class HoldingDevice
{
public:
    HoldingDevice()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 4) == 0;
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        serving = std::thread([this] { serve(); });
    }
    ~HoldingDevice()
    {
        gate.release();
        stop = true;
        serving.join();
        ::close(fd);
    }

    bool bound = false;
    int port = 0;
    std::atomic<bool> armed { true };
    std::atomic<bool> requested { false };
    Gate gate;

private:
    void serve()
    {
        while (!stop)
        {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            const int connection = ::accept(fd, nullptr, nullptr);
            if (connection < 0)
                continue;
            char buffer[4096];
            pollfd in { connection, POLLIN, 0 };
            if (::poll(&in, 1, static_cast<int>(scaled(C_WaitLimit).count())) > 0 && ::recv(connection, buffer, sizeof(buffer), 0) > 0
                && armed)
            {
                requested = true;
                gate.wait();
            }
            ::close(connection);
        }
    }

    int fd = -1;
    std::atomic<bool> stop { false };
    std::thread serving;
};

/** Sets a class-wide setting of the DSP proxies for one case. */
template <class T>
class ScopedSetting
{
public:
    ScopedSetting(std::atomic<T>& setting, T value) : m_setting(setting), m_old(setting.exchange(value)) {}
    ~ScopedSetting() { m_setting = m_old; }

private:
    std::atomic<T>& m_setting;
    T m_old;
};

class DravikInfoQuery : public DravikProxyDiscovery
{
protected:
    DravikInfoQuery() { managed = std::make_unique<XOpenManager>(); }
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        startManagedClient();
    }
    XOpenManager& manager() { return static_cast<XOpenManager&>(*managed); }

    /** A proxy of the manager for a device at the holding device's ports on loopback. */
    template <class Proxy>
    Proxy* proxyAt(const HoldingDevice& device)
    {
        auto* record = new XDravikDeviceID();
        record->XsetDeviceID(C_otherID);
        record->XsetDeviceName("Annex");
        const unsigned char loopback[4] = { 127, 0, 0, 1 };
        record->XsetDeviceIP(loopback);
        record->XsetControlPort(static_cast<std::uint32_t>(device.port));
        record->XsetUpdatePort(static_cast<std::uint32_t>(device.port));
        auto* proxy = new Proxy(record);
        proxy->XobjectInitialize();
        bool added = false;
        std::vector<XDravikDeviceProxy*> displaced;
        manager().xaddDeviceProxy(static_cast<long long>(C_otherID), "Annex", proxy, added, displaced);
        EXPECT_TRUE(added);
        return proxy;
    }

    /** A DSP proxy of the manager for the holding device, online while the device loads a
        netlist, its came-online work done. */
    XDravikDSPDeviceProxy* loadingANetlist(const HoldingDevice& device)
    {
        auto* proxy = proxyAt<XDravikDSPDeviceProxy>(device);
        manager().XupdateDeviceOnlineCount(C_otherID, DEVICE_STATUS_LOADING_NETLIST);
        EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
        return proxy;
    }

    // The came-online work of a DSP proxy reads only the proxied values (none here) and asks
    // for no device files: the device hears only what a case asks for.
    const ScopedSetting<OrvaneDravikDeviceProxyMode> mode { XDravikDeviceProxy::C_dravikDeviceProxyMode,
                                                            OrvaneDravikDeviceProxyMode_None };
    const ScopedSetting<OrvaneDSPDeviceProxyBehaviour> behaviour { XDravikDSPDeviceProxy::C_proxyBehaviour,
                                                                   OrvaneDSPDeviceProxyBehaviour_ReadProxied };
};

/** A DSP proxy with a load of its own that the case begins. */
class XLoadingDSPProxy : public XDravikDSPDeviceProxy
{
public:
    using XDravikDSPDeviceProxy::XDravikDSPDeviceProxy;
    void beginLoad(int steps) { xbeginLoading(steps); }
};

} // namespace

TEST_F(DravikInfoQuery, TheInformationQueryOfAStatusWordHoldsNoUseOfTheProxyAndARemovalDoesNotWaitForIt)
{
    HoldingDevice device;
    ASSERT_TRUE(device.bound);
    auto* proxy = proxyAt<XDravikWanDeviceProxy>(device);

    // Online with the information-updated bit, then a word without it: the device's
    // information is asked for.
    manager().XupdateDeviceOnlineCount(C_otherID, DEVICE_STATUS_INFO_UPDATED);
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    std::thread heartbeat([&] { manager().XupdateDeviceOnlineCount(C_otherID, 0); });
    const bool asked = eventually([&] { return device.requested.load(); });
    EXPECT_TRUE(asked) << "no information query reached the device";

    const int usesDuringTheQuery = asked ? proxy->XgetRunningCommandCount() : -1;
    std::atomic<bool> removed { false };
    std::thread removal([&] {
        manager().xremoveDeviceProxy(static_cast<long long>(C_otherID));
        removed = true;
    });
    const bool removedDuringTheQuery = asked && eventually([&] { return removed.load(); });
    device.gate.release(); // the query ends, and with it (on failure) the removal
    heartbeat.join();
    removal.join();

    EXPECT_EQ(usesDuringTheQuery, 0) << "the proxy was held across the query";
    EXPECT_TRUE(removedDuringTheQuery) << "the removal waited for the device's answer";
    EXPECT_EQ(manager().XgetDravikDeviceProxy(static_cast<long long>(C_otherID)), nullptr);
}

TEST_F(DravikInfoQuery, TheRereadAfterANewNetlistHoldsNoUseOfTheProxyAndARemovalDoesNotWaitForIt)
{
    // Only the proxied values are read (none here); the device files are asked for from the
    // re-read on (mode 0), not by the came-online work before it.
    HoldingDevice device;
    ASSERT_TRUE(device.bound);
    // Online while the device loads a netlist, then a word without that bit: the netlist runs,
    // and the device's files and values are read again.
    auto* proxy = loadingANetlist(device);
    ASSERT_FALSE(device.requested.load());
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_All;
    std::atomic<bool> reread { false };
    std::thread heartbeat([&] {
        manager().XupdateDeviceOnlineCount(C_otherID, 0);
        reread = true;
    });
    const bool asked = eventually([&] { return device.requested.load(); });
    EXPECT_TRUE(asked) << "no request of the re-read reached the device";

    const int usesDuringTheRequest = asked ? proxy->XgetRunningCommandCount() : -1;
    std::atomic<bool> removed { false };
    std::thread removal([&] {
        manager().xremoveDeviceProxy(static_cast<long long>(C_otherID));
        removed = true;
    });
    const bool removedDuringTheRequest = asked && eventually([&] { return removed.load(); });
    const bool rereadWaitedForTheDevice = !reread.load();
    device.armed = false;
    device.gate.release(); // the request ends, the re-read's others fail at once
    heartbeat.join();
    removal.join();

    EXPECT_EQ(usesDuringTheRequest, 0) << "the proxy was held across the re-read's requests";
    EXPECT_TRUE(removedDuringTheRequest) << "the removal waited for the device's answer";
    EXPECT_TRUE(rereadWaitedForTheDevice) << "the request held was not the re-read's";
    EXPECT_EQ(manager().XgetDravikDeviceProxy(static_cast<long long>(C_otherID)), nullptr);
}

TEST_F(DravikInfoQuery, TheRereadOfARemovedProxyLeavesTheProxyThatTookTheDeviceIDMeanwhileAlone)
{
    HoldingDevice device;
    ASSERT_TRUE(device.bound);
    loadingANetlist(device);

    // The netlist runs: the re-read asks for the device files and waits for the first answer.
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_All;
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    std::thread heartbeat([&] { manager().XupdateDeviceOnlineCount(C_otherID, 0); });
    const bool asked = eventually([&] { return device.requested.load(); });
    EXPECT_TRUE(asked) << "no request of the re-read reached the device";

    // Meanwhile the proxy is removed, and the device is back at another address with a proxy
    // of its own, which holds the device's file hashes and is loading.
    manager().xremoveDeviceProxy(static_cast<long long>(C_otherID));
    HoldingDevice moved;
    ASSERT_TRUE(moved.bound);
    moved.armed = false;
    auto* successor = proxyAt<XLoadingDSPProxy>(moved);
    auto* record = dynamic_cast<XDravikDeviceID*>(successor->XgetDeviceIDObj());
    ASSERT_NE(record, nullptr);
    record->XsetProjectFileHash("0123456789abcdef0123456789abcdef");
    record->XsetLorrinConfigHash("fedcba9876543210fedcba9876543210");
    successor->beginLoad(4);
    successor->XupdateDeviceIDLocalProgress(true, false, "Netlist", 0.5);

    device.armed = false;
    device.gate.release(); // the request ends, the re-read's others fail at once
    heartbeat.join();

    EXPECT_EQ(successor->XgetDeviceProjectFileHash(), "0123456789abcdef0123456789abcdef") << "the old re-read's answers reached it";
    EXPECT_EQ(successor->XgetDeviceLorrinConfigFileHash(), "fedcba9876543210fedcba9876543210");
    EXPECT_TRUE(successor->XisDeviceLoadingInProgress()) << "the old re-read ended the load of the new proxy";
    EXPECT_TRUE(record->XisDeviceActionInProgress());
    EXPECT_DOUBLE_EQ(record->XgetDeviceCurrentProgress(), 0.125);
}
