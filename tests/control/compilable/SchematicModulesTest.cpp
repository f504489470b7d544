// The DSP schematic over its modules: the JSON module list of definition-driven blocks, the
// preset and third-party operations over the system modules and the DSP modules.
#include "DSPFixtureLibrary.h"
#include "SchematicTestSupport.h"

#include "compilable/XAWDSPModuleComponent.h"
#include "model/XIO.h"
#include "model/XLink.h"
#include "definitions/XDSPModuleDefinition.h"
#include "identity/XUniqueName.h"

#include <gmock/gmock.h>

#include <chrono>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_awBlock = 2155;
constexpr OrvaneObjectID C_gain = 5;

class SchematicModulesTest : public SchematicTest
{
protected:
    SchematicModulesTest()
    {
        const auto element = parsed(R"(<DEFINITION ID="2155" NAME="AW_EQ" DESC="Parametric EQ" CHANNEL_PARAM="Channels"/>)");
        auto definition = std::make_unique<XAWDSPModuleDefinition>();
        EXPECT_EQ(definition->XloadXML(element.get()), 2155u);
        awDefinition = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DefinitionDrivenDSPModule, C_awBlock,
                                                          std::move(definition));
        schematic = makeSchematic(OrvaneDSPType_Dravik, 1);
    }

    bool loadJson(const std::string& text)
    {
        return schematic->XloadContainerAWJsonFromDataBuffer(reinterpret_cast<const unsigned char*>(text.data()),
                                                             static_cast<unsigned int>(text.size()));
    }

    XDSPCompilableComponent* gain()
    {
        auto* made = XBaseObject::XcreateObject(C_gain, dynamic_cast<XBaseObject*>(schematic.get()), nullptr);
        auto* block = dynamic_cast<XDSPCompilableComponent*>(made);
        EXPECT_NE(block, nullptr);
        if (block == nullptr)
        {
            delete made;
            return nullptr;
        }
        EXPECT_TRUE(block->XsetNumberOfInGroup(1));
        EXPECT_TRUE(block->XsetNumberOfOutGroup(1));
        schematic->XaddChild(block);
        return block;
    }

    /** A system module loaded into the schematic from its element. */
    void loadSystemModule()
    {
        const std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\"><SYS_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"3\"/></SYS_COMP>"
                                 "</SCHEMATIC></ORVANE>";
        std::string buffer(text);
        ASSERT_TRUE(schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(buffer.data()),
                                                               static_cast<unsigned int>(buffer.size())));
        ASSERT_NE(schematic->XgetSystemModule(), nullptr);
    }

    ScopedDSPFixtureLibrary library;
    std::unique_ptr<ScopedDefinition> awDefinition;
    std::unique_ptr<XSchematicContainer> schematic;
};

XAWDSPModuleComponent* awAt(XSchematicContainer& schematic, int index)
{
    return dynamic_cast<XAWDSPModuleComponent*>(schematic.XgetAllChildrenArray()[index]);
}
} // namespace

TEST_F(SchematicModulesTest, AJSONListBuildsItsModulesInARow)
{
    ASSERT_TRUE(loadJson(R"([{"mod_name":"EQ 1","classID":"86b","ctrlList":[{"ctrl_name":"Other","size":"4"},{"ctrl_name":"Channels","size":"a"}]},)"
                         R"({"classID":"86b"},)"
                         R"({"mod_name":"EQ 2","classID":"0x1086B","ctrlList":[{"ctrl_name":"Channels","size":"2"},{"ctrl_name":"Channels","size":"3"}]},)"
                         R"({"mod_name":"EQ 3","classID":"86b"}])"));

    ASSERT_EQ(schematic->XgetNumberOfChild(), 3);
    const struct
    {
        const char* name;
        int channels;
        int y;
    } expected[] = { { "EQ 1", 10, 10 }, { "EQ 2", 3, 80 }, { "EQ 3", 0, 150 } };

    for (int i = 0; i < 3; ++i)
    {
        auto* module = awAt(*schematic, i);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->XgetComponentName(), expected[i].name);
        EXPECT_EQ(module->XgetNumberOfChannel(), expected[i].channels);
        EXPECT_EQ(module->XgetComponentX(), 10);
        EXPECT_EQ(module->XgetComponentY(), expected[i].y);
        EXPECT_EQ(module->XgetComponentWidth(), 100);
        EXPECT_EQ(module->XgetComponentHeight(), 60);
    }

    // Not an array: nothing to add. Not JSON: false.
    EXPECT_TRUE(loadJson(R"({"mod_name":"x"})"));
    EXPECT_FALSE(loadJson("[{"));
    EXPECT_EQ(schematic->XgetNumberOfChild(), 3);
}

