// Pellanor device definitions: the attributes of a row (IO counts, DSP budgets, modules, flags,
// control and firmware), the compile types, the answers every row shares, the link to the
// device model by boot ID, and the library that holds them.
#include "DeviceDefinitionTestSupport.h"

#include "definitions/XPellanorDeviceDefinition.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
const char* const C_modelRows = R"(
  <DEFINITION ID="245010" NAME="MODEL_P8" BOOT_ID="0x2001" PROXY_ID="300002" NV_GUI="400002" CPU_FW="9.9.9"/>)";

/** A Pellanor device library with the device model library behind the look-up. */
class PellanorDeviceTest : public DefinitionTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(models.XloadLibraryConfigFile(writeDeviceFile("/root/data/Models.xml", libraryDocument(oneLibrary(C_modelRows)))));
        lookup.models = &models;
        lookup.libraries = { &models, &devices };
    }

    /** Loads the rows into the device library and answers the lines logged. */
    std::vector<LoggedLine> loadDevices(const std::string& rows, bool expected = true)
    {
        bool loaded = ! expected;
        const auto lines = capturedLog([&] {
            loaded = devices.XloadLibraryConfigFile(writeDeviceFile("/root/data/Pellanor.xml", libraryDocument(oneLibrary(rows))));
        });
        EXPECT_EQ(loaded, expected);
        return lines;
    }

    const XPellanorDeviceDefinition* device(const char* name) const
    {
        return dynamic_cast<const XPellanorDeviceDefinition*>(devices.XgetDefinition(juce::String(name)));
    }

    XDeviceModelDefinitionLibrary models;
    XPellanorDeviceDefinitionLibrary devices;
    LibraryLookup lookup;
};

std::vector<std::uint32_t> memoryOf(const XPellanorDeviceDefinition& dev)
{
    return std::vector<std::uint32_t>(dev.XgetDeviceMemory(), dev.XgetDeviceMemory() + XPellanorDeviceDefinition::C_memoryCount);
}

std::unique_ptr<juce::XmlElement> row(const std::string& attributes, const std::string& children = {})
{
    auto element = juce::parseXML(R"(<DEFINITION ID="810000" NAME="P" )" + attributes + ">" + children + "</DEFINITION>");
    EXPECT_NE(element, nullptr) << attributes;
    return element;
}

LoggedLine bootLine(const std::string& id, const std::string& bootID)
{
    return warningLine("XPellanorDeviceDefinition->XloadXML: cannot locate BootID for device= " + id + " ID=" + bootID);
}
} // namespace

