// The card-based design device as the project sees it without a physical device: the mapping
// attributes of its element, the control address, the compile without a mapping, the
// manufacturer and model properties, the Dante output labels and the bill of materials.
#include "CardDeviceTestSupport.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XSchematicContainer.h"
#include "design/XDravikDSPDevice.h"
#include "foundation/XLiteral.h"
#include "project/XSystemIO.h"
#include "registry/XDantePhysicalDevice.h"
#include "registry/XPhysicalDeviceManager.h"

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_makerDeviceID = 7100311;      // a maker's own device, configuration mapping
constexpr OrvaneObjectID C_unknownMakerDeviceID = 7100312; // "Unknown" maker, control mapping
constexpr OrvaneObjectID C_dspDeviceID = 7100313;           // a platform DSP device with slots and Dante option
constexpr OrvaneObjectID C_fixedDSPDeviceID = 7100314;      // the same of fixed architecture

const char* const C_mappingRows[] = {
    R"(<DEFINITION ID="7100311" NAME="MAKER_DEV" DESC="Maker device" MANUFACTURER="Maker" CONF_MAP="TRUE" IMAGE="maker_png"/>)",
    R"(<DEFINITION ID="7100312" NAME="OTHER_DEV" DESC="Other device" MANUFACTURER="Unknown" CTL_MAP="TRUE"/>)",
    R"(<DEFINITION ID="7100313" NAME="DSP_DEV" DESC="DSP device" IOCARD_CONFIGURABLE="TRUE" IOCARD_MAX="4"
         SLOT_TYPE="AIN4 AOUT4_96" DANTE_OPTION_AVAILABLE="TRUE" DANTE_TYPE="D&amp;8"/>)",
    R"(<DEFINITION ID="7100314" NAME="FIXED_DSP" DESC="Fixed DSP" FIXED_ARCHI="TRUE" IOCARD_CONFIGURABLE="TRUE" IOCARD_MAX="4"
         SLOT_TYPE="AIN4 AOUT4_96" DANTE_OPTION_AVAILABLE="TRUE" DANTE_TYPE="D&amp;8"/>)",
};

class DesignDeviceCardTest : public CardDeviceTest
{
protected:
    DesignDeviceCardTest()
    {
        for (const char* row : C_mappingRows)
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~DesignDeviceCardTest() override
    {
        XObjectFactory::XremoveRows(rows);
        XPhysicalDeviceManager::XclearInstance();
    }

    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::vector<XObjectFactoryRow> rows {
        XObjectFactory::XclassRowWithData<XTestCardDevice, XPhysicalDevice>(C_makerDeviceID, C_unknownMakerDeviceID),
        XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_dspDeviceID, C_fixedDSPDeviceID)
    };
};

struct LoadCase
{
    const char* name;
    const char* attributes;
    long long mappedID;
    std::uint64_t controlID;
    const char* controlIP;
};

class MappingAttributes : public DesignDeviceCardTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(MappingAttributes, LoadWithoutThePhysicalDeviceKeepsTheStoredMappingAndSavesItBack)
{
    const LoadCase& c = GetParam();
    const std::string text = std::string(R"(<DOC DEF_ID="1"><COMPONENT DEF_ID="7100311" COMP_ID="1" )") + c.attributes + "/></DOC>";
    ASSERT_TRUE(load(text)) << text;
    auto* device = block<XTestCardDevice>(1);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(device->XgetMappedDeviceID(), c.mappedID);
    EXPECT_EQ(device->XgetControlMappedDeviceID(), c.controlID);
    EXPECT_EQ(device->XgetControlDeviceIP(), c.controlIP);
    EXPECT_FALSE(device->XisDeviceMappedAndConnected());
    EXPECT_EQ(device->XgetMappedPhysicalDevice(), nullptr);
    // Loading marks nothing modified.
    EXPECT_FALSE(device->XisModified());

