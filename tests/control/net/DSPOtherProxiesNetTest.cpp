// The parameter proxies of devices of other makers, over real sockets in the test's network
// namespace: a protocol described in XML (its write carrying the value of another parameter of
// the device, its read, and its reload), Lua-driven parameters, and raw-command parameters.
#include "DravikProxyNetSupport.h"

#include "definition/XGenericProtocolDefinition.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "proxies/XDSP3rdPartyProxy.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPProxyManager.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
// install() files the definition under this number and genericKey() refers to it by the same
// number; a key with another one does not bind to this protocol.
constexpr unsigned int C_protocolID = 2000100;

/** The protocol: UDP to the peer's port; message 1 writes (field 0 carries the value of the
    parameter whose key attribute 1 is 5, field 1 the value), message 2 reads. */
std::unique_ptr<XGenericProtocolDefinition> protocol(int port, bool dynamicField)
{
    // The dynamic form names the other parameter by taking the written parameter's own key and
    // replacing attribute 1 with 05. The plain form puts the constant letter W in the same place,
    // so the message has two bytes either way.
    const std::string proxyField = dynamicField ? "<FIELD ID=\"0\" IS_PROXY=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"><FIELD_PROXY>"
                                                  "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"1\" FIELD_D_TYPE=\"10\" HARDCODED_VALUE=\"05\"/>"
                                                  "</FIELD_PROXY></FIELD>"
                                                : "<FIELD ID=\"0\" DEFINED_V=\"W\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>";
    const std::string xml = "<DEFINITION ID=\"" + std::to_string(C_protocolID) + "\" NAME=\"Proxy test protocol\" TRANSPORT=\"1\" REMOTE_PORT=\""
                            + std::to_string(port) + "\">"
                            "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"a\" DEFAULT=\"0\"/>"
                            "<KEY_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"2\" NAME=\"b\" DEFAULT=\"0\"/>"
                            "<MSG ID=\"1\" IN_OUT=\"0\">" + proxyField
                            + "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/></MSG>"
                              "<MSG ID=\"2\" IN_OUT=\"0\"><FIELD ID=\"0\" DEFINED_V=\"R\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/></MSG>"
                              "</DEFINITION>";
    auto element = juce::XmlDocument::parse(juce::String(xml));
    auto definition = std::make_unique<XGenericProtocolDefinition>();
    definition->XloadXML(element.get());
    return definition;
}

// The key of one parameter of the protocol. The value b tells parameters of the same protocol
// apart, and a write message of 0 makes one that can only be read.
std::unique_ptr<XDSPGenericParameterID> genericKey(unsigned int protocolID, unsigned char b, unsigned int writeMessage = 1)
{
    auto key = std::make_unique<XDSPGenericParameterID>();
    // The setters need a variable to report into; what they report is of no interest here.
    bool changed = false;
    key->XsetProtocolID(protocolID, changed);
    key->XsetWriteMessageID(writeMessage, changed);
    key->XsetReadMessageID(2, changed);
    key->XsetDevicePhysicalID(0x7F000001); // 127.0.0.1
    // The order of the two calls sets the attribute numbers: this is attribute 0 and b becomes
    // attribute 1, the one the dynamic field of the definition replaces.
    key->XaddKeyAttr(static_cast<unsigned char>(1));
    key->XaddKeyAttr(b);
    // Comes last, after all the parts that identify the parameter have been set, so that the key
    // matches them.
    key->XregenerateProxyKey();
    return key;
}

// Runs the proxy manager together with the generic service and its client, so that writes and
// reads leave through real sockets.
class OtherProxies : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        manager = XDSPProxyManager::XgetInstance();
        manager->XstartService();
        XGenericDSPService::XgetInstance()->XstartService();
        XGenericDSPService::XgetInstance()->XstartClient();
    }
    void TearDown() override
    {
        // The handler is static and refers to local variables of the case that set it, which are
        // gone by now; it has to be dropped before anything could call it again.
        XDSPGenericProxy::XsetLuaWriteHandler({});
        XGenericDSPService::XgetInstance()->XstopService();
        XGenericDSPService::XgetInstance()->XstopClient();
        manager->XstopService();
        // Only after the service has stopped. The next case then starts with a manager that holds
        // no proxies of this one.
        XDSPProxyManager::XclearInstance();
        DravikProxyDiscovery::TearDown();
    }

    void install(std::unique_ptr<XGenericProtocolDefinition> definition)
    {
        // The library takes the bare pointer. Ownership is given up only after it has accepted the
        // definition, so a failed replacement still frees it here.
        ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XreplaceDefinition(OrvaneDefintionLibraryType_GenericProtocol,
                                                                                  C_protocolID, definition.get()));
        definition.release();
    }

    // Adds a reference for the case, which has to give it back with XremoveReference() at its end.
    // The result is null when the manager hands out a proxy of another type.
    XDSPGenericProxy* proxyOf(XDSPGenericParameterID* key)
    {
        auto* proxy = dynamic_cast<XDSPGenericProxy*>(
            manager->XgetDSPProxyObject(static_cast<long long>(key->XgetDevicePhysicalID()), key));
        if (proxy != nullptr)
            proxy->XaddReference();
        return proxy;
    }

    // Waits until the commands of the proxy have run. Writes and reads only start them, so results
    // are looked at after this.
    static bool settled(XDSPProxy* proxy)
    {
        return proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count()));
    }

    XDSPProxyManager* manager = nullptr;
};

