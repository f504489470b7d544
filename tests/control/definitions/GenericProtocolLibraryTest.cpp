// The generic protocol library: loading, emptying and reloading the custom protocol file, the
// highest custom ID, the name registry, the value table a parameter's messages name, writing
// the custom protocol file back and exporting protocols into a caller's stream, and readers on
// other threads while the library is reloaded.
#include "../../core/ImageTestSupport.h"
#include "DefinitionTestSupport.h"

#include "definitions/XGenericProtocolDefinitionLibrary.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
constexpr const char* C_engineFile = "/root/data/CustomGenericProtocolConf.xml";

/** A protocol definition that counts its living instances, so that a test sees what the
    library deletes. */
class CountedProtocol : public XGenericProtocolDefinition
{
public:
    CountedProtocol() { ++C_alive; }
    ~CountedProtocol() override { --C_alive; }
    static int alive() { return C_alive; }

private:
    static inline int C_alive = 0;
};

/** The generic protocol library with counted definitions; everything else is the library's. */
class CountedProtocolLibrary : public XGenericProtocolDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override
    {
        return xloadDefinitionOfKind<CountedProtocol>(element, "XGenericProtocolDefinitionLibrary");
    }
};

/** A custom protocol whose element breaks off halfway, as a write on a full disk would. */
class BreakingProtocol : public XGenericProtocolDefinition
{
public:
    BreakingProtocol(unsigned int id, const juce::String& name)
    {
        XsetDefinitionID(id);
        XsetDefinitionName(name);
        XsetCustomProtocol(true);
    }
    bool XupdateXML(juce::FileOutputStream* stream) override
    {
        XXMLUtility::XappendText(stream, "\n<DEFINITION ID=\"" + juce::String(XgetDefinitionID()) + "\" NAME=\"");
        return false;
    }
};

std::string protocolRow(unsigned int id, const std::string& name, bool custom, const std::string& rest = "")
{
    return "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"" + name + "\"" + (custom ? " CUSTOM=\"TRUE\"" : "")
           + " TRANSPORT=\"0\" REMOTE_PORT=\"4001\">" + rest + "</DEFINITION>\n";
}

/** The three custom protocols of the described-protocol tests' file, in a library document
    of this program (that file names another console application in its header, which the
    library loader refuses). */
std::string protocolFixture()
{
    const char* root = std::getenv("DRAVIK_TEST_SOURCE_DIR");
    const juce::File base = root != nullptr ? juce::File(root) : juce::File(DRAVIK_TEST_SOURCE_TREE);
    const std::string text = readText(base.getChildFile("tests/core/generic/fixtures/CustomGenericProtocolConf.xml"));
    const auto start = text.find("<LIBRARY>");
    const auto end = text.find("</LIBRARY>");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return libraryDocument(text.substr(start, end + std::strlen("</LIBRARY>") - start));
}

class GenericProtocolLibraryTest : public DefinitionTest
{
protected:
    ~GenericProtocolLibraryTest() override { library.XcleanupLibraries(); }

    bool reload(const std::string& document)
    {
        writeDeviceFile(C_engineFile, document);
        return library.XreloadLibraryConfigFile(C_engineFile);
    }

    /** Reloads the three custom protocols of the described-protocol tests; their file's
        duplicate tables and messages log lines that those tests check. */
    bool reloadFixture()
    {
        bool loaded = false;
        capturedLog([&] { loaded = reload(protocolFixture()); });
        return loaded;
    }

    /** Points the settings folder into the temporary home and answers the custom file there. */
    juce::File settingsCustomFile()
    {
        XSystemSetting::XgetInstance()->XinitializeApplication("DravikDefinitionTest", "Definition test", false, false);
        const juce::File folder(XSystemSettingBase::XgetCurrent().m_settingsFolder);
        EXPECT_TRUE(folder.isAChildOf(home.file())) << folder.getFullPathName();
        return folder.getChildFile("ConfigXML/CustomGenericProtocolConf.xml");
    }

    XGenericProtocolDefinition* protocol(unsigned int id)
    {
        return dynamic_cast<XGenericProtocolDefinition*>(library.XgetDefinition(id));
    }

    CountedProtocolLibrary library;
};
} // namespace

