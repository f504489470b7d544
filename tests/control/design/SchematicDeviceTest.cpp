// What a DSP schematic asks of the design device that owns it: the IO-buffer maxima and the
// processor through the device's definition, and the phantom budget of own-family devices.
#include "../compilable/DSPFixtureLibrary.h"
#include "../model/ModelTestSupport.h"

#include "definitions/XDefinitionLookup.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "design/XBaseDevice.h"
#include "design/XDravikDSPDevice.h"
#include "registry/XPhysicalDevice.h"

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_device = 245101;
constexpr OrvaneObjectID C_undefinedDevice = 245102;

/** The fixture processor found by name while a device definition loads. */
class ScopedLookup
{
public:
    ScopedLookup() { XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance()); }
    ~ScopedLookup() { XDefinitionLookup::XsetCurrent(nullptr); }
};

std::unique_ptr<XObjectDefinition> deviceDefinition()
{
    auto definition = std::make_unique<XDravikDeviceDefinition>();
    const auto element = parsed("<DEFINITION ID=\"245101\" NAME=\"TEST_PH\" DESC=\"Phantom\" PROCESSOR=\"SHARC_2C\" MAX_PHANTOM=\"8\"/>");
    EXPECT_EQ(definition->XloadXML(element.get()), 245101u);
    return definition;
}

class SchematicDeviceTest : public ModelTest
{
protected:
    SchematicDeviceTest() { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~SchematicDeviceTest() override { XObjectFactory::XremoveRows(rows); }

    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_device, C_undefinedDevice) };
    ScopedDSPFixtureLibrary library;
    ScopedLookup lookup;
    ScopedDefinition definition { OrvaneDefintionLibraryType_DravikDevice, C_device, deviceDefinition() };
};
} // namespace

TEST_F(SchematicDeviceTest, MaximaProcessorAndPhantomComeFromTheDefinition)
{
    auto device = make<XDravikDSPDevice>(C_device);
    ASSERT_NE(device, nullptr);
    const XSchematicDevice& asked = *device;

    EXPECT_EQ(asked.XgetDeviceMaxAudioIO(), 64);
    EXPECT_EQ(asked.XgetDeviceMaxNetworkAudioIO(), 32);
    EXPECT_EQ(asked.XgetDeviceMaxLogicIO(), 16);
    EXPECT_EQ(asked.XgetDeviceMaxControlIO(), 8);
    EXPECT_EQ(asked.XgetDeviceMaxTriggerIO(), 4);
    EXPECT_EQ(asked.XgetDeviceMaxReservedIO(), 2);
    EXPECT_EQ(asked.XgetDevicePhysicalProcessorName(), "SHARC_2C");
    EXPECT_EQ(asked.XgetDeviceMaxPhantom(), 8);
}

TEST_F(SchematicDeviceTest, WithoutADefinitionEveryAnswerIsEmpty)
{
    auto device = make<XDravikDSPDevice>(C_undefinedDevice);
    ASSERT_NE(device, nullptr);
    const XSchematicDevice& asked = *device;
    EXPECT_EQ(asked.XgetDeviceMaxAudioIO(), 0);
    EXPECT_EQ(asked.XgetDeviceMaxPhantom(), 0);
    EXPECT_EQ(asked.XgetDevicePhysicalProcessorName(), "");
}
