// Dravik device definitions: the attributes of a device row, the links to its device model
// (by boot ID) and its processor (by name), the library's reloads from the official driver
// list and from Lua driver cache files.
#include "DeviceDefinitionTestSupport.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// The one model that the devices here can link to: boot ID 0x4001, with a card for board type 1
// only.
const char* const C_modelRows = R"(
  <DEFINITION ID="245003" NAME="MODEL_DANTE" BOOT_ID="0x4001" PROXY_ID="300006" NV_GUI="400006" CPU_FW="1.2.3" ANALOG_FW="2_0"
              IO_BOARD_T_1="270001"/>)";
// The one processor that the devices can name. Its figures differ from one another nearly
// throughout, so a getter that reads the wrong field shows up.
const char* const C_processorRows = R"(
  <DEFINITION ID="260000" NAME="PROC_Q4" NUM_OF_DSP_CORE="4" MAX_MIPS="1800" MAX_MEM="10 20 30 40 50 60 70" MAX_AUDIO_IO="96"
              MAX_NETWORK_IO="64" MAX_RESERVED_IO="4" MAX_LOGIC_IO="32" MAX_CONTROL_IO="16" MAX_TRIGGER_IO="8" HW_MOD_ID="1"
              HW_MOD_DEF="65531" SYS_MOD_ID="2" SYS_MOD_DEF="65530" CPU_MOD_ID="3" CPU_MOD_DEF="65529" SAMPLE_RATES="0 1"/>)";

/** A device library with the model and processor libraries behind the look-up. */
class DravikDeviceTest : public DefinitionTest
{
protected:
    // Models and processors are loaded before any device row, because a device looks for its links
    // while its row is being read. A link that is not found then is logged and left open.
    void SetUp() override
    {
        ASSERT_TRUE(models.XloadLibraryConfigFile(writeDeviceFile("/root/data/Models.xml", libraryDocument(oneLibrary(C_modelRows)))));
        ASSERT_TRUE(processors.XloadLibraryConfigFile(writeDeviceFile("/root/data/Procs.xml", libraryDocument(oneLibrary(C_processorRows)))));
        // Boot IDs are resolved through the model library, names through the list of libraries.
        // The device library is in that list as well.
        lookup.models = &models;
        lookup.libraries = { &models, &processors, &devices };
    }

    /** Loads the rows into the device library and answers the lines logged. */
    std::vector<LoggedLine> loadDevices(const std::string& rows, bool expected = true)
    {
        // Starts as the opposite of the expected result, so the check below cannot pass unless the
        // load really ran and gave its answer.
        bool loaded = ! expected;
        const auto lines = capturedLog([&] {
            loaded = devices.XloadLibraryConfigFile(writeDeviceFile("/root/data/Devices.xml", libraryDocument(oneLibrary(rows))));
        });
        EXPECT_EQ(loaded, expected);
        return lines;
    }

    // Answers null both for an unknown name and for a definition of another type, so the tests
    // check the pointer before they read from it.
    const XDravikDeviceDefinition* device(const char* name) const
    {
        return dynamic_cast<const XDravikDeviceDefinition*>(devices.XgetDefinition(juce::String(name)));
    }

    /** A Lua driver cache file of the given XML type holding the DEFINITION elements. */
    juce::String cacheFile(const juce::String& name, const std::string& definitions, int xmlType = 15)
    {
        // The rows stand inside a DRIVER_DEF element, unlike those of an ordinary library file.
        // The type of 15 is the one an install accepts; a later test passes 4 to have the file
        // refused.
        return writeDeviceFile("/root/data/LuaDriverCache/" + name,
                               libraryDocument("<LIBRARY>\n<DRIVER_DEF ID=\"4500001\">\n" + definitions + "\n</DRIVER_DEF>\n</LIBRARY>", xmlType));
    }

    // The order of these members matters: they are destroyed from the last to the first. The
    // look-up goes before the libraries it points at, and the devices go before the models and
    // processors they are linked to.
    XDeviceModelDefinitionLibrary models;
    XDeviceProcessorDefinitionLibrary processors;
    XDravikDeviceDefinitionLibrary devices;
    LibraryLookup lookup;
};

// The warning a device logs when its processor name leads to no processor. The name appears in it
// as it was looked up.
LoggedLine processorLine(const std::string& name)
{
    return warningLine("XDravikDeviceDefinition->XloadXML: cannot locate Device Processor for device. Processor=" + name);
}
} // namespace

