// The Lua driver library: installing drivers from their cache files and re-installing them in
// place, the files and definitions it refuses (any ID is installed), the name registries and the signature index,
// and the official driver list's elements.
#include "DefinitionTestSupport.h"

#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "foundation/XDevicePath.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
std::string driverRow(unsigned int id, const std::string& name, const std::string& rest = "", const std::string& children = "")
{
    return "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"" + name + "\" DESC=\"" + name + " driver\"" + rest + ">" + children
           + "</DEFINITION>\n";
}

LoggedLine installLine(const std::string& text)
{
    return errorLine("XLuaDeviceDriverDefinitionLibrary->XinstallLuaDriverXML: " + text);
}

class LuaDriverLibraryTest : public DefinitionTest
{
protected:
    juce::String cacheFile(unsigned int id, const std::string& definitions, int xmlType = 15, const char* luaVersion = "1.0.0")
    {
        return writeDeviceFile(luaCachePath(id), luaDriverCacheDocument(definitions, xmlType, luaVersion));
    }

    /** Installs the file and answers the lines logged; installed gets the result. */
    std::vector<LoggedLine> install(const juce::String& path, bool& installed)
    {
        return capturedLog([&] { installed = library.XreInstallLuaDriverXML(path); });
    }

    std::vector<std::string> keys(const XLuaDeviceDriverDefinition& driver)
    {
        std::vector<std::string> result;
        for (int i = 0; i < driver.XgetNumberOfDeviceParameters(); ++i)
            result.push_back(driver.XgetDeviceParameterKey(i).toStdString());
        return result;
    }

    XLuaDeviceDriverDefinitionLibrary library;
};
} // namespace

TEST_F(LuaDriverLibraryTest, ACacheFileInstallsItsDriverAndAReinstallReloadsTheSameObject)
{
    const std::string script = "function LuaTimerCallback()\n  -- tick\n  XConsoleLog(G_driverID, &quot;t&quot;)\nend\n";
    const std::string params = R"(<DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="12" NAME="Address" DEFAULT="x"/>
                                  <DEVICE_PARAM_ID ID="1" PARAM_ID_D_TYPE="3" NAME="Port" DEFAULT="4001"/>)";
    const juce::String path = cacheFile(4500001, driverRow(4500001, "Mixer", " VERSION=\"1.0.0\" SIGN=\"sig-a\" CUSTOM=\"TRUE\" LUA_SCRIPT=\"" + script + "\"", params));
    bool installed = false;
    EXPECT_THAT(install(path, installed), IsEmpty());
    ASSERT_TRUE(installed);

    XLuaDeviceDriverDefinition* driver = library.XgetLuaDeviceDriverDefinition(4500001);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->XgetLuaScript(), "function LuaTimerCallback()\n  -- tick\n  XConsoleLog(G_driverID, \"t\")\nend\n");
    EXPECT_THAT(keys(*driver), ElementsAre("Address", "Port"));
    EXPECT_TRUE(driver->XisDriverCached());
    EXPECT_FALSE(driver->XisDriverOutdated());
    EXPECT_TRUE(library.XisLuaDriverNameUsed("MIXER"));
    EXPECT_TRUE(library.XisLuaDriverDescriptionUsed("mixer driver"));
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("sig-a"), 4500001u);

    // The device sends a new version of the file: the same object takes its content, its
    // status and its signature.
    cacheFile(4500001, driverRow(4500001, "Mixer", " VERSION=\"1.1.0\" SIGN=\"sig-b\" LUA_SCRIPT=\"return 1\"",
                                 R"(<DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="12" NAME="Host" DEFAULT="h"/>)"),
              15, "1.0.0");
    EXPECT_THAT(install(path, installed), IsEmpty());
    EXPECT_TRUE(installed);
    EXPECT_EQ(library.XgetLuaDeviceDriverDefinition(4500001), driver);
    EXPECT_EQ(library.XgetNumberOfDefinition(), 1);
    EXPECT_EQ(driver->XgetLuaScript(), "return 1");
    EXPECT_THAT(keys(*driver), ElementsAre("Host"));
    EXPECT_FALSE(driver->XisCustomDriver());
    EXPECT_TRUE(driver->XisDriverOutdated());
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("sig-a"), 0u);
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("sig-b"), 4500001u);
}

