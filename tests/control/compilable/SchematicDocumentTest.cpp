// The DSP schematic as a document: its SCHEMATIC element and file, loads from files, buffers and
// embedded documents (into the schematic, beside what it holds), its system modules, properties
// and children.
#include "DSPFixtureLibrary.h"
#include "SchematicTestSupport.h"
#include "../../core/ChildProcess.h"

#include <gmock/gmock.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <set>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
class SchematicDocumentTest : public SchematicTest
{
protected:
    /** A file holding the text inside the common envelope of a schematic file. */
    juce::File envelopeFile(const std::string& body, const char* name = "in.xml")
    {
        const juce::File file = folder.child(name);
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"1\"/>" + juce::String(body)
                             + "\n</ORVANE>\n");
        return file;
    }

    TempFolder folder;
};

} // namespace

TEST_F(SchematicDocumentTest, SavedWithTwoCoresReadsBackTheFiguresOfBothCores)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 2);
    const juce::File target = folder.child("out.xml");
    ASSERT_TRUE(schematic->XsaveSchematicXML(target, true));

    // Base load only: 2 x 1000 x 0.15 over two cores of 1000 is 15 % each.
    const std::string text = readText(target);
    EXPECT_THAT(text, HasSubstr(" MIPS=\"15 15\""));
    EXPECT_THAT(text, HasSubstr(" Memory1=\"0 0\""));
    EXPECT_THAT(text, HasSubstr(" NUM_DSP_CORE=\"2\""));
    EXPECT_THAT(text, HasSubstr(" MODEL=\"Generic\" FILE_HASH=\"                                \""));
    EXPECT_THAT(text, testing::Not(HasSubstr("Phatom")));
    // Written through the work file in the settings folder, which the move took away.
    EXPECT_FALSE(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("temp_Schematic.xml")).exists());

    auto loaded = makeSchematic(OrvaneDSPType_Pellanor, 1);
    ASSERT_TRUE(loaded->XloadSchematicXML(target));
    EXPECT_EQ(loaded->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
    EXPECT_EQ(loaded->XgetNumberOfDSPCore(), 2u);
    for (unsigned int core = 0; core < 2; ++core)
    {
        EXPECT_EQ(loaded->XgetMIPsFigure(core), schematic->XgetMIPsFigure(core));
        for (int kind = 0; kind < 7; ++kind)
            EXPECT_EQ(loaded->XgetMemoryFigure(core, kind), schematic->XgetMemoryFigure(core, kind));
    }
    EXPECT_EQ(loaded->XgetPhantomFigure(), -1.0);
}

TEST_F(SchematicDocumentTest, FigureListsTakeTwoTokensAndAnEmptyListChangesNothing)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 2);
    ASSERT_TRUE(schematic->XloadXMLAttribute(parsed("<SCHEMATIC MIPS=\"12.5 30 7\" Memory3=\"4\" Phatom=\"42.5\"/>").get()));
    EXPECT_EQ(schematic->XgetMIPsFigure(0), 12.5);
    EXPECT_EQ(schematic->XgetMIPsFigure(1), 30.0);
    EXPECT_EQ(schematic->XgetMemoryFigure(0, 2), 4.0);
    EXPECT_EQ(schematic->XgetPhantomFigure(), 42.5);

    ASSERT_TRUE(schematic->XloadXMLAttribute(parsed("<SCHEMATIC MIPS=\"\"/>").get()));
    EXPECT_EQ(schematic->XgetMIPsFigure(0), 12.5);
    EXPECT_EQ(schematic->XgetMIPsFigure(1), 30.0);
    // Defaults of the other attributes.
    EXPECT_EQ(schematic->XgetNumberOfDSPCore(), 1u);
    EXPECT_EQ(schematic->XgetPhantomFigure(), -1.0);
}

// A token ends at each blank; a token of white space alone is no figure, so it takes no core.
TEST_F(SchematicDocumentTest, FigureListsSkipBlankTokens)
{
    struct Case
    {
        const char* list;
        double first;
        double second;
    };
    const Case cases[] = {
        { "  7   8 ", 7.0, 8.0 },     { "&#9; 5 6", 5.0, 6.0 }, { "5&#9;6 7", 5.0, 7.0 },
        { "&#10;  &#9;&#10; 9", 9.0, 2.0 }, { "   ", 1.0, 2.0 },  { "4", 4.0, 2.0 },
    };
    for (const Case& c : cases)
    {
        auto schematic = makeSchematic(OrvaneDSPType_Dravik, 2);
        ASSERT_TRUE(schematic->XloadXMLAttribute(parsed("<SCHEMATIC MIPS=\"1 2\" Memory7=\"1 2\"/>").get()));
        const std::string list = c.list;
        ASSERT_TRUE(schematic->XloadXMLAttribute(parsed("<SCHEMATIC MIPS=\"" + list + "\" Memory7=\"" + list + "\"/>").get()));
        EXPECT_EQ(schematic->XgetMIPsFigure(0), c.first) << c.list;
        EXPECT_EQ(schematic->XgetMIPsFigure(1), c.second) << c.list;
        EXPECT_EQ(schematic->XgetMemoryFigure(0, 6), c.first) << c.list;
        EXPECT_EQ(schematic->XgetMemoryFigure(1, 6), c.second) << c.list;
    }
}

