// A Dante device with a control address, pushed in the test's own network namespace: its
// described protocol registers for the address and its start-up message reaches a peer on
// loopback; a second device at the same address with another protocol fails with the service's
// message, while its Dante channels (labels, names, subscriptions) reach a Dante proxy that
// records them, muted before the push and unmuted after the failed push; a Lua-driven device's
// push starts its driver for the address; a control text that is no address, a host name, is
// handed to the protocol, which reaches the device by it, and to the driver manager, which
// refuses it.
#include "../design/CardDeviceTestSupport.h"
#include "../lua/LuaRuntimeTestSupport.h"
#include "../proxies/ProxyTestSupport.h"

#include "ClientPoolTestSupport.h"

#include "definition/XGenericProtocolDefinition.h"
#include "foundation/XLiteral.h"
#include "generic/XGenericDSPService.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XDanteDeviceProxy.h"
#include "registry/XDantePhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// The device IDs are written out again in the XML rows below, so a changed constant needs its row
// changed too. The first two also serve as the bounds of one factory row in the fixture, so they
// stay in ascending order with no foreign ID between them.
constexpr OrvaneObjectID C_firstDeviceID = 7100501;
constexpr OrvaneObjectID C_secondDeviceID = 7100502;
constexpr OrvaneObjectID C_luaDeviceID = 4000017;
// Repeated as CTL_PCOL in the device rows of both fixtures. That number ties a device to the
// protocol definition held under the same ID.
constexpr unsigned int C_firstProtocolID = 2000501;
constexpr unsigned int C_secondProtocolID = 2000502;
const juce::String C_host = "127.0.0.1";

// CTL_DRIVER_TYPE is 0 for the two devices driven by a described protocol and 1 for the Lua one.
// The Lua row names its own device ID as CTL_PCOL, which is why the tests file the driver under
// C_luaDeviceID.
const char* const C_danteRows[] = {
    R"(<DEFINITION ID="7100501" NAME="FIRST_DANTE" DESC="First" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_MAP="TRUE"
         CTL_DRIVER_TYPE="0" CTL_PCOL="2000501"/>)",
    R"(<DEFINITION ID="7100502" NAME="SECOND_DANTE" DESC="Second" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_MAP="TRUE"
         CTL_DRIVER_TYPE="0" CTL_PCOL="2000502"/>)",
    R"(<DEFINITION ID="4000017" NAME="LUA_DANTE_NET" DESC="Lua" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_MAP="TRUE"
         CTL_DRIVER_TYPE="1" CTL_PCOL="4000017"/>)",
};

/** A TCP protocol whose start-up message is "HI", the device's unit number and a carriage return. */
std::unique_ptr<XGenericProtocolDefinition> protocol(unsigned int id, int port)
{
    // The start message refers to MSG 1, whose two fields have widths 2 and 1: "HI" and the byte
    // 0d. That makes three bytes on the wire, the count the tests read. REMOTE_PORT is filled in
    // at run time because the listener's port is known only then.
    const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"Protocol " + std::to_string(id)
                                + "\" TRANSPORT=\"0\" TCP_KEEP=\"TRUE\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" REMOTE_PORT=\""
                                + std::to_string(port) + "\">"
                                  "<TCP_START_MESSAGE><OUT_MESSAGE MESSAGE_ID=\"1\"/></TCP_START_MESSAGE>"
                                  "<DEVICE_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Unit\" DEFAULT=\"7\"/>"
                                  "<MSG ID=\"1\"><FIELD ID=\"0\" DEFINED_V=\"HI\" FIELD_D_TYPE=\"30\" WIDTH=\"2\"/>"
                                  "<FIELD ID=\"1\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG></DEFINITION>");
    auto definition = std::make_unique<XGenericProtocolDefinition>();
    definition->XloadXML(element.get());
    return definition;
}

