// Lua device-driver definitions: the preset of a new driver, the DEFINITION element written and
// read back, the cache file names and status, custom IDs, the device parameter list and the
// records built from it, cloning and the signature.
#include "DefinitionTestSupport.h"

#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDeviceGenericParameterID.h"

#include <gmock/gmock.h>

#include <limits>
#include <vector>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
std::unique_ptr<juce::XmlElement> element(const std::string& text)
{
    auto parsed = juce::parseXML(text);
    EXPECT_NE(parsed, nullptr) << text;
    return parsed;
}

/** Every field a driver writes or reads, to compare two definitions at once. */
struct Snapshot
{
    std::string name, description, manufacturer, signature, version, script, author, createDate, modifyDate;
    bool custom;
    std::vector<int> counts;
    std::vector<std::string> parameters;

    explicit Snapshot(const XLuaDeviceDriverDefinition& driver)
        : name(driver.XgetDefinitionName().toStdString()), description(driver.XgetDefinitionDescription().toStdString()),
          manufacturer(driver.XgetManufacturer().toStdString()), signature(driver.XgetDriverSignature().toStdString()),
          version(driver.XgetDriverVersion().toStdString()), script(driver.XgetLuaScript().toStdString()),
          author(driver.XgetDriverAuthor().toStdString()), createDate(driver.XgetDriverCreateDate().toStdString()),
          modifyDate(driver.XgetDriverModifyDate().toStdString()), custom(driver.XisCustomDriver()),
          counts { driver.XgetNumIn(), driver.XgetNumOut(), driver.XgetNumNetworkIn(), driver.XgetNumNetworkOut() }
    {
        for (const auto* description : driver.XgetDeviceIDDescription())
            parameters.push_back(juce::String(description->XgetID()).toStdString() + "/" + juce::String(description->XgetType()).toStdString()
                                 + "/" + description->XgetName().toStdString() + "/" + description->XgetDefault().toStdString());
    }
    bool operator==(const Snapshot& o) const
    {
        return name == o.name && description == o.description && manufacturer == o.manufacturer && signature == o.signature
               && version == o.version && script == o.script && author == o.author && createDate == o.createDate
               && modifyDate == o.modifyDate && custom == o.custom && counts == o.counts && parameters == o.parameters;
    }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s)
{
    os << s.name << '|' << s.description << '|' << s.manufacturer << '|' << s.signature << '|' << s.version << '|' << s.author << '|'
       << s.createDate << '|' << s.modifyDate << '|' << s.custom << "|[" << s.script << "]|";
    for (int c : s.counts)
        os << c << ',';
    for (const auto& p : s.parameters)
        os << '{' << p << '}';
    return os;
}

/** Keeps the process-wide name registries empty around a test. */
class LuaDriverTest : public DefinitionTest
{
protected:
    LuaDriverTest() { clearRegistries(); }
    ~LuaDriverTest() override { clearRegistries(); }

    static void clearRegistries()
    {
        XLuaDeviceDriverDefinition::C_nameChecker.Xcleanup();
        XLuaDeviceDriverDefinition::C_descriptionChecker.Xcleanup();
    }

    /** The definition's DEFINITION element as written to a file; ok tells the writer's result. */
    juce::String written(XLuaDeviceDriverDefinition& driver, bool* ok = nullptr)
    {
        const juce::File file = home.child("written.xml");
        file.deleteFile();
        bool result = false;
        {
            juce::FileOutputStream stream(file);
            result = driver.XupdateXML(&stream);
        }
        if (ok != nullptr)
            *ok = result;
        return file.loadFileAsString();
    }

    /** Writes the definition and reads the file back the way library files are read. */
    std::unique_ptr<XLuaDeviceDriverDefinition> roundTrip(XLuaDeviceDriverDefinition& driver)
    {
        written(driver);
        juce::String error;
        const auto root = XXMLUtility::XparseXMLFile(home.child("written.xml"), 1 << 20, error);
        EXPECT_NE(root, nullptr) << error;
        auto reread = std::make_unique<XLuaDeviceDriverDefinition>();
        if (root != nullptr)
        {
            EXPECT_NE(reread->XloadXML(root.get()), 0u);
        }
        return reread;
    }

    /** A cache file of the driver with that header (XML_LUA_VERSION left out when null). */
    void writeCacheFile(unsigned int id, int xmlType, const char* luaVersion)
    {
        std::string header = "<ORVANE_HEADER XML_TYPE=\"" + std::to_string(xmlType) + "\"";
        if (luaVersion != nullptr)
            header += std::string(" XML_LUA_VERSION=\"") + luaVersion + "\"";
        writeDeviceFile(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(id),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n" + header
                            + "/>\n<LIBRARY><DRIVER_DEF><DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"D\"/></DRIVER_DEF></LIBRARY>\n</ORVANE>\n");
    }
};