// A peer's schematic file may hold figure lists of any length: only the first two tokens are
// read, in memory of no size of its own (a string per token took some 190 MiB for each list here).
TEST_F(SchematicDocumentTest, LongFigureListsReadInMemoryOfNoSizeOfTheirOwn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    constexpr int C_tokens = 4 * 1024 * 1024;
    const auto list = [](const char* head) {
        std::string text = head;
        text.reserve(static_cast<size_t>(C_tokens) * 2 + 8);
        for (int i = 0; i < C_tokens; ++i)
            text += " 1";
        return text;
    };
    const auto element = parsed("<SCHEMATIC MIPS=\"" + list("3 4") + "\" Memory1=\"" + list("5 6") + "\"/>");
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 2);

    constexpr rlim_t C_room = 64 * 1024 * 1024;
    EXPECT_EQ(answerInChild([&] {
                  const rlim_t inUse = addressSpaceInUse();
                  const rlimit bounds { inUse + C_room, inUse + C_room };
                  try
                  {
                      if (inUse == 0 || setrlimit(RLIMIT_AS, &bounds) != 0 || ! schematic->XloadXMLAttribute(element.get()))
                          return false;
                  }
                  catch (const std::bad_alloc&)
                  {
                      // Beyond the room: the child must end here, not go on as a second test run.
                      return false;
                  }
                  return schematic->XgetMIPsFigure(0) == 3.0 && schematic->XgetMIPsFigure(1) == 4.0
                         && schematic->XgetMemoryFigure(0, 0) == 5.0 && schematic->XgetMemoryFigure(1, 0) == 6.0;
              }),
              ChildOutcome::True);
}

TEST_F(SchematicDocumentTest, APhantomFigureIsWrittenAsPhatom)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    ASSERT_TRUE(schematic->XloadXMLAttribute(parsed("<SCHEMATIC Phatom=\"42.5\"/>").get()));
    const juce::File target = folder.child("out.xml");
    ASSERT_TRUE(schematic->XsaveSchematicXML(target, true));
    EXPECT_THAT(readText(target), HasSubstr(" Phatom=\"42.5\""));
}

TEST_F(SchematicDocumentTest, SystemModulesLoadFromTheirElementsAndWriteBackInOrder)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const std::string body = "<SCHEMATIC DEF_ID=\"130005\">" + block(5, "A") + "\n<HW_COMP>" + block(0, "HW") + "</HW_COMP>"
                             + "\n<CPU_COMP>" + block(0, "first") + block(0, "second") + "</CPU_COMP>"
                             + "\n<SYS_COMP>" + block(0, "SYS") + "</SYS_COMP>\n</SCHEMATIC>";
    ASSERT_TRUE(schematic->XloadSchematicXML(envelopeFile(body)));

    ASSERT_NE(schematic->XgetCPUModule(), nullptr);
    // Both elements went into the one CPU module.
    EXPECT_EQ(schematic->XgetCPUModule()->XgetComponentName(), "second");
    EXPECT_EQ(schematic->XgetHardwareModule()->XgetComponentName(), "HW");
    EXPECT_EQ(schematic->XgetSystemModuleCore2(), nullptr);
    EXPECT_EQ(schematic->XgetNumberOfChild(), 1);
    EXPECT_EQ(schematic->XgetCPUModule()->XgetParent(), dynamic_cast<XBaseObject*>(schematic.get()));

    // Component 3 is no child: the system module answers for it; 5 is the child.
    EXPECT_EQ(schematic->XgetChildComponent(3), schematic->XgetSystemModule());
    EXPECT_EQ(schematic->XgetChildComponent(1), schematic->XgetCPUModule());
    EXPECT_EQ(schematic->XgetChildComponentName(5), "A");
    EXPECT_EQ(schematic->XgetChildComponentName(9), "");

    const juce::File target = folder.child("out.xml");
    ASSERT_TRUE(schematic->XsaveSchematicXML(target, true));
    const std::string text = readText(target);
    const auto cpu = text.find("<CPU_COMP>");
    const auto hw = text.find("<HW_COMP>");
    const auto sys = text.find("<SYS_COMP>");
    ASSERT_NE(cpu, std::string::npos);
    EXPECT_LT(cpu, hw);
    EXPECT_LT(hw, sys);
    EXPECT_EQ(text.find("SYS_COMP_CORE2"), std::string::npos);
}