TEST_F(PellanorDeviceTest, ARowGivesItsCountsBudgetsModulesFlagsAndModel)
{
    const auto lines = loadDevices(R"(
      <DEFINITION ID="810100" NAME="P-8" DESC="Eight channel processor" CAT1="Maker" DRAG_TYPE="PellanorDSP" PROCESSOR="SHARC_A"
        PHYSICAL_MODEL="P8-HW" BOOT_ID="0x2001" COMPILE_TYPE="PELLANOR_DSP" CHILD="TemplateP8"
        NUM_IN="8" NUM_OUT="6" NUM_NET_IN="16" NUM_NET_OUT="12" NUM_LOG_IN="4" NUM_LOG_OUT="70000"
        MAX_MIPS="400" MAX_DM="1000" MAX_PM="2000" MAX_EM="3000" MAX_IO="24" MAX_NETWORK_IO="32" MAX_RESERVED_IO="2"
        MAX_LOGIC_IO="10" HW_MOD_ID="1" MAX_HW_CHNL="14" HW_MOD_DEF="65531" HW_PANEL_NAME="HwPanel"
        SYS_MOD_ID="2" MAX_SYS_CHNL="1" SYS_MOD_DEF="65530" SYS_PANEL_NAME="SysPanel"
        CPU_MOD_ID="3" MAX_CPU_CHNL="five" CPU_MOD_DEF="65529" CPU_PANEL_NAME="CpuPanel"
        CHECK_SCHEMATIC="TRUE" CHECK_TOUCH="TRUE" DANTE="TRUE" FIXED_MODS="TRUE" DEVICE_CHILD_DRAG_TYPE="ChildDrag" BASE_NAME="P"
        CLEAR_DATA="TRUE" FLASH="TRUE" FPFWUPGRADE="TRUE" SET_NET="TRUE" SET_NAME="TRUE" REMOTE_RST="true" DRAVIK_CTL="TRUE"
        FWTYPE="Pellanor_zip" CTL_MAP="TRUE" CTL_DRIVER_TYPE="1" CTL_PCOL="2500004" DSP_D_TYPE="1">
        <IO G_1_T_0_IN="8" G_2_T_0_OUT="6" G_2_T_0_OUT_0="Main L"/>
      </DEFINITION>)");
    EXPECT_THAT(lines, IsEmpty());
    const auto* dev = device("P-8");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->XgetDefinitionID(), 810100u);
    EXPECT_EQ(dev->XgetDefinitionDragType(), "PellanorDSP");
    EXPECT_EQ(dev->XgetProcessorName(), "SHARC_A");
    EXPECT_EQ(dev->XgetPhysicalModel(), "P8-HW");
    EXPECT_EQ(dev->XgetBootID(), 0x2001);
    EXPECT_EQ(dev->XgetCompileType(), XPellanorDeviceDefinition::C_compileTypePellanorDSP);
    EXPECT_EQ(dev->XgetChildContainerTemplate(), "TemplateP8");

    const std::vector<int> counts = { dev->XgetNumIn(),       dev->XgetNumOut(),          dev->XgetNumNetworkIn(),
                                      dev->XgetNumNetworkOut(), dev->XgetNumLogicIn(),    dev->XgetNumLogicOut(),
                                      dev->XgetMaxIO(),       dev->XgetMaxNetworkIO(),    dev->XgetMaxReservedIO(),
                                      dev->XgetMaxLogicIO(),  dev->XgetHWModuleID(),      dev->XgetMaxHWChannel(),
                                      dev->XgetHWModuleDefinition(), dev->XgetSysModuleID(), dev->XgetMaxSysChannel(),
                                      dev->XgetSysModuleDefinition(), dev->XgetCPUModuleID(), dev->XgetMaxCPUChannel(),
                                      dev->XgetCPUModuleDefinition() };
    // Counts are kept in 16 bits (70000 is 4464); a text that is no number is 0.
    EXPECT_THAT(counts, ElementsAre(8, 6, 16, 12, 4, 4464, 24, 32, 2, 10, 1, 14, 65531, 2, 1, 65530, 3, 0, 65529));
    EXPECT_EQ(dev->XgetDeviceMIPs(), 400);
    // The budgets sit at their indexes; the others stay 0.
    EXPECT_THAT(memoryOf(*dev), ElementsAre(1000u, 0u, 2000u, 0u, 0u, 0u, 3000u));
    EXPECT_EQ(dev->XgetHWPanelName(), "HwPanel");
    EXPECT_EQ(dev->XgetSysPanelName(), "SysPanel");
    EXPECT_EQ(dev->XgetCPUPanelName(), "CpuPanel");
    EXPECT_EQ(dev->XgetChildDragType(), "ChildDrag");
    EXPECT_EQ(dev->XgetModelBaseName(), "P");

    const std::vector<bool> flags = {
        dev->XisOnlineCheckSchematic(), dev->XisOnlineCheckMiniPanel(), dev->XisOnlineCheckTouchPanel(), dev->XisOnlineCheckClock(),
        dev->XisNeedInitialization(), dev->XisDante(), dev->XisFixedArchitecture(), dev->XisFixedModules(), dev->XisHideMIPs(),
        dev->XisSupportClearAllUserData(), dev->XisSupportImportDesign(), dev->XisSupportExportDesign(), dev->XisSupportFlash(),
        dev->XisSupportMute(), dev->XisSupportFWUpgrade(), dev->XisSupportFPFWUpgrade(), dev->XisSupportIOFWUpgrade(),
        dev->XisSupportSetNetwork(), dev->XisSupportNetworkTest(), dev->XisSupportSetName(), dev->XisSupportPassword(),
        dev->XisSupportRemoteReset(), dev->XisSupportDravikControlElement(), dev->XisSupportConfigMapping(),
        dev->XisSupportControlMapping()
    };
    // REMOTE_RST="true" is not "TRUE".
    EXPECT_THAT(flags, ElementsAre(true, false, true, false, false, true, false, true, false, true, false, false, true, false, false,
                                   true, false, true, false, true, false, false, true, false, true));
    EXPECT_EQ(dev->XgetFWType(), OrvaneFirmwareType_PellanorZip);
    EXPECT_EQ(dev->XgetControlDriverType(), 1);
    EXPECT_EQ(dev->XgetControlProtocolID(), 2500004);
    EXPECT_EQ(dev->XgetOrvaneDSPDeviceType(), OrvaneDSPType_Dravik);

    // The IO points of the device object come with the connectivity part.
    EXPECT_EQ(dev->XgetDimension(1, 0, 0), 8);
    EXPECT_EQ(dev->XgetDimension(2, 0, 1), 6);
    EXPECT_EQ(dev->XgetPinLabel(2, 0, 1, 0), "Main L");

    // Through the model found by the boot ID; the model's firmware is not the device's minimum.
    EXPECT_EQ(dev->XgetDeviceModelDefinition(), models.XgetDeviceModelDefinition(0x2001));
    EXPECT_EQ(dev->XgetDeviceProxyObjectID(), 300002);
    EXPECT_EQ(dev->XgetDeviceNetworkViewObjectID(), 400002);
    EXPECT_TRUE(dev->XgetMinimumFWVersion().isEmpty());
    EXPECT_THAT(ids(dev->XgetSupportedSamplingRate()), ElementsAre(DSP_SAMPLING_RATE_48K));
}

