// What a DSP schematic asks of the design device that owns it: the IO-buffer maxima and the
// processor through the device's definition, each family through its own kind of definition
// (the Cantorelle devices through none), and the phantom budget of own-family devices.
#include "../compilable/DSPFixtureLibrary.h"
#include "../model/ModelTestSupport.h"

#include "definitions/XDefinitionLookup.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "design/XBaseDevice.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "design/XCantorelleDSPDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XQuorrelDevice.h"
#include "registry/XPhysicalDevice.h"

using namespace dravik::test;

namespace
{
// The numbers matter as well as the names: a factory row below takes a first and a last id, so
// 245102 lies inside the row from 245101 to 245103 and is made as an XDravikDSPDevice, although no
// definition is held for it.
constexpr OrvaneObjectID C_device = 245101;
constexpr OrvaneObjectID C_undefinedDevice = 245102;
// A card-based device, a console and a Cantorelle device, each with either kind of definition.
constexpr OrvaneObjectID C_cardWithOlder = 245103;
constexpr OrvaneObjectID C_consoleWithOlder = 245104;
constexpr OrvaneObjectID C_consoleWithOwn = 245105;
constexpr OrvaneObjectID C_cantorelleWithOwn = 245106;
constexpr OrvaneObjectID C_cantorelleWithOlder = 245107;

/** The fixture processor found by name while a device definition loads. */
class ScopedLookup
{
public:
    // The lookup is one process-wide pointer. It has to be set before a definition with a
    // PROCESSOR name is loaded, since that name is looked up during XloadXML.
    ScopedLookup() { XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance()); }
    // Cleared again so that a later test does not resolve names through a lookup it did not set.
    ~ScopedLookup() { XDefinitionLookup::XsetCurrent(nullptr); }
};

/** An own-family device definition of the fixture processor (names are unique in a library). */
std::unique_ptr<XObjectDefinition> deviceDefinition(const std::string& name = "TEST_PH")
{
    auto definition = std::make_unique<XDravikDeviceDefinition>();
    // The ID in the element stays 245101 whichever device the definition is held for; the id that
    // counts for a device is the one passed to ScopedDefinition. The element gives no IO counts,
    // only the processor and the phantom maximum.
    const auto element = parsed("<DEFINITION ID=\"245101\" NAME=\"" + name + "\" DESC=\"Phantom\" PROCESSOR=\"SHARC_2C\" MAX_PHANTOM=\"8\"/>");
    EXPECT_EQ(definition->XloadXML(element.get()), 245101u);
    return definition;
}

/** An older-family device definition with its own IO counts and processor. */
std::unique_ptr<XObjectDefinition> olderDefinition(const std::string& name)
{
    auto definition = std::make_unique<XPellanorDeviceDefinition>();
    // The four counts differ from those of the fixture processor (48 against 64, 24 against 32),
    // so a value read from the wrong definition shows up in the comparison.
    const auto element = parsed("<DEFINITION ID=\"245103\" NAME=\"" + name + "\" DESC=\"Older\" PROCESSOR=\"ADSP_21\" MAX_IO=\"48\" "
                                "MAX_NETWORK_IO=\"24\" MAX_LOGIC_IO=\"12\" MAX_RESERVED_IO=\"6\"/>");
    EXPECT_EQ(definition->XloadXML(element.get()), 245103u);
    return definition;
}

// Member order carries the setup: the library comes first, then the lookup into it, then the
// definition, whose processor name needs both. Destruction runs the other way, so the definition
// goes while lookup and library still stand.
class SchematicDeviceTest : public ModelTest
{
protected:
    // The constructor body runs after the members are built. EXPECT is used because an ASSERT
    // returns from its function, which a constructor does not allow.
    SchematicDeviceTest() { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~SchematicDeviceTest() override { XObjectFactory::XremoveRows(rows); }

    std::vector<XObjectFactoryRow> rows {
        XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_device, C_cardWithOlder),
        XObjectFactory::XclassRowWithData<XQuorrelDevice, XPhysicalDevice>(C_consoleWithOlder, C_consoleWithOwn),
        XObjectFactory::XclassRowWithData<XCantorelleDSPDevice, XPhysicalDevice>(C_cantorelleWithOwn, C_cantorelleWithOlder)
    };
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