TEST_F(SchematicDocumentTest, ASystemModuleElementBuildsItsModuleAnewInPlaceOfTheOneHeld)
{
    // A load builds each system module its file names from the element, as the class the
    // DEF_ID names: nothing of the module held before stays (here its value set 5). A module
    // the file does not name stays as it was.
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const std::string id = std::to_string(C_testSchematicBlockID);
    ASSERT_TRUE(schematic->XloadSchematicXML(envelopeFile(
        "<SCHEMATIC DEF_ID=\"130005\"><HW_COMP><COMPONENT DEF_ID=\"" + id + "\" NAME=\"hw1\"><PRESET DEF_ID=\"230000\" ID=\"5\">"
            + "<DSP_V MT=\"1\" C=\"0\" A=\"0\" P=\"1\" V=\"3\"/></PRESET></COMPONENT></HW_COMP>\n<SYS_COMP>" + block(0, "sys")
            + "</SYS_COMP></SCHEMATIC>",
        "first.xml")));
    ASSERT_NE(schematic->XgetHardwareModule(), nullptr);
    ASSERT_TRUE(schematic->XgetHardwareModule()->XhasPresetDefined(5));
    auto* system = schematic->XgetSystemModule();
    ASSERT_NE(system, nullptr);

    ASSERT_TRUE(schematic->XloadSchematicXML(
        envelopeFile("<SCHEMATIC DEF_ID=\"130005\"><HW_COMP><COMPONENT DEF_ID=\"" + id + "\" NAME=\"hw2\"/></HW_COMP></SCHEMATIC>", "second.xml")));
    auto* hardware = schematic->XgetHardwareModule();
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(hardware->XgetComponentName(), "hw2");
    EXPECT_FALSE(hardware->XhasPresetDefined(5));
    EXPECT_EQ(hardware->XgetParent(), dynamic_cast<XBaseObject*>(schematic.get()));
    EXPECT_EQ(schematic->XgetSystemModule(), system);
    EXPECT_EQ(system->XgetComponentName(), "sys");
}

TEST_F(SchematicDocumentTest, FilesThatAreNoSchematicAreRefused)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const juce::File notXML = folder.child("not.xml");
    notXML.replaceWithText("this is not XML <<<");

    for (const juce::File& file : { envelopeFile("<OTHER/>"), notXML })
    {
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = schematic->XloadSchematicXML(file); });
        EXPECT_FALSE(loaded);
        EXPECT_THAT(lines, testing::Contains(errorLine("XSchematicContainer::XloadSchematicXML: Schematic Node not found, Invalid XML file!")));
    }

    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = schematic->XloadSchematicXML(folder.child("missing.xml")); });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XSchematicContainer::XloadSchematicXML: Schematic file does not exists!")));
}

TEST_F(SchematicDocumentTest, AFileOfAnotherTypeIsRefusedByPath)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const juce::File file = folder.child("project.xml");
    file.replaceWithText("<?xml version=\"1.0\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"3\"/><SCHEMATIC/></ORVANE>");
    EXPECT_FALSE(schematic->XloadSchematicXML(file.getFullPathName()));
    EXPECT_TRUE(schematic->XloadSchematicXML(envelopeFile("<SCHEMATIC/>").getFullPathName()));
}

TEST_F(SchematicDocumentTest, ALoadThatFailsHalfWayKeepsWhatItReadBeforeTheFailure)
{
    // A good block, then one the factory cannot make; a good block, then a system module that
    // cannot load. The file's attributes and its good block stay beside what the schematic held.
    const struct
    {
        std::string body;
        std::string line;
    } bad[] = {
        { "<SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"0\" NUM_DSP_CORE=\"1\">" + block(5, "new")
              + "\n<COMPONENT DEF_ID=\"6999999\" COMP_ID=\"6\"/>\n</SCHEMATIC>",
          "XBaseObject->XcreateObject: Unknown object ID 6999999" },
        { "<SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"0\">" + block(5, "new") + "\n<CPU_COMP><COMPONENT DEF_ID=\"6999999\"/></CPU_COMP>\n</SCHEMATIC>",
          "XSchematicContainer::XloadXML: Error loading in cpu module." },
    };

    for (const auto& c : bad)
    {
        auto schematic = makeSchematic(OrvaneDSPType_Dravik, 2);
        ASSERT_TRUE(schematic->XloadSchematicXML(envelopeFile("<SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\" NUM_DSP_CORE=\"2\">"
                                                              + block(4, "kept") + "\n</SCHEMATIC>")));
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = schematic->XloadSchematicXML(envelopeFile(c.body)); });
        EXPECT_FALSE(loaded);
        EXPECT_THAT(lines, testing::Contains(errorLine(c.line)));
        EXPECT_EQ(schematic->XgetDSPDeviceType(), OrvaneDSPType_Pellanor);
        EXPECT_EQ(schematic->XgetNumberOfDSPCore(), 1u);
        ASSERT_EQ(schematic->XgetNumberOfChild(), 2);
        EXPECT_EQ(dynamic_cast<XNamedComponent*>(schematic->XgetChildComponent(4))->XgetComponentName(), "kept");
        EXPECT_EQ(dynamic_cast<XNamedComponent*>(schematic->XgetChildComponent(5))->XgetComponentName(), "new");
        EXPECT_EQ(schematic->XgetCPUModule(), nullptr);
    }
}

