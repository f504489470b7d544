// The library of one definition kind: loading from embedded resources and from files, look-up
// by ID and by name hash, duplicates, removal and replacement, and who owns what.
#include "DefinitionTestSupport.h"

#include "definition/XDragableDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"
#include "foundation/BinaryData.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
/** A dragable definition that counts its living instances, so that a test sees what the
    library deletes. */
class CountedDefinition : public XDragableDefinition
{
public:
    // The constructor and the destructor keep the number in step, so it falls back to 0 once the
    // last instance has been deleted. An instance made by copying would not be counted here but
    // would still be taken off.
    CountedDefinition() { ++C_alive; }
    ~CountedDefinition() override { --C_alive; }
    static int alive() { return C_alive; }

private:
    // One number for the whole test program, not reset between tests, so a check for 0 also relies
    // on earlier tests having released their definitions. It is a plain int: instances have to be
    // created and deleted on one thread.
    static inline int C_alive = 0;
};

// The smallest working library: it supplies the type to create and the name that goes into the log
// line when a definition is refused.
class CountedLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override
    {
        return xloadDefinitionOfKind<CountedDefinition>(element, "CountedLibrary");
    }
};

// Returns an unowned pointer. Once XreplaceDefinition accepts it, the library deletes it; if it is
// refused or not handed over, the caller has to.
CountedDefinition* make(unsigned int id, const juce::String& name)
{
    auto* definition = new CountedDefinition();
    definition->XsetDefinitionID(id);
    definition->XsetDefinitionName(name);
    return definition;
}

class ObjectDefinitionLibraryTest : public DefinitionTest
{
protected:
    // Writes the LIBRARY elements under one fixed path and loads them into the fixture's library.
    // Loading adds to what is already there, so a second call meets the earlier definitions. The
    // default XML type 4 is one that config files are accepted with.
    bool loadFile(const std::string& libraries, int xmlType = 4)
    {
        return library.XloadLibraryConfigFile(writeDeviceFile("/root/data/TestLibrary.xml", libraryDocument(libraries, xmlType)));
    }

    // GoogleTest builds a new fixture for each test, so every test starts with an empty library.
    CountedLibrary library;
};
} // namespace

TEST_F(ObjectDefinitionLibraryTest, ReadsTheCommonAttributesOfADragableDefinition)
{
    // The blank between NAME and the equals sign is legal XML and must not keep the attribute from
    // being read.
    ASSERT_TRUE(loadFile(oneLibrary(R"(<DEFINITION ID="130022" NAME ="CTL_SCHEMATIC" DESC="Controller Design"
        CAT1="HIDDEN" CAT2="Second" MANUFACTURER="Maker" OEM="ALL" REGION="EU" IMAGE="img.png"
        DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="OrvaneGenericTreeItem" DISPLAY_ORDER="1022"
        LIMITED_OBJ="TRUE" TOTAL_LIMIT="4"/>)")));

    // The cast reaches the getters of the dragable kind and shows that the library created the
    // type its subclass asked for.
    const auto* definition = dynamic_cast<const CountedDefinition*>(library.XgetDefinition(130022u));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->XgetDefinitionName(), "CTL_SCHEMATIC");
    EXPECT_EQ(definition->XgetDefinitionDescription(), "Controller Design");
    EXPECT_EQ(definition->XgetDefinitionCategory1(), "HIDDEN");
    EXPECT_EQ(definition->XgetDefinitionCategory2(), "Second");
    EXPECT_EQ(definition->XgetManufacturer(), "Maker");
    EXPECT_EQ(definition->XgetOEMName(), "ALL");
    EXPECT_EQ(definition->XgetRegionName(), "EU");
    EXPECT_EQ(definition->XgetDefinitionImageFile(), "img.png");
    EXPECT_EQ(definition->XgetDefinitionDragCursor(), "cursor_orvane.cur");
    EXPECT_EQ(definition->XgetDefinitionDragType(), "OrvaneGenericTreeItem");
    EXPECT_EQ(definition->XgetDefinitionDisplayOrder(), 1022);
    EXPECT_TRUE(definition->XisLimitedInstanceObject());
    EXPECT_EQ(definition->XgetTotalLimitCount(), 4);
    // The category text "HIDDEN" does not hide the definition. That is up to the separate HIDDEN
    // attribute, which is absent here.
    EXPECT_FALSE(definition->XisHidden());
    EXPECT_EQ(library.XgetDefinition(juce::String("CTL_SCHEMATIC")), definition);
}

TEST_F(ObjectDefinitionLibraryTest, BooleansAreTrueOnlyForTheExactTextTRUE)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // Other capitalisation, the digit 1, a trailing blank and an empty value are all near misses
    // that must read as false.
    const Case cases[] = { { "TRUE", true }, { "true", false }, { "True", false }, { "1", false },
                           { "TRUE ", false }, { "", false } };
    std::string definitions;
    // The IDs follow the order of the cases and start at 1, because an ID of 0 would be refused
    // and end the load.
    unsigned int id = 1;
    for (const auto& c : cases)
    {
        // Writes the same text into two attributes that different getters read, so one pass checks
        // both.
        definitions += "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"N" + std::to_string(id) + "\" HIDDEN=\""
                       + c.text + "\" LIMITED_OBJ=\"" + c.text + "\"/>\n";
        ++id;
    }
    ASSERT_TRUE(loadFile(oneLibrary(definitions)));

    // Starts again at 1 so that the second loop matches each case with the definition built from
    // it.
    id = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto* definition = dynamic_cast<const CountedDefinition*>(library.XgetDefinition(id++));
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->XisHidden(), c.expected);
        EXPECT_EQ(definition->XisLimitedInstanceObject(), c.expected);
    }
}