TEST_F(LuaDriverLibraryTest, AFileThatIsNoDriverCacheIsRefusedWithItsLine)
{
    struct Case
    {
        const char* name;
        std::function<juce::String()> path;
        std::string line;
    };
    const Case cases[] = {
        { "missing", [] { return luaCachePath(4500009); }, "Driver file not found. Skipping config file : Lua_4500009.xml" },
        { "library type", [this] { return cacheFile(4500002, driverRow(4500002, "T4"), 4); },
          "invalid XML Type detected in file:Lua_4500002.xml" },
        { "root not ORVANE",
          [this] { return writeDeviceFile(luaCachePath(4500003), "<DRAVIK><ORVANE_HEADER XML_TYPE=\"15\"/><LIBRARY><DRIVER_DEF>"
                                                                 + driverRow(4500003, "R") + "</DRIVER_DEF></LIBRARY></DRAVIK>"); },
          "invalid XML Type detected in file:Lua_4500003.xml" },
        { "not XML", [this] { return writeDeviceFile(luaCachePath(4500004), "<ORVANE><LIBRARY"); },
          "invalid XML Type detected in file:Lua_4500004.xml" },
        { "another console",
          [this] { return writeDeviceFile(luaCachePath(4500005), "<ORVANE><ORVANE_HEADER XML_TYPE=\"15\" XML_CONSOLE_APP=\"Elsewhere\"/>"
                                                                 "<LIBRARY><DRIVER_DEF>" + driverRow(4500005, "C") + "</DRIVER_DEF></LIBRARY></ORVANE>"); },
          "invalid XML Type detected in file:Lua_4500005.xml" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool installed = true;
        EXPECT_THAT(install(c.path(), installed), ElementsAre(installLine(c.line)));
        EXPECT_FALSE(installed);
        EXPECT_THAT(ids(library.XgetDefinitionIDList()), IsEmpty());
    }
}

// The cache is written by driver packages and from the network: a cache file larger than any
// document is refused unread, with its line, installs nothing, and its driver is not cached.
TEST_F(LuaDriverLibraryTest, ACacheFileAbove64MiBIsRefusedUnread)
{
    const juce::String path = cacheFile(4500050, driverRow(4500050, "Large", " LUA_SCRIPT=\"return 1\"") + blankRunsBeyond64MiB("<NOTE/>")
                                                     + driverRow(4500051, "Larger", " LUA_SCRIPT=\"return 2\""));
    const juce::File file(XgetDevicePath(path));
    ASSERT_GT(file.getSize(), juce::int64(64) * 1024 * 1024);
    bool installed = true;
    EXPECT_THAT(install(path, installed),
                ElementsAre(errorLine("XLuaDriverCacheFile::XLuaDriverCacheFile: " + file.getFullPathName().toStdString() + " is "
                                      + std::to_string(file.getSize()) + " bytes, more than the 67108864 read into memory"),
                            installLine("invalid XML Type detected in file:Lua_4500050.xml")));
    EXPECT_FALSE(installed);
    EXPECT_THAT(ids(library.XgetDefinitionIDList()), IsEmpty());
}

TEST_F(LuaDriverLibraryTest, ADefinitionWithoutIDFailsTheFileWhileItsOtherDefinitionsAreInstalledWhateverTheirIDs)
{
    // This library holds only Lua drivers and no look-up across the libraries asks it: a row
    // under an ID of another kind is a Lua driver here like any other (the device library,
    // which installs from the same file, keeps its built-in rows itself).
    const juce::String path = cacheFile(4500006, R"(<DEFINITION NAME="NO-ID"/>)" + driverRow(700000, "BUILT-IN") + driverRow(4500006, "GOOD")
                                                     + driverRow(6000000, "ABOVE") + driverRow(3999999, "BELOW") + driverRow(4000000, "FIRST"));
    bool installed = true;
    EXPECT_THAT(install(path, installed), ElementsAre(installLine("Cannot obtain proper protocol ID for file : Lua_4500006.xml")));
    EXPECT_FALSE(installed);
    auto installedIDs = ids(library.XgetDefinitionIDList());
    std::sort(installedIDs.begin(), installedIDs.end());
    EXPECT_THAT(installedIDs, ElementsAre(700000, 3999999, 4000000, 4500006, 6000000));
    ASSERT_NE(library.XgetLuaDeviceDriverDefinition(700000), nullptr);
    EXPECT_EQ(library.XgetLuaDeviceDriverDefinition(700000)->XgetDefinitionName(), "BUILT-IN");
    EXPECT_TRUE(library.XisLuaDriverNameUsed("BUILT-IN"));
}

// An uploaded cache file may hold any number of rows without ID: the first few are told with
// the row's own line, the rest counted in one line, and the drivers beside them are installed.
TEST_F(LuaDriverLibraryTest, RowsWithoutIDAreToldUpToABoundAndTheRestCounted)
{
    for (const int count : { 1, 16, 17, 1000 })
    {
        SCOPED_TRACE(count);
        std::string rows = driverRow(4500006, "GOOD");
        for (int i = 0; i < count; ++i)
            rows += "<DEFINITION NAME=\"NO-ID\"/>\n";
        rows += driverRow(4500007, "AFTER");
        bool installed = true;
        const auto lines = install(cacheFile(4500006, rows), installed);
        std::vector<LoggedLine> expected(static_cast<size_t>(std::min(count, 16)),
                                         installLine("Cannot obtain proper protocol ID for file : Lua_4500006.xml"));
        if (count > 16)
            expected.push_back(installLine(std::to_string(count - 16) + " more definitions without proper protocol ID in file : Lua_4500006.xml"));
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(installed);
        auto installedIDs = ids(library.XgetDefinitionIDList());
        std::sort(installedIDs.begin(), installedIDs.end());
        EXPECT_THAT(installedIDs, ElementsAre(4500006, 4500007));
    }
}

// An uploaded cache file may hold any number of new rows of a name (and description) already
// held, each logged with its lines: the first few rows are told as ever, the rest counted in
// one line, and every row is installed all the same, reachable by its ID.
TEST_F(LuaDriverLibraryTest, NewRowsOfANameAlreadyHeldAreToldUpToABoundAndTheRestCounted)
{
    const auto repeated = [](const std::string& name) {
        return std::vector<LoggedLine>{ errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition name=" + name),
                                        errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"" + name + "\""),
                                        errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"" + name + " driver\"") };
    };
    for (const int count : { 1, 16, 17, 1000 })
    {
        SCOPED_TRACE(count);
        XLuaDeviceDriverDefinitionLibrary fresh;
        std::string rows = driverRow(4500006, "SAME");
        for (int i = 1; i <= count; ++i)
            rows += driverRow(4500006 + static_cast<unsigned int>(i), "SAME");
        rows += driverRow(4504000, "AFTER");
        bool installed = false;
        const juce::String path = cacheFile(4500006, rows);
        const auto lines = capturedLog([&] { installed = fresh.XreInstallLuaDriverXML(path); });
        std::vector<LoggedLine> expected;
        for (int i = 0; i < std::min(count, 16); ++i)
            for (const auto& line : repeated("SAME"))
                expected.push_back(line);
        if (count > 16)
            expected.push_back(installLine(std::to_string(count - 16)
                                           + " more definitions of a name or description already held in file : Lua_4500006.xml"));
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(installed);
        EXPECT_EQ(fresh.XgetDefinitionIDList().size(), count + 2);
        for (int i = 0; i <= count; ++i)
            ASSERT_NE(fresh.XgetLuaDeviceDriverDefinition(4500006 + static_cast<unsigned int>(i)), nullptr) << i;
        EXPECT_EQ(fresh.XgetDefinitionID("SAME"), 4500006u);
        EXPECT_EQ(fresh.XgetDefinitionID("AFTER"), 4504000u);
        EXPECT_TRUE(fresh.XisLuaDriverNameUsed("SAME"));
        EXPECT_TRUE(fresh.XisLuaDriverNameUsed("AFTER"));
        EXPECT_TRUE(fresh.XisLuaDriverDescriptionUsed("AFTER driver"));
    }

    // Outside an install every such row logs its lines.
    XLuaDeviceDriverDefinitionLibrary fresh;
    std::vector<LoggedLine> expected;
    const auto lines = capturedLog([&] {
        for (unsigned int i = 0; i < 20; ++i)
        {
            const auto row = juce::parseXML(driverRow(4500100 + i, "ALONE"));
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(fresh.XreloadComponentDefinition(row.get()));
        }
    });
    for (int i = 1; i < 20; ++i)
        for (const auto& line : repeated("ALONE"))
            expected.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(fresh.XgetDefinitionIDList().size(), 20);
}