TEST_F(SchematicDocumentTest, WhatALoadTookOverBelongsToTheSchematicItWasLoadedInto)
{
    // A component beside the blocks that binds no links (a drawing, here the test component)
    // and the system modules, which are no children, take the schematic as their container: a
    // load that read them aside and took them over left them with the document they were read
    // into, deleted after the load.
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const std::string placedAt = "\" X=\"40\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"20\"/>";
    const std::string component = "\n<COMPONENT DEF_ID=\"" + std::to_string(C_testComponentID) + "\" COMP_ID=\"20" + placedAt;
    const std::string cpu = "\n<CPU_COMP><COMPONENT DEF_ID=\"" + std::to_string(C_testSchematicBlockID) + "\" NAME=\"cpu" + placedAt
                            + "</CPU_COMP>";
    ASSERT_TRUE(schematic->XloadSchematicXML(envelopeFile("<SCHEMATIC DEF_ID=\"130005\" NUM_DSP_CORE=\"1\">" + block(4, "kept")
                                                          + component + cpu + "\n</SCHEMATIC>")));
    ASSERT_GE(schematic->XgetContainerWidth(), 100 + 60);

    const struct
    {
        const char* name;
        XSizableComponent* taken;
    } cases[] = { { "component beside the blocks", dynamic_cast<XSizableComponent*>(schematic->XgetChildComponent(20)) },
                  { "CPU module", schematic->XgetCPUModule() } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.taken, nullptr);
        EXPECT_EQ(c.taken->XgetParent(), static_cast<XBaseObject*>(schematic.get()));
        EXPECT_EQ(c.taken->XgetAssociatedDeviceProjectID(), schematic->XgetAssociatedDeviceProjectID());
        juce::var x(100);
        EXPECT_TRUE(c.taken->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(3), x));
        EXPECT_EQ(c.taken->XgetComponentX(), 100);
    }
}

TEST_F(SchematicDocumentTest, BuffersAreCheckedAndLoadedWhole)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);

    EXPECT_THAT(capturedLog([&] { EXPECT_FALSE(schematic->XloadContainerXMLFromDataBuffer(nullptr, 10)); }),
                testing::ElementsAre(errorLine("XSchematicContainer->XloadContainerXMLFromDataBuffer: No data.")));

    std::string garbage = "<ORVANE><SCHEMATIC>";
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(garbage.data()),
                                                                static_cast<unsigned int>(garbage.size())));
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].message, testing::StartsWith("XSchematicContainer->XloadContainerXMLFromDataBuffer: Cannot Parse XML from buffer. Buffer size:19 *** Error : "));

    std::string noNode = "<ORVANE><OTHER/></ORVANE>";
    EXPECT_THAT(capturedLog([&] {
                    EXPECT_FALSE(schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(noNode.data()),
                                                                            static_cast<unsigned int>(noNode.size())));
                }),
                testing::ElementsAre(errorLine("XSchematicContainer->XloadContainerXMLFromDataBuffer: Node NOT found:")));

    // Exactly size bytes are read: what follows in memory is no part of the document.
    std::string good = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" NUM_DSP_CORE=\"2\">" + block(3, "B") + "</SCHEMATIC></ORVANE>trailing junk";
    const auto size = static_cast<unsigned int>(good.size() - std::string("trailing junk").size());
    EXPECT_TRUE(schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(good.data()), size));
    EXPECT_EQ(schematic->XgetNumberOfChild(), 1);
    EXPECT_EQ(schematic->XgetNumberOfDSPCore(), 2u);
}

// A document of a few kilobytes whose components would take hundreds of megabytes (each
// component of a class that is no DSP module is reckoned at 1 MiB for each of its elements: a
// panel's graph element takes 180 KB for 30 bytes of file) is refused before anything of it is
// built, from a file as from a device's buffer; an ordinary one still loads.
TEST_F(SchematicDocumentTest, ADocumentWhoseComponentsWouldTakeTooMuchMemoryIsRefusedUnbuilt)
{
    std::string others;
    for (int i = 0; i < 400; ++i)
        others += "<COMPONENT DEF_ID=\"130005\"/>";
    const std::string body = "<SCHEMATIC DEF_ID=\"130005\">" + others + "</SCHEMATIC>";
    const std::string refusal = "XSchematicContainer::XloadXML: Schematic not loaded, its components would take more than 384 MiB";

    auto fromFile = makeSchematic(OrvaneDSPType_Dravik, 1);
    EXPECT_THAT(capturedLog([&] { EXPECT_FALSE(fromFile->XloadSchematicXML(envelopeFile(body, "many.xml"))); }),
                testing::ElementsAre(errorLine(refusal)));
    EXPECT_EQ(fromFile->XgetNumberOfChild(), 0);

    auto fromBuffer = makeSchematic(OrvaneDSPType_Dravik, 1);
    std::string text = "<ORVANE>" + body + "</ORVANE>";
    EXPECT_THAT(capturedLog([&] {
                    EXPECT_FALSE(fromBuffer->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                                            static_cast<unsigned int>(text.size())));
                }),
                testing::ElementsAre(errorLine(refusal)));
    EXPECT_EQ(fromBuffer->XgetNumberOfChild(), 0);

    // Within the bound (370 of them, and DSP blocks beside) the same components load.
    std::string fewer;
    for (int i = 0; i < 370; ++i)
        fewer += "<COMPONENT DEF_ID=\"130005\"/>";
    auto ordinary = makeSchematic(OrvaneDSPType_Dravik, 1);
    ASSERT_TRUE(ordinary->XloadSchematicXML(
        envelopeFile("<SCHEMATIC DEF_ID=\"130005\">" + block(3, "A") + block(4, "B") + fewer + "</SCHEMATIC>", "fewer.xml")));
    EXPECT_EQ(ordinary->XgetNumberOfChild(), 372);
}

