// The definition library manager: the load sequences of the modes in the control engine, the
// two search orders, the defaults of an unknown library type, replacements that are refused,
// a second load, the Lua driver re-install from the cache, readers on other threads during the
// reloads, the manager outliving the program's static objects, and the engine's whole start-up
// road.
#include "../../core/ChildProcess.h"
#include "DefinitionTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XDevicePath.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// An ordinary static object of the program, built before main in the usual way: it leaves the
// manager alone while it is built (the address sanitizer's initialisation-order check stops at
// a static object that reads one of another file meanwhile) and looks at it from its
// destructor at exit. In a child that installed a driver, it writes to the parent whether the
// driver is still held then: the manager, built before every ordinary static object whatever
// the order of the files, is destroyed after them all.
struct LooksAtExit
{
    ~LooksAtExit()
    {
        if (reportFd < 0)
            return;
        // The copy counts one reference, the driver's name one more while the driver lives.
        const bool held = name != nullptr && name->getReferenceCount() == 2;
        const bool registered = held && XDefinitionLibraryManager::XgetInstance()->XisLuaDriverNameUsed("atexit");
        const char answer[] = { held ? '1' : '0', registered ? '1' : '0' };
        [[maybe_unused]] const auto written = write(reportFd, answer, sizeof answer);
    }
    static inline int reportFd = -1;
    static inline const juce::String* name = nullptr;
};
const LooksAtExit C_looksAtExit;

const OrvaneDefintionLibraryType C_engineTypes[] = { OrvaneDefintionLibraryType_DeviceModel, OrvaneDefintionLibraryType_Container,
                                                     OrvaneDefintionLibraryType_ControlBlock, OrvaneDefintionLibraryType_DravikDevice };

std::string protocolRow(unsigned int id, const std::string& name)
{
    return "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"" + name + "\" CUSTOM=\"TRUE\" TRANSPORT=\"0\" REMOTE_PORT=\"4001\"/>\n";
}

std::string driverRow(unsigned int id, const std::string& name, const std::string& rest = "")
{
    return "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"" + name + "\" DESC=\"" + name + " driver\"" + rest + "/>\n";
}

class ManagerTest : public DefinitionTest
{
protected:
    ~ManagerTest() override { manager.XcleanupLibraries(); }

    juce::String customProtocolFile(const std::string& rows)
    {
        return writeDeviceFile(XDefinitionLibraryManager::C_engineCustomProtocolFile, libraryDocument(oneLibrary(rows)));
    }

    void cacheFile(unsigned int id, const std::string& definitions)
    {
        writeDeviceFile(luaCachePath(id), luaDriverCacheDocument(definitions, 15, "1.0.0"));
    }

    /** Loads library rows from a file of the device root into the library of that type. */
    void loadRows(OrvaneDefintionLibraryType type, const std::string& rows)
    {
        const juce::String path = writeDeviceFile("/root/data/Rows" + juce::String(static_cast<int>(type)) + ".xml", libraryDocument(oneLibrary(rows)));
        ASSERT_TRUE(manager.XgetLibrary(type)->XloadLibraryConfigFile(path));
    }

    bool initQuietly(OrvaneLibraryMode mode)
    {
        bool loaded = false;
        capturedLog([&] { loaded = manager.XinitLibraries(mode); });
        return loaded;
    }

    XDefinitionLibraryManager manager;
};
} // namespace

TEST_F(ManagerTest, TheEngineModeLoadsItsFiveLibrariesThenTheCustomProtocolFile)
{
    bool loaded = false;
    std::vector<LoggedLine> lines = capturedLog([&] { loaded = manager.XinitLibraries(OrvaneLibraryMode_ControlEngine); });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(lines, testing::Contains(warningLine("XObjectDefinitionLibrary->XloadLibraryConfigFile: Config file not found. Skipping config file : "
                                                     "/root/data/CustomGenericProtocolConf.xml")));
    EXPECT_EQ(manager.XgetLibraryMode(), OrvaneLibraryMode_ControlEngine);
    for (int type = 0; type < OrvaneDefintionLibraryType_Count; ++type)
    {
        const bool loadedType = std::find(std::begin(C_engineTypes), std::end(C_engineTypes), type) != std::end(C_engineTypes);
        EXPECT_EQ(manager.XgetDefinitionIDList(static_cast<OrvaneDefintionLibraryType>(type)).isEmpty(), ! loadedType) << type;
    }
    // Both device resources went into the Dravik device library, the own family first.
    EXPECT_NE(dynamic_cast<XDravikDeviceDefinition*>(manager.XgetDefinition("DRAVIK MOSK1")), nullptr);
    EXPECT_EQ(manager.XgetNumberOfDefinition(OrvaneDefintionLibraryType_Container), 42);

    manager.XcleanupLibraries();
    customProtocolFile(protocolRow(2500001, "Projector") + protocolRow(2500002, "Switcher"));
    lines = capturedLog([&] { loaded = manager.XinitLibraries(OrvaneLibraryMode_ControlEngine); });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(ids(manager.XgetDefinitionIDList(OrvaneDefintionLibraryType_GenericProtocol)), ElementsAre(2500001, 2500002));
    EXPECT_NE(dynamic_cast<XGenericProtocolDefinition*>(manager.XgetDefinition(2500002u)), nullptr);
}