TEST_F(SchematicModulesTest, AJSONListBeyond64MiBIsRefusedUnread)
{
    // What follows the list in the buffer is ignored; the size alone refuses the larger one.
    const std::string list = R"([{"mod_name":"EQ 1","classID":"86b"}])";
    constexpr size_t limit = 64 * 1024 * 1024;
    const ZeroFilledBuffer over(list, limit + 1);
    ASSERT_NE(over.data(), nullptr);
    EXPECT_FALSE(schematic->XloadContainerAWJsonFromDataBuffer(over.data(), over.size()));
    EXPECT_EQ(schematic->XgetNumberOfChild(), 0);

    const ZeroFilledBuffer at(list, limit);
    ASSERT_NE(at.data(), nullptr);
    EXPECT_TRUE(schematic->XloadContainerAWJsonFromDataBuffer(at.data(), at.size()));
    EXPECT_EQ(schematic->XgetNumberOfChild(), 1);
}

namespace
{
/** A list of entries of 33 bytes each: "{"mod_name":"a","classID":"86b"}". */
std::string entriesList(int entries, const std::string& name = "a")
{
    std::string text = "[";
    for (int i = 0; i < entries; ++i)
        text += (i == 0 ? "" : ",") + std::string(R"({"mod_name":")") + name + R"(","classID":"86b"})";
    return text + "]";
}
} // namespace

TEST_F(SchematicModulesTest, AJSONListLoadsInTimeInProportionToItsEntries)
{
    // A device's list may hold as many entries as 64 MiB take: each one costs the load the
    // same, however many came before it. Four times the entries are timed against one time
    // them, each the best of three loads into a new schematic, so that a pause of the machine
    // does not count; a cost that grows with the modules already held takes some sixteen times.
    using Clock = std::chrono::steady_clock;
    constexpr int smaller = 4000;
    constexpr int larger = 4 * smaller;

    const auto bestLoad = [this](int entries) {
        const std::string text = entriesList(entries);
        auto best = Clock::duration::max();
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            auto into = makeSchematic(OrvaneDSPType_Dravik, 1);
            const auto begin = Clock::now();
            const bool loaded = into->XloadContainerAWJsonFromDataBuffer(reinterpret_cast<const unsigned char*>(text.data()),
                                                                         static_cast<unsigned int>(text.size()));
            best = std::min(best, Clock::now() - begin);
            EXPECT_TRUE(loaded);
            // What the load builds: every entry, in order, in a column.
            EXPECT_EQ(into->XgetNumberOfChild(), entries);
            if (into->XgetNumberOfChild() != entries)
                break;
            // The drawing reaches below the last module (its bottom plus the margin of 200).
            EXPECT_EQ(into->XgetContainerHeight(), 10 + 70 * (entries - 1) + 60 + 200);
            EXPECT_EQ(into->XgetContainerWidth(), 700);
            for (int index : { 0, entries - 1 })
            {
                auto* module = awAt(*into, index);
                EXPECT_NE(module, nullptr);
                if (module == nullptr)
                    continue;
                EXPECT_EQ(module->XgetComponentY(), 10 + 70 * index);
                // The schematic's names are unique: the repeated name takes a number.
                EXPECT_EQ(module->XgetComponentName(), index == 0 ? juce::String("a") : "a-" + juce::String(index));
            }
        }
        return best;
    };

    const auto small = bestLoad(smaller);
    const auto large = bestLoad(larger);
    const auto us = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
    EXPECT_LT(large.count(), 8 * std::max<Clock::rep>(small.count(), 1))
        << larger << " entries took " << us(large) << " us, " << smaller << " entries " << us(small) << " us";
}

