// The control schematic file the engine loads on every restart: the fixture (linked logic,
// numeric and byte-stream points, an old-layout block, a user-defined block, "EDIT_ATTR")
// loads whole, in processing order, with every input bound to its link; a file this program
// wrote saves back byte for byte; a refused file keeps what it read before the refusal, and one
// refused before its schematic was read leaves the schematic as it was; the save
// replaces the target in one step or not at all, and only with a file that is on the disk.
#include "ControlSchematicTestSupport.h"
#include "../../core/ChildProcess.h"
#include "../../core/DiskSyncs.h"
#include "../../core/ImageTestSupport.h"

#include "compilable/XSchematicContainer.h"
#include "design/XDravikControlDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XTevrinDevice.h"
#include "lua/XLuaDriverContainer.h"
#include "setting/XSystemSetting.h"

#include "foundation/XDevicePath.h"
#include "modules/XCTLByteStreamBlocks.h"
#include "modules/XCTLConverterBlocks.h"
#include "modules/XCTLFeedbackBlocks.h"
#include "modules/XCTLIOModules.h"
#include "modules/XCTLPanelBlocks.h"
#include "modules/XCTLLogicBlocks.h"
#include "modules/XCTLLuaScriptBlock.h"
#include "modules/XCTLNumericBlocks.h"
#include "modules/XCTLNumericFlowBlocks.h"
#include "parameter/XDSPGenericParameterID.h"
#include <juce_cryptography/juce_cryptography.h>
#include "program/XProgramProfile.h"
#include "foundation/XOem.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
const juce::File C_resources = juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("tests/control/resources");

juce::File fixtureFile()
{
    return C_resources.getChildFile("ControlSchematicFixture.xml");
}

/** The golden file: what this program writes for the fixture, with the program's version and
    brand in the header. */
std::string goldenText()
{
    return juce::String(readText(C_resources.getChildFile("ControlSchematicGolden.xml")))
        .replace("@VERSION@", XgetProgramProfile().softwareVersion)
        .replace("@OEM@", juce::String(static_cast<int>(XOem::XgetOem())))
        .toStdString();
}

std::string md5Of(const juce::File& file)
{
    return juce::MD5(file).toHexString().toStdString();
}

class ControlSchematicTest : public ModelTest
{
protected:
    template <class Block = XCTLCompilableComponent>
    Block* block(unsigned short componentID) const
    {
        return dynamic_cast<Block*>(schematic->XgetChildComponent(componentID));
    }

    /** The link on the output that ends at the block's input. */
    XLink* linkInto(unsigned short sourceID, int output, unsigned short destID, int input) const
    {
        auto* point = block(sourceID)->XgetOutputPoint(output);
        return point != nullptr ? point->XgetOutputLinkComponent(destID, input) : nullptr;
    }

    bool save(const juce::File& target, juce::String& hash)
    {
        return schematic->XsaveControlSchematicXML(target, hash, true);
    }

    ScopedControlEngineObjects engine;
    TempFolder folder;
    std::unique_ptr<XControlSchematicContainer> schematic = makeSchematic();
};

TEST_F(ControlSchematicTest, TheFixtureLoadsWholeInProcessingOrderWithEveryInputBoundToItsLink)
{
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));

    // The note and the component without an object ID are not read.
    ASSERT_EQ(schematic->XgetNumberOfChild(), 5);
    EXPECT_NE(block<XCTLNCONST_CComponent>(1), nullptr);
    EXPECT_NE(block<XCTLNADD___CComponent>(2), nullptr);
    EXPECT_NE(block<XCTLAND____CComponent>(3), nullptr);
    EXPECT_NE(block<XCTLULUA___CComponent>(4), nullptr);
    EXPECT_NE(block<XCTLBTOL___CComponent>(5), nullptr);

    // Dynamic IDs 2, 0, 1, 3, 4 in the file: processed as 0, 1, 2, 3, 4.
    juce::Array<XCTLCompilableComponent*> order;
    schematic->XgenerateSortedProcessingModules(order);
    std::vector<int> ids;
    std::vector<int> dynamicIDs;
    for (auto* module : order)
    {
        ids.push_back(module->XgetComponentID());
        dynamicIDs.push_back(module->XgetComponentDynamicModuleID());
    }
    EXPECT_THAT(ids, ElementsAre(2, 3, 1, 4, 5));
    EXPECT_THAT(dynamicIDs, ElementsAre(0, 1, 2, 3, 4));

    EXPECT_EQ(schematic->XgetMaxIOBuffer(), 4);
    EXPECT_THAT(std::vector<unsigned int>(schematic->XgetInstalledDriverList().begin(), schematic->XgetInstalledDriverList().end()),
                ElementsAre(12u, 7u, 12u));
    juce::Array<unsigned int> drivers;
    schematic->XgetListOfLocallyInstalledLuaDriverID(drivers);
    EXPECT_THAT(std::vector<unsigned int>(drivers.begin(), drivers.end()), ElementsAre(12u, 7u));

    // Every input that a link feeds holds that link, whatever kind and layout: numeric (CN),
    // logic from an old-layout block's "LNK" (CL), byte stream (CB).
    const struct
    {
        unsigned short from;
        int output;
        unsigned short to;
        int input;
    } links[] = { { 1, 0, 2, 0 }, { 1, 0, 4, 1 }, { 3, 0, 4, 0 }, { 4, 1, 5, 0 } };
    for (const auto& l : links)
    {
        XLink* link = linkInto(l.from, l.output, l.to, l.input);
        ASSERT_NE(link, nullptr) << l.from << " -> " << l.to;
        EXPECT_EQ(block(l.to)->XgetInputPoint(l.input)->XgetInputLink(), link) << l.from << " -> " << l.to;
    }
    int bound = 0;
    for (auto* child : schematic->XgetAllChildrenArray())
        for (int i = 0; i < dynamic_cast<XCTLCompilableComponent*>(child)->XgetNumberOfInputConnection(); ++i)
            bound += dynamic_cast<XCTLCompilableComponent*>(child)->XgetInputPoint(i)->XgetInputLink() != nullptr ? 1 : 0;
    EXPECT_EQ(bound, 4);

    // The old-layout block has its definition's points with what the file gave them; the
    // user-defined block the points the user counted, logic before numeric before bytes.
    auto* gate = block(3);
    ASSERT_EQ(gate->XgetNumberOfInputConnection(), 2);
    ASSERT_EQ(gate->XgetNumberOfOutputConnection(), 1);
    EXPECT_EQ(gate->XgetInputPoint(0)->XgetPointLabel(), "Enable");
    auto* script = block(4);
    ASSERT_EQ(script->XgetNumberOfInputConnection(), 2);
    ASSERT_EQ(script->XgetNumberOfOutputConnection(), 2);
    EXPECT_EQ(script->XgetInputPoint(0)->XgetPointType(), 17);
    EXPECT_EQ(script->XgetInputPoint(1)->XgetPointType(), 18);
    EXPECT_EQ(script->XgetOutputPoint(0)->XgetPointType(), 18);
    EXPECT_EQ(script->XgetOutputPoint(1)->XgetPointType(), 19);

    // Buffer numbers of the pins, 0 where the file has none.
    EXPECT_EQ(script->XgetInputIOBuffer(0), 3);
    EXPECT_EQ(script->XgetInputIOBuffer(1), 2);
    EXPECT_EQ(script->XgetOutputIOBuffer(1), 4);
    EXPECT_EQ(block(2)->XgetInputIOBuffer(0), 2);
    EXPECT_EQ(block(2)->XgetInputIOBuffer(1), 0);
    EXPECT_EQ(block(1)->XgetCompiledModuleID(), 1);

    ASSERT_NE(schematic->XgetEditingAttributes(), nullptr);
    EXPECT_EQ(schematic->XgetComponentName(), "Lobby & Bar");
    EXPECT_EQ(schematic->XgetDocumentTitle(), "Lobby");
    // Loading records nothing to undo, and every block is of the current family.
    EXPECT_TRUE(schematic->XisUndoBufferEmpty());
    EXPECT_EQ(block(1)->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
}

TEST_F(ControlSchematicTest, AFileThisProgramWroteSavesBackByteForByte)
{
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    const juce::File first = folder.child("first.xml");
    juce::String hash;
    ASSERT_TRUE(save(first, hash));
    EXPECT_EQ(readText(first), goldenText());
    EXPECT_EQ(hash.toStdString(), md5Of(first));
    EXPECT_FALSE(folder.child(XControlSchematicContainer::C_temporaryFileName).exists());

    // After the save nothing is modified.
    EXPECT_FALSE(schematic->XisModified());
    for (auto* child : schematic->XgetAllChildrenArray())
        EXPECT_FALSE(dynamic_cast<XComponent*>(child)->XisModified());

    auto again = makeSchematic();
    ASSERT_TRUE(again->XloadControlSchematicXML(first));
    const juce::File second = folder.child("second.xml");
    juce::String secondHash;
    ASSERT_TRUE(again->XsaveControlSchematicXML(second, secondHash, true));
    EXPECT_EQ(readText(second), readText(first));
    EXPECT_EQ(secondHash, hash);
}

TEST_F(ControlSchematicTest, TwentyThousandBlocksAsACompileLeavesThemLoadWholeAndSaveBack)
{
    // The largest design of the benchmarks, made and saved by this program's own classes: its
    // components stay within what a load may take, and it reads back to the same file.
    const int count = 20000;
    const juce::File first = folder.child("chain.xml");
    juce::String hash;
    {
        auto chain = makeChainSchematic(count);
        ASSERT_NE(chain, nullptr);
        ASSERT_TRUE(chain->XsaveControlSchematicXML(first, hash, true));
    }

    bool loaded = false;
    const auto lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(first); });
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(schematic->XgetNumberOfChild(), count);
    juce::Array<XCTLCompilableComponent*> order;
    schematic->XgenerateSortedProcessingModules(order);
    ASSERT_EQ(order.size(), count);
    EXPECT_EQ(order.getFirst()->XgetComponentDynamicModuleID(), 0);
    EXPECT_EQ(order.getLast()->XgetComponentDynamicModuleID(), count - 1);

    const juce::File second = folder.child("again.xml");
    juce::String secondHash;
    ASSERT_TRUE(save(second, secondHash));
    EXPECT_EQ(secondHash, hash);
}

// ---- refused files ----------------------------------------------------------------------------

std::string envelope(int type, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n  <ORVANE_HEADER XML_TYPE=\"" + std::to_string(type)
           + "\" XML_OEM_ID=\"0\"></ORVANE_HEADER>" + body + "</ORVANE>";
}

std::string schematicElement(const std::string& blocks)
{
    return "\n<CTL_SCHEMATIC DEF_ID=\"130022\" MAX_IO_BUF=\"9\" INSTALLED_DRIVERS=\"5\">" + blocks + "\n</CTL_SCHEMATIC>";
}

/** A numeric add block with its three points; its output linked to the block and input given. */
std::string addBlock(int componentID, int linkTo = 0, int linkInput = 0)
{
    const std::string link = linkTo == 0 ? ""
                                         : "<CN_LNK DEF_ID=\"290015\" SRCID=\"" + std::to_string(componentID) + "\" DSTID=\""
                                               + std::to_string(linkTo) + "\" DSTIDX=\"" + std::to_string(linkInput) + "\"></CN_LNK>";
    return "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"" + std::to_string(componentID)
           + "\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_IN DEF_ID=\"280018\"></CN_IN><CN_IN DEF_ID=\"280018\" NU=\"1\"></CN_IN>"
             "<CN_OUT DEF_ID=\"280018\" IO=\"1\">"
           + link + "</CN_OUT></COMPONENT>";
}

std::string otherObject(int id)
{
    return "\n<COMPONENT DEF_ID=\"" + std::to_string(id) + "\" COMP_ID=\"7\"></COMPONENT>";
}

/** Components of one kind, repeated: what a file of a few bytes per component asks for. */
std::string repeated(const std::string& component, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\n" + component;
    return text;
}

const std::string C_graphElement = "<COMPONENT DEF_ID=\"112010\"/>";
const std::string C_blockWithEveryPoint = "<COMPONENT DEF_ID=\"800404\" NUM_IN=\"256\" NUM_OUT=\"1\"/>";
const std::string C_beyondTheMemoryBound
    = "XControlSchematicContainer::XloadContainerXML: Schematic not loaded, its components would take more than 384 MiB";

/** The component IDs 1 to n, as children without an ID are given them in an empty schematic. */
std::vector<int> firstIDs(int n)
{
    std::vector<int> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), 1);
    return ids;
}

struct RefusedCase
{
    const char* name;
    std::string content;            // empty: no file at all
    std::vector<std::string> lines; // every line logged, in order
    // The component IDs of the blocks read before the refusal, which stay; none when the file
    // is refused before its schematic element is read.
    std::optional<std::vector<int>> kept = std::nullopt;
};

class RefusedSchematicFile : public ControlSchematicTest, public testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedSchematicFile, KeepsWhatItReadBeforeTheRefusalWithTheLinesOfWhatRefusedIt)
{
    // A file refused before its schematic element is read leaves a loaded schematic as it was.
    // One refused while its blocks are read has given its attributes, and the blocks read
    // before the refusal stay (the engine drops a schematic that did not load).
    const RefusedCase& c = GetParam();
    if (! c.kept.has_value())
    {
        ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    }
    const juce::Array<XBaseObject*> before = schematic->XgetAllChildrenArray();