TEST_F(GenericProtocolLibraryTest, OnlyCustomProtocolsAboveTheFirstCustomIDRaiseTheHighestCustomID)
{
    // The highest custom ID is one for the whole program: each case is measured from where the
    // earlier ones left it.
    struct Case
    {
        const char* what;
        unsigned int offset; // above the current highest custom ID; 0: the ID is given
        unsigned int id;
        const char* customText;
        bool raises;
    };
    const Case cases[] = {
        { "custom above the highest", 5, 0, "TRUE", true },
        { "custom below the highest", 0, 2500001, "TRUE", false },
        { "custom at the first custom ID", 0, 2500000, "TRUE", false },
        { "built-in protocol", 0, 2000005, nullptr, false },
        { "built-in number above the highest", 40, 0, nullptr, false },
        { "CUSTOM in lower case is no custom protocol", 60, 0, "true", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const unsigned int before = XGenericProtocolDefinition::XgetMaxCustomProtocolID();
        ASSERT_GE(before, XGenericProtocolDefinition::C_firstCustomProtocolID);
        const unsigned int id = c.offset != 0 ? before + c.offset : c.id;
        const std::string custom = c.customText != nullptr ? std::string(" CUSTOM=\"") + c.customText + "\"" : "";
        ASSERT_TRUE(reload(libraryDocument(oneLibrary("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"P\"" + custom + "/>"))));
        ASSERT_NE(protocol(id), nullptr);
        EXPECT_EQ(protocol(id)->XisCustomProtocol(), c.customText != nullptr && std::string(c.customText) == "TRUE");
        EXPECT_EQ(XGenericProtocolDefinition::XgetMaxCustomProtocolID(), c.raises ? id : before);
    }
}

TEST_F(GenericProtocolLibraryTest, AReloadReplacesTheProtocolsAndTheirNames)
{
    ASSERT_TRUE(reloadFixture());
    EXPECT_THAT(ids(library.XgetDefinitionIDList()), ElementsAre(2500001, 2500002, 2500003));
    EXPECT_TRUE(library.XisGenericProtocolNameUsed("Matrix"));
    ASSERT_NE(protocol(2500002), nullptr);
    EXPECT_EQ(protocol(2500002)->XgetProtocolDescription().XgetRemotePort(), 5005);
    EXPECT_EQ(CountedProtocol::alive(), 3);
    const XGenericProtocolDefinition* former = protocol(2500002);

    // Another file: only its protocols remain, the former names are free again, and the former
    // definitions stay readable until the next reload.
    ASSERT_TRUE(reload(libraryDocument(oneLibrary(protocolRow(2500010, "Other", true)))));
    EXPECT_THAT(ids(library.XgetDefinitionIDList()), ElementsAre(2500010));
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("Matrix"));
    EXPECT_TRUE(library.XisGenericProtocolNameUsed("OTHER"));
    EXPECT_EQ(CountedProtocol::alive(), 4);
    EXPECT_EQ(former->XgetDefinitionName(), "Matrix");

    // No file: an empty library and success; the generation before the last is deleted.
    bool loaded = false;
    juce::File(home.child(juce::String(C_engineFile).substring(1))).deleteFile();
    const auto lines = capturedLog([&] { loaded = library.XreloadLibraryConfigFile(C_engineFile); });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(lines, ElementsAre(warningLine("XObjectDefinitionLibrary->XloadLibraryConfigFile: Config file not found. "
                                               "Skipping config file : /root/data/CustomGenericProtocolConf.xml")));
    EXPECT_EQ(library.XgetNumberOfDefinition(), 0);
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("Other"));
    EXPECT_EQ(CountedProtocol::alive(), 1);

    // A definition without ID ends the load: what came before it stays, the result is false.
    std::vector<LoggedLine> broken;
    broken = capturedLog([&] {
        loaded = reload(libraryDocument(oneLibrary(protocolRow(2500020, "Before", true) + "<DEFINITION NAME=\"NoID\"/>"
                                                   + protocolRow(2500021, "After", true))));
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(broken, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                    errorLine("XGenericProtocolDefinitionLibrary->xloadComponentDefinition: Invalid definition "
                                              "detected!! Skipping definition!")));
    EXPECT_THAT(ids(library.XgetDefinitionIDList()), ElementsAre(2500020));
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("After"));

    library.XcleanupLibraries();
    EXPECT_EQ(CountedProtocol::alive(), 0);
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("Before"));
}