TEST_F(ObjectDefinitionLibraryTest, IntegersAreReadFromTheirLeadingSignAndDigits)
{
    struct Case
    {
        // A null pointer leaves the attribute out, while an empty string writes it with an empty
        // value. Both must give 0.
        const char* attribute; // empty: the attribute is absent
        int expected;
    };
    // Reading skips a leading blank and stops at the first character that is no digit, so "12abc"
    // gives 12 and "abc" gives 0. Values too large for an int are held at its limits: 99999999999
    // becomes 2147483647. The lowest int is written as a subtraction because 2147483648 by itself
    // does not fit an int.
    const Case cases[] = { { "1022", 1022 },     { "-7", -7 },         { "+8", 8 },   { "12abc", 12 },
                           { "abc", 0 },         { "", 0 },            { " 5", 5 },  { "99999999999", 2147483647 },
                           { "-99999999999", -2147483647 - 1 },         { nullptr, 0 } };
    std::string definitions;
    unsigned int id = 1;
    for (const auto& c : cases)
    {
        definitions += "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"N" + std::to_string(id) + "\"";
        if (c.attribute != nullptr)
            definitions += std::string(" DISPLAY_ORDER=\"") + c.attribute + "\" TOTAL_LIMIT=\"" + c.attribute + "\"";
        definitions += "/>\n";
        ++id;
    }
    ASSERT_TRUE(loadFile(oneLibrary(definitions)));

    id = 1;
    for (const auto& c : cases)
    {
        // Streaming a null pointer is avoided by naming the absent case in words.
        SCOPED_TRACE(c.attribute != nullptr ? c.attribute : "(absent)");
        const auto* definition = dynamic_cast<const CountedDefinition*>(library.XgetDefinition(id++));
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->XgetDefinitionDisplayOrder(), c.expected);
        EXPECT_EQ(definition->XgetTotalLimitCount(), c.expected);
    }
}