const char* const C_fullRow = R"(<DEFINITION ID="4500003" NAME="Mixer &amp; more" DESC="Drives a mixer" MANUFACTURER="Maker &amp; Co"
    BOOT_ID="0x4001" CTL_DRIVER_TYPE="1" CTL_PCOL="4500003" SIGN="ab&quot;c&lt;" NUM_IN="2" NUM_OUT="0" NUM_NET_IN="3" NUM_NET_OUT="1"
    VERSION="2.0 &lt;beta&gt;" AUTHOR="O'Neil" C_DATE="2024-01-02 03:04:05" M_DATE="2024-02-03 04:05:06" CUSTOM="TRUE" DL_URL="http://host/d">
  <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="12" NAME="Port &amp; name" DEFAULT="&quot;4&quot;"/>
  <OTHER ID="9"/>
  <DEVICE_PARAM_ID ID="1" PARAM_ID_D_TYPE="3" NAME="Unit" DEFAULT="7"/>
</DEFINITION>)";

/** A script with quotes, the characters of entities, tabs, blank lines, a CR LF line end and a
    trailing line comment: if its line breaks were lost, the comment would swallow the code
    after it. */
const char* const C_script = "-- say \"hi\" & <bye>\r\nfunction f()\n\treturn 'a' .. \"b\" -- tail\n\nend\n";
const char* const C_scriptWritten = "-- say &quot;hi&quot; &amp; &lt;bye&gt;\r\nfunction f()\n\treturn &apos;a&apos; .. &quot;b&quot; -- tail\n\nend\n";
} // namespace