// One row that sets most attributes, read back getter by getter. Some values are odd on purpose: a
// count above 16 bits, a count that is a word and a flag in small letters.
TEST_F(DravikDeviceTest, ARowGivesItsCountsFlagsAndLinks)
{
    const auto lines = loadDevices(R"(
      <DEFINITION ID="700100" NAME="DV-Q4" DESC="Quad processor" CAT1="Maker" CAT2="Processors" DRAG_TYPE="DravikDSP" BOOT_ID="0x4001"
        PROCESSOR="PROC_Q4" NETWORK_GPIO_AVAILABLE="TRUE" NETWORK_LOGIC_TYPE="NET_LOGIC" NETWORK_VOLTAGE_TYPE="NET_VOLT"
        SERIES_MODEL="DV-Q4 DV-Q8 &quot;DV Q16&quot;" CHILD="TemplateQ4"
        NUM_IN="12" NUM_OUT="8" NUM_NET_IN="64" NUM_NET_OUT="32" NUM_LOG_IN="4" NUM_LOG_OUT="2" MAX_HW_MIC_PRE_CHNL="12"
        MAX_HW_LOGIC_OUT_CHNL="6" MAX_HW_CHNL="20" MAX_SYS_CHNL="1" MAX_CPU_CHNL="3" MAX_ANALOG_IN="12" MAX_ANALOG_OUT="70000"
        MAX_PHANTOM="nine" HW_PANEL_NAME="HwPanel" SYS_PANEL_NAME="SysPanel" CPU_PANEL_NAME="CpuPanel"
        CHECK_SCHEMATIC="TRUE" CHECK_CLOCK="TRUE" FIXED_ARCHI="TRUE" DEVICE_CHILD_DRAG_TYPE="ChildDrag"
        FLASH="TRUE" MUTE="TRUE" SCHEDULER="TRUE" CAN="TRUE" FWUPGRADE="TRUE" QUILLET_RECOVERY="TRUE" SET_NET="TRUE" SET_PASS="TRUE"
        REMOTE_RST="TRUE" DRAVIK_CTL="TRUE" HIDE_MIPS="true" FWTYPE="Dravik_xfw" DSP_D_TYPE="1" EXCLUDE_PROJECT_TYPE="1 3"
        COMPILE_TYPE="DRAVIK_DSP" SAMPLE_RATE_48K="TRUE"/>)");
    // No line at all means that both links were found: a missing processor or boot ID would each
    // have logged a warning.
    EXPECT_THAT(lines, IsEmpty());
    const auto* dev = device("DV-Q4");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->XgetProcessorName(), "PROC_Q4");
    EXPECT_TRUE(dev->XisNetworkGPIOAvailable());
    EXPECT_EQ(dev->XgetNetworkLogicCardName(), "NET_LOGIC");
    EXPECT_EQ(dev->XgetNetworkControlCardName(), "NET_VOLT");
    // A quoted token is one model, its quotes with it.
    EXPECT_THAT(texts(dev->XgetSeriesModels()), ElementsAre("DV-Q4", "DV-Q8", "\"DV Q16\""));
    EXPECT_EQ(dev->XgetChildContainerTemplate(), "TemplateQ4");
    // Gathered in one list, so that a failure shows all the counts at once. The order must match
    // the expected numbers below.
    const std::vector<int> counts = { dev->XgetNumIn(), dev->XgetNumOut(), dev->XgetNumNetworkIn(), dev->XgetNumNetworkOut(),
                                      dev->XgetNumLogicIn(), dev->XgetNumLogicOut(), dev->XgetMaxHWMicPreChannel(),
                                      dev->XgetMaxHWLogicOutChannel(), dev->XgetMaxHWChannel(), dev->XgetMaxSysChannel(),
                                      dev->XgetMaxCPUChannel(), dev->XgetMaxNumOfAnalogInput(), dev->XgetMaxNumOfAnalogOutput(),
                                      dev->XgetMaxPhantom() };
    // Counts are kept in 16 bits (70000 is 4464); a text that is no number is 0.
    EXPECT_THAT(counts, ElementsAre(12, 8, 64, 32, 4, 2, 12, 6, 20, 1, 3, 12, 4464, 0));
    EXPECT_EQ(dev->XgetHWPanelName(), "HwPanel");
    EXPECT_EQ(dev->XgetSysPanelName(), "SysPanel");
    EXPECT_EQ(dev->XgetCPUPanelName(), "CpuPanel");
    EXPECT_EQ(dev->XgetChildDragType(), "ChildDrag");
    EXPECT_EQ(dev->XgetDefinitionDragType(), "DravikDSP");
    // FWTYPE and DSP_D_TYPE are turned into enumeration values, whereas the excluded project types
    // stay the text of the row.
    EXPECT_EQ(dev->XgetFWType(), OrvaneFirmwareType_Dravik);
    EXPECT_EQ(dev->XgetOrvaneDSPDeviceType(), OrvaneDSPType_Dravik);
    EXPECT_EQ(dev->XgetExcludeProjectList(), "1 3");

    // Each flag has its own attribute, and one that the row leaves out is false: CHECK_CLOCK is
    // there and CHECK for the mini panel is not. The position in the list is all that ties a flag
    // to its expected value.
    const std::vector<bool> flags = {
        dev->XisOnlineCheckSchematic(), dev->XisOnlineCheckMiniPanel(), dev->XisOnlineCheckTouchPanel(), dev->XisOnlineCheckClock(),
        dev->XisNeedInitialization(), dev->XisFixedArchitecture(), dev->XisFixedModules(), dev->XisHideMIPs(),
        dev->XisSupportClearAllUserData(), dev->XisSupportImportDesign(), dev->XisSupportExportDesign(), dev->XisSupportFlash(),
        dev->XisSupportMute(), dev->XisSupportScheduler(), dev->XisSupportController(), dev->XisSupportCANControl(),
        dev->XisSupportPresetTrigger(), dev->XisSupportFWUpgrade(), dev->XisSupportFPFWUpgrade(), dev->XisSupportIOFWUpgrade(),
        dev->XisSupportQuilletRecovery(), dev->XisSupportSetNetwork(), dev->XisSupportNetworkTest(), dev->XisSupportSetName(),
        dev->XisSupportPassword(), dev->XisSupportRemoteReset(), dev->XisSupportDravikControlElement()
    };
    // HIDE_MIPS="true" is not "TRUE".
    EXPECT_THAT(flags, ElementsAre(true, false, false, true, false, true, false, false, false, false, false, true, true, true, false,
                                   true, false, true, false, false, true, true, false, false, true, true, true));

    // Through the model found by the boot ID.
    EXPECT_EQ(dev->XgetDeviceModelDefinition(), models.XgetDeviceModelDefinition(0x4001));
    // These values are not in the device row. They come from the model row, so a change of the
    // model changes what the device answers.
    EXPECT_EQ(dev->XgetDeviceProxyObjectID(), 300006);
    EXPECT_EQ(dev->XgetDeviceNetworkViewObjectID(), 400006);
    // The two minimum versions come from different attributes of the model: the device's own from
    // CPU_FW, the main board's from ANALOG_FW.
    EXPECT_EQ(dev->XgetMinimumFWVersion(), "1.2.3");
    EXPECT_EQ(dev->XgetMinimumMainBoardFWVersion(), "2_0");
    EXPECT_EQ(dev->XgetBoardObjectIDFromType(static_cast<OrvaneDravikDeviceIOBoardType>(1)), 270001);
    // With a model linked, the type for no card answers 0. The 9999999 seen in the next test is
    // the answer of a device that has no model.
    EXPECT_EQ(dev->XgetBoardObjectIDFromType(IO_BOARD_TYPE_NONE), 0);

    // Through the processor found by name.
    EXPECT_EQ(dev->XgetDeviceNumberOfDSPCore(), 4);
    EXPECT_EQ(dev->XgetDeviceMIPs(), 1800);
    // Seven numbers behind a bare pointer, handed through from the processor.
    EXPECT_THAT(std::vector<std::uint32_t>(dev->XgetDeviceMemory(), dev->XgetDeviceMemory() + 7), ElementsAre(10u, 20u, 30u, 40u, 50u, 60u, 70u));
    const std::vector<int> figures = { dev->XgetMaxAudioIO(), dev->XgetMaxNetworkIO(), dev->XgetMaxReservedIO(), dev->XgetMaxLogicIO(),
                                       dev->XgetMaxControlIO(), dev->XgetMaxTriggerIO(), dev->XgetHWModuleID(), dev->XgetHWModuleDefinition(),
                                       dev->XgetSysModuleID(), dev->XgetSysModuleDefinition(), dev->XgetCPUModuleID(),
                                       dev->XgetCPUModuleDefinition() };
    // 65531, 65530 and 65529 would turn negative in a signed 16-bit field, so they also show that
    // the module definitions are kept unsigned.
    EXPECT_THAT(figures, ElementsAre(96, 64, 4, 32, 16, 8, 1, 65531, 2, 65530, 3, 65529));
    EXPECT_THAT(ids(dev->XgetSupportedSamplingRate()), ElementsAre(DSP_SAMPLING_RATE_48K, DSP_SAMPLING_RATE_96K));
}