    const ScopedEnv root("DRAVIK_ROOT", folder.path());
    const juce::File file(XgetDevicePath(XControlSchematicContainer::C_devicePath));
    if (! c.content.empty())
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(c.content.c_str())));
    }

    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(XControlSchematicContainer::C_devicePath); });
    EXPECT_FALSE(loaded);
    std::vector<LoggedLine> expected;
    for (const auto& line : c.lines)
        expected.push_back(errorLine(line));
    EXPECT_EQ(lines, expected);

    const auto drivers = schematic->XgetInstalledDriverList();
    if (! c.kept.has_value())
    {
        EXPECT_EQ(schematic->XgetAllChildrenArray(), before);
        EXPECT_EQ(schematic->XgetMaxIOBuffer(), 4);
        EXPECT_EQ(drivers.size(), 3);
        EXPECT_EQ(schematic->XgetComponentName(), "Lobby & Bar");
        return;
    }

    std::vector<int> ids;
    for (auto* child : schematic->XgetAllChildrenArray())
        ids.push_back(child->XgetComponentID());
    EXPECT_EQ(ids, *c.kept);
    EXPECT_EQ(schematic->XgetMaxIOBuffer(), 9);
    EXPECT_THAT(std::vector<unsigned int>(drivers.begin(), drivers.end()), ElementsAre(5u));
}

// A file of another type is refused with the warning prompt alone, which shows nothing in the
// engine; the engine's own line says that no schematic was loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSchematicFile,
    testing::Values(
        // By path a missing file has no type, as a file that is no schematic.
        RefusedCase { "Missing", "", {} },
        RefusedCase { "NotWellFormed", envelope(1, schematicElement(addBlock(1)) + "<CTL_SCHEMATIC"), {} },
        RefusedCase { "NotUTF8", envelope(1, schematicElement("\n<COMPONENT DEF_ID=\"800304\" NAME=\"\xff\xfe\"/>")), {} },
        RefusedCase { "SystemType", envelope(4, schematicElement(addBlock(1))), {} },
        RefusedCase { "NoHeader", "<ORVANE>" + schematicElement(addBlock(1)) + "</ORVANE>", {} },
        RefusedCase { "NoSchematic", envelope(1, "\n<SCHEMATIC DEF_ID=\"130022\"/>"),
                      { "XControlSchematicContainer::XloadControlSchematicXML: Schematic Node not found, Invalid XML file!" } },
        RefusedCase { "UnknownBlockID", envelope(1, schematicElement(addBlock(1) + otherObject(800200))),
                      { "XBaseObject->XcreateObject: Unknown object ID 800200", "XBaseObject->XcreateObject: Not Yet Implemented object ID 800200" },
                      std::vector<int> { 1 } },
        RefusedCase { "NotANumber", envelope(1, schematicElement(addBlock(1) + "\n<COMPONENT DEF_ID=\"AND\"/>")),
                      { "XBaseObject->XcreateObject: Not Yet Implemented object ID 0" }, std::vector<int> { 1 } },
        RefusedCase { "LinkToNoInput", envelope(1, schematicElement(addBlock(1, 2, 5) + addBlock(2))),
                      { "XLink::XreConnectLinks: Cannot get point. Error connecting inputs for destination object :2",
                        "XIO::XreConnectIOLinks: Error reconnecting output link number:0",
                        "XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:0",
                        "XBaseContainer::XreConnectChildComponentLinks: Error connecting component ID:1 Component Name:" },
                      std::vector<int> { 1, 2 } },
        RefusedCase { "PointOfNoType",
                      envelope(1, schematicElement("\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\"><CN_IN DEF_ID=\"280018\" PT=\"255\"/></COMPONENT>")),
                      { "XIO::XloadXMLAttribute: Invalid point type 255" }, std::vector<int> {} },
        RefusedCase { "PointOfNoClass",
                      envelope(1, schematicElement("\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\"><CN_IN DEF_ID=\"7777777\"/></COMPONENT>")),
                      { "XBaseObject->XcreateObject: Unknown object ID 7777777", "XBaseObject->XcreateObject: Not Yet Implemented object ID 7777777" },
                      std::vector<int> {} },
        // Bound to block 2, which does not hold it, the link would point at block 2 after it
        // was removed: refused before it is bound (the blocks stay, the link goes).
        RefusedCase { "LinkFromAnotherBlock",
                      envelope(1, schematicElement("\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\">"
                                                   "<CN_IN DEF_ID=\"280018\"/><CN_IN DEF_ID=\"280018\" NU=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\">"
                                                   "<CN_LNK DEF_ID=\"290015\" SRCID=\"2\" DSTID=\"3\"/></CN_OUT></COMPONENT>"
                                                   + addBlock(2) + addBlock(3))),
                      { "XControlSchematicContainer::XloadContainerXML: Link from component 1 output 0 names component 2 as its source" },
                      std::vector<int> { 1, 2, 3 } },
        RefusedCase { "TooManyGroups", envelope(1, schematicElement(addBlock(1) + "\n<COMPONENT DEF_ID=\"800304\" NUM_IN=\"300\"/>")),
                      { "XModuleConnectivityComponent::XloadXMLAttribute: Too many points: 300 inputs, 1 outputs, the maximum is 256" },
                      std::vector<int> { 1 } },
        // Files of a few kilobytes whose components would take hundreds of megabytes (a graph
        // element of a panel 180 KB, a device proxy 140 KB, a minimal block 5 KB): refused
        // before anything is built (the factory is never asked for the unknown class at the
        // end), however deep the components stand.
        RefusedCase { "ManyGraphElements", envelope(1, schematicElement(addBlock(1) + repeated(C_graphElement, 2000))), { C_beyondTheMemoryBound },
                      std::vector<int> {} },
        RefusedCase { "ManyDeviceProxies",
                      envelope(1, schematicElement(repeated("<COMPONENT DEF_ID=\"300007\"/><COMPONENT DEF_ID=\"300013\"/>", 200) + otherObject(7777777))),
                      { C_beyondTheMemoryBound }, std::vector<int> {} },
        RefusedCase { "GraphElementsInAContainer",
                      envelope(1, schematicElement("\n<COMPONENT DEF_ID=\"130005\">" + repeated(C_graphElement, 400) + "</COMPONENT>")),
                      { C_beyondTheMemoryBound }, std::vector<int> {} },
        RefusedCase { "ManyBlocks", envelope(1, schematicElement(repeated("<COMPONENT DEF_ID=\"800304\"/>", 50000))), { C_beyondTheMemoryBound },
                      std::vector<int> {} },
        // A block without current values builds them from its counts: 129 x 256 x 6 steps of
        // its value walk for a group count of its pointless output group (any count fits), each
        // reckoned as a value before the walk is made, so the eleventh such block is refused
        // before it builds.
        RefusedCase { "BlocksBuildingValuesFromTheirCounts",
                      envelope(1, schematicElement(repeated("<COMPONENT DEF_ID=\"800301\" NUM_IN=\"128\" NUM_OUT=\"2147483647\"/>", 12))),
                      { C_beyondTheMemoryBound }, firstIDs(10) },
        RefusedCase { "ProxiesAndManyLinks",
                      envelope(1, schematicElement(repeated("<COMPONENT DEF_ID=\"300007\"/>", 380)
                                                   + "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\">"
                                                     "<CN_OUT DEF_ID=\"280018\" IO=\"1\">"
                                                   + repeated("<CN_LNK DEF_ID=\"290015\" SRCID=\"1\" DSTID=\"2\"/>", 12000)
                                                   + "</CN_OUT></COMPONENT>")),
                      { C_beyondTheMemoryBound }, std::vector<int> {} },
        // The points a block lays out from its counts are reckoned once it is read: the load
        // ends at the block that passes the bound, which is not added (the 380 proxies and 8
        // blocks before it fit, each with its 512 points and the 771 steps of its value walk).
        RefusedCase { "ProxiesAndBlocksWithEveryPoint",
                      envelope(1, schematicElement(repeated("<COMPONENT DEF_ID=\"300007\"/>", 380) + repeated(C_blockWithEveryPoint, 20))),
                      { C_beyondTheMemoryBound }, firstIDs(388) }),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The file a peer puts on the device, read at each restart command. JUCE's parser ended the
// process on the first (a full stack) and took minutes on the second (it looks each
// reference up in the whole declaration). Each load runs in a child process.
// The value of a described protocol's attribute is copied into its parameter whatever its
// length: the load reckons its bytes, not only its element.
TEST_F(ControlSchematicTest, TheValuesOfAProtocolsAttributesCountTowardTheMemoryBound)
{
    const auto ioBlock = [](const std::string& tag, int type, size_t length) {
        return "\n<COMPONENT DEF_ID=\"800001\" COMP_ID=\"3\" NUM_IN=\"1\"><GENERIC_CONTROL IP=\"10.0.0.7\"><" + tag + " T=\""
               + std::to_string(type) + "\" V=\"" + std::string(length, 'a') + "\"/></GENERIC_CONTROL></COMPONENT>";
    };
    constexpr size_t C_value = 8 * 1024 * 1024;
    // 378 device proxies reckon at 378 MiB: with 8 MiB of value beside them the load passes
    // the bound, and nothing is built (the unknown class at the end is never looked up).
    for (const auto& [tag, type] : { std::pair<std::string, int> { "DEV_ATTR", 12 }, { "KEY_ATTR", 1 } })
    {
        SCOPED_TRACE(tag);
        const juce::File file = juce::File(folder.path()).getChildFile("values.xml");
        const std::string body = repeated("<COMPONENT DEF_ID=\"300007\"/>", 378) + ioBlock(tag, type, C_value) + otherObject(7777777);
        ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(envelope(1, schematicElement(body)).c_str())));
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(file); });
        EXPECT_FALSE(loaded);
        EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(C_beyondTheMemoryBound) });
        EXPECT_TRUE(schematic->XgetAllChildrenArray().isEmpty());
    }

    // By itself the block fits, and its parameter holds the whole value.
    const juce::File file = juce::File(folder.path()).getChildFile("value.xml");
    ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(envelope(1, schematicElement(ioBlock("DEV_ATTR", 12, C_value))).c_str())));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(file));
    auto* generic = dynamic_cast<XDSPGenericParameterID*>(block<XCTLModuleComponent>(3)->XgetDSPParameterID());
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->XgetDeviceAttributeBuffer().xvalueLength(0), C_value);
}

TEST_F(ControlSchematicTest, ADeviceFileTooDeepOrWithTooManyEntityReferencesIsRefusedAndTheSchematicStays)
{
    std::string nested;
    for (int i = 0; i < 300000; ++i)
        nested += "<a>";
    for (int i = 0; i < 300000; ++i)
        nested += "</a>";
    // A good schematic, and beside it elements no loader reads.
    std::string declarations;
    std::string references;
    for (int i = 0; i < 64000; ++i)
    {
        declarations += "<!ENTITY n" + std::to_string(i) + " \"Gain\"> ";
        references += "\n<X A=\"&n" + std::to_string(i) + ";\"/>";
    }
    std::string declared = envelope(1, schematicElement(addBlock(1)) + references);
    declared.insert(declared.find("?>") + 2, "\n<!DOCTYPE ORVANE [" + declarations + "]>");
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = { { "nested 300,000 deep", envelope(1, schematicElement(addBlock(1) + nested)) },
                  { "64,000 entities, each referenced", declared } };

    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    const ScopedEnv root("DRAVIK_ROOT", folder.path());
    const juce::File file(XgetDevicePath(XControlSchematicContainer::C_devicePath));
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(c.content.c_str())));
        EXPECT_EQ(answerInChild([&] {
                      const juce::Array<XBaseObject*> before = schematic->XgetAllChildrenArray();
                      return ! schematic->XloadControlSchematicXML(XControlSchematicContainer::C_devicePath)
                          && schematic->XgetAllChildrenArray() == before && schematic->XgetComponentName() == "Lobby & Bar";
                  }),
                  ChildOutcome::True);
    }
}

TEST_F(ControlSchematicTest, AFileGivenByItselfIsRefusedWithOneLineOfMethodAndCauseOnly)
{
    const struct
    {
        const char* name;
        std::string content; // empty: no file at all
        std::string line;
    } cases[] = {
        { "missing", "", "XControlSchematicContainer::XloadControlSchematicXML: Schematic file does not exists!" },
        { "not well-formed", envelope(1, schematicElement(addBlock(1)) + "<CTL_SCHEMATIC"),
          "XControlSchematicContainer::XloadControlSchematicXML: Schematic Node not found, Invalid XML file!" },
        { "no schematic", envelope(1, "\n<SCHEMATIC DEF_ID=\"130022\"/>"),
          "XControlSchematicContainer::XloadControlSchematicXML: Schematic Node not found, Invalid XML file!" },
    };
    for (const auto& c : cases)
    {
        const juce::File file = folder.child("given.xml");
        (void) file.deleteFile();
        if (! c.content.empty())
            ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(c.content.c_str())));
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(file); });
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_THAT(lines, ElementsAre(errorLine(c.line))) << c.name;
    }
}

