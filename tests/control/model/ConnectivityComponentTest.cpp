// Connectivity components: which child elements become points on which side, the old layout
// of module points ("IN"/"OUT"), the limit of 256 points per side on every path, Dante
// numbering, the connect operations' refusals and what a component writes.
#include "ConnectivityTestSupport.h"

#include "foundation/XLogger.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Blocks here are built from XML text or through the count setters, then judged through the public
// point getters. Of the test IDs, the fixture gives only C_testBlockID a definition, so the tests
// that need groups or the old layout use that ID. System boxes serve where plain points made by a
// setter are enough.
class ConnectivityComponentTest : public ConnectivityTest
{
protected:
    /** The element names of a side's points, as the component holds them. */
    static std::vector<std::string> pointTypes(const XConnectivityComponent& component, bool inputs)
    {
        // The name is put together from the point's type prefix and its behavior, not taken from
        // the element it was read from. A point of the wrong kind or the wrong behavior therefore
        // shows up as a different string.
        std::vector<std::string> names;
        const int count = inputs ? component.XgetNumberOfInputConnection() : component.XgetNumberOfOutputConnection();
        for (int i = 0; i < count; ++i)
        {
            const XIO* point = inputs ? component.XgetInputPoint(i) : component.XgetOutputPoint(i);
            names.push_back(XIO::XgetPointElementName(XIO::C_IOTypeElementPrefix[point->XgetPointType()], point->XgetPointBehavior())
                                .toStdString());
        }
        return names;
    }

    // The block is handed back even when the load fails, and `loaded` carries the result. It
    // stands outside any document, with component ID 1. The parsed element lives only until the
    // end of the load statement.
    template <class Block>
    std::unique_ptr<Block> read(OrvaneObjectID id, const std::string& attributes, const std::string& points, bool& loaded)
    {
        auto block = make<Block>(id);
        loaded = block->XloadXML(parsed(blockElement(id, 1, attributes, points)).get());
        return block;
    }
};

// The expected lists keep the order of the elements in the file and put INOUT points on the input
// side. Elements missing from the tables for their direction are skipped without failing the load.
// Of the control block's seven elements, LA_IN is skipped, four become inputs and two outputs. The
// DSP module skips PA_INOUT yet takes PA_IN, so each direction has its own table.
TEST_F(ConnectivityComponentTest, EachKindOfComponentReadsThePointElementsOfItsTables)
{
    struct Case
    {
        OrvaneObjectID id;
        std::vector<std::pair<std::string, int>> elements; // name and DEF_ID
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    } cases[] = {
        { C_testBlockID,
          { { "CL_IN", 280017 }, { "CB_INOUT", 280019 }, { "CL_OUT", 280017 }, { "CN_IN", 280018 }, { "CB_OUT", 280019 }, { "CN_IN", 280018 }, { "LA_IN", 280000 } },
          { "CL_IN", "CB_INOUT", "CN_IN", "CN_IN" },
          { "CL_OUT", "CB_OUT" } },
        { C_testSystemBoxID,
          { { "NC_IN", 280007 }, { "DD_IN", 280013 }, { "SUSB_IN", 280020 }, { "NC_OUT", 280007 }, { "DD_OUT", 280013 }, { "SUSB_OUT", 280020 }, { "DD_INOUT", 280013 } },
          { "NC_IN", "SUSB_IN" },
          { "NC_OUT", "SUSB_OUT" } },
        { C_testDSPModuleID,
          { { "PA_INOUT", 280014 }, { "SA_INOUT", 280004 }, { "PA_IN", 280014 }, { "LC_OUT", 280006 } },
          { "SA_INOUT", "PA_IN" },
          { "LC_OUT" } },
    };

    for (const auto& c : cases)
    {
        std::string points;
        for (const auto& [name, id] : c.elements)
        {
            // The direction is whatever follows the last underscore: "CB_INOUT" gives "INOUT" and
            // IO="2", "CL_OUT" gives "OUT" and IO="1", and "CL_IN" gets no IO attribute, as input
            // is the default.
            const std::string suffix = name.substr(name.rfind('_') + 1);
            const std::string behavior = suffix == "IN" ? "" : (suffix == "OUT" ? " IO=\"1\"" : " IO=\"2\"");
            points += pointElement(name, id, behavior);
        }
        // A point element without DEF_ID is no point.
        points += "\n<CL_IN/><SA_IN/>";

        bool loaded = false;
        std::unique_ptr<XConnectivityComponent> block;
        // NUM_IN_IO claims nine inputs while the elements yield four. The count must end up as the
        // number of points read, otherwise pointTypes would walk on to indices that hold no point.
        if (c.id == C_testBlockID)
            block = read<XTestControlBlock>(c.id, " NUM_IN_IO=\"9\" CH_OFFSET_DONE=\"TRUE\"", points, loaded);
        else if (c.id == C_testSystemBoxID)
            block = read<XTestSystemBox>(c.id, " CH_OFFSET_DONE=\"TRUE\"", points, loaded);
        else
            block = read<XTestDSPModule>(c.id, " CH_OFFSET_DONE=\"TRUE\"", points, loaded);

        ASSERT_TRUE(loaded) << c.id;
        EXPECT_EQ(pointTypes(*block, true), c.inputs) << c.id;
        EXPECT_EQ(pointTypes(*block, false), c.outputs) << c.id;
    }
}