// A device whose links cannot be found is still a valid device: the row loads, a warning tells of
// the gap, and the getters that depend on a link fall back to fixed values.
TEST_F(DravikDeviceTest, MissingLinksAreLoggedAndAnswerDefaults)
{
    struct Case
    {
        // Added to the same basic row, so a case differs from the others only in its links.
        const char* attributes;
        std::vector<LoggedLine> lines;
    };
    // The first case logs twice, once from the look-up that finds nothing and once from the
    // device. With MODEL_DANTE the look-up does find a definition, so only the device complains.
    // The first three cases give no BOOT_ID, and no line about one is expected. In the last,
    // 0x2021 is 8225.
    const Case cases[] = {
        // No PROCESSOR: looked up as "NO_PROCESSOR", which finds nothing.
        { "", { missLine("NO_PROCESSOR"), processorLine("NO_PROCESSOR") } },
        // An empty PROCESSOR is not looked up.
        { R"(PROCESSOR="")", {} },
        // A name of another kind is no processor.
        { R"(PROCESSOR="MODEL_DANTE")", { processorLine("MODEL_DANTE") } },
        // A boot ID without model is logged in decimal.
        { R"(PROCESSOR="" BOOT_ID="0x2021")",
          { warningLine("XDravikDeviceDefinition->XloadXML: cannot locate BootID for device= 700200 ID=8225") } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const auto row = juce::parseXML(std::string(R"(<DEFINITION ID="700200" NAME="DV-X" )") + c.attributes + "/>");
        ASSERT_NE(row, nullptr);
        // A fresh device for each case, because a link made by an earlier row would survive and
        // hide the defaults.
        XDravikDeviceDefinition dev;
        unsigned int id = 0;
        // The whole list is compared, so an extra line or another order fails as well.
        EXPECT_EQ(capturedLog([&] { id = dev.XloadXML(row.get()); }), c.lines);
        // The ID comes back as for any good row; 0 would mean that the definition was refused.
        EXPECT_EQ(id, 700200u);

        // One core, not 0, is the answer without a processor, the same default as that of a
        // processor row that gives no core count.
        EXPECT_EQ(dev.XgetDeviceNumberOfDSPCore(), 1);
        EXPECT_EQ(dev.XgetDeviceMIPs(), 0);
        EXPECT_THAT(std::vector<std::uint32_t>(dev.XgetDeviceMemory(), dev.XgetDeviceMemory() + 7), ElementsAre(0u, 0u, 0u, 0u, 0u, 0u, 0u));
        EXPECT_EQ(dev.XgetMaxAudioIO(), 0);
        EXPECT_EQ(dev.XgetCPUModuleDefinition(), 0);
        EXPECT_TRUE(dev.XgetSupportedSamplingRate().isEmpty());
        EXPECT_EQ(dev.XgetDeviceProxyObjectID(), 0);
        // Without a model this is 410000, while a linked model that lacks NV_GUI gives 0. The two
        // cases can therefore be told apart.
        EXPECT_EQ(dev.XgetDeviceNetworkViewObjectID(), 410000);
        // Every board type answers 9999999 here, even those inside the table, because there is no
        // table to look in.
        for (int type = 0; type < XDeviceModelDefinition::C_boardTypeCount; ++type)
            EXPECT_EQ(dev.XgetBoardObjectIDFromType(static_cast<OrvaneDravikDeviceIOBoardType>(type)), 9999999) << type;
        EXPECT_TRUE(dev.XgetMinimumFWVersion().isEmpty());
        EXPECT_TRUE(dev.XgetMinimumMainBoardFWVersion().isEmpty());
    }
}

// These devices are loaded without the fixture's libraries. PROCESSOR is given but empty in each
// row, which keeps the devices from looking a processor up.
TEST(DravikDeviceDefinition, FirmwareTypesAndCrossedDesignFlags)
{
    // The text has to match exactly: a small first letter or one trailing blank already gives the
    // type None, as does an empty text.
    const std::pair<const char*, OrvaneFirmwareType> firmware[] = {
        { "Pellanor_img", OrvaneFirmwareType_PellanorImage }, { "Pellanor_zip", OrvaneFirmwareType_PellanorZip },
        { "Android_zip", OrvaneFirmwareType_AndroidZip },     { "Dravik_xfw", OrvaneFirmwareType_Dravik },
        { "dravik_xfw", OrvaneFirmwareType_None },            { "Dravik_xfw ", OrvaneFirmwareType_None },
        { "", OrvaneFirmwareType_None },
    };
    for (const auto& [text, type] : firmware)
    {
        const auto row = juce::parseXML(std::string(R"(<DEFINITION ID="700300" NAME="D" PROCESSOR="" FWTYPE=")") + text + "\"/>");
        XDravikDeviceDefinition dev;
        ASSERT_EQ(dev.XloadXML(row.get()), 700300u);
        EXPECT_EQ(dev.XgetFWType(), type) << text;
    }

    struct Case
    {
        const char* attributes;
        bool importDesign, exportDesign;
    };
    // The attributes and the flags are paired crosswise: EXPORT_DSG turns on the import flag and
    // IMPORT_DSG the export flag. The last case shows that neither is set by default.
    const Case design[] = { { R"(EXPORT_DSG="TRUE")", true, false }, { R"(IMPORT_DSG="TRUE")", false, true }, { "", false, false } };
    for (const auto& c : design)
    {
        const auto row = juce::parseXML(std::string(R"(<DEFINITION ID="700301" NAME="D" PROCESSOR="" )") + c.attributes + "/>");
        // A new device for each row, so that no flag is carried over from the case before.
        XDravikDeviceDefinition dev;
        ASSERT_EQ(dev.XloadXML(row.get()), 700301u);
        EXPECT_EQ(dev.XisSupportImportDesign(), c.importDesign) << c.attributes;
        EXPECT_EQ(dev.XisSupportExportDesign(), c.exportDesign) << c.attributes;
    }

    // The writer is that of the card-based part: the texts it writes are escaped, the device
    // attributes are not written.
    const auto row = juce::parseXML(R"(<DEFINITION ID="700302" NAME="A &amp; B" DESC="&lt;x&gt;" PROCESSOR="" BOOT_ID="0x4001"
        PHYSICAL_MODEL="P&quot;" NUM_IN="4" FLASH="TRUE"/>)");
    XDravikDeviceDefinition dev;
    ASSERT_EQ(dev.XloadXML(row.get()), 700302u);
    TempFolder folder;
    const juce::File file = folder.child("written.txt");
    {
        // The inner block ends the stream's life, which writes out what it has buffered and closes
        // the file before the text is read back.
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(dev.XupdateXML(&stream));
    }
    // The writer gives attributes only, with a leading blank and in a fixed order. Those that the
    // row lacks are written with their defaults, such as an empty CAT1 and CTL_PCOL 9999999, while
    // NUM_IN, FLASH and PROCESSOR of the row do not appear.
    EXPECT_EQ(file.loadFileAsString(), R"( ID="700302" NAME="A &amp; B" DESC="&lt;x&gt;" CAT1="" CAT2="" MANUFACTURER="" OEM="" REGION="")"
                                       R"( BOOT_ID="0x4001" PHYSICAL_MODEL="P&quot;" CTL_DRIVER_TYPE="0" CTL_PCOL="9999999")");
}

// A reload must leave nothing of the former row behind, apart from a link that the new row does
// not look up again. The object itself stays, so pointers to it remain valid.
TEST_F(DravikDeviceTest, AReloadReplacesEveryValue)
{
    loadDevices(R"(<DEFINITION ID="700400" NAME="DV-R" PROCESSOR="PROC_Q4" BOOT_ID="0x4001" SERIES_MODEL="A B" NUM_IN="8" FLASH="TRUE"
                     FWTYPE="Android_zip" CHILD="T"/>)");
    auto* dev = const_cast<XDravikDeviceDefinition*>(device("DV-R"));
    ASSERT_NE(dev, nullptr);
    // Makes sure that there was something to lose; otherwise the check for an empty list after the
    // reload would prove nothing.
    ASSERT_EQ(dev->XgetSeriesModels().size(), 2);

    // The new row drops SERIES_MODEL, NUM_IN, FLASH, FWTYPE and CHILD and adds MUTE, so both
    // directions of a change are seen.
    const auto row = juce::parseXML(R"(<DEFINITION ID="700400" NAME="DV-R" PROCESSOR="" BOOT_ID="0x4001" MUTE="TRUE"/>)");
    std::vector<LoggedLine> lines;
    bool reloaded = false;
    lines = capturedLog([&] { reloaded = devices.XreloadComponentDefinition(row.get()); });
    EXPECT_TRUE(reloaded);
    // A reload of an ID already held succeeds and nevertheless logs the error line about the
    // duplicate ID. The line alone is no sign of a failure.
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=700400")));
    // The same object, with the new values or the defaults.
    EXPECT_EQ(device("DV-R"), dev);
    EXPECT_TRUE(dev->XgetSeriesModels().isEmpty());
    // NUM_IN was 8 and is missing from the new row: it goes back to 0 and does not keep the
    // earlier number.
    EXPECT_EQ(dev->XgetNumIn(), 0);
    EXPECT_FALSE(dev->XisSupportFlash());
    EXPECT_TRUE(dev->XisSupportMute());
    EXPECT_EQ(dev->XgetFWType(), OrvaneFirmwareType_None);
    EXPECT_TRUE(dev->XgetChildContainerTemplate().isEmpty());
    // An empty processor name makes no look-up: the earlier link stays.
    EXPECT_EQ(dev->XgetDeviceNumberOfDSPCore(), 4);

    // A new ID joins the library; an element without ID is refused without a line.
    const auto added = juce::parseXML(R"(<DEFINITION ID="700401" NAME="DV-NEW" PROCESSOR=""/>)");
    EXPECT_TRUE(devices.XreloadComponentDefinition(added.get()));
    EXPECT_NE(device("DV-NEW"), nullptr);
    // The result is the only sign of this refusal. A load from a library file logs two lines for
    // the same mistake.
    const auto noID = juce::parseXML(R"(<DEFINITION NAME="DV-NONE" PROCESSOR=""/>)");
    lines = capturedLog([&] { reloaded = devices.XreloadComponentDefinition(noID.get()); });
    EXPECT_FALSE(reloaded);
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(device("DV-NONE"), nullptr);
}

// The official driver list is put on the device from outside, and a device row of a few bytes
// stays for the library's life: the rows of the list are held up to a bound. Past it a new row
// is refused with one line; those held stay, and are still reloaded in place.
TEST_F(DravikDeviceTest, RowsOfTheOfficialListAreHeldUpToABoundAndThoseHeldStay)
{
    using Library = XDravikDeviceDefinitionLibrary;
    // The bound divided by the cost of one definition gives the most rows that could fit if each
    // were reckoned at that cost alone. The hundred on top make sure that some are refused.
    const int count = static_cast<int>(Library::C_maxHeldCost / XLuaDeviceDriverDefinitionLibrary::C_definitionCost) + 100;
    // Builds a list of rows with consecutive IDs. Names are D and the ID, so rows whose IDs have
    // equally many digits have the same size, which the checks on the first refused row rely on.
    const auto rows = [](unsigned int first, int rowCount) {
        std::string text = "<LIST>";
        for (int i = 0; i < rowCount; ++i)
        {
            const std::string id = std::to_string(first + static_cast<unsigned int>(i));
            text += "<DEFINITION ID=\"" + id + "\" NAME=\"D" + id + "\" PROCESSOR=\"\"/>\n";
        }
        return juce::parseXML(text + "</LIST>");
    };
    // Feeds the rows one by one, as separate reloads, and counts those accepted. The count starts
    // anew on each call and comes back through the reference, because the result is taken up by
    // the log lines.
    const auto reloadAll = [&](const juce::XmlElement& list, int& loaded) {
        loaded = 0;
        return capturedLog([&] {
            for (const auto* row : list.getChildWithTagNameIterator("DEFINITION"))
                loaded += devices.XreloadComponentDefinition(row) ? 1 : 0;
        });
    };
    const auto first = rows(100000000, count);
    // Measured after the list has been parsed, so that the list itself is not counted as something
    // the library holds.
    const size_t heapBefore = heapInUse();
    int loaded = 0;
    auto lines = reloadAll(*first, loaded);
    const int held = devices.XgetNumberOfDefinition();
    // Every accepted row is a new definition, and no refused row was left half entered.
    EXPECT_EQ(loaded, held);
    EXPECT_GT(held, 0);
    // If all the rows fitted, the bound would not have been reached and the checks after this
    // would mean nothing, so the test stops here.
    ASSERT_LT(held, count);
    // The rows are alike: the first one without room is the first refused, and so are all after it.
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceDefinitionLibrary: Lua driver devices would take more than 128 MiB. "
                                             "Skipping definition id=" + std::to_string(100000000 + held)
                                             + " and every later one without room")));
    // IDs count up from 100000000: the last one held is that number plus held minus 1, and the
    // next one is the first refused.
    EXPECT_NE(devices.XgetDefinition(100000000u + static_cast<unsigned int>(held) - 1), nullptr);
    EXPECT_EQ(devices.XgetDefinition(100000000u + static_cast<unsigned int>(held)), nullptr);
    EXPECT_LE(devices.XgetHeldCost(), Library::C_maxHeldCost);
    // The reckoning errs on the high side: what the rows take is within the bound.
    EXPECT_LE(heapInUse() - heapBefore, static_cast<size_t>(Library::C_maxHeldCost));

    // Another list with fresh IDs adds none, and the line is not repeated.
    lines = reloadAll(*rows(200000000, 10), loaded);
    // The line about the bound is logged once for the library, not once for each list, so repeated
    // lists cannot fill the log.
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(devices.XgetNumberOfDefinition(), held);

    // A row held is reloaded in place from a row of its size.
    auto* dev = dynamic_cast<XDravikDeviceDefinition*>(devices.XgetDefinition(100000000u));
    ASSERT_NE(dev, nullptr);
    // The ID and the name are the same as before and only a number is added, so the row needs no
    // more room than the one it replaces.
    const auto again = juce::parseXML(R"(<DEFINITION ID="100000000" NAME="D100000000" PROCESSOR="" NUM_IN="6"/>)");
    bool reloaded = false;
    lines = capturedLog([&] { reloaded = devices.XreloadComponentDefinition(again.get()); });
    EXPECT_TRUE(reloaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=100000000")));
    // The full library changes the object in place, just as one with room to spare does.
    EXPECT_EQ(devices.XgetDefinition(100000000u), dev);
    EXPECT_EQ(dev->XgetNumIn(), 6);

    // A row that goes gives back its room.
    ASSERT_TRUE(devices.XremoveDefinition(100000001u));
    // One row went, so one of the same size fits: the new ID also has nine digits. It is accepted
    // without a line, although the bound had been reported before.
    lines = reloadAll(*rows(300000000, 1), loaded);
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(loaded, 1);
    EXPECT_NE(devices.XgetDefinition(300000000u), nullptr);
}