TEST_F(SchematicModulesTest, AJSONListOfMoreModulesThanTheLoadBoundTakesIsRefusedUnbuilt)
{
    // Every entry builds a module: the entries are reckoned as modules before any is built,
    // against the bound of a schematic's load, and a list beyond it is refused with its line.
    // Entries without a class build nothing and are not reckoned.
    constexpr juce::int64 fitting = XCompilableLoadReckoning::C_maxLoadCost / XCompilableLoadReckoning::C_componentCost;
    const std::string beyond = entriesList(static_cast<int>(fitting) + 1);
    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = loadJson(beyond); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XSchematicContainer::XloadContainerAWJsonFromDataBuffer: Schematic not "
                                                         "loaded, its components would take more than 384 MiB") });
    EXPECT_EQ(schematic->XgetNumberOfChild(), 0);

    // The same count of entries of which one has no class fits, and builds the rest.
    std::string within = entriesList(static_cast<int>(fitting));
    within.insert(1, R"({"mod_name":"none"},)");
    EXPECT_TRUE(loadJson(within));
    EXPECT_EQ(schematic->XgetNumberOfChild(), static_cast<int>(fitting));
}

TEST_F(SchematicModulesTest, AJSONListStopsAtAnEntryThatIsNoDefinitionDrivenModuleAndKeepsTheModulesAddedBeforeIt)
{
    ASSERT_TRUE(loadJson(R"([{"mod_name":"kept","classID":"86b"}])"));

    // The second entry names a DSP block, not a definition-driven one: the load ends after the
    // first entry, which stays, without a line, and the entries after the bad one are not read.
    const char* const list = R"([{"mod_name":"A","classID":"86b"},{"mod_name":"B","classID":"5"},{"mod_name":"C","classID":"86b"}])";
    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = loadJson(list); });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(schematic->XgetNumberOfChild(), 2);
    auto* added = awAt(*schematic, 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->XgetComponentName(), "A");
    EXPECT_EQ(added->XgetComponentY(), 10);
    EXPECT_EQ(awAt(*schematic, 0)->XgetComponentName(), "kept");
}

TEST_F(SchematicModulesTest, AJSONListSetsTheChannelCountAsItsSizeReads)
{
    // The count builds no points: a size beyond the points of a block, or one that reads as
    // negative, is taken as it stands.
    bool loaded = false;
    const auto lines = capturedLog([&] {
        loaded = loadJson(R"([{"mod_name":"D","classID":"86b","ctrlList":[{"ctrl_name":"Channels","size":"101"}]},)"
                          R"({"mod_name":"E","classID":"86b","ctrlList":[{"ctrl_name":"Channels","size":"ffffffff"}]}])");
    });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(schematic->XgetNumberOfChild(), 2);
    EXPECT_EQ(awAt(*schematic, 0)->XgetNumberOfChannel(), 257);
    EXPECT_EQ(awAt(*schematic, 1)->XgetNumberOfChannel(), -1);
    EXPECT_EQ(awAt(*schematic, 1)->XgetComponentY(), 80);
}

TEST_F(SchematicModulesTest, TheSchematicStopsListeningToAModuleBeforeTheContainerLetsItGo)
{
    // The container may delete the module as it lets it go, so the schematic leaves the
    // module's listeners first. A container listener, told of the removal before the module
    // can be deleted, makes the module ask for new figures: the schematic no longer hears it
    // (were it listening, the block, which has no definition, would log that it has none).
    auto* module = addBlock(*schematic, "Going");
    ASSERT_NE(module, nullptr);
    const LoggedLine recalculated = errorLine("XDSPCompilableComponent::XcalculateModuleResource: Connot obtain module definition!");
    ASSERT_THAT(capturedLog([&] { module->xinvokeResourceChangedRequest(); }), testing::ElementsAre(recalculated));

    struct Watcher : XContainerListener
    {
        void XchildAddedHandler(XBaseObject*) override {}
        void XchildRemovedHandler(XBaseObject* child) override
        {
            if (auto* going = dynamic_cast<XDSPModuleComponent*>(child))
            {
                told = true;
                lines = capturedLog([&] { going->xinvokeResourceChangedRequest(); });
            }
        }
        void XcontainerSizeChangedHandler(int, int) override {}
        void XcontainerBackgroundChangedHandler(juce::String&, juce::String&) override {}
        void XundoStartedHandler() override {}
        void XundoFinishedHandler() override {}
        bool told = false;
        std::vector<LoggedLine> lines;
    } watcher;
    schematic->XaddChildRemovedListener(&watcher);
    schematic->XremoveChild(module);
    schematic->XremoveChildRemovedListener(&watcher);
    EXPECT_TRUE(watcher.told);
    EXPECT_TRUE(watcher.lines.empty()) << testing::PrintToString(watcher.lines);
    EXPECT_EQ(schematic->XgetNumberOfChild(), 0);
}