TEST_F(OtherProxies, ADescribedWriteCarriesTheCurrentValueOfItsDynamicParameter)
{
    UdpPeer device;
    install(protocol(device.port(), true));
    auto key = genericKey(C_protocolID, 2);
    XDSPGenericProxy* proxy = proxyOf(key.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->XisBoundToProtocol());
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    ASSERT_EQ(proxy->XgetNumberOfDynamicKeys(), 1);
    auto other = genericKey(C_protocolID, 5);
    // The written parameter has the attributes (1, 2). With attribute 1 replaced by 5 they become
    // (1, 5), which is the key of the other parameter.
    EXPECT_EQ(proxy->XgetDynamicProxyKey(0), other->XgenerateProxyKey());

    // The other parameter's value, as the device reported it.
    manager->XDSPGenericDataUpdated(other.get(), juce::var(77), true);
    // The datagram carries the other parameter's value first and the written one second: the bytes
    // 77 and 9.
    juce::var value(9);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    const auto written = device.receiveOne(C_WaitLimit);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, std::string({ char(77), char(9) }));
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetDynamicValue(0), juce::var(77));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(9));

    // A read sends the read message; the value comes back through the service, not the call.
    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    const auto read = device.receiveOne(C_WaitLimit);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "R");
    ASSERT_TRUE(settled(proxy));
    // The peer never answers, so the value must still be the one written before. The end of the
    // read command alone does not change it.
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(9));
    proxy->XremoveReference();
}

TEST_F(OtherProxies, AReloadWithoutDynamicFieldsKeepsTheKeysAndARemovedProtocolReleasesThem)
{
    UdpPeer device;
    install(protocol(device.port(), true));
    auto key = genericKey(C_protocolID, 2);
    XDSPGenericProxy* proxy = proxyOf(key.get());
    ASSERT_EQ(proxy->XgetNumberOfDynamicKeys(), 1);

    // The library now holds the plain form, but the proxy was built with the dynamic one; the call
    // that follows makes the existing proxies take up the new definition.
    install(protocol(device.port(), false));
    manager->XreInitializeGenericProtocolDescription();
    EXPECT_TRUE(proxy->XisBoundToProtocol());
    // Still 1, although the new definition has no dynamic field: a reload that finds the protocol
    // keeps the keys. Only the removal below brings the count to 0.
    EXPECT_EQ(proxy->XgetNumberOfDynamicKeys(), 1);

    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XremoveDefinition(OrvaneDefintionLibraryType_GenericProtocol,
                                                                             C_protocolID));
    // Captured only to keep the expected complaints out of the output; the lines are not checked.
    capturedLog([&] { manager->XreInitializeGenericProtocolDescription(); });
    EXPECT_FALSE(proxy->XisBoundToProtocol());
    EXPECT_EQ(proxy->XgetNumberOfDynamicKeys(), 0);

    // Without its protocol a write is not made: the proxy stays ready, nothing goes out.
    juce::var value(3);
    // The call itself still returns true, since it only accepts the write. That the protocol is
    // missing is found when the command runs, and is seen in the log.
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(proxy->XupdateNetwork(value, false));
        ASSERT_TRUE(settled(proxy));
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message, "XDSPGenericProxy->xDSPWrite: Invalid protocol.");
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    // That nothing was sent can only be shown by waiting a while, so the limit is short and fixed
    // and not the long one used where a datagram is expected.
    EXPECT_FALSE(device.receiveOne(std::chrono::milliseconds(200)).has_value());
    proxy->XremoveReference();
}