TEST_F(LuaDriverLibraryTest, TheSignatureIndexFindsOnlyLiveCustomDrivers)
{
    bool installed = false;
    install(cacheFile(4500010, driverRow(4500010, "A", " SIGN=\"shared\"") + driverRow(4400000, "OFFICIAL", " SIGN=\"official\"")
                                   + driverRow(4500011, "B", " SIGN=\"b-sig\"") + driverRow(4500012, "UNSIGNED")),
            installed);
    ASSERT_TRUE(installed);

    struct Case
    {
        const char* signature;
        unsigned int id;
    };
    const Case before[] = { { "shared", 4500010 }, { "b-sig", 4500011 }, { "official", 0 }, { "", 0 }, { "nothing", 0 } };
    for (const auto& c : before)
        EXPECT_EQ(library.XsearchDefinitionIDWithSignature(c.signature), c.id) << c.signature;

    // Another driver taking the same signature replaces the entry; an official ID is refused.
    EXPECT_TRUE(library.XupdateDefinitionSignature(4500011, "shared"));
    EXPECT_FALSE(library.XupdateDefinitionSignature(4400000, "shared"));
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("shared"), 4500011u);
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("b-sig"), 0u);

    // A driver marked deleted is not found; a removed one neither.
    ASSERT_TRUE(library.XmarkLuaDriverDeleted(4500011));
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("shared"), 0u);
    EXPECT_TRUE(library.XupdateDefinitionSignature(4500010, "again"));
    ASSERT_TRUE(library.XremoveDefinition(4500010));
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("again"), 0u);
}

