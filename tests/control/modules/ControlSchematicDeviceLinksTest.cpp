// What the control schematic tells the project and the device that runs it about the devices its
// IO modules address: the protocols and Lua drivers to install (each once), one entry per device
// address for the controller's registrations, the driver IDs that follow a re-installed driver,
// the values read back from the device, and the blocks' parameters in the device's netlist with
// the limit that stopped them.
#include "CompileSchematicKit.h"
#include "ControlSchematicTestSupport.h"

#include "compilable/XDeviceParameterValues.h"
#include "foundation/XLiteral.h"
#include "image/XDSPDravikNetlist.h"
#include "modules/XCTLIOModules.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;

namespace
{
juce::String literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

class ControlSchematicDeviceLinksTest : public ModelTest
{
protected:
    /** An IO module of the kind bound to a parameter of a described protocol (or a Lua driver)
        of the device with that component ID and address. */
    XCTLIOModuleComponent* genericModule(OrvaneObjectID kind, unsigned short device, const juce::String& address, unsigned int protocol)
    {
        XDSPGenericParameterID parameter;
        parameter.XsetDeviceProjectPermID(device);
        parameter.XsetDeviceIPAddress(address);
        bool changed = false;
        parameter.XsetProtocolID(protocol, changed);
        return bind(kind, parameter);
    }

    XCTLIOModuleComponent* ownFamilyModule(unsigned short device)
    {
        XDSPOrvaneParameterID parameter;
        parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        parameter.XsetDeviceProjectPermID(device);
        return bind(800001, parameter);
    }

    XCTLIOModuleComponent* bind(OrvaneObjectID kind, const XDSPParameterID& parameter)
    {
        auto* module = dynamic_cast<XCTLIOModuleComponent*>(addControlBlock(*schematic, kind, 1));
        EXPECT_NE(module, nullptr);
        if (module != nullptr)
            EXPECT_TRUE(module->XaddDSPParameter(&parameter));
        return module;
    }

    static const XDSPGenericParameterID* genericOf(const XCTLIOModuleComponent* module)
    {
        return dynamic_cast<const XDSPGenericParameterID*>(module->XgetDSPParameterID());
    }

    /** Blocks of each kind in an order that is neither by device nor by protocol: a constant,
        devices 8, own-family 7, 9, 8 again under another protocol, and 10 on the first
        protocol. */
    void buildMixedSchematic()
    {
        ASSERT_NE(addControlBlock(*schematic, 800300, 1), nullptr);
        modules.add(genericModule(800001, 8, "10.0.0.8", 4000012));
        modules.add(ownFamilyModule(7));
        modules.add(genericModule(800006, 9, "10.0.0.9", 4000020));
        modules.add(genericModule(800000, 8, "10.0.0.8", 4000030));
        modules.add(genericModule(800001, 10, "10.0.0.10", 4000012));
        ASSERT_FALSE(modules.contains(nullptr));
    }