TEST_F(ManagerTest, TheOtherModesInTheEngine)
{
    // Mode 0 fails at its first resource, which the engine does not embed: nothing is loaded,
    // and the protocol library cannot be reloaded in the console's mode.
    customProtocolFile(protocolRow(2500001, "Projector"));
    bool loaded = true;
    std::vector<LoggedLine> lines = capturedLog([&] { loaded = manager.XinitLibraries(OrvaneLibraryMode_Console); });
    EXPECT_FALSE(loaded);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].message, testing::StartsWith("XObjectDeifnitionLibrary->XloadLibraryXML: Cannot Parse XML from resource:OrvaneIOConf_xml *** Error : "));
    for (int type = 0; type < OrvaneDefintionLibraryType_Count; ++type)
        EXPECT_EQ(manager.XgetNumberOfDefinition(static_cast<OrvaneDefintionLibraryType>(type)), 0) << type;
    lines = capturedLog([&] { loaded = manager.XreInitializeGenericProtocolDefinition(); });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDefinitionLibraryManager::XreInitializeGenericProtocolDefinition: Generic protocol cannot be re-initialize in console mode")));
    EXPECT_THAT(ids(manager.XgetDefinitionIDList(OrvaneDefintionLibraryType_GenericProtocol)), IsEmpty());

    // Mode 1 loads the device models and stops at the control elements.
    EXPECT_FALSE(initQuietly(OrvaneLibraryMode_Designer));
    for (int type = 0; type < OrvaneDefintionLibraryType_Count; ++type)
        EXPECT_EQ(manager.XgetNumberOfDefinition(static_cast<OrvaneDefintionLibraryType>(type)) > 0, type == OrvaneDefintionLibraryType_DeviceModel) << type;
    manager.XcleanupLibraries();

    // Any other mode loads nothing and succeeds; the protocol reload then works.
    EXPECT_THAT(capturedLog([&] { loaded = manager.XinitLibraries(static_cast<OrvaneLibraryMode>(5)); }), IsEmpty());
    EXPECT_TRUE(loaded);
    EXPECT_EQ(manager.XgetNumberOfDefinition(OrvaneDefintionLibraryType_DeviceModel), 0);
    EXPECT_TRUE(manager.XreInitializeGenericProtocolDefinition());
    EXPECT_THAT(ids(manager.XgetDefinitionIDList(OrvaneDefintionLibraryType_GenericProtocol)), ElementsAre(2500001));
}

TEST_F(ManagerTest, LookUpsByIDAndByNameGoThroughTheLibrariesInTheirOrders)
{
    // The two module libraries share an ID and a name; the search by ID asks the control-block
    // library first, the search by name the definition-driven module library.
    loadRows(OrvaneDefintionLibraryType_ControlBlock, R"(<DEFINITION ID="800900" NAME="CTL_ROW"/><DEFINITION ID="800901" NAME="SHARED"/>)");
    loadRows(OrvaneDefintionLibraryType_DefinitionDrivenDSPModule, R"(<DEFINITION ID="800900" NAME="AW_ROW"/><DEFINITION ID="900002" NAME="SHARED"/>)");
    // A DSP module row comes before every other library in both orders.
    loadRows(OrvaneDefintionLibraryType_DSPModule, R"(<DEFINITION ID="130022" NAME="DSP_FIRST"/>)");
    loadRows(OrvaneDefintionLibraryType_Container, R"(<DEFINITION ID="130022" NAME="CONTAINER_ROW"/><DEFINITION ID="130023" NAME="DSP_FIRST"/>)");

    struct ByID
    {
        unsigned int id;
        const char* name;
    };
    for (const ByID& c : { ByID { 800900, "CTL_ROW" }, ByID { 130022, "DSP_FIRST" }, ByID { 130023, "DSP_FIRST" } })
    {
        const auto* definition = manager.XgetDefinition(c.id);
        ASSERT_NE(definition, nullptr) << c.id;
        EXPECT_EQ(definition->XgetDefinitionName(), c.name) << c.id;
    }
    struct ByName
    {
        const char* name;
        unsigned int id;
    };
    for (const ByName& c : { ByName { "SHARED", 900002 }, ByName { "DSP_FIRST", 130022 }, ByName { "CTL_ROW", 800900 } })
    {
        const auto* definition = manager.XgetDefinition(juce::String(c.name));
        ASSERT_NE(definition, nullptr) << c.name;
        EXPECT_EQ(definition->XgetDefinitionID(), c.id) << c.name;
    }

    XObjectDefinition* missing = nullptr;
    EXPECT_THAT(capturedLog([&] { missing = manager.XgetDefinition(9999999u); }),
                ElementsAre(warningLine("XDefinitionLibraryManager->XgetDefinition: Definition ID not found: 9999999")));
    EXPECT_EQ(missing, nullptr);
    EXPECT_THAT(capturedLog([&] { missing = manager.XgetDefinition(juce::String("NOWHERE")); }),
                ElementsAre(warningLine("XDefinitionLibraryManager->XgetDefinition: Definition Name not found: NOWHERE")));
    EXPECT_EQ(missing, nullptr);
    // The quiet search answers the same, and leaves the miss to its caller.
    EXPECT_EQ(manager.XfindDefinition(juce::String("SHARED")), manager.XgetDefinition(juce::String("SHARED")));
    EXPECT_THAT(capturedLog([&] { missing = manager.XfindDefinition(juce::String("NOWHERE")); }), testing::IsEmpty());
    EXPECT_EQ(missing, nullptr);
    // The Lua driver library is not part of either search.
    cacheFile(4500001, driverRow(4500001, "LUA_ONLY"));
    ASSERT_TRUE(manager.XgetLuaDriverLibrary().XreInstallLuaDriverXML(luaCachePath(4500001)));
    EXPECT_THAT(capturedLog([&] { missing = manager.XgetDefinition(juce::String("LUA_ONLY")); }), testing::SizeIs(1));
    EXPECT_EQ(missing, nullptr);
}