// A parameter its protocol can only read: a local change goes nowhere, and the proxy goes back
// to the device's value at once, so that the read replies still reach it.
TEST_F(OtherProxies, AParameterWhoseProtocolHasNoWriteMessageSendsNothingAndStillTakesTheDevicesValues)
{
    UdpPeer device;
    install(protocol(device.port(), false));
    // The last argument is the write message: 0 leaves the parameter without one, although the
    // definition itself is bound.
    auto key = genericKey(C_protocolID, 2, 0);
    XDSPGenericProxy* proxy = proxyOf(key.get());
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(proxy->XisBoundToProtocol());
    // Gives the proxy a value from the device first. The checks below then have something to see
    // it return to: 6, not the 3 of the local change.
    manager->XDSPGenericDataUpdated(key.get(), juce::var(6), true);
    ASSERT_EQ(proxy->XgetProxyDSPValue(), juce::var(6));

    juce::var value(3);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(settled(proxy));
    EXPECT_FALSE(device.receiveOne(std::chrono::milliseconds(200)).has_value());
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(6));

    // The read's reply, as the service delivers it.
    manager->XDSPGenericDataUpdated(key.get(), juce::var(7), true);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(7)) << "the device's value was ignored";
    proxy->XremoveReference();
}

// With no protocol there is no device value to go back to, so unlike a parameter that can only be
// read this one keeps the local value 4.
TEST_F(OtherProxies, AParameterOfNoProtocolIsValidatedAndTakesWritesWithoutSending)
{
    auto key = genericKey(XDSPGenericProxy::C_noProtocol, 2);
    XDSPGenericProxy* proxy = proxyOf(key.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->XisBoundToProtocol());
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    juce::var value(4);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(4));
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    proxy->XremoveReference();
}

TEST_F(OtherProxies, ALuaDrivenParameterIsWrittenThroughItsDriverAndNotRead)
{
    // The handler need not run in the thread of the case, so the list is guarded on both sides.
    std::mutex lock;
    std::vector<std::pair<std::string, int>> handed;
    XDSPGenericProxy::XsetLuaWriteHandler([&](const juce::String& ip, XDSPGenericParameterID*, const juce::var& v) {
        const std::lock_guard<std::mutex> guard(lock);
        handed.emplace_back(ip.toStdString(), static_cast<int>(v));
        return true;
    });
    // No definition is installed for this number; the write goes to the Lua handler and not to a
    // socket.
    auto key = genericKey(4000001, 2);
    XDSPGenericProxy* proxy = proxyOf(key.get());
    ASSERT_NE(proxy, nullptr);
    juce::var value(6);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(settled(proxy));
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Exactly one call, with the physical ID 0x7F000001 turned into its dotted text.
        EXPECT_THAT(handed, testing::ElementsAre(std::make_pair(std::string("127.0.0.1"), 6)));
    }

    const auto lines = capturedLog([&] {
        ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
        ASSERT_TRUE(settled(proxy));
    });
    // The read is accepted and ends without a value; the one line in the log is all that comes of
    // it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "XDSPGenericProxy->xDSPRead: Does not support DSP read for Lua Driver parameters");
    proxy->XremoveReference();
}

TEST_F(OtherProxies, ARawCommandParameterThatCannotBeReadIsValidatedAtOnceAndAFailedConnectionTestIsRecorded)
{
    // A local variable whose address is handed to the manager and to the test thread, so the case
    // waits for that thread to end before it leaves.
    XDSP3rdPartyParameterID key;
    key.m_deviceIP = "127.0.0.1";
    key.m_port = 9; // nothing listens in the namespace
    bool changed = false;
    // With reading off no reply could ever confirm a value, so the proxy has to count as validated
    // and online from the start, as the checks below expect.
    key.XsetReadEnable(false, changed);
    key.XsetWriteRawString("SET", changed);
    key.XregenerateProxyKey();
    auto* proxy = manager->XgetDSPProxyObject(static_cast<long long>(key.XgetDevicePhysicalID()), &key);
    ASSERT_NE(dynamic_cast<XDSP3rdPartyProxy*>(proxy), nullptr);
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());

    XDSP3rdPartyTestProcessor test(Orvane3rdPartyTest_Connection, &key);
    test.startThread();
    // The outcome is written into the key by the other thread, so it is read only after that
    // thread has ended.
    EXPECT_TRUE(test.waitForThreadToExit(static_cast<int>(scaled(C_WaitLimit).count())));
    EXPECT_EQ(key.XgetTCPConnectionTestState(), Orvane3rdPartyTCPTest_Failed);
}
} // namespace