TEST_F(GenericProtocolLibraryTest, ARefusedDuplicateIsDeletedAndLeavesNoName)
{
    const std::string document
        = libraryDocument(oneLibrary(protocolRow(2500001, "First", true) + protocolRow(2500001, "Second", true)
                                     + protocolRow(2500002, "Third", false)));
    writeDeviceFile(C_engineFile, document);
    bool loaded = false;
    auto lines = capturedLog([&] { loaded = library.XloadLibraryConfigFile(C_engineFile); });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=2500001")));
    EXPECT_EQ(CountedProtocol::alive(), 2);
    EXPECT_EQ(library.XgetDefinition(2500001u)->XgetDefinitionName(), "First");
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("Second"));

    // Loaded twice without emptying: every row meets its ID again and is deleted; the names
    // are registered once, so no line of the registry comes.
    lines = capturedLog([&] { loaded = library.XloadLibraryConfigFile(C_engineFile); });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=2500001"),
                                   errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=2500001"),
                                   errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=2500002")));
    EXPECT_EQ(CountedProtocol::alive(), 2);
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("Second"));
    EXPECT_TRUE(library.XisGenericProtocolNameUsed("third"));
}

TEST_F(GenericProtocolLibraryTest, NamesAreComparedWithoutCaseAndStayUsedWhileADefinitionHoldsThem)
{
    ASSERT_TRUE(reload(libraryDocument(oneLibrary(protocolRow(2500001, "Gain", true) + protocolRow(2500002, "Gain-1", true)
                                                  + protocolRow(2500003, "Level_7", true)))));
    EXPECT_TRUE(library.XisGenericProtocolNameUsed("gain"));
    EXPECT_TRUE(library.XisGenericProtocolNameUsed("GAIN-1"));
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("Gain-2"));

    struct Case
    {
        const char* asked;
        const char* expected;
    };
    const Case cases[] = { { "Free", "Free" }, { "Gain", "Gain-2" }, { "gain", "gain-2" }, { "Level_7", "Level_8" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        const juce::String generated = library.XgenerateGenericProtocolName(c.asked);
        EXPECT_EQ(generated, c.expected);
        EXPECT_FALSE(library.XisGenericProtocolNameUsed(generated));
    }

    // A second definition with the name in other letters: removing either leaves the name used.
    auto* upper = new CountedProtocol();
    upper->XsetDefinitionID(2500004);
    upper->XsetDefinitionName("GAIN");
    bool replaced = false;
    const auto lines = capturedLog([&] { replaced = library.XreplaceDefinition(2500004, upper); });
    ASSERT_TRUE(replaced);
    EXPECT_THAT(lines, ElementsAre(errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"GAIN\"")));
    EXPECT_TRUE(library.XremoveDefinition(2500001));
    EXPECT_TRUE(library.XisGenericProtocolNameUsed("Gain"));
    EXPECT_TRUE(library.XremoveDefinition(2500004));
    EXPECT_FALSE(library.XisGenericProtocolNameUsed("Gain"));
    EXPECT_TRUE(library.XisGenericProtocolNameUsed("Gain-1"));
}