TEST_F(ManagerTest, AnUnknownLibraryTypeGivesTheDefaultAnswers)
{
    loadRows(OrvaneDefintionLibraryType_Container, R"(<DEFINITION ID="130022" NAME="ROW" DESC="D"/>)");
    for (const auto type : { static_cast<OrvaneDefintionLibraryType>(18), static_cast<OrvaneDefintionLibraryType>(-1) })
    {
        SCOPED_TRACE(static_cast<int>(type));
        const auto lines = capturedLog([&] {
            EXPECT_EQ(manager.XgetNumberOfDefinition(type), 0);
            EXPECT_TRUE(manager.XgetDefinitionNameList(type).isEmpty());
            EXPECT_TRUE(manager.XgetDefinitionDescriptionList(type).isEmpty());
            EXPECT_TRUE(manager.XgetDefinitionIDList(type).isEmpty());
            EXPECT_TRUE(manager.XgetDefinitionDescription(type, 130022).isEmpty());
            EXPECT_EQ(manager.XgetDefinitionID(type, "ROW"), 0u);
            EXPECT_TRUE(manager.XcheckDuplicateDefinitionName(type, "FREE NAME"));
            XContainerDefinition definition;
            EXPECT_FALSE(manager.XreplaceDefinition(type, 130022, &definition));
            EXPECT_FALSE(manager.XremoveDefinition(type, 130022));
            EXPECT_EQ(manager.XgetLibrary(type), nullptr);
        });
        EXPECT_THAT(lines, IsEmpty());
    }
    // The same operations on the container type reach its library.
    const auto type = OrvaneDefintionLibraryType_Container;
    EXPECT_EQ(manager.XgetNumberOfDefinition(type), 1);
    EXPECT_EQ(manager.XgetDefinitionDescription(type, 130022), "D");
    EXPECT_EQ(manager.XgetDefinitionID(type, "ROW"), 130022u);
    EXPECT_FALSE(manager.XcheckDuplicateDefinitionName(type, "FREE NAME"));
    EXPECT_TRUE(manager.XremoveDefinition(type, 130022));
    EXPECT_EQ(manager.XgetNumberOfDefinition(type), 0);
}

TEST_F(ManagerTest, ARefusedReplacementKeepsTheOldDefinition)
{
    loadRows(OrvaneDefintionLibraryType_Container, R"(<DEFINITION ID="130022" NAME="OLD"/><DEFINITION ID="130023" NAME="OTHER"/>)");
    const auto type = OrvaneDefintionLibraryType_Container;
    XObjectDefinition* const old = manager.XgetDefinition(130022u);
    ASSERT_NE(old, nullptr);

    struct Case
    {
        const char* what;
        unsigned int id;
        const char* name;
    };
    const Case refused[] = { { "name of another ID", 130022, "OTHER" }, { "own ID held by another", 130023, "NEW" } };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        auto replacement = std::make_unique<XContainerDefinition>();
        replacement->XsetDefinitionID(c.id);
        replacement->XsetDefinitionName(c.name);
        EXPECT_FALSE(manager.XreplaceDefinition(type, 130022, replacement.get()));
        EXPECT_EQ(manager.XgetDefinition(130022u), old);
        EXPECT_EQ(manager.XgetDefinition(juce::String("OLD")), old);
        EXPECT_EQ(manager.XgetNumberOfDefinition(type), 2);
    }

    auto replacement = std::make_unique<XContainerDefinition>();
    replacement->XsetDefinitionID(130022);
    replacement->XsetDefinitionName("NEW");
    ASSERT_TRUE(manager.XreplaceDefinition(type, 130022, replacement.get()));
    XObjectDefinition* const taken = replacement.release();
    EXPECT_EQ(manager.XgetDefinition(130022u), taken);
    // The replaced definition stays readable through the pointer held before.
    EXPECT_EQ(old->XgetDefinitionName(), "OLD");
}

TEST_F(ManagerTest, ASecondLoadRefusesEveryRowAndKeepsNoneOfThem)
{
    const size_t empty = heapInUse();
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    const size_t oneLoad = heapInUse() - empty;
    std::vector<int> counts;
    for (int type = 0; type < OrvaneDefintionLibraryType_Count; ++type)
        counts.push_back(manager.XgetDefinitionIDList(static_cast<OrvaneDefintionLibraryType>(type)).size());
    XObjectDefinition* const host = manager.XgetDefinition(juce::String("DRAVIK MOSK1"));

    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    const size_t afterFirstRepeat = heapInUse();
    for (int round = 0; round < 4; ++round)
        ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    const size_t after = heapInUse();

    for (int type = 0; type < OrvaneDefintionLibraryType_Count; ++type)
        EXPECT_EQ(manager.XgetDefinitionIDList(static_cast<OrvaneDefintionLibraryType>(type)).size(), counts[static_cast<size_t>(type)]) << type;
    EXPECT_EQ(manager.XgetDefinition(juce::String("DRAVIK MOSK1")), host);
    // Every refused row was deleted: four more loads leave the heap where one left it. Kept,
    // they would hold about the size of the whole load each time.
    EXPECT_LT(after > afterFirstRepeat ? after - afterFirstRepeat : 0, oneLoad / 20) << "one load " << oneLoad << ", four more " << after - afterFirstRepeat;
}