TEST_F(ControlSchematicTest, AnEndThatNamesNoBlockStaysUnboundAndTheFileLoadsAndSavesAsItWasRead)
{
    // The engine runs on buffer numbers: a link whose destination or source names no block is
    // kept, unbound at that end. Block 1's output holds the link, block 2 has two inputs.
    const auto linkedBlock = [](const std::string& ends) {
        return "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_IN DEF_ID=\"280018\"/>"
               "<CN_IN DEF_ID=\"280018\" NU=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\"><CN_LNK DEF_ID=\"290015\""
               + ends + "/></CN_OUT></COMPONENT>";
    };
    const struct
    {
        const char* name;
        std::string blocks;
        bool destinationBound;
    } cases[] = {
        { "destination names no block", linkedBlock(" SRCID=\"1\" DSTID=\"9\"") + addBlock(2), false },
        { "destination is a drawing", linkedBlock(" SRCID=\"1\" DSTID=\"7\"") + "\n<COMPONENT DEF_ID=\"70010\" COMP_ID=\"7\"/>" + addBlock(2),
          false },
        { "no destination", linkedBlock(" SRCID=\"1\"") + addBlock(2), false },
        { "source names no block", linkedBlock(" SRCID=\"9\" DSTID=\"2\" DSTIDX=\"1\"") + addBlock(2), true },
    };
    for (const auto& c : cases)
    {
        const juce::File file = folder.child("ends.xml");
        ASSERT_TRUE(file.replaceWithText(envelope(1, schematicElement(c.blocks))));
        auto loaded = makeSchematic();
        ASSERT_TRUE(loaded->XloadControlSchematicXML(file)) << c.name;

        auto* source = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(1));
        ASSERT_EQ(source->XgetOutputPoint(0)->XgetOutputLinks().size(), 1) << c.name;
        auto* link = dynamic_cast<XLink*>(source->XgetOutputPoint(0)->XgetOutputLinks()[0]);
        ASSERT_NE(link, nullptr) << c.name;
        EXPECT_EQ(link->XgetDestinationIOObject() != nullptr, c.destinationBound) << c.name;
        auto* destination = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(2));
        int fed = 0;
        for (int i = 0; i < destination->XgetNumberOfInputConnection(); ++i)
            fed += destination->XgetInputPoint(i)->XgetInputLink() == link ? 1 : 0;
        EXPECT_EQ(fed, c.destinationBound ? 1 : 0) << c.name;

        // Saved with its ends as read, and read back the same.
        juce::String hash;
        const juce::File first = folder.child("first.xml");
        const juce::File second = folder.child("second.xml");
        ASSERT_TRUE(loaded->XsaveControlSchematicXML(first, hash, true)) << c.name;
        auto again = makeSchematic();
        ASSERT_TRUE(again->XloadControlSchematicXML(first)) << c.name;
        ASSERT_TRUE(again->XsaveControlSchematicXML(second, hash, true)) << c.name;
        EXPECT_EQ(readText(second), readText(first)) << c.name;
    }
}

TEST_F(ControlSchematicTest, ThreeHundredThousandLinksOnOnePointLoadInTimeInProportionToThem)
{
    // A peer's file can put any number of links on one point, up to what the load may take in
    // memory. Each link read looked through the point's list for itself, a point the layout
    // drops let each of its links go by walking its list again, and in/out links into one
    // point did both at each end: such a file took minutes to load. The limit is far above
    // what a load in proportion to the links takes.
    constexpr int C_links = 300000;
    const auto links = [](const char* name, int source, int dest, bool distinct) {
        std::string text;
        text.reserve(static_cast<size_t>(C_links) * 64);
        for (int i = 0; i < C_links; ++i)
            text += std::string("<") + name + " DEF_ID=\"290015\" SRCID=\"" + std::to_string(source) + "\" DSTID=\""
                    + std::to_string(dest) + "\" DSTIDX=\"" + std::to_string(distinct ? i : 0) + "\"/>";
        return text;
    };
    const std::string inputs = "<CN_IN DEF_ID=\"280018\"/><CN_IN DEF_ID=\"280018\" NU=\"1\"/>";
    const struct
    {
        const char* name;
        std::string blocks;
        int outputLinks;     // of block 1's first output once loaded
        int inOutLinks;      // of block 1's in/out point, and into block 2's
    } cases[] = {
        { "output links naming no block",
          "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\">" + inputs
              + "<CN_OUT DEF_ID=\"280018\" IO=\"1\">" + links("CN_LNK", 1, 9, true) + "</CN_OUT></COMPONENT>",
          C_links, 0 },
        { "output links all alike",
          "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\">" + inputs
              + "<CN_OUT DEF_ID=\"280018\" IO=\"1\">" + links("CN_LNK", 1, 9, false) + "</CN_OUT></COMPONENT>",
          1, 0 },
        { "output links of a point the layout drops",
          "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\">" + inputs
              + "<CN_OUT DEF_ID=\"280018\" IO=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"1\">" + links("CN_LNK", 1, 9, true)
              + "</CN_OUT></COMPONENT>",
          0, 0 },
        { "in/out links into one point",
          "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_INOUT DEF_ID=\"280018\" IO=\"2\">"
              + links("CN_LNK", 1, 2, false) + "</CN_INOUT><CN_IN DEF_ID=\"280018\" NU=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\"/></COMPONENT>"
              + "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"2\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_INOUT DEF_ID=\"280018\" IO=\"2\"/>"
                "<CN_IN DEF_ID=\"280018\" NU=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\"/></COMPONENT>",
          0, C_links },
    };
    const ScopedLogLevel quiet(XLOG_NONE);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File file = folder.child("links.xml");
        ASSERT_TRUE(file.replaceWithText(envelope(1, schematicElement(c.blocks))));
        auto loaded = makeSchematic();

        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(loaded->XloadControlSchematicXML(file));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

        // Linear, a load takes well under a second here; a look-up per link over the links
        // before it would make some 4.5e10 steps, a minute or more. The bound leaves room for a
        // loaded machine and the instrumented builds.
        EXPECT_LT(took.count(), scaled(std::chrono::seconds(15)).count()) << "milliseconds";
        auto* source = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(1));
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->XgetNumberOfOutputConnection(), 1);
        EXPECT_EQ(source->XgetOutputPoint(0)->XgetOutputLinks().size(), c.outputLinks);
        if (c.inOutLinks != 0)
        {
            const XIO* from = source->XgetInputPoint(0);
            const XIO* into = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(2))->XgetInputPoint(0);
            ASSERT_EQ(from->XgetInOutSourceLinks().size(), c.inOutLinks);
            ASSERT_EQ(into->XgetInOutDestLinks().size(), c.inOutLinks);
            // Bound in the order they were read.
            for (int i = 0; i < c.inOutLinks; i += 997)
                ASSERT_EQ(into->XgetInOutDestLinks()[i], from->XgetInOutSourceLinks()[i]) << i;
        }
    }
}

TEST_F(ControlSchematicTest, PointsAndLinksOfTheClassesTheirDEF_IDsNameLoadAndSaveBackWhereTheyAreRead)
{
    // Block 1's inputs: a numeric element holding a logic point (a kind the block reads back
    // from its own element), one holding a system audio port (a kind it does not read), a
    // plain point; its output holds a logic link and a plain link into block 2. An element
    // naming a block instead of a point is left out with one line, and the rest is read.
    const std::string blocks =
        "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" CH_OFFSET_DONE=\"TRUE\"><CN_IN DEF_ID=\"280017\"/><CN_IN DEF_ID=\"280004\" NU=\"1\"/>"
        "<CN_IN DEF_ID=\"800304\"/><CN_IN DEF_ID=\"80000\" PT=\"18\" NU=\"2\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\">"
        "<CN_LNK DEF_ID=\"290014\" SRCID=\"1\" DSTID=\"2\"/><CN_LNK DEF_ID=\"90000\" SRCID=\"1\" DSTID=\"2\" DSTIDX=\"1\"/></CN_OUT></COMPONENT>"
        + addBlock(2);
    const juce::File file = folder.child("classes.xml");
    ASSERT_TRUE(file.replaceWithText(envelope(1, schematicElement(blocks))));
    bool loaded = false;
    const auto lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(file); });
    ASSERT_TRUE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XConnectivityComponent::XloadXML: CN_IN of object ID 800304 does not belong here, left out")));

    const auto classes = [](XCTLCompilableComponent* block) {
        std::vector<OrvaneObjectID> ids;
        for (int i = 0; i < block->XgetNumberOfInputConnection(); ++i)
            ids.push_back(block->XgetInputPoint(i)->XgetObjectID());
        for (auto* link : block->XgetOutputPoint(0)->XgetOutputLinks())
            ids.push_back(link->XgetObjectID());
        return ids;
    };
    EXPECT_THAT(classes(block(1)), ElementsAre(280017, 280004, 80000, 290014, 90000));
    EXPECT_EQ(block(2)->XgetInputPoint(0)->XgetInputLink(), block(1)->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    EXPECT_EQ(block(2)->XgetInputPoint(1)->XgetInputLink(), block(1)->XgetOutputPoint(0)->XgetOutputLinks()[1]);

    juce::String hash;
    const juce::File first = folder.child("first.xml");
    ASSERT_TRUE(save(first, hash));
    const std::string text = readText(first);
    for (const char* element : { "<CL_IN DEF_ID=\"280017\"", "<CN_IN DEF_ID=\"280004\"", "<CN_IN DEF_ID=\"80000\"",
                                 "<CN_LNK DEF_ID=\"290014\"", "<CN_LNK DEF_ID=\"90000\"" })
        EXPECT_THAT(text, testing::HasSubstr(element));

    auto again = makeSchematic();
    ASSERT_TRUE(again->XloadControlSchematicXML(first));
    EXPECT_THAT(classes(dynamic_cast<XCTLCompilableComponent*>(again->XgetChildComponent(1))), ElementsAre(280017, 280004, 80000, 290014, 90000));
    const juce::File second = folder.child("second.xml");
    ASSERT_TRUE(again->XsaveControlSchematicXML(second, hash, true));
    EXPECT_EQ(readText(second), text);
}

TEST_F(ControlSchematicTest, BlocksGoIntoTheProcessingOrderOneByOneAsTheSortedInsertionPlacesThem)
{
    // A block whose dynamic ID equals that of the first block of the range still searched
    // goes right after it: equal IDs do not keep the child order.
    const struct
    {
        std::vector<int> dynamicIDs; // of the blocks 1, 2, 3 ... in child order
        std::vector<int> order;
    } cases[] = {
        { { 0, 0, 0, 0 }, { 1, 4, 3, 2 } },
        { { 1, 0, 1, 0, 1 }, { 2, 4, 1, 5, 3 } },
        { { 3, 1, 1, 2, 1 }, { 2, 5, 3, 4, 1 } },
        { { 2, 0, 1 }, { 2, 3, 1 } },
    };
    const auto blocksOf = [](const std::vector<int>& dynamicIDs) {
        std::string blocks;
        for (size_t i = 0; i < dynamicIDs.size(); ++i)
            blocks += "\n<COMPONENT DEF_ID=\"800300\" COMP_ID=\"" + std::to_string(i + 1) + "\" DYNAMIC_ID=\""
                      + std::to_string(dynamicIDs[i]) + "\"/>";
        return blocks;
    };
    const auto idsOf = [](const juce::Array<XCTLCompilableComponent*>& modules) {
        std::vector<int> ids;
        for (auto* module : modules)
            ids.push_back(module->XgetComponentID());
        return ids;
    };
    for (const auto& c : cases)
    {
        auto loaded = makeSchematic();
        ASSERT_TRUE(loaded->XloadXML(parsed(schematicElement(blocksOf(c.dynamicIDs))).get()));
        juce::Array<XCTLCompilableComponent*> order;
        loaded->XgenerateSortedProcessingModules(order);
        EXPECT_EQ(idsOf(order), c.order) << ::testing::PrintToString(c.dynamicIDs);
    }

    // The array is not emptied first: the blocks are inserted among what it holds.
    auto held = makeSchematic();
    auto more = makeSchematic();
    ASSERT_TRUE(held->XloadXML(parsed(schematicElement(blocksOf({ 0 }))).get()));
    ASSERT_TRUE(more->XloadXML(parsed(schematicElement(blocksOf({ 0, 0 }))).get()));
    juce::Array<XCTLCompilableComponent*> order;
    held->XgenerateSortedProcessingModules(order);
    more->XgenerateSortedProcessingModules(order);
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[0]->XgetParent(), static_cast<XBaseObject*>(held.get()));
    EXPECT_EQ(order[1], more->XgetChildComponent(2));
    EXPECT_EQ(order[2], more->XgetChildComponent(1));
}

TEST_F(ControlSchematicTest, APointTakesTheTypeTheFileGivesAndKeepsTheElementAndLinksOfItsKind)
{
    const auto element = parsed(schematicElement(
        "\n<COMPONENT DEF_ID=\"800300\" COMP_ID=\"1\" NUM_IN=\"1\" CH_OFFSET_DONE=\"TRUE\"><CN_OUT DEF_ID=\"280018\" PT=\"0\" IO=\"1\"/></COMPONENT>"
        "\n<COMPONENT DEF_ID=\"800300\" COMP_ID=\"2\" NUM_IN=\"1\" CH_OFFSET_DONE=\"TRUE\"><CN_OUT DEF_ID=\"280018\" IO=\"1\"/></COMPONENT>"));
    ASSERT_TRUE(schematic->XloadXML(element.get()));
    ASSERT_EQ(block(1)->XgetNumberOfOutputConnection(), 1);
    EXPECT_EQ(block(1)->XgetOutputPoint(0)->XgetPointType(), 0);
    EXPECT_EQ(block(1)->XgetOutputPoint(0)->XgetLinkObjectID(), 290015);
    // Without "PT" the class's type stands.
    ASSERT_EQ(block(2)->XgetNumberOfOutputConnection(), 1);
    EXPECT_EQ(block(2)->XgetOutputPoint(0)->XgetPointType(), 18);
    EXPECT_THAT(writtenBy([&](juce::FileOutputStream* s) { return block(1)->XupdateXML(s, true, false, false); }).text,
                testing::HasSubstr("<CN_OUT DEF_ID=\"280018\" IO=\"1\">"));
}