TEST_F(SchematicModulesTest, PresetOperationsGoOverSystemModulesThenDSPModules)
{
    loadSystemModule();
    auto* first = gain();
    auto* second = gain();
    ASSERT_NE(second, nullptr);

    EXPECT_FALSE(schematic->XhasPresetDefined(4));
    ASSERT_TRUE(schematic->XsetCurrentValueToPreset(4));
    EXPECT_TRUE(schematic->XgetSystemModule()->XhasPresetDefined(4));
    EXPECT_TRUE(second->XhasPresetDefined(4));
    ASSERT_TRUE(schematic->XcopyPresetValues(4, 6));
    EXPECT_TRUE(first->XhasPresetDefined(6));

    // A value by component ID: the system module answers for 3, a DSP module for its own.
    EXPECT_TRUE(schematic->XsetDataValueToPreset(6, 3, 0, 0, 0, 1, juce::var(-20)));
    juce::var value;
    EXPECT_TRUE(schematic->XgetSystemModule()->XgetPresetValue(6, 1 /* module type 0, channel 0, aux 0, parameter 1 */, value));
    EXPECT_EQ(static_cast<int>(value), -20);
    EXPECT_FALSE(schematic->XsetDataValueToPreset(6, 999, 0, 0, 0, 1, juce::var(1)));

    juce::Array<XModuleValue*> list;
    schematic->XfillSchematicPresetList(list, 6, "Rack");
    EXPECT_FALSE(list.isEmpty());

    ASSERT_TRUE(schematic->XremovePresetValues(4));
    EXPECT_FALSE(schematic->XhasPresetDefined(4));
    EXPECT_TRUE(schematic->XapplyOfflinePreset(6));
}

TEST_F(SchematicModulesTest, ThirdPartyNamesByComponentIDAndForAll)
{
    loadSystemModule();
    auto* block = gain();
    ASSERT_NE(block, nullptr);
    XUniqueName names;
    unsigned int count = 0;
    const int key = 1 /* module type 0, channel 0, aux 0, parameter 1 */;

    EXPECT_FALSE(schematic->Xhas3rdPartyConfigDefined());
    EXPECT_TRUE(schematic->Xset3rdPartyControlConfig(key, block->XgetComponentID(), "Lobby", names, count));
    EXPECT_TRUE(schematic->Xset3rdPartyControlConfig(key, 3, "System", names, count));
    EXPECT_FALSE(schematic->Xset3rdPartyControlConfig(key, 999, "Nowhere", names, count));
    EXPECT_TRUE(schematic->Xhas3rdPartyConfigDefined());

    unsigned int configs = 0;
    schematic->Xcheck3rdPartyControlConfigCount(configs);
    EXPECT_EQ(configs, 2u);

    XUniqueName rebuilt;
    schematic->Xregenerate3rdPartyControlNameChecker(rebuilt);
    EXPECT_TRUE(rebuilt.XisNameUsed("lobby"));
    EXPECT_TRUE(rebuilt.XisNameUsed("SYSTEM"));

    // Component 0 with -1: every config of every module, true even where a module has none.
    EXPECT_TRUE(schematic->Xremove3rdPartyControlConfig(-1, 0, names, count));
    EXPECT_FALSE(schematic->Xhas3rdPartyConfigDefined());
    EXPECT_FALSE(schematic->Xremove3rdPartyControlConfig(static_cast<unsigned short>(999), names, count));
}

TEST_F(SchematicModulesTest, ALoadAddsWhatItReadToWhatTheSchematicHoldsAndBindsItsLinksToIt)
{
    // A system module and a block the schematic holds; the file read next holds another block,
    // whose output feeds the block held, and no system module.
    loadSystemModule();
    auto* systemModule = schematic->XgetSystemModule();
    auto* kept = gain();
    ASSERT_NE(kept, nullptr);
    const int undoEntries = schematic->XgetUndoEntryCount();
    ASSERT_GT(undoEntries, 0);

    std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\" NUM_DSP_CORE=\"2\">"
                       "<COMPONENT DEF_ID=\"5\" COMP_ID=\"7\" NAME=\"added\" NUM_IN=\"1\" NUM_OUT=\"1\">"
                       "<LA_OUT DEF_ID=\"280000\" IO=\"1\"><LA_LNK DEF_ID=\"290000\" SRCID=\"7\" DSTID=\""
                       + std::to_string(kept->XgetComponentID()) + "\"/></LA_OUT></COMPONENT></SCHEMATIC></ORVANE>";
    ASSERT_TRUE(schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                           static_cast<unsigned int>(text.size())));

    ASSERT_EQ(schematic->XgetNumberOfChild(), 2);
    EXPECT_EQ(schematic->XgetAllChildrenArray()[0], dynamic_cast<XBaseObject*>(kept));
    auto* added = dynamic_cast<XDSPCompilableComponent*>(schematic->XgetChildComponent(7));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->XgetComponentName(), "added");
    EXPECT_EQ(added->XgetParent(), dynamic_cast<XBaseObject*>(schematic.get()));
    EXPECT_EQ(schematic->XgetNumberOfDSPCore(), 2u);
    EXPECT_EQ(schematic->XgetSystemModule(), systemModule);
    EXPECT_EQ(schematic->XgetUndoEntryCount(), undoEntries);

    ASSERT_EQ(added->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    EXPECT_EQ(kept->XgetInputPoint(0)->XgetInputLink(), added->XgetOutputPoint(0)->XgetOutputLinks()[0]);
}