// A device's buffer is read with the checks of every document from outside: JUCE's parser
// alone ended the process on the first (a full stack) and never returned on the second.
TEST_F(SchematicDocumentTest, ABufferFromADeviceIsReadWithTheChecksOfEveryDocumentFromOutside)
{
    std::string nested = "<ORVANE><SCHEMATIC DEF_ID=\"130005\">";
    for (int i = 0; i < 300000; ++i)
        nested += "<a>";
    for (int i = 0; i < 300000; ++i)
        nested += "</a>";
    nested += "</SCHEMATIC></ORVANE>";
    const struct
    {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        { "nested 300,000 deep", nested, "has elements nested deeper than 1000 levels" },
        { "an entity that refers to another",
          "<!DOCTYPE O [<!ENTITY e \"x;y;&a;\"><!ENTITY a \"1\">]><ORVANE><SCHEMATIC DEF_ID=\"130005\" NAME=\"&e;\"/></ORVANE>",
          "has an ampersand in its document type declaration" },
    };
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        const std::string line = "XSchematicContainer->XloadContainerXMLFromDataBuffer: Cannot Parse XML from buffer. Buffer size:"
            + std::to_string(text.size()) + " *** Error : " + c.error;
        EXPECT_EQ(answerInChild([&] {
                      bool loaded = true;
                      const auto lines = capturedLog([&] {
                          loaded = schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                                              static_cast<unsigned int>(text.size()));
                      });
                      return !loaded && lines == std::vector<LoggedLine> { errorLine(line) } && schematic->XgetNumberOfChild() == 0;
                  }),
                  ChildOutcome::True);
    }
}

TEST_F(SchematicDocumentTest, AnUnknownResourceIsAParseFailure)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const auto lines = capturedLog([&] { EXPECT_FALSE(schematic->XloadContainerXMLFromResource("No_Such_Schematic_xml")); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].message,
                testing::StartsWith("XSchematicContainer->XloadContainerXMLFromResource: Cannot Parse XML from resource:No_Such_Schematic_xml *** Error : "));
}

TEST_F(SchematicDocumentTest, AFailedSaveLeavesTheTargetAlone)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const juce::File target = folder.child("no/such/folder/out.xml");
    bool saved = true;
    const auto lines = capturedLog([&] { saved = schematic->XsaveSchematicXML(target, true); });
    EXPECT_FALSE(saved);
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XSchematicContainer::XsaveSchematicXML: Error copying temp file")));
    EXPECT_FALSE(target.exists());
}

namespace
{
/** This process may write files of at most the given size while the object lives: a write
    beyond it is cut short at the limit, or fails when nothing of it fits, as on a full disk
    (the signal the system sends for the latter is ignored meanwhile). Standard output, which
    may be a file too, is made usable again afterwards. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        std::clearerr(stdout);
        std::cout.clear();
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler)(int) = SIG_DFL;
};

/** The bytes this process has read from files so far ("rchar" of /proc/self/io). */
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("rchar:", 0) == 0)
            return std::stoll(line.substr(6));
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return -1;
}
} // namespace