TEST(LuaDriverStatics, CacheNamesAndIDsFromFileNames)
{
    EXPECT_EQ(XLuaDeviceDriverDefinition::XgetLuaDriverCachedDirectory(), "/root/data/LuaDriverCache/");
    EXPECT_EQ(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileName(4500001), "Lua_4500001.xml");
    EXPECT_EQ(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(4500001), "/root/data/LuaDriverCache/Lua_4500001.xml");

    struct Case
    {
        const char* name;
        unsigned int id;
    };
    const Case cases[] = {
        { "Lua_4500001.xml", 4500001 },
        { "/root/data/LuaDriverCache/Lua_17.xml", 17 },
        { "Lua_Lua_7.xml", 7 },            // the last "Lua_" counts
        { "Lua_4000000001.xml", 4000000001u },
        { "Lua_.xml", 0 },
        { "Lua_abc.xml", 0 },
        // The integer value as JUCE's 32-bit reader takes it: a negative number and one beyond
        // 32 bits come back modulo 2^32.
        { "Lua_-5.xml", 4294967291u },
        { "Lua_99999999999.xml", 1215752191u },
        { "Lua_ 12x.xml", 12 },
        { "Driver_12.xml", 0 },
        { "Lua_12", 0 },
        { ".xmlLua_12", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XLuaDeviceDriverDefinition::XgetLuaDriverIDFromFileName(c.name), c.id) << c.name;
}

TEST(LuaDriverStatics, CustomIDsStartAbove4499999AndOnlyGrow)
{
    for (unsigned int id : { 0u, 1u, 4000000u, 4499999u })
        EXPECT_FALSE(XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(id)) << id;
    for (unsigned int id : { 4500000u, 4500001u, 4294967295u })
        EXPECT_TRUE(XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(id)) << id;

    // No case before this one in the same process leaves a higher ID behind (CaseIsolation.cpp).
    EXPECT_EQ(XLuaDeviceDriverDefinition::XgetNextCustomDriverID(), 4500001u);
    struct Step
    {
        unsigned int installed, next;
    };
    const Step steps[] = { { 4499999, 4500001 }, { 4500000, 4500001 }, { 4500007, 4500008 }, { 4500003, 4500008 },
                           { 1234, 4500008 },    { 4500008, 4500009 } };
    for (const auto& step : steps)
    {
        XLuaDeviceDriverDefinition::XupdateMaxCustomDriverID(step.installed);
        EXPECT_EQ(XLuaDeviceDriverDefinition::XgetNextCustomDriverID(), step.next) << step.installed;
    }
}

TEST_F(LuaDriverTest, ANewDriverIsACustomDriverWithTheTemplateAndAFreeName)
{
    XLuaDeviceDriverDefinition driver;
    EXPECT_EQ(driver.XgetDefinitionName(), "NewDriver");
    EXPECT_EQ(driver.XgetDefinitionDescription(), "Custom Lua Driver");
    EXPECT_EQ(driver.XgetDriverVersion(), "1.0.0");
    EXPECT_TRUE(driver.XisCustomDriver());
    EXPECT_EQ(driver.XgetDriverAuthor(), juce::SystemStats::getFullUserName());
    EXPECT_EQ(driver.XgetDriverCreateDate().length(), 19) << driver.XgetDriverCreateDate();
    EXPECT_EQ(driver.XgetDriverModifyDate(), driver.XgetDriverCreateDate());
    EXPECT_TRUE(driver.XgetDriverSignature().isEmpty());
    EXPECT_EQ(driver.XgetNumberOfDeviceParameters(), 0);
    EXPECT_FALSE(driver.XisDriverCached());
    EXPECT_FALSE(driver.XisDriverOutdated());
    // The card-based part is that of a user's driver.
    EXPECT_EQ(driver.XgetManufacturer(), "User Defined");
    EXPECT_EQ(driver.XgetBootID(), 0x4001);
    EXPECT_EQ(driver.XgetControlDriverType(), 1);
    EXPECT_EQ(driver.XgetMasterIOCardTypeName(), "CARD_CUSTOM_MASTER");

    // The template holds every callback the runtime calls, in order, each under its banner.
    const juce::String banner = juce::String::repeatedString("-", 82) + "\n";
    int from = 0;
    for (const char* callback : { "LuaDriverInitialization", "LuaTCPServerConnectionCreatedCallback", "LuaTCPServerConnectionClosedCallback",
                                  "LuaTCPServerMessageReceivedCallback", "LuaTCPClientMessageReceivedCallback",
                                  "LuaUDPServerMessageReceivedCallback", "LuaUIUpdatedCallback", "LuaTimerCallback" })
    {
        const int at = driver.XgetLuaScript().indexOf(from, juce::String("\nfunction ") + callback);
        ASSERT_GT(at, from) << callback;
        EXPECT_TRUE(driver.XgetLuaScript().substring(0, at + 1).endsWith(banner)) << callback;
        from = at + 1;
    }
}

TEST_F(LuaDriverTest, NewNamesSkipRegisteredOnesInAnyLetterCase)
{
    struct Case
    {
        std::vector<const char*> names, descriptions;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        { {}, {}, "NewDriver", "Custom Lua Driver" },
        { { "newdriver" }, { "CUSTOM LUA DRIVER" }, "NewDriver-1", "Custom Lua Driver-1" },
        { { "NewDriver", "NEWDRIVER-1" }, { "Custom Lua Driver", "Custom Lua Driver-2" }, "NewDriver-2", "Custom Lua Driver-1" },
    };
    for (const auto& c : cases)
    {
        clearRegistries();
        for (const char* name : c.names)
            XLuaDeviceDriverDefinition::C_nameChecker.XaddName(name);
        for (const char* description : c.descriptions)
            XLuaDeviceDriverDefinition::C_descriptionChecker.XaddName(description);
        XLuaDeviceDriverDefinition driver;
        EXPECT_EQ(driver.XgetDefinitionName(), c.name);
        EXPECT_EQ(driver.XgetDefinitionDescription(), c.description);
        // The preset does not register what it chose.
        EXPECT_EQ(XLuaDeviceDriverDefinition::C_nameChecker.XisNameUsed(c.name), false) << c.name;
    }

    // The same from the definition's own name.
    clearRegistries();
    XLuaDeviceDriverDefinition::C_nameChecker.XaddName("Mixer");
    XLuaDeviceDriverDefinition driver;
    driver.XsetDefinitionName("Mixer");
    driver.XsetDefinitionDescription("Amp");
    driver.XupdateDefinitionUniqueNameAndDescription();
    EXPECT_EQ(driver.XgetDefinitionName(), "Mixer-1");
    EXPECT_EQ(driver.XgetDefinitionDescription(), "Amp");
}

TEST_F(LuaDriverTest, TheWriterEscapesEveryTextAndReadsBackUnchanged)
{
    struct Case
    {
        const char* row;
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        { C_fullRow, C_script,
          "\n<DEFINITION ID=\"4500003\" NAME=\"Mixer &amp; more\" DESC=\"Drives a mixer\" CAT1=\"\" CAT2=\"\" MANUFACTURER=\"Maker &amp; Co\""
          " OEM=\"\" REGION=\"\" BOOT_ID=\"0x4001\" CTL_DRIVER_TYPE=\"1\" CTL_PCOL=\"4500003\""
          " SIGN=\"ab&quot;c&lt;\" NUM_IN=\"2\" NUM_NET_IN=\"3\" NUM_NET_OUT=\"1\" VERSION=\"2.0 &lt;beta&gt;\" AUTHOR=\"O&apos;Neil\""
          " C_DATE=\"2024-01-02 03:04:05\" M_DATE=\"2024-02-03 04:05:06\" CUSTOM=\"TRUE\" \nLUA_SCRIPT=\"" },
        // Zero counts, empty texts and an official driver write nothing of theirs but SIGN.
        { R"(<DEFINITION ID="4000002" NAME="Official"/>)", "",
          "\n<DEFINITION ID=\"4000002\" NAME=\"Official\" DESC=\"\" CAT1=\"\" CAT2=\"\" MANUFACTURER=\"\" OEM=\"\" REGION=\"\""
          " BOOT_ID=\"0x0000\" CTL_DRIVER_TYPE=\"0\" CTL_PCOL=\"9999999\" SIGN=\"\"\n>\n</DEFINITION>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        XLuaDeviceDriverDefinition driver;
        ASSERT_NE(driver.XloadXML(element(c.row).get()), 0u);
        driver.XsetLuaScript(c.script);
        bool ok = false;
        const juce::String text = written(driver, &ok);
        EXPECT_TRUE(ok);
        juce::String expected = c.expected;
        if (juce::String(c.script).isNotEmpty())
            expected << C_scriptWritten << "\"\n>"
                     << "\n<DEVICE_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"12\" NAME=\"Port &amp; name\" DEFAULT=\"&quot;4&quot;\"></DEVICE_PARAM_ID>"
                     << "\n<DEVICE_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"3\" NAME=\"Unit\" DEFAULT=\"7\"></DEVICE_PARAM_ID>"
                     << "\n</DEFINITION>";
        EXPECT_EQ(text, expected);
        EXPECT_FALSE(text.contains("DL_URL"));

        const auto reread = roundTrip(driver);
        EXPECT_EQ(Snapshot(*reread), Snapshot(driver));
        EXPECT_EQ(reread->XgetLuaScript(), juce::String(c.script));
        // What was read writes the same bytes again.
        EXPECT_EQ(written(*reread), text);
    }
}

TEST_F(LuaDriverTest, TheWriterStopsAtAStreamThatFails)
{
    XLuaDeviceDriverDefinition driver;
    juce::FileOutputStream broken(home.child("missing-folder/out.xml"));
    ASSERT_TRUE(broken.failedToOpen());
    EXPECT_FALSE(driver.XupdateXML(&broken));
}

TEST_F(LuaDriverTest, ReadingKeepsOnlyWhatTheElementSays)
{
    XLuaDeviceDriverDefinition driver;
    ASSERT_EQ(driver.XloadXML(element(C_fullRow).get()), 4500003u);
    EXPECT_EQ(driver.XgetDownloadURL(), "http://host/d");
    EXPECT_EQ(driver.XgetDriverSignature(), "ab\"c<");
    EXPECT_TRUE(driver.XisCustomDriver());
    // The other child is skipped, the descriptions keep document order.
    EXPECT_EQ(driver.XgetNumberOfDeviceParameters(), 2);
    EXPECT_EQ(driver.XgetDeviceParameterKey(0), "Port & name");
    EXPECT_EQ(driver.XgetDeviceParameterKey(1), "Unit");
    // Configuration mapping is that part's own attribute, not the network counts.
    EXPECT_FALSE(driver.XisSupportConfigMapping());

    // A reload replaces every field; an absent DL_URL keeps the address, "true" is not "TRUE",
    // descriptions without an ID of 0 or more are dropped, counts keep their low 16 bits.
    const auto second = element(R"(<DEFINITION ID="4500003" NAME="N" CUSTOM="true" NUM_IN="70000" DL_URL="">
        <DEVICE_PARAM_ID PARAM_ID_D_TYPE="12" NAME="NoID"/><DEVICE_PARAM_ID ID="-2" NAME="Negative"/>
        <DEVICE_PARAM_ID ID="5" PARAM_ID_D_TYPE="2" NAME="Kept" DEFAULT="1"/></DEFINITION>)");
    ASSERT_EQ(driver.XloadXML(second.get()), 4500003u);
    EXPECT_EQ(driver.XgetDownloadURL(), "http://host/d");
    EXPECT_FALSE(driver.XisCustomDriver());
    EXPECT_EQ(driver.XgetNumIn(), 70000 % 65536);
    EXPECT_EQ(driver.XgetNumNetworkIn(), 0);
    EXPECT_TRUE(driver.XgetDriverSignature().isEmpty());
    EXPECT_TRUE(driver.XgetDriverVersion().isEmpty());
    EXPECT_TRUE(driver.XgetLuaScript().isEmpty());
    EXPECT_TRUE(driver.XgetDriverAuthor().isEmpty());
    ASSERT_EQ(driver.XgetNumberOfDeviceParameters(), 1);
    EXPECT_EQ(driver.XgetDeviceParameterKey(0), "Kept");
    EXPECT_EQ(driver.XgetDeviceIDParameterDescription(0)->XgetID(), 5);

    // A refused element reads nothing of the driver.
    driver.XsetDriverVersion("3.1");
    capturedLog([&] { EXPECT_EQ(driver.XloadXML(element(R"(<DEFINITION NAME="X" VERSION="9"/>)").get()), 0u); });
    EXPECT_EQ(driver.XgetDriverVersion(), "3.1");
    EXPECT_EQ(driver.XgetNumberOfDeviceParameters(), 1);
}

TEST_F(LuaDriverTest, StatusFollowsTheCacheFileOfTheDriversID)
{
    struct Case
    {
        const char* name;
        bool file;
        int xmlType;
        const char* luaVersion;
        const char* version;
        bool cached, outdated;
    };
    const Case cases[] = {
        { "no file", false, 15, "1.0", "1.0", false, false },
        { "same version", true, 15, "1.0", "1.0", true, false },
        { "other version", true, 15, "1.1", "1.0", true, true },
        { "letter case counts", true, 15, "1.0a", "1.0A", true, true },
        { "no Lua version", true, 15, nullptr, "1.0", true, true },
        { "no Lua version, no version", true, 15, nullptr, "", true, false },
        { "library type", true, 4, "1.0", "2.0", false, false },
    };
    unsigned int id = 4500100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++id;
        if (c.file)
            writeCacheFile(id, c.xmlType, c.luaVersion);
        XLuaDeviceDriverDefinition driver;
        driver.XsetDriverLoading(true);
        const std::string row = "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"D\" VERSION=\"" + c.version + "\"/>";
        ASSERT_EQ(driver.XloadXML(element(row).get()), id);
        EXPECT_EQ(driver.XisDriverCached(), c.cached);
        EXPECT_EQ(driver.XisDriverOutdated(), c.outdated);
        EXPECT_FALSE(driver.XisDriverLoading());
    }

    // A status update sees the file as it is now.
    XLuaDeviceDriverDefinition driver;
    ASSERT_EQ(driver.XloadXML(element(R"(<DEFINITION ID="4500200" NAME="D" VERSION="2"/>)").get()), 4500200u);
    EXPECT_FALSE(driver.XisDriverCached());
    writeCacheFile(4500200, 15, "2");
    driver.XsetDriverLoading(true);
    driver.XupdateDriverDefinitionStatus();
    EXPECT_TRUE(driver.XisDriverCached());
    EXPECT_FALSE(driver.XisDriverOutdated());
    EXPECT_FALSE(driver.XisDriverLoading());
}

TEST_F(LuaDriverTest, EditingTheParameterListRenumbersIt)
{
    XLuaDeviceDriverDefinition driver;
    std::vector<XGenericParameterIDDescription*> made;
    for (int expected = 0; expected < 3; ++expected)
    {
        int position = -1;
        made.push_back(driver.XnewDeviceIDParameterDescription(position));
        EXPECT_EQ(position, expected);
        ASSERT_EQ(driver.XgetDeviceIDParameterDescription(position), made.back());
        EXPECT_EQ(made.back()->XgetID(), expected);
        EXPECT_EQ(made.back()->XgetType(), X_STRING);
        EXPECT_EQ(made.back()->XgetName(), "New Parameter");
        EXPECT_EQ(made.back()->XgetDefault(), "Default");
    }
    made[1]->XsetName("B");
    made[2]->XsetName("C");

    EXPECT_TRUE(driver.XdeleteDeviceIDParameterDescription(0));
    ASSERT_EQ(driver.XgetNumberOfDeviceParameters(), 2);
    EXPECT_EQ(driver.XgetDeviceParameterKey(0), "B");
    EXPECT_EQ(driver.XgetDeviceParameterKey(1), "C");
    EXPECT_EQ(driver.XgetDeviceIDParameterDescription(0)->XgetID(), 0);
    EXPECT_EQ(driver.XgetDeviceIDParameterDescription(1)->XgetID(), 1);

    // Positions outside the list change nothing and find nothing.
    for (int position : { 2, 3, -1 })
    {
        EXPECT_FALSE(driver.XdeleteDeviceIDParameterDescription(position)) << position;
        EXPECT_TRUE(driver.XgetDeviceParameterKey(position).isEmpty()) << position;
        EXPECT_EQ(driver.XgetDeviceIDParameterDescription(position), nullptr) << position;
    }
    EXPECT_EQ(driver.XgetNumberOfDeviceParameters(), 2);
    driver.xcleanupParameters();
    EXPECT_EQ(driver.XgetNumberOfDeviceParameters(), 0);
}

TEST_F(LuaDriverTest, DeviceRecordsTakeTheDefaultsInListOrder)
{
    const auto row = element(R"(<DEFINITION ID="4500004" NAME="D">
        <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="1" DEFAULT="0A ff 1"/>
        <DEVICE_PARAM_ID ID="1" PARAM_ID_D_TYPE="1" DEFAULT=""/>
        <DEVICE_PARAM_ID ID="2" PARAM_ID_D_TYPE="1" DEFAULT="   "/>
        <DEVICE_PARAM_ID ID="3" PARAM_ID_D_TYPE="1" DEFAULT=" 0A  ff "/>
        <DEVICE_PARAM_ID ID="4" PARAM_ID_D_TYPE="0" DEFAULT="5"/>
        <DEVICE_PARAM_ID ID="5" PARAM_ID_D_TYPE="2" DEFAULT="300"/>
        <DEVICE_PARAM_ID ID="6" PARAM_ID_D_TYPE="3" DEFAULT="65535"/>
        <DEVICE_PARAM_ID ID="7" PARAM_ID_D_TYPE="4" DEFAULT="4000000000"/>
        <DEVICE_PARAM_ID ID="8" PARAM_ID_D_TYPE="5" DEFAULT="18446744073709551615"/>
        <DEVICE_PARAM_ID ID="9" PARAM_ID_D_TYPE="6" DEFAULT="-5"/>
        <DEVICE_PARAM_ID ID="10" PARAM_ID_D_TYPE="7" DEFAULT="-300"/>
        <DEVICE_PARAM_ID ID="11" PARAM_ID_D_TYPE="8" DEFAULT="-70000"/>
        <DEVICE_PARAM_ID ID="12" PARAM_ID_D_TYPE="9" DEFAULT="-5000000000"/>
        <DEVICE_PARAM_ID ID="13" PARAM_ID_D_TYPE="10" DEFAULT="2.5"/>
        <DEVICE_PARAM_ID ID="14" PARAM_ID_D_TYPE="11" DEFAULT="1"/>
        <DEVICE_PARAM_ID ID="15" PARAM_ID_D_TYPE="11" DEFAULT="true"/>
        <DEVICE_PARAM_ID ID="16" PARAM_ID_D_TYPE="12" DEFAULT="Main hall"/>
        <DEVICE_PARAM_ID ID="17" PARAM_ID_D_TYPE="13" DEFAULT="0.25"/>
        <DEVICE_PARAM_ID ID="18" PARAM_ID_D_TYPE="14" DEFAULT="1"/>
    </DEFINITION>)");
    XLuaDeviceDriverDefinition driver;
    ASSERT_EQ(driver.XloadXML(row.get()), 4500004u);

    XDeviceGenericParameterID record;
    record.XaddDeviceAttr("left over");
    driver.XinitializeDeviceParameterIDData(&record);
    // Types 0 and 14 add nothing, so the later attributes move up.
    ASSERT_EQ(record.XgetNumberOfDeviceAttributers(), 17u);

    const auto bytesOf = [&](unsigned int index) {
        const unsigned char* bytes = nullptr;
        unsigned int length = 0;
        EXPECT_TRUE(record.XreadDeviceAttr(index, &bytes, length)) << index;
        return std::vector<int>(bytes, bytes + length);
    };
    EXPECT_THAT(bytesOf(0), ElementsAre(0x0A, 0xFF, 0x01));
    EXPECT_THAT(bytesOf(1), ElementsAre(0));
    EXPECT_THAT(bytesOf(2), ElementsAre(0));
    EXPECT_THAT(bytesOf(3), ElementsAre(0x0A, 0xFF));

    unsigned char u8 = 0;
    unsigned short u16 = 0;
    unsigned int u32 = 0;
    unsigned long long u64 = 0;
    signed char i8 = 0;
    short i16 = 0;
    int i32 = 0;
    long long i64 = 0;
    double d = 0;
    bool b1 = false, b2 = true;
    juce::String s;
    float f = 0;
    EXPECT_TRUE(record.XreadDeviceAttr(4, u8));
    EXPECT_EQ(u8, 300 % 256);
    EXPECT_TRUE(record.XreadDeviceAttr(5, u16));
    EXPECT_EQ(u16, 65535);
    EXPECT_TRUE(record.XreadDeviceAttr(6, u32));
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_TRUE(record.XreadDeviceAttr(7, u64));
    EXPECT_EQ(u64, 18446744073709551615ull);
    EXPECT_TRUE(record.XreadDeviceAttr(8, i8));
    EXPECT_EQ(i8, -5);
    EXPECT_TRUE(record.XreadDeviceAttr(9, i16));
    EXPECT_EQ(i16, -300);
    EXPECT_TRUE(record.XreadDeviceAttr(10, i32));
    EXPECT_EQ(i32, -70000);
    EXPECT_TRUE(record.XreadDeviceAttr(11, i64));
    EXPECT_EQ(i64, -5000000000ll);
    EXPECT_TRUE(record.XreadDeviceAttr(12, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(record.XreadDeviceAttr(13, b1));
    EXPECT_TRUE(b1);
    EXPECT_TRUE(record.XreadDeviceAttr(14, b2));
    EXPECT_FALSE(b2);
    EXPECT_TRUE(record.XreadDeviceAttr(15, s));
    EXPECT_EQ(s, "Main hall");
    EXPECT_TRUE(record.XreadDeviceAttr(16, f));
    EXPECT_EQ(f, 0.25f);

    driver.XinitializeDeviceParameterIDData(nullptr);
}

TEST_F(LuaDriverTest, ABoolDefaultIsTrueWhenItsIntegerValueAsJuceReadsItIs1)
{
    // JUCE reads an integer into 32 bits, so 4294967297 (2^32 + 1) is 1.
    const std::pair<const char*, bool> cases[] = { { "1", true },           { " +1", true },          { "true", false },
                                                   { "2", false },          { "4294967297", true },   { "-4294967295", true },
                                                   { "4294967296", false }, { "", false } };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        const auto row = element(std::string(R"(<DEFINITION ID="4500004" NAME="D"><DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="11" DEFAULT=")")
                                 + text + "\"/></DEFINITION>");
        XLuaDeviceDriverDefinition driver;
        ASSERT_EQ(driver.XloadXML(row.get()), 4500004u);
        XDeviceGenericParameterID record;
        driver.XinitializeDeviceParameterIDData(&record);
        bool value = ! expected;
        ASSERT_TRUE(record.XreadDeviceAttr(0, value));
        EXPECT_EQ(value, expected);
    }
}

// Numbers beyond their reader are read as JUCE reads them: the int reader holds a number beyond
// 64 bits at the end it passed and keeps its low 32 bits, the 64-bit reader holds it at its end;
// only an unsigned 64-bit default reads whole up to 2^64 - 1.
TEST_F(LuaDriverTest, DefaultsBeyondTheirReaderReadAsJuceReadsThem)
{
    const auto row = element(R"(<DEFINITION ID="4500004" NAME="D">
        <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" DEFAULT="18446744073709551621"/>
        <DEVICE_PARAM_ID ID="1" PARAM_ID_D_TYPE="8" DEFAULT="99999999999999999999"/>
        <DEVICE_PARAM_ID ID="2" PARAM_ID_D_TYPE="9" DEFAULT="9223372036854775808"/>
        <DEVICE_PARAM_ID ID="3" PARAM_ID_D_TYPE="5" DEFAULT="18446744073709551616"/>
    </DEFINITION>)");
    XLuaDeviceDriverDefinition driver;
    ASSERT_EQ(driver.XloadXML(row.get()), 4500004u);
    XDeviceGenericParameterID record;
    driver.XinitializeDeviceParameterIDData(&record);
    unsigned char u8 = 0;
    int i32 = 0;
    long long i64 = 0;
    unsigned long long u64 = 0;
    ASSERT_TRUE(record.XreadDeviceAttr(0, u8));
    EXPECT_EQ(u8, 255);
    ASSERT_TRUE(record.XreadDeviceAttr(1, i32));
    EXPECT_EQ(i32, -1);
    ASSERT_TRUE(record.XreadDeviceAttr(2, i64));
    EXPECT_EQ(i64, std::numeric_limits<long long>::max());
    ASSERT_TRUE(record.XreadDeviceAttr(3, u64));
    EXPECT_EQ(u64, static_cast<unsigned long long>(std::numeric_limits<long long>::max()));
}

TEST_F(LuaDriverTest, AUserInterfaceKeyStartsWithOneTextAttribute)
{
    XDSPGenericParameterID key;
    key.XaddKeyAttr(7);
    key.XaddKeyAttr(juce::String("old"));
    XLuaDeviceDriverDefinition::XinitializeLuaDriverParameterIDData(&key);
    ASSERT_EQ(key.XgetNumberOfKeyAttributes(), 1u);
    juce::String text;
    EXPECT_TRUE(key.XreadKeyAttr(0, text));
    EXPECT_EQ(text, "Default");
    XLuaDeviceDriverDefinition::XinitializeLuaDriverParameterIDData(nullptr);
}

TEST_F(LuaDriverTest, ACloneCopiesScriptFlagAndParametersButNotAuthoringData)
{
    XLuaDeviceDriverDefinition source;
    ASSERT_NE(source.XloadXML(element(C_fullRow).get()), 0u);
    source.XsetLuaScript(C_script);

    XLuaDeviceDriverDefinition target;
    ASSERT_NE(target.XloadXML(element(R"(<DEFINITION ID="4500009" NAME="T" VERSION="0.9" SIGN="s" AUTHOR="Ben" NUM_OUT="4">
        <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" NAME="Old"/></DEFINITION>)").get()), 0u);
    source.XcloneObject(&target);

    EXPECT_EQ(target.XgetDefinitionID(), 4500003u);
    EXPECT_EQ(target.XgetDefinitionName(), "Mixer & more");
    EXPECT_EQ(target.XgetLuaScript(), juce::String(C_script));
    EXPECT_TRUE(target.XisCustomDriver());
    EXPECT_EQ(Snapshot(target).parameters, Snapshot(source).parameters);
    EXPECT_EQ(target.XgetDriverVersion(), "0.9");
    EXPECT_EQ(target.XgetDriverSignature(), "s");
    EXPECT_EQ(target.XgetDriverAuthor(), "Ben");
    EXPECT_EQ(target.XgetNumOut(), 4);
    EXPECT_EQ(target.XgetNumIn(), 0);

    // The copies are the target's own.
    source.XgetDeviceIDParameterDescription(0)->XsetName("Changed");
    EXPECT_EQ(target.XgetDeviceParameterKey(0), "Port & name");
    EXPECT_NE(target.XgetDeviceIDParameterDescription(0), source.XgetDeviceIDParameterDescription(0));
}

TEST_F(LuaDriverTest, TheSignatureNamesDescriptionMakerAuthorAndDateNotTheScript)
{
    XLuaDeviceDriverDefinition driver;
    driver.XsetDefinitionDescription(juce::String::fromUTF8("Drives a mixer \xe2\x82\xac"));
    driver.XsetManufacturer("Maker & Co");
    driver.XsetDriverAuthor("Anne");
    driver.XsetDriverCreateDate("2024-01-02 03:04:05");
    // The MD5 of the UTF-8 text "Drives a mixer €Maker & CoAnne2024-01-02 03:04:05".
    const juce::String known = "275e708f3c14077bb18d9dafccc1c9c2";
    EXPECT_EQ(driver.XgenerateDriverSignature(), known);
    EXPECT_EQ(driver.XgetDriverSignature(), known);

    driver.XsetLuaScript("return 1");
    driver.XsetDriverVersion("9.9");
    driver.XsetDriverModifyDate("2030-01-01 00:00:00");
    EXPECT_EQ(driver.XgenerateDriverSignature(), known);

    using Change = void (*)(XLuaDeviceDriverDefinition&);
    const Change changes[] = {
        [](XLuaDeviceDriverDefinition& d) { d.XsetDefinitionDescription("Other"); },
        [](XLuaDeviceDriverDefinition& d) { d.XsetManufacturer("Other"); },
        [](XLuaDeviceDriverDefinition& d) { d.XsetDriverAuthor("Other"); },
        [](XLuaDeviceDriverDefinition& d) { d.XsetDriverCreateDate("2024-01-02 03:04:06"); },
    };
    for (size_t i = 0; i < std::size(changes); ++i)
    {
        XLuaDeviceDriverDefinition changed;
        driver.XcloneObject(&changed);
        changed.XsetDriverAuthor(driver.XgetDriverAuthor());
        changed.XsetDriverCreateDate(driver.XgetDriverCreateDate());
        ASSERT_EQ(changed.XgenerateDriverSignature(), known) << i;
        changes[i](changed);
        EXPECT_NE(changed.XgenerateDriverSignature(), known) << i;
    }
}

TEST_F(LuaDriverTest, NetworkCountsSwitchConfigurationMapping)
{
    struct Step
    {
        bool input;
        unsigned short count;
        bool mapping;
    };
    const Step steps[] = { { true, 2, true }, { false, 3, true }, { true, 0, true }, { false, 0, false }, { false, 1, true }, { false, 0, false } };
    XLuaDeviceDriverDefinition driver;
    EXPECT_FALSE(driver.XisSupportConfigMapping());
    for (const auto& step : steps)
    {
        if (step.input)
            driver.XsetNumNetworkIn(step.count);
        else
            driver.XsetNumNetworkOut(step.count);
        EXPECT_EQ(driver.XisSupportConfigMapping(), step.mapping) << step.input << " " << step.count;
    }
    driver.XsetNumIn(5);
    driver.XsetNumOut(6);
    EXPECT_EQ(driver.XgetNumIn(), 5);
    EXPECT_EQ(driver.XgetNumOut(), 6);
    EXPECT_FALSE(driver.XisSupportConfigMapping());
}