// A device's schematic binds its links as the control schematic does: its load tells the first
// sixteen that cannot be bound and counts the others in one line.
TEST_F(SchematicModulesTest, ALoadTellsTheFirstSixteenLinksThatCannotBeBoundAndCountsTheOthers)
{
    // Block 7's output holds 40 links into inputs 1 to 40 of block 8, which has one input.
    std::string links;
    for (int i = 1; i <= 40; ++i)
        links += "<LA_LNK DEF_ID=\"290000\" SRCID=\"7\" DSTID=\"8\" DSTIDX=\"" + std::to_string(i) + "\"/>";
    std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\">"
                       "<COMPONENT DEF_ID=\"5\" COMP_ID=\"7\" NAME=\"feeds\" NUM_IN=\"1\" NUM_OUT=\"1\"><LA_OUT DEF_ID=\"280000\" IO=\"1\">"
                       + links + "</LA_OUT></COMPONENT><COMPONENT DEF_ID=\"5\" COMP_ID=\"8\" NAME=\"fed\" NUM_IN=\"1\" NUM_OUT=\"1\"/>"
                         "</SCHEMATIC></ORVANE>";
    for (int round = 0; round < 2; ++round)
    {
        auto loaded = makeSchematic(OrvaneDSPType_Dravik, 1);
        const auto lines = capturedLog([&] {
            EXPECT_FALSE(loaded->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                                 static_cast<unsigned int>(text.size())));
        });
        std::vector<LoggedLine> told;
        for (int i = 0; i < 16; ++i)
        {
            told.push_back(errorLine("XLink::XreConnectLinks: Cannot get point. Error connecting inputs for destination object :8"));
            told.push_back(errorLine("XIO::XreConnectIOLinks: Error reconnecting output link number:" + std::to_string(i)));
        }
        told.push_back(errorLine("XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:0"));
        told.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: Error connecting component ID:7 Component Name:feeds"));
        told.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: 24 more links could not be bound"));
        EXPECT_EQ(lines, told) << "load " << round;
        auto* feeds = dynamic_cast<XDSPCompilableComponent*>(loaded->XgetChildComponent(7));
        ASSERT_NE(feeds, nullptr);
        EXPECT_EQ(feeds->XgetOutputPoint(0)->XgetOutputLinks().size(), 40);
    }
}