TEST_F(LuaDriverLibraryTest, AnEmptySignatureNamesNoDriverAfterAReinstall)
{
    // A custom driver signed once and installed again from a cache file without a signature:
    // the reinstall drops its former signature, and a search for no signature (a project
    // device that remembers none) finds no driver rather than this one.
    bool installed = false;
    install(cacheFile(4500030, driverRow(4500030, "Signed", " SIGN=\"first\"")), installed);
    ASSERT_TRUE(installed);
    ASSERT_EQ(library.XsearchDefinitionIDWithSignature("first"), 4500030u);

    install(cacheFile(4500030, driverRow(4500030, "Signed")), installed);
    ASSERT_TRUE(installed);
    ASSERT_TRUE(library.XgetLuaDeviceDriverDefinition(4500030)->XgetDriverSignature().isEmpty());
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature("first"), 0u);
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature(""), 0u);

    // So too through the index itself.
    EXPECT_TRUE(library.XupdateDefinitionSignature(4500030, ""));
    EXPECT_EQ(library.XsearchDefinitionIDWithSignature(""), 0u);
}

TEST_F(LuaDriverLibraryTest, NamesFollowTheDriversInTheLibrary)
{
    bool installed = false;
    // Two drivers share a name in another letter case; the second is reachable by ID only.
    std::vector<LoggedLine> lines = install(cacheFile(4500020, driverRow(4500020, "NewDriver") + driverRow(4500021, "NEWDRIVER")), installed);
    ASSERT_TRUE(installed);
    EXPECT_THAT(lines, ElementsAre(errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"NEWDRIVER\""),
                                   errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"NEWDRIVER driver\"")));
    EXPECT_EQ(library.XgenerateLuaDriverName("newdriver"), "newdriver-1");
    EXPECT_EQ(library.XgenerateLuaDriverName("Other"), "Other");
    EXPECT_EQ(library.XgenerateLuaDriverDescription("NewDriver driver"), "NewDriver driver-1");
    // A new definition's preset skips the registered name.
    EXPECT_EQ(XLuaDeviceDriverDefinition().XgetDefinitionName(), "NewDriver-1");

    // The name stays taken while one of its holders is left, and is free after the last.
    ASSERT_TRUE(library.XremoveDefinition(4500020));
    EXPECT_TRUE(library.XisLuaDriverNameUsed("NewDriver"));
    ASSERT_TRUE(library.XremoveDefinition(4500021));
    EXPECT_FALSE(library.XisLuaDriverNameUsed("NewDriver"));
    EXPECT_FALSE(library.XisLuaDriverDescriptionUsed("NewDriver driver"));

    install(cacheFile(4500022, driverRow(4500022, "Kept")), installed);
    library.XcleanupLibraries();
    EXPECT_FALSE(library.XisLuaDriverNameUsed("Kept"));
}