TEST_F(ControlSchematicTest, APointKeepsTheBehaviourItReadsAndTheLayoutReplacesOneThatDoesNotFit)
{
    // An output element read with an input's behaviour (an empty "IO" reads as 0). Block 1
    // lays its points out from its definition, which puts a fresh output there; block 2 was
    // laid out already, and its point stays as it was read.
    const auto element = parsed(schematicElement(
        "\n<COMPONENT DEF_ID=\"800300\" COMP_ID=\"1\" NUM_IN=\"1\"><CN_OUT DEF_ID=\"280018\" IO=\"\" LBL=\"Read\"/></COMPONENT>"
        "\n<COMPONENT DEF_ID=\"800300\" COMP_ID=\"2\" NUM_IN=\"1\" CH_OFFSET_DONE=\"TRUE\"><CN_OUT DEF_ID=\"280018\" IO=\"\" "
        "LBL=\"Read\"/></COMPONENT>"));
    ASSERT_TRUE(schematic->XloadXML(element.get()));
    ASSERT_EQ(block(1)->XgetNumberOfOutputConnection(), 1);
    EXPECT_EQ(block(1)->XgetOutputPoint(0)->XgetPointBehavior(), OrvaneIOBehavior_Output);
    EXPECT_EQ(block(1)->XgetOutputPoint(0)->XgetPointLabel(), "");
    EXPECT_THAT(writtenBy([&](juce::FileOutputStream* s) { return block(1)->XupdateXML(s, true, false, false); }).text,
                testing::HasSubstr("<CN_OUT DEF_ID=\"280018\" GT=\"1\" PT=\"18\" IO=\"1\">"));
    ASSERT_EQ(block(2)->XgetNumberOfOutputConnection(), 1);
    EXPECT_EQ(block(2)->XgetOutputPoint(0)->XgetPointBehavior(), OrvaneIOBehavior_Input);
    EXPECT_EQ(block(2)->XgetOutputPoint(0)->XgetPointLabel(), "Read");
}

TEST_F(ControlSchematicTest, APointOfABehaviourOfNoDirectionIsReadTakesNoLinkAndIsWrittenAsAnInOutPoint)
{
    // Block 2 was laid out already: its output keeps the behaviour 7 it read and is written
    // under the in/out element. Block 1's output of behaviour 5 reads no link child.
    const auto element = parsed(schematicElement(
        "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_OUT DEF_ID=\"280018\" IO=\"5\">"
        "<CN_LNK DEF_ID=\"290015\" SRCID=\"1\" DSTID=\"2\"/></CN_OUT></COMPONENT>"
        "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"2\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_OUT DEF_ID=\"280018\" IO=\"7\"/></COMPONENT>"));
    bool loaded = false;
    const auto lines = capturedLog([&] { loaded = schematic->XloadXML(element.get()); });
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(lines.empty()) << lines.front();
    ASSERT_EQ(block(1)->XgetNumberOfOutputConnection(), 1);
    EXPECT_EQ(block(1)->XgetOutputPoint(0)->XgetPointBehavior(), 5);
    EXPECT_TRUE(block(1)->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
    EXPECT_FALSE(block(1)->XgetOutputPoint(0)->XisConnected());
    ASSERT_EQ(block(2)->XgetNumberOfOutputConnection(), 1);
    EXPECT_EQ(block(2)->XgetOutputPoint(0)->XgetPointBehavior(), 7);
    EXPECT_THAT(writtenBy([&](juce::FileOutputStream* s) { return block(2)->XupdateXML(s, true, false, false); }).text,
                testing::HasSubstr("<CN_INOUT DEF_ID=\"280018\" PT=\"18\" IO=\"7\">"));
}

TEST_F(ControlSchematicTest, AnEmptyColourReadsAsEmptyAndAMissingOneAsTheDefault)
{
    const auto element = parsed(schematicElement("\n<COMPONENT DEF_ID=\"800300\" COMP_ID=\"1\" NUM_IN=\"1\" COMP_COLOR=\"\" "
                                                 "BORDER_COLOR=\"\" TEXT_COLOR=\"\"/><COMPONENT DEF_ID=\"800300\" COMP_ID=\"2\" NUM_IN=\"1\"/>"));
    ASSERT_TRUE(schematic->XloadXML(element.get()));
    juce::String fill, border, text;
    block(1)->XgetComponentColourName(fill, border, text);
    EXPECT_EQ(fill, "");
    EXPECT_EQ(border, "");
    EXPECT_EQ(text, "");
    block(2)->XgetComponentColourName(fill, border, text);
    EXPECT_EQ(fill, "black");
    EXPECT_EQ(border, "darkslategrey");
    EXPECT_EQ(text, "white");
}

// A design device reads a list attribute into one entry per token: two bytes of file build up
// to twenty-four, so a document at its size cap could build hundreds of megabytes of lists
// beside components the load reckons at a flat cost. Each list below builds 3.75 MiB: what it
// reserves for its tokens and half as much again, as the array grows its room.
struct ListCase
{
    const char* name;
    int objectID;
    const char* attribute;
    int tokens;
    size_t held; // the entries the device gives of them (a driver is listed once)
    // The entries the loaded device holds of the list ("9" each time).
    std::function<std::vector<unsigned long long>(XBaseObject*)> entries;
};

class DeviceListAttribute : public ControlSchematicTest, public testing::WithParamInterface<ListCase>
{
protected:
    std::string device(const ListCase& c) const
    {
        std::string list;
        list.reserve(static_cast<size_t>(c.tokens) * 2);
        for (int i = 0; i < c.tokens; ++i)
            list += "9 ";
        return "\n<COMPONENT DEF_ID=\"" + std::to_string(c.objectID) + "\" COMP_ID=\"3\" " + c.attribute + "=\"" + list + "\"/>";
    }

    bool load(const std::string& body, std::vector<LoggedLine>& lines)
    {
        const juce::File file = juce::File(folder.path()).getChildFile("devices.xml");
        EXPECT_TRUE(file.replaceWithText(juce::String::fromUTF8(envelope(1, schematicElement(body)).c_str())));
        bool loaded = false;
        lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(file); });
        return loaded;
    }
};

TEST_P(DeviceListAttribute, CountsTowardTheMemoryBoundByTheEntriesItBuilds)
{
    const ListCase& c = GetParam();
    std::vector<LoggedLine> lines;

    // 379 device proxies, the device and the unknown class at the end reckon at 381 MiB: with
    // the 3.75 MiB of its list the load passes the bound, and nothing is built (the unknown
    // class is never looked up). A list reckoned at two thirds of its entries would fit. The
    // device counts the same when its element lies below another component's, which builds
    // what it holds.
    const std::string proxy = "<COMPONENT DEF_ID=\"300007\"/>";
    const std::string placements[] = {
        repeated(proxy, 379) + device(c),
        repeated(proxy, 378) + "\n<COMPONENT DEF_ID=\"300007\">" + device(c) + "</COMPONENT>",
    };
    for (const std::string& placement : placements)
    {
        EXPECT_FALSE(load(placement + otherObject(7777777), lines)) << (&placement == placements ? "top level" : "below a proxy");
        EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(C_beyondTheMemoryBound) });
        EXPECT_TRUE(schematic->XgetAllChildrenArray().isEmpty());
    }

    // By itself the device fits and holds its whole list (the device library is not loaded
    // here, which the device only logs).
    ASSERT_TRUE(load(device(c), lines));
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XCardConnectivityComponent::XobjectInitialize: Cannot obtain Device Definition for ID :"
                                                         + std::to_string(c.objectID)) });
    ASSERT_EQ(schematic->XgetNumberOfChild(), 1);
    auto* loaded = schematic->XgetAllChildrenArray()[0];
    EXPECT_EQ(loaded->XgetObjectID(), c.objectID);
    const auto entries = c.entries(loaded);
    EXPECT_EQ(entries.size(), c.held);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), 9ull), static_cast<std::ptrdiff_t>(entries.size()));
}

std::vector<unsigned long long> associatedControlDevices(XBaseObject* device)
{
    auto* dsp = dynamic_cast<XDravikDSPDevice*>(device);
    if (dsp == nullptr)
        return {};
    const auto list = dsp->XgetAssociatedControlDeviceIDList();
    return { list.begin(), list.end() };
}

std::vector<unsigned long long> installedDrivers(XBaseObject* device)
{
    auto* panel = dynamic_cast<XPanelDeviceBase*>(device);
    if (panel == nullptr)
        return {};
    juce::Array<unsigned int> drivers;
    panel->XgetListOfLocallyInstalledLuaDriverID(drivers); // each once
    return { drivers.begin(), drivers.end() };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListAttribute,
    testing::Values(
        ListCase { "ControlDeviceDSPDevices", 700165, "DSP_DEVICES", 160 * 1024, 160 * 1024,
                   [](XBaseObject* device) {
                       auto* control = dynamic_cast<XDravikControlDevice*>(device);
                       if (control == nullptr)
                           return std::vector<unsigned long long> {};
                       const auto& list = control->XgetDravikDSPDeviceList();
                       EXPECT_EQ(control->XgetDravikDSPNetlistHashList().size(), list.size());
                       return std::vector<unsigned long long>(list.begin(), list.end());
                   } },
        ListCase { "ControlDeviceDrivers", 700165, "INSTALLED_DRIVERS", 640 * 1024, 1, installedDrivers },
        ListCase { "WallControllerDrivers", 701021, "INSTALLED_DRIVERS", 640 * 1024, 1, installedDrivers },
        ListCase { "ZVROmeldaDrivers", 701026, "INSTALLED_DRIVERS", 640 * 1024, 1, installedDrivers },
        ListCase { "DSPDeviceControlDevices", 700700, "LORRIN_ID", 1280 * 1024, 1280 * 1024, associatedControlDevices },
        ListCase { "ZVRIODeviceControlDevices", 701023, "LORRIN_ID", 1280 * 1024, 1280 * 1024, associatedControlDevices }),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// The schematic's own driver list reads into an entry per separator and one more, 4 bytes
// each with up to half as much room again as the array grows: 60 MB of blanks built some
// 250 MiB beside the components, uncounted. It counts toward the bound with them.
TEST_F(ControlSchematicTest, TheSchematicsOwnDriverListCountsTowardTheMemoryBoundWithItsComponents)
{
    const std::string blanks(1100000, ' ');
    const auto load = [&](const std::string& components, std::vector<LoggedLine>& lines) {
        const juce::File file = folder.child("drivers.xml");
        EXPECT_TRUE(file.replaceWithText(juce::String::fromUTF8(
            envelope(1, "\n<CTL_SCHEMATIC DEF_ID=\"130022\" INSTALLED_DRIVERS=\"" + blanks + "\">" + components + "\n</CTL_SCHEMATIC>").c_str())));
        schematic = makeSchematic();
        bool loaded = false;
        lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(file); });
        return loaded;
    };
    std::vector<LoggedLine> lines;

    // 1,100,001 entries reckon at 6.3 MiB; 378 device proxies and the unknown class at the end
    // at 379 MiB. Together they pass the bound, and no component is built (the unknown class
    // is never looked up). The list reckoned at 4 bytes an entry would fit.
    EXPECT_FALSE(load(repeated("<COMPONENT DEF_ID=\"300007\"/>", 378) + otherObject(7777777), lines));
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(C_beyondTheMemoryBound) });
    EXPECT_TRUE(schematic->XgetAllChildrenArray().isEmpty());

    // By itself the list fits and is read whole, as ever.
    ASSERT_TRUE(load(addBlock(1), lines));
    EXPECT_TRUE(lines.empty()) << lines.front();
    const auto& list = schematic->XgetInstalledDriverList();
    ASSERT_EQ(list.size(), 1100001);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0u), 1100001);
    EXPECT_EQ(schematic->XgetNumberOfChild(), 1);
}

// Every link that cannot be bound logs why, and its point which link it was: a peer's file
// decides how many (700,000 links wrote 1.4 million lines at each restart). A load tells the
// first sixteen as ever and counts the others in one line; each load tells its own.
TEST_F(ControlSchematicTest, ALoadTellsTheFirstSixteenLinksThatCannotBeBoundAndCountsTheOthers)
{
    // Block 1's output holds the links into block 2, which has two inputs: into its inputs 2,
    // 3, ..., which it does not have, or all into its input 0, which the first link feeds
    // (told apart by their source index, as duplicates would be taken away first).
    const auto document = [](int links, bool oneInput) {
        std::string text;
        for (int i = 0; i < links; ++i)
            text += "<CN_LNK DEF_ID=\"290015\" SRCID=\"1\" SRCIDX=\"" + std::to_string(oneInput ? i : 0) + "\" DSTID=\"2\" DSTIDX=\""
                    + std::to_string(oneInput ? 0 : 2 + i) + "\"/>";
        return envelope(1, schematicElement("\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\">"
                                            "<CN_IN DEF_ID=\"280018\"/><CN_IN DEF_ID=\"280018\" NU=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\">"
                                            + text + "</CN_OUT></COMPONENT>" + addBlock(2)));
    };
    const struct
    {
        const char* name;
        int links;
        bool oneInput;
    } cases[] = {
        { "three into missing inputs", 3, false },  { "sixteen into missing inputs", 16, false },
        { "seventeen into missing inputs", 17, false }, { "3000 into missing inputs", 3000, false },
        { "3000 into one input", 3000, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int failing = c.oneInput ? c.links - 1 : c.links;
        std::vector<LoggedLine> expected;
        for (int i = 0; i < std::min(failing, 16); ++i)
        {
            const int index = c.oneInput ? i + 1 : i;
            if (c.oneInput)
            {
                expected.push_back(errorLine("XIO::XaddInputLink: Input alrady connected, cannot add link: 0"));
                expected.push_back(errorLine("XLink::XreConnectLinks: Error connecting inputs for destination object :2"));
            }
            else
            {
                expected.push_back(errorLine("XLink::XreConnectLinks: Cannot get point. Error connecting inputs for destination object :2"));
            }
            expected.push_back(errorLine("XIO::XreConnectIOLinks: Error reconnecting output link number:" + std::to_string(index)));
        }
        expected.push_back(errorLine("XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:0"));
        expected.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: Error connecting component ID:1 Component Name:"));
        if (failing == 17)
            expected.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: 1 more link could not be bound"));
        else if (failing > 17)
            expected.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: " + std::to_string(failing - 16)
                                         + " more links could not be bound"));

        const juce::File file = folder.child("links.xml");
        ASSERT_TRUE(file.replaceWithText(document(c.links, c.oneInput)));
        for (int round = 0; round < 2; ++round)
        {
            auto loaded = makeSchematic();
            bool ok = true;
            EXPECT_EQ(capturedLog([&] { ok = loaded->XloadControlSchematicXML(file); }), expected) << "load " << round;
            EXPECT_FALSE(ok);
            // Every link is kept and handled as ever: the one into input 0 feeds it.
            ASSERT_NE(loaded->XgetChildComponent(1), nullptr);
            auto* source = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(1));
            EXPECT_EQ(source->XgetOutputPoint(0)->XgetOutputLinks().size(), c.links);
            auto* destination = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(2));
            EXPECT_EQ(destination->XgetInputPoint(0)->XgetInputLink() != nullptr, c.oneInput);
        }
    }

    // Outside a load, a link that cannot be bound logs its line every time.
    auto loaded = makeSchematic();
    const juce::File file = folder.child("links.xml");
    ASSERT_TRUE(file.replaceWithText(document(1, false)));
    capturedLog([&] { loaded->XloadControlSchematicXML(file); });
    auto* link = dynamic_cast<XLink*>(dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(1))->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    ASSERT_NE(link, nullptr);
    const auto again = capturedLog([&] {
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(link->XreConnectLinks());
    });
    EXPECT_EQ(again.size(), 20u);
}

