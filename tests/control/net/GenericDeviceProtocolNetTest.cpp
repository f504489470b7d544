// A generic-protocol device of a project reaches its device through the service of described
// protocols: the address the project file gives it and the protocol its definition names
// register with the service, whose start-up message reaches a peer on loopback; a second
// device of the model there shares it, one of another protocol there is refused with the
// service's message.
#include "../model/ModelTestSupport.h"
#include "ClientPoolTestSupport.h"
#include "NetTestSupport.h"
#include "generic/net/GenericServiceTestSupport.h"

#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLiteral.h"
#include "design/XGenericDevice.h"
#include "generic/XGenericDSPService.h"
#include "project/XProjectObjects.h"

#include <gmock/gmock.h>

#include <thread>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_genericDevice = 701004;
constexpr OrvaneObjectID C_otherGenericDevice = 701006;
constexpr unsigned int C_protocolID = 2000101;
constexpr unsigned int C_otherProtocolID = 2000102;

/** A TCP protocol that greets the device with "HELLO" and a carriage return. */
std::unique_ptr<XGenericProtocolDefinition> greetingProtocol(unsigned int id, int port)
{
    const std::string xml = "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"Camera protocol " + std::to_string(id) + "\" TRANSPORT=\"0\" REMOTE_PORT=\""
                            + std::to_string(port)
                            + "\" TCP_KEEP=\"TRUE\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\">"
                              "<TCP_START_MESSAGE><OUT_MESSAGE MESSAGE_ID=\"1\"/></TCP_START_MESSAGE>"
                              "<MSG ID=\"1\"><FIELD ID=\"0\" DEFINED_V=\"HELLO\" FIELD_D_TYPE=\"30\" WIDTH=\"5\"/>"
                              "<FIELD ID=\"1\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG></DEFINITION>";
    const auto element = juce::parseXML(juce::String(xml));
    auto definition = std::make_unique<XGenericProtocolDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), id);
    return definition;
}

/** A generic device model controlled through its address with the protocol. */
std::unique_ptr<XObjectDefinition> deviceDefinition(OrvaneObjectID id, unsigned int protocolID)
{
    const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"CAMERA_" + std::to_string(id)
                                + "\" DESC=\"Camera\" CTL_MAP=\"TRUE\" CTL_PCOL=\"" + std::to_string(protocolID) + "\"/>");
    auto definition = std::make_unique<XDravikDeviceDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
    return definition;
}

class GenericDeviceProtocolNetTest : public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        XregisterEngineObjects();
        for (unsigned int protocol : { C_protocolID, C_otherProtocolID })
            held.push_back(std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_GenericProtocol, protocol,
                                                              greetingProtocol(protocol, peer.port())));
        held.push_back(std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DravikDevice, C_genericDevice,
                                                          deviceDefinition(C_genericDevice, C_protocolID)));
        held.push_back(std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DravikDevice, C_otherGenericDevice,
                                                          deviceDefinition(C_otherGenericDevice, C_otherProtocolID)));
        service = std::make_unique<XGenericDSPService>();
        ASSERT_TRUE(startTestService(*service));
    }
    void TearDown() override
    {
        stopTestService(*service);
        service.reset();
        held.clear();
        SteppedTickTest::TearDown();
    }

    /** The device of a project fragment. */
    static std::unique_ptr<XGenericDevice> loadedDevice(const std::string& text)
    {
        const auto element = parsed(text);
        auto device = element != nullptr ? make<XGenericDevice>(static_cast<OrvaneObjectID>(element->getIntAttribute("DEF_ID")))
                                         : nullptr;
        if (device == nullptr || element == nullptr || ! device->XloadXML(element.get()))
            return nullptr;
        return device;
    }

    /** Registers the device's protocol for its address, as the engine does for a device it drives. */
    bool registerDevice(XGenericDevice& device, juce::String& message)
    {
        auto* protocol = dynamic_cast<XGenericProtocolDefinition*>(
            XDefinitionLibraryManager::XgetInstance()->XgetDefinition(static_cast<unsigned int>(device.XgetControlProtocolID())));
        return protocol != nullptr
               && service->XregisterGenericProtocolProcessing(device.XgetControlDeviceIP(), &protocol->XgetProtocolDescription(),
                                                              device.XgetGenericControlDeviceParameter(), message);
    }

    RawListener peer;
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::unique_ptr<XGenericDSPService> service;
};
} // namespace

TEST_F(GenericDeviceProtocolNetTest, TheDevicesAddressAndProtocolReachItsPeerAndAnotherProtocolThereIsRefused)
{
    auto device = loadedDevice("<GENERIC_DEVICE DEF_ID=\"701004\" COMP_ID=\"4\" NAME=\"Camera\" MAPPED_CONTROL_IP=\"127.0.0.1\"/>");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XisSupportControlMapping());
    EXPECT_EQ(device->XgetControlMappedDeviceID(), 0x0F0000007F000001ULL);

    juce::String message;
    bool registered = false;
    std::thread registration([&] { registered = registerDevice(*device, message); });
    const int connection = peer.accept();
    const std::string greeting = connection >= 0 ? RawListener::read(connection, 6) : std::string();
    registration.join();
    ASSERT_GE(connection, 0);
    EXPECT_TRUE(registered) << message;
    EXPECT_EQ(greeting, "HELLO\r");

    // Another device of the model at the address shares the registration.
    auto same = loadedDevice("<GENERIC_DEVICE DEF_ID=\"701004\" COMP_ID=\"5\" NAME=\"Camera 2\" MAPPED_CONTROL_IP=\"127.0.0.1\"/>");
    ASSERT_NE(same, nullptr);
    const int lists = service->XgetNumberOfProcessingLists();
    EXPECT_TRUE(registerDevice(*same, message)) << message;
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), lists);

    // A device of another protocol at the same address and port is refused, and told where.
    auto other = loadedDevice("<GENERIC_DEVICE DEF_ID=\"701006\" COMP_ID=\"6\" NAME=\"Recorder\" MAPPED_CONTROL_IP=\"127.0.0.1\"/>");
    ASSERT_NE(other, nullptr);
    juce::String refused;
    capturedLog([&] { EXPECT_FALSE(registerDevice(*other, refused)); });
    EXPECT_EQ(refused, XLiteral::XgetString(static_cast<XLiteralID>(236)) + "127.0.0.1");
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), lists);
}