TEST_F(LuaDriverLibraryTest, AnOfficialListElementLoadsANewDriverOrReloadsTheOneHeld)
{
    const auto first = juce::parseXML(driverRow(4100001, "Official", " VERSION=\"2.0\" LUA_SCRIPT=\"a\""));
    ASSERT_TRUE(library.XreloadComponentDefinition(first.get()));
    XLuaDeviceDriverDefinition* driver = library.XgetLuaDeviceDriverDefinition(4100001);
    ASSERT_NE(driver, nullptr);

    // The reused driver goes to the add again: the base refuses its ID, and its name and
    // description, registered already, are reported by the registries.
    const auto second = juce::parseXML(driverRow(4100001, "Official", " VERSION=\"2.1\" LUA_SCRIPT=\"b\""));
    bool reloaded = false;
    EXPECT_THAT(capturedLog([&] { reloaded = library.XreloadComponentDefinition(second.get()); }),
                ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=4100001"),
                            errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"Official\""),
                            errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"Official driver\"")));
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(library.XgetLuaDeviceDriverDefinition(4100001), driver);
    EXPECT_EQ(driver->XgetLuaScript(), "b");
    EXPECT_EQ(driver->XgetDriverVersion(), "2.1");

    // A reload that renames the driver registers the new name: it is taken, and no new driver
    // is offered it. The former name stays registered.
    const auto renamed = juce::parseXML(driverRow(4100001, "Renamed"));
    EXPECT_THAT(capturedLog([&] { reloaded = library.XreloadComponentDefinition(renamed.get()); }),
                ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=4100001")));
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(driver->XgetDefinitionName(), "Renamed");
    EXPECT_TRUE(library.XisLuaDriverNameUsed("Renamed"));
    EXPECT_TRUE(library.XisLuaDriverDescriptionUsed("Renamed driver"));
    EXPECT_EQ(library.XgenerateLuaDriverName("Renamed"), "Renamed-1");
    EXPECT_TRUE(library.XisLuaDriverNameUsed("Official"));

    const auto noID = juce::parseXML(R"(<DEFINITION NAME="X"/>)");
    EXPECT_THAT(capturedLog([&] { reloaded = library.XreloadComponentDefinition(noID.get()); }), IsEmpty());
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(library.XgetNumberOfDefinition(), 1);
}