TEST_F(SchematicDocumentTest, ASaveWhoseLastFlushFailsLeavesTheTargetAsItWas)
{
    // The whole file fits the stream's buffer, so that everything is written by the flush
    // before the move: a limit of 0 fails the write, one of 100 bytes cuts it short. (The log
    // is not captured meanwhile: the capture is a file as well.)
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    ASSERT_NE(addBlock(*schematic, "Gain"), nullptr);
    const juce::File target = folder.child("out.xml");
    for (rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(target.replaceWithText("the saved schematic"));
        bool saved = true;
        {
            const ScopedFileSizeLimit full(limit);
            saved = schematic->XsaveSchematicXML(target, true);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(readText(target), "the saved schematic");
        EXPECT_TRUE(schematic->XisModified());
    }

    // With room on the disk the same schematic is saved over the target.
    ASSERT_TRUE(schematic->XsaveSchematicXML(target, true));
    EXPECT_THAT(readText(target), HasSubstr("NAME=\"Gain\""));
}

TEST_F(SchematicDocumentTest, FilesAndBuffersBeyond64MiBAreRefusedUnread)
{
    constexpr size_t limit = 64 * 1024 * 1024;
    const std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\">" + block(3, "B") + "</SCHEMATIC></ORVANE>";

    // A buffer is refused by its size alone; one of 64 MiB is read (what follows the document
    // in it is ignored).
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    const ZeroFilledBuffer over(text, limit + 1);
    ASSERT_NE(over.data(), nullptr);
    bool loaded = true;
    auto lines = capturedLog([&] { loaded = schematic->XloadContainerXMLFromDataBuffer(over.data(), over.size()); });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XSchematicContainer->XloadContainerXMLFromDataBuffer: Cannot Parse XML from "
                                                      "buffer. Buffer size:67108865 *** Error : larger than 67108864 bytes")));
    EXPECT_EQ(schematic->XgetNumberOfChild(), 0);
    const ZeroFilledBuffer at(text, limit);
    ASSERT_NE(at.data(), nullptr);
    EXPECT_TRUE(schematic->XloadContainerXMLFromDataBuffer(at.data(), at.size()));
    EXPECT_EQ(schematic->XgetNumberOfChild(), 1);

    // A file beyond the limit (sparse: the document, then a hole) is refused before a byte of
    // it is read.
    const juce::File file = folder.child("large.xml");
    {
        std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary);
        out << text;
        out.seekp(static_cast<std::streamoff>(limit));
        out.put('\n');
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(file.getSize(), static_cast<juce::int64>(limit + 1));
    auto fresh = makeSchematic(OrvaneDSPType_Dravik, 1);
    const long long before = bytesRead();
    lines = capturedLog([&] { loaded = fresh->XloadSchematicXML(file); });
    const long long read = bytesRead() - before;
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XSchematicContainer::XloadSchematicXML: Schematic Node not found, Invalid XML file!")));
    EXPECT_LT(read, 1024 * 1024);
}

TEST_F(SchematicDocumentTest, TheSamplingRateProperty)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    schematic->XsetDeviceResource(1000, {}, 0, 0, { DSP_SAMPLING_RATE_96K, DSP_SAMPLING_RATE_192K });
    // The current rate was not offered: the first of the list is taken.
    EXPECT_EQ(schematic->XgetDSPSamplingRate(), DSP_SAMPLING_RATE_96K);

    XPropertyDataList list;
    ASSERT_TRUE(schematic->XloadPropertyAttributes(list, true, true));
    auto* rate = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(43));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(static_cast<int>(rate->XgetValue()), 2);
    EXPECT_EQ(rate->XgetOptionTexts(), juce::StringArray({ "96KHz", "192KHz" }));
    EXPECT_EQ(rate->XgetOptionValues(), juce::Array<int>({ 2, 3 }));
    EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(44)));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(45)));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(210)));

    juce::var same(2);
    EXPECT_FALSE(schematic->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(43), same));
    EXPECT_FALSE(schematic->XisResourceOutOfDate());
    juce::var other(3);
    EXPECT_TRUE(schematic->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(43), other));
    EXPECT_EQ(schematic->XgetDSPSamplingRate(), DSP_SAMPLING_RATE_192K);
}

TEST_F(SchematicDocumentTest, PasteAndEditors)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    EXPECT_TRUE(schematic->XallowComponentPaste(2 | 256));
    EXPECT_FALSE(schematic->XallowComponentPaste(1 | 256 | 512));

    OrvaneEditingPanelType panel = static_cast<OrvaneEditingPanelType>(7);
    juce::Array<XBaseObject*> editors;
    EXPECT_FALSE(schematic->XcreateObjectEditor(nullptr, panel, editors));
    EXPECT_EQ(panel, OrvaneEditingPanelType_None);
    EXPECT_TRUE(editors.isEmpty());
}

TEST_F(SchematicDocumentTest, AddingAChildMarksTheFiguresOutOfDate)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    EXPECT_FALSE(schematic->XisResourceOutOfDate());
    auto* module = addBlock(*schematic, "M");
    EXPECT_TRUE(schematic->XisResourceOutOfDate());
    EXPECT_EQ(module->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
    schematic->XupdateSchematicResource();
    EXPECT_FALSE(schematic->XisResourceOutOfDate());
    schematic->XremoveChild(module);
    EXPECT_TRUE(schematic->XisResourceOutOfDate());
}