// Each point and each component whose links cannot all be bound logs its line as well, and a
// file decides how many there are (256 outputs a block, as many blocks as fit). A load tells
// the first sixteen of each as ever and counts the others in one line each.
TEST_F(ControlSchematicTest, ALoadTellsTheFirstSixteenPointsAndComponentsWhoseLinksCannotBeBoundAndCountsTheOthers)
{
    // Blocks 1, 2, ... have `points` outputs, each with one link into input 2 of block 1000,
    // which has two inputs.
    const auto document = [](int blocks, int points) {
        std::string text;
        for (int b = 1; b <= blocks; ++b)
        {
            text += "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"" + std::to_string(b)
                    + "\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_IN DEF_ID=\"280018\"/><CN_IN DEF_ID=\"280018\" NU=\"1\"/>";
            for (int p = 0; p < points; ++p)
                text += "<CN_OUT DEF_ID=\"280018\" IO=\"1\"><CN_LNK DEF_ID=\"290015\" SRCID=\"" + std::to_string(b) + "\" SRCIDX=\""
                        + std::to_string(p) + "\" DSTID=\"1000\" DSTIDX=\"2\"/></CN_OUT>";
            text += "</COMPONENT>";
        }
        return envelope(1, schematicElement(text + addBlock(1000)));
    };
    const struct
    {
        const char* name;
        int blocks;
        int points;
    } cases[] = {
        { "one block of three points", 1, 3 },     { "one block of sixteen points", 1, 16 },
        { "one block of seventeen points", 1, 17 }, { "one block of 256 points", 1, 256 },
        { "three blocks of one point", 3, 1 },     { "seventeen blocks of one point", 17, 1 },
        { "300 blocks of one point", 300, 1 },     { "40 blocks of 40 points", 40, 40 },
    };
    const juce::File file = folder.child("points.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<LoggedLine> expected;
        int links = 0, points = 0;
        for (int b = 1; b <= c.blocks; ++b)
        {
            for (int p = 0; p < c.points; ++p, ++links, ++points)
            {
                if (links < 16)
                {
                    expected.push_back(errorLine("XLink::XreConnectLinks: Cannot get point. Error connecting inputs for destination object :1000"));
                    expected.push_back(errorLine("XIO::XreConnectIOLinks: Error reconnecting output link number:0"));
                }
                if (points < 16)
                    expected.push_back(errorLine("XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:"
                                                 + std::to_string(p)));
            }
            if (b <= 16)
                expected.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: Error connecting component ID:"
                                             + std::to_string(b) + " Component Name:"));
        }
        const auto counted = [&](int failed, const std::string& one, const std::string& many) {
            if (failed > 16)
                expected.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: " + std::to_string(failed - 16)
                                             + (failed == 17 ? one : many)));
        };
        counted(links, " more link could not be bound", " more links could not be bound");
        counted(points, " more point could not be bound", " more points could not be bound");
        counted(c.blocks, " more component could not be bound", " more components could not be bound");

        ASSERT_TRUE(file.replaceWithText(document(c.blocks, c.points)));
        for (int round = 0; round < 2; ++round)
        {
            auto loaded = makeSchematic();
            bool ok = true;
            EXPECT_EQ(capturedLog([&] { ok = loaded->XloadControlSchematicXML(file); }), expected) << "load " << round;
            EXPECT_FALSE(ok);
            // Every link stays on its point, unbound at its destination.
            for (int b = 1; b <= c.blocks; ++b)
            {
                auto* source = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(static_cast<unsigned short>(b)));
                ASSERT_NE(source, nullptr);
                ASSERT_EQ(source->XgetNumberOfOutputConnection(), c.points);
                for (int p = 0; p < c.points; ++p)
                    ASSERT_EQ(source->XgetOutputPoint(p)->XgetOutputLinks().size(), 1) << b << " " << p;
            }
        }
    }

    // Outside a load, a block whose points cannot bind their links logs every point.
    auto loaded = makeSchematic();
    ASSERT_TRUE(file.replaceWithText(document(1, 40)));
    capturedLog([&] { loaded->XloadControlSchematicXML(file); });
    auto* source = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(1));
    ASSERT_NE(source, nullptr);
    std::vector<LoggedLine> again;
    for (int p = 0; p < 40; ++p)
    {
        again.push_back(errorLine("XLink::XreConnectLinks: Cannot get point. Error connecting inputs for destination object :1000"));
        again.push_back(errorLine("XIO::XreConnectIOLinks: Error reconnecting output link number:0"));
        again.push_back(errorLine("XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:" + std::to_string(p)));
    }
    bool bound = true;
    EXPECT_EQ(capturedLog([&] { bound = source->XreConnectComponentLinks(); }), again);
    EXPECT_FALSE(bound);
}

// A point's duplicate links are removed as its block is read, each with its line: a file of a
// few hundred thousand equal links wrote as many lines. A load tells the first sixteen as ever
// and counts the others in one line; the first of equal links stays and binds.
TEST_F(ControlSchematicTest, ALoadTellsTheFirstSixteenDuplicateLinksItRemovesAndCountsTheOthers)
{
    // Blocks 1, 2, ... each hold `links` equal links from their output into input 0 of their
    // neighbour, block 101, 102, ...
    const auto blocks = [](int count, int links) {
        std::string text;
        for (int b = 1; b <= count; ++b)
        {
            text += "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"" + std::to_string(b)
                    + "\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_IN DEF_ID=\"280018\"/><CN_IN DEF_ID=\"280018\" NU=\"1\"/>"
                      "<CN_OUT DEF_ID=\"280018\" IO=\"1\">";
            for (int i = 0; i < links; ++i)
                text += "<CN_LNK DEF_ID=\"290015\" SRCID=\"" + std::to_string(b) + "\" DSTID=\"" + std::to_string(100 + b) + "\"/>";
            text += "</CN_OUT></COMPONENT>" + addBlock(100 + b);
        }
        return text;
    };
    const struct
    {
        const char* name;
        int blocks;
        int links;
    } cases[] = {
        { "three equal links", 1, 3 },         { "seventeen equal links", 1, 17 },    { "eighteen equal links", 1, 18 },
        { "3000 equal links", 1, 3000 },       { "40 blocks of two equal links", 40, 2 },
        { "20 blocks of 30 equal links", 20, 30 },
    };
    const LoggedLine removed = errorLine("XIO::XremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates");
    const juce::File file = folder.child("duplicates.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int duplicates = c.blocks * (c.links - 1);
        std::vector<LoggedLine> expected(static_cast<size_t>(std::min(duplicates, 16)), removed);
        if (duplicates == 17)
            expected.push_back(errorLine("XBaseContainer->XloadContainerXML: 1 more duplicate link removed"));
        else if (duplicates > 17)
            expected.push_back(errorLine("XBaseContainer->XloadContainerXML: " + std::to_string(duplicates - 16) + " more duplicate links removed"));

        ASSERT_TRUE(file.replaceWithText(envelope(1, schematicElement(blocks(c.blocks, c.links)))));
        for (int round = 0; round < 2; ++round)
        {
            auto loaded = makeSchematic();
            bool ok = false;
            EXPECT_EQ(capturedLog([&] { ok = loaded->XloadControlSchematicXML(file); }), expected) << "load " << round;
            EXPECT_TRUE(ok);
            for (int b = 1; b <= c.blocks; ++b)
            {
                auto* source = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(static_cast<unsigned short>(b)));
                auto* destination = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(static_cast<unsigned short>(100 + b)));
                ASSERT_NE(source, nullptr);
                ASSERT_NE(destination, nullptr);
                ASSERT_EQ(source->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
                EXPECT_EQ(destination->XgetInputPoint(0)->XgetInputLink(), source->XgetOutputPoint(0)->XgetOutputLinks()[0]);
            }
        }
    }

    // Outside a load, a block read on its own logs every duplicate it removes.
    auto alone = make<XCTLCompilableComponent>(800304);
    ASSERT_NE(alone, nullptr);
    const auto element = juce::parseXML(blocks(1, 40).substr(1, blocks(1, 40).find("</COMPONENT>") + 11));
    ASSERT_NE(element, nullptr);
    bool read = false;
    EXPECT_EQ(capturedLog([&] { read = alone->XloadXML(element.get()); }), std::vector<LoggedLine>(39, removed));
    EXPECT_TRUE(read);
    EXPECT_EQ(alone->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
}

// Each child added under a component ID another child holds logs two lines, and a file decides
// how many there are. A load tells the first sixteen children's lines as ever and counts the
// others in one line; every child is added all the same, found by its ID only as the first.
TEST_F(ControlSchematicTest, ALoadTellsTheFirstSixteenChildrenOfADuplicateCompIDAndCountsTheOthers)
{
    const juce::File file = folder.child("same-ids.xml");
    for (const int repeats : { 1, 3, 16, 17, 18, 1000 })
    {
        SCOPED_TRACE(repeats);
        // Block 7, then `repeats` more blocks of ID 7, then block 8.
        std::string blocks = addBlock(8);
        for (int i = 0; i <= repeats; ++i)
            blocks = addBlock(7) + blocks;
        std::vector<LoggedLine> expected;
        for (int i = 0; i < std::min(repeats, 16); ++i)
        {
            expected.push_back(errorLine("XBaseContainer::XaddChild: duplicate child compID. Cannot add to ID list :7"));
            expected.push_back(errorLine("XBaseContainer::XaddChild: duplicate child compID :7"));
        }
        if (repeats == 17)
            expected.push_back(errorLine("XBaseContainer->XloadContainerXML: 1 more child of a duplicate compID added"));
        else if (repeats > 17)
            expected.push_back(errorLine("XBaseContainer->XloadContainerXML: " + std::to_string(repeats - 16)
                                         + " more children of a duplicate compID added"));

        ASSERT_TRUE(file.replaceWithText(envelope(1, schematicElement(blocks))));
        for (int round = 0; round < 2; ++round)
        {
            auto loaded = makeSchematic();
            bool ok = false;
            EXPECT_EQ(capturedLog([&] { ok = loaded->XloadControlSchematicXML(file); }), expected) << "load " << round;
            EXPECT_TRUE(ok);
            ASSERT_EQ(loaded->XgetNumberOfChild(), repeats + 2);
            const auto children = loaded->XgetAllChildrenArray();
            for (int i = 0; i <= repeats; ++i)
                EXPECT_EQ(children[i]->XgetComponentID(), 7) << i;
            EXPECT_EQ(loaded->XgetChildComponent(7), children[0]);
            EXPECT_EQ(loaded->XgetChildComponent(8), children[repeats + 1]);
        }
    }

    // Outside a load, every child added under a held ID logs its two lines.
    auto schematic = makeSchematic();
    const auto lines = capturedLog([&] {
        for (int i = 0; i < 40; ++i)
        {
            auto block = make<XCTLCompilableComponent>(800304, schematic.get());
            ASSERT_NE(block, nullptr);
            block->XsetComponentID(7);
            schematic->XaddChild(block.release());
        }
    });
    std::vector<LoggedLine> again;
    for (int i = 1; i < 40; ++i)
    {
        again.push_back(errorLine("XBaseContainer::XaddChild: duplicate child compID. Cannot add to ID list :7"));
        again.push_back(errorLine("XBaseContainer::XaddChild: duplicate child compID :7"));
    }
    EXPECT_EQ(lines, again);
    EXPECT_EQ(schematic->XgetNumberOfChild(), 40);
}