// A DEFINITION of a few bytes makes a driver of about 2 KB, and a driver stays for the library's
// life: the drivers loaded from files are held up to a bound. Past it a new driver is left out,
// with one line; those installed stay, and are still reloaded in place.
TEST_F(LuaDriverLibraryTest, DriversFromTheCacheAreHeldUpToABoundAndThoseInstalledStay)
{
    using Library = XLuaDeviceDriverDefinitionLibrary;
    const int count = static_cast<int>(Library::C_maxHeldCost / Library::C_definitionCost) + 100;
    const auto rows = [](unsigned int first, int rowCount) {
        std::string text;
        for (int i = 0; i < rowCount; ++i)
        {
            const std::string id = std::to_string(first + static_cast<unsigned int>(i));
            text += "<DEFINITION ID=\"" + id + "\" NAME=\"D" + id + "\" DESC=\"D" + id + "\" VERSION=\"1.0.0\"/>\n";
        }
        return text;
    };
    const size_t heapBefore = heapInUse();
    bool installed = true;
    const auto lines = install(cacheFile(4500001, rows(100000000, count)), installed);
    EXPECT_FALSE(installed);
    const int held = library.XgetLuaDriverIDList({}).size();
    EXPECT_GT(held, 0);
    ASSERT_LT(held, count);
    // The rows are alike: the first one without room is the first left out, and so are all after it.
    EXPECT_THAT(lines, ElementsAre(errorLine("XLuaDeviceDriverDefinitionLibrary: Lua drivers would take more than 128 MiB. "
                                             "Skipping definition id=" + std::to_string(100000000 + held)
                                             + " and every later one without room")));
    EXPECT_NE(library.XgetLuaDeviceDriverDefinition(100000000 + static_cast<unsigned int>(held) - 1), nullptr);
    EXPECT_EQ(library.XgetLuaDeviceDriverDefinition(100000000 + static_cast<unsigned int>(held)), nullptr);
    EXPECT_LE(library.XgetHeldCost(), Library::C_maxHeldCost);
    // The reckoning errs on the high side: what the drivers take is within the bound.
    EXPECT_LE(heapInUse() - heapBefore, static_cast<size_t>(Library::C_maxHeldCost));

    // Another file with fresh IDs adds none, and the line is not repeated.
    EXPECT_THAT(install(cacheFile(4500002, rows(200000000, 10)), installed), IsEmpty());
    EXPECT_FALSE(installed);
    EXPECT_EQ(library.XgetLuaDriverIDList({}).size(), held);

    // A driver held is reloaded in place from a row of its size.
    XLuaDeviceDriverDefinition* first = library.XgetLuaDeviceDriverDefinition(100000000);
    ASSERT_NE(first, nullptr);
    EXPECT_THAT(install(cacheFile(4500003, R"(<DEFINITION ID="100000000" NAME="D100000000" DESC="D100000000" VERSION="2.0.0"/>)"),
                        installed),
                IsEmpty());
    EXPECT_TRUE(installed);
    EXPECT_EQ(library.XgetLuaDeviceDriverDefinition(100000000), first);
    EXPECT_EQ(first->XgetDriverVersion(), "2.0.0");

    // A driver that goes gives back its room.
    ASSERT_TRUE(library.XremoveDefinition(100000001));
    EXPECT_THAT(install(cacheFile(4500004, rows(300000000, 1)), installed), IsEmpty());
    EXPECT_TRUE(installed);
    EXPECT_NE(library.XgetLuaDeviceDriverDefinition(300000000), nullptr);
}

// A driver's status comes from its own cache file. The DEFINITIONs of another driver in a file
// (here forty) read that driver's file once for the whole install, not once each: its file,
// larger than any document, is refused with a line each time it is read.
TEST_F(LuaDriverLibraryTest, AnInstallReadsTheCacheFileOfAnotherDriverOnceForAllItsElements)
{
    const juce::String other = cacheFile(4500002, driverRow(4500002, "Other") + blankRunsBeyond64MiB("<NOTE/>"));
    const juce::File otherFile(XgetDevicePath(other));
    std::string rows = driverRow(4500001, "Own");
    for (int i = 0; i < 40; ++i)
        rows += "<DEFINITION ID=\"4500002\" VERSION=\"1.0." + std::to_string(i) + "\"/>\n";
    bool installed = false;
    EXPECT_THAT(install(cacheFile(4500001, rows), installed),
                ElementsAre(errorLine("XLuaDeviceDriverDefinition::XupdateDriverDefinitionStatus: " + otherFile.getFullPathName().toStdString()
                                      + " is " + std::to_string(otherFile.getSize()) + " bytes, more than the 67108864 read into memory")));
    EXPECT_TRUE(installed);
    ASSERT_NE(library.XgetLuaDeviceDriverDefinition(4500002), nullptr);
    EXPECT_EQ(library.XgetLuaDeviceDriverDefinition(4500002)->XgetDriverVersion(), "1.0.39");
    EXPECT_FALSE(library.XgetLuaDeviceDriverDefinition(4500002)->XisDriverCached());
    EXPECT_TRUE(library.XgetLuaDeviceDriverDefinition(4500001)->XisDriverCached());
}