    const std::string saved = save();
    EXPECT_EQ(saved.find("MAPPED_DEVICE_ID") != std::string::npos, c.mappedID != 0) << saved;
    EXPECT_EQ(saved.find("MAPPED_CONTROL_IP") != std::string::npos, std::string(c.controlIP).size() > 0) << saved;
    ASSERT_TRUE(load(saved));
    EXPECT_EQ(save(), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingAttributes,
    testing::Values(LoadCase { "none", "", 0, 0, "" }, LoadCase { "zero", R"(MAPPED_DEVICE_ID="0")", 0, 0, "" },
                    LoadCase { "negative", R"(MAPPED_DEVICE_ID="-5")", -5, 0, "" },
                    LoadCase { "absent", R"(MAPPED_DEVICE_ID="1311768467463790320")", 1311768467463790320LL, 0, "" },
                    LoadCase { "address", R"(MAPPED_CONTROL_IP="192.168.1.20")", 0, 0x0F000000C0A80114ULL, "192.168.1.20" },
                    // Not an address: the text is kept and saved back, keyed by the pseudo ID of
                    // address 0.
                    LoadCase { "notAnAddress", R"(MAPPED_CONTROL_IP="10.0.0.256")", 0, 0x0F00000000000000ULL, "10.0.0.256" },
                    LoadCase { "hostName", R"(MAPPED_CONTROL_IP="projector.hall")", 0, 0x0F00000000000000ULL, "projector.hall" },
                    LoadCase { "markup", R"(MAPPED_CONTROL_IP="1.2.3.4&quot; X=&quot;&lt;&amp;")", 0, 0x0F00000000000000ULL,
                               "1.2.3.4\" X=\"<&" }),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(DesignDeviceCardTest, AControlTextThatIsNoAddressIsLoadedWithoutALineAndKept)
{
    const ScopedLogLevel warnings(XLOG_WARNING);
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(load(R"(<DOC DEF_ID="1"><COMPONENT DEF_ID="7100312" COMP_ID="1" MAPPED_CONTROL_IP="ten"/></DOC>)"));
    });
    // Nothing is said of the text (the fixture's own lines aside).
    EXPECT_THAT(lines, testing::Each(testing::Field(&LoggedLine::message, testing::Not(testing::HasSubstr("ten")))));
    auto* device = block<XTestCardDevice>(1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetControlDeviceIP(), "ten");
    EXPECT_EQ(device->XgetControlMappedDeviceID(), 0x0F00000000000000ULL);
    EXPECT_TRUE(device->XisDeviceControlIPSet());
    EXPECT_THAT(save(), testing::HasSubstr(" MAPPED_CONTROL_IP=\"ten\""));
}

struct AddressCase
{
    const char* text;
    std::uint64_t controlID;
};

class ControlAddress : public DesignDeviceCardTest, public testing::WithParamInterface<AddressCase>
{
};

TEST_P(ControlAddress, KeepsTheTextAndGivesAnAddressItsPseudoID)
{
    const AddressCase& c = GetParam();
    auto* device = addDevice(C_unknownMakerDeviceID, 1);
    ASSERT_TRUE(device->XsetControlDeviceID("10.0.0.5"));
    device->XpropagateChildModifiedState(false);
    ASSERT_FALSE(device->XisModified());

    EXPECT_TRUE(device->XsetControlDeviceID(c.text));
    EXPECT_EQ(device->XgetControlMappedDeviceID(), c.controlID);
    EXPECT_EQ(device->XgetControlDeviceIP(), c.text);
    EXPECT_EQ(device->XisDeviceControlIPSet(), std::string(c.text).size() > 0);
    EXPECT_TRUE(device->XisModified());
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlAddress,
                         testing::Values(AddressCase { "10.0.0.5", 0x0F0000000A000005ULL },
                                         AddressCase { "192.168.1.20", 0x0F000000C0A80114ULL },
                                         AddressCase { "255.255.255.255", 0x0F000000FFFFFFFFULL },
                                         // Any text that is no address, the empty one too: kept as typed,
                                         // keyed by the pseudo ID of address 0 (only a load without text
                                         // and the clearing give 0).
                                         AddressCase { "", 0x0F00000000000000ULL }, AddressCase { "10.0.0", 0x0F00000000000000ULL },
                                         AddressCase { "10.0.0.5.6", 0x0F00000000000000ULL },
                                         AddressCase { "host.example", 0x0F00000000000000ULL }));