TEST_F(SchematicDocumentTest, ACloneTakesTheChildrenTheTypeAndCopiesOfTheSystemModules)
{
    auto schematic = makeSchematic(OrvaneDSPType_Dravik, 2);
    ASSERT_TRUE(schematic->XloadSchematicXML(envelopeFile("<SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\" NUM_DSP_CORE=\"2\">" + block(4, "M")
                                                          + "\n<SYS_COMP>" + block(0, "SYS") + "</SYS_COMP>\n</SCHEMATIC>")));
    auto copy = makeSchematic(OrvaneDSPType_Pellanor, 1);
    ASSERT_TRUE(schematic->XcontainerClone(copy.get()));

    EXPECT_EQ(copy->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
    // Only the type: the core count stays the target's.
    EXPECT_EQ(copy->XgetNumberOfDSPCore(), 1u);
    EXPECT_EQ(copy->XgetNumberOfChild(), 1);
    ASSERT_NE(copy->XgetSystemModule(), nullptr);
    EXPECT_NE(copy->XgetSystemModule(), schematic->XgetSystemModule());
    EXPECT_EQ(copy->XgetSystemModule()->XgetComponentName(), "SYS");
    EXPECT_EQ(copy->XgetSystemModule()->XgetParent(), dynamic_cast<XBaseObject*>(copy.get()));
    EXPECT_EQ(copy->XgetCPUModule(), nullptr);
}

TEST_F(SchematicDocumentTest, ALoadOfManyUnnamedBlocksTakesTimeInProportionToThem)
{
    // Every block of a document without a name of its own comes with the same default name,
    // and each one added walked the generated names of all before it: 8,000 such blocks took
    // seconds, and the load limit lets five times as many through. A load of 20,000 is timed
    // against one of 500: in proportion to the blocks it takes 40 times as long, the bound
    // allows eight times that, the walk took over a thousand times as long.
    using Clock = std::chrono::steady_clock;
    const ScopedLogLevel quiet(XLOG_NONE);
    const auto timedLoad = [&](int count) {
        std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\">";
        for (int i = 0; i < count; ++i)
            text += "<COMPONENT DEF_ID=\"5\"/>";
        text += "</SCHEMATIC></ORVANE>";
        auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
        const auto start = Clock::now();
        const bool loaded = schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                                       static_cast<unsigned int>(text.size()));
        const auto took = Clock::now() - start;
        EXPECT_TRUE(loaded);
        EXPECT_EQ(schematic->XgetNumberOfChild(), count);
        // One name each, all of them told apart.
        std::set<juce::String> names;
        for (auto* child : schematic->XgetAllChildrenArray())
            names.insert(schematic->XgetChildComponentName(child->XgetComponentID()).toUpperCase());
        EXPECT_EQ(names.size(), static_cast<size_t>(count));
        return took;
    };

    // The best of a few, so that a pause of the machine does not count.
    auto small = Clock::duration::max();
    for (int attempt = 0; attempt < 5; ++attempt)
        small = std::min(small, timedLoad(500));
    const auto bound = small * 40 * 8;
    auto large = Clock::duration::max();
    // A pause makes a near miss; the walk misses many times over, and is not tried again.
    for (int attempt = 0; attempt < 3 && (attempt == 0 || (large > bound && large < bound * 2)); ++attempt)
        large = std::min(large, timedLoad(20000));
    EXPECT_LT(large, bound) << std::chrono::duration_cast<std::chrono::microseconds>(large).count() << " us for 20,000 blocks, "
                            << std::chrono::duration_cast<std::chrono::microseconds>(small).count() << " us for 500";
}

TEST_F(SchematicDocumentTest, ALoadOfBlocksOfOneNameInManyLetterCasesOrOfItsGeneratedNamesTakesTimeInProportionToThem)
{
    // Names that differ in letter case only are one name, and "Gain-1" … "Gain-n" after n
    // blocks of "Gain" are names that name's search already passed: each one searched on its
    // own from its own start, and 8,000 such blocks took seconds to minutes. A load of 8,000
    // is timed against one of 200 of the same kind: in proportion to the blocks it takes 40
    // times as long, the bound allows eight times that, the searches took well over a
    // thousand times as long.
    using Clock = std::chrono::steady_clock;
    const ScopedLogLevel quiet(XLOG_NONE);
    const auto timedLoad = [&](const std::vector<std::string>& names) {
        std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\">";
        for (const auto& name : names)
            text += "<COMPONENT DEF_ID=\"5\" NAME=\"" + name + "\"/>";
        text += "</SCHEMATIC></ORVANE>";
        auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
        const auto start = Clock::now();
        const bool loaded = schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                                       static_cast<unsigned int>(text.size()));
        const auto took = Clock::now() - start;
        EXPECT_TRUE(loaded);
        EXPECT_EQ(schematic->XgetNumberOfChild(), static_cast<int>(names.size()));
        std::set<juce::String> distinct;
        for (auto* child : schematic->XgetAllChildrenArray())
            distinct.insert(schematic->XgetChildComponentName(child->XgetComponentID()).toUpperCase());
        EXPECT_EQ(distinct.size(), names.size());
        return took;
    };
    const auto caseVariants = [](int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
        {
            std::string name = "abcdefghijklmnopqr";
            for (int b = 0; b < 18; ++b)
                if (((i >> b) & 1) != 0)
                    name[b] = static_cast<char>('A' + b);
            names.push_back(name);
        }
        return names;
    };
    const auto nameThenItsNumbers = [](int count) {
        std::vector<std::string> names(count / 2, "Gain");
        for (int k = 1; static_cast<int>(names.size()) < count; ++k)
            names.push_back((k % 3 == 0 ? "gain-" : "Gain-") + std::to_string(k));
        return names;
    };
    const struct
    {
        const char* shape;
        std::function<std::vector<std::string>(int)> names;
    } shapes[] = { { "letter-case variants of one name", caseVariants },
                   { "one name, then the names generated from it", nameThenItsNumbers } };

    for (const auto& shape : shapes)
    {
        const auto smallNames = shape.names(200);
        const auto largeNames = shape.names(8000);
        // The best of a few, so that a pause of the machine does not count.
        auto small = Clock::duration::max();
        for (int attempt = 0; attempt < 5; ++attempt)
            small = std::min(small, timedLoad(smallNames));
        const auto bound = small * 40 * 8;
        auto large = Clock::duration::max();
        // A pause makes a near miss; the searches miss many times over, and are not tried again.
        for (int attempt = 0; attempt < 3 && (attempt == 0 || (large > bound && large < bound * 2)); ++attempt)
            large = std::min(large, timedLoad(largeNames));
        EXPECT_LT(large, bound) << shape.shape << ": "
                                << std::chrono::duration_cast<std::chrono::microseconds>(large).count() << " us for 8,000 blocks, "
                                << std::chrono::duration_cast<std::chrono::microseconds>(small).count() << " us for 200";
    }
}