// A Lua driver's document in a schematic holds its driver row, whose card lists split into
// entries of their own while it loads: the load reckons them before anything is built.
TEST_F(ControlSchematicTest, TheCardListsOfALuaDriverDocumentsRowCountTowardTheMemoryBound)
{
    const auto document = [](const std::string& slotTypes) {
        return "\n<COMPONENT DEF_ID=\"130026\" COMP_ID=\"3\"><DRIVER_DEF><DEFINITION ID=\"4500009\" NAME=\"First\" TYPE=\"2\" SLOT_TYPE=\""
               + slotTypes + "\"/></DRIVER_DEF><LUA_INTERFACE_DEF DEF_ID=\"130026\"/></COMPONENT>";
    };
    const auto load = [&](const std::string& body, std::vector<LoggedLine>& lines) {
        const juce::File file = juce::File(folder.path()).getChildFile("driver.xml");
        EXPECT_TRUE(file.replaceWithText(juce::String::fromUTF8(envelope(1, schematicElement(body)).c_str())));
        bool loaded = false;
        lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(file); });
        return loaded;
    };
    std::vector<LoggedLine> lines;

    // 400 KB of card names: each may join the choices of every slot at every rate.
    std::string many;
    for (int i = 0; i < 200 * 1000; ++i)
        many += "a ";
    EXPECT_FALSE(load(document(many), lines));
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(C_beyondTheMemoryBound) });
    EXPECT_TRUE(schematic->XgetAllChildrenArray().isEmpty());

    // A document of a few cards loads as it did, its row read.
    ASSERT_TRUE(load(document("CARD_A CARD_B"), lines));
    ASSERT_EQ(schematic->XgetNumberOfChild(), 1);
    auto* driver = dynamic_cast<XLuaDriverContainer*>(schematic->XgetAllChildrenArray()[0]);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->XgetDriverID(), 4500009u);
    EXPECT_EQ(driver->XgetDefinition().XgetAllAvailableIOCardTypeName(), "CARD_A CARD_B");
}

TEST_F(ControlSchematicTest, ComponentsOfOtherClassesAreReadAsTheirClasses)
{
    // The element path reads as the file does: what is no block is a child all the same, of
    // the class its DEF_ID names, and stays out of the processing.
    const auto element = parsed(schematicElement(addBlock(1) + otherObject(310001) + otherObject(130005)));
    bool loaded = false;
    const auto lines = capturedLog([&] { loaded = schematic->XloadXML(element.get()); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(lines.empty()) << lines.front();
    ASSERT_EQ(schematic->XgetNumberOfChild(), 3);
    EXPECT_EQ(schematic->XgetAllChildrenArray()[1]->XgetObjectID(), 310001);
    EXPECT_NE(dynamic_cast<XSchematicContainer*>(schematic->XgetAllChildrenArray()[2]), nullptr);
    juce::Array<XCTLCompilableComponent*> blocks;
    schematic->XgenerateSortedProcessingModules(blocks);
    EXPECT_EQ(blocks.size(), 1);
}

TEST_F(ControlSchematicTest, ALoadAddsItsBlocksToThoseHeldAndLeavesTheUndoHistory)
{
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    auto* extra = make<XCTLCompilableComponent>(800304, schematic.get()).release();
    schematic->XaddChild(extra);
    const int entries = schematic->XgetUndoEntryCount();
    ASSERT_GT(entries, 0);

    // Blocks 7 and 8, linked, beside the fixture's 1 to 5 and the block added (6).
    const juce::File file = folder.child("more.xml");
    ASSERT_TRUE(file.replaceWithText(envelope(1, schematicElement(addBlock(7, 8) + addBlock(8)))));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(file));
    std::vector<int> ids;
    for (auto* child : schematic->XgetAllChildrenArray())
        ids.push_back(child->XgetComponentID());
    EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    ASSERT_EQ(schematic->XgetChildComponent(6), extra);
    EXPECT_NE(linkInto(1, 0, 2, 0), nullptr);
    ASSERT_NE(linkInto(7, 0, 8, 0), nullptr);
    EXPECT_EQ(linkInto(7, 0, 8, 0)->XgetContainerComponent(), static_cast<XComponent*>(schematic.get()));
    EXPECT_EQ(block(7)->XgetAssociatedDeviceProjectID(), 0xFFFE);

    // The load recorded nothing, and the history before it still undoes the addition.
    ASSERT_EQ(schematic->XgetUndoEntryCount(), entries);
    schematic->XperformUndoAction();
    EXPECT_EQ(schematic->XgetChildComponent(6), nullptr);
    EXPECT_EQ(schematic->XgetNumberOfChild(), 7);
}

TEST_F(ControlSchematicTest, ALinkNamingAnotherBlockAsItsSourceIsTakenAwayBeforeItIsBound)
{
    // Bound to block 2, which does not hold it, such a link would still point at block 2 once
    // block 2 was removed, and removing block 1 then read the block gone. The load is refused
    // before any link is bound, in the control schematic as in any document; the blocks stay,
    // the link does not.
    const std::string holderByOutput = "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"1\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\">"
                                       "<CN_IN DEF_ID=\"280018\"/><CN_IN DEF_ID=\"280018\" NU=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\">"
                                       "<CN_LNK DEF_ID=\"290015\" SRCID=\"2\" DSTID=\"3\"/></CN_OUT></COMPONENT>";
    const auto inOutBlock = [](int id, const std::string& links) {
        return "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"" + std::to_string(id)
               + "\" NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\"><CN_INOUT DEF_ID=\"280018\" IO=\"2\">" + links
               + "</CN_INOUT><CN_IN DEF_ID=\"280018\" NU=\"1\"/><CN_OUT DEF_ID=\"280018\" IO=\"1\"/></COMPONENT>";
    };
    const struct
    {
        const char* name;
        std::string blocks;
        std::string line;
        std::vector<int> ids;
    } cases[] = {
        { "output link, its holder first", holderByOutput + addBlock(2) + addBlock(3),
          "Link from component 1 output 0 names component 2 as its source", { 1, 2, 3 } },
        { "output link, its holder last", addBlock(2) + addBlock(3) + holderByOutput,
          "Link from component 1 output 0 names component 2 as its source", { 2, 3, 1 } },
        { "in/out link", inOutBlock(1, "<CN_LNK DEF_ID=\"290015\" SRCID=\"2\" DSTID=\"3\"/>") + inOutBlock(2, "") + inOutBlock(3, ""),
          "Link from component 1 input 0 names component 2 as its source", { 1, 2, 3 } },
    };
    // The control schematic from its file, and any other document from its element.
    const auto loadSchematic = [&](const std::string& blocks, std::unique_ptr<XUndoableContainer>& loaded) {
        const juce::File file = folder.child("foreign.xml");
        EXPECT_TRUE(file.replaceWithText(envelope(1, schematicElement(blocks))));
        auto made = makeSchematic();
        const bool done = made->XloadControlSchematicXML(file);
        loaded = std::move(made);
        return done;
    };
    const auto loadDocument = [&](const std::string& blocks, std::unique_ptr<XUndoableContainer>& loaded) {
        auto made = make<XTestDocument>(C_testDocumentID);
        const auto element = parsed("<DOCUMENT>" + blocks + "</DOCUMENT>");
        const bool done = made->XloadXML(element.get());
        loaded = std::move(made);
        return done;
    };
    const struct
    {
        const char* name;
        std::function<bool(const std::string&, std::unique_ptr<XUndoableContainer>&)> load;
        std::string reader;
    } containers[] = { { "control schematic", loadSchematic, "XControlSchematicContainer::XloadContainerXML" },
                       { "document", loadDocument, "XBaseContainer->XloadContainerXML" } };

    for (const auto& container : containers)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(container.name) + ", " + c.name);
            std::unique_ptr<XUndoableContainer> loaded;
            bool done = true;
            const auto lines = capturedLog([&] { done = container.load(c.blocks, loaded); });
            ASSERT_NE(loaded, nullptr);
            EXPECT_FALSE(done);
            EXPECT_THAT(lines, ElementsAre(errorLine(container.reader + ": " + c.line)));
            std::vector<int> ids;
            for (auto* child : loaded->XgetAllChildrenArray())
                ids.push_back(child->XgetComponentID());
            EXPECT_EQ(ids, c.ids);

            for (const int id : c.ids)
            {
                auto* kept = dynamic_cast<XCTLCompilableComponent*>(loaded->XgetChildComponent(static_cast<unsigned short>(id)));
                ASSERT_NE(kept, nullptr);
                for (int i = 0; i < kept->XgetNumberOfOutputConnection(); ++i)
                    EXPECT_TRUE(kept->XgetOutputPoint(i)->XgetOutputLinks().isEmpty()) << id;
                for (int i = 0; i < kept->XgetNumberOfInputConnection(); ++i)
                {
                    const XIO* input = kept->XgetInputPoint(i);
                    EXPECT_EQ(input->XgetInputLink(), nullptr) << id;
                    EXPECT_TRUE(input->XgetInOutSourceLinks().isEmpty()) << id;
                    EXPECT_TRUE(input->XgetInOutDestLinks().isEmpty()) << id;
                }
            }

            // Removed in the order that read the block gone while the link was bound to it.
            loaded->XdisableUndo();
            loaded->XremoveChild(static_cast<unsigned short>(2));
            loaded->XremoveChild(static_cast<unsigned short>(1));
            EXPECT_EQ(loaded->XgetNumberOfChild(), 1);
        }
}

TEST_F(ControlSchematicTest, ADrawingOnALoadedSchematicBelongsToIt)
{
    // A label beside a block: it reports the schematic's device and is placed within the
    // schematic's bounds (it was left pointing at a document deleted after the load).
    const std::string label = "\n<COMPONENT DEF_ID=\"70010\" COMP_ID=\"20\" X=\"40\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"20\">\n</COMPONENT>";
    const juce::File file = folder.child("drawing.xml");
    ASSERT_TRUE(file.replaceWithText(envelope(1, schematicElement(addBlock(1) + label))));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(file));

    auto* drawing = dynamic_cast<XSizableComponent*>(schematic->XgetChildComponent(20));
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->XgetAssociatedDeviceProjectID(), 0xFFFE);
    ASSERT_GE(schematic->XgetContainerWidth(), 100 + 60);
    juce::var x(100);
    EXPECT_TRUE(drawing->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(3), x));
    EXPECT_EQ(drawing->XgetComponentX(), 100);
}

// ---- the schematic's own attributes -------------------------------------------------------------

struct DriverCase
{
    const char* attributes;
    std::vector<unsigned int> read;
    std::vector<unsigned int> listed;
};

TEST_F(ControlSchematicTest, InstalledDriversAndTheHighestBufferAreReadAsTheEngineNeedsThem)
{
    const DriverCase cases[] = {
        { "", {}, {} },
        { " INSTALLED_DRIVERS=\"12 7 12\"", { 12, 7, 12 }, { 12, 7 } },
        { " INSTALLED_DRIVERS=\"5  7\"", { 5, 0, 7 }, { 5, 0, 7 } },
        { " INSTALLED_DRIVERS=\"lua 3\"", { 0, 3 }, { 0, 3 } },
        { " INSTALLED_DRIVERS=\"\"", {}, {} },
        { " INSTALLED_DRIVERS=\" 8 \"", { 0, 8, 0 }, { 0, 8 } },
    };
    for (const auto& c : cases)
    {
        auto loaded = makeSchematic();
        const auto element = parsed(std::string("<CTL_SCHEMATIC DEF_ID=\"130022\"") + c.attributes + "/>");
        ASSERT_TRUE(loaded->XloadXML(element.get())) << c.attributes;
        EXPECT_EQ(loaded->XgetMaxIOBuffer(), 0) << c.attributes;
        const auto& list = loaded->XgetInstalledDriverList();
        EXPECT_EQ(std::vector<unsigned int>(list.begin(), list.end()), c.read) << c.attributes;
        juce::Array<unsigned int> ids;
        loaded->XgetListOfLocallyInstalledLuaDriverID(ids);
        EXPECT_EQ(std::vector<unsigned int>(ids.begin(), ids.end()), c.listed) << c.attributes;
    }
}

TEST_F(ControlSchematicTest, ThreeHundredThousandInstalledDriversAreListedOnceEachInTimeUpToTheBound)
{
    // The start lists the file's drivers once each, where each first stands, after those the
    // list held already. Each was looked up in the list so far: 300,000 took some 18 s. Then
    // the engine read a cache file for each, logged a line and kept a line of report for each
    // missing one: a file of 64 MiB could make it keep 2 GiB. It takes the first 1024.
    constexpr unsigned int C_drivers = 300000;
    constexpr int C_bound = XControlSchematicContainer::C_maxListedDrivers;
    std::string drivers;
    for (unsigned int id = 1; id <= C_drivers; ++id)
        drivers += std::to_string(id) + " " + std::to_string((id - 1) % 7 + 1) + " ";
    drivers += "7 " + std::to_string(C_drivers);
    auto loaded = makeSchematic();
    ASSERT_TRUE(loaded->XloadXML(parsed("<CTL_SCHEMATIC DEF_ID=\"130022\" INSTALLED_DRIVERS=\"" + drivers + "\"/>").get()));
    ASSERT_EQ(loaded->XgetInstalledDriverList().size(), 2 * static_cast<int>(C_drivers) + 2);

    juce::Array<unsigned int> ids { 5u, C_drivers + 1 };
    const auto start = std::chrono::steady_clock::now();
    const auto lines = capturedLog([&] { loaded->XgetListOfLocallyInstalledLuaDriverID(ids); });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    EXPECT_LT(took.count(), scaled(std::chrono::seconds(5)).count()) << "milliseconds";
    std::vector<unsigned int> expected { 5u, C_drivers + 1 };
    for (unsigned int id = 1; expected.size() < 2 + C_bound; ++id)
        if (id != 5)
            expected.push_back(id);
    EXPECT_EQ(std::vector<unsigned int>(ids.begin(), ids.end()), expected);
    EXPECT_THAT(lines, testing::ElementsAre(errorLine(
                           "XControlSchematicContainer::XgetListOfLocallyInstalledLuaDriverID: More than 1024 Lua drivers named, the others are left out")));

    // As many new drivers as the bound, repeated, are all listed, without a line.
    drivers.clear();
    for (int round = 0; round < 3; ++round)
        for (int id = 1; id <= C_bound; ++id)
            drivers += std::to_string(id) + " ";
    drivers += "5";
    ASSERT_TRUE(loaded->XloadXML(parsed("<CTL_SCHEMATIC DEF_ID=\"130022\" INSTALLED_DRIVERS=\"" + drivers + "\"/>").get()));
    juce::Array<unsigned int> all;
    const auto none = capturedLog([&] { loaded->XgetListOfLocallyInstalledLuaDriverID(all); });
    EXPECT_TRUE(none.empty()) << none.front();
    ASSERT_EQ(all.size(), C_bound);
    EXPECT_EQ(all.getFirst(), 1u);
    EXPECT_EQ(all.getLast(), static_cast<unsigned int>(C_bound));
}