TEST_F(PellanorDeviceTest, ARowWithoutAttributesAnswersTheDefaults)
{
    const auto element = row("");
    XPellanorDeviceDefinition dev;
    std::vector<LoggedLine> lines;
    unsigned int id = 0;
    lines = capturedLog([&] { id = dev.XloadXML(element.get()); });
    EXPECT_EQ(id, 810000u);
    // No boot ID: no model is looked for; the processor is not looked up (the look-up would log
    // its miss).
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(dev.XgetProcessorName(), "NO_PROCESSOR");
    EXPECT_TRUE(dev.XgetPhysicalModel().isEmpty());
    EXPECT_EQ(dev.XgetBootID(), 0);
    EXPECT_EQ(dev.XgetCompileType(), XPellanorDeviceDefinition::C_compileTypeNone);
    EXPECT_EQ(dev.XgetNumIn(), 0);
    EXPECT_EQ(dev.XgetMaxIO(), 0);
    EXPECT_EQ(dev.XgetCPUModuleDefinition(), 0);
    EXPECT_EQ(dev.XgetDeviceMIPs(), 0);
    EXPECT_THAT(memoryOf(dev), ElementsAre(0u, 0u, 0u, 0u, 0u, 0u, 0u));
    EXPECT_FALSE(dev.XisDante());
    EXPECT_FALSE(dev.XisSupportControlMapping());
    EXPECT_EQ(dev.XgetFWType(), OrvaneFirmwareType_None);
    EXPECT_EQ(dev.XgetControlDriverType(), 0);
    EXPECT_EQ(dev.XgetControlProtocolID(), 9999999);
    EXPECT_EQ(dev.XgetOrvaneDSPDeviceType(), OrvaneDSPType_Pellanor);
    EXPECT_THAT(ids(dev.XgetSupportedSamplingRate()), ElementsAre(DSP_SAMPLING_RATE_48K));
    EXPECT_TRUE(dev.XgetMinimumFWVersion().isEmpty());
    EXPECT_EQ(dev.XgetDeviceModelDefinition(), nullptr);
    EXPECT_EQ(dev.XgetDeviceProxyObjectID(), 0);
    EXPECT_EQ(dev.XgetDeviceNetworkViewObjectID(), 410000);

    // A new definition, before any load, names no processor at all.
    EXPECT_TRUE(XPellanorDeviceDefinition().XgetProcessorName().isEmpty());
    // An element without ID is refused, and nothing of it is read.
    XPellanorDeviceDefinition refused;
    const auto noID = juce::parseXML(R"(<DEFINITION NAME="P" PROCESSOR="X" NUM_IN="4" BOOT_ID="0x2001"/>)");
    unsigned int refusedID = 1;
    EXPECT_THAT(capturedLog([&] { refusedID = refused.XloadXML(noID.get()); }),
                ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!")));
    EXPECT_EQ(refusedID, 0u);
    EXPECT_TRUE(refused.XgetProcessorName().isEmpty());
    EXPECT_EQ(refused.XgetNumIn(), 0);
    EXPECT_EQ(refused.XgetBootID(), 0);
}

TEST(PellanorDeviceDefinition, CompileAndFirmwareTypesAreComparedExactly)
{
    const std::pair<const char*, std::int32_t> compile[] = {
        { "PELLANOR_DSP", 1 },  { "PELLANOR_TOUCH", 2 }, { "PELLANOR_MINI", 3 },  { "PELLANOR_PC", 4 },
        { "PELLANOR_SITE_MANAGER", 5 }, { "DRAVIK_CONTROL", 6 }, { "DRAVIK_DSP", 7 },
        { "pellanor_dsp", 0 },  { "PELLANOR_DSP ", 0 },  { "PELLANOR", 0 },       { "1", 0 },  { "", 0 },
    };
    for (const auto& [text, type] : compile)
    {
        const auto element = row(std::string("COMPILE_TYPE=\"") + text + "\"");
        XPellanorDeviceDefinition dev;
        ASSERT_EQ(dev.XloadXML(element.get()), 810000u);
        EXPECT_EQ(dev.XgetCompileType(), type) << text;
    }

    const std::pair<const char*, OrvaneFirmwareType> firmware[] = {
        { "Pellanor_img", OrvaneFirmwareType_PellanorImage }, { "Pellanor_zip", OrvaneFirmwareType_PellanorZip },
        { "Android_zip", OrvaneFirmwareType_AndroidZip },     { "Dravik_xfw", OrvaneFirmwareType_Dravik },
        { "pellanor_img", OrvaneFirmwareType_None },          { "4", OrvaneFirmwareType_None },
        { "", OrvaneFirmwareType_None },
    };
    for (const auto& [text, type] : firmware)
    {
        const auto element = row(std::string("FWTYPE=\"") + text + "\"");
        XPellanorDeviceDefinition dev;
        ASSERT_EQ(dev.XloadXML(element.get()), 810000u);
        EXPECT_EQ(dev.XgetFWType(), type) << text;
    }

    struct Case
    {
        const char* attributes;
        bool importDesign, exportDesign;
    };
    const Case design[] = { { R"(EXPORT_DSG="TRUE")", true, false }, { R"(IMPORT_DSG="TRUE")", false, true }, { "", false, false } };
    for (const auto& c : design)
    {
        const auto element = row(c.attributes);
        XPellanorDeviceDefinition dev;
        ASSERT_EQ(dev.XloadXML(element.get()), 810000u);
        EXPECT_EQ(dev.XisSupportImportDesign(), c.importDesign) << c.attributes;
        EXPECT_EQ(dev.XisSupportExportDesign(), c.exportDesign) << c.attributes;
    }
}

TEST(PellanorDeviceDefinition, EachMemoryBudgetHasItsOwnIndex)
{
    struct Case
    {
        const char* attributes;
        std::vector<std::uint32_t> memory;
    };
    const Case cases[] = {
        { R"(MAX_DM="7")", { 7, 0, 0, 0, 0, 0, 0 } },
        { R"(MAX_PM="8")", { 0, 0, 8, 0, 0, 0, 0 } },
        { R"(MAX_EM="9")", { 0, 0, 0, 0, 0, 0, 9 } },
        // The largest budget a file can give is held, not wrapped.
        { R"(MAX_DM="4294967296" MAX_PM="12abc" MAX_EM="x")", { 2147483647u, 0, 12, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto element = row(c.attributes);
        XPellanorDeviceDefinition dev;
        ASSERT_EQ(dev.XloadXML(element.get()), 810000u);
        EXPECT_EQ(memoryOf(dev), c.memory) << c.attributes;
    }
}

TEST_F(PellanorDeviceTest, ABootIDWithoutModelIsLoggedAndAnswersTheDefaults)
{
    struct Case
    {
        const char* bootID;
        std::vector<LoggedLine> lines;
        std::int32_t proxy, networkView;
    };
    const Case cases[] = {
        { "0x2001", {}, 300002, 400002 },
        // Read as hexadecimal text with or without its prefix.
        { "2001", {}, 300002, 400002 },
        { "0x2021", { bootLine("810000", "8225") }, 0, 410000 },
        { "0", {}, 0, 410000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bootID);
        const auto element = row(std::string("BOOT_ID=\"") + c.bootID + "\"");
        XPellanorDeviceDefinition dev;
        unsigned int id = 0;
        EXPECT_EQ(capturedLog([&] { id = dev.XloadXML(element.get()); }), c.lines);
        // A missing model does not refuse the row.
        EXPECT_EQ(id, 810000u);
        EXPECT_EQ(dev.XgetDeviceProxyObjectID(), c.proxy);
        EXPECT_EQ(dev.XgetDeviceNetworkViewObjectID(), c.networkView);
        EXPECT_TRUE(dev.XgetMinimumFWVersion().isEmpty());
    }
}

TEST_F(PellanorDeviceTest, AReloadKeepsNothingOfTheEarlierRow)
{
    // The second row of each case has no model; the definition must not go on answering the
    // model of the first.
    const char* const secondRows[] = { R"(PROCESSOR="B")", R"(BOOT_ID="0x2021" PROCESSOR="B")" };
    for (const char* second : secondRows)
    {
        SCOPED_TRACE(second);
        XPellanorDeviceDefinition dev;
        const auto first = row(R"(BOOT_ID="0x2001" PROCESSOR="A" NUM_IN="8" MAX_DM="5" MAX_EM="6" FLASH="TRUE" COMPILE_TYPE="PELLANOR_MINI"
                                  FWTYPE="Pellanor_img" CTL_PCOL="12" BASE_NAME="Base")");
        ASSERT_EQ(dev.XloadXML(first.get()), 810000u);
        ASSERT_EQ(dev.XgetDeviceProxyObjectID(), 300002);

        const auto next = row(second);
        capturedLog([&] { EXPECT_EQ(dev.XloadXML(next.get()), 810000u); });
        EXPECT_EQ(dev.XgetDeviceModelDefinition(), nullptr);
        EXPECT_EQ(dev.XgetDeviceProxyObjectID(), 0);
        EXPECT_EQ(dev.XgetDeviceNetworkViewObjectID(), 410000);
        EXPECT_EQ(dev.XgetProcessorName(), "B");
        EXPECT_EQ(dev.XgetNumIn(), 0);
        EXPECT_THAT(memoryOf(dev), ElementsAre(0u, 0u, 0u, 0u, 0u, 0u, 0u));
        EXPECT_FALSE(dev.XisSupportFlash());
        EXPECT_EQ(dev.XgetCompileType(), 0);
        EXPECT_EQ(dev.XgetFWType(), OrvaneFirmwareType_None);
        EXPECT_EQ(dev.XgetControlProtocolID(), 9999999);
        EXPECT_TRUE(dev.XgetModelBaseName().isEmpty());
    }
}

TEST_F(PellanorDeviceTest, TheLibraryNamesItselfAndKeepsTheFirstOfAnID)
{
    const auto lines = loadDevices(R"(<DEFINITION ID="810200" NAME="P-1" NUM_IN="2"/>
                                      <DEFINITION ID="810200" NAME="P-1-AGAIN" NUM_IN="4"/>
                                      <DEFINITION NAME="P-2"/>
                                      <DEFINITION ID="810201" NAME="P-3"/>)",
                                   false);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=810200"),
                                   errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                   errorLine("XPellanorDeviceDefinitionLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
    ASSERT_NE(device("P-1"), nullptr);
    EXPECT_EQ(device("P-1")->XgetNumIn(), 2);
    EXPECT_EQ(devices.XgetDefinition(810200u), device("P-1"));
    EXPECT_EQ(device("P-1-AGAIN"), nullptr);
    // The refused row ends the load.
    EXPECT_EQ(device("P-3"), nullptr);
    EXPECT_THAT(ids(devices.XgetDefinitionIDList()), ElementsAre(810200));
}