TEST_F(ConnectivityComponentTest, APointIsOfTheClassItsDEF_IDNamesAndIsWrittenWhereItIsReadBack)
{
    // Another kind whose element the block reads is written under that kind's element; a
    // kind or a plain point whose element it does not read, under the element it came from
    // (written under its own, it would be missing from the next load). An element whose
    // DEF_ID names a class that is no point is left out with one line.
    struct Case
    {
        // The element as it stands in the file; its name and its DEF_ID may disagree, which is the
        // case under test.
        std::string element;
        OrvaneObjectID built; // 0: left out
        // The side the point must land on, used for the first load and again for the reload.
        bool input;
        // Only the start of the element, up to its DEF_ID, so that further attributes do not
        // matter to the comparison.
        std::string written;
    } cases[] = {
        { pointElement("CN_IN", 280018), 280018, true, "<CN_IN DEF_ID=\"280018\"" },
        { pointElement("CN_IN", 280017), 280017, true, "<CL_IN DEF_ID=\"280017\"" },
        { pointElement("CB_OUT", 280018, " IO=\"1\""), 280018, false, "<CN_OUT DEF_ID=\"280018\"" },
        { pointElement("CN_IN", 280004), 280004, true, "<CN_IN DEF_ID=\"280004\"" },
        { pointElement("CL_INOUT", 280000, " IO=\"2\""), 280000, true, "<CL_INOUT DEF_ID=\"280000\"" },
        { pointElement("CN_OUT", 80000, " PT=\"18\" IO=\"1\""), 80000, false, "<CN_OUT DEF_ID=\"80000\"" },
        { pointElement("CL_IN", 80000, " PT=\"18\""), 80000, true, "<CN_IN DEF_ID=\"80000\"" },
        { pointElement("CN_IN", 80002), 80002, true, "<CN_IN DEF_ID=\"80002\"" },
        { pointElement("CN_IN", 290015), 0, true, "" },
        { pointElement("CN_OUT", C_testOtherBlockID, " IO=\"1\""), 0, false, "" },
    };

    for (const auto& c : cases)
    {
        bool loaded = false;
        std::unique_ptr<XTestControlBlock> block;
        const auto lines = capturedLog([&] { block = read<XTestControlBlock>(C_testBlockID, " CH_OFFSET_DONE=\"TRUE\"", c.element, loaded); });
        // The load succeeds for the left-out elements too: a class that is no point costs that one
        // element, not the block.
        ASSERT_TRUE(loaded) << c.element;
        const int count = c.input ? block->XgetNumberOfInputConnection() : block->XgetNumberOfOutputConnection();
        if (c.built == 0)
        {
            // Both sides are added up, so a point that slipped onto the other side would be
            // noticed as well.
            EXPECT_EQ(block->XgetNumberOfInputConnection() + block->XgetNumberOfOutputConnection(), 0) << c.element;
            // The element text starts with a line break and "<", hence the offset 2. For CN_IN the
            // first space is at index 7, and 7 - 2 = 5 characters give the tag.
            const std::string tag = c.element.substr(2, c.element.find(' ') - 2);
            // The search text DEF_ID=" is 8 characters long, so the number starts right behind it;
            // std::stoi stops at the closing quote.
            const int id = std::stoi(c.element.substr(c.element.find("DEF_ID=\"") + 8));
            EXPECT_THAT(lines, ElementsAre(errorLine("XConnectivityComponent::XloadXML: " + tag + " of object ID " + std::to_string(id)
                                                     + " does not belong here, left out")))
                << c.element;
            continue;
        }
        // A name and DEF_ID that disagree are accepted silently as long as the class is a point.
        EXPECT_TRUE(lines.empty()) << c.element;
        ASSERT_EQ(count, 1) << c.element;
        const XIO* point = c.input ? block->XgetInputPoint(0) : block->XgetOutputPoint(0);
        EXPECT_EQ(point->XgetObjectID(), c.built) << c.element;

        const std::string text = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, true, false, false); }).text;
        EXPECT_THAT(text, testing::HasSubstr(c.written)) << c.element;

        // Read back: the same class on the same side, written the same.
        auto again = make<XTestControlBlock>(C_testBlockID);
        // The test block wraps its output in a COMPONENT element, so the text parses by itself and
        // can go straight into a second block.
        ASSERT_TRUE(again->XloadXML(parsed(text).get())) << text;
        ASSERT_EQ(c.input ? again->XgetNumberOfInputConnection() : again->XgetNumberOfOutputConnection(), 1) << text;
        EXPECT_EQ((c.input ? again->XgetInputPoint(0) : again->XgetOutputPoint(0))->XgetObjectID(), c.built) << text;
        // A second save must equal the first. If the element changed with each round, a point
        // could wander to an element the block does not read.
        EXPECT_EQ(writtenBy([&](juce::FileOutputStream* s) { return again->XupdateXML(s, true, false, false); }).text, text);
    }

    // An ID the factory builds nothing for fails the load.
    bool loaded = true;
    // Unlike 290015 above, which the factory can build but which is no point, this ID yields no
    // object at all. `loaded` starts as true, so the false can only come from this load.
    capturedLog([&] { read<XTestControlBlock>(C_testBlockID, " CH_OFFSET_DONE=\"TRUE\"", pointElement("CN_IN", 7777777), loaded); });
    EXPECT_FALSE(loaded);
}