// A peer's file may list any number of drivers: the list reads in memory of its own size (a
// string per entry would take some 180 MiB for the 4 Mi entries here).
TEST_F(ControlSchematicTest, ALongListOfInstalledDriversReadsInMemoryOfItsOwnSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    constexpr int C_entries = 4 * 1024 * 1024;
    std::string drivers;
    for (int i = 0; i < C_entries; ++i)
        drivers += "9 ";
    const auto element = parsed("<CTL_SCHEMATIC DEF_ID=\"130022\" INSTALLED_DRIVERS=\"" + drivers + "\"/>");
    drivers = std::string();
    auto loaded = makeSchematic();

    constexpr rlim_t C_room = 64 * 1024 * 1024;
    EXPECT_EQ(answerInChild([&] {
                  const rlim_t inUse = addressSpaceInUse();
                  const rlimit bounds { inUse + C_room, inUse + C_room };
                  if (inUse == 0 || setrlimit(RLIMIT_AS, &bounds) != 0 || ! loaded->XloadXML(element.get()))
                      return false;
                  const auto& list = loaded->XgetInstalledDriverList();
                  return list.size() == C_entries + 1 && list[0] == 9 && list[C_entries - 1] == 9 && list[C_entries] == 0;
              }),
              ChildOutcome::True);
}

TEST_F(ControlSchematicTest, TheHighestBufferIsAlwaysWrittenTheDriversOnlyWhenThereAreAny)
{
    const auto written = [this] {
        return writtenBy([this](juce::FileOutputStream* stream) { return schematic->XupdateXML(stream, true, false, false); }).text;
    };
    EXPECT_THAT(written(), testing::HasSubstr(" MAX_IO_BUF=\"0\">"));
    EXPECT_THAT(written(), testing::Not(testing::HasSubstr("INSTALLED_DRIVERS")));

    schematic->XsetMaxIOBuffer(17);
    schematic->XaddLocallyInstalledLuaDriverID(12);
    schematic->XaddLocallyInstalledLuaDriverID(7);
    schematic->XaddLocallyInstalledLuaDriverID(12);
    EXPECT_THAT(written(), testing::HasSubstr(" MAX_IO_BUF=\"17\" INSTALLED_DRIVERS=\"12 7\">"));
    schematic->XclearLocallyInstalledLuaDriverID();
    EXPECT_THAT(written(), testing::Not(testing::HasSubstr("INSTALLED_DRIVERS")));
}

TEST_F(ControlSchematicTest, PastesOnlyWithItsBitAndHasNoEditor)
{
    EXPECT_TRUE(schematic->XallowComponentPaste(256));
    EXPECT_TRUE(schematic->XallowComponentPaste(0xFFFF));
    EXPECT_FALSE(schematic->XallowComponentPaste(0xFEFF));

    OrvaneEditingPanelType type = OrvaneEditingPanelType_None;
    juce::Array<XBaseObject*> editors;
    bool created = true;
    const auto lines = capturedLog([&] { created = schematic->XcreateObjectEditor(schematic.get(), type, editors); });
    EXPECT_FALSE(created);
    EXPECT_EQ(static_cast<int>(type), 4);
    EXPECT_TRUE(editors.isEmpty());
    EXPECT_EQ(lines, refusedCreationLines(220017, { C_unknownIDText }));
}

// ---- the blocks' buffer numbers -------------------------------------------------------------------

TEST_F(ControlSchematicTest, OnlyTheFirst64PointsOfASideHaveBufferNumbers)
{
    // A script block with 70 logic inputs and one numeric output.
    const auto element = parsed(schematicElement(
        "\n<COMPONENT DEF_ID=\"800800\" COMP_ID=\"1\" NUM_IN_IO=\"70\" NUM_OUT_IO=\"1\" U_IN_17=\"70\" U_OUT_18=\"1\" "
        "DYNAMIC_ID=\"65535\" IN_BUF_0=\"5\" IN_BUF_63=\"6\" IN_BUF_64=\"7\" OUT_BUF_0=\"8\" OUT_BUF_1=\"9\"/>"));
    ASSERT_TRUE(schematic->XloadXML(element.get()));
    auto* script = block(1);
    ASSERT_EQ(script->XgetNumberOfInputConnection(), 70);
    EXPECT_EQ(script->XgetComponentDynamicModuleID(), 65535);
    EXPECT_EQ(script->XgetInputIOBuffer(0), 5);
    EXPECT_EQ(script->XgetInputIOBuffer(1), 0);
    EXPECT_EQ(script->XgetInputIOBuffer(63), 6);
    EXPECT_EQ(script->XgetInputIOBuffer(64), 0);
    EXPECT_EQ(script->XgetOutputIOBuffer(0), 8);
    // The block has one output: a second output's buffer in the file is not read.
    EXPECT_EQ(script->XgetOutputIOBuffer(1), 0);

    // Zeros and points from 64 on are not written.
    script->XsetInputIOBuffer(64, 11);
    const std::string text = writtenBy([&](juce::FileOutputStream* s) { return script->XupdateXML(s, true, false, false); }).text;
    EXPECT_THAT(text, testing::HasSubstr(" DYNAMIC_ID=\"65535\" IN_BUF_0=\"5\" IN_BUF_63=\"6\" OUT_BUF_0=\"8\">"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("IN_BUF_64")));
}

// The buffer numbers are read with the block's attributes, before its points: as many on each
// side as the element's "NUM_IN_IO" and "NUM_OUT_IO" give, whatever points follow.
TEST_F(ControlSchematicTest, BufferNumbersAreReadUpToThePointCountsTheElementGives)
{
    const auto add = [](int componentID, const std::string& counts, int points) {
        std::string text = "\n<COMPONENT DEF_ID=\"800304\" COMP_ID=\"" + std::to_string(componentID) + "\" " + counts
                           + " NUM_IN=\"2\" CH_OFFSET_DONE=\"TRUE\" IN_BUF_0=\"2\" IN_BUF_1=\"3\" IN_BUF_2=\"4\" OUT_BUF_0=\"5\">";
        for (int k = 0; k < points; ++k)
            text += "<CN_IN DEF_ID=\"280018\" NU=\"" + std::to_string(k) + "\"></CN_IN>";
        return text + "<CN_OUT DEF_ID=\"280018\" IO=\"1\"></CN_OUT></COMPONENT>";
    };
    const struct
    {
        const char* name;
        std::string counts;
        int points;
        std::vector<int> inputs; // buffers of inputs 0 to 2
        int output;
    } cases[] = {
        { "counts as the points", "NUM_IN_IO=\"2\" NUM_OUT_IO=\"1\"", 2, { 2, 3, 0 }, 5 },
        { "no counts", "", 2, { 0, 0, 0 }, 0 },
        { "no output count", "NUM_IN_IO=\"2\"", 2, { 2, 3, 0 }, 0 },
        { "fewer inputs counted than given", "NUM_IN_IO=\"1\" NUM_OUT_IO=\"1\"", 2, { 2, 0, 0 }, 5 },
        { "more inputs counted than given", "NUM_IN_IO=\"3\" NUM_OUT_IO=\"1\"", 2, { 2, 3, 4 }, 5 },
        { "a negative count", "NUM_IN_IO=\"-1\" NUM_OUT_IO=\"1\"", 2, { 0, 0, 0 }, 5 },
    };
    int id = 1;
    std::string blocks;
    for (const auto& c : cases)
        blocks += add(id++, c.counts, c.points);
    const auto element = parsed(schematicElement(blocks));
    ASSERT_TRUE(schematic->XloadXML(element.get()));
    id = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* sum = block(id++);
        ASSERT_NE(sum, nullptr);
        // The points read replace the counts.
        EXPECT_EQ(sum->XgetNumberOfInputConnection(), c.points);
        EXPECT_EQ((std::vector<int> { sum->XgetInputIOBuffer(0), sum->XgetInputIOBuffer(1), sum->XgetInputIOBuffer(2) }), c.inputs);
        EXPECT_EQ(sum->XgetOutputIOBuffer(0), c.output);
    }
}

TEST_F(ControlSchematicTest, ABufferNumberOutsideTheEnginesBuffersFailsValidation)
{
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    // "MAX_IO_BUF" 4: buffers 0 to 4.
    for (auto* child : schematic->XgetAllChildrenArray())
        EXPECT_TRUE(dynamic_cast<XCTLCompilableComponent*>(child)->XvalidateIOBuffer(schematic->XgetMaxIOBuffer() + 1));

    const struct
    {
        bool input;
        int buffer;
        std::string line;
    } cases[] = { { false, 5, "XCTLCompilableComponent::XvalidateIOBuffer : Invalid output buffer at point 1" },
                  { true, -1, "XCTLCompilableComponent::XvalidateIOBuffer : Invalid input buffer at point 1" } };
    for (const auto& c : cases)
    {
        auto* script = block(4);
        const int before = c.input ? script->XgetInputIOBuffer(1) : script->XgetOutputIOBuffer(1);
        c.input ? script->XsetInputIOBuffer(1, c.buffer) : script->XsetOutputIOBuffer(1, c.buffer);
        bool valid = true;
        const auto lines = capturedLog([&] { valid = script->XvalidateIOBuffer(schematic->XgetMaxIOBuffer() + 1); });
        EXPECT_FALSE(valid);
        EXPECT_THAT(lines, ElementsAre(errorLine(c.line)));
        c.input ? script->XsetInputIOBuffer(1, before) : script->XsetOutputIOBuffer(1, before);
    }
}

// ---- saving -------------------------------------------------------------------------------------------

/** A block whose element cannot be written. */
class XUnwritableBlock : public XCTLCompilableComponent
{
public:
    bool XupdateXML(juce::FileOutputStream*, bool, bool, bool) override { return false; }
};

constexpr OrvaneObjectID C_unwritableBlockID = 7100300;

TEST_F(ControlSchematicTest, TheSaveGoesThroughTheDevicePathAndReplacesTheTargetWhole)
{
    const ScopedEnv root("DRAVIK_ROOT", folder.path());
    const juce::File target(XgetDevicePath(XControlSchematicContainer::C_devicePath));
    ASSERT_TRUE(target.getParentDirectory().createDirectory());
    ASSERT_TRUE(target.replaceWithText("the old schematic"));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));

    juce::String hash;
    ASSERT_TRUE(schematic->XsaveControlSchematicXML(XControlSchematicContainer::C_devicePath, hash, true));
    EXPECT_EQ(readText(target), goldenText());
    EXPECT_EQ(hash.toStdString(), md5Of(target));
    EXPECT_FALSE(target.getSiblingFile(XControlSchematicContainer::C_temporaryFileName).exists());
    EXPECT_FALSE(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(XControlSchematicContainer::C_temporaryFileName)).exists());

    // What was saved there is what the engine loads on its next start.
    auto next = makeSchematic();
    ASSERT_TRUE(next->XloadControlSchematicXML(XControlSchematicContainer::C_devicePath));
    EXPECT_EQ(next->XgetNumberOfChild(), 5);
}

struct FailedSaveCase
{
    const char* name;
    std::string line;
};

class FailedSchematicSave : public ControlSchematicTest, public testing::WithParamInterface<FailedSaveCase>
{
protected:
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XUnwritableBlock>(C_unwritableBlockID, C_unwritableBlockID) };
};

TEST_P(FailedSchematicSave, LeavesTheOldFileUntouched)
{
    const std::string name = GetParam().name;
    ASSERT_TRUE(XObjectFactory::XaddRows(rows));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    const juce::File target = folder.child("ProjectControlSchematic.xml");
    const juce::File temporary(XSystemSetting::XgetInstance()->XgetSettingsFilePath(XControlSchematicContainer::C_temporaryFileName));

    if (name == "TemporaryFileBlocked")
    {
        ASSERT_TRUE(temporary.getChildFile("occupied").create());
        ASSERT_TRUE(target.replaceWithText("the old schematic"));
    }
    else if (name == "BlockCannotBeWritten")
    {
        ASSERT_TRUE(target.replaceWithText("the old schematic"));
        schematic->XaddChild(make<XUnwritableBlock>(C_unwritableBlockID, schematic.get()).release());
    }
    else // the target is a folder that a rename cannot replace
    {
        ASSERT_TRUE(target.getChildFile("the old schematic").create());
    }
    schematic->XsetModifiedState(true);

    juce::String hash = "stale";
    bool saved = true;
    const auto lines = capturedLog([&] { saved = save(target, hash); });
    XObjectFactory::XremoveRows(rows);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_THAT(lines, ElementsAre(errorLine("XControlSchematicContainer::XsaveControlSchematicXML: " + GetParam().line)));
    if (target.isDirectory())
        EXPECT_TRUE(target.getChildFile("the old schematic").existsAsFile());
    else
        EXPECT_EQ(readText(target), "the old schematic");
    // A failed save saved nothing: the schematic still has changes to save.
    EXPECT_TRUE(schematic->XisModified());
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSchematicSave,
                         testing::Values(FailedSaveCase { "TemporaryFileBlocked", "Error creating temp file" },
                                         FailedSaveCase { "BlockCannotBeWritten", "Error writing schematic XML" },
                                         FailedSaveCase { "TargetCannotBeReplaced", "Error copying temp file" }),
                         [](const testing::TestParamInfo<FailedSaveCase>& info) { return std::string(info.param.name); });