// Texts that are no addresses, loaded or typed, share the pseudo ID of address 0 (as the text
// "0.0.0.0" has it), but each device compiles to a push toward its own text: the devices are
// told apart by what the push is given.
TEST_F(DesignDeviceCardTest, DevicesWhoseControlTextsAreNoAddressesEachCompileToTheirOwnText)
{
    ASSERT_TRUE(load(R"(<DOC DEF_ID="1"><COMPONENT DEF_ID="7100312" COMP_ID="1" MAPPED_CONTROL_IP="projector.hall"/>)"
                     R"(<COMPONENT DEF_ID="7100312" COMP_ID="2" MAPPED_CONTROL_IP="amp.hall"/></DOC>)"));
    std::vector<XTestCardDevice*> devices { block<XTestCardDevice>(1), block<XTestCardDevice>(2) };
    ASSERT_NE(devices[0], nullptr);
    ASSERT_NE(devices[1], nullptr);
    unsigned short componentID = 3;
    for (const char* text : { "10.0.0.256", "lobby", "0.0.0.0" })
    {
        auto* device = addDevice(C_unknownMakerDeviceID, componentID++);
        ASSERT_TRUE(device->XsetControlDeviceID(text));
        devices.push_back(device);
    }

    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    for (auto* device : devices)
    {
        const juce::String text = device->XgetControlDeviceIP();
        EXPECT_EQ(device->XgetControlMappedDeviceID(), 0x0F00000000000000ULL) << text;
        bool push = false, online = true;
        juce::String target, message;
        auto change = OrvaneDSPNetlistModifiedType_Same;
        auto status = OrvaneResultStatus_None;
        EXPECT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status)) << text;
        EXPECT_TRUE(push) << text;
        EXPECT_EQ(target, text);
        EXPECT_FALSE(online) << text;
        EXPECT_EQ(change, OrvaneDSPNetlistModifiedType_ControlIPOnly) << text;
        EXPECT_EQ(status, OrvaneResultStatus_None) << text;
    }
}

TEST_F(DesignDeviceCardTest, ClearingTheControlAddressForgetsItAndMarksTheDevice)
{
    auto* device = addDevice(C_unknownMakerDeviceID, 1);
    ASSERT_TRUE(device->XsetControlDeviceID("10.0.0.5"));
    device->XpropagateChildModifiedState(false);
    EXPECT_TRUE(device->XclearControlDeviceID());
    EXPECT_EQ(device->XgetControlMappedDeviceID(), 0u);
    EXPECT_EQ(device->XgetControlDeviceIP(), "");
    EXPECT_FALSE(device->XisDeviceControlIPSet());
    EXPECT_TRUE(device->XisModified());
}

struct CompileCase
{
    const char* name;
    OrvaneObjectID id;
    const char* controlIP;
    bool push;
    OrvaneResultStatus status;
    OrvaneDSPNetlistModifiedType change;
    const char* targetName;
};

class CompileWithoutDevice : public DesignDeviceCardTest, public testing::WithParamInterface<CompileCase>
{
};