TEST_F(ConnectivityComponentTest, AComponentWhosePointCannotBeWrittenReportsTheFailure)
{
    // Every write counts, the points' and their links' too; the document saving the block
    // learns of the failure.
    const std::string points = pointElement("CL_IN", 280017) + pointElement("CL_OUT", 280017, " IO=\"1\"",
                                                                             linkElement("CL_LNK", 290014, 1, 0, 2, 0)
                                                                                 + linkElement("CL_LNK", 290014, 1, 0, 3, 0));
    // The block is loaded through the document because both levels are tested below: the block's
    // own write, and the document's, which has to pass the block's failure on.
    ASSERT_TRUE(load(documentElement(blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"", points))));
    auto* made = block(1);
    ASSERT_NE(made, nullptr);
    // Both links must be there, or the writes below would not cover link elements. Their
    // destinations, components 2 and 3, are not in the document; the output point holds the links
    // all the same.
    ASSERT_EQ(made->XgetOutputPoint(0)->XgetOutputLinks().size(), 2);
    EXPECT_THAT(failuresReportedAsSuccess([&](juce::FileOutputStream* s) { return made->XupdateXML(s, true, false, false); }),
                testing::IsEmpty());
    EXPECT_THAT(failuresReportedAsSuccess([&](juce::FileOutputStream* s) { return document->XupdateXML(s, true, false, false); }),
                testing::IsEmpty());
}

TEST_F(ConnectivityComponentTest, DanteNetworkAudioPointsAreNumberedPerSide)
{
    // The network audio inputs sit at indices 1 and 3 between points of other kinds, so a number
    // taken from the point index would give 1 and 3 instead of 0 and 1. The output side must start
    // at 0 again.
    const std::string points = pointElement("SA_IN", 280004) + pointElement("NA_IN", 280002) + pointElement("SL_IN", 280005)
                               + pointElement("NA_IN", 280002) + pointElement("NA_OUT", 280002, " IO=\"1\"");
    bool loaded = false;
    auto box = read<XTestSystemBox>(C_testSystemBoxID, " CH_OFFSET_DONE=\"TRUE\"", points, loaded);
    ASSERT_TRUE(loaded);

    const auto danteIndex = [](XIO* point) { return dynamic_cast<XSystemNetworkAudioIO*>(point)->XgetPointDanteIndex(); };
    EXPECT_EQ(danteIndex(box->XgetInputPoint(1)), 0);
    EXPECT_EQ(danteIndex(box->XgetInputPoint(3)), 1);
    EXPECT_EQ(danteIndex(box->XgetOutputPoint(0)), 0);
}