// The other lines of a device's schematic load are bounded as the control schematic's are: the
// duplicate links its blocks' points remove, and the points and blocks whose links cannot be
// bound, each kind told sixteen times and the others counted in one line.
TEST_F(SchematicModulesTest, ALoadTellsTheFirstSixteenDuplicatesPointsAndBlocksOfFailedLinksAndCountsTheOthers)
{
    // Blocks 1, 2, ... hold two equal links from their output into input 1 of block 100, which
    // has one input: the second goes as a duplicate, the first cannot be bound.
    const auto document = [](int blocks) {
        std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\">";
        for (int b = 1; b <= blocks; ++b)
        {
            const std::string link = "<LA_LNK DEF_ID=\"290000\" SRCID=\"" + std::to_string(b) + "\" DSTID=\"100\" DSTIDX=\"1\"/>";
            text += "<COMPONENT DEF_ID=\"5\" COMP_ID=\"" + std::to_string(b) + "\" NAME=\"feeds" + std::to_string(b)
                    + "\" NUM_IN=\"1\" NUM_OUT=\"1\"><LA_OUT DEF_ID=\"280000\" IO=\"1\">" + link + link + "</LA_OUT></COMPONENT>";
        }
        return text + "<COMPONENT DEF_ID=\"5\" COMP_ID=\"100\" NAME=\"fed\" NUM_IN=\"1\" NUM_OUT=\"1\"/></SCHEMATIC></ORVANE>";
    };
    for (const int blocks : { 3, 17, 40 })
    {
        SCOPED_TRACE(blocks);
        std::string text = document(blocks);
        std::vector<LoggedLine> told(static_cast<size_t>(std::min(blocks, 16)),
                                     errorLine("XIO::XremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates"));
        const auto counted = [&](const std::string& who, const std::string& one, const std::string& many) {
            if (blocks > 16)
                told.push_back(errorLine(who + ": " + std::to_string(blocks - 16) + (blocks == 17 ? one : many)));
        };
        counted("XBaseContainer->XloadContainerXML", " more duplicate link removed", " more duplicate links removed");
        for (int b = 1; b <= std::min(blocks, 16); ++b)
        {
            told.push_back(errorLine("XLink::XreConnectLinks: Cannot get point. Error connecting inputs for destination object :100"));
            told.push_back(errorLine("XIO::XreConnectIOLinks: Error reconnecting output link number:0"));
            told.push_back(errorLine("XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:0"));
            told.push_back(errorLine("XBaseContainer::XreConnectChildComponentLinks: Error connecting component ID:" + std::to_string(b)
                                     + " Component Name:feeds" + std::to_string(b)));
        }
        counted("XBaseContainer::XreConnectChildComponentLinks", " more link could not be bound", " more links could not be bound");
        counted("XBaseContainer::XreConnectChildComponentLinks", " more point could not be bound", " more points could not be bound");
        counted("XBaseContainer::XreConnectChildComponentLinks", " more component could not be bound", " more components could not be bound");

        for (int round = 0; round < 2; ++round)
        {
            auto loaded = makeSchematic(OrvaneDSPType_Dravik, 1);
            const auto lines = capturedLog([&] {
                EXPECT_FALSE(loaded->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                                     static_cast<unsigned int>(text.size())));
            });
            EXPECT_EQ(lines, told) << "load " << round;
            for (int b = 1; b <= blocks; ++b)
            {
                auto* feeds = dynamic_cast<XDSPCompilableComponent*>(loaded->XgetChildComponent(static_cast<unsigned short>(b)));
                ASSERT_NE(feeds, nullptr);
                EXPECT_EQ(feeds->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
            }
        }
    }
}

// A device's schematic uploaded as a buffer is bounded as the control schematic is: the
// children added under a component ID another child holds are told sixteen times and the
// others counted in one line, and every one of them is added.
TEST_F(SchematicModulesTest, ALoadTellsTheFirstSixteenChildrenOfADuplicateCompIDAndCountsTheOthers)
{
    for (const int blocks : { 2, 17, 18, 500 })
    {
        SCOPED_TRACE(blocks);
        std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\">";
        for (int b = 1; b <= blocks; ++b)
            text += "<COMPONENT DEF_ID=\"5\" COMP_ID=\"9\" NAME=\"same" + std::to_string(b) + "\" NUM_IN=\"1\" NUM_OUT=\"1\"/>";
        text += "</SCHEMATIC></ORVANE>";
        const int repeats = blocks - 1;
        std::vector<LoggedLine> told;
        for (int i = 0; i < std::min(repeats, 16); ++i)
        {
            told.push_back(errorLine("XBaseContainer::XaddChild: duplicate child compID. Cannot add to ID list :9"));
            told.push_back(errorLine("XBaseContainer::XaddChild: duplicate child compID :9"));
        }
        if (repeats > 16)
            told.push_back(errorLine("XBaseContainer->XloadContainerXML: " + std::to_string(repeats - 16)
                                     + (repeats == 17 ? " more child of a duplicate compID added" : " more children of a duplicate compID added")));
        for (int round = 0; round < 2; ++round)
        {
            auto loaded = makeSchematic(OrvaneDSPType_Dravik, 1);
            bool ok = false;
            const auto lines = capturedLog([&] {
                ok = loaded->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                             static_cast<unsigned int>(text.size()));
            });
            EXPECT_EQ(lines, told) << "load " << round;
            EXPECT_TRUE(ok);
            EXPECT_EQ(loaded->XgetNumberOfChild(), blocks);
        }
    }
}

