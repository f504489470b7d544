// A panel element on live parameter proxies against the real DravikDsp on the host board, in the
// test's network namespace: loaded from its "COMPONENT" text it attaches the proxies of the
// daemon's DSP keys, turns online once their values are confirmed and shows the device's value;
// what the user sets lands on the device's keys, a change another client makes on the device
// reaches the element and its observer, and the element lets go of one reference per proxy.
#include "DaemonWithNetlist.h"
#include "DravikProxyNetSupport.h"

#include "../elements/ElementObserver.h"
#include "../model/ModelTestSupport.h"

#include "definitions/XDSPModuleDefinition.h"
#include "elements/XControlBaseComponent.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"

using namespace dravik::test;

namespace
{
// The identity the daemon takes from the MAC address it is started with.
constexpr std::uint64_t C_daemonID = 0x021122334455ULL;
constexpr OrvaneObjectID C_gainModuleID = 7100431;
const std::string C_left = "/DSP/Gain_0/12/1/3/0/9";
const std::string C_right = "/DSP/Gain_0/12/1/4/0/9";

std::unique_ptr<XObjectDefinition> gainModule()
{
    const auto element = parsed(R"(<DEFINITION ID="7100431" NAME="Gain_0">
        <IO G_1_T_0_IN="1" G_2_T_0_OUT="1" IN_1_TO_64="TRUE" OUT_1_TO_64="TRUE"/>
        <DSP_PARAMETER ID="9" NAME="Gain" D_MIN="-100" D_MAX="120" D_STEP="1" UNIT="dB" DEFAULT="0"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_gainModuleID));
    return definition;
}

/** A gain element bound to both channels of the daemon's gain module. */
std::string gainElement()
{
    std::string children;
    for (int channel : { 3, 4 })
        children += "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"Gain_0\" MID=\"12\" DEVICE_PHYSICAL_ID=\"" + std::to_string(C_daemonID)
                    + "\" DEVICE_PERM_ID=\"3\" MT=\"1\" C=\"" + std::to_string(channel) + "\" A=\"0\" P=\"9\"/>";
    return "<COMPONENT NAME=\"Hall gain\">" + children + "</COMPONENT>";
}

class ControlElementBesideDaemon : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        XDSPProxyManager::XgetInstance()->XstartService();
        definition = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_ControlBlock, C_gainModuleID, gainModule());
    }
    void TearDown() override
    {
        if (element != nullptr)
            onMessageThread([&] { element.reset(); });
        XDSPProxyManager::XgetInstance()->XstopService();
        XDSPProxyManager::XclearInstance();
        XDravikDeviceProxyManager::XclearInstance();
        definition.reset();
        DravikProxyDiscovery::TearDown();
    }

    /** The element loaded on the message thread, observed, as a shown panel subscribes it. */
    void load()
    {
        onMessageThread([&] {
            element = std::make_unique<XControlBaseComponent>();
            element->XobjectInitialize();
            element->XaddControlComponentListener(&observer);
            const auto xml = parsed(gainElement());
            EXPECT_TRUE(element->XloadXML(xml.get()));
            element->XsubscribeDravikDSPValueUpdate(true);
        });
    }

    template <class T>
    T onElement(const std::function<T(XControlBaseComponent&)>& read)
    {
        T result {};
        onMessageThread([&] { result = read(*element); });
        return result;
    }

    bool elementOnline()
    {
        return onElement<bool>([](XControlBaseComponent& e) { return e.XisOnline(); });
    }

    juce::String shown()
    {
        return onElement<juce::String>([](XControlBaseComponent& e) { return e.XgetDisplayString(); });
    }

    /** Sets the key as another client of the device does. */
    static void setOnDevice(const std::string& target, int value)
    {
        TcpPeer other(19150);
        ASSERT_EQ(commandOf(request(other, numericFrame(DravikCommand_Set, { { target, std::to_string(value) } }))), "Ok");
    }

    TempFolder device;
    std::unique_ptr<ScopedDefinition> definition;
    ElementObserver observer;
    std::unique_ptr<XControlBaseComponent> element;
};