TEST_F(ManagerTest, ReinstallingTheDriversOfASchematicReportsEachFailingDriverOnce)
{
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    cacheFile(4500001, driverRow(4500001, "Mixer", " PROCESSOR=\"\" NUM_IN=\"2\" LUA_SCRIPT=\"return 1\""));
    juce::String errors = "earlier\n";
    bool reloaded = true;
    capturedLog([&] { reloaded = manager.XreloadDeviceAndDriverFromLocallyInstalledList({ 4500001u, 0u, 4500002u }, errors); });
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(errors, "earlier\nLua Driver ID : 4500002 Error loading in driver definition cache file : /root/data/LuaDriverCache/Lua_4500002.xml\n");
    ASSERT_NE(manager.XgetLuaDeviceDriverDefinition(4500001), nullptr);
    EXPECT_EQ(manager.XgetLuaDeviceDriverDefinition(4500001)->XgetLuaScript(), "return 1");
    const auto* device = dynamic_cast<XDravikDeviceDefinition*>(manager.XgetDefinition(4500001u));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetNumIn(), 2);
    // The missing driver's ID still counts as seen.
    EXPECT_EQ(XLuaDeviceDriverDefinition::XgetNextCustomDriverID(), 4500003u);

    juce::Array<int> list;
    manager.XgetListOfAllLuaDriverID(list);
    EXPECT_THAT(ids(list), ElementsAre(4500001));
    manager.XgetListOfAllCachedLuaDriverID(list);
    EXPECT_THAT(ids(list), ElementsAre(4500001));
    EXPECT_TRUE(manager.XremoveLuaDeviceAndDriverID(4500001));
    manager.XgetListOfAllLuaDriverID(list);
    EXPECT_THAT(ids(list), IsEmpty());
    EXPECT_TRUE(device->XisMarkedDeleted());
}

TEST_F(ManagerTest, FiftyThousandMissingDriversOfASchematicAreReportedInTimeInProportionToThem)
{
    // A schematic a peer puts on the device can name any number of drivers that have no cache
    // file. Each line of the report was added to the whole text so far, which measured and
    // copied it: 50,000 took minutes. The text is the same, the limit far above a report in
    // proportion to the drivers.
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    constexpr unsigned int C_drivers = 50000;
    juce::Array<unsigned int> list;
    std::string expected = "earlier\n";
    for (unsigned int id = 4500001; id < 4500001 + C_drivers; ++id)
    {
        list.add(id);
        expected += "Lua Driver ID : " + std::to_string(id) + " Error loading in driver definition cache file : /root/data/LuaDriverCache/Lua_"
                    + std::to_string(id) + ".xml\n";
    }
    juce::String errors = "earlier\n";
    bool reloaded = true;
    const ScopedLogLevel quiet(XLOG_NONE);

    const auto start = std::chrono::steady_clock::now();
    reloaded = manager.XreloadDeviceAndDriverFromLocallyInstalledList(list, errors);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    EXPECT_LT(took.count(), scaled(std::chrono::seconds(5)).count()) << "milliseconds";
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(errors.toStdString(), expected);
}

TEST_F(ManagerTest, ReinstallingADriverWithNewCardNamesKeepsNoListOfTheOldOnes)
{
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    // Each round's file names 24 fixed cards of its own: about 96 KB of names a round.
    constexpr int C_nameLength = 4000;
    const auto rowFor = [](int round) {
        std::string cards;
        for (int slot = 0; slot < 24; ++slot)
            cards += " IOCARD_" + std::to_string(slot) + "=\"" + std::string(C_nameLength, 'x') + std::to_string(round) + "_"
                     + std::to_string(slot) + "\"";
        return driverRow(4500001, "Mixer", " PROCESSOR=\"\"" + cards);
    };
    const auto reinstall = [&](int round) {
        cacheFile(4500001, rowFor(round));
        juce::String errors;
        bool reloaded = false;
        capturedLog([&] { reloaded = manager.XreloadDeviceAndDriverFromLocallyInstalledList({ 4500001u }, errors); });
        EXPECT_TRUE(reloaded) << errors;
    };

    reinstall(0);
    reinstall(1);
    const size_t before = heapInUse();
    constexpr int C_rounds = 40;
    for (int round = 2; round < 2 + C_rounds; ++round)
        reinstall(round);
    const size_t after = heapInUse();

    const auto* device = dynamic_cast<XDravikDeviceDefinition*>(manager.XgetDefinition(4500001u));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetIOCardTypeName(23), juce::String(std::string(C_nameLength, 'x')) + juce::String(1 + C_rounds) + "_23");
    EXPECT_EQ(device->XgetPossibleSlotCardName(23, 2)[0], device->XgetIOCardTypeName(23));
    // The lists of names no definition offers any more go: forty rounds leave less behind
    // than one round's names. Kept, they would be forty rounds' worth.
    const size_t oneRound = 24 * C_nameLength;
    EXPECT_LT(after > before ? after - before : 0, oneRound) << "forty rounds added " << after - before;
}

TEST_F(ManagerTest, ACacheFileCannotChangeABuiltInDeviceRow)
{
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    const auto* host = dynamic_cast<XDravikDeviceDefinition*>(manager.XgetDefinition(juce::String("DRAVIK MOSK1")));
    ASSERT_NE(host, nullptr);
    const unsigned int hostID = host->XgetDefinitionID();
    const int inputs = host->XgetNumIn();
    const auto proxy = host->XgetDeviceProxyObjectID();

    // An uploaded cache file names the host board's row beside its own driver.
    cacheFile(4500001, driverRow(hostID, "DRAVIK MOSK1", " PROCESSOR=\"\" NUM_IN=\"99\" BOOT_ID=\"0\"") + driverRow(4500001, "Mixer", " PROCESSOR=\"\""));
    juce::String errors;
    bool reloaded = true;
    const auto lines = capturedLog([&] { reloaded = manager.XreloadDeviceAndDriverFromLocallyInstalledList({ 4500001u }, errors); });
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(errors, "Lua Driver ID : 4500001 Error loading in driver definition cache file : /root/data/LuaDriverCache/Lua_4500001.xml\n");
    // The driver library holds both rows as Lua drivers; the device library, which keeps the
    // built-in rows, skips the host's.
    EXPECT_NE(manager.XgetLuaDriverLibrary().XgetDefinition(hostID), nullptr);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: Definition ID is not a Lua driver ID. Skipping definition id="
                                             + std::to_string(hostID) + " in file : Lua_4500001.xml")));

    // The built-in row is what it was, found by ID and by name.
    EXPECT_EQ(manager.XgetDefinition(hostID), host);
    EXPECT_EQ(manager.XgetDefinition(juce::String("DRAVIK MOSK1")), host);
    EXPECT_EQ(host->XgetNumIn(), inputs);
    EXPECT_EQ(host->XgetDeviceProxyObjectID(), proxy);
    EXPECT_NE(manager.XgetDefinition(4500001u), nullptr);
    EXPECT_NE(manager.XgetLuaDeviceDriverDefinition(4500001), nullptr);
}