TEST_F(ControlSchematicTest, TheTemporaryFileIsWrittenInTheSettingsFolder)
{
    // The settings folder's temporary file is the one written: one that cannot be made there
    // fails the save, whatever the target's folder allows.
    const juce::File temporary(XSystemSetting::XgetInstance()->XgetSettingsFilePath(XControlSchematicContainer::C_temporaryFileName));
    ASSERT_NE(temporary.getParentDirectory(), folder.file());
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    const juce::File target = folder.child("out.xml");
    ASSERT_TRUE(temporary.createDirectory());
    juce::String hash;
    const auto lines = capturedLog([&] { EXPECT_FALSE(save(target, hash)); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XControlSchematicContainer::XsaveControlSchematicXML: Error creating temp file")));
    EXPECT_FALSE(target.exists());
    ASSERT_TRUE(temporary.deleteRecursively());

    ASSERT_TRUE(save(target, hash));
    EXPECT_EQ(readText(target), goldenText());
}

/** /dev/shm when it is memory, apart from the disk of the settings folder where a save writes
    its temporary file; else no folder. */
juce::File anotherFileSystem()
{
    const juce::File shm("/dev/shm");
    struct stat memory {}, settings {};
    const juce::File temporary(XSystemSetting::XgetInstance()->XgetSettingsFilePath(XControlSchematicContainer::C_temporaryFileName));
    if (! shm.isDirectory() || ::stat("/dev/shm", &memory) != 0
        || ::stat(temporary.getParentDirectory().getFullPathName().toRawUTF8(), &settings) != 0 || memory.st_dev == settings.st_dev)
        return {};
    return shm;
}

/** While alive, this process can open one file more than it holds, not two at once: every
    descriptor number below the limit but the lowest free one is taken. */
class OneMoreOpenFile
{
public:
    OneMoreOpenFile()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree >= 0)
            ::close(lowestFree);
        rlimit limited = saved;
        limited.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
        ::setrlimit(RLIMIT_NOFILE, &limited);
    }

    ~OneMoreOpenFile() { ::setrlimit(RLIMIT_NOFILE, &saved); }

    OneMoreOpenFile(const OneMoreOpenFile&) = delete;
    OneMoreOpenFile& operator=(const OneMoreOpenFile&) = delete;

private:
    rlimit saved {};
};

TEST_F(ControlSchematicTest, ATargetOnAnotherFileSystemIsReplacedWhole)
{
    // The file is copied beside the target and renamed over it there.
    const juce::File other = anotherFileSystem();
    if (other == juce::File())
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the settings folder's";
    const juce::File temporary(XSystemSetting::XgetInstance()->XgetSettingsFilePath(XControlSchematicContainer::C_temporaryFileName));
    const juce::File target = other.getNonexistentChildFile("ControlSchematic", ".xml");
    ASSERT_TRUE(target.replaceWithText("the old schematic"));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    juce::String hash;
    const bool saved = save(target, hash);
    const std::string text = readText(target);
    const bool besideLeft = target.getSiblingFile(XControlSchematicContainer::C_temporaryFileName).exists();
    target.deleteFile();
    EXPECT_TRUE(saved);
    EXPECT_EQ(text, goldenText());
    EXPECT_FALSE(besideLeft);
    EXPECT_FALSE(temporary.exists());
}

TEST_F(ControlSchematicTest, ACopyToAnotherFileSystemThatFailsLeavesTheOldTarget)
{
    // The temporary file is written and closed; its copy to the target's file system then
    // cannot open the file it copies into. The save fails and the old schematic stays: a move
    // that deletes the target before the copy is whole would leave no schematic at all.
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks of the address build need file descriptors (a pipe tests
    // whether memory can be read), which the one file left here does not give them.
    GTEST_SKIP() << "the address build's runtime needs descriptors of its own";
#endif
    const juce::File other = anotherFileSystem();
    if (other == juce::File())
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the settings folder's";
    const juce::File target = other.getNonexistentChildFile("ControlSchematic", ".xml");
    ASSERT_TRUE(target.replaceWithText("the old schematic"));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    juce::String hash = "stale";
    bool saved = true;
    {
        const OneMoreOpenFile one;
        saved = save(target, hash);
    }
    const std::string text = readText(target);
    const bool besideLeft = target.getSiblingFile(XControlSchematicContainer::C_temporaryFileName).exists();
    target.deleteFile();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_EQ(text, "the old schematic");
    EXPECT_FALSE(besideLeft);
}

TEST_F(ControlSchematicTest, ASaveWhoseLastFlushFailsLeavesTheTargetAsItWas)
{
    // The whole file fits the stream's buffer, so that everything is written by the flush
    // before the move: a limit of 0 fails the write, one of 100 bytes cuts it short. (The log
    // is not captured meanwhile: the capture is a file as well.)
    schematic->XaddChild(make<XCTLCompilableComponent>(800304, schematic.get()).release());
    const juce::File target = folder.child("out.xml");
    for (rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(target.replaceWithText("the saved schematic"));
        juce::String hash = "stale";
        bool saved = true;
        {
            const FileSizeLimit full(limit);
            saved = save(target, hash);
        }
        std::clearerr(stdout);
        std::cout.clear();
        EXPECT_FALSE(saved);
        EXPECT_TRUE(hash.isEmpty());
        EXPECT_EQ(readText(target), "the saved schematic");
        EXPECT_TRUE(schematic->XisModified());
    }

    // With room on the disk the same schematic is saved over the target.
    juce::String hash;
    ASSERT_TRUE(save(target, hash));
    EXPECT_THAT(readText(target), testing::HasSubstr("DEF_ID=\"800304\""));
}

// What a saving child found, one bit each beside C_reported, which only a child that ran the
// whole case sets: a child that a runtime ends on its own exits with 0 or a code of its own.
constexpr int C_saveAsked = 1;      // the save answered otherwise than the case asks
constexpr int C_hashGiven = 2;      // a failed save gave a hash
constexpr int C_otherLines = 4;     // a failed save logged other than its copy error
constexpr int C_changesLost = 8;    // a failed save cleared the changes still to save
constexpr int C_notOnDisk = 16;     // the new file was not synced before it took the target's name
constexpr int C_renameNotKept = 32; // the folder was not synced after the rename
constexpr int C_noFilter = 64;      // this system lets no process filter its own system calls
constexpr int C_reported = 128;

TEST_F(ControlSchematicTest, ASaveWhoseFileCannotReachTheDiskLeavesTheTargetAsItWas)
{
    // The file is written whole, but the disk does not take it: a target renamed to it could
    // be empty after a power cut. The save fails with its copy error and the old schematic
    // stays.
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    const juce::File target = folder.child("out.xml");
    ASSERT_TRUE(target.replaceWithText("the saved schematic"));
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    schematic->XsetModifiedState(true);

    const int found = exitCodeInChild([&] {
        if (! failEverySync())
            return C_noFilter;
        juce::String hash = "stale";
        bool saved = true;
        const auto lines = capturedLog([&] { saved = save(target, hash); });
        const std::vector<LoggedLine> copyError { errorLine("XControlSchematicContainer::XsaveControlSchematicXML: Error copying temp file") };
        return C_reported | (saved ? C_saveAsked : 0) | (hash.isEmpty() ? 0 : C_hashGiven) | (lines == copyError ? 0 : C_otherLines)
               | (schematic->XisModified() ? 0 : C_changesLost);
    });
    if (found == C_noFilter)
        GTEST_SKIP() << "this system lets no process filter its own system calls";
    ASSERT_TRUE(found >= 0 && (found & C_reported) != 0) << "the saving child did not run the case to its end: " << found;
    EXPECT_EQ(found & C_saveAsked, 0) << "the save reported success";
    EXPECT_EQ(found & C_hashGiven, 0);
    EXPECT_EQ(found & C_otherLines, 0);
    EXPECT_EQ(found & C_changesLost, 0);
    EXPECT_EQ(readText(target), "the saved schematic");
}

TEST_F(ControlSchematicTest, ASavedFileIsOnTheDiskBeforeItsRenameAndTheRenameAfterIt)
{
    // Every sync of the save is recorded: the new file is synced while the old one still has
    // the target's name, and the target's folder once the new one has it, whether the
    // temporary file itself is renamed or, on another file system, its copy beside the target.
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    for (const bool elsewhere : { false, true })
    {
        SCOPED_TRACE(elsewhere ? "on another file system" : "beside the settings folder");
        const juce::File other = anotherFileSystem();
        if (elsewhere && other == juce::File())
        {
            std::cout << "no second file system: /dev/shm is missing or on the settings folder's\n";
            continue;
        }
        const juce::File target = elsewhere ? other.getNonexistentChildFile("ControlSchematic", ".xml") : folder.child("out.xml");
        ASSERT_TRUE(target.replaceWithText("the saved schematic"));

        const int found = exitCodeInChild([&] {
            if (! recordEverySync(target))
                return C_noFilter;
            juce::String hash;
            const bool saved = save(target, hash);
            const SyncsOfTheWatchedFile seen = syncsOfTheWatchedFile();
            return C_reported | (saved ? 0 : C_saveAsked) | (seen.beforeItsRename ? 0 : C_notOnDisk)
                   | (seen.folderAfterItsRename ? 0 : C_renameNotKept);
        });
        const std::string text = readText(target);
        if (elsewhere)
            target.deleteFile();
        if (found == C_noFilter)
            GTEST_SKIP() << "this system lets no process filter its own system calls";
        ASSERT_TRUE(found >= 0 && (found & C_reported) != 0) << "the saving child did not run the case to its end: " << found;
        EXPECT_EQ(found & C_saveAsked, 0) << "the save failed";
        EXPECT_EQ(found & C_notOnDisk, 0) << "the new file was not synced before it took the target's name";
        EXPECT_EQ(found & C_renameNotKept, 0) << "the folder was not synced after the rename";
        EXPECT_EQ(text, goldenText());
    }
}

TEST_F(ControlSchematicTest, ACopyToAnotherFileSystemCutShortLeavesTheOldTarget)
{
    // The temporary file is written whole; its copy beside the target, on another file system,
    // has no room for its bytes, which the copy writes only when it closes its output and does
    // not check. The short copy never takes the target's name: the save fails and the old
    // schematic stays.
#if defined(__SANITIZE_ADDRESS__)
    // The runtime of the address build writes through descriptors of its own (a pipe tests
    // whether memory can be read), and the one whose writes fail here may be one of them.
    GTEST_SKIP() << "the address build's runtime writes through descriptors of its own";
#endif
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    const juce::File other = anotherFileSystem();
    if (other == juce::File())
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the settings folder's";
    ASSERT_TRUE(schematic->XloadControlSchematicXML(fixtureFile()));
    const juce::File target = other.getNonexistentChildFile("ControlSchematic", ".xml");
    ASSERT_TRUE(target.replaceWithText("the old schematic"));

    const int found = exitCodeInChild([&] {
        // The temporary file is written through the lowest free descriptor, closed, then read
        // through it again while the copy is written through the next one.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        if (lowestFree < 0 || ! failWritesTo(lowestFree + 1))
            return C_noFilter;
        juce::String hash = "stale";
        const bool saved = save(target, hash);
        return C_reported | (saved ? C_saveAsked : 0) | (hash.isEmpty() ? 0 : C_hashGiven);
    });
    const std::string text = readText(target);
    const bool besideLeft = target.getSiblingFile(XControlSchematicContainer::C_temporaryFileName).exists();
    target.deleteFile();
    if (found == C_noFilter)
        GTEST_SKIP() << "this system lets no process filter its own system calls";
    ASSERT_TRUE(found >= 0 && (found & C_reported) != 0) << "the saving child did not run the case to its end: " << found;
    EXPECT_EQ(found & C_saveAsked, 0) << "the save reported success";
    EXPECT_EQ(found & C_hashGiven, 0);
    EXPECT_EQ(text, "the old schematic");
    EXPECT_FALSE(besideLeft);
}

TEST_F(ControlSchematicTest, AFileBeyond64MiBIsRefusedUnread)
{
    // A whole schematic, then a hole up to one byte beyond the limit: the file is sparse and
    // costs no disk, and it is refused before a byte of it is read.
    constexpr size_t limit = 64 * 1024 * 1024;
    const std::string text = envelope(1, schematicElement(addBlock(1)));
    const juce::File file = folder.child("large.xml");
    const auto sparse = [&](size_t size) {
        std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out << text;
        out.seekp(static_cast<std::streamoff>(size - 1));
        out.put('\n');
        return out.good();
    };
    ASSERT_TRUE(sparse(limit + 1));
    ASSERT_EQ(file.getSize(), static_cast<juce::int64>(limit + 1));
    bool loaded = true;
    const long long before = bytesReadSoFar();
    const auto lines = capturedLog([&] { loaded = schematic->XloadControlSchematicXML(file); });
    const long long read = bytesReadSoFar() - before;
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XControlSchematicContainer::XloadControlSchematicXML: Schematic Node not found, Invalid XML file!")));
    EXPECT_LT(read, 1024 * 1024);
    EXPECT_EQ(schematic->XgetNumberOfChild(), 0);
}
} // namespace