// A device row splits SERIES_MODEL into a text per token: two bytes of the list ("a ") make an
// entry of some sixty. The rows of the list are held up to the bound on what they build, not
// only on their text: rows of many tiny tokens are refused at the bound, the heap under it.
TEST_F(DravikDeviceTest, RowsOfManySeriesModelsAreRefusedAtTheBoundOnWhatTheyBuild)
{
    using Library = XDravikDeviceDefinitionLibrary;
    // 262144 tokens of two bytes each make an attribute of 512 KiB.
    std::string tokens;
    for (int i = 0; i < 256 * 1024; ++i)
        tokens += "a ";
    // 12 rows of 512 KiB: 6 MiB of text, 180 MiB of series models if all were held.
    const int count = 12;
    // At about sixty bytes an entry a row builds some 15 MiB, so twelve rows come to about 180 MiB
    // and the bound of 128 MiB falls somewhere inside the list.
    std::string text = "<LIST>";
    for (int r = 0; r < count; ++r)
        text += "<DEFINITION ID=\"" + std::to_string(100000000 + r) + "\" NAME=\"D" + std::to_string(r) + "\" PROCESSOR=\"\" SERIES_MODEL=\""
                + tokens + "\"/>";
    const auto list = juce::parseXML(text + "</LIST>");
    ASSERT_NE(list, nullptr);
    // Clearing alone keeps the string's memory. It is given back before the heap is measured, so
    // that it cannot blur the difference.
    text.clear();
    text.shrink_to_fit();

    const size_t heapBefore = heapInUse();
    int loaded = 0;
    const auto lines = capturedLog([&] {
        for (const auto* row : list->getChildWithTagNameIterator("DEFINITION"))
            loaded += devices.XreloadComponentDefinition(row) ? 1 : 0;
    });
    // Taken straight after the load, before the checks below allocate anything of their own.
    const size_t built = heapInUse() - heapBefore;

    EXPECT_GT(loaded, 0);
    ASSERT_LT(loaded, count);
    EXPECT_EQ(devices.XgetNumberOfDefinition(), loaded);
    // All rows build the same amount, so the ones held are the first ones and the refused ID is
    // the first ID plus their number. The later refusals add no lines.
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceDefinitionLibrary: Lua driver devices would take more than 128 MiB. "
                                             "Skipping definition id=" + std::to_string(100000000 + loaded)
                                             + " and every later one without room")));
    const auto* held = device(("D" + std::to_string(loaded - 1)).c_str());
    ASSERT_NE(held, nullptr);
    // The last row held is complete. A row is taken whole or refused, not cut short when room runs
    // out.
    EXPECT_EQ(held->XgetSeriesModels().size(), 256 * 1024);
    EXPECT_LE(devices.XgetHeldCost(), Library::C_maxHeldCost);
    // The reckoned cost and the memory really used are both checked: the first could stay under
    // the bound and still be too low.
    EXPECT_LE(built, static_cast<size_t>(Library::C_maxHeldCost)) << "built " << built << " bytes";
}