/** The official driver list's document: each list is a LUA_DRIVER_LIST element (with the
    version attribute when version is not null) around DEFINITION rows. */
std::string officialDriverList(const std::vector<std::pair<const char*, std::string>>& lists, const char* root = "ORVANE")
{
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + ">\n";
    for (const auto& [version, rows] : lists)
        text += std::string("<LUA_DRIVER_LIST") + (version != nullptr ? std::string(" DRIVER_FILE_VERSION=\"") + version + "\"" : "")
                + ">\n" + rows + "</LUA_DRIVER_LIST>\n";
    return text + "</" + root + ">\n";
}

class OfficialDriverListTest : public ManagerTest
{
protected:
    OfficialDriverListTest()
    {
        // The list lies in the settings folder: here the device root's top.
        previousFolder = settings.m_settingsFolder;
        settings.m_settingsFolder.clear();
        settings.XsetLuaDriverListVersion("before");
    }
    ~OfficialDriverListTest() override
    {
        settings.m_settingsFolder = previousFolder;
        settings.XsetLuaDriverListVersion({});
    }

    void listFile(const std::string& text) { writeDeviceFile(juce::String("/") + XDefinitionLibraryManager::C_officialDriverListFile, text); }

    bool reloadList(std::vector<LoggedLine>* lines = nullptr)
    {
        bool reloaded = false;
        const auto logged = capturedLog([&] { reloaded = manager.XreloadDeviceAndDriverFromConfigFile(); });
        if (lines != nullptr)
            *lines = logged;
        return reloaded;
    }

    XSystemSetting& settings = *XSystemSetting::XgetInstance();
    juce::String previousFolder;
};

TEST_F(OfficialDriverListTest, LoadsEveryListIntoBothLibrariesAndKeepsItsVersionInTheSettings)
{
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    listFile(officialDriverList({ { "3.1", driverRow(4100001, "Hall", " PROCESSOR=\"\" NUM_IN=\"2\" LUA_SCRIPT=\"return 1\"") },
                                  { "3.2", driverRow(4100002, "Stage", " PROCESSOR=\"\" LUA_SCRIPT=\"return 2\"") } }));
    ASSERT_TRUE(reloadList());
    // The version of the last list read.
    EXPECT_EQ(settings.XgetLuaDriverListVersion(), "3.2");
    XLuaDeviceDriverDefinition* hall = manager.XgetLuaDeviceDriverDefinition(4100001);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->XgetLuaScript(), "return 1");
    ASSERT_NE(manager.XgetLuaDeviceDriverDefinition(4100002), nullptr);
    const auto* device = dynamic_cast<XDravikDeviceDefinition*>(manager.XgetDefinition(4100001u));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetNumIn(), 2);
    EXPECT_NE(dynamic_cast<XDravikDeviceDefinition*>(manager.XgetDefinition(4100002u)), nullptr);

    // A list under another root and without a version: the drivers held are reloaded in place,
    // and the version becomes empty.
    listFile(officialDriverList({ { nullptr, driverRow(4100001, "Hall", " PROCESSOR=\"\" NUM_IN=\"4\" LUA_SCRIPT=\"return 3\"") } },
                                "DRIVERS"));
    ASSERT_TRUE(reloadList());
    EXPECT_EQ(settings.XgetLuaDriverListVersion(), "");
    EXPECT_EQ(manager.XgetLuaDeviceDriverDefinition(4100001), hall);
    EXPECT_EQ(hall->XgetLuaScript(), "return 3");
    EXPECT_EQ(device->XgetNumIn(), 4);
}

TEST_F(OfficialDriverListTest, AMissingListIsNoFailureAndOneThatDoesNotParseIs)
{
    std::vector<LoggedLine> lines;
    EXPECT_TRUE(reloadList(&lines));
    EXPECT_THAT(lines, ElementsAre(errorLine("XDefinitionLibraryManager::XloadLuaOfficalDriverListFromFile: File not found")));
    EXPECT_EQ(settings.XgetLuaDriverListVersion(), "before");

    listFile("<ORVANE><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"9\">");
    EXPECT_FALSE(reloadList());
    EXPECT_EQ(settings.XgetLuaDriverListVersion(), "before");
    juce::Array<int> list;
    manager.XgetListOfAllLuaDriverID(list);
    EXPECT_THAT(ids(list), IsEmpty());
}