TEST_F(GenericProtocolLibraryTest, TheLookupTableComesFromTheFirstMessageThatHasOne)
{
    // Messages 5, 7 and 9 name existing tables; 11 names a table the protocol lacks; 13 none.
    const std::string rows = R"(<VALUE_TABLE TABLE_ID="1"><ENTRY DSP="0" UI="0" DS="a"/></VALUE_TABLE>
        <VALUE_TABLE TABLE_ID="2"><ENTRY DSP="0" UI="0" DS="b"/></VALUE_TABLE>
        <VALUE_TABLE TABLE_ID="3"><ENTRY DSP="0" UI="0" DS="c"/></VALUE_TABLE>
        <KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" NAME="Channel" DEFAULT="1"/>
        <MSG ID="5" NAME="Read" IN_OUT="0" LOOKUP_TABLE="2"><FIELD ID="0" FIELD_D_TYPE="10" WIDTH="1"/></MSG>
        <MSG ID="7" NAME="Write reply" IN_OUT="1" LOOKUP_TABLE="1"><FIELD ID="0" FIELD_D_TYPE="10" WIDTH="1"/></MSG>
        <MSG ID="9" NAME="Read reply" IN_OUT="1" LOOKUP_TABLE="3"><FIELD ID="0" FIELD_D_TYPE="10" WIDTH="1"/></MSG>
        <MSG ID="11" NAME="Missing table" IN_OUT="0" LOOKUP_TABLE="8"><FIELD ID="0" FIELD_D_TYPE="10" WIDTH="1"/></MSG>
        <MSG ID="13" NAME="No table" IN_OUT="0"><FIELD ID="0" FIELD_D_TYPE="10" WIDTH="1"/></MSG>)";
    ASSERT_TRUE(reload(libraryDocument(oneLibrary(protocolRow(2500001, "Tables", true, rows)))));
    const XGenericProtocolDefinition* tables = protocol(2500001);
    ASSERT_NE(tables, nullptr);
    ASSERT_NE(tables->XgetLookupTable(1), nullptr);
    ASSERT_NE(tables->XgetLookupTable(2), nullptr);
    ASSERT_NE(tables->XgetLookupTable(3), nullptr);
    EXPECT_EQ(tables->XgetLookupTable(8), nullptr);

    struct Case
    {
        unsigned int write, writeReply, read, readReply;
        int table; // 0: none
    };
    const Case cases[] = {
        { 0, 7, 5, 9, 2 },    // the read message comes before both replies
        { 11, 7, 5, 9, 2 },   // a table the protocol lacks counts as none
        { 13, 7, 0, 9, 1 },   // then the write reply
        { 13, 0, 11, 9, 3 },  // then the read reply
        { 99, 0, 0, 9, 3 },   // an unknown message is skipped
        { 11, 13, 0, 0, 0 },
        { 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.write << "/" << c.writeReply << "/" << c.read << "/" << c.readReply);
        const XGenericValueTable* expected = c.table != 0 ? tables->XgetLookupTable(c.table) : nullptr;
        EXPECT_EQ(tables->XgetLookupTable(c.write, c.writeReply, c.read, c.readReply), expected);
    }

    // The description's look-ups are reached through the definition too.
    ASSERT_NE(tables->XgetMessageDefinition(11), nullptr);
    EXPECT_EQ(tables->XgetMessageDefinition(11)->XgetMessageName(), "Missing table");
    EXPECT_EQ(tables->XgetFieldDefinition(11, 0), tables->XgetProtocolDescription().XgetFieldDefinition(11, 0));
    EXPECT_NE(tables->XgetFieldDefinition(11, 0), nullptr);
    EXPECT_EQ(tables->XgetKeyParamDescription().size(), 1);
    EXPECT_EQ(tables->XgetDeviceIDDescription().size(), 0);
}

TEST_F(GenericProtocolLibraryTest, TheSavedFileHoldsTheCustomProtocolsOnly)
{
    const juce::File target = settingsCustomFile();
    ASSERT_TRUE(reloadFixture());
    auto* builtIn = new CountedProtocol();
    builtIn->XsetDefinitionID(2000007);
    builtIn->XsetDefinitionName("Built in");
    ASSERT_TRUE(library.XreplaceDefinition(2000007, builtIn));
    // Free texts with the characters XML reserves are written escaped and read back equal.
    auto* custom = new CountedProtocol();
    custom->XsetDefinitionID(2500004);
    custom->XsetDefinitionName("Quotes \"&\" <tags>");
    custom->XsetDefinitionDescription("it's a & b");
    custom->XsetManufacturer("M<&>");
    custom->XsetCustomProtocol(true);
    ASSERT_TRUE(library.XreplaceDefinition(2500004, custom));

    bool saved = false;
    const auto lines = capturedLog([&] { saved = library.XupdateCustomGenericProtocolXML(); });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(target.existsAsFile());
    EXPECT_FALSE(target.getSiblingFile("temp_CustomGenericProtocolConf.xml").exists());

    // The saved file is a library file of XML type 4 (the loader refuses any other).
    CountedProtocolLibrary readBack;
    ASSERT_TRUE(readBack.XloadLibraryConfigFile("CustomGenericProtocolConf.xml"));
    EXPECT_THAT(ids(readBack.XgetDefinitionIDList()), ElementsAre(2500001, 2500002, 2500003, 2500004));
    const auto* copy = dynamic_cast<const XGenericProtocolDefinition*>(readBack.XgetDefinition(2500004u));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->XisCustomProtocol());
    EXPECT_EQ(copy->XgetDefinitionName(), "Quotes \"&\" <tags>");
    EXPECT_EQ(copy->XgetDefinitionDescription(), "it's a & b");
    EXPECT_EQ(copy->XgetManufacturer(), "M<&>");
    const auto* matrix = dynamic_cast<const XGenericProtocolDefinition*>(readBack.XgetDefinition(2500002u));
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->XgetProtocolDescription().XgetRemotePort(), 5005);
    EXPECT_EQ(matrix->XgetProtocolDescription().XgetMessages().size(), 3);
    EXPECT_TRUE(readBack.XisGenericProtocolNameUsed("older processor"));
    readBack.XcleanupLibraries();
}