// An uploaded cache file's rows are held up to the same bound on what they build.
TEST_F(DravikDeviceTest, RowsOfAnUploadedCacheFileAreRefusedAtTheBoundOnWhatTheyBuild)
{
    using Library = XDravikDeviceDefinitionLibrary;
    std::string tokens;
    for (int i = 0; i < 256 * 1024; ++i)
        tokens += "a ";
    // Twelve rows again, about 180 MiB if all were held, but this time they reach the library
    // through a file and in a single call.
    const int count = 12;
    std::string rows;
    for (int r = 0; r < count; ++r)
        rows += "<DEFINITION ID=\"" + std::to_string(4500100 + r) + "\" NAME=\"C" + std::to_string(r) + "\" PROCESSOR=\"\" SERIES_MODEL=\""
                + tokens + "\"/>\n";
    const juce::String path = cacheFile("Lua_4500100.xml", rows);
    // The rows are on disk by now, so their text is released before the heap is measured.
    rows.clear();
    rows.shrink_to_fit();

    const size_t heapBefore = heapInUse();
    // Starts as true, so that the false expected below must come from the install.
    bool installed = true;
    const auto lines = capturedLog([&] { installed = devices.XreInstallLuaDriverDeviceXML(path); });
    const size_t built = heapInUse() - heapBefore;

    // Rows refused for want of room make the install answer false, yet the rows before them stay.
    // False therefore does not mean that nothing was changed.
    EXPECT_FALSE(installed);
    const int loaded = devices.XgetNumberOfDefinition();
    EXPECT_GT(loaded, 0);
    ASSERT_LT(loaded, count);
    // The wording is the one used for single reloads, since both ways share one bound. The ID is
    // 4500100 plus the number of rows held.
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceDefinitionLibrary: Lua driver devices would take more than 128 MiB. "
                                             "Skipping definition id=" + std::to_string(4500100 + loaded)
                                             + " and every later one without room")));
    ASSERT_NE(device(("C" + std::to_string(loaded - 1)).c_str()), nullptr);
    EXPECT_EQ(device(("C" + std::to_string(loaded - 1)).c_str())->XgetSeriesModels().size(), 256 * 1024);
    EXPECT_LE(devices.XgetHeldCost(), Library::C_maxHeldCost);
    EXPECT_LE(built, static_cast<size_t>(Library::C_maxHeldCost)) << "built " << built << " bytes";
}

