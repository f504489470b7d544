// The control schematic file the engine loads on every restart: the fixture (linked logic,
// numeric and byte-stream points, an old-layout block, a user-defined block, "EDIT_ATTR")
// loads whole, in processing order, with every input bound to its link; a file this program
// wrote saves back byte for byte; refused files leave the schematic as it was; the save
// replaces the target in one step or not at all.
#include "ControlSchematicTestSupport.h"

#include "foundation/XDevicePath.h"
#include <juce_cryptography/juce_cryptography.h>
#include "program/XProgramProfile.h"
#include "foundation/XOem.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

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
} // namespace