    ScopedControlEngineObjects engine;
    std::unique_ptr<XControlSchematicContainer> schematic = makeSchematic();
    juce::Array<XCTLIOModuleComponent*> modules;
};

using OneList = std::function<void(const XControlSchematicContainer&, juce::Array<OrvaneObjectID>&)>;
using ThreeLists = std::function<void(XControlSchematicContainer&, juce::StringArray&, juce::Array<OrvaneObjectID>&,
                                      juce::Array<XDeviceGenericParameterID*>&)>;

struct ListingCase
{
    const char* name;
    OneList ids;
    ThreeLists devices;
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.name;
}

const ListingCase C_listings[] = {
    { "GenericProtocols",
      [](const XControlSchematicContainer& s, juce::Array<OrvaneObjectID>& ids) { s.XdetermineGenericProtocol(ids); },
      [](XControlSchematicContainer& s, juce::StringArray& a, juce::Array<OrvaneObjectID>& i, juce::Array<XDeviceGenericParameterID*>& d) {
          s.XdetermineGenericProtocol(a, i, d);
      } },
    { "LuaDrivers",
      [](const XControlSchematicContainer& s, juce::Array<OrvaneObjectID>& ids) { s.XdetermineLuaDriverProtocol(ids); },
      [](XControlSchematicContainer& s, juce::StringArray& a, juce::Array<OrvaneObjectID>& i, juce::Array<XDeviceGenericParameterID*>& d) {
          s.XdetermineLuaDriverProtocol(a, i, d);
      } },
};

class ControlSchematicListing : public ControlSchematicDeviceLinksTest, public testing::WithParamInterface<ListingCase>
{
};

TEST_P(ControlSchematicListing, EveryProtocolOnceAndOneEntryPerDeviceAddressInChildOrder)
{
    buildMixedSchematic();

    // What the list held before stays first and is not repeated.
    juce::Array<OrvaneObjectID> ids { 4000020 };
    GetParam().ids(*schematic, ids);
    EXPECT_EQ(ids, (juce::Array<OrvaneObjectID> { 4000020, 4000012, 4000030 }));

    // Device 9's address is listed already: it is not added again; device 8's second module
    // (another protocol on the same address) loses to its first.
    juce::StringArray addresses { "10.0.0.9" };
    juce::Array<OrvaneObjectID> protocols { 4000020 };
    juce::Array<XDeviceGenericParameterID*> devices { nullptr };
    GetParam().devices(*schematic, addresses, protocols, devices);
    EXPECT_EQ(addresses, (juce::StringArray { "10.0.0.9", "10.0.0.8", "10.0.0.10" }));
    EXPECT_EQ(protocols, (juce::Array<OrvaneObjectID> { 4000020, 4000012, 4000012 }));
    ASSERT_EQ(devices.size(), 3);
    // The entries are the modules' own parameters, so the registration sees their attributes.
    EXPECT_EQ(devices[1], static_cast<const XDeviceGenericParameterID*>(genericOf(modules[0])));
    EXPECT_EQ(devices[2], static_cast<const XDeviceGenericParameterID*>(genericOf(modules[4])));
}

TEST_P(ControlSchematicListing, ASchematicWithoutDescribedProtocolsListsNothing)
{
    ASSERT_NE(addControlBlock(*schematic, 800300, 1), nullptr);
    ASSERT_NE(ownFamilyModule(7), nullptr);

    juce::Array<OrvaneObjectID> ids;
    GetParam().ids(*schematic, ids);
    EXPECT_TRUE(ids.isEmpty());
    juce::StringArray addresses;
    juce::Array<XDeviceGenericParameterID*> devices;
    GetParam().devices(*schematic, addresses, ids, devices);
    EXPECT_TRUE(addresses.isEmpty());
    EXPECT_TRUE(devices.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothNames, ControlSchematicListing, testing::ValuesIn(C_listings),
                         [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST_F(ControlSchematicDeviceLinksTest, ModulesOfARemappedDeviceFollowItsDriverAndTheInstalledListWithThem)
{
    buildMixedSchematic();
    juce::HashMap<short, int> drivers;
    drivers.set(8, 4500010);
    drivers.set(7, 4500011); // an own-family device has no driver: nothing changes
    drivers.set(11, 4500012); // a device no module addresses
    schematic->XupdateUIObjectLuaDriverIDFromDeviceID(drivers);

    EXPECT_EQ(genericOf(modules[0])->XgetProtocolID(), 4500010u);
    EXPECT_EQ(genericOf(modules[3])->XgetProtocolID(), 4500010u);
    EXPECT_EQ(genericOf(modules[2])->XgetProtocolID(), 4000020u);
    EXPECT_EQ(genericOf(modules[4])->XgetProtocolID(), 4000012u);

    juce::Array<OrvaneObjectID> ids;
    schematic->XdetermineLuaDriverProtocol(ids);
    EXPECT_EQ(ids, (juce::Array<OrvaneObjectID> { 4500010, 4000020, 4000012 }));
}

/** A device's parameter values: 42 for every parameter of one device; records what it is asked. */
class FakeDeviceValues : public XDeviceParameterValueSource
{
public:
    bool XgetExistingParameterValue(std::uint64_t deviceID, XDSPParameterID* key, juce::var& value) override
    {
        auto* own = dynamic_cast<XDSPOrvaneParameterID*>(key);
        if (own == nullptr)
            return false;
        asked.push_back({ deviceID, own->XgetModulePermID(), own->XgetDSPModType(), own->XgetDSPChannelID(), own->XgetDSPAuxID(),
                          own->XgetDSPParamID() });
        if (deviceID != C_device)
            return false;
        value = 42;
        return true;
    }

    struct Asked
    {
        std::uint64_t device;
        int module, type, channel, aux, param;
    };
    static constexpr std::uint64_t C_device = 0x020000000077ULL;
    std::vector<Asked> asked;
};

class ScopedValueSource
{
public:
    explicit ScopedValueSource(XDeviceParameterValueSource* source) : previous(XDeviceParameterValueSource::XgetSource())
    {
        XDeviceParameterValueSource::XsetSource(source);
    }
    ~ScopedValueSource() { XDeviceParameterValueSource::XsetSource(previous); }

private:
    XDeviceParameterValueSource* previous;
};

TEST_F(ControlSchematicDeviceLinksTest, EveryBlockTakesTheValuesTheDeviceHolds)
{
    auto* first = addControlBlock(*schematic, 800300, 1);
    auto* second = addControlBlock(*schematic, 800300, 1);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    FakeDeviceValues device;
    ScopedValueSource source(&device);

    EXPECT_TRUE(schematic->XsetCurrentValueFromPhysicalDevice(FakeDeviceValues::C_device));

    // Each block was asked under its own component ID, in child order, for that device.
    ASSERT_FALSE(device.asked.empty());
    EXPECT_EQ(device.asked.front().module, first->XgetComponentID());
    EXPECT_EQ(device.asked.back().module, second->XgetComponentID());
    for (const auto& asked : device.asked)
        EXPECT_EQ(asked.device, FakeDeviceValues::C_device);
    for (auto* block : { first, second })
        for (const auto& asked : device.asked)
            if (asked.module == block->XgetComponentID())
            {
                juce::var value;
                EXPECT_TRUE(block->XgetCurrentValue(static_cast<unsigned char>(asked.type), static_cast<unsigned char>(asked.channel),
                                                    static_cast<unsigned char>(asked.aux), static_cast<unsigned char>(asked.param), value));
                EXPECT_EQ(value, juce::var(42));
            }
}

struct NetlistCase
{
    const char* name;
    unsigned int parameters, meters;
    bool withNetlist;
    std::string logLine;
    std::function<juce::String()> message;
};

void PrintTo(const NetlistCase& c, std::ostream* os)
{
    *os << c.name;
}

const NetlistCase C_netlistCases[] = {
    // The block takes one more parameter (or meter) at its own limit and stops at the next: the
    // message gives the count as the block left it.
    { "ParameterLimit", 16384, 0, true, "XControlSchematicContainer::XgenerateNetlistParam: Parameter count exceed system limit. Count is:16385",
      [] { return literal(65) + "16385\n" + literal(164) + "100\n"; } },
    { "MeterLimit", 0, 2048, true, "XControlSchematicContainer::XgenerateNetlistParam: Meter count exceed system limit. Count is:2049",
      [] { return literal(66) + "2049\n" + literal(164) + "90\n"; } },
    { "NoNetlist", 0, 0, false, "XControlSchematicContainer::XgenerateNetlistParam: Unknown compile error!",
      [] { return literal(71) + "SCH0006\n"; } },
};

class ControlNetlistLimit : public ControlSchematicDeviceLinksTest, public testing::WithParamInterface<NetlistCase>
{
};

TEST_P(ControlNetlistLimit, TheFirstRefusingBlockStopsTheNetlistWithItsReason)
{
    const NetlistCase& c = GetParam();
    ASSERT_NE(addControlBlock(*schematic, 800300, 1), nullptr);
    ASSERT_NE(addControlBlock(*schematic, 800300, 1), nullptr);
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 2);
    unsigned int parameters = c.parameters, meters = c.meters;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message = "before\n";
    bool result = true;
    const auto lines = capturedLog([&] {
        result = schematic->XgenerateNetlistParam(parameters, meters, 100, 90, c.withNetlist ? &netlist : nullptr, status, message);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_EQ(message, "before\n" + c.message());
    EXPECT_THAT(lines, Contains(errorLine(c.logLine)));
}

INSTANTIATE_TEST_SUITE_P(Reasons, ControlNetlistLimit, testing::ValuesIn(C_netlistCases),
                         [](const testing::TestParamInfo<NetlistCase>& info) { return std::string(info.param.name); });

TEST_F(ControlSchematicDeviceLinksTest, EveryBlocksParametersReachTheNetlistAndAreCounted)
{
    const auto counted = [&](unsigned int& parameters, unsigned int& meters) {
        XDSPDravikNetlist netlist;
        netlist.XinitializeNetlistHeader(1, 2);
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message;
        EXPECT_TRUE(schematic->XgenerateNetlistParam(parameters, meters, 100, 100, &netlist, status, message));
        EXPECT_EQ(status, OrvaneResultStatus_None);
        EXPECT_EQ(message, "");
    };
    ASSERT_NE(addControlBlock(*schematic, 800300, 1), nullptr);
    unsigned int oneBlock = 0, oneBlockMeters = 0;
    counted(oneBlock, oneBlockMeters);
    ASSERT_GT(oneBlock, 0u);

    // A second block of the same kind adds as much again, to what the counts held before.
    ASSERT_NE(addControlBlock(*schematic, 800300, 1), nullptr);
    unsigned int parameters = 5, meters = 1;
    counted(parameters, meters);
    EXPECT_EQ(parameters, 5u + 2 * oneBlock);
    EXPECT_EQ(meters, 1u + 2 * oneBlockMeters);
}
} // namespace