TEST_F(OfficialDriverListTest, AListThatBreaksJucesParserIsRefusedBeforeItSeesIt)
{
    // Each read runs in a child process: read by JUCE's parser alone, the first two lists never
    // returned (their entity expansion loops) and the third was read past its end.
    const std::string row = driverRow(4100001, "Hall", " PROCESSOR=\"\"");
    const std::string lists[] = {
        "<!DOCTYPE ORVANE [<!ENTITY e \"x;y;&f;\"> <!ENTITY f \"1\">]><ORVANE><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"&e;\">" + row
            + "</LUA_DRIVER_LIST></ORVANE>",
        "<!DOCTYPE ORVANE [<!ENTITY e \"aa;&\">]><ORVANE><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"&e;\">" + row
            + "</LUA_DRIVER_LIST></ORVANE>",
        "<ORVANE><LUA_DRIVER_LIST><DEFINITION ID=\"4100001\" NAME=\"&#x",
    };
    for (const auto& text : lists)
    {
        SCOPED_TRACE(text);
        listFile(text);
        EXPECT_EQ(answerInChild([&] { return manager.XreloadDeviceAndDriverFromConfigFile(); }), ChildOutcome::False);
    }

    // The same list without the declaration loads.
    listFile(officialDriverList({ { "4", row } }));
    ASSERT_TRUE(reloadList());
    EXPECT_NE(manager.XgetLuaDeviceDriverDefinition(4100001), nullptr);
}

// Each driver's status reads its cache file: a list that names a driver forty times reads that
// file once. Its file, larger than any document, is refused with a line each time it is read.
TEST_F(OfficialDriverListTest, AListReadsTheCacheFileOfEachOfItsDriversOnce)
{
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    const juce::String cache = writeDeviceFile(luaCachePath(4100005), luaDriverCacheDocument(driverRow(4100005, "Hall") + blankRunsBeyond64MiB("<NOTE/>")));
    const juce::File cacheFile(XgetDevicePath(cache));
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += driverRow(4100005, "Hall", " PROCESSOR=\"\" VERSION=\"1." + std::to_string(i) + "\"");
    listFile(officialDriverList({ { "6", rows } }));
    std::vector<LoggedLine> lines;
    ASSERT_TRUE(reloadList(&lines));
    std::vector<LoggedLine> statusLines;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(statusLines),
                 [](const LoggedLine& line) { return line.message.find("XupdateDriverDefinitionStatus") != std::string::npos; });
    EXPECT_THAT(statusLines, testing::ElementsAre(errorLine("XLuaDeviceDriverDefinition::XupdateDriverDefinitionStatus: "
                                                            + cacheFile.getFullPathName().toStdString() + " is "
                                                            + std::to_string(cacheFile.getSize())
                                                            + " bytes, more than the 67108864 read into memory")));
    XLuaDeviceDriverDefinition* hall = manager.XgetLuaDeviceDriverDefinition(4100005);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->XgetDriverVersion(), "1.39");
    EXPECT_FALSE(hall->XisDriverCached());
}

// The list comes from the maker's server: one larger than any document is refused unread, with
// its line, and loads nothing.
TEST_F(OfficialDriverListTest, AListAbove64MiBIsRefusedUnread)
{
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    listFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE><LUA_DRIVER_LIST DRIVER_FILE_VERSION=\"5\">"
             + driverRow(4100001, "Hall", " PROCESSOR=\"\" LUA_SCRIPT=\"return 1\"") + blankRunsBeyond64MiB("<NOTE/>")
             + driverRow(4100002, "Stage", " PROCESSOR=\"\" LUA_SCRIPT=\"return 2\"") + "</LUA_DRIVER_LIST></ORVANE>");
    const juce::File list(XgetDevicePath(juce::String("/") + XDefinitionLibraryManager::C_officialDriverListFile));
    ASSERT_GT(list.getSize(), juce::int64(64) * 1024 * 1024);
    std::vector<LoggedLine> lines;
    EXPECT_FALSE(reloadList(&lines));
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XDefinitionLibraryManager::XloadLuaOfficalDriverListFromFile: "
                                                      + list.getFullPathName().toStdString() + " is " + std::to_string(list.getSize())
                                                      + " bytes, more than the 67108864 read into memory")));
    EXPECT_EQ(settings.XgetLuaDriverListVersion(), "before");
    EXPECT_EQ(manager.XgetLuaDeviceDriverDefinition(4100001), nullptr);
    EXPECT_EQ(manager.XgetLuaDeviceDriverDefinition(4100002), nullptr);
}

TEST_F(OfficialDriverListTest, TheNonCachedOfficialDriversAreThoseOfTheListWithoutACacheFile)
{
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    // Official drivers from the list; an official and a custom driver from their cache files;
    // a custom driver that came with the list.
    listFile(officialDriverList({ { "1", driverRow(4100001, "Hall", " PROCESSOR=\"\"") + driverRow(4100002, "Stage", " PROCESSOR=\"\"")
                                             + driverRow(4100003, "Foyer", " PROCESSOR=\"\"") + driverRow(4500009, "Own", " PROCESSOR=\"\"") } }));
    ASSERT_TRUE(reloadList());
    cacheFile(4100003, driverRow(4100003, "Foyer", " PROCESSOR=\"\""));
    cacheFile(4500001, driverRow(4500001, "Mixer", " PROCESSOR=\"\""));
    juce::String errors;
    ASSERT_TRUE(manager.XreloadDeviceAndDriverFromLocallyInstalledList({ 4100003u, 4500001u }, errors)) << errors;

    juce::Array<int> list { 7 };
    manager.XgetListOfAllNonCachedOfficialLuaDriverID(list);
    EXPECT_THAT(ids(list), ElementsAre(4100001, 4100002));
    manager.XgetListOfAllCachedLuaDriverID(list);
    EXPECT_THAT(ids(list), testing::UnorderedElementsAre(4100003, 4500001));
}