TEST_P(CompileWithoutDevice, GivesTheOutputsOfTheMapping)
{
    const CompileCase& c = GetParam();
    auto* device = addDevice(c.id, 1);
    if (std::string(c.controlIP).size() > 0)
        ASSERT_TRUE(device->XsetControlDeviceID(c.controlIP));

    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    bool push = ! c.push, online = true;
    juce::String target = "before", message;
    auto change = static_cast<OrvaneDSPNetlistModifiedType>(7);
    auto status = OrvaneResultStatus_None;

    EXPECT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
    EXPECT_EQ(push, c.push);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(change, c.change);
    EXPECT_EQ(target, c.targetName);
    EXPECT_EQ(online, std::string(c.targetName) == "before");
    EXPECT_EQ(message, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompileWithoutDevice,
    testing::Values(
        // Configuration mapping without a physical device: a warning, no push, the change untouched.
        CompileCase { "configUnmapped", C_makerDeviceID, "", false, OrvaneResultStatus_Warning,
                      static_cast<OrvaneDSPNetlistModifiedType>(7), "before" },
        CompileCase { "controlUnset", C_unknownMakerDeviceID, "", false, OrvaneResultStatus_Warning,
                      OrvaneDSPNetlistModifiedType_ControlIPOnly, "before" },
        CompileCase { "controlSet", C_unknownMakerDeviceID, "10.0.0.5", true, OrvaneResultStatus_None,
                      OrvaneDSPNetlistModifiedType_ControlIPOnly, "10.0.0.5" },
        // A text that is no address is pushed to as it is: the service it is handed to
        // reaches or refuses it.
        CompileCase { "controlNoAddress", C_unknownMakerDeviceID, "host.example", true, OrvaneResultStatus_None,
                      OrvaneDSPNetlistModifiedType_ControlIPOnly, "host.example" },
        // Neither mapping: pushed, nothing else set.
        CompileCase { "neither", C_slotDeviceID, "", true, OrvaneResultStatus_None, static_cast<OrvaneDSPNetlistModifiedType>(7),
                      "before" }),
    [](const testing::TestParamInfo<CompileCase>& info) { return std::string(info.param.name); });

TEST_F(DesignDeviceCardTest, TheAddressCheckNamesTheDeviceThatUsesIt)
{
    auto* device = addDevice(C_unknownMakerDeviceID, 1);
    device->XsetName("Rack A");
    ASSERT_TRUE(device->XsetControlDeviceID("10.0.0.5"));
    juce::String message = "kept";
    EXPECT_FALSE(device->XcheckConfigIPUsed("10.0.0.6", message));
    EXPECT_EQ(message, "kept");
    EXPECT_TRUE(device->XcheckConfigIPUsed("10.0.0.5", message));
    EXPECT_EQ(message, "Device Config IP address 10.0.0.5 is being used by device Rack A\n\nPlease enter another IP Address.");
}

TEST_F(DesignDeviceCardTest, ManufacturerAndModelAreTheDefinitionsUnlessItsMakerIsUnknown)
{
    struct
    {
        OrvaneObjectID id;
        const char* overrides;
        const char* manufacturer;
        const char* model;
        bool editable;
    } cases[] = {
        { C_makerDeviceID, R"(O_MANUFACTURER="Mine" O_MODEL="Mine 1")", "Maker", "Maker device", false },
        { C_unknownMakerDeviceID, R"(O_MANUFACTURER="Mine" O_MODEL="Mine 1")", "Mine", "Mine 1", true },
        { C_unknownMakerDeviceID, "", "Unknown", "Other device", true },
    };
    for (const auto& c : cases)
    {
        const std::string text = "<DOC DEF_ID=\"1\"><COMPONENT DEF_ID=\"" + std::to_string(c.id) + "\" COMP_ID=\"1\" " + c.overrides
                                 + "/></DOC>";
        ASSERT_TRUE(load(text)) << text;
        auto* device = block<XTestCardDevice>(1);
        ASSERT_NE(device, nullptr);
        XPropertyDataList list;
        ASSERT_TRUE(device->XloadPropertyAttributes(list, true, true));
        auto* manufacturer = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(20));
        auto* model = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(42));
        EXPECT_EQ(manufacturer->XgetValue().toString(), c.manufacturer) << text;
        EXPECT_EQ(model->XgetValue().toString(), c.model) << text;
        EXPECT_EQ(manufacturer->XisEditable(), c.editable) << text;
        EXPECT_EQ(model->XisEditable(), c.editable) << text;
    }
}

TEST_F(DesignDeviceCardTest, AnswersComeFromTheDefinitionOrFallBack)
{
    auto* maker = addDevice(C_makerDeviceID, 1);
    EXPECT_TRUE(maker->XisSupportConfigMapping());
    EXPECT_FALSE(maker->XisSupportControlMapping());
    EXPECT_EQ(maker->XgetDeviceModel(), "MAKER_DEV");
    EXPECT_EQ(maker->XgetDeviceImageName(), "maker_png");
    EXPECT_EQ(maker->XgetDeviceProjectPermID(), 1);
    EXPECT_EQ(maker->XgetControlProtocolID(), 9999999);

    // No image in the definition: the default image; a device with Dante IO maps for its configuration.
    auto* slotted = addDevice(C_slotDeviceID, 2);
    EXPECT_EQ(slotted->XgetDeviceImageName(), "device_default_png");
    EXPECT_FALSE(slotted->XisSupportConfigMapping());
    ASSERT_TRUE(slotted->XupdateDanteSlotFromCardID(600006));
    ASSERT_TRUE(slotted->XhasDanteIODefined());
    EXPECT_TRUE(slotted->XisSupportConfigMapping());
    EXPECT_EQ(slotted->XgetNumIOPoints(static_cast<OrvaneIOType>(2), OrvaneIOBehavior_Input),
              slotted->XgetNumberOfPointForType(static_cast<OrvaneIOType>(2), OrvaneIOBehavior_Input));
}