TEST_F(ControlElementBesideDaemon, ALoadedElementTurnsOnlineWithTheDevicesValueAndWritesAndHearsTheDevice)
{
    const auto daemon = bootDaemonWith(device.file(), C_left + ":-6;" + C_right + ":-6;");
    knownDevice(C_daemonID, 19150, 19151);
    startManagedClient();

    load();
    ASSERT_EQ(element->XgetNumberOfAttachedProxies(), 2);
    // Online only once the device has confirmed both values; the element shows the device's.
    EXPECT_TRUE(eventually([&] { return elementOnline(); }, std::chrono::milliseconds(20000))) << daemon->out();
    // Told offline while the fresh proxies held no confirmed value, then online.
    const auto states = observer.onlineStates();
    ASSERT_GE(states.size(), 2u);
    EXPECT_FALSE(states.front());
    EXPECT_TRUE(states.back());
    EXPECT_TRUE(eventually([&] { return shown() == "-6dB"; })) << shown();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(element->XgetAttachedProxy(i)->XgetProxyValueValidatedState());
        EXPECT_EQ(element->XgetAttachedProxy(i)->XgetProxyDSPValue(), juce::var(-6));
    }

    // What the user sets goes to both keys on the device, read back there.
    EXPECT_TRUE(onElement<bool>([](XControlBaseComponent& e) { return e.XupdateNetworkDSPValue(-15); }));
    EXPECT_TRUE(eventually([&] { return daemonValue(C_left) == "-15" && daemonValue(C_right) == "-15"; }))
        << daemonValue(C_left) << " " << daemonValue(C_right) << daemon->out();
    EXPECT_EQ(shown(), "-15dB");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(element->XgetAttachedProxy(i)->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));

    // Another client changes the key on the device: the element shows it and tells its observer.
    const int before = observer.valueUpdates();
    setOnDevice(C_left, 42);
    EXPECT_TRUE(eventually([&] { return shown() == "42dB"; })) << shown() << daemon->out();
    EXPECT_GT(observer.valueUpdates(), before);
    EXPECT_TRUE(elementOnline());
}

TEST_F(ControlElementBesideDaemon, DestroyingTheElementReleasesExactlyOneReferencePerProxy)
{
    const auto daemon = bootDaemonWith(device.file(), C_left + ":1;" + C_right + ":2;");
    knownDevice(C_daemonID, 19150, 19151);
    startManagedClient();

    load();
    ASSERT_EQ(element->XgetNumberOfAttachedProxies(), 2);
    ASSERT_TRUE(eventually([&] { return elementOnline(); }, std::chrono::milliseconds(20000))) << daemon->out();
    std::vector<XDSPProxy*> proxies { element->XgetAttachedProxy(0), element->XgetAttachedProxy(1) };
    EXPECT_NE(proxies[0], proxies[1]);
    // The test holds one of its own, so that the proxies outlive the element for the count.
    std::vector<int> held;
    for (auto* proxy : proxies)
    {
        proxy->XaddReference();
        held.push_back(proxy->XgetReferenceCount());
    }

    // Subscribing and reconnecting again takes no second reference.
    onMessageThread([&] {
        element->XsubscribeDravikDSPValueUpdate(true);
        element->XconnectOnlineDSPProxyMode();
    });
    for (size_t i = 0; i < proxies.size(); ++i)
        EXPECT_EQ(proxies[i]->XgetReferenceCount(), held[i]) << i;

    onMessageThread([&] { element.reset(); });
    for (size_t i = 0; i < proxies.size(); ++i)
    {
        EXPECT_EQ(proxies[i]->XgetReferenceCount(), held[i] - 1) << i;
        EXPECT_TRUE(proxies[i]->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
        proxies[i]->XremoveReference();
    }
}
} // namespace