/** A Dante proxy that records what it is asked to configure (the real one sends nothing). */
class XRecordingDanteProxy : public XDanteDeviceProxy
{
public:
    explicit XRecordingDanteProxy(XDanteDeviceID* identity) : XDanteDeviceProxy(identity) {}

    // Each override adds one line of text instead of configuring anything, for example "mute 0 on"
    // for channel 0 and true. The expected lists in the tests depend on this exact wording.
    void XconfigSetDeviceTransmitChannelMute(std::uint32_t channel, bool mute) override
    {
        calls.push_back("mute " + std::to_string(channel) + (mute ? " on" : " off"));
    }
    void XconfigSetDeviceTransmitChannelLabel(std::uint32_t channel, const juce::String& label) override
    {
        calls.push_back("tx " + std::to_string(channel) + " '" + label.toStdString() + "'");
    }
    void XconfigSetDeviceReceiveChannelName(std::uint32_t channel, const juce::String& name) override
    {
        calls.push_back("rx " + std::to_string(channel) + " '" + name.toStdString() + "'");
    }
    // The source is written as device/label after the receiving channel, so a subscription can be
    // told from a "clear" of the same channel.
    void XconfigConnectDeviceReceiveChannel(std::uint32_t channel, const juce::String& device, const juce::String& label) override
    {
        calls.push_back("connect " + std::to_string(channel) + " " + device.toStdString() + "/" + label.toStdString());
    }
    void XconfigClearDeviceReceiveChannel(std::uint32_t channel) override { calls.push_back("clear " + std::to_string(channel)); }

    // One list for every kind of call, so a test can check the order between mutes, labels, names
    // and subscriptions and not only within one kind.
    std::vector<std::string> calls;
};

// Makes a proxy that already reports some channel names, so that a push has both matching and
// differing names to deal with. The names arrive through the proxy's update methods, not the
// recorded configuration calls, so the list is still empty when a test begins.
MessageLocked<XRecordingDanteProxy> recordingDanteProxy()
{
    auto* identity = new XDanteDeviceID();
    identity->XsetDeviceID(0x001DC1000A31ULL);
    identity->XsetDeviceName("Stage Box");
    auto proxy = makeMessageLocked<XRecordingDanteProxy>(identity);
    // Two receive channels (inputs), three transmit channels (outputs).
    proxy->XdeviceNumberOfDanteIOUpdate(2, 3);
    // Transmit 0 already has the label a push would give it, transmit 1 has a different one, and
    // transmit 2 and receive 1 are given none here.
    proxy->XdeviceDanteTransmitChannelNameChanged(0, "Dante 1", "");
    proxy->XdeviceDanteTransmitChannelNameChanged(1, "Old", "");
    proxy->XdeviceDanteReceiveChannelNameChanged(0, "X");
    return proxy;
}