TEST_F(DesignDeviceCardTest, TheBillOfMaterialsCountsTheSlotCardsInTheOrderOfTheirFirstSlotThenTheDanteOption)
{
    auto* device = addDevice(C_slotDeviceID, 1);
    // Slot 0 holds its fixed AIN4; the Dante option is offered but no card fills it: nothing to order.
    EXPECT_EQ(device->XgetBOMOptionText(), "1 x (AIN-4)");
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 600004)); // a board without SKU is named by its description
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(2, 600002));
    ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006));
    const juce::String option = "2 x (AIN-4), 1 x (Four inputs B), 1 x (DNT-8)";
    EXPECT_EQ(device->XgetBOMOptionText(), option);

    // The option text follows what the card component put into the record.
    bool added = false;
    juce::Array<XBOMData*> list;
    int primary = 0, secondary = 0;
    XBOMData component;
    device->XConnectivityComponent::XfillBOMList(&component, false, added, list, true, primary, secondary);
    XBOMData record;
    device->XfillBOMList(&record, false, added, list, true, primary, secondary);
    EXPECT_EQ(record.m_text, component.m_text + option);
    // No cable arrives at the device: "None" is the row's connection text, not part of its text.
    EXPECT_EQ(record.m_text, option);
    EXPECT_EQ(record.m_portLabel, "None");

    // Without configurable cards or a Dante option the text is empty and adds nothing.
    auto* plain = addDevice(C_makerDeviceID, 2);
    XBOMData plainComponent, other;
    plain->XConnectivityComponent::XfillBOMList(&plainComponent, false, added, list, true, primary, secondary);
    plain->XfillBOMList(&other, false, added, list, true, primary, secondary);
    EXPECT_EQ(plain->XgetBOMOptionText(), "");
    EXPECT_EQ(other.m_text, plainComponent.m_text);
    ASSERT_NE(other.m_manufacturer, nullptr);
    EXPECT_EQ(*other.m_manufacturer, "Maker");

    const auto lines = capturedLog([&] { plain->XfillBOMList(nullptr, false, added, list, true, primary, secondary); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XDravikBaseDevice::XfillBOMList: null bomData") });
}

TEST_F(DesignDeviceCardTest, DanteOutputLabelsMayNeitherBeEmptyNorRepeatAnotherDanteOutput)
{
    auto* device = addDevice(C_slotDeviceID, 1);
    ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006));
    std::vector<XIO*> dante;
    for (XIO* point : points(*device, false))
        if (point->XisDanteNetworkAudioPoint())
            dante.push_back(point);
    ASSERT_GE(dante.size(), 2u);
    const juce::String second = dante[1]->XgetPointLabel();

    struct
    {
        juce::String label;
        bool accepted;
        std::string message;
    } cases[] = {
        { "", false, "Dante Output label cannot be empty. Please retry." },
        { second, false, "Detected duplicate label name for Dante output channels :" + second.toStdString() },
        { dante[0]->XgetPointLabel(), true, "" }, // its own label is no duplicate
        { "Stage left", true, "" },
    };
    for (auto& c : cases)
    {
        juce::String label = c.label, message;
        EXPECT_EQ(device->XtriggerConnectivityComponentCheckLabelName(false, dante[0], dante[0], label, message), c.accepted)
            << c.label;
        EXPECT_EQ(message.toStdString(), c.message);
    }

    // Through the point's own label property, as the design tool renames it.
    juce::var empty { juce::String() };
    EXPECT_FALSE(dante[0]->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(73), empty));
    juce::var named { juce::String("Stage left") };
    EXPECT_TRUE(dante[0]->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(73), named));
    EXPECT_EQ(dante[0]->XgetPointLabel(), "Stage left");
}

/** A Dante device on the network under a name, without a proxy. */
class XNamedDantePhysicalDevice : public XDantePhysicalDevice
{
public:
    explicit XNamedDantePhysicalDevice(const juce::String& name) : XDantePhysicalDevice(nullptr), m_name(name) {}
    juce::String XgetDanteDeviceName() const override { return m_name; }

private:
    juce::String m_name;
};