// An uploaded cache file may hold any number of rows of IDs that are no Lua driver's: the first
// few are told with the row's own line, the rest counted in one line, and the driver rows
// beside them are installed.
TEST_F(DravikDeviceTest, RowsOfAnUploadedCacheFileThatAreNoLuaDriversAreToldUpToABoundAndTheRestCounted)
{
    // 16 is the most rows told one by one, so 16 and 17 stand on the two sides of the bound: the
    // first gives no counting line, the second gives one for a single row.
    for (const int count : { 1, 16, 17, 1000 })
    {
        SCOPED_TRACE(count);
        // One good row stands before the bad ones and one after them, which shows that the install
        // goes on past the rows it skips.
        std::string rows = R"(<DEFINITION ID="4500001" NAME="GOOD" PROCESSOR=""/>)";
        // The IDs run from 1 to the count, at most 1000, and lie outside the range that an install
        // takes for Lua drivers. These rows need no name, as the ID decides first.
        for (int i = 1; i <= count; ++i)
            rows += "\n<DEFINITION ID=\"" + std::to_string(i) + "\"/>";
        rows += R"(<DEFINITION ID="4500002" NAME="AFTER" PROCESSOR=""/>)";
        const juce::String path = cacheFile("Lua_4500001.xml", rows);
        bool installed = true;
        const auto lines = capturedLog([&] { installed = devices.XreInstallLuaDriverDeviceXML(path); });
        std::vector<LoggedLine> expected;
        for (int i = 1; i <= std::min(count, 16); ++i)
            expected.push_back(errorLine("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: Definition ID is not a Lua driver ID. "
                                         "Skipping definition id=" + std::to_string(i) + " in file : Lua_4500001.xml"));
        // For 17 rows the line speaks of 1 more, for 1000 rows of 984 more.
        if (count > 16)
            expected.push_back(errorLine("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: " + std::to_string(count - 16)
                                         + " more definitions whose ID is not a Lua driver ID skipped in file : Lua_4500001.xml"));
        EXPECT_EQ(lines, expected);
        // A single skipped row is enough for the answer false, although both driver rows are
        // installed.
        EXPECT_FALSE(installed);
        EXPECT_NE(device("GOOD"), nullptr);
        EXPECT_NE(device("AFTER"), nullptr);
        // The library is kept over all the rounds. From the second one on, GOOD and AFTER are
        // already held and are reloaded in place, so the number stays at 2.
        EXPECT_EQ(devices.XgetNumberOfDefinition(), 2);
    }
}