    // These six counts are absent from the device definition's element; they come from the
    // processor it names. The phantom maximum of 8 is the definition's own MAX_PHANTOM.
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
    // The factory makes the device even though its definition is missing, so the zeros and the
    // empty name below are answers of a live object.
    auto device = make<XDravikDSPDevice>(C_undefinedDevice);
    ASSERT_NE(device, nullptr);
    const XSchematicDevice& asked = *device;
    EXPECT_EQ(asked.XgetDeviceMaxAudioIO(), 0);
    EXPECT_EQ(asked.XgetDeviceMaxPhantom(), 0);
    EXPECT_EQ(asked.XgetDevicePhysicalProcessorName(), "");
}

TEST_F(SchematicDeviceTest, EachFamilyAnswersFromItsOwnKindOfDefinitionAndTheCantorelleDevicesFromNone)
{
    // The fixture already holds the definition of C_device. These five stay held until the test
    // ends, which covers the whole loop.
    const ScopedDefinition held[] = {
        { OrvaneDefintionLibraryType_PellanorDevice, C_cardWithOlder, olderDefinition("OLD_CARD") },
        { OrvaneDefintionLibraryType_PellanorDevice, C_consoleWithOlder, olderDefinition("OLD_CONSOLE") },
        { OrvaneDefintionLibraryType_DravikDevice, C_consoleWithOwn, deviceDefinition("OWN_CONSOLE") },
        { OrvaneDefintionLibraryType_DravikDevice, C_cantorelleWithOwn, deviceDefinition("OWN_CANTORELLE") },
        { OrvaneDefintionLibraryType_PellanorDevice, C_cantorelleWithOlder, olderDefinition("OLD_CANTORELLE") },
    };
    struct Case
    {
        const char* what;
        OrvaneObjectID id;
        std::uint16_t audio, network, logic, control, trigger, reserved;
        const char* processor;
    };
    // A row of zeros means that the device holds a definition of a kind its class does not read.
    // C_cardWithOlder, for instance, holds MAX_IO 48 and still answers 0, because the card-based
    // class reads the own-family kind.
    const Case cases[] = {
        { "card-based device, own definition", C_device, 64, 32, 16, 8, 4, 2, "SHARC_2C" },
        { "card-based device, older definition", C_cardWithOlder, 0, 0, 0, 0, 0, 0, "" },
        // The older definition has no control or trigger ranges.
        { "console, older definition", C_consoleWithOlder, 48, 24, 12, 0, 0, 6, "ADSP_21" },
        { "console, own definition", C_consoleWithOwn, 0, 0, 0, 0, 0, 0, "" },
        { "Cantorelle device, own definition", C_cantorelleWithOwn, 0, 0, 0, 0, 0, 0, "" },
        { "Cantorelle device, older definition", C_cantorelleWithOlder, 0, 0, 0, 0, 0, 0, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases span three classes, so the object is made as the common base and then cast
        // across to the schematic's interface.
        auto device = make<XBaseObject>(c.id);
        ASSERT_NE(device, nullptr);
        const auto* asked = dynamic_cast<const XSchematicDevice*>(device.get());
        ASSERT_NE(asked, nullptr);
        // Shows that a definition was found. Without this check the zero rows would also pass for
        // a device whose definition had failed to load.
        ASSERT_NE(dynamic_cast<XComponent*>(device.get())->XgetObjectDefinitionCache(), nullptr);
        EXPECT_EQ(asked->XgetDeviceMaxAudioIO(), c.audio);
        EXPECT_EQ(asked->XgetDeviceMaxNetworkAudioIO(), c.network);
        EXPECT_EQ(asked->XgetDeviceMaxLogicIO(), c.logic);
        EXPECT_EQ(asked->XgetDeviceMaxControlIO(), c.control);
        EXPECT_EQ(asked->XgetDeviceMaxTriggerIO(), c.trigger);
        EXPECT_EQ(asked->XgetDeviceMaxReservedIO(), c.reserved);
        EXPECT_EQ(asked->XgetDevicePhysicalProcessorName(), c.processor);
    }
}