TEST_F(DesignDeviceCardTest, ADanteInputNamesTheDanteDeviceAndChannelItIsWiredTo)
{
    XNamedDantePhysicalDevice desk("Desk-01");
    auto* source = dynamic_cast<XTestCardDevice*>(XBaseObject::XcreateObject(C_slotDeviceID, document.get(), &desk));
    ASSERT_NE(source, nullptr);
    source->XsetComponentID(2);
    document->XaddChild(source);
    auto* device = addDevice(C_slotDeviceID, 1);
    ASSERT_TRUE(source->XupdateDanteSlotFromCardID(600006));
    ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006));

    auto danteSide = [](XTestCardDevice* d, bool input) {
        std::vector<std::pair<int, XSystemNetworkAudioIO*>> found;
        for (int i = 0; i < (input ? d->XgetNumberOfInputConnection() : d->XgetNumberOfOutputConnection()); ++i)
            if (auto* p = dynamic_cast<XSystemNetworkAudioIO*>(input ? d->XgetInputPoint(i) : d->XgetOutputPoint(i)))
                found.emplace_back(i, p);
        return found;
    };
    const auto outputs = danteSide(source, false);
    const auto inputs = danteSide(device, true);
    ASSERT_GE(outputs.size(), 2u);
    ASSERT_GE(inputs.size(), 2u);
    outputs[1].second->XsetPointLabel("Mix L");
    ASSERT_NE(connect(source, outputs[1].first, device, inputs[0].first), nullptr);

    juce::String name = "stale", label = "stale";
    inputs[0].second->XgetConnectedDanteSourceInfo(name, label);
    EXPECT_EQ(name, "Desk-01");
    EXPECT_EQ(label, "Mix L");
    // Only an input has a source: the output end of the same cable answers nothing.
    outputs[1].second->XgetConnectedDanteSourceInfo(name, label);
    EXPECT_EQ(name, "");
    EXPECT_EQ(label, "");
    // Unwired: both empty.
    inputs[1].second->XgetConnectedDanteSourceInfo(name, label);
    EXPECT_EQ(name, "");
    EXPECT_EQ(label, "");

    // The document outlives the physical device of this test.
    source->XunMapPhysicalDevice();
}
} // namespace

namespace
{
TEST_F(DesignDeviceCardTest, TheMappingAttributesFollowTheCardComponentsInTheDeviceElement)
{
    ASSERT_TRUE(load(R"(<DOC DEF_ID="1"><COMPONENT DEF_ID="7100312" COMP_ID="1" MAPPED_CONTROL_IP="10.0.0.5" MAPPED_DEVICE_ID="-4660"/></DOC>)"));
    const std::string saved = save();
    EXPECT_EQ(saved, "\n<DOCUMENT DEF_ID=\"7100011\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" "
                     "CONTAINER_WIDTH=\"700\" CONTAINER_HEIGHT=\"700\">\n<COMPONENT DEF_ID=\"7100312\" COMP_ID=\"1\" "
                     "DISPLAY_ORDER=\"0\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" "
                     "CONTAINER_WIDTH=\"0\" CONTAINER_HEIGHT=\"0\" CH_OFFSET_DONE=\"TRUE\" MAPPED_DEVICE_ID=\"-4660\" "
                     "MAPPED_CONTROL_IP=\"10.0.0.5\">\n</COMPONENT>\n</DOCUMENT>");
    ASSERT_TRUE(load(saved));
    EXPECT_EQ(save(), saved);
}
} // namespace

namespace
{
TEST_F(DesignDeviceCardTest, APlatformDSPDeviceTakesItsRateFromItsSchematicAndTellsItOfCardChanges)
{
    XregisterCompilableObjects();
    const struct
    {
        OrvaneObjectID id;
        bool networkCards;
        unsigned short componentID;
    } cases[] = { { C_dspDeviceID, true, 1 }, { C_fixedDSPDeviceID, false, 2 } };

    for (const auto& c : cases)
    {
        auto* device = addDevice<XDravikDSPDevice>(c.id, c.componentID);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->XgetComponentSamplingRate(), 0);

        // A schematic of the older platform refuses card modules, saying so: the request reached it.
        auto schematic = make<XSchematicContainer>(130005, device);
        ASSERT_NE(schematic, nullptr);
        schematic->XsetDSPDeviceType(static_cast<OrvaneDSPType>(0), 1);
        schematic->XsetDSPSamplingRate(DSP_SAMPLING_RATE_96K);
        device->XaddChild(schematic.release());
        EXPECT_EQ(device->XgetComponentSamplingRate(), DSP_SAMPLING_RATE_96K);

        auto lines = capturedLog([&] { ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 600002)); });
        EXPECT_TRUE(containsMessage(lines, "XSchematicContainer::XreplaceCardModuleToSchematic: Not supported for NON Dravik system. Abort!"))
            << c.id;
        lines = capturedLog([&] { ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006)); });
        EXPECT_EQ(containsMessage(lines, "XSchematicContainer::XreplaceNetworkCardModuleToSchematic: Not supported for NON Dravik "
                                         "system. Abort!"),
                  c.networkCards)
            << c.id;
    }
}
} // namespace