TEST_F(GenericProtocolLibraryTest, AFailedSaveLeavesTheFormerFileWhole)
{
    const juce::File target = settingsCustomFile();
    const juce::File temporary = target.getSiblingFile("temp_CustomGenericProtocolConf.xml");
    ASSERT_TRUE(reloadFixture());
    ASSERT_TRUE(library.XupdateCustomGenericProtocolXML());
    const std::string former = readText(target);
    ASSERT_FALSE(former.empty());

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
        const char* line;
    };
    const Case cases[] = {
        { "a protocol breaks off halfway",
          [&] { ASSERT_TRUE(library.XreplaceDefinition(2500009, new BreakingProtocol(2500009, "Breaking"))); },
          [&] { ASSERT_TRUE(library.XremoveDefinition(2500009)); }, "Error writing protocol XML" },
        { "the temporary file cannot be made",
          [&] {
              // The failed save before left its temporary file, as it may.
              temporary.deleteFile();
              ASSERT_TRUE(temporary.createDirectory());
              ASSERT_TRUE(writeText(temporary.getChildFile("in the way"), "x"));
          },
          [&] { ASSERT_TRUE(temporary.deleteRecursively()); }, "Error creating temp file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.arrange();
        bool saved = true;
        const auto lines = capturedLog([&] { saved = library.XupdateCustomGenericProtocolXML(); });
        EXPECT_FALSE(saved);
        EXPECT_THAT(lines, ElementsAre(errorLine(std::string("XGenericProtocolDefinitionLibrary::XupdateCustomGenericProtocolXML: ")
                                                 + c.line)));
        EXPECT_EQ(readText(target), former);
        c.undo();
    }

    // A target that cannot be replaced (a folder with content) stays as it is.
    ASSERT_TRUE(target.deleteFile());
    ASSERT_TRUE(target.createDirectory());
    ASSERT_TRUE(writeText(target.getChildFile("kept"), "kept"));
    bool saved = true;
    const auto lines = capturedLog([&] { saved = library.XupdateCustomGenericProtocolXML(); });
    EXPECT_FALSE(saved);
    EXPECT_THAT(lines, ElementsAre(errorLine("XGenericProtocolDefinitionLibrary::XupdateCustomGenericProtocolXML: Error copying temp file")));
    EXPECT_EQ(readText(target.getChildFile("kept")), "kept");
}

TEST_F(GenericProtocolLibraryTest, ASaveWhoseLastFlushFailsLeavesTheFormerFileWhole)
{
    // The whole file fits the stream's buffer, so that everything is written by the flush
    // before the move: a limit of 0 fails the write (the log cannot be captured then, the
    // capture being a file too), one of half the file cuts it short, which the stream does not
    // report.
    const juce::File target = settingsCustomFile();
    ASSERT_TRUE(reloadFixture());
    ASSERT_TRUE(library.XupdateCustomGenericProtocolXML());
    const std::string former = readText(target);
    ASSERT_GT(former.size(), 1000u);
    ASSERT_LT(former.size(), 32768u);

    for (const rlim_t limit : { rlim_t(0), rlim_t(former.size() / 2) })
    {
        SCOPED_TRACE(limit);
        bool saved = true;
        std::vector<LoggedLine> lines;
        {
            const FileSizeLimit full(limit);
            if (limit == 0)
                saved = library.XupdateCustomGenericProtocolXML();
            else
                lines = capturedLog([&] { saved = library.XupdateCustomGenericProtocolXML(); });
        }
        EXPECT_FALSE(saved);
        if (limit != 0)
            EXPECT_THAT(lines, ElementsAre(errorLine("XGenericProtocolDefinitionLibrary::XupdateCustomGenericProtocolXML: Error writing temp file")));
        EXPECT_EQ(readText(target), former);
    }

    // With room on the disk the same library is saved over the target.
    ASSERT_TRUE(library.XupdateCustomGenericProtocolXML());
    EXPECT_EQ(readText(target), former);
}