TEST_F(SchematicModulesTest, ABlocksLinkIntoASystemModuleALoadReplacesStaysWithTheBlock)
{
    // The schematic holds a system module (component 3). The file read next holds a block
    // whose output feeds component 3, and a system module element: the block's link finds the
    // module held when the block is read, and that module then gives way to the file's. The
    // link lets go of the module that went (nothing points at it any more) and stays with
    // the block as read, to be written back and found again.
    std::string first = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\"><SYS_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"3\" NAME=\"old\""
                        " NUM_IN=\"1\" NUM_OUT=\"1\"/></SYS_COMP></SCHEMATIC></ORVANE>";
    ASSERT_TRUE(schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(first.data()),
                                                           static_cast<unsigned int>(first.size())));
    ASSERT_NE(schematic->XgetSystemModule(), nullptr);
    ASSERT_NE(schematic->XgetSystemModule()->XgetInputPoint(0), nullptr);
    const int undoEntries = schematic->XgetUndoEntryCount();

    std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\">"
                       "<COMPONENT DEF_ID=\"5\" COMP_ID=\"7\" NAME=\"feeds\" NUM_IN=\"1\" NUM_OUT=\"1\">"
                       "<LA_OUT DEF_ID=\"280000\" IO=\"1\"><LA_LNK DEF_ID=\"290000\" SRCID=\"7\" DSTID=\"3\"/></LA_OUT></COMPONENT>"
                       "<SYS_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"3\" NAME=\"new\" NUM_IN=\"1\" NUM_OUT=\"1\"/></SYS_COMP></SCHEMATIC></ORVANE>";
    ASSERT_TRUE(schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                           static_cast<unsigned int>(text.size())));

    auto* system = schematic->XgetSystemModule();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->XgetComponentName(), "new");
    auto* feeds = dynamic_cast<XDSPCompilableComponent*>(schematic->XgetChildComponent(7));
    ASSERT_NE(feeds, nullptr);
    ASSERT_EQ(feeds->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    auto* link = dynamic_cast<XLink*>(feeds->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->XgetDestinationComponent(), nullptr);
    EXPECT_EQ(link->XgetDestCompID(), 3);
    EXPECT_EQ(schematic->XgetUndoEntryCount(), undoEntries);

    // Found again, at the module that took the place.
    ASSERT_TRUE(schematic->XreConnectChildComponentLinks());
    EXPECT_EQ(link->XgetDestinationComponent(), static_cast<XComponent*>(system));
    EXPECT_EQ(system->XgetInputPoint(0)->XgetInputLink(), link);

    // Taken away with its block, which asks the module at its end to let it go.
    schematic->XremoveChild(feeds);
    EXPECT_EQ(system->XgetInputPoint(0)->XgetInputLink(), nullptr);
}

TEST_F(SchematicModulesTest, ACloneIntoASchematicHoldingSystemModulesLeavesNoLinkAtTheOnesItReplaces)
{
    // The target holds a system module (component 3); the copied block's link into component
    // 3 finds it when the copies are bound, and then the copy of the source's system module
    // takes its place. The link lets go of the module that went.
    const auto load = [](XSchematicContainer& into, const std::string& body) {
        std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\">" + body + "</SCHEMATIC></ORVANE>";
        return into.XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
    };
    const std::string system = "<SYS_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"3\" NUM_IN=\"1\" NUM_OUT=\"1\"/></SYS_COMP>";
    ASSERT_TRUE(load(*schematic, "<COMPONENT DEF_ID=\"5\" COMP_ID=\"7\" NUM_IN=\"1\" NUM_OUT=\"1\"><LA_OUT DEF_ID=\"280000\" IO=\"1\">"
                                 "<LA_LNK DEF_ID=\"290000\" SRCID=\"7\" DSTID=\"3\"/></LA_OUT></COMPONENT>"
                                 + system));
    auto target = makeSchematic(OrvaneDSPType_Dravik, 1);
    ASSERT_TRUE(load(*target, system));
    ASSERT_NE(target->XgetSystemModule(), nullptr);

    ASSERT_TRUE(schematic->XcontainerClone(target.get()));
    auto* copied = dynamic_cast<XDSPCompilableComponent*>(target->XgetChildComponent(7));
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    auto* link = dynamic_cast<XLink*>(copied->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->XgetDestinationComponent(), nullptr);
    EXPECT_EQ(link->XgetDestCompID(), 3);
    ASSERT_NE(target->XgetSystemModule(), nullptr);
    EXPECT_EQ(target->XgetSystemModule()->XgetParent(), dynamic_cast<XBaseObject*>(target.get()));
}