// Puts the device rows, both protocols and the running service in place for devices that are
// tested outside a project. The protocols share the listener's port, so two devices at C_host
// differ only in which protocol they bring.
class DanteDeviceNet : public CardDeviceTest
{
protected:
    void SetUp() override
    {
        for (const char* row : C_danteRows)
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
        // Built here rather than as a constant because the definition contains the port of the
        // listener, a member that exists by the time SetUp runs.
        held.push_back(std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_GenericProtocol,
                                                          static_cast<OrvaneObjectID>(C_firstProtocolID),
                                                          protocol(C_firstProtocolID, peer.port())));
        held.push_back(std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_GenericProtocol,
                                                          static_cast<OrvaneObjectID>(C_secondProtocolID),
                                                          protocol(C_secondProtocolID, peer.port())));
        // The factory rows were put in place when the fixture was constructed. If that failed,
        // this returns from SetUp with service still null; GoogleTest then skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(rows.wasTaken());
        service = XGenericDSPService::XgetInstance();
        service->XstartClient();
        service->XstartService();
        XLuaDeviceDriverManager::XgetInstance()->XaddDataUpdatedListener(&driverListener);
    }
    void TearDown() override
    {
        // The manager was given the address of driverListener, so it is cleared while the
        // fixture's members still exist. The driver definition is removed afterwards, also for
        // tests that put none in the library.
        XLuaDeviceDriverManager::XclearInstance();
        XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XremoveDefinition(C_luaDeviceID);
        // A set-up that failed early started no service.
        if (service != nullptr)
        {
            // Stopped in the reverse of the starting order: service first, then client.
            service->XstopService();
            service->XstopClient();
        }
    }

    /** A device at the control address, attached to the physical device when one is given. */
    template <class Device>
    std::unique_ptr<Device> device(OrvaneObjectID id, XPhysicalDevice* physical = nullptr)
    {
        // Owned from the start, so an object of the wrong class is freed when the cast below
        // fails.
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, physical));
        // The factory row for the ID decides the class, so Device has to match it. The check is an
        // EXPECT with an explicit return because GoogleTest's ASSERT macros work only in functions
        // returning void.
        auto* typed = dynamic_cast<Device*>(made.get());
        EXPECT_NE(typed, nullptr);
        if (typed == nullptr)
            return nullptr;
        // Ownership moves from the base pointer to the typed one returned at the end.
        made.release();
        EXPECT_TRUE(typed->XsetControlDeviceID(C_host));
        return std::unique_ptr<Device>(typed);
    }

    // Stands in for the device's control port; both protocol definitions point at it.
    RawListener peer;
    XGenericDSPService* service = nullptr;
    RecordingDriverListener driverListener;
    // Keeps the definitions registered for the length of a test; they are dropped with the
    // fixture, after TearDown has stopped the service.
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    ScopedRowsInPlace rows { {
        XObjectFactory::XclassRowWithData<XDanteDevice, XPhysicalDevice>(C_firstDeviceID, C_secondDeviceID),
        XObjectFactory::XclassRowWithData<XDanteLuaDevice, XPhysicalDevice>(C_luaDeviceID, C_luaDeviceID),
    } };
};

// Pushes one device, then a second with another protocol at the same address. The first has no
// physical device, so all the recorded Dante calls come from the second.
TEST_F(DanteDeviceNet, TheProtocolRegistersForTheAddressAndASecondProtocolThereIsRefused)
{
    auto first = device<XDanteDevice>(C_firstDeviceID);
    ASSERT_NE(first->XgetGenericControlDeviceParameter(), nullptr);

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    // The push runs on a thread of its own so that this one can accept the connection and read the
    // start-up message while the push is under way.
    std::thread push([&] { EXPECT_TRUE(first->XpushProjectToPhysicalDevice(pushed, false, false, message)); });
    const int connection = peer.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 3), "HI\r");
    // The other thread writes message, so it may be read only after the join.
    push.join();
    EXPECT_EQ(message, "");

    // The same protocol again is no conflict.
    EXPECT_TRUE(first->XpushProjectToPhysicalDevice(pushed, false, false, message));

    // Another protocol at the same address fails with the service's message; the Dante channels
    // are configured through the physical device's Dante proxy all the same, and the transmit
    // channels muted before the push are unmuted after the failed push.
    auto proxy = recordingDanteProxy();
    // This local hides the fixture's member of the same name. It is declared after the proxy it
    // was given, and so is destroyed before it.
    auto held = makeMessageLocked<XDantePhysicalDevice>(proxy.get());
    XDantePhysicalDevice& dante = *held;
    auto second = device<XDanteDevice>(C_secondDeviceID, &dante);
    ASSERT_TRUE(second->XsetNumOfDanteInputOutput(0, 2, 2));
    OrvaneResultStatus status = OrvaneResultStatus_None;
    // The test makes the three calls a project push would make: the first mutes, the last unmutes,
    // and the last is made although the push between them returned false.
    EXPECT_TRUE(second->XpushProjectPreProcessing(status, message));
    EXPECT_FALSE(second->XpushProjectToPhysicalDevice(pushed, false, false, message));
    // The text is looked up by its literal ID, so the test follows a change of wording; only the
    // address at its end is fixed.
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(236)) + C_host);
    EXPECT_TRUE(second->XpushProjectPostProcessing(status, message));
    // The device has two inputs and two outputs, the proxy three transmit channels. Transmit 0
    // already reads "Dante 1" and gets no call, transmit 1 goes from "Old" to "Dante 2", and
    // transmit 2, beyond the device's two, gets an empty label. ElementsAre also fails on an extra
    // call or a changed order.
    EXPECT_THAT(proxy->calls, ElementsAre("mute 0 on", "mute 1 on",                       // before
                                          "tx 1 'Dante 2'", "tx 2 ''",                     // labels
                                          "rx 0 'Dante 1'", "clear 0", "rx 1 'Dante 2'", "clear 1", // names, subscriptions
                                          "mute 0 off", "mute 1 off"));                    // after
    // The device was created with a pointer to the physical device, so it goes first, then the
    // physical device, then the proxy.
    second.reset();
}