TEST_F(ConnectivityComponentTest, AnOldModuleLoadsItsPointsIntoTheOnesItsDefinitionBuilds)
{
    // Two inputs and one output by definition; "IN"/"OUT" children carry labels and a link.
    const std::string points = "\n<IN LBL=\"First\"/><IN/><OUT IO=\"1\"><LNK DEF_ID=\"90000\" SRCID=\"1\" DSTID=\"5\"/></OUT>"
                               + pointElement("CL_IN", 280017); // a current-layout element is ignored
    bool loaded = false;
    // The old layout is given by NUM_IN and NUM_OUT, without the CH_OFFSET_DONE that the tests of
    // the current layout set. The fixture's definition has one input entry and one output entry;
    // with NUM_IN 2 the block is to have two inputs.
    auto block = read<XTestControlBlock>(C_testBlockID, " NUM_IN=\"2\" NUM_OUT=\"1\"", points, loaded);

    ASSERT_TRUE(loaded);
    // Still two and not three: the CL_IN element behind the old children must not add a point.
    ASSERT_EQ(block->XgetNumberOfInputConnection(), 2);
    EXPECT_EQ(block->XgetInputPoint(0)->XgetPointLabel(), "First");
    // The second IN element has no attributes, so the index comes from the point's place and not
    // from the file.
    EXPECT_EQ(block->XgetInputPoint(1)->XgetPointIndex(), 1);
    ASSERT_EQ(block->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    // The old link takes the kind of its point.
    EXPECT_EQ(block->XgetOutputPoint(0)->XgetOutputLinks()[0]->XgetObjectID(), 290014);
}

TEST_F(ConnectivityComponentTest, AnOldModuleWithMorePointsThanItsDefinitionIsRefused)
{
    // The numbers in the messages are zero-based: the third IN fails as #2, the second OUT as #1.
    // The middle case shows that too few points are refused as well, with the definition's 2 named
    // before the 1 read.
    struct Case
    {
        std::string points;
        std::string line;
    } cases[] = { { "\n<IN/><IN/><IN/>", "XConnectivityComponent::XloadXML: Error loading OLD Input point #2" },
                  { "\n<IN/>", "XConnectivityComponent::XloadXML: Number of IO IN points not match with definition 2 vs 1" },
                  { "\n<IN/><IN/><OUT/><OUT/>", "XConnectivityComponent::XloadXML: Error loading OLD Output point #1" } };

    for (const auto& c : cases)
    {
        bool loaded = true;
        std::unique_ptr<XTestControlBlock> block;
        const auto lines = capturedLog([&] { block = read<XTestControlBlock>(C_testBlockID, " NUM_IN=\"2\" NUM_OUT=\"1\"", c.points, loaded); });
        EXPECT_FALSE(loaded) << c.points;
        // Exactly one line is expected, so the load has to stop at the first error instead of
        // going on to report the other side.
        EXPECT_THAT(lines, ElementsAre(errorLine(c.line))) << c.points;
    }
}

TEST_F(ConnectivityComponentTest, AFileCannotGiveASideMoreThan256Points)
{
    std::string points;
    for (int i = 0; i < 257; ++i)
        points += pointElement("CN_IN", 280018);

    bool loaded = true;
    const auto lines = capturedLog([&] { read<XTestControlBlock>(C_testBlockID, " CH_OFFSET_DONE=\"TRUE\"", points, loaded); });

    EXPECT_FALSE(loaded);
    // The block has to refuse the whole load; cutting the side down to 256 and carrying on would
    // lose a point silently.
    EXPECT_THAT(lines, ElementsAre(errorLine("XConnectivityComponent::XloadXML: More than 256 input points, load refused")));

    // 256 are fine.
    points.erase(points.rfind("\n<CN_IN"));
    // The erase cut from the last opening tag to the end of the text, which takes away one whole
    // element and leaves 256. `loaded` is false from the load before, so this load has to set it.
    auto block = read<XTestControlBlock>(C_testBlockID, " CH_OFFSET_DONE=\"TRUE\"", points, loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(block->XgetNumberOfInputConnection(), 256);
}

TEST_F(ConnectivityComponentTest, TheCountsAreReadAsTheFileGivesThemUntilThePointsReplaceThem)
{
    // Read alone, the attributes give the counts as they stand; the label lists still stop at
    // the 256 points a side can have.
    auto box = make<XTestSystemBox>(C_testSystemBoxID);
    // Only attributes are read here and no points are built, so the count and the point list
    // disagree until something brings them together.
    ASSERT_TRUE(box->XloadXMLAttribute(parsed("<COMPONENT NUM_IN_IO=\"300\" NUM_OUT_IO=\"-4\"/>").get()));
    EXPECT_EQ(box->XgetNumberOfInputConnection(), 300);
    EXPECT_EQ(box->XgetNumberOfOutputConnection(), -4);
    juce::Array<const juce::String*> labels;
    box->XgetInputPointLabelList(0, labels);
    box->XgetOutputPointLabelList(0, labels);
    // The 300 inputs contribute 256 entries and the -4 outputs none, and both calls append to the
    // same array.
    EXPECT_EQ(labels.size(), 256);

    // A count read as negative grows from nothing.
    box->XsetNumberOfOutputConnection(3);
    EXPECT_EQ(box->XgetNumberOfOutputConnection(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(box->XgetOutputPoint(i), nullptr) << i;
}

TEST_F(ConnectivityComponentTest, ALabelListHasAnEntryForEveryIndexFromTheFirstAndNullWhereNoPointIs)
{
    auto box = make<XTestSystemBox>(C_testSystemBoxID);
    box->XsetNumberOfInputConnection(3);
    box->XsetNumberOfOutputConnection(2);
    // The expected values are addresses of the points' own label strings, so the comparison tells
    // which point an entry belongs to even though the labels are not set. The counts must be set
    // first, as that creates the points.
    const auto label = [&](bool inputs, int index) {
        return (inputs ? box->XgetInputPoint(index) : box->XgetOutputPoint(index))->XgetPointLabelPointer();
    };

    struct Case
    {
        bool inputs;
        int first;
        std::vector<const juce::String*> entries;
    } cases[] = {
        { true, -2, { nullptr, nullptr, label(true, 0), label(true, 1), label(true, 2) } },
        { true, 1, { label(true, 1), label(true, 2) } },
        { true, 3, {} },
        { false, -1, { nullptr, label(false, 0), label(false, 1) } },
    };

    for (const auto& c : cases)
    {
        // The entries are appended behind what the array holds.
        juce::Array<const juce::String*> labels;
        // The array holds pointers and owns nothing, so this string only has to outlive the checks
        // in this round.
        const juce::String before("before");
        labels.add(&before);
        if (c.inputs)
            box->XgetInputPointLabelList(c.first, labels);
        else
            box->XgetOutputPointLabelList(c.first, labels);

        std::vector<const juce::String*> entries(labels.begin(), labels.end());
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front(), &before);
        entries.erase(entries.begin());
        EXPECT_EQ(entries, c.entries) << (c.inputs ? "inputs from " : "outputs from ") << c.first;
    }
}

TEST_F(ConnectivityComponentTest, AGrowingSetterGivesNewPointsFromTheCountUpAndLetsThePointsHeldThereGo)
{
    // A count read alone can be lower than the points the list holds. Growing from it gives
    // every index from the count up a new plain point; the points the list held there go,
    // with the link that ended at one of them, and none is left behind.
    auto* source = addBlock(C_testBlockID, 1);
    ASSERT_TRUE(source->XsetNumberOfOutGroup(1));
    auto* box = addBlock(C_testBlockID, 2);
    box->XsetNumberOfInputConnection(5);
    // The link ends at input 2, which lies at or above the count of 2 read later, so its point is
    // among those that must go.
    ASSERT_NE(connect(source, 0, box, 2), nullptr);
    ASSERT_NE(box->XgetInputPoint(2)->XgetInputLink(), nullptr);

    DestroyedCounter destroyed;
    std::vector<XBaseObject*> held;
    for (int i = 0; i < 5; ++i)
    {
        // (The counter goes before the document: only the points that are to go tell it.)
        if (i >= 2)
            box->XgetInputPoint(i)->XaddComponentDestroyedListener(&destroyed);
        // The labels mark the old points, so that an empty label further down proves a point new.
        box->XgetInputPoint(i)->XsetPointBaseLabel("Held " + juce::String(i));
        held.push_back(box->XgetInputPoint(i));
    }

    // The count drops to 2 while the list still holds five points, because reading the attribute
    // alone leaves the list as it is.
    ASSERT_TRUE(box->XloadXMLAttribute(parsed("<COMPONENT NUM_IN_IO=\"2\"/>").get()));
    ASSERT_EQ(box->XgetNumberOfInputConnection(), 2);
    box->XsetNumberOfInputConnection(4);

    EXPECT_EQ(box->XgetNumberOfInputConnection(), 4);
    EXPECT_EQ(box->XgetInputPoint(0), held[0]);
    EXPECT_EQ(box->XgetInputPoint(1), held[1]);
    for (int i = 2; i < 4; ++i)
    {
        XIO* point = box->XgetInputPoint(i);
        ASSERT_NE(point, nullptr) << i;
        EXPECT_EQ(point->XgetObjectID(), 80000) << i;
        EXPECT_EQ(point->XgetPointLabel(), "") << i;
        EXPECT_EQ(point->XgetInputLink(), nullptr) << i;
    }
    EXPECT_EQ(box->XgetInputPoint(4), nullptr);
    // All three points from index 2 up must go, including index 4, which the new count of 4 does
    // not reach. The listener decides this, as a new point may get the memory of a deleted one and
    // comparing addresses with the current points would prove nothing. The held addresses are only
    // compared, never followed.
    EXPECT_THAT(destroyed.destroyed, testing::UnorderedElementsAre(held[2], held[3], held[4]));
    EXPECT_TRUE(source->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
    EXPECT_FALSE(source->XgetOutputPoint(0)->XisConnected());
}

TEST_F(ConnectivityComponentTest, APointASetterDropsLeavesNoLinkOfAnotherBlockAtIt)
{
    // Each call takes two component IDs in a row, so the calls with 1 and 3 use IDs 1 to 4 without
    // overlap in the one document. The checks inside are EXPECT, since ASSERT returns without a
    // value and cannot stand in a lambda that returns one.
    const auto pair = [this](unsigned short first) {
        std::pair<XTestControlBlock*, XTestControlBlock*> blocks { addBlock(C_testBlockID, first), addBlock(C_testBlockID, first + 1) };
        for (auto* block : { blocks.first, blocks.second })
        {
            EXPECT_TRUE(block->XsetNumberOfInGroup(1));
            EXPECT_TRUE(block->XsetNumberOfOutGroup(1));
        }
        return blocks;
    };
    // An input point dropped: the link that ended there leaves its source's list.
    auto [source, destination] = pair(1);
    ASSERT_NE(connect(source, 0, destination, 0), nullptr);
    destination->XsetNumberOfInputConnection(0);
    EXPECT_TRUE(source->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
    EXPECT_FALSE(source->XgetOutputPoint(0)->XisConnected());

    // An output point dropped: the point its link ended at holds no link any more.
    auto [writer, reader] = pair(3);
    ASSERT_NE(connect(writer, 0, reader, 0), nullptr);
    writer->XsetNumberOfOutputConnection(0);
    EXPECT_EQ(reader->XgetInputPoint(0)->XgetInputLink(), nullptr);
    EXPECT_FALSE(reader->XgetInputPoint(0)->XisConnected());
}

TEST_F(ConnectivityComponentTest, TheCountSettersStayWithinTheLimit)
{
    auto box = make<XTestSystemBox>(C_testSystemBoxID);
    // The level is shared by the whole program. It is raised so that the warning can be captured
    // and put back to XLOG_ERROR right after, since other tests expect exact lists of error lines
    // that extra warnings would break.
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    const auto lines = capturedLog([&] { box->XsetNumberOfInputConnection(300); });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;

    // (The new points' definition look-ups warn as well.)
    ASSERT_FALSE(lines.empty());
    // Only the first line is compared, which also requires the limit to be reported before the
    // points are made.
    EXPECT_EQ(lines.front(), (LoggedLine { "WARNING", "XConnectivityComponent->XsetNumberOfInputConnection: Trying to set "
                                                      "Number of Input to 300, set to max 256 instead!" }));
    EXPECT_EQ(box->XgetNumberOfInputConnection(), 256);
    EXPECT_NE(box->XgetInputPoint(255), nullptr);
    EXPECT_EQ(box->XgetInputPoint(256), nullptr);

    box->XsetNumberOfOutputConnection(5);
    DestroyedCounter destroyed;
    std::vector<XBaseObject*> dropped;
    // Shrinking from 5 to 2 must drop indices 2, 3 and 4, so the listener is added to just these.
    for (int i = 2; i < 5; ++i)
    {
        box->XgetOutputPoint(i)->XaddComponentDestroyedListener(&destroyed);
        dropped.push_back(box->XgetOutputPoint(i));
    }
    box->XsetNumberOfOutputConnection(2);
    // The order counts here: points go from the last index down, so index 4 comes first and index
    // 2 last.
    EXPECT_EQ(destroyed.destroyed, (std::vector<XBaseObject*> { dropped[2], dropped[1], dropped[0] }));
    EXPECT_EQ(box->XgetNumberOfOutputConnection(), 2);

    // A negative count set by a caller is ignored and the two points stay, unlike a negative count
    // read from a file, which is kept as given.
    capturedLog([&] { box->XsetNumberOfOutputConnection(-1); });
    EXPECT_EQ(box->XgetNumberOfOutputConnection(), 2);
    EXPECT_NE(box->XgetOutputPoint(1), nullptr);
}

TEST_F(ConnectivityComponentTest, ConnectingAPointThatIsNotThereIsRefused)
{
    auto box = make<XTestSystemBox>(C_testSystemBoxID);
    box->XsetNumberOfInputConnection(4);
    auto link = make<XLink>(90000);

    // Both results start as true, so the false values must come from the calls themselves.
    bool connected = true;
    bool disconnected = true;
    const auto lines = capturedLog([&] {
        // Index 7 lies beyond the four inputs, and output 0 does not exist because no output count
        // was set. Both calls must return false and log one error each.
        connected = box->XconnectInputPoint(7, link.get());
        disconnected = box->XdisconnectOutputPoint(0, link.get());
    });

    EXPECT_FALSE(connected);
    EXPECT_FALSE(disconnected);
    EXPECT_THAT(lines, ElementsAre(errorLine("XConnectivityComponent::XconnectInputPoint: Error conencting Input Point index:7 Available Points:4"),
                                   errorLine("XConnectivityComponent::XdisconnectOutputPoint: Error disconnecting Output Point index:0")));
}

TEST_F(ConnectivityComponentTest, AComponentWithoutPointsOrOffsetsWritesNoneOfTheirAttributes)
{
    auto box = make<XTestSystemBox>(C_testSystemBoxID);
    // The names are searched for in the whole written text, so none of them may appear anywhere in
    // it, not even with a zero value.
    const std::string text = writtenBy([&](juce::FileOutputStream* s) { return box->XupdateXML(s, true, false, false); }).text;
    for (const char* name : { "NUM_IN_IO", "NUM_OUT_IO", "CH_OFFSET_DONE", "IN_OFFSET", "OUT_OFFSET" })
        EXPECT_EQ(text.find(name), std::string::npos) << name;

    box->XsetNumberOfInputConnection(2);
    const std::string counted = writtenBy([&](juce::FileOutputStream* s) { return box->XupdateXML(s, true, false, false); }).text;
    // The space in front makes sure that the match is a whole attribute name and not the end of a
    // longer one.
    EXPECT_NE(counted.find(" NUM_IN_IO=\"2\""), std::string::npos);
}

TEST_F(ConnectivityComponentTest, TheBaseBuildsNoPointsFromADefinition)
{
    auto box = make<XTestSystemBox>(C_testSystemBoxID);
    bool built = true;
    // The qualified name turns off virtual dispatch, so the base class's own version runs even if
    // a derived class overrides it.
    const auto lines = capturedLog([&] { built = box->XConnectivityComponent::XreConstructIOPointsFromDefinition(); });
    EXPECT_FALSE(built);
    EXPECT_THAT(lines, ElementsAre(errorLine("XConnectivityComponent::XreConstructIOPointsFromDefinition: Function NOT IMPLEMENTED")));
}
} // namespace