// A device's buffer may carry any number of small value sets, each repeating a key: the repeats
// of the whole buffer share the sixteen lines and one count, where each set told its own.
TEST_F(SchematicDocumentTest, TheRepeatsOfAKeyInAllTheValueSetsOfABufferAreToldForTheFirstSixteenAndCountedInOneLine)
{
    const ScopedDSPFixtureLibrary library;
    const std::string added = "XModulePreset::XaddValue: Error adding DSP value to preset";
    const struct
    {
        int sets;
        int repeatsPerSet;
        const char* count; // the counting line, none when empty
    } cases[] = {
        { 4, 4, "" },
        { 1000, 1, "XSchematicContainer->XloadContainerXMLFromDataBuffer: 984 more DSP values of a key already held not added" },
        { 100, 17, "XSchematicContainer->XloadContainerXMLFromDataBuffer: 1684 more DSP values of a key already held not added" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sets) + " x " + std::to_string(c.repeatsPerSet));
        // Two blocks share the sets; each set keeps the first value of its key and the key after
        // the repeats.
        std::string blocks;
        for (int b = 1; b <= 2; ++b)
        {
            blocks += "<COMPONENT DEF_ID=\"5\" COMP_ID=\"" + std::to_string(b) + "\" NUM_IN=\"1\" NUM_OUT=\"1\">";
            for (int i = 0; i < c.sets / 2; ++i)
            {
                blocks += "<PRESET ID=\"" + std::to_string(i % 200) + "\"><DSP_V P=\"1\" V=\"7\"/>";
                for (int r = 0; r < c.repeatsPerSet; ++r)
                    blocks += "<DSP_V P=\"1\" V=\"" + std::to_string(r + 100) + "\"/>";
                blocks += "<DSP_V P=\"2\" V=\"9\"/></PRESET>";
            }
            blocks += "</COMPONENT>";
        }
        std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\">" + blocks + "</SCHEMATIC></ORVANE>";

        auto schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
        bool loaded = false;
        const auto lines = capturedLog([&] {
            loaded = schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                                static_cast<unsigned int>(text.size()));
        });
        ASSERT_TRUE(loaded);
        std::vector<LoggedLine> expected(16, errorLine(added));
        if (*c.count != 0)
            expected.push_back(errorLine(c.count));
        EXPECT_EQ(lines, expected);
        ASSERT_EQ(schematic->XgetNumberOfChild(), 2);
        for (unsigned short id : { 1, 2 })
        {
            auto* module = dynamic_cast<XCompilableComponent*>(schematic->XgetChildComponent(id));
            ASSERT_NE(module, nullptr);
            const XModulePreset* set = module->XgetPreset(0);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->XgetNumberOfValues(), 2);
            juce::var value;
            EXPECT_TRUE(set->XgetValue(1, value));
            EXPECT_EQ(value, juce::var(7));
            EXPECT_TRUE(set->XgetValue(2, value));
            EXPECT_EQ(value, juce::var(9));
        }

        // The same document as a schematic file: told and counted alike, under the file's load.
        const juce::File file = folder.child("repeats.xml");
        ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(text.c_str())));
        auto fromFile = makeSchematic(OrvaneDSPType_Dravik, 1);
        const auto fileLines = capturedLog([&] { loaded = fromFile->XloadSchematicXML(file); });
        ASSERT_TRUE(loaded);
        std::vector<LoggedLine> expectedOfFile(16, errorLine(added));
        if (*c.count != 0)
            expectedOfFile.push_back(errorLine(juce::String(c.count)
                                                   .replace("XSchematicContainer->XloadContainerXMLFromDataBuffer", "XSchematicContainer::XloadSchematicXML")
                                                   .toStdString()));
        EXPECT_EQ(fileLines, expectedOfFile);
        EXPECT_EQ(fromFile->XgetNumberOfChild(), 2);
    }
}