TEST_F(DanteDeviceNet, ALuaDrivenDevicesPushStartsItsDriverForTheAddress)
{
    auto driver = luaDriver(std::string(C_prelude)
                                + "function LuaDriverInitialization(pid, ip, params) PID = pid report('started', ip) end\n",
                            static_cast<unsigned int>(C_luaDeviceID), "DanteNetDriver");
    // The library takes the raw pointer, and driver gives it up only after success; when the
    // replacement fails, the ASSERT returns and driver still frees it.
    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XreplaceDefinition(C_luaDeviceID, driver.get()));
    driver.release();

    auto lua = device<XDanteLuaDevice>(C_luaDeviceID);
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(lua->XpushProjectToPhysicalDevice(pushed, false, false, message)) << message;
    // The script's report comes through the listener, so the test waits for it before reading the
    // values.
    ASSERT_TRUE(driverListener.waitFor("started"));
    EXPECT_THAT(driverListener.valuesOf("started"), ElementsAre("127.0.0.1"));
    EXPECT_NE(XLuaDeviceDriverManager::XgetInstance()->XgetSharedDeviceDriverProcessor(C_host), nullptr);

    // The driver already runs for the address: the manager's refusal is the push's.
    EXPECT_FALSE(lua->XpushProjectToPhysicalDevice(pushed, false, false, message));
    // Unlike the described protocol, which accepts a repeated push, a driver can be started only
    // once for an address.
    EXPECT_EQ(message, "Device Driver already registered for IP address : 127.0.0.1");
}

TEST_F(DanteDeviceNet, AHostNameIsHandedToTheProtocolThatReachesItAndToTheDriverManagerThatRefusesIt)
{
    auto dante = device<XDanteDevice>(C_firstDeviceID);
    // Replaces the numeric address that the helper has set, before anything is pushed.
    ASSERT_TRUE(dante->XsetControlDeviceID("localhost"));
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    bool result = false;
    std::thread push([&] { result = dante->XpushProjectToPhysicalDevice(pushed, false, false, message); });
    const int connection = peer.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 3), "HI\r");
    push.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(message, "");

    auto driver = luaDriver(std::string(C_prelude) + "function LuaDriverInitialization(pid, ip, params) report('started', ip) end\n",
                            static_cast<unsigned int>(C_luaDeviceID), "DanteNetDriver");
    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XreplaceDefinition(C_luaDeviceID, driver.get()));
    driver.release();
    auto lua = device<XDanteLuaDevice>(C_luaDeviceID);
    ASSERT_TRUE(lua->XsetControlDeviceID("localhost"));
    EXPECT_FALSE(lua->XpushProjectToPhysicalDevice(pushed, false, false, message));
    // No driver was started in this test, yet the refusal has the same wording as for an address
    // in use. The null processor checked next shows that nothing was registered under the name.
    EXPECT_EQ(message, "Device Driver already registered for IP address : localhost");
    EXPECT_EQ(XLuaDeviceDriverManager::XgetInstance()->XgetSharedDeviceDriverProcessor("localhost"), nullptr);
}