TEST_F(ManagerTest, ReadersOnOtherThreadsMeetWholeDefinitionsDuringReloads)
{
    customProtocolFile(protocolRow(2500001, "Projector") + protocolRow(2500002, "Switcher"));
    const auto driverVersion = [](const std::string& v) {
        return "<DEFINITION ID=\"4500001\" NAME=\"Mixer\" PROCESSOR=\"\" LUA_SCRIPT=\"script-" + v
               + "\"><DEVICE_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"12\" NAME=\"key-" + v + "\" DEFAULT=\"\"/></DEFINITION>";
    };
    cacheFile(4500001, driverVersion("a"));
    ASSERT_TRUE(initQuietly(OrvaneLibraryMode_ControlEngine));
    juce::String errors;
    ASSERT_TRUE(manager.XreloadDeviceAndDriverFromLocallyInstalledList({ 4500001u }, errors)) << errors;

    std::atomic<bool> stop { false };
    std::atomic<int> protocolReads { 0 };
    std::atomic<int> driverReads { 0 };
    std::atomic<int> faults { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (! stop.load())
            {
                // The protocol library is refilled, never seen empty or half filled.
                const bool found = manager.XreadGenericProtocolDefinition(2500002, [&](const XGenericProtocolDefinition& protocol) {
                    if (protocol.XgetDefinitionName() != "Switcher")
                        ++faults;
                });
                if (! found)
                    ++faults;
                ++protocolReads;
                // A driver reloaded in place shows one version whole: script and key together.
                manager.XreadLuaDeviceDriverDefinition(4500001, [&](const XLuaDeviceDriverDefinition& driver) {
                    const juce::String version = driver.XgetLuaScript().fromFirstOccurrenceOf("script-", false, false);
                    if (driver.XgetDeviceParameterKey(0) != "key-" + version)
                        ++faults;
                });
                ++driverReads;
            }
        });

    int rounds = 0;
    const bool readersRan = eventually([&] {
        cacheFile(4500001, driverVersion(rounds % 2 == 0 ? "b" : "a"));
        juce::String reloadErrors;
        if (! manager.XreInitializeGenericProtocolDefinition() || ! manager.XreloadDeviceAndDriverFromLocallyInstalledList({ 4500001u }, reloadErrors))
            ++faults;
        ++rounds;
        return rounds >= 50 && protocolReads.load() > 100 && driverReads.load() > 100;
    });
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_TRUE(readersRan) << rounds << " " << protocolReads.load() << " " << driverReads.load();
    EXPECT_EQ(faults.load(), 0);
}

TEST(DefinitionLibraryManager, OutlivesEveryOrdinaryStaticObjectWhateverTheFileOrder)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(fds[0]);
        auto driver = std::make_unique<XLuaDeviceDriverDefinition>();
        driver->XsetDefinitionID(4100007);
        driver->XsetDefinitionName("AtExit");
        // Never destroyed: the witness reads it while the child ends.
        LooksAtExit::name = new juce::String(driver->XgetDefinitionName());
        if (XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XreplaceDefinition(4100007, driver.get()))
            driver.release();
        LooksAtExit::reportFd = fds[1];
        std::exit(0); // the static destructors run
    }
    close(fds[1]);
    std::string answer;
    char buffer[8];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Held, and its name still registered.
    EXPECT_EQ(answer, "11");
}

TEST_F(DefinitionTest, TheEnginesStartUpRoad)
{
    XDefinitionLibraryManager* manager = XDefinitionLibraryManager::XgetInstance();
    writeDeviceFile(XDefinitionLibraryManager::C_engineCustomProtocolFile,
                    libraryDocument(oneLibrary(protocolRow(2500001, "Projector") + protocolRow(2500007, "Switcher"))));
    writeDeviceFile(luaCachePath(4500001), luaDriverCacheDocument(driverRow(4500001, "Mixer", " PROCESSOR=\"\" VERSION=\"1.0.0\" LUA_SCRIPT=\"return 1\""), 15, "1.0.0"));
    writeDeviceFile(luaCachePath(4500002), luaDriverCacheDocument(driverRow(4500002, "Relay", " PROCESSOR=\"\" VERSION=\"2.0.0\" LUA_SCRIPT=\"return 2\""), 15, "1.0.0"));

    // Start-up.
    bool loaded = false;
    capturedLog([&] { loaded = manager->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
    ASSERT_TRUE(loaded);
    EXPECT_THAT(ids(manager->XgetDefinitionIDList(OrvaneDefintionLibraryType_GenericProtocol)), ElementsAre(2500001, 2500007));

    // Each start of the controller reloads the protocols; each run of a schematic re-installs
    // its drivers, the second time in place.
    std::vector<const XLuaDeviceDriverDefinition*> drivers;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        EXPECT_TRUE(manager->XreInitializeGenericProtocolDefinition());
        EXPECT_NE(dynamic_cast<XGenericProtocolDefinition*>(manager->XgetDefinition(2500007u)), nullptr);
        juce::String errors;
        EXPECT_TRUE(manager->XreloadDeviceAndDriverFromLocallyInstalledList({ 4500001u, 4500002u }, errors));
        EXPECT_TRUE(errors.isEmpty()) << errors;
        std::vector<const XLuaDeviceDriverDefinition*> now { manager->XgetLuaDeviceDriverDefinition(4500001),
                                                             manager->XgetLuaDeviceDriverDefinition(4500002) };
        ASSERT_NE(now[0], nullptr);
        ASSERT_NE(now[1], nullptr);
        EXPECT_EQ(now[0]->XgetLuaScript(), "return 1");
        EXPECT_FALSE(now[0]->XisDriverOutdated());
        EXPECT_TRUE(now[1]->XisDriverOutdated());
        EXPECT_NE(dynamic_cast<XDravikDeviceDefinition*>(manager->XgetDefinition(4500002u)), nullptr);
        if (run == 1)
            EXPECT_EQ(now, drivers);
        drivers = now;
    }

    // A device reports the host board's model name: its definition, its model by boot ID and
    // the proxy class to build.
    const auto* host = dynamic_cast<XDravikDeviceDefinition*>(manager->XgetDefinition(juce::String("DRAVIK MOSK1")));
    ASSERT_NE(host, nullptr);
    const XDeviceModelDefinition* model = manager->XgetDeviceModelDefinition(host->XgetBootID());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model, host->XgetDeviceModelDefinition());
    EXPECT_EQ(model->XgetProxyObjectID(), 300007);
    EXPECT_EQ(host->XgetDeviceProxyObjectID(), 300007);

    manager->XcleanupLibraries();
    EXPECT_EQ(manager->XgetNumberOfDefinition(OrvaneDefintionLibraryType_DravikDevice), 0);
    EXPECT_EQ(manager->XgetLuaDriverLibrary().XgetNumberOfDefinition(), 0);
}