TEST_F(GenericProtocolLibraryTest, ProtocolsAreExportedIntoTheCallersStream)
{
    ASSERT_TRUE(reload(libraryDocument(oneLibrary(protocolRow(2000003, "Built in", false) + protocolRow(2500005, "Mine", true)))));
    const juce::File exported = home.child("root/data/Exported.xml");
    {
        juce::FileOutputStream stream(exported);
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(library.XexportGenericProtocolXMLHeader(&stream));
        stream.flush();
        const juce::int64 afterHeader = exported.getSize();

        // An unknown ID writes nothing and logs nothing.
        bool written = true;
        const auto lines = capturedLog([&] { written = library.XexportGenericProtocolXML(&stream, 2500099); });
        EXPECT_FALSE(written);
        EXPECT_TRUE(lines.empty());
        stream.flush();
        EXPECT_EQ(exported.getSize(), afterHeader);

        // Built-in protocols are exported like custom ones.
        EXPECT_TRUE(library.XexportGenericProtocolXML(&stream, 2000003));
        EXPECT_TRUE(library.XexportGenericProtocolXML(&stream, 2500005));
        EXPECT_TRUE(library.XexportGenericProtocolXMLFooter(&stream));
        // The stream stays the caller's and open.
        EXPECT_TRUE(XXMLUtility::XappendText(&stream, "\n"));
    }
    CountedProtocolLibrary readBack;
    ASSERT_TRUE(readBack.XloadLibraryConfigFile("/root/data/Exported.xml"));
    EXPECT_THAT(ids(readBack.XgetDefinitionIDList()), ElementsAre(2000003, 2500005));
    EXPECT_FALSE(dynamic_cast<const XGenericProtocolDefinition*>(readBack.XgetDefinition(2000003u))->XisCustomProtocol());
    EXPECT_TRUE(dynamic_cast<const XGenericProtocolDefinition*>(readBack.XgetDefinition(2500005u))->XisCustomProtocol());
    readBack.XcleanupLibraries();

    EXPECT_FALSE(library.XexportGenericProtocolXMLHeader(nullptr));
    EXPECT_FALSE(library.XexportGenericProtocolXML(nullptr, 2500005));
    EXPECT_FALSE(library.XexportGenericProtocolXMLFooter(nullptr));
}

TEST_F(GenericProtocolLibraryTest, ReadersOnOtherThreadsMeetAWholeLibraryDuringReloads)
{
    // Two files that the reloads alternate between; a reader must always meet all of one.
    const std::string first = libraryDocument(
        oneLibrary(protocolRow(2500001, "A1", true) + protocolRow(2500002, "A2", true) + protocolRow(2500003, "A3", true)));
    const std::string second = libraryDocument(oneLibrary(protocolRow(2500011, "B1", true) + protocolRow(2500012, "B2", true)));
    const juce::String firstPath = writeDeviceFile("/root/data/First.xml", first);
    const juce::String secondPath = writeDeviceFile("/root/data/Second.xml", second);
    ASSERT_TRUE(library.XreloadLibraryConfigFile(firstPath));

    const std::vector<int> firstIDs = { 2500001, 2500002, 2500003 };
    const std::vector<int> secondIDs = { 2500011, 2500012 };
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> misses { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (! stop)
            {
                const std::vector<int> seen = ids(library.XgetDefinitionIDList());
                const int count = library.XgetNumberOfDefinition();
                if ((seen != firstIDs && seen != secondIDs) || (count != 3 && count != 2))
                    ++misses;
                for (int id : { 2500002, 2500012 })
                    library.XreadGenericProtocol(static_cast<unsigned int>(id), [&](const XGenericProtocolDefinition& p) {
                        const juce::String expected = id == 2500002 ? "A2" : "B2";
                        if (p.XgetDefinitionName() != expected || p.XgetProtocolDescription().XgetRemotePort() != 4001)
                            ++misses;
                    });
                ++reads;
            }
        });

    // Reload until the readers have met enough libraries. Each reload waits for a read after it,
    // so that a loaded machine cannot let the reloads run while the readers get no time; the
    // (scaled) wait limit bounds the whole.
    const auto deadline = std::chrono::steady_clock::now() + scaled(C_WaitLimit);
    for (int reloads = 0; (reloads < 200 || reads < 2000) && std::chrono::steady_clock::now() < deadline; ++reloads)
    {
        const int before = reads;
        if (! library.XreloadLibraryConfigFile(reloads % 2 == 0 ? secondPath : firstPath))
            ++misses;
        while (reads == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_GE(reads.load(), 2000);
    EXPECT_EQ(misses.load(), 0);
    EXPECT_LE(CountedProtocol::alive(), 5);
}