// An uploaded cache file may hold any number of new device rows of a name already held: the
// first few are told with the row's own line, the rest counted in one line, and every row is
// installed, reachable by its ID.
TEST_F(DravikDeviceTest, NewRowsOfAnUploadedCacheFileOfANameAlreadyHeldAreToldUpToABoundAndTheRestCounted)
{
    for (const int count : { 1, 16, 17, 1000 })
    {
        SCOPED_TRACE(count);
        // A new library for each round: with the rows of the round before still held, they would
        // be reloads of known IDs and not new rows of a known name.
        XDravikDeviceDefinitionLibrary fresh;
        std::string rows;
        // One row more than the count, because the first takes the name and only those after it
        // are repeats.
        for (int i = 0; i <= count; ++i)
            rows += "\n<DEFINITION ID=\"" + std::to_string(4500001 + i) + "\" NAME=\"SAME\" PROCESSOR=\"\"/>";
        // 4504000 lies beyond the highest ID of the loop, 4501001, so it cannot meet one of the
        // repeated rows.
        rows += R"(<DEFINITION ID="4504000" NAME="AFTER" PROCESSOR=""/>)";
        const juce::String path = cacheFile("Lua_4500001.xml", rows);
        bool installed = false;
        const auto lines = capturedLog([&] { installed = fresh.XreInstallLuaDriverDeviceXML(path); });
        // The lines name only the shared name, so they are all alike and at most 16 of them are
        // expected.
        std::vector<LoggedLine> expected(static_cast<size_t>(std::min(count, 16)),
                                         errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition name=SAME"));
        if (count > 16)
            expected.push_back(errorLine("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: " + std::to_string(count - 16)
                                         + " more definitions of a name already held in file : Lua_4500001.xml"));
        EXPECT_EQ(lines, expected);
        // A repeated name does not spoil the install, in contrast to an ID that is no Lua
        // driver's: the rows go in and the answer is true.
        EXPECT_TRUE(installed);
        EXPECT_EQ(fresh.XgetDefinitionIDList().size(), count + 2);
        for (int i = 0; i <= count; ++i)
            ASSERT_NE(fresh.XgetDefinition(static_cast<unsigned int>(4500001 + i)), nullptr) << i;
        // The name keeps leading to the first row that had it. The others can be reached by ID
        // alone.
        EXPECT_EQ(fresh.XgetDefinitionID("SAME"), 4500001u);
        EXPECT_EQ(fresh.XgetDefinitionID("AFTER"), 4504000u);
    }

    // Outside an install every such row logs its line.
    XDravikDeviceDefinitionLibrary fresh;
    // Twenty single reloads, chosen above the bound of 16: the first takes the name and the other
    // 19 each log a line, with no counting line at the end.
    const auto lines = capturedLog([&] {
        for (int i = 0; i < 20; ++i)
        {
            const auto row = juce::parseXML("<DEFINITION ID=\"" + std::to_string(4500100 + i) + "\" NAME=\"ALONE\" PROCESSOR=\"\"/>");
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(fresh.XreloadComponentDefinition(row.get()));
        }
    });
    EXPECT_EQ(lines, std::vector<LoggedLine>(19, errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition name=ALONE")));
    EXPECT_EQ(fresh.XgetDefinitionIDList().size(), 20);
}

// An install updates a device already held without changing its address and adds the one that is
// new.
TEST_F(DravikDeviceTest, ALuaDriverCacheFileInstallsAndReloadsInPlace)
{
    loadDevices(R"(<DEFINITION ID="4500001" NAME="LUA-DEV" PROCESSOR="" NUM_IN="2" SET_NAME="TRUE"/>)");
    // The pointer is kept over the install, and the checks below read the new values through it.
    auto* before = device("LUA-DEV");
    ASSERT_NE(before, nullptr);

    // The first row has the ID of the loaded device but another NUM_IN, no SET_NAME and a boot ID.
    // The second row is new to the library.
    const juce::String path = cacheFile("Lua_4500001.xml", R"(
        <DEFINITION ID="4500001" NAME="LUA-DEV" PROCESSOR="" NUM_IN="6" BOOT_ID="0x4001"/>
        <DEFINITION ID="4500002" NAME="LUA-DEV-2" PROCESSOR="" NUM_OUT="3"/>)");
    bool installed = false;
    const auto lines = capturedLog([&] { installed = devices.XreInstallLuaDriverDeviceXML(path); });
    EXPECT_TRUE(installed);
    // An install reloads a held ID without the line about a duplicate that a single reload logs.
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(device("LUA-DEV"), before);
    EXPECT_EQ(before->XgetNumIn(), 6);
    // SET_NAME was TRUE before and is missing from the file, so the flag falls back to false.
    EXPECT_FALSE(before->XisSupportSetName());
    // The earlier row had no boot ID. The link to the model is made by the reload itself.
    EXPECT_EQ(before->XgetDeviceProxyObjectID(), 300006);
    ASSERT_NE(device("LUA-DEV-2"), nullptr);
    EXPECT_EQ(device("LUA-DEV-2")->XgetNumOut(), 3);
}

// Each case answers false with exactly one line. The first three leave the library empty; the last
// keeps what came before the bad row.
TEST_F(DravikDeviceTest, ALuaDriverCacheFileThatCannotBeUsedIsRefused)
{
    struct Case
    {
        const char* name;
        // A function and not a finished path, so that the file is written when its case runs and
        // not when the table is built.
        std::function<juce::String()> path;
        std::vector<LoggedLine> lines;
        std::vector<int> idsAfter;
    };
    // A file that is no XML gives the same line as one of the wrong type. In the last case the
    // third definition is valid but is not reached, because a definition without an ID ends the
    // install.
    const Case cases[] = {
        { "missing", [] { return juce::String("/root/data/LuaDriverCache/Lua_4599999.xml"); },
          { errorLine("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: Driver file not found. Skipping config file : Lua_4599999.xml") },
          {} },
        { "library type",
          [this] { return cacheFile("Lua_4500003.xml", R"(<DEFINITION ID="4500003" NAME="T4" PROCESSOR=""/>)", 4); },
          { errorLine("XDravikDeviceDefinitionLibrary->XinstallLuaDriverDeviceXML: invalid XML Type detected in file:Lua_4500003.xml") },
          {} },
        { "not XML",
          [this] { return writeDeviceFile("/root/data/LuaDriverCache/Lua_4500004.xml", "<ORVANE><LIBRARY"); },
          { errorLine("XDravikDeviceDefinitionLibrary->XinstallLuaDriverDeviceXML: invalid XML Type detected in file:Lua_4500004.xml") },
          {} },
        // The second definition has no ID: the first stays installed.
        { "no ID",
          [this] { return cacheFile("Lua_4500005.xml", R"(<DEFINITION ID="4500005" NAME="FIRST" PROCESSOR=""/><DEFINITION NAME="SECOND" PROCESSOR=""/>
                                                          <DEFINITION ID="4500006" NAME="THIRD" PROCESSOR=""/>)"); },
          { errorLine("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: Cannot obtain proper protocol ID for file : Lua_4500005.xml") },
          { 4500005 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied before each case, so the IDs found afterwards can only come from that case's
        // file.
        devices.XcleanupLibraries();
        const juce::String path = c.path();
        bool installed = true;
        EXPECT_EQ(capturedLog([&] { installed = devices.XreInstallLuaDriverDeviceXML(path); }), c.lines);
        EXPECT_FALSE(installed);
        EXPECT_EQ(ids(devices.XgetDefinitionIDList()), c.idsAfter);
    }
}

// The second line of a refusal carries the name of the library that refuses, here the device
// library and not the model or processor library.
TEST_F(DravikDeviceTest, TheDeviceLibraryNamesItselfWhenItRefusesARow)
{
    // The second argument says that this load is expected to fail, because the second row has no
    // ID.
    const auto lines = loadDevices(R"(<DEFINITION ID="700500" NAME="DV-1" PROCESSOR=""/><DEFINITION NAME="DV-2"/>)", false);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                   errorLine("XDravikDeviceDefinitionLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
    // The row before the refused one stays in the library although the load answered false.
    EXPECT_NE(device("DV-1"), nullptr);
}