TEST_F(SchematicModulesTest, AFileAskingForMorePointsThanABlockHoldsStopsAtThatBlock)
{
    auto* kept = gain();
    ASSERT_NE(kept, nullptr);
    std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"0\"><COMPONENT DEF_ID=\"5\" COMP_ID=\"7\" NUM_IN=\"2\"/>"
                       "<COMPONENT DEF_ID=\"5\" COMP_ID=\"8\" NUM_IN=\"300\"/></SCHEMATIC></ORVANE>";
    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
    });
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(lines.empty());
    // The file's attributes and the block before the refused one were read; that one is not.
    EXPECT_EQ(schematic->XgetDSPDeviceType(), OrvaneDSPType_Pellanor);
    ASSERT_EQ(schematic->XgetNumberOfChild(), 2);
    EXPECT_EQ(schematic->XgetAllChildrenArray()[0], dynamic_cast<XBaseObject*>(kept));
    EXPECT_EQ(schematic->XgetAllChildrenArray()[1]->XgetComponentID(), 7);
    EXPECT_EQ(schematic->XgetChildComponent(8), nullptr);
}

// The load reckons a block at a few kilobytes before anything is built, but a block lays out up
// to 256 points on each side from its counts and builds its values by walking its groups: a
// few bytes of file can take hundreds of kilobytes. Both are charged to the load once known, so
// that a document whose first reckoning fits is still refused at the block that passes the
// bound, with the bound's line; what was read before it stays. 380 nested schematics (reckoned
// at 1 MiB each) leave the blocks 4 MiB of the bound; the children are read before the system
// modules, so blocks among them stop before any nested one is reached.
struct ChargedCase
{
    const char* name;
    std::string body; // the elements before the nested schematics
    std::vector<std::string> extraLines;
    bool nestedRead; // the blocks are read after the children
};

void PrintTo(const ChargedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SchematicLoadCharges : public SchematicModulesTest, public testing::WithParamInterface<ChargedCase>
{
};

TEST_P(SchematicLoadCharges, RefuseTheBlockThatPassesTheBound)
{
    const ChargedCase& c = GetParam();
    std::string schematics;
    for (int i = 0; i < 380; ++i)
        schematics += "<COMPONENT DEF_ID=\"130005\"/>";
    std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\">" + c.body + schematics + "</SCHEMATIC></ORVANE>";

    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = schematic->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
    });
    EXPECT_FALSE(loaded);
    std::vector<LoggedLine> expected { errorLine("XSchematicContainer::XloadXML: Schematic not loaded, its components would take more than 384 MiB") };
    for (const auto& line : c.extraLines)
        expected.push_back(errorLine(line));
    EXPECT_EQ(lines, expected);
    int nested = 0;
    int blocks = 0;
    for (auto* child : schematic->XgetAllChildrenArray())
        ++(child->XgetObjectID() == 130005 ? nested : blocks);
    EXPECT_EQ(nested, c.nestedRead ? 380 : 0);
    // Some blocks fit before the bound, not all of them.
    if (! c.nestedRead)
    {
        EXPECT_GT(blocks, 0);
        EXPECT_LT(blocks, 40);
    }
}

std::string repeatedBlock(const std::string& element, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += element;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchematicLoadCharges,
    testing::Values(
        // A source without parameters: 256 outputs from NUM_OUT="128" (160 KB), no values.
        ChargedCase { "PointsOfBlocks", repeatedBlock("<COMPONENT DEF_ID=\"1\" NUM_OUT=\"128\"/>", 40), {}, false },
        // 16 inputs and 16 outputs (20 KB of points) and a walk of 17 x 16 x 10 values (510 KB).
        ChargedCase { "ValueWalksOfBlocks", repeatedBlock("<COMPONENT DEF_ID=\"5\" NUM_IN=\"16\" NUM_OUT=\"16\"/>", 40), {}, false },
        // Every element loaded into a system module lays out its points again.
        ChargedCase { "PointsOfASystemModule", "<SYS_COMP>" + repeatedBlock("<COMPONENT DEF_ID=\"1\" NUM_OUT=\"128\"/>", 40) + "</SYS_COMP>",
                      { "XSchematicContainer::XloadXML: Error loading in system module." }, true }),
    [](const testing::TestParamInfo<ChargedCase>& info) { return std::string(info.param.name); });