// Loads one document by two routes. As an embedded resource it is taken whatever XML type its
// header gives; as a file the same bytes are refused for that type.
TEST_F(ObjectDefinitionLibraryTest, EmbeddedResourcesAreLoadedWithoutLookingAtTheirHeader)
{
    std::vector<LoggedLine> lines;
    bool loaded = false;
    lines = capturedLog([&] { loaded = library.XloadLibraryXML("TestLibraryOfType7_xml"); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(library.XgetNumberOfDefinition(), 2);
    ASSERT_NE(library.XgetDefinition(130022u), nullptr);
    EXPECT_EQ(library.XgetDefinition(130022u)->XgetDefinitionDescription(), "Controller Design");

    // The same document as a file is refused for its XML type, without a log line.
    CountedLibrary fromFile;
    int size = 0;
    const char* resource = BinaryData::getNamedResource("TestLibraryOfType7_xml", size);
    ASSERT_NE(resource, nullptr);
    // The length is passed explicitly, so the file gets exactly the bytes of the resource.
    const juce::String path = writeDeviceFile("/root/data/Type7.xml", std::string(resource, static_cast<size_t>(size)));
    lines = capturedLog([&] { loaded = fromFile.XloadLibraryConfigFile(path); });
    // The refusal shows in the return value alone, so a caller who wants a message has to log it.
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(fromFile.XgetNumberOfDefinition(), 0);
}

TEST_F(ObjectDefinitionLibraryTest, ResourceLoadsThatFindNoLibrary)
{
    struct Case
    {
        const char* resource;
        bool expected;
        // Compared in full for the load that succeeds. The failing loads are checked by the start
        // of their line instead, and their list stays empty.
        std::vector<LoggedLine> lines;
    };
    // A document that parses but holds no library counts as loaded and empty, with a warning. An
    // unknown resource name and a broken document both fail as parse errors.
    const Case cases[] = {
        { "TestLibraryNotOrvane_xml", true,
          { warningLine("XObjectDeifnitionLibrary->XloadLibraryXML: Empty library, no definition foundTestLibraryNotOrvane_xml") } },
        { "NoSuchResource_xml", false, {} },
        { "TestLibraryBroken_xml", false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.resource);
        CountedLibrary fresh;
        // Starts with the opposite of the expected value, so the comparison cannot pass unless the
        // load has set it.
        bool loaded = ! c.expected;
        const auto lines = capturedLog([&] { loaded = fresh.XloadLibraryXML(c.resource); });
        EXPECT_EQ(loaded, c.expected);
        EXPECT_EQ(fresh.XgetNumberOfDefinition(), 0);
        if (c.expected)
        {
            EXPECT_EQ(lines, c.lines);
        }
        else
        {
            // The parser's own words follow the fixed part of the line.
            ASSERT_EQ(lines.size(), 1u);
            // The level text is padded with two blanks, which belong to the comparison.
            EXPECT_EQ(lines[0].level, "ERROR  ");
            EXPECT_THAT(lines[0].message, testing::StartsWith("XObjectDeifnitionLibrary->XloadLibraryXML: Cannot Parse XML from resource:"
                                                              + std::string(c.resource) + " *** Error : "));
        }
    }
}

TEST_F(ObjectDefinitionLibraryTest, ConfigFilesAreFoundAndCheckedBeforeTheyAreRead)
{
    // A relative name lives in the folder ConfigXML of the settings folder.
    XSystemSetting::XgetInstance()->XinitializeApplication("DravikDefinitionTest", "Definition test", false, false);
    const juce::File settingsFolder(XSystemSettingBase::XgetCurrent().m_settingsFolder);
    ASSERT_TRUE(settingsFolder.isDirectory());
    // Just a path at this point: the file must not exist yet, because the first load below checks
    // what happens when it is missing.
    const juce::File configFile = settingsFolder.getChildFile("ConfigXML/CustomGenericProtocolConf.xml");

    bool loaded = false;
    // A missing config file is no failure. The load returns true and leaves a warning, so the
    // return value does not tell whether anything was read.
    auto lines = capturedLog([&] { loaded = library.XloadLibraryConfigFile("CustomGenericProtocolConf.xml"); });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(lines, ElementsAre(warningLine("XObjectDefinitionLibrary->XloadLibraryConfigFile: Config file not found. "
                                               "Skipping config file : CustomGenericProtocolConf.xml")));

    // Folder and file are created after the missing-file check, since the same relative name is
    // used for both loads.
    ASSERT_TRUE(configFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(writeText(configFile, libraryDocument(oneLibrary(R"(<DEFINITION ID="2500001" NAME="Mine"/>)"))));
    lines = capturedLog([&] { loaded = library.XloadLibraryConfigFile("CustomGenericProtocolConf.xml"); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(lines.empty());
    ASSERT_NE(library.XgetDefinition(2500001u), nullptr);

    // Headers of another XML type, of a foreign application, or none: refused silently.
    const std::string body = oneLibrary(R"(<DEFINITION ID="7" NAME="Seven"/>)");
    // Each document carries a good definition with the ID 7 and one thing wrong around it: XML
    // type 7 or 0, no header, a foreign console application, or a root element other than ORVANE.
    const std::string documents[] = {
        libraryDocument(body, 7),
        libraryDocument(body, 0),
        "<?xml version=\"1.0\"?>\n<ORVANE>\n" + body + "\n</ORVANE>\n",
        "<?xml version=\"1.0\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"Elsewhere\"/>\n" + body + "\n</ORVANE>\n",
        "<?xml version=\"1.0\"?>\n<OTHER>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n" + body + "\n</OTHER>\n",
    };
    for (const auto& document : documents)
    {
        SCOPED_TRACE(document);
        const juce::String path = writeDeviceFile("/root/data/Refused.xml", document);
        lines = capturedLog([&] { loaded = library.XloadLibraryConfigFile(path); });
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(lines.empty());
        // The library still holds the definition loaded above, so the check looks for ID 7 and not
        // for an empty library.
        EXPECT_EQ(library.XgetDefinition(7u), nullptr);
    }
}

TEST_F(ObjectDefinitionLibraryTest, OnlyDefinitionElementsOfLibraryElementsAreRead)
{
    // ID 2 sits in a LIBRARY but is no DEFINITION, and ID 4 is a DEFINITION outside a LIBRARY.
    // Both are passed over without ending the load, as is the XML comment.
    ASSERT_TRUE(loadFile(R"(<LIBRARY><DEFINITION ID="1" NAME="One"/><OTHER ID="2" NAME="Two"/>
                             <!-- a comment --><DEFINITION ID="3" NAME="Three"/></LIBRARY>
                            <CATALOGUE><DEFINITION ID="4" NAME="Four"/></CATALOGUE>
                            <LIBRARY><DEFINITION ID="5" NAME="Five"/></LIBRARY>)"));
    // The definitions of both LIBRARY elements end up in one list, in document order.
    EXPECT_THAT(ids(library.XgetDefinitionIDList()), ElementsAre(1, 3, 5));
    EXPECT_EQ(library.XgetDefinitionNameList(), juce::StringArray({ "One", "Three", "Five" }));
    EXPECT_EQ(library.XgetDefinitionID("Three"), 3u);
    // An unknown name gives 0, which cannot be mistaken for a definition because the ID 0 is
    // refused at loading.
    EXPECT_EQ(library.XgetDefinitionID("Four"), 0u);
}

TEST_F(ObjectDefinitionLibraryTest, ADefinitionWithoutIDEndsTheLoadAndKeepsWhatCameBefore)
{
    // No ID, the ID 0 and an ID without digits, which reads as 0, come to the same thing.
    for (const char* missing : { R"(<DEFINITION NAME="NoID"/>)", R"(<DEFINITION ID="0" NAME="NoID"/>)", R"(<DEFINITION ID="x" NAME="NoID"/>)" })
    {
        SCOPED_TRACE(missing);
        CountedLibrary fresh;
        // Good definitions follow the bad one in the same LIBRARY and in the next. Neither 3 nor 4
        // may appear, so the load ends altogether and does not just skip to the next element.
        const std::string document = libraryDocument(oneLibrary(std::string(R"(<DEFINITION ID="1" NAME="One"/>)") + missing
                                                                + R"(<DEFINITION ID="3" NAME="Three"/>)")
                                                     + oneLibrary(R"(<DEFINITION ID="4" NAME="Four"/>)"));
        const juce::String path = writeDeviceFile("/root/data/NoID.xml", document);
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = fresh.XloadLibraryConfigFile(path); });
        EXPECT_FALSE(loaded);
        EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                       errorLine("CountedLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
        // What was read before the failure is not rolled back: the library keeps ID 1 although the
        // load returned false.
        EXPECT_THAT(ids(fresh.XgetDefinitionIDList()), ElementsAre(1));
    }
    // The refused definition was deleted with the rest.
    EXPECT_EQ(CountedDefinition::alive(), 0);
}

TEST_F(ObjectDefinitionLibraryTest, ADuplicateIDIsRefusedAndDeletedAndTheLoadGoesOn)
{
    // The two definitions with ID 10 differ in name and description, so the checks can tell which
    // one was kept.
    const std::string libraries = oneLibrary(R"(<DEFINITION ID="10" NAME="First" DESC="kept"/>
                                                <DEFINITION ID="10" NAME="Second" DESC="refused"/>
                                                <DEFINITION ID="11" NAME="Third"/>)");
    bool loaded = false;
    auto lines = capturedLog([&] { loaded = loadFile(libraries); });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=10")));
    EXPECT_EQ(library.XgetDefinitionDescription(10), "kept");
    // The refused duplicate must leave no trace under its name either, or the name would point to
    // a deleted object.
    EXPECT_EQ(library.XgetDefinition(juce::String("Second")), nullptr);
    EXPECT_NE(library.XgetDefinition(11u), nullptr);
    // Three definitions were created and two live on, First and Third. The library has deleted the
    // one it refused.
    EXPECT_EQ(CountedDefinition::alive(), 2);

    // Loaded a second time, every definition meets its ID again; none of the copies survives.
    lines = capturedLog([&] { loaded = loadFile(libraries); });
    EXPECT_TRUE(loaded);
    // The library holds 10 and 11 by now, so the three definitions of the file are refused in
    // turn: 10, 10, 11.
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=10"),
                                   errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=10"),
                                   errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id=11")));
    EXPECT_EQ(CountedDefinition::alive(), 2);
    EXPECT_EQ(library.XgetNumberOfDefinition(), 2);

    // Cleanup deletes the definitions and empties the look-ups, so the ID checked below finds
    // nothing.
    library.XcleanupLibraries();
    EXPECT_EQ(CountedDefinition::alive(), 0);
    EXPECT_EQ(library.XgetDefinition(10u), nullptr);
}

// A clash of names, unlike a clash of IDs, does not refuse the definition: it is filed under its
// ID, and the name stays with the first holder.
TEST_F(ObjectDefinitionLibraryTest, ADuplicateNameLeavesTheSecondDefinitionReachableByIDOnly)
{
    bool loaded = false;
    const auto lines = capturedLog([&] {
        loaded = loadFile(oneLibrary(R"(<DEFINITION ID="20" NAME="Same" DESC="first"/><DEFINITION ID="21" NAME="Same" DESC="second"/>)"));
    });
    EXPECT_TRUE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition name=Same")));
    // The count and the ID list differ here: one definition has the name, but two IDs are filed.
    // Code that needs the number of IDs has to take the length of the list.
    EXPECT_EQ(library.XgetNumberOfDefinition(), 1);
    EXPECT_THAT(ids(library.XgetDefinitionIDList()), ElementsAre(20, 21));
    EXPECT_EQ(library.XgetDefinition(juce::String("Same")), library.XgetDefinition(20u));
    EXPECT_EQ(library.XgetDefinitionID("Same"), 20u);
    EXPECT_TRUE(library.XcheckDuplicateDefinitionName("Same"));

    // Removing the one reachable by ID only leaves the name with its holder.
    EXPECT_TRUE(library.XremoveDefinition(21));
    // The removed definition carries the name "Same" too, but the entry belongs to 20. Removal
    // must check whose entry it is before taking it out.
    EXPECT_EQ(library.XgetDefinition(juce::String("Same")), library.XgetDefinition(20u));
    EXPECT_EQ(library.XgetNumberOfDefinition(), 1);
    library.XcleanupLibraries();
    // Covers the removed definition and the one still filed: cleanup has to delete both kinds.
    EXPECT_EQ(CountedDefinition::alive(), 0);
}

TEST_F(ObjectDefinitionLibraryTest, NamesAreLookedUpByTheirSixtyFourBitHash)
{
    // 101 * 'A' + U+0179 equals 101 * 'B' + U+0114: the two names share their hash.
    const juce::String first = juce::String::fromUTF8("A\xC5\xB9");
    // The sums are 101 * 65 + 377 = 6942 for the first name and 101 * 66 + 276 = 6942 for the
    // second.
    const juce::String second = juce::String::fromUTF8("B\xC4\x94");
    ASSERT_NE(first, second);
    // If the hashes differed, the look-ups below would prove nothing, so the test stops here in
    // that case.
    ASSERT_EQ(first.hashCode64(), second.hashCode64());

    ASSERT_TRUE(loadFile(oneLibrary("<DEFINITION ID=\"30\" NAME=\"" + first.toStdString() + "\"/>")));
    // The library was given the first name and answers to the second as well: a match of the hash
    // is taken as a match of the name, without comparing the texts.
    EXPECT_EQ(library.XgetDefinition(second), library.XgetDefinition(30u));
    EXPECT_TRUE(library.XcheckDuplicateDefinitionName(second));
    // Shares its first letter with the stored name but not its hash, so it is not reported as a
    // duplicate.
    EXPECT_FALSE(library.XcheckDuplicateDefinitionName("A"));
    EXPECT_EQ(library.XgetDefinition(juce::String("Nothing")), nullptr);
}

TEST_F(ObjectDefinitionLibraryTest, ARemovedDefinitionStaysReadableUntilCleanup)
{
    ASSERT_TRUE(loadFile(oneLibrary(R"(<DEFINITION ID="40" NAME="Gone" DESC="still here"/><DEFINITION ID="41" NAME="Stays"/>)")));
    // This pointer is taken before the removal and used after it, as a holder elsewhere in a
    // program might do.
    const XObjectDefinition* earlier = library.XgetDefinition(40u);
    ASSERT_NE(earlier, nullptr);

    EXPECT_TRUE(library.XremoveDefinition(40));
    // The first removal took the ID out, so a second one finds nothing and returns false, just as
    // for the ID 99 that was never there.
    EXPECT_FALSE(library.XremoveDefinition(40));
    EXPECT_FALSE(library.XremoveDefinition(99));
    EXPECT_EQ(library.XgetDefinition(40u), nullptr);
    EXPECT_EQ(library.XgetDefinition(juce::String("Gone")), nullptr);
    EXPECT_FALSE(library.XcheckDuplicateDefinitionName("Gone"));
    EXPECT_EQ(library.XgetNumberOfDefinition(), 1);
    // The object is out of both look-ups but not yet deleted, so the old pointer can still be
    // read. That ends with XcleanupLibraries.
    EXPECT_EQ(earlier->XgetDefinitionDescription(), "still here");
    // The two are Stays, which is still filed, and Gone, which waits for cleanup.
    EXPECT_EQ(CountedDefinition::alive(), 2);

    library.XcleanupLibraries();
    EXPECT_EQ(CountedDefinition::alive(), 0);
}

TEST_F(ObjectDefinitionLibraryTest, ADefinitionRenamedOrRenumberedInPlaceLeavesBothMapsWhenRemoved)
{
    // Definitions are changed in place (a driver reload renames or renumbers its own): the
    // library still finds the entries it filed them under, and leaves those of others alone.
    struct Case
    {
        const char* what;
        unsigned int newID;
        const char* newName;
    };
    // The definition is filed under 60 and "Moved". Two cases change its name and two its ID, each
    // time once to a free value and once to one that definition 61 holds.
    const Case cases[] = { { "renamed", 60, "Fresh" },
                           { "renamed to another's name", 60, "Other" },
                           { "renumbered", 62, "Moved" },
                           { "renumbered to another's ID", 61, "Moved" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            CountedLibrary changed;
            ASSERT_TRUE(changed.XloadLibraryConfigFile(
                writeDeviceFile("/root/data/TestLibrary.xml", libraryDocument(oneLibrary(R"(<DEFINITION ID="60" NAME="Moved"/><DEFINITION ID="61" NAME="Other"/>)")))));
            XObjectDefinition* moved = changed.XgetDefinition(60u);
            XObjectDefinition* other = changed.XgetDefinition(61u);
            ASSERT_NE(moved, nullptr);
            ASSERT_NE(other, nullptr);

            // Changes the object behind the library's back: the maps still file it under 60 and
            // "Moved". In the rename cases the ID is set to the value it already has.
            moved->XsetDefinitionID(c.newID);
            moved->XsetDefinitionName(c.newName);
            // Removal goes by the ID under which the definition was filed, not by the one it
            // carries now.
            EXPECT_TRUE(changed.XremoveDefinition(60));

            EXPECT_EQ(changed.XgetDefinition(60u), nullptr);
            // In the rename cases the definition no longer says "Moved", so the entry cannot be
            // found by asking it for its name, and it must go all the same.
            EXPECT_EQ(changed.XgetDefinition(juce::String("Moved")), nullptr);
            EXPECT_FALSE(changed.XcheckDuplicateDefinitionName("Moved"));
            // In two cases the changed definition bears the name or the ID of this one. A removal
            // that trusted those values would take out the wrong entry.
            EXPECT_EQ(changed.XgetDefinition(61u), other);
            EXPECT_EQ(changed.XgetDefinition(juce::String("Other")), other);
            EXPECT_THAT(ids(changed.XgetDefinitionIDList()), ElementsAre(61));
            EXPECT_EQ(changed.XgetNumberOfDefinition(), 1);
            // Off the maps, the definition is deleted once, with the removed ones.
            changed.XcleanupLibraries();
            EXPECT_EQ(CountedDefinition::alive(), 0);
        }
        // By now the library itself is gone as well. Its destructor must not touch what cleanup
        // has already deleted, so the number has to be 0 still.
        EXPECT_EQ(CountedDefinition::alive(), 0);
    }
}

TEST_F(ObjectDefinitionLibraryTest, AReplacementIsCheckedBeforeTheOldDefinitionIsTakenOut)
{
    ASSERT_TRUE(loadFile(oneLibrary(R"(<DEFINITION ID="50" NAME="Old"/><DEFINITION ID="51" NAME="Other"/>)")));
    const XObjectDefinition* old = library.XgetDefinition(50u);

    struct Case
    {
        const char* what;
        unsigned int newID;
        const char* newName;
    };
    // The first would take the name that 51 holds, the second the ID that 51 holds. Both must be
    // refused before anything is changed.
    const Case refused[] = { { "name of another ID", 50, "Other" }, { "ID of another definition", 51, "New" } };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        // A refused replacement stays with the caller, so a unique_ptr deletes it at the end of
        // the round.
        std::unique_ptr<CountedDefinition> replacement(make(c.newID, c.newName));
        EXPECT_FALSE(library.XreplaceDefinition(50, replacement.get()));
        // After a refusal both look-ups must still lead to the old definition, and the name of the
        // other one must not have moved.
        EXPECT_EQ(library.XgetDefinition(50u), old);
        EXPECT_EQ(library.XgetDefinition(juce::String("Old")), old);
        EXPECT_EQ(library.XgetDefinition(juce::String("Other")), library.XgetDefinition(51u));
        EXPECT_EQ(library.XgetNumberOfDefinition(), 2);
    }
    EXPECT_FALSE(library.XreplaceDefinition(50, nullptr));
    EXPECT_EQ(library.XgetDefinition(50u), old);

    // Accepted: the old one is out of both maps but still readable; the library owns the new one.
    auto* replacement = make(50, "Renamed");
    EXPECT_TRUE(library.XreplaceDefinition(50, replacement));
    // The new definition takes over the ID, and its name replaces the old one in the name look-up,
    // so "Old" finds nothing afterwards.
    EXPECT_EQ(library.XgetDefinition(50u), replacement);
    EXPECT_EQ(library.XgetDefinition(juce::String("Renamed")), replacement);
    EXPECT_EQ(library.XgetDefinition(juce::String("Old")), nullptr);
    EXPECT_EQ(old->XgetDefinitionName(), "Old");
    // Keeping one's own name is no clash, and replacing a definition by itself changes nothing.
    auto* again = make(50, "Renamed");
    EXPECT_TRUE(library.XreplaceDefinition(50, again));
    // The second call passes the definition that is already filed. It must succeed without putting
    // it among the removed ones, or it would be both in use and waiting for deletion.
    EXPECT_TRUE(library.XreplaceDefinition(50, again));
    EXPECT_EQ(library.XgetDefinition(50u), again);
    // A removed definition cannot come back through a replacement: it would be owned twice.
    EXPECT_FALSE(library.XreplaceDefinition(50, replacement));

    // The four are Old, Other and the two named Renamed. Other and the second Renamed are still
    // filed, the rest wait for cleanup. The refused replacements were deleted in the loop above.
    EXPECT_EQ(CountedDefinition::alive(), 4);
    library.XcleanupLibraries();
    EXPECT_EQ(CountedDefinition::alive(), 0);
}

TEST_F(ObjectDefinitionLibraryTest, WrittenAttributesAreEscapedAndReadBackEqual)
{
    // Covers the ampersand, quotes, apostrophe, angle brackets and letters outside ASCII. The text
    // that already contains "&amp;" must come back with those five characters, so its ampersand
    // has to be escaped like any other.
    const juce::String texts[] = { "plain", "a & b", "say \"hi\"", "it's <here>", "&amp; stays text", "\xC3\xA9t\xC3\xA9" };
    // The same file that is loaded further down as "/root/data/RoundTrip.xml": device paths lie
    // below the test's home folder.
    const juce::File file = home.child("root/data/RoundTrip.xml");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    {
        // The inner block destroys the stream before the file is loaded, which writes out what is
        // still buffered.
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM));
        ASSERT_TRUE(XXMLUtility::XappendText(&stream, "\n<LIBRARY>"));
        unsigned int id = 60;
        for (const auto& text : texts)
        {
            // These definitions serve just to be written out and do not enter the library, so the
            // loop owns and deletes them.
            std::unique_ptr<CountedDefinition> definition(make(id++, "Name " + text));
            definition->XsetDefinitionDescription(text);
            // Each field gets its own prefix, so two fields swapped in writing or reading would
            // show up.
            definition->XsetDefinitionCategory1("C1 " + text);
            definition->XsetDefinitionCategory2("C2 " + text);
            definition->XsetManufacturer("M " + text);
            ASSERT_TRUE(XXMLUtility::XappendText(&stream, "\n<DEFINITION"));
            // XupdateXML writes the attributes and nothing around them. The opening of the tag and
            // its end have to come from the caller.
            ASSERT_TRUE(definition->XupdateXML(&stream));
            ASSERT_TRUE(XXMLUtility::XappendText(&stream, "/>"));
        }
        ASSERT_TRUE(XXMLUtility::XappendText(&stream, "\n</LIBRARY>\n"));
        ASSERT_TRUE(XXMLUtility::XwriteXMLFooter(&stream));
    }
    ASSERT_TRUE(library.XloadLibraryConfigFile("/root/data/RoundTrip.xml"));

    // Starts at 60 again and walks the texts in the same order, so each definition is compared
    // with the text it was written from.
    unsigned int id = 60;
    for (const auto& text : texts)
    {
        SCOPED_TRACE(text);
        const auto* definition = dynamic_cast<const CountedDefinition*>(library.XgetDefinition(id++));
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->XgetDefinitionName(), "Name " + text);
        EXPECT_EQ(definition->XgetDefinitionDescription(), text);
        EXPECT_EQ(definition->XgetDefinitionCategory1(), "C1 " + text);
        EXPECT_EQ(definition->XgetDefinitionCategory2(), "C2 " + text);
        EXPECT_EQ(definition->XgetManufacturer(), "M " + text);
    }
}

// One definition stays put while another is replaced and removed over and over. Readers on three
// threads must find the steady one whole at each look, by ID and by name.
TEST_F(ObjectDefinitionLibraryTest, ReadersOnOtherThreadsMeetAWholeLibrary)
{
    ASSERT_TRUE(loadFile(oneLibrary(R"(<DEFINITION ID="70" NAME="Steady" DESC="steady"/>)")));
    std::atomic<bool> stop { false };
    // The readers just count, and the main thread judges the sum after they have ended.
    std::atomic<int> misses { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (! stop)
            {
                // Takes the pointer by ID, then asks for the same object by name and reads its
                // text. A look-up that met half-changed maps could fail any of the three
                // conditions.
                const auto* steady = library.XgetDefinition(70u);
                if (steady == nullptr || library.XgetDefinition(juce::String("Steady")) != steady
                    || steady->XgetDefinitionDescription() != "steady")
                    ++misses;
                // The results are dropped on purpose. Definition 71 may be there or not at this
                // moment, so the calls serve to read the maps while they change.
                library.XgetDefinitionIDList();
                library.XgetDefinition(71u);
            }
        });
    for (unsigned int round = 0; round < 2000; ++round)
    {
        // In round 0 there is no definition 71, and the replacement simply adds one. The same
        // happens after each removal; in the other rounds it replaces the one from the round
        // before. The definitions taken out are kept until cleanup, so a reader that has just
        // fetched one can still use it.
        ASSERT_TRUE(library.XreplaceDefinition(71, make(71, "Changing " + juce::String(round))));
        if (round % 3 == 0)
        {
            ASSERT_TRUE(library.XremoveDefinition(71));
        }
    }
    // The readers use the library and the local variables by reference, so they have to be stopped
    // and joined before the test ends and these are destroyed.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(misses.load(), 0);
}