/** Dante devices in a project, made by the engine's own factory rows (Dante device IDs). */
class DanteProjectNet : public CardDeviceTest
{
protected:
    void SetUp() override
    {
        // No scoped rows here: the engine's own registration has to come first, as the project and
        // both devices are created through it.
        XregisterEngineObjects();
        for (const char* row : { R"(<DEFINITION ID="1500001" NAME="FIRST_P" DESC="First" CTL_MAP="TRUE" CTL_PCOL="2000501"/>)",
                                 R"(<DEFINITION ID="1500002" NAME="SECOND_P" DESC="Second" MASTER_IO_CARD="CARD_CUSTOM_MASTER"
                                      CTL_MAP="TRUE" CTL_PCOL="2000502"/>)" })
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
        for (unsigned int id : { C_firstProtocolID, C_secondProtocolID })
            held.push_back(std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_GenericProtocol,
                                                              static_cast<OrvaneObjectID>(id), protocol(id, peer.port())));
        service = XGenericDSPService::XgetInstance();
        service->XstartClient();
        service->XstartService();
        project = make<XProjectContainer>(130001);
        ASSERT_NE(project, nullptr);
    }
    void TearDown() override
    {
        // The project goes while the service is still running, and a project the test has already
        // reset does no harm. The service needs no null check because SetUp assigns it before its
        // only ASSERT.
        project.reset();
        service->XstopService();
        service->XstopClient();
    }

    // Creates a device with the project as parent, sets its address and only then adds it as a
    // child. The caller gets a plain pointer that is not its to delete, or null after a recorded
    // failure.
    XDanteDevice* add(OrvaneObjectID id, XPhysicalDevice* physical)
    {
        auto* device = dynamic_cast<XDanteDevice*>(XBaseObject::XcreateObject(id, project.get(), physical));
        EXPECT_NE(device, nullptr);
        if (device != nullptr)
        {
            EXPECT_TRUE(device->XsetControlDeviceID(C_host));
            project->XaddChild(device);
        }
        return device;
    }

    RawListener peer;
    XGenericDSPService* service = nullptr;
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::unique_ptr<XProjectContainer> project;
};

TEST_F(DanteProjectNet, AProjectPushThatFailsStillUnmutesTheChannelsItMuted)
{
    auto proxy = recordingDanteProxy();
    auto held = makeMessageLocked<XDantePhysicalDevice>(proxy.get());
    XDantePhysicalDevice& dante = *held;
    // Added first and without a physical device, it takes the address with the first protocol, so
    // the second device's protocol is the one refused.
    add(1500001, nullptr);
    auto* second = add(1500002, &dante);
    // Two outputs and no inputs, so two of the proxy's three transmit channels are muted.
    ASSERT_TRUE(second->XsetNumOfDanteInputOutput(0, 0, 2));

    std::vector<XProjectDeviceStep> steps;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(project->XcompileProjectDevices(steps, status, message));
    ASSERT_EQ(steps.size(), 2u);
    juce::Array<XPhysicalDevice*> pushed;
    // Here the project push itself runs the muting and unmuting steps around the devices, which
    // the test of a single device calls by hand.
    EXPECT_FALSE(project->XpushProjectDevices(steps, true, pushed, status, message));
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(236)) + C_host);
    EXPECT_THAT(proxy->calls, ElementsAre("mute 0 on", "mute 1 on", "mute 0 off", "mute 1 off"));
    // The project is a fixture member and would outlive the local physical device and proxy that
    // its second device refers to, so it is destroyed before they go out of scope.
    project.reset();
}
} // namespace