namespace
{
std::unique_ptr<XContainerDefinition> containerDefinition(unsigned int id, const char* name)
{
    auto definition = std::make_unique<XContainerDefinition>();
    definition->XsetDefinitionID(id);
    definition->XsetDefinitionName(name);
    return definition;
}
} // namespace

TEST_F(ManagerTest, EveryWayALibraryChangesIsSeenByTheNextLookUpByID)
{
    // Answers by ID are remembered, misses and hits alike: each change of a library's content,
    // by whatever road, must make the next look-up ask the libraries again. Mode 5 loads
    // nothing and allows the protocol reload.
    ASSERT_TRUE(initQuietly(static_cast<OrvaneLibraryMode>(5)));
    const auto replaceInto = [this](OrvaneDefintionLibraryType type, unsigned int id, const char* name, bool throughLibrary) {
        auto definition = containerDefinition(id, name);
        const bool taken = throughLibrary ? manager.XgetLibrary(type)->XreplaceDefinition(id, definition.get())
                                          : manager.XreplaceDefinition(type, id, definition.get());
        ASSERT_TRUE(taken);
        definition.release();
    };
    struct Case
    {
        const char* what;
        unsigned int id;
        std::function<void()> change;
        bool foundAfter;
    };
    const Case cases[] = {
        { "rows loaded from a file", 130022, [&] { loadRows(OrvaneDefintionLibraryType_Container, R"(<DEFINITION ID="130022" NAME="LOADED"/>)"); }, true },
        { "replaced through the manager", 130030, [&] { replaceInto(OrvaneDefintionLibraryType_Container, 130030, "BY_MANAGER", false); }, true },
        { "replaced in the library itself", 130031, [&] { replaceInto(OrvaneDefintionLibraryType_Editor, 130031, "BY_LIBRARY", true); }, true },
        { "protocols reloaded", 2500001, [&] {
              customProtocolFile(protocolRow(2500001, "Projector"));
              ASSERT_TRUE(manager.XreInitializeGenericProtocolDefinition());
          }, true },
        { "driver device installed from its cache", 4500001, [&] {
              cacheFile(4500001, driverRow(4500001, "Mixer", " PROCESSOR=\"\""));
              juce::String errors;
              ASSERT_TRUE(manager.XreloadDeviceAndDriverFromLocallyInstalledList({ 4500001u }, errors)) << errors;
          }, true },
        { "removed", 130022, [&] { ASSERT_TRUE(manager.XremoveDefinition(OrvaneDefintionLibraryType_Container, 130022)); }, false },
        { "protocols reloaded without it", 2500001, [&] {
              customProtocolFile("");
              ASSERT_TRUE(manager.XreInitializeGenericProtocolDefinition());
          }, false },
        { "libraries emptied", 130030, [&] { manager.XcleanupLibraries(); }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Asked twice before the change, so that the answer is surely the remembered one.
        std::vector<LoggedLine> lines = capturedLog([&] {
            EXPECT_EQ(manager.XgetDefinition(c.id) != nullptr, ! c.foundAfter);
            EXPECT_EQ(manager.XgetDefinition(c.id) != nullptr, ! c.foundAfter);
        });
        // A remembered miss still writes its line each time.
        EXPECT_EQ(lines.size(), c.foundAfter ? 2u : 0u);
        c.change();
        XObjectDefinition* after = nullptr;
        lines = capturedLog([&] { after = manager.XgetDefinition(c.id); });
        EXPECT_EQ(after != nullptr, c.foundAfter);
        if (after != nullptr)
            EXPECT_EQ(after->XgetDefinitionID(), c.id);
        else
            EXPECT_THAT(lines, ElementsAre(warningLine("XDefinitionLibraryManager->XgetDefinition: Definition ID not found: " + std::to_string(c.id))));
    }
}

TEST_F(ManagerTest, ADefinitionAddedWhileAnotherThreadMissesItIsFoundRightAfter)
{
    // Quiet misses: the reader asks as fast as it can.
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    std::atomic<bool> added { false };
    std::atomic<bool> found { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> faults { 0 };
    std::thread reader([&] {
        while (! found.load())
        {
            // Read before the look-up: once the addition has returned, no look-up may miss.
            const bool addedBefore = added.load();
            const bool hit = manager.XgetDefinition(130050u) != nullptr;
            if (addedBefore && ! hit)
                ++faults;
            if (addedBefore && hit)
                found = true;
            ++reads;
        }
    });
    EXPECT_TRUE(eventually([&] { return reads.load() > 1000; }));
    auto definition = containerDefinition(130050, "LATE");
    EXPECT_TRUE(manager.XreplaceDefinition(OrvaneDefintionLibraryType_Container, 130050, definition.get()));
    definition.release();
    added = true;
    EXPECT_TRUE(eventually([&] { return found.load(); }));
    found = true;
    reader.join();
    EXPECT_EQ(faults.load(), 0);
}
