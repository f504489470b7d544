// IO points and links: their attributes, the rules a link must keep (one link per input, no
// link into an output, duplicates dropped, loops found), binding after a load, pasting, the
// undo of links, and who owns a link when a point lets it go (run under AddressSanitizer, a
// wrong owner shows as a leak or a use after free).
#include "ConnectivityTestSupport.h"

#include "foundation/XLogger.h"
#include "model/XLinkParticipants.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <set>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Fixture on top of ConnectivityTest, which supplies the document and the helpers the tests share:
// addBlock and connect build by hand, load and save go through text, block(id) looks a block up,
// and capturedLog returns what a call logged. The two pointers below are plain views of blocks
// held elsewhere. A test that loads a document afterwards fetches its blocks again with block(id)
// and leaves a and b alone.
class IOPointLinkTest : public ConnectivityTest
{
protected:
    /** Two logic blocks A (ID 1) and B (ID 2) with two groups each: two inputs, two outputs. */
    void twoBlocks()
    {
        // Both pointers are set before the first assertion. A failed ASSERT leaves only this
        // helper and the calling test goes on, so neither pointer may still be null at that point.
        a = addBlock(C_testBlockID, 1);
        b = addBlock(C_testBlockID, 2);
        // Two groups give the points 0 and 1 on each side of a block, so connect(a, 1, b, 0) joins
        // the second output of A to the first input of B.
        ASSERT_TRUE(a->XsetNumberOfInGroup(2));
        ASSERT_TRUE(a->XsetNumberOfOutGroup(2));
        ASSERT_TRUE(b->XsetNumberOfInGroup(2));
        ASSERT_TRUE(b->XsetNumberOfOutGroup(2));
    }

    // Null until twoBlocks() or the test itself assigns them. Tests that replace the document
    // assign them again, since the old blocks belong to the old document.
    XTestControlBlock* a = nullptr;
    XTestControlBlock* b = nullptr;
};

// ---- attributes ---------------------------------------------------------------------------------

TEST_F(IOPointLinkTest, APointWritesOnlyWhatDiffersFromItsDefaultsAndReadsItBack)
{
    // Behaviour input and point index 0 are set on purpose: they equal the defaults, so neither IO
    // nor NU may show up in the text.
    auto plain = make<XCtlLogicIO>(280017);
    plain->XsetBehavior(OrvaneIOBehavior_Input);
    plain->XsetPointTypeIndex(0);
    auto* base = static_cast<XIO*>(plain.get());
    // Type 17 is not 0, so PT is the only attribute besides DEF_ID.
    EXPECT_EQ(writtenBy([&](juce::FileOutputStream* s) { return base->XupdateXML(s, true, false, false); }).text,
              "\n<CL_IN DEF_ID=\"280017\" PT=\"17\"></CL_IN>");

    // Here each value differs from its default, so each one is written: group type output as GT 2,
    // group index 3 as GI, behaviour output as IO 1 and point index 4 as NU. The label holds the
    // characters XML must escape.
    auto point = make<XCtlNumericIO>(280018);
    point->XsetBehavior(OrvaneIOBehavior_Output);
    point->XsetPointLabel("A & <B>");
    point->XsetPointBaseLabel("Out");
    point->XsetGroupType(OrvaneIOGroupType_Output);
    point->XsetGroupIndex(3);
    point->XsetPointIndex(4);
    const std::string text =
        writtenBy([&](juce::FileOutputStream* s) { return point->XupdateXML(s, true, false, false); }).text;
    EXPECT_EQ(text, "\n<CN_OUT DEF_ID=\"280018\" LBL=\"A &amp; &lt;B&gt;\" BLBL=\"Out\" GT=\"2\" GI=\"3\" PT=\"18\" IO=\"1\" "
                    "NU=\"4\"></CN_OUT>");

    // A fresh point of the same definition, so whatever it holds afterwards was read from the
    // text. The label must come back unescaped, not as it stands in the file.
    auto back = make<XCtlNumericIO>(280018);
    ASSERT_TRUE(back->XloadXML(parsed(text).get()));
    EXPECT_EQ(back->XgetPointLabel(), "A & <B>");
    EXPECT_EQ(back->XgetPointBaseLabel(), "Out");
    EXPECT_EQ(back->XgetGroupType(), OrvaneIOGroupType_Output);
    EXPECT_EQ(back->XgetGroupIndex(), 3);
    EXPECT_EQ(back->XgetPointIndex(), 4);
    EXPECT_EQ(back->XgetPointBehavior(), OrvaneIOBehavior_Output);
}

TEST_F(IOPointLinkTest, AMissingTypeOrBehaviourKeepsWhatTheClassSet)
{
    // "PT" and "IO" are stored as read, the missing values 21 and 99 aside; the kind's element
    // and links stay the kind's.
    struct Case
    {
        // Added to a CB_IN element as it stands. An empty string leaves both attributes out, which
        // must give the same result as writing the two missing values.
        std::string attributes;
        int type;
        int behavior;
    } cases[] = { { "", 19, 0 }, { " PT=\"21\" IO=\"99\"", 19, 0 }, { " PT=\"18\" IO=\"2\"", 18, 2 } };

    // The third row reads type 18 and behaviour 2 into a point whose class set type 19. Both
    // values are taken over, yet the link ID stays 290016: it comes from the class and not from
    // the type just read.
    for (const auto& c : cases)
    {
        auto point = make<XCtlByteStreamIO>(280019);
        ASSERT_TRUE(point->XloadXML(parsed("<CB_IN DEF_ID=\"280019\"" + c.attributes + "/>").get()));
        EXPECT_EQ(point->XgetPointType(), c.type) << c.attributes;
        EXPECT_EQ(point->XgetPointBehavior(), c.behavior) << c.attributes;
        EXPECT_EQ(point->XgetLinkObjectID(), 290016) << c.attributes;
    }
}

TEST_F(IOPointLinkTest, ALabelOfBlanksIsEmptyAndAnEmptyLabelShowsTheBaseLabel)
{
    auto point = make<XIO>(80000);
    point->XsetPointBaseLabel("In");
    // Three blanks count as no label, so the getter falls back to the base label "In".
    point->XsetPointLabel("   ");
    EXPECT_EQ(point->XgetPointLabel(), "In");
    // Blanks around other characters are part of the label and are not trimmed. Only a label of
    // nothing but blanks counts as empty.
    point->XsetPointLabel(" a b ");
    EXPECT_EQ(point->XgetPointLabel(), " a b ");
}

// ---- the link rules ----------------------------------------------------------------------------------

TEST_F(IOPointLinkTest, AnInputTakesOneLink)
{
    twoBlocks();
    // Output 0 of A feeds input 1 of B. One link object stands for the connection, so the input
    // holds the very pointer that connect returned, and the link knows the blocks at both ends.
    XLink* first = connect(a, 0, b, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b->XgetInputPoint(1)->XgetInputLink(), first);
    EXPECT_EQ(first->XgetSourceComponent(), a);
    EXPECT_EQ(first->XgetDestinationComponent(), b);

    // Starts as null, like the result that is expected. What proves the refusal is the log and the
    // state of both points checked below.
    XLink* second = nullptr;
    const auto lines = capturedLog([&] { second = connect(a, 1, b, 1); });

    EXPECT_EQ(second, nullptr);
    // The refusal passes through three levels, innermost first: the input point that is taken, the
    // link that could not bind to block 2, and the creation of the new link, which is given up.
    EXPECT_THAT(lines, ElementsAre(errorLine("XIO::XaddInputLink: Input alrady connected, cannot add link: 1"),
                                   errorLine("XLink::XreConnectLinks: Error connecting inputs for destination object :2"),
                                   errorLine("XLink::XinitializeNewLink: Error connecting link! Abourt link add")));
    // The refusal must leave no trace: the input still holds the first link, and output 1 of A
    // does not list the link that could not be bound.
    EXPECT_EQ(b->XgetInputPoint(1)->XgetInputLink(), first);
    EXPECT_TRUE(a->XgetOutputPoint(1)->XgetOutputLinks().isEmpty());
    // The same link again is taken.
    EXPECT_TRUE(b->XgetInputPoint(1)->XaddInputLink(first));
}

TEST_F(IOPointLinkTest, AnOutputTakesALinkObjectOnce)
{
    twoBlocks();
    XLink* link = connect(a, 0, b, 0);
    ASSERT_NE(link, nullptr);
    XIO* output = a->XgetOutputPoint(0);

    bool added = false;
    // The repeat is reported as a warning, so the level is changed for this one call. It is a
    // static shared by all tests and must be set back. No ASSERT may stand in between, because its
    // early return would skip that.
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    const auto lines = capturedLog([&] { added = output->XaddOutputLink(link); });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;

    // True means that the point holds the link, not that the list changed. The size of 1 below
    // shows that nothing was listed twice.
    EXPECT_TRUE(added);
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XIO::XaddOutputLink: IO point already has the link added to point: 0" }));
    EXPECT_EQ(output->XgetOutputLinks().size(), 1);
}

TEST_F(IOPointLinkTest, AnInputLetsGoTheLinkItHoldsAndNoLinkWhenItHoldsNone)
{
    twoBlocks();
    XLink* link = connect(a, 0, b, 0);
    ASSERT_NE(link, nullptr);
    XIO* held = b->XgetInputPoint(0);
    XIO* empty = b->XgetInputPoint(1);
    // The message lacks the point index; the rows below append it, "1" for the empty input and "0"
    // for the held one.
    const LoggedLine refused { "WARNING", "XIO::XremoveInputLink: Cannot remove input link for point : " };

    // The rows run in order on the same two points and build on each other. The last one takes the
    // link out of the held input, so the row that asks this input to let go of null has to come
    // before it.
    const struct
    {
        const char* name;
        XIO* point;
        XComponent* removed;
        bool result;
        std::vector<LoggedLine> lines;
    } cases[] = {
        { "noLinkFromAnEmptyInput", empty, nullptr, true, {} },
        { "aLinkItDoesNotHold", empty, link, false, { { refused.level, refused.message + "1" } } },
        { "noLinkFromAHeldInput", held, nullptr, false, { { refused.level, refused.message + "0" } } },
        { "theLinkItHolds", held, link, true, {} },
    };
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected result, so the check passes only if the call
        // really delivered it.
        bool removed = ! c.result;
        const auto lines = capturedLog([&] { removed = c.point->XremoveInputLink(c.removed); });
        EXPECT_EQ(removed, c.result) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        // After a success the input is empty in both cases. After a refusal it is as before: the
        // held input keeps its link, the empty one stays null.
        EXPECT_EQ(c.point->XgetInputLink(), c.result ? nullptr : (c.point == held ? link : nullptr)) << c.name;
        EXPECT_EQ(c.point->XisConnected(), c.point->XgetInputLink() != nullptr) << c.name;
    }
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
}

TEST_F(IOPointLinkTest, ALinkIntoAnOutputPointIsRefused)
{
    // Block 1's output 0 links to block 2's input 0. The parameter is put into the element of that
    // input: IO 1 makes it read as an output, an empty string leaves it an input.
    const auto text = [](const char* inputBehaviour) {
        return documentElement(
            blockElement(C_testBlockID, 1, " NUM_IN=\"1\" NUM_OUT=\"1\" CH_OFFSET_DONE=\"TRUE\"",
                         pointElement("CL_IN", 280017) + pointElement("CL_OUT", 280017, " IO=\"1\"", linkElement("CL_LNK", 290014, 1, 0, 2, 0)))
            + blockElement(C_testBlockID, 2, " NUM_IN=\"1\" NUM_OUT=\"1\" CH_OFFSET_DONE=\"TRUE\"",
                           pointElement("CL_IN", 280017, inputBehaviour) + pointElement("CL_OUT", 280017, " IO=\"1\"")));
    };

    // Block 2's file claims its first input is an output. Its points were laid out already,
    // so nothing replaces the point: it keeps the behaviour it read and the link from block 1
    // cannot end at it, which refuses the document.
    bool loaded = true;
    auto lines = capturedLog([&] { loaded = load(text(" IO=\"1\"")); });
    EXPECT_FALSE(loaded);
    // The failure is reported once at each level on its way up: the link, the output point that
    // holds it, the component and the container. The load returns false because the lowest step
    // failed.
    EXPECT_THAT(lines, ElementsAre(errorLine("XLink::XreConnectLinks: Invlid type. Error connecting inputs for destination object :2"),
                                   errorLine("XIO::XreConnectIOLinks: Error reconnecting output link number:0"),
                                   errorLine("XConnectivityComponent::XreConnectComponentLinks: Error conencting Output Point index:0"),
                                   errorLine("XBaseContainer::XreConnectChildComponentLinks: Error connecting component ID:1 Component Name:")));

    // Read as an input, the point takes the link; once it has become an output it takes none.
    ASSERT_TRUE(load(text("")));
    // The same document without the IO attribute loads, and the link found at the input is the one
    // that is bound again below.
    XIO* input = block(2)->XgetInputPoint(0);
    ASSERT_EQ(input->XgetPointBehavior(), OrvaneIOBehavior_Input);
    auto* link = dynamic_cast<XLink*>(input->XgetInputLink());
    ASSERT_NE(link, nullptr);

    // Only the behaviour changes; the input still holds the link. XreConnectLinks is called on the
    // link itself, so just its own line is logged and not those of the levels above it.
    input->XsetBehavior(OrvaneIOBehavior_Output);
    bool bound = true;
    lines = capturedLog([&] { bound = link->XreConnectLinks(); });
    EXPECT_FALSE(bound);
    EXPECT_THAT(lines, ElementsAre(errorLine("XLink::XreConnectLinks: Invlid type. Error connecting inputs for destination object :2")));
    // Set back so that the point is an input again, in step with the link it holds, when the
    // document is taken down.
    input->XsetBehavior(OrvaneIOBehavior_Input);
}

TEST_F(IOPointLinkTest, EqualLinksOfAnOutputAreDroppedWhenItIsRead)
{
    // The arguments after the element name and the definition ID are source ID, source index,
    // destination ID and destination index. The two links differ in the destination block alone.
    const std::string link = linkElement("CL_LNK", 290014, 1, 0, 2, 0);
    const std::string other = linkElement("CL_LNK", 290014, 1, 0, 3, 0);
    // The block stands alone, and no blocks 2 and 3 exist. Repeats are found by comparing the
    // numbers the links carry, so no destination has to be there.
    auto block = make<XTestControlBlock>(C_testBlockID);
    block->XsetComponentID(1);

    bool loaded = false;
    const auto lines = capturedLog([&] {
        // The list read is link, other, link, link. Positions 0 and 1 stay, positions 2 and 3
        // repeat position 0 and go, which gives two links and two log lines.
        loaded = block->XloadXML(parsed(blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                                     pointElement("CL_OUT", 280017, " IO=\"1\"", link + other + link + link)))
                                     .get());
    });

    ASSERT_TRUE(loaded);
    const auto& links = block->XgetOutputPoint(0)->XgetOutputLinks();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(dynamic_cast<XLink*>(links[0])->XgetDestCompID(), 2);
    EXPECT_EQ(dynamic_cast<XLink*>(links[1])->XgetDestCompID(), 3);
    const LoggedLine removed = errorLine("XIO::XremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates");
    EXPECT_THAT(lines, ElementsAre(removed, removed));
}

TEST_F(IOPointLinkTest, DuplicateLinksGoInTheOrderOfTheFirstLinksTheyRepeatAndTheFirstOfEachStays)
{
    // The links of one output point in list order, by their ends (source ID and index,
    // destination ID and index); positions of the links that stay, in order, and of those let
    // go, in the order they go.
    const struct
    {
        const char* name;
        // IDs and indexes are compared as full numbers. The rows therefore include the largest ID
        // of 16 bits, the largest int and negative indexes.
        std::vector<std::array<int, 4>> ends;
        std::vector<int> kept;
        // The order goes by the first link of each set and not by position. In "two sets
        // interleaved" the positions 0, 2 and 5 are equal, and so are 1 and 4. The repeats of 0 go
        // first, then that of 1, so the order is 2, 5, 4.
        std::vector<int> removed;
    } cases[] = {
        { "none equal", { { 1, 0, 2, 0 }, { 1, 0, 3, 0 }, { 1, 0, 2, 1 } }, { 0, 1, 2 }, {} },
        { "three equal", { { 1, 0, 2, 0 }, { 1, 0, 2, 0 }, { 1, 0, 2, 0 } }, { 0 }, { 1, 2 } },
        { "two sets interleaved", { { 1, 0, 2, 0 }, { 1, 0, 3, 0 }, { 1, 0, 2, 0 }, { 1, 0, 4, 0 }, { 1, 0, 3, 0 }, { 1, 0, 2, 0 } },
          { 0, 1, 3 }, { 2, 5, 4 } },
        { "a later set's repeat comes first", { { 1, 0, 3, 0 }, { 1, 0, 2, 0 }, { 1, 0, 2, 0 }, { 1, 0, 3, 0 } }, { 0, 1 }, { 3, 2 } },
        { "each end value tells links apart",
          { { 1, 0, 2, 0 }, { 5, 0, 2, 0 }, { 1, 1, 2, 0 }, { 1, 0, 6, 0 }, { 1, 0, 2, 1 }, { 1, 0, 2, 0 } },
          { 0, 1, 2, 3, 4 }, { 5 } },
        { "large values", { { 65535, -1, 65535, 2147483647 }, { 65535, -1, 65535, 2147483647 }, { 65535, 4294, 65535, -7 } },
          { 0, 2 }, { 1 } },
    };
    const LoggedLine removedLine = errorLine("XIO::XremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the block and so destroyed after it: a link that still reports its end
        // while the block goes calls an object that exists.
        DestroyedCounter destroyed;
        auto block = make<XTestControlBlock>(C_testBlockID);
        // The block is read with an output point but no links. They are added by hand afterwards,
        // so reading cannot drop the repeats before the call under test.
        ASSERT_TRUE(block->XloadXML(parsed(blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                                        pointElement("CL_OUT", 280017, " IO=\"1\"")))
                                        .get()));
        XIO* point = block->XgetOutputPoint(0);
        ASSERT_NE(point, nullptr);

        std::map<const XBaseObject*, int> positionOf;
        for (size_t i = 0; i < c.ends.size(); ++i)
        {
            auto link = make<XLink>(290014, point);
            ASSERT_NE(link, nullptr);
            const auto& e = c.ends[i];
            ASSERT_TRUE(link->XloadXMLAttribute(parsed("<CL_LNK SRCID=\"" + std::to_string(e[0]) + "\" SRCIDX=\"" + std::to_string(e[1])
                                                       + "\" DSTID=\"" + std::to_string(e[2]) + "\" DSTIDX=\"" + std::to_string(e[3])
                                                       + "\"/>")
                                                    .get()));
            // Listening starts before the point gets the link, so the order in which links are
            // destroyed is recorded from the start.
            link->XaddComponentDestroyedListener(&destroyed);
            // Links are recognised by address. The map is also asked about links that are gone by
            // then, which is allowed because the address is compared and not followed.
            positionOf[link.get()] = static_cast<int>(i);
            ASSERT_TRUE(point->XaddOutputLink(link.get()));
            // The point owns the link once it has taken it, so the smart pointer gives it up only
            // after the assertion. If the point refused it, the test would return with the link
            // still owned here.
            link.release();
        }

        bool none = false;
        const auto lines = capturedLog([&] { none = point->XremoveDuplicateOutputLinks(); });

        // The function returns true when it found no repeat, false as soon as it let one go.
        EXPECT_EQ(none, c.removed.empty());
        std::vector<int> kept;
        // A link that was not put in by this test becomes -1, a position that no row expects, so a
        // foreign link fails the comparison.
        for (auto* link : point->XgetOutputLinks())
            kept.push_back(positionOf.count(link) != 0 ? positionOf[link] : -1);
        EXPECT_EQ(kept, c.kept);
        std::vector<int> removed;
        // This block is in no document, so a repeat let go is destroyed during the call, and the
        // listener's list gives the order.
        for (auto* link : destroyed.destroyed)
            removed.push_back(positionOf.count(link) != 0 ? positionOf[link] : -1);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(lines, std::vector<LoggedLine>(c.removed.size(), removedLine));
        EXPECT_EQ(point->XisConnected(), ! c.kept.empty());

        // The links that stayed are destroyed with the block at the end of the pass. The counter
        // is taken off them first, since its list has been checked already.
        for (auto* link : point->XgetOutputLinks())
            static_cast<XComponent*>(link)->XremoveComponentDestroyedListener(&destroyed);
    }
}

TEST_F(IOPointLinkTest, RepeatedLinksLetGoInADocumentAreKeptByTheirUndoEntriesAndComeBack)
{
    // Letting a repeat go records its removal as any removal of a link does: the entry keeps
    // the link alive, and undoing brings it back to the point.
    twoBlocks();
    XIO* point = a->XgetOutputPoint(0);
    std::vector<XLink*> links;
    // The links 1 and 3 repeat link 0, and link 4 repeats link 2. The repeats go in the order 1,
    // 3, 4.
    for (int destIndex : { 0, 0, 1, 0, 1 })
    {
        auto link = make<XLink>(290014, point);
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->XloadXMLAttribute(parsed("<CL_LNK SRCID=\"1\" DSTID=\"2\" DSTIDX=\"" + std::to_string(destIndex) + "\"/>").get()));
        ASSERT_TRUE(point->XaddOutputLink(link.get()));
        links.push_back(link.release());
    }
    // Adding the links and building the blocks was recorded too. Cleared, the buffer holds just
    // the three removals, so that each undo below brings back exactly one link.
    document->XclearUndoBuffer();

    bool none = true;
    const auto lines = capturedLog([&] { none = point->XremoveDuplicateOutputLinks(); });

    EXPECT_FALSE(none);
    EXPECT_EQ(lines.size(), 3u);
    // Read anew at each call, since the point's list changes between the checks.
    const auto listed = [point] {
        const auto& list = point->XgetOutputLinks();
        return std::vector<XComponent*>(list.begin(), list.end());
    };
    EXPECT_THAT(listed(), ElementsAre(links[0], links[2]));
    for (int repeat : { 1, 3, 4 })
        EXPECT_TRUE(links[repeat]->XisManagedByUndoSystem()) << repeat;
    // The links that stayed belong to the point. Being managed by the undo as well would give them
    // two owners.
    EXPECT_FALSE(links[0]->XisManagedByUndoSystem());
    EXPECT_FALSE(links[2]->XisManagedByUndoSystem());

    // Undone last first; each comes back bound to its destination.
    document->XperformUndoAction();
    document->XperformUndoAction();
    // The newest removal, link 4, is undone first, then link 3. Each is appended at the end and
    // does not return to its old position, which gives 0, 2, 4, 3.
    EXPECT_THAT(listed(), ElementsAre(links[0], links[2], links[4], links[3]));
    // The links were only listed at the output and not bound to B, so its inputs are still free. A
    // restored link does bind, hence input 0 holds link 3 although link 0 names the same input.
    EXPECT_EQ(b->XgetInputPoint(0)->XgetInputLink(), links[3]);
    EXPECT_EQ(b->XgetInputPoint(1)->XgetInputLink(), links[4]);
    EXPECT_FALSE(links[3]->XisManagedByUndoSystem());
    // Two undos were made for three removals, so link 1 is still kept by its entry.
    EXPECT_TRUE(links[1]->XisManagedByUndoSystem());
}

TEST_F(IOPointLinkTest, RepeatedLinksAmongAHundredThousandOfOnePointAreFoundInTimeInProportionToThem)
{
    // A file can put any number of links on one point. Finding the repeats compared every link
    // with every later one, and letting each go walked the whole list: 100,000 links took a
    // minute and more. Only the pass is timed; the limit is far above what a pass in proportion
    // to the links takes.
    constexpr int C_links = 100000;
    const struct
    {
        const char* name;
        std::function<int(int)> destOf; // the destination index of the link at each position
        // How many links remain, which is the number of different destinations. In the second case
        // link 999 gets destination 499, and likewise one link of each thousand: 100 repeats,
        // 99,900 kept.
        int kept;
    } cases[] = {
        { "none repeated", [](int i) { return i; }, C_links },
        { "one in a thousand repeats an earlier one", [](int i) { return i % 1000 == 999 ? i - 500 : i; }, C_links - C_links / 1000 },
        { "half repeat the other half", [](int i) { return i % (C_links / 2); }, C_links / 2 },
        { "all the same", [](int) { return 7; }, 1 },
    };
    // Each link let go logs a line. In the last case that would be 99,999 lines, and the time
    // measured would be that of the log.
    const ScopedLogLevel quiet(XLOG_NONE);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto point = make<XCtlLogicIO>(280017);
        point->XsetBehavior(OrvaneIOBehavior_Output);
        std::vector<XLink*> links;
        links.reserve(C_links);
        for (int i = 0; i < C_links; ++i)
        {
            auto link = make<XLink>(290014, point.get());
            // The links differ in the destination index alone, so it decides whether two of them
            // are equal.
            link->XsetDestIndex(c.destOf(i));
            ASSERT_TRUE(point->XaddOutputLink(link.get()));
            links.push_back(link.release());
        }

        // A steady clock, because a change of the system time during the pass must not alter the
        // result.
        const auto start = std::chrono::steady_clock::now();
        const bool none = point->XremoveDuplicateOutputLinks();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

        EXPECT_LT(took.count(), scaled(std::chrono::seconds(5)).count()) << "milliseconds";
        EXPECT_EQ(none, c.kept == C_links);
        const auto& kept = point->XgetOutputLinks();
        ASSERT_EQ(kept.size(), c.kept);
        // The first link of every destination stays, in list order.
        std::set<int> seen;
        // Walks the list that stayed alongside the original order. The insertion succeeds for the
        // first link of each destination, and just that link must come next in the list. Links
        // already let go are merely skipped, their pointers not followed.
        int next = 0;
        for (int i = 0; i < C_links; ++i)
            if (seen.insert(c.destOf(i)).second)
            {
                ASSERT_EQ(kept[next++], links[static_cast<size_t>(i)]) << i;
            }
    }
}

// ---- long lists of links ---------------------------------------------------------------------

/** The document's undo entries from the oldest, taken off the stack: each entry's action and
    object (null for a group start). What the entries owned is deleted once all are off (an
    older entry may name an object a newer one owns), newest first. */
std::vector<std::pair<int, const XBaseObject*>> takeUndoEntries(XUndoableContainer& container)
{
    std::vector<std::pair<int, const XBaseObject*>> entries;
    // Collects what the entries owned until the loop has ended. Deleting at once could destroy an
    // object that an entry still on the stack names.
    std::vector<XOwnedObject<>> owned;
    while (container.XgetUndoEntryCount() > 0)
    {
        OrvaneUndoActionType action {};
        XBaseObject* object = nullptr;
        // Fails when the top of the stack is the start of a group rather than an action. The start
        // is then taken off by its own call, so each turn of the loop removes one entry.
        if (container.XpopUndoBuffer(action, object))
        {
            entries.emplace_back(static_cast<int>(action), object);
            // An added link or block is still held by its point or document, so the entry does not
            // own it. Taking it over here as well would delete it twice.
            if (action != ORVANE_UNDO_ADD)
                owned.emplace_back(object);
        }
        else
        {
            container.XpopUndoStart();
            entries.emplace_back(static_cast<int>(ORVANE_UNDO_GROUP_START), nullptr);
        }
    }
    // The entries came off newest first, so this order deletes the newest first too.
    for (auto& object : owned)
        object.reset();
    // From here on the pointers may name deleted objects. Callers compare them with addresses they
    // know and must not follow them.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

/** Entries of single actions on the objects, each in a group of its own, from the oldest. */
std::vector<std::pair<int, const XBaseObject*>> groupsOf(int action, const std::vector<XLink*>& links)
{
    // Two links give four entries: start, link, start, link. The tests build their expected undo
    // stack from this and compare it with takeUndoEntries().
    std::vector<std::pair<int, const XBaseObject*>> entries;
    for (auto* link : links)
    {
        entries.emplace_back(static_cast<int>(ORVANE_UNDO_GROUP_START), nullptr);
        entries.emplace_back(action, link);
    }
    return entries;
}

std::vector<XComponent*> listed(const juce::Array<XComponent*>& list)
{
    // A copy and not a reference, so a test can let links go from the point's list while it walks
    // the copy.
    return std::vector<XComponent*>(list.begin(), list.end());
}

template <class Link>
std::vector<XComponent*> components(const std::vector<Link*>& links)
{
    // Turns the link pointers into pointers to their base class, so that they compare directly
    // with what listed() returns.
    return std::vector<XComponent*>(links.begin(), links.end());
}

/** The link calls a point makes to its listeners: 'o' or 'i' (output or in/out link), '+' or
    '-' (created or deleted), and the link. */
struct LinkCalls : XIOListener
{
    // The four numbers of a created link are ignored. Recorded are the kind of call, the link and
    // the order, all the tests compare.
    void XinOutLinkCreatedHandler(XBaseObject* link, unsigned short, int, unsigned short, int) override { calls.emplace_back("i+", link); }
    void XoutputLinkCreatedHandler(XBaseObject* link, unsigned short, int, unsigned short, int) override { calls.emplace_back("o+", link); }
    void XinOutLinkDeletedHandler(XBaseObject* link) override { calls.emplace_back("i-", link); }
    void XoutputLinkDeletedHandler(XBaseObject* link) override { calls.emplace_back("o-", link); }
    void XconnectionNameClearedHandler() override { calls.emplace_back("cleared", nullptr); }
    void XconnectionNameAddedHandler(juce::String) override { calls.emplace_back("named", nullptr); }

    template <class Link>
    static std::vector<std::pair<std::string, const XBaseObject*>> of(const char* call, const std::vector<Link*>& links)
    {
        // The calls expected when one kind of call is made for each of the links in turn.
        std::vector<std::pair<std::string, const XBaseObject*>> expected;
        for (auto* link : links)
            expected.emplace_back(call, link);
        return expected;
    }

    std::vector<std::pair<std::string, const XBaseObject*>> calls;
};

TEST_F(IOPointLinkTest, ALinkIsTakenOnceAndLetGoOnceHoweverManyTheListHolds)
{
    // Each list of a point (output, in/out source, in/out destination), short and long: a link
    // held already is taken again with a warning and listed once, one not held is not let go
    // (an error), the order of the others stays, and the lists that own their links record
    // each change for undo. The point answers for each link whether it holds it.
    enum class Role
    {
        output,
        inOutSource,
        inOutDest
    };
    const struct
    {
        const char* name;
        Role role;
        // Inserted into the expected messages after "XIO::Xadd" and "XIO::Xremove", so one
        // sequence of steps checks the three pairs of functions.
        const char* method; // of the point's adding and removing functions, by role
        const char* refusal;
    } roles[] = {
        { "output", Role::output, "OutputLink", "XIO::XaddOutputLink: Wrong point type cannot add output to input point: 0" },
        { "in/out source", Role::inOutSource, "InOutSourceLink",
          "XIO::XaddInOutSourceLink: Wrong point type cannot add INOUT link to point: 0" },
        { "in/out destination", Role::inOutDest, "InOutDestLink",
          "XIO::XaddInOutDestLink: Wrong point type cannot add INOUT link to point: 0" },
    };
    for (const auto& role : roles)
        for (int count : { 3, 40 })
        {
            SCOPED_TRACE(std::string(role.name) + ", " + std::to_string(count) + " links");
            // Each pass gets a document of its own, so that block ID 1 is free again and the undo
            // buffer holds entries of this pass alone.
            document = make<XTestDocument>(C_testNamedDocumentID);
            a = addBlock(C_testBlockID, 1);
            ASSERT_TRUE(a->XsetNumberOfInGroup(1));
            ASSERT_TRUE(a->XsetNumberOfOutGroup(1));
            // An in/out point is found among the inputs, so the two in/out roles take input 0 and
            // change its behaviour.
            XIO* point = role.role == Role::output ? a->XgetOutputPoint(0) : a->XgetInputPoint(0);
            ASSERT_NE(point, nullptr);
            if (role.role != Role::output)
                point->XsetBehavior(OrvaneIOBehavior_InputOutput);
            // The four functions below pick the point's function for the role, so that the steps
            // after them are written once. They refer to the loop's point and role and live no
            // longer than the pass.
            const auto add = [&](XComponent* link) {
                return role.role == Role::output        ? point->XaddOutputLink(link)
                       : role.role == Role::inOutSource ? point->XaddInOutSourceLink(link)
                                                        : point->XaddInOutDestLink(link);
            };
            const auto remove = [&](XComponent* link) {
                return role.role == Role::output        ? point->XremoveOutputLink(link)
                       : role.role == Role::inOutSource ? point->XremoveInOutSourceLink(link)
                                                        : point->XremoveInOutDestLink(link);
            };
            const auto held = [&] {
                return listed(role.role == Role::output        ? point->XgetOutputLinks()
                              : role.role == Role::inOutSource ? point->XgetInOutSourceLinks()
                                                               : point->XgetInOutDestLinks());
            };
            const auto holds = [&](const XComponent* link) {
                return role.role == Role::output        ? point->XholdsOutputLink(link)
                       : role.role == Role::inOutSource ? point->XholdsInOutSourceLink(link)
                                                        : point->XholdsInOutDestLink(link);
            };
            // One link more than count: the last one, links[count], is held back as the spare that
            // is added near the end.
            std::vector<XLink*> links;
            for (int i = 0; i <= count; ++i)
                links.push_back(make<XLink>(290014, point).release());
            document->XclearUndoBuffer();
            const ScopedLogLevel warnings(XLOG_WARNING);

            std::vector<LoggedLine> lines;
            // The first count links are taken without any log line. The warnings let through above
            // would reveal a link taken for a repeat by mistake.
            for (int i = 0; i < count; ++i)
            {
                const auto taken = capturedLog([&] { EXPECT_TRUE(add(links[static_cast<size_t>(i)])) << i; });
                lines.insert(lines.end(), taken.begin(), taken.end());
            }
            EXPECT_TRUE(lines.empty());
            bool done = false;
            // With 3 links this repeats links[1], with 40 it is links[20], in both cases one from
            // within the list.
            lines = capturedLog([&] { done = add(links[static_cast<size_t>(count / 2)]); });
            EXPECT_TRUE(done);
            EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", std::string("XIO::Xadd") + role.method
                                                                        + ": IO point already has the link added to point: 0" }));
            // The second link of the list and the last one. With count 3 they are links[1] and
            // links[2], and the spare is links[3].
            XLink* first = links[1];
            XLink* last = links[static_cast<size_t>(count - 1)];
            XLink* spare = links[static_cast<size_t>(count)];
            lines = capturedLog([&] { EXPECT_TRUE(remove(first)); EXPECT_TRUE(remove(last)); });
            EXPECT_TRUE(lines.empty());
            // A second removal of the same link fails. The message speaks of an output link for
            // each of the three roles.
            lines = capturedLog([&] { done = remove(first); });
            EXPECT_FALSE(done);
            EXPECT_THAT(lines, ElementsAre(errorLine(std::string("XIO::Xremove") + role.method
                                                     + ": Cannot remove output link for point: 0")));
            EXPECT_TRUE(add(spare));

            // What stays, in its old order, with the spare at the end. With count 3 the loop adds
            // nothing and the list is link 0 and link 3; with 40 it is 0, 2 to 38, and 40.
            std::vector<XLink*> expected { links[0] };
            for (int i = 2; i < count - 1; ++i)
                expected.push_back(links[static_cast<size_t>(i)]);
            expected.push_back(spare);
            EXPECT_EQ(held(), components(expected));
            for (auto* link : links)
                EXPECT_EQ(holds(link), link != first && link != last) << (link - links[0]);
            EXPECT_TRUE(point->XisConnected());

            // A point of the other direction takes none and lets none go.
            point->XsetBehavior(role.role == Role::output ? OrvaneIOBehavior_Input : OrvaneIOBehavior_Output);
            lines = capturedLog([&] { done = add(first); });
            EXPECT_FALSE(done);
            EXPECT_THAT(lines, ElementsAre(errorLine(role.refusal)));
            EXPECT_FALSE(holds(first));
            // The old direction has to be back before the links are let go below, since a point of
            // the wrong direction refuses.
            point->XsetBehavior(role.role == Role::output ? OrvaneIOBehavior_Output : OrvaneIOBehavior_InputOutput);

            // Destination lists do not own their links: nothing of them is recorded.
            std::vector<std::pair<int, const XBaseObject*>> recorded;
            // With count 3 that is three additions, two removals and the spare's addition, twelve
            // entries with the group starts. The repeated addition, the failed removal and the
            // refused addition leave no entry.
            if (role.role != Role::inOutDest)
            {
                std::vector<XLink*> added(links.begin(), links.begin() + count);
                recorded = groupsOf(ORVANE_UNDO_ADD, added);
                for (const auto& entry : groupsOf(ORVANE_UNDO_DELETE, { first, last }))
                    recorded.push_back(entry);
                for (const auto& entry : groupsOf(ORVANE_UNDO_ADD, { spare }))
                    recorded.push_back(entry);
            }
            // For the two owning roles this also deletes first and last, which belong to their
            // removal entries. That is why only the destination role deletes them by hand.
            EXPECT_EQ(takeUndoEntries(*document), recorded);
            // The point deletes the links it owns; those of a destination list are the test's.
            if (role.role == Role::inOutDest)
            {
                for (auto* link : listed(point->XgetInOutDestLinks()))
                {
                    // Let go before it is deleted, so that the point does not hold a link that is
                    // gone.
                    EXPECT_TRUE(point->XremoveInOutDestLink(link));
                    delete link;
                }
                delete first;
                delete last;
            }
        }
}

TEST_F(IOPointLinkTest, ABlockRemovedLetsGoOfEveryLinkAtItsPointsInTheirOrderWhateverTheirNumber)
{
    // Block A (1): an in/out point P (input 0) and an output O. Block B (2): an in/out point Q
    // (input 0) and inputs 1 to k. O feeds B's inputs 1 to k, and Q; P has m in/out links to Q
    // and one to itself; Q has m in/out links to P. Removing either block lets go of every link
    // at its points: point after point, each point's output links, then its in/out links, its
    // input link and the in/out links that end at it, each list in its order. Every link is
    // recorded for undo in a group of its own (or deleted, undo off), both ends let it go, and
    // nothing is logged; the points told their listeners of each link made, and of none let go.
    const struct
    {
        int k;
        int m;
    } sizes[] = { { 2, 2 }, { 40, 40 } };

    for (const auto& size : sizes)
        for (bool removeA : { true, false })
            for (bool recording : { true, false })
            {
                SCOPED_TRACE(std::string(removeA ? "A" : "B") + " removed, " + std::to_string(size.m) + " links each, undo "
                             + (recording ? "on" : "off"));
                document = make<XTestDocument>(C_testNamedDocumentID);
                a = addBlock(C_testBlockID, 1);
                b = addBlock(C_testBlockID, 2);
                ASSERT_TRUE(a->XsetNumberOfInGroup(1));
                ASSERT_TRUE(a->XsetNumberOfOutGroup(1));
                // One input more than k: input 0 becomes Q, and the inputs 1 to k take one link
                // each from O.
                ASSERT_TRUE(b->XsetNumberOfInGroup(size.k + 1));
                ASSERT_TRUE(b->XsetNumberOfOutGroup(1));
                XIO* p = a->XgetInputPoint(0);
                XIO* q = b->XgetInputPoint(0);
                p->XsetBehavior(OrvaneIOBehavior_InputOutput);
                q->XsetBehavior(OrvaneIOBehavior_InputOutput);
                // These live for one pass, but the document lives until the next one. Whatever
                // point remains has to lose its listener before the pass ends.
                LinkCalls atP, atO, atQ;
                p->XaddIOListener(&atP);
                a->XgetOutputPoint(0)->XaddIOListener(&atO);
                q->XaddIOListener(&atQ);
                // A lambda that returns a value cannot use ASSERT, which returns nothing. It notes
                // a null with EXPECT, and the assertions after the loops stop the test before a
                // null is followed.
                const auto linkOf = [](XComponent* made) {
                    auto* link = dynamic_cast<XLink*>(made);
                    EXPECT_NE(link, nullptr);
                    return link;
                };
                std::vector<XLink*> outs, pq, qp;
                for (int i = 1; i <= size.k; ++i)
                    outs.push_back(linkOf(a->XgetOutputPoint(0)->XcreateNewOutputLink(1, 0, 2, i)));
                // The order of creation is what the lists are checked against: the links to B's
                // inputs, this one, those from P to Q, P's link to itself, and those from Q to P.
                XLink* outToQ = linkOf(a->XgetOutputPoint(0)->XcreateNewOutputLink(1, 0, 2, 0));
                for (int j = 0; j < size.m; ++j)
                    pq.push_back(linkOf(p->XcreateNewInputAndOutputSourceLink(1, 0, 2, 0)));
                XLink* self = linkOf(p->XcreateNewInputAndOutputSourceLink(1, 0, 1, 0));
                for (int j = 0; j < size.m; ++j)
                    qp.push_back(linkOf(q->XcreateNewInputAndOutputSourceLink(2, 0, 1, 0)));
                for (const auto* group : { &outs, &pq, &qp })
                    ASSERT_EQ(std::count(group->begin(), group->end(), nullptr), 0);
                ASSERT_NE(outToQ, nullptr);
                ASSERT_NE(self, nullptr);
                // A link from a plain output into an in/out point ends among that point's in/out
                // destination links. It was made before the links from P and so stands first.
                std::vector<XComponent*> intoQ { outToQ };
                intoQ.insert(intoQ.end(), pq.begin(), pq.end());
                ASSERT_EQ(listed(q->XgetInOutDestLinks()), intoQ);
                std::vector<XComponent*> intoP(qp.begin(), qp.end());
                // P's link to itself is listed at P twice, as a source link and as a destination
                // link. It was made before Q's links, so it leads here.
                intoP.insert(intoP.begin(), self);
                ASSERT_EQ(listed(p->XgetInOutDestLinks()), intoP);
                std::vector<XLink*> fromO(outs);
                fromO.push_back(outToQ);
                std::vector<XLink*> fromP(pq);
                fromP.push_back(self);
                // Each link is reported at its source point. The link from O to Q counts as an
                // output link there, although it ends at an in/out point, and Q hears nothing of
                // it.
                const auto callsAtO = LinkCalls::of("o+", fromO);
                const auto callsAtP = LinkCalls::of("i+", fromP);
                const auto callsAtQ = LinkCalls::of("i+", qp);
                EXPECT_EQ(atO.calls, callsAtO);
                EXPECT_EQ(atP.calls, callsAtP);
                EXPECT_EQ(atQ.calls, callsAtQ);

                DestroyedCounter destroyed;
                std::vector<XLink*> all(outs);
                for (auto* group : { &pq, &qp })
                    all.insert(all.end(), group->begin(), group->end());
                all.push_back(outToQ);
                all.push_back(self);
                for (auto* link : all)
                    link->XaddComponentDestroyedListener(&destroyed);
                // Building the blocks and links filled the buffer. Cleared, it will hold what the
                // removal records and nothing else.
                document->XclearUndoBuffer();
                if (! recording)
                    document->XdisableUndo();

                XConnectivityComponent* removed = removeA ? static_cast<XConnectivityComponent*>(a) : b;
                const auto lines = capturedLog([&] { document->XremoveChild(removed); });
                document->XenableUndo();

                // The message is evaluated only when the check fails, and then there is a first
                // line to show.
                EXPECT_TRUE(lines.empty()) << lines.front();
                // The same lists as before the removal, so no deletion was reported to any of the
                // three listeners.
                EXPECT_EQ(atO.calls, callsAtO);
                EXPECT_EQ(atP.calls, callsAtP);
                EXPECT_EQ(atQ.calls, callsAtQ);
                (removeA ? b : a)->XgetInputPoint(0)->XremoveIOListener(removeA ? &atQ : &atP);
                // O remains only if B was removed. The listeners of the removed block need no such
                // step: they are not called while its points go.
                if (! removeA)
                    a->XgetOutputPoint(0)->XremoveIOListener(&atO);
                // A's points first (P, then O), or B's (Q, then its inputs in order).
                std::vector<XLink*> order;
                if (removeA)
                {
                    // P goes first with its source links pq and self, then the links ending at it.
                    // Self is gone by then, which leaves qp. O follows with its output links, the
                    // one to Q last.
                    order = pq;
                    order.push_back(self);
                    order.insert(order.end(), qp.begin(), qp.end());
                    order.insert(order.end(), outs.begin(), outs.end());
                    order.push_back(outToQ);
                }
                else
                {
                    // Q goes first with its source links qp, then the links ending at it, outToQ
                    // before pq. B's inputs 1 to k follow with one link each.
                    order = qp;
                    order.push_back(outToQ);
                    order.insert(order.end(), pq.begin(), pq.end());
                    order.insert(order.end(), outs.begin(), outs.end());
                }
                const auto entries = takeUndoEntries(*document);
                if (recording)
                {
                    // The removed block comes last, in a group of its own after those of its
                    // links. Undone from the newest, the block is there again before its links
                    // look for it.
                    auto expected = groupsOf(ORVANE_UNDO_DELETE, order);
                    expected.emplace_back(static_cast<int>(ORVANE_UNDO_GROUP_START), nullptr);
                    expected.emplace_back(static_cast<int>(ORVANE_UNDO_DELETE), removed);
                    EXPECT_EQ(entries, expected);
                    // Taking the entries off, newest first, deleted what they held.
                    EXPECT_EQ(destroyed.destroyed, std::vector<XBaseObject*>(order.rbegin(), order.rend()));
                }
                else
                {
                    // Without undo nothing keeps the links, so they are deleted as they are let
                    // go, in that order and not reversed.
                    EXPECT_TRUE(entries.empty());
                    EXPECT_EQ(destroyed.destroyed, std::vector<XBaseObject*>(order.begin(), order.end()));
                }

                // What stays lets go of its end of every link; P keeps the link to itself.
                XConnectivityComponent* kept = removeA ? static_cast<XConnectivityComponent*>(b) : a;
                // If A was removed, its link to itself went with it. If B was removed, P still has
                // that link in both of its in/out lists.
                const std::vector<XComponent*> own = removeA ? std::vector<XComponent*>() : std::vector<XComponent*> { self };
                for (int i = 0; i < kept->XgetNumberOfInputConnection(); ++i)
                {
                    XIO* point = kept->XgetInputPoint(i);
                    EXPECT_EQ(point->XgetInputLink(), nullptr) << i;
                    EXPECT_EQ(listed(point->XgetInOutDestLinks()), i == 0 ? own : std::vector<XComponent*>()) << i;
                    EXPECT_EQ(listed(point->XgetInOutSourceLinks()), i == 0 ? own : std::vector<XComponent*>()) << i;
                    EXPECT_EQ(point->XisConnected(), i == 0 && ! own.empty()) << i;
                }
                EXPECT_TRUE(kept->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
                // The link to itself outlives this pass together with A, while the counter ends
                // here. It must not stay registered.
                if (! removeA)
                    self->XremoveComponentDestroyedListener(&destroyed);
            }
}

TEST_F(IOPointLinkTest, ThreeHundredThousandLinksOfOnePointAreTakenAndLetGoInTimeInProportionToThem)
{
    // A file can put any number of links on one point, and any number of in/out links can end
    // at one point. Each link taken looked through the whole list for itself, and each let go
    // looked through it and moved all behind it: 300,000 links took minutes. Each step is
    // timed on its own; the limits are far above what steps in proportion to the links take.
    constexpr int C_links = 300000;
    const auto limit = scaled(std::chrono::seconds(5)).count();
    // Runs a step once and returns its time in milliseconds, so that taking and letting go get a
    // limit each.
    const auto timed = [](const std::function<void()>& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    const ScopedLogLevel quiet(XLOG_NONE);

    {
        SCOPED_TRACE("output links naming no block");
        a = addBlock(C_testBlockID, 1);
        ASSERT_TRUE(a->XsetNumberOfOutGroup(1));
        XIO* point = a->XgetOutputPoint(0);
        std::vector<XLink*> links;
        links.reserve(C_links);
        for (int i = 0; i < C_links; ++i)
        {
            links.push_back(make<XLink>(290014, point).release());
            // Different destination indexes, so no two links are equal. The destination ID is left
            // as it was made, so the links bind to nothing.
            links.back()->XsetDestIndex(i);
        }
        bool all = true;
        EXPECT_LT(timed([&] {
                      // The call stands before the && so that each link is added even after one
                      // failed; the other way round the first failure would end the work being
                      // timed.
                      for (auto* link : links)
                          all = point->XaddOutputLink(link) && all;
                  }),
                  limit)
            << "milliseconds to take them";
        EXPECT_TRUE(all);
        ASSERT_EQ(listed(point->XgetOutputLinks()), components(links));
        // One more addition of a link from the middle must be recognised as a repeat, leaving the
        // number unchanged.
        EXPECT_LT(timed([&] { all = point->XaddOutputLink(links[C_links / 2]); }), limit);
        EXPECT_EQ(point->XgetOutputLinks().size(), C_links);
        document->XclearUndoBuffer();

        EXPECT_LT(timed([&] { document->XremoveChild(a); }), limit) << "milliseconds to let them go";
        // A group start and a removal for each link, and the same two for the block: 600,002
        // entries.
        EXPECT_EQ(document->XgetUndoEntryCount(), 2 * C_links + 2);
        document->XclearUndoBuffer();
    }

    for (bool removeSource : { true, false })
    {
        SCOPED_TRACE(removeSource ? "in/out links into one point, their source removed" : "in/out links into one point, it removed");
        a = addBlock(C_testBlockID, 1);
        b = addBlock(C_testBlockID, 2);
        ASSERT_TRUE(a->XsetNumberOfInGroup(1));
        ASSERT_TRUE(b->XsetNumberOfInGroup(1));
        XIO* p = a->XgetInputPoint(0);
        XIO* q = b->XgetInputPoint(0);
        p->XsetBehavior(OrvaneIOBehavior_InputOutput);
        q->XsetBehavior(OrvaneIOBehavior_InputOutput);
        // Undo is off while the links are made, so that creating them is timed without recording
        // 300,000 additions.
        document->XdisableUndo();
        EXPECT_LT(timed([&] {
                      for (int i = 0; i < C_links; ++i)
                          p->XcreateNewInputAndOutputSourceLink(1, 0, 2, 0);
                  }),
                  limit)
            << "milliseconds to take them";
        document->XenableUndo();
        ASSERT_EQ(p->XgetInOutSourceLinks().size(), C_links);
        ASSERT_EQ(q->XgetInOutDestLinks().size(), C_links);
        // The ends of both lists are compared as a sample: the links have the same order at the
        // source and at the destination.
        EXPECT_EQ(q->XgetInOutDestLinks().getFirst(), p->XgetInOutSourceLinks().getFirst());
        EXPECT_EQ(q->XgetInOutDestLinks().getLast(), p->XgetInOutSourceLinks().getLast());
        document->XclearUndoBuffer();

        EXPECT_LT(timed([&] { document->XremoveChild(removeSource ? a : b); }), limit) << "milliseconds to let them go";
        XIO* left = removeSource ? q : p;
        EXPECT_TRUE(left->XgetInOutDestLinks().isEmpty());
        EXPECT_TRUE(left->XgetInOutSourceLinks().isEmpty());
        EXPECT_FALSE(left->XisConnected());
        // Each link is recorded once although two points held it. The number is thus the same
        // whichever end is removed.
        EXPECT_EQ(document->XgetUndoEntryCount(), 2 * C_links + 2);
        document->XclearUndoBuffer();
        // The remaining block goes too, so that the second pass can use the IDs 1 and 2 again.
        document->XremoveChild(removeSource ? b : a);
        document->XclearUndoBuffer();
    }
}

TEST_F(IOPointLinkTest, ALoopIsFoundAlongTheLinksAndOnlyThen)
{
    auto* c = addBlock(C_testBlockID, 3);
    // twoBlocks() sets up A and B only. This block needs points of its own before it can be
    // connected, and takes them from its definition.
    ASSERT_TRUE(c->XreConstructIOPointsFromDefinition());
    twoBlocks();
    ASSERT_NE(connect(a, 0, b, 0), nullptr);
    ASSERT_NE(connect(b, 0, c, 0), nullptr);

    // The search starts at B and follows the links forward, looking for A. It reaches C and ends
    // there, so the result is true: no loop.
    EXPECT_TRUE(b->XcheckLinkLoop(a, false, 1));

    // Closes the ring A, B, C, A. The same question now reaches A by way of C and is answered with
    // false.
    ASSERT_NE(connect(c, 0, a, 0), nullptr);
    EXPECT_FALSE(b->XcheckLinkLoop(a, false, 2));
    // An input point asks its block.
    EXPECT_FALSE(b->XgetInputPoint(0)->XcheckLinkLoop(a, false, 3));
}

// ---- binding after a load ------------------------------------------------------------------------------

TEST_F(IOPointLinkTest, EveryInputIsBoundToTheLinkThatFeedsItAfterALoad)
{
    // Three blocks of the three kinds of control points; block 3 feeds both others.
    const std::string text = documentElement(
        blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                     pointElement("CN_IN", 280018) + pointElement("CL_IN", 280017, " NU=\"1\""))
        + blockElement(C_testBlockID, 2, " CH_OFFSET_DONE=\"TRUE\"", pointElement("CB_IN", 280019))
        + blockElement(C_testBlockID, 3, " CH_OFFSET_DONE=\"TRUE\"",
                       pointElement("CN_OUT", 280018, " IO=\"1\"", linkElement("CN_LNK", 290015, 3, 0, 1, 0))
                           + pointElement("CL_OUT", 280017, " IO=\"1\" NU=\"1\"", linkElement("CL_LNK", 290014, 3, 1, 1, 1))
                           + pointElement("CB_OUT", 280019, " IO=\"1\" NU=\"2\"", linkElement("CB_LNK", 290016, 3, 2, 2, 0))));

    ASSERT_TRUE(load(text));

    // Which output of block 3 feeds which input. The last row says that output 2 feeds input 0 of
    // block 2.
    const struct
    {
        unsigned short destination;
        int input;
        int output;
    } expected[] = { { 1, 0, 0 }, { 1, 1, 1 }, { 2, 0, 2 } };

    for (const auto& e : expected)
    {
        XIO* input = block(e.destination)->XgetInputPoint(e.input);
        XIO* output = block(3)->XgetOutputPoint(e.output);
        // The output and the input must share one object. Comparing the pointers shows this, where
        // equal numbers alone would not.
        ASSERT_EQ(output->XgetOutputLinks().size(), 1);
        EXPECT_EQ(input->XgetInputLink(), output->XgetOutputLinks()[0]) << e.destination << "/" << e.input;
        EXPECT_TRUE(input->XisConnected());
        EXPECT_EQ(dynamic_cast<XLink*>(input->XgetInputLink())->XgetDestinationIOObject(), input);
        EXPECT_EQ(dynamic_cast<XLink*>(input->XgetInputLink())->XgetSourceIOObject(), output);
    }

    // The container finds a link by its four numbers.
    EXPECT_EQ(document->XgetOutputLinkComponent(3, 2, 2, 0), block(3)->XgetOutputPoint(2)->XgetOutputLinks()[0]);
    // Block 2 has no input 1 and no link names one. All four numbers have to match, so three equal
    // ones find nothing.
    EXPECT_EQ(document->XgetOutputLinkComponent(3, 2, 2, 1), nullptr);
}

TEST_F(IOPointLinkTest, ADocumentOfOldUserAndCurrentBlocksLoadsBoundAndRoundTrips)
{
    // Provides a definition for the user block's ID while this object lives, so it has to stand
    // before the load.
    ScopedBlockDefinition script { C_testUserBlockID, "" };
    // Block 1 in the old layout (its link in the old "LNK" form) feeds the user block 2, whose
    // numeric output feeds the current block 3 and whose points the user asked for.
    const std::string text = documentElement(
        blockElement(C_testBlockID, 1, " NUM_IN=\"1\" NUM_OUT=\"1\"",
                     "\n<IN/><OUT IO=\"1\"><LNK SRCID=\"1\" DSTID=\"2\" DSTIDX=\"2\"/></OUT>")
        + blockElement(C_testUserBlockID, 2, " U_IN_17=\"3\" U_OUT_18=\"1\"",
                       pointElement("CL_IN", 280017) + pointElement("CL_IN", 280017, " NU=\"1\"") + pointElement("CL_IN", 280017, " NU=\"2\"")
                           + pointElement("CN_OUT", 280018, " IO=\"1\"", linkElement("CN_LNK", 290015, 2, 0, 3, 0)))
        + blockElement(C_testBlockID, 3, " NUM_IN=\"1\" NUM_OUT=\"1\"", pointElement("CL_IN", 280017)));

    ASSERT_TRUE(load(text));

    EXPECT_EQ(block<XTestUserBlock>(2)->XgetInputPoint(2)->XgetInputLink(), block(1)->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    EXPECT_EQ(block(3)->XgetInputPoint(0)->XgetInputLink(), block<XTestUserBlock>(2)->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    EXPECT_EQ(block<XTestUserBlock>(2)->XgetNumberOfInputConnection(), 3);
    EXPECT_EQ(block<XTestUserBlock>(2)->XgetOutputPoint(0)->XgetPointType(), 18);
    // Block 1's text has no CH_OFFSET_DONE, so the load itself must have settled this for the old
    // layout.
    EXPECT_TRUE(block(1)->XisChannelOffsetDone());

    // The old text cannot be compared with what is written, as its form differs. So the saved text
    // is loaded and saved again, and those two must be equal.
    const std::string first = save();
    ASSERT_TRUE(load(first));
    EXPECT_EQ(save(), first);
    // The numbers of points the user asked for are written back, and not just the points
    // themselves.
    EXPECT_NE(first.find(" U_IN_17=\"3\" U_OUT_18=\"1\""), std::string::npos) << first;
}

TEST_F(IOPointLinkTest, AWrittenDocumentReadsBackAndWritesTheSameText)
{
    twoBlocks();
    XLink* link = connect(a, 1, b, 0);
    ASSERT_NE(link, nullptr);
    // Values other than the defaults, so that they appear in the text. Link type 3 has four bend
    // points; only point 1 is moved, so only P1X and P1Y are written. The destination index is 0
    // and is left out as well.
    link->XsetStartPoint(10, 20);
    link->XsetLinkType(3);
    link->XsetPoints(1, 5, 6);
    link->XsetWireTag(true, "Tag & Co");
    a->XgetOutputPoint(1)->XsetPointLabel("Lamp");

    const std::string first = save();
    ASSERT_TRUE(load(first));
    const std::string second = save();

    EXPECT_EQ(second, first);
    EXPECT_NE(first.find("<CL_LNK DEF_ID=\"290014\" SRCID=\"1\" DSTID=\"2\" SRCIDX=\"1\" SX=\"10\" SY=\"20\" T=\"3\" "
                         "TAG=\"TRUE\" TAG_N=\"Tag &amp; Co\" P1X=\"5\" P1Y=\"6\">\n</CL_LNK>"),
              std::string::npos)
        << first;
    // Equal text does not show that the link was bound, so the input is checked on its own.
    EXPECT_EQ(block(2)->XgetInputPoint(0)->XgetInputLink(), block(1)->XgetOutputPoint(1)->XgetOutputLinks()[0]);
}

TEST_F(IOPointLinkTest, ACopiedDocumentBindsItsOwnLinks)
{
    twoBlocks();
    XLink* original = connect(a, 1, b, 0);
    ASSERT_NE(original, nullptr);

    auto copy = make<XTestDocument>(C_testNamedDocumentID);
    // The copy keeps the IDs 1 and 2. A link bound by ID must therefore look in its own document,
    // or it would end at the original's block.
    ASSERT_TRUE(document->XcontainerClone(copy.get()));

    auto* copyA = dynamic_cast<XTestControlBlock*>(copy->XgetChildComponent(1));
    auto* copyB = dynamic_cast<XTestControlBlock*>(copy->XgetChildComponent(2));
    ASSERT_NE(copyA, nullptr);
    ASSERT_NE(copyB, nullptr);
    ASSERT_EQ(copyA->XgetOutputPoint(1)->XgetOutputLinks().size(), 1);
    auto* copied = dynamic_cast<XLink*>(copyA->XgetOutputPoint(1)->XgetOutputLinks()[0]);
    EXPECT_NE(copied, original);
    EXPECT_EQ(copyB->XgetInputPoint(0)->XgetInputLink(), copied);
    EXPECT_EQ(copied->XgetDestinationComponent(), copyB);
    // Copying must not touch the original, whose input still holds its own link.
    EXPECT_EQ(b->XgetInputPoint(0)->XgetInputLink(), original);
}

TEST_F(IOPointLinkTest, TheBillOfMaterialsNamesTheInputAndItsKind)
{
    twoBlocks();
    ASSERT_NE(connect(a, 0, b, 0), nullptr);
    XBOMData record;
    juce::Array<XBOMData*> rows;
    bool added = false;
    int primary = 0;
    int secondary = 0;

    // The label counts inputs from 1, so index 0 reads "Input 1", followed by the name of its
    // kind. The call reports through its reference arguments that a row was filled and raises the
    // secondary count to 1.
    b->XgetInputPoint(0)->XfillBOMList(&record, false, added, rows, false, primary, secondary);

    EXPECT_EQ(record.m_portLabel, "Input 1(Controller Logic)");
    EXPECT_TRUE(added);
    EXPECT_EQ(secondary, 1);
}

TEST_F(IOPointLinkTest, AComponentAtWhoseInputsNoLinkArrivesHasNoneAsItsRowsConnectionText)
{
    twoBlocks();
    juce::Array<XBOMData*> rows;
    bool added = false;
    int primary = 0;
    int secondary = 0;

    XBOMData unlinked;
    // Asks the whole block and not a single point. Neither of its two inputs has a link, which
    // gives "None" in place of a connection.
    b->XfillBOMList(&unlinked, false, added, rows, true, primary, secondary);
    EXPECT_EQ(unlinked.m_portLabel, "None");
    EXPECT_EQ(unlinked.m_text, "");

    // A link arriving at an input writes the connection text instead.
    ASSERT_NE(connect(a, 0, b, 1), nullptr);
    XBOMData linked;
    // Reset, because the flag is shared with the first call and the second has to start from the
    // same state.
    added = false;
    b->XfillBOMList(&linked, false, added, rows, true, primary, secondary);
    EXPECT_EQ(linked.m_portLabel, "Input 2(Controller Logic)");
    EXPECT_EQ(linked.m_text, "");
}

// ---- renumbering, paste ------------------------------------------------------------------------------

TEST_F(IOPointLinkTest, RenumberingAPointMovesTheEndsOfItsLinks)
{
    twoBlocks();
    XLink* link = connect(a, 1, b, 1);
    ASSERT_NE(link, nullptr);

    // The link keeps the indexes of its ends as numbers that are written to the file. When a point
    // is renumbered they must follow, or the link would look for the old index at the next load.
    a->XgetOutputPoint(1)->XsetPointIndex(7);
    b->XgetInputPoint(1)->XsetPointIndex(9);

    EXPECT_EQ(link->XgetSourceIndex(), 7);
    EXPECT_EQ(link->XgetDestIndex(), 9);
}

TEST_F(IOPointLinkTest, APastedBlockKeepsOnlyTheLinksToBlocksPastedWithIt)
{
    twoBlocks();
    auto* c = addBlock(C_testBlockID, 3);
    ASSERT_TRUE(c->XreConstructIOPointsFromDefinition());
    // Output 0 of A leads to B, which is copied along, and output 1 leads to C, which is not. One
    // link must survive the paste and the other must go.
    XLink* toB = connect(a, 0, b, 0);
    ASSERT_NE(toB, nullptr);
    ASSERT_NE(connect(a, 1, c, 0), nullptr);
    toB->XsetStartPoint(100, 100);

    // A and B are copied; C is not.
    auto* copyA = addBlock(C_testBlockID, 11);
    auto* copyB = addBlock(C_testBlockID, 12);
    a->XobjectClone(copyA, false);
    b->XobjectClone(copyB, false);
    // The IDs are set once more after the clone, so that the copies are 11 and 12 whatever the
    // clone took over from the originals.
    copyA->XsetComponentID(11);
    copyB->XsetComponentID(12);
    // The two lists belong together by position: 1 becomes 11 and 2 becomes 12. A link to an ID
    // missing from the first list, here 3, is dropped.
    const juce::Array<unsigned short> oldIDs { 1, 2 };
    const juce::Array<unsigned short> newIDs { 11, 12 };

    bool pasted = false;
    // Both copies have to be reconnected. The && calls the second only if the first succeeded, so
    // a single flag tells of both.
    const auto lines = capturedLog([&] {
        pasted = copyA->XreConnectComponentLinksFromPastedObjects(a, oldIDs, newIDs, 30, 40)
                 && copyB->XreConnectComponentLinksFromPastedObjects(b, oldIDs, newIDs, 30, 40);
    });

    EXPECT_TRUE(pasted);
    // Dropping the link to C is a normal part of pasting and is not logged.
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(copyA->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    auto* copied = dynamic_cast<XLink*>(copyA->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    // The link was rewritten from 1 and 2 to 11 and 12 with its indexes kept, and its drawing
    // moved along: 100 plus the offset 30 gives 130.
    EXPECT_TRUE(copied->XisSameLink(11, 0, 12, 0));
    EXPECT_EQ(copied->XgetLinkStartX(), 130);
    EXPECT_EQ(copyB->XgetInputPoint(0)->XgetInputLink(), copied);
    EXPECT_TRUE(copyA->XgetOutputPoint(1)->XgetOutputLinks().isEmpty());
    EXPECT_FALSE(copyA->XgetOutputPoint(1)->XisConnected());
    // The originals are untouched.
    EXPECT_EQ(b->XgetInputPoint(0)->XgetInputLink(), toB);
}

// ---- undo and ownership -------------------------------------------------------------------------------

TEST_F(IOPointLinkTest, AnAddedLinkIsUndoneAndItsInputFreed)
{
    twoBlocks();
    // Without this the undo buffer would also hold the blocks, and it could not be empty after a
    // single undo.
    document->XclearUndoBuffer();
    ASSERT_NE(connect(a, 0, b, 1), nullptr);

    document->XperformUndoAction();

    EXPECT_TRUE(a->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
    EXPECT_EQ(b->XgetInputPoint(1)->XgetInputLink(), nullptr);
    EXPECT_FALSE(b->XgetInputPoint(1)->XisConnected());
    EXPECT_TRUE(document->XisUndoBufferEmpty());
}

TEST_F(IOPointLinkTest, ADeletedLinkIsKeptByItsEntryAndComesBack)
{
    twoBlocks();
    XLink* link = connect(a, 0, b, 1);
    ASSERT_NE(link, nullptr);
    document->XclearUndoBuffer();

    // Lets the link go at both ends and hands it to the undo entry. The pointer stays valid for
    // the checks below because the entry keeps the object alive.
    a->XgetOutputPoint(0)->XdeleteOutputLinkFromDataModel(link);

    EXPECT_TRUE(link->XisManagedByUndoSystem());
    EXPECT_EQ(b->XgetInputPoint(1)->XgetInputLink(), nullptr);
    EXPECT_TRUE(a->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());

    document->XperformUndoAction();

    ASSERT_EQ(a->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    // The same object comes back and not a copy, so pointers to it from before the deletion are
    // right again.
    EXPECT_EQ(a->XgetOutputPoint(0)->XgetOutputLinks()[0], link);
    EXPECT_EQ(b->XgetInputPoint(1)->XgetInputLink(), link);
    EXPECT_EQ(link->XgetParent(), a->XgetOutputPoint(0));
    // Once restored, the link belongs to its output point again. The mark must be gone, or two
    // owners would delete it.
    EXPECT_FALSE(link->XisManagedByUndoSystem());
}

TEST_F(IOPointLinkTest, ANewLinkItsPointRefusesIsUnboundFromItsDestinationBeforeItGoes)
{
    // The new link binds its destination first; when its own point then refuses it (a point
    // of the wrong direction), the destination must not keep the link that is deleted.
    const struct
    {
        const char* name;
        bool inOutLink;
        const char* refusal;
    } cases[] = {
        { "output link into an input", false, "XIO::XaddOutputLink: Wrong point type cannot add output to input point: 0" },
        { "in/out link into an in/out point", true, "XIO::XaddInOutSourceLink: Wrong point type cannot add INOUT link to point: 0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a document of its own. Block 1 offers the point of the wrong
        // direction, block 2 the destination, and block 3 has a point of each kind that may take
        // the link.
        ASSERT_TRUE(load(documentElement(
            blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"", pointElement("CL_IN", 280017))
            + blockElement(C_testBlockID, 2, " CH_OFFSET_DONE=\"TRUE\"",
                           c.inOutLink ? pointElement("CL_INOUT", 280017, " IO=\"2\"") : pointElement("CL_IN", 280017))
            + blockElement(C_testBlockID, 3, " CH_OFFSET_DONE=\"TRUE\"",
                           pointElement("CL_INOUT", 280017, " IO=\"2\"") + pointElement("CL_OUT", 280017, " IO=\"1\"")))));
        XIO* source = block(1)->XgetInputPoint(0);
        XIO* destination = block(2)->XgetInputPoint(0);
        ASSERT_EQ(destination->XgetPointBehavior(), c.inOutLink ? OrvaneIOBehavior_InputOutput : OrvaneIOBehavior_Input);

        // Starts as some pointer that is not null, so the null expected below must come from the
        // call.
        XComponent* link = source;
        const auto lines = capturedLog([&] {
            link = c.inOutLink ? source->XcreateNewInputAndOutputSourceLink(1, 0, 2, 0) : source->XcreateNewOutputLink(1, 0, 2, 0);
        });
        EXPECT_EQ(link, nullptr);
        ASSERT_FALSE(lines.empty());
        // Only the first line is compared: it names the cause, and further lines may follow from
        // the levels above.
        EXPECT_EQ(lines.front(), errorLine(c.refusal));
        EXPECT_EQ(destination->XgetInputLink(), nullptr);
        EXPECT_TRUE(destination->XgetInOutDestLinks().isEmpty());
        EXPECT_FALSE(destination->XisConnected());

        // The destination is free for a link of a point that takes it.
        XComponent* taken = c.inOutLink ? block(3)->XgetInputPoint(0)->XcreateNewInputAndOutputSourceLink(3, 0, 2, 0)
                                        : block(3)->XgetOutputPoint(0)->XcreateNewOutputLink(3, 0, 2, 0);
        ASSERT_NE(taken, nullptr);
        if (c.inOutLink)
        {
            ASSERT_EQ(destination->XgetInOutDestLinks().size(), 1);
            EXPECT_EQ(destination->XgetInOutDestLinks()[0], taken);
        }
        else
            EXPECT_EQ(destination->XgetInputLink(), taken);
    }
}

TEST_F(IOPointLinkTest, ARestoredLinkThatCannotBeTakenBackIsUnboundFromItsDestination)
{
    twoBlocks();
    XLink* link = connect(a, 0, b, 1);
    ASSERT_NE(link, nullptr);
    document->XclearUndoBuffer();
    a->XgetOutputPoint(0)->XdeleteOutputLinkFromDataModel(link);
    ASSERT_TRUE(link->XisManagedByUndoSystem());
    XIO* destination = b->XgetInputPoint(1);
    ASSERT_EQ(destination->XgetInputLink(), nullptr);

    // Restored into a point that takes no output link: it binds its destination again, is
    // refused, and must leave the destination, since the undo entry keeps it and deletes it.
    XLink* restored = link;
    // Point 0 on the input side of A stands in for the link's own output. Any point of the wrong
    // direction would refuse it.
    const auto lines = capturedLog([&] { restored = a->XgetInputPoint(0)->XreConnectRemovedOutputLink(link); });
    EXPECT_EQ(restored, nullptr);
    EXPECT_THAT(lines, testing::Contains(errorLine("XIO::XreConnectRemovedOutputLink: Cannot Add link.")));
    EXPECT_EQ(destination->XgetInputLink(), nullptr);
    EXPECT_FALSE(destination->XisConnected());
    EXPECT_TRUE(a->XgetInputPoint(0)->XgetOutputLinks().isEmpty());

    // The entry deletes the link; the destination holds nothing and takes a new link.
    document->XclearUndoBuffer();
    // By now the link is deleted. A destination that had kept it would return a pointer to a
    // deleted object here.
    EXPECT_EQ(destination->XgetInputLink(), nullptr);
    XLink* next = connect(a, 1, b, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(destination->XgetInputLink(), next);
}

TEST_F(IOPointLinkTest, ALinkOfARemovedBlockComesBackWithTheBlock)
{
    twoBlocks();
    XLink* link = connect(a, 1, b, 0);
    ASSERT_NE(link, nullptr);
    document->XclearUndoBuffer();

    document->XremoveChild(b);
    EXPECT_TRUE(a->XgetOutputPoint(1)->XgetOutputLinks().isEmpty());

    // The link was let go before the block was recorded, so the block's group is the newer one and
    // comes back first. The link can then find its destination again.
    document->XperformUndoAction(); // the block
    document->XperformUndoAction(); // its link

    // The very block that was removed returns, not a new one with the same ID, so the pointer b
    // can be used again.
    ASSERT_EQ(block(2), b);
    EXPECT_EQ(b->XgetInputPoint(0)->XgetInputLink(), link);
    EXPECT_EQ(a->XgetOutputPoint(1)->XgetOutputLinks()[0], link);
}

TEST_F(IOPointLinkTest, ALinkHeldByAnEntryOutlivesThePointsThatLetItGo)
{
    twoBlocks();
    // Two links in opposite directions, so that shrinking B deletes the destination of one and the
    // source of the other.
    XLink* intoB = connect(a, 0, b, 1);
    XLink* fromB = connect(b, 1, a, 1);
    ASSERT_NE(intoB, nullptr);
    ASSERT_NE(fromB, nullptr);
    document->XclearUndoBuffer();

    // One group less on B deletes its second input (fed by intoB) and its second output (the
    // source of fromB); both links go to the undo, their points are deleted.
    ASSERT_TRUE(b->XsetNumberOfInGroup(1));
    ASSERT_TRUE(b->XsetNumberOfOutGroup(1));
    EXPECT_TRUE(intoB->XisManagedByUndoSystem());
    EXPECT_TRUE(fromB->XisManagedByUndoSystem());
    // The source point of fromB was deleted, and its far end in A must have let it go as well.
    EXPECT_EQ(a->XgetInputPoint(1)->XgetInputLink(), nullptr);

    // Their points are gone: the undo cannot take them back and deletes them.
    capturedLog([&] {
        // Undoes everything there is. The messages logged on the way are caught but not compared;
        // what counts is that A's points hold nothing in the end.
        while (! document->XisUndoBufferEmpty())
            document->XperformUndoAction();
    });

    EXPECT_TRUE(a->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
    EXPECT_EQ(a->XgetInputPoint(1)->XgetInputLink(), nullptr);
}

TEST_F(IOPointLinkTest, WithoutUndoALinkLetGoIsDeletedAndForgotten)
{
    twoBlocks();
    // The buffer is not cleared here as in other tests: the entry that recorded this addition has
    // to be present when the link is deleted.
    XLink* link = connect(a, 0, b, 1); // recorded as added
    ASSERT_NE(link, nullptr);
    DestroyedCounter destroyed;
    link->XaddComponentDestroyedListener(&destroyed);

    document->XdisableUndo();
    a->XgetOutputPoint(0)->XdeleteOutputLinkFromDataModel(link);
    document->XenableUndo();

    // With undo off nothing keeps the link, so it is destroyed within the call and its listener
    // has heard of it.
    EXPECT_THAT(destroyed.destroyed, ElementsAre(link));
    // The entry that recorded the addition went with it: an undo touches nothing deleted.
    capturedLog([&] {
        while (! document->XisUndoBufferEmpty())
            document->XperformUndoAction();
    });
    // The undo went on past the link to the addition of the blocks themselves, so the document
    // ends up empty.
    EXPECT_EQ(document->XgetNumberOfChild(), 0);
}

TEST_F(IOPointLinkTest, ALinkReadWithAForeignSourceLeavesItsPointWhenItsDestinationGoes)
{
    // The link under block 1 names block 3 as its source: it binds at its destination only,
    // and removing the destination must still take it out of the point that holds it.
    const std::string text = documentElement(
        blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                     pointElement("CL_OUT", 280017, " IO=\"1\"", linkElement("CL_LNK", 290014, 3, 0, 2, 0)))
        + blockElement(C_testBlockID, 2, " CH_OFFSET_DONE=\"TRUE\"", pointElement("CL_IN", 280017)));
    ASSERT_TRUE(load(text));
    ASSERT_NE(block(2)->XgetInputPoint(0)->XgetInputLink(), nullptr);

    // Undo is off so that the link is really deleted. If its point kept it, the list checked below
    // would hold a deleted link.
    document->XdisableUndo();
    capturedLog([&] { document->XremoveChild(block(2)); });
    document->XenableUndo();

    EXPECT_TRUE(block(1)->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
}

TEST_F(IOPointLinkTest, AnInOutLinkBindsBothEndsAndComesBackAfterItsDeletion)
{
    const std::string text = documentElement(
        blockElement(C_testSystemBoxID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                     pointElement("SE_INOUT", 280009, " IO=\"2\"", "\n<SE_LNK DEF_ID=\"290009\" B=\"1\" SRCID=\"1\" DSTID=\"2\">\n</SE_LNK>"))
        + blockElement(C_testSystemBoxID, 2, " CH_OFFSET_DONE=\"TRUE\"", pointElement("SE_INOUT", 280009, " IO=\"2\"")));
    ASSERT_TRUE(load(text));
    // In/out points are counted among a block's inputs, so both ends are fetched with
    // XgetInputPoint.
    XIO* source = block<XTestSystemBox>(1)->XgetInputPoint(0);
    XIO* destination = block<XTestSystemBox>(2)->XgetInputPoint(0);
    ASSERT_EQ(source->XgetInOutSourceLinks().size(), 1);
    auto* link = dynamic_cast<XLink*>(source->XgetInOutSourceLinks()[0]);
    ASSERT_NE(link, nullptr);
    // The link has the kind its element names, 290009, and both ends hold it: the source among its
    // source links, the destination among its destination links.
    EXPECT_EQ(link->XgetObjectID(), 290009);
    EXPECT_EQ(destination->XgetInOutDestLinks().size(), 1);
    EXPECT_EQ(link->XgetSourceIOObject(), source);
    EXPECT_EQ(link->XgetDestinationIOObject(), destination);
    EXPECT_EQ(document->XgetInputAndOutputLinkComponent(1, 0, 2, 0), link);

    // Unlike an input link, an in/out link is listed at both points. Both lists must lose it, and
    // both get it back by a single undo.
    source->XdeleteInputAndOutputLinkFromDataModel(link);

    EXPECT_TRUE(source->XgetInOutSourceLinks().isEmpty());
    EXPECT_TRUE(destination->XgetInOutDestLinks().isEmpty());
    EXPECT_FALSE(destination->XisConnected());
    EXPECT_TRUE(link->XisManagedByUndoSystem());

    document->XperformUndoAction();

    ASSERT_EQ(source->XgetInOutSourceLinks().size(), 1);
    EXPECT_EQ(source->XgetInOutSourceLinks()[0], link);
    EXPECT_EQ(destination->XgetInOutDestLinks().size(), 1);
    EXPECT_TRUE(destination->XisConnected());

    // A new in/out link between the same points is taken as a second one, and undone.
    ASSERT_NE(source->XcreateNewInputAndOutputSourceLink(1, 0, 2, 0), nullptr);
    EXPECT_EQ(destination->XgetInOutDestLinks().size(), 2);
    document->XperformUndoAction();
    // The undo takes away the second link alone; the restored first one stays at both ends.
    EXPECT_EQ(destination->XgetInOutDestLinks().size(), 1);
    EXPECT_EQ(source->XgetInOutSourceLinks().size(), 1);
}

/** Block 1: an input (CL_IN) and an in/out point (CL_INOUT) whose in/out link, of the source
    index given, ends at block 2's in/out point; block 2's output feeds block 1's input. */
std::string inOutDocument(int sourceIndex)
{
    // The link hangs under the point with index 1. A source index of 1 names that point, while 0
    // names the plain input beside it, so the link then points to a source that does not hold it.
    const std::string inOut = "\n<CL_LNK DEF_ID=\"290014\" B=\"1\" SRCID=\"1\" DSTID=\"2\" SRCIDX=\"" + std::to_string(sourceIndex) + "\">\n</CL_LNK>";
    return documentElement(blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                        pointElement("CL_IN", 280017) + pointElement("CL_INOUT", 280017, " IO=\"2\" NU=\"1\"", inOut))
                           + blockElement(C_testBlockID, 2, " CH_OFFSET_DONE=\"TRUE\"",
                                          pointElement("CL_INOUT", 280017, " IO=\"2\"")
                                              + pointElement("CL_OUT", 280017, " IO=\"1\"", linkElement("CL_LNK", 290014, 2, 0, 1, 0))));
}

TEST_F(IOPointLinkTest, ALinkIsUnboundFromItsDestinationAsThatPointHoldsIt)
{
    // An output link into an in/out point is held among its in/out destination links, an
    // in/out link into an input as its input link: each is let go as it is held, or the point
    // would keep the deleted link.
    const struct
    {
        const char* name;
        std::string text;
        bool inOutLink;
    } cases[] = {
        { "output link into an in/out point",
          documentElement(blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                       pointElement("CL_OUT", 280017, " IO=\"1\"", linkElement("CL_LNK", 290014, 1, 0, 2, 0)))
                          + blockElement(C_testBlockID, 2, " CH_OFFSET_DONE=\"TRUE\"", pointElement("CL_INOUT", 280017, " IO=\"2\""))),
          false },
        { "in/out link into an input",
          documentElement(blockElement(C_testBlockID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                       pointElement("CL_INOUT", 280017, " IO=\"2\"",
                                                    "\n<CL_LNK DEF_ID=\"290014\" B=\"1\" SRCID=\"1\" DSTID=\"2\">\n</CL_LNK>"))
                          + blockElement(C_testBlockID, 2, " CH_OFFSET_DONE=\"TRUE\"", pointElement("CL_IN", 280017))),
          true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(load(c.text)) << c.name;
        // An in/out point is reached as an input and a plain output as an output, hence two ways
        // to the source.
        XIO* source = c.inOutLink ? block(1)->XgetInputPoint(0) : block(1)->XgetOutputPoint(0);
        XIO* destination = block(2)->XgetInputPoint(0);
        const auto& held = c.inOutLink ? source->XgetInOutSourceLinks() : source->XgetOutputLinks();
        ASSERT_EQ(held.size(), 1) << c.name;
        // Taken out of the list before the deletion: held refers to the point's own list, which is
        // empty afterwards.
        XComponent* link = held[0];
        ASSERT_TRUE(destination->XisConnected()) << c.name;

        // With undo off the link is deleted at once, so the destination must have let it go by the
        // end of the call.
        document->XdisableUndo();
        capturedLog([&] {
            if (c.inOutLink)
                source->XdeleteInputAndOutputLinkFromDataModel(link);
            else
                source->XdeleteOutputLinkFromDataModel(link);
        });
        document->XenableUndo();

        EXPECT_EQ(destination->XgetInputLink(), nullptr) << c.name;
        EXPECT_TRUE(destination->XgetInOutDestLinks().isEmpty()) << c.name;
        EXPECT_FALSE(destination->XisConnected()) << c.name;
    }
}

TEST_F(IOPointLinkTest, EachEndLetsTheLinkGoOnItsOwnAndSaysWhenItCannot)
{
    twoBlocks();
    XLink* link = connect(a, 0, b, 1);
    ASSERT_NE(link, nullptr);

    // The destination already let it go: its end cannot, and says so; unbound, it says nothing.
    ASSERT_TRUE(b->XgetInputPoint(1)->XremoveInputLink(link));
    bool done = true;
    auto lines = capturedLog([&] { done = link->xdisconnectDestination(); });
    EXPECT_FALSE(done);
    EXPECT_THAT(lines, ElementsAre(errorLine("XConnectivityComponent::XdisconnectInputPoint: Error disconnecting Input Point index:1"),
                                   errorLine("XLink::xdisconnectDestination: Error removing destination connection of link")));
    // The failed call has still cleared the link's own record of its destination. The second finds
    // nothing to undo and returns false without a message.
    lines = capturedLog([&] { done = link->xdisconnectDestination(); });
    EXPECT_FALSE(done);
    EXPECT_TRUE(lines.empty());

    // The source lets it go (into the undo, which owns it from then on).
    lines = capturedLog([&] { done = link->xdisconnectSource(); });
    EXPECT_TRUE(done);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(a->XgetOutputPoint(0)->XgetOutputLinks().isEmpty());
    // The link is still alive, kept by its undo entry, so it may be asked again. Its source is
    // cleared, which gives false.
    EXPECT_FALSE(link->xdisconnectSource());

    // A source point that no longer holds the link cannot let it go.
    XLink* other = connect(a, 1, b, 0);
    ASSERT_NE(other, nullptr);
    // The point lets go of the link, and the removal entry keeps the object alive for the calls
    // that follow.
    ASSERT_TRUE(a->XgetOutputPoint(1)->XremoveOutputLink(other));
    // The two ends are independent: the destination can still be let go although the source has
    // done so already.
    EXPECT_TRUE(other->xdisconnectDestination());
    EXPECT_EQ(b->XgetInputPoint(0)->XgetInputLink(), nullptr);
    lines = capturedLog([&] { done = other->xdisconnectSource(); });
    EXPECT_FALSE(done);
    EXPECT_THAT(lines, ElementsAre(errorLine("XLink::xdisconnectSource: Error removing source connection of link")));
}

TEST_F(IOPointLinkTest, AModifiedLinkIsFoundAgainByItsSourcePointsBehaviour)
{
    const std::string modify = "XUndoableContainer::XperformUndoAction: Error modify link object. Abort undo";
    // Makes a change that leaves no entry of its own. The modification recorded before it stays on
    // top of the buffer and is what the undo meets.
    const auto withoutUndo = [this](const std::function<void()>& change) {
        document->XdisableUndo();
        change();
        document->XenableUndo();
    };
    struct Case
    {
        const char* name;
        int sourceIndex; // of the in/out link in inOutDocument
        bool inOut;      // the in/out link, else block 2's output link
        std::function<void(XLink*)> between; // what happens after the record
        // Whether the link still exists after the undo. If not, its pointer must not be followed.
        bool alive;
        // Whether the undo brought back the recorded bend point; false also where the link is
        // gone.
        bool restored;
        std::vector<std::string> lines;
    } cases[] = {
        { "an output link", 1, false, [](XLink*) {}, true, true, {} },
        { "an in/out link", 1, true, [](XLink*) {}, true, true, {} },
        { "a link gone since", 1, false,
          [&](XLink* link) { withoutUndo([&] { block(2)->XgetOutputPoint(0)->XdeleteOutputLinkFromDataModel(link); }); }, false, false,
          {} },
        { "a link whose source block is gone", 1, false, [&](XLink*) { withoutUndo([&] { document->XremoveChild(block(2)); }); },
          false, false, { "XLink::XreObtainSourceDestintaionIOObject: Source Component Not found for ID :2", modify } },
        { "an in/out link whose source index names an input", 0, true, [](XLink*) {}, true, false,
          { "XUndoableContainer::XperformUndoAction: Error modify link object. Inavlid IO type. Abort undo" } },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(load(inOutDocument(c.sourceIndex))) << c.name;
        XIO* source = c.inOut ? block(1)->XgetInputPoint(1) : block(2)->XgetOutputPoint(0);
        auto* link = dynamic_cast<XLink*>(c.inOut ? source->XgetInOutSourceLinks()[0] : source->XgetOutputLinks()[0]);
        ASSERT_NE(link, nullptr) << c.name;
        // The value recorded for undo. The bend point goes from 10 to 30 after the record, so 10
        // at the end means restored and 30 means untouched.
        link->XsetPoints(0, 10, 10);

        document->XpushUndoBufferStart();
        // A modification entry needs its group start pushed first, and it has to be recorded
        // before the change, since it keeps the state of that moment.
        document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, link);
        link->XsetPoints(0, 30, 30);
        c.between(link);

        const auto lines = capturedLog([&] { document->XperformUndoAction(); });
        std::vector<std::string> messages;
        for (const auto& line : lines)
            messages.push_back(line.message);
        // A link deleted since gives no message, as its entry is gone with it. A missing source
        // block is reported, and so is a source index of 0, which leads to a plain input where no
        // in/out link can be.
        EXPECT_EQ(messages, c.lines) << c.name;
        if (c.alive)
            EXPECT_EQ(link->XgetPointsX()[0], c.restored ? 10 : 30) << c.name;
    }
}

// ---- labels --------------------------------------------------------------------------------------------

TEST_F(IOPointLinkTest, ALabelGivenToAnOutputTravelsAlongItsLinks)
{
    twoBlocks();
    ASSERT_NE(connect(a, 0, b, 1), nullptr);
    juce::var text("Door");

    // Property 74 labels the output and passes the text on along its link, so input 1 of B shows
    // it too.
    ASSERT_TRUE(a->XgetOutputPoint(0)->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(74), text));

    EXPECT_EQ(a->XgetOutputPoint(0)->XgetPointLabel(), "Door");
    EXPECT_EQ(b->XgetInputPoint(1)->XgetPointLabel(), "Door");

    juce::var own("Own");
    // Property 73 is accepted by the output as well but does not travel: the input at the other
    // end keeps "Door".
    ASSERT_TRUE(a->XgetOutputPoint(0)->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(73), own));
    EXPECT_EQ(b->XgetInputPoint(1)->XgetPointLabel(), "Door");
}

TEST_F(IOPointLinkTest, ALabelGivenToBothEndsOfALinkPassesThroughBlocksThatAllowIt)
{
    struct Case
    {
        std::string propagation;
        // The label expected behind the middle block, at its output and at the input of the third
        // block.
        std::string beyond;
    } cases[] = { { "", "Name" }, { " SUPPORT_PROPAGATE=\"FALSE\"", "" } };

    for (const auto& c : cases)
    {
        // Defines a block with one input and one output of type 17. The added attribute decides
        // whether a label passes from one to the other.
        ScopedBlockDefinition passing { C_testOtherBlockID, "G_0_T_17_IN=\"1\" G_0_T_17_OUT=\"1\"" + c.propagation };
        // An empty document clears away the blocks of the pass before, whose IDs 1 to 3 are used
        // again.
        load(documentElement(""));
        XTestControlBlock* blocks[3];
        for (unsigned short id = 1; id <= 3; ++id)
        {
            blocks[id - 1] = addBlock(C_testOtherBlockID, id);
            ASSERT_TRUE(blocks[id - 1]->XreConstructIOPointsFromDefinition());
        }
        XLink* first = connect(blocks[0], 0, blocks[1], 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(connect(blocks[1], 0, blocks[2], 0), nullptr);

        juce::var text("Name");
        // Property 37 is set on the link, which labels the points at its two ends.
        ASSERT_TRUE(first->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(37), text)) << c.propagation;

        EXPECT_EQ(blocks[0]->XgetOutputPoint(0)->XgetPointLabel(), "Name") << c.propagation;
        EXPECT_EQ(blocks[1]->XgetInputPoint(0)->XgetPointLabel(), "Name") << c.propagation;
        // Block 2 is where the ways part. Its input has the name in both cases; its output has it
        // only if the block lets labels through, and the third block depends on that output.
        EXPECT_EQ(blocks[1]->XgetOutputPoint(0)->XgetPointLabel().toStdString(), c.beyond) << c.propagation;
        EXPECT_EQ(blocks[2]->XgetInputPoint(0)->XgetPointLabel().toStdString(), c.beyond) << c.propagation;
    }
}

TEST_F(IOPointLinkTest, AWireTagNameIsUniqueInItsDocumentAndFollowsItsOutput)
{
    twoBlocks();
    XLink* tagged = connect(a, 0, b, 0);
    XLink* plain = connect(a, 1, b, 1);
    ASSERT_NE(tagged, nullptr);
    ASSERT_NE(plain, nullptr);
    // The name is set directly and unchecked. It serves as the name already in use for the checks
    // that follow.
    tagged->XsetWireTag(true, "Bus");
    EXPECT_TRUE(tagged->XsupportWireTag());

    juce::String used("Bus");
    juce::String free("Other");
    // False means that the name is taken. With null as the second argument no point is exempt, so
    // the tag of the first link counts.
    EXPECT_FALSE(document->XcheckLinkTagName(used, nullptr));
    EXPECT_TRUE(document->XcheckLinkTagName(free, nullptr));
    // The point that carries the tag may keep it.
    EXPECT_TRUE(document->XcheckLinkTagName(used, a->XgetOutputPoint(0)));
    // The other link asks on behalf of its own output, which does not carry the tag, so the name
    // is refused.
    EXPECT_FALSE(plain->XcheckLinkTagName(used));

    juce::String renamed("Main");
    ASSERT_TRUE(tagged->XapplyLinkTagName(renamed));
    juce::String found;
    // The name is returned through the argument. The second link starts at another output, which
    // has no tag, so the answer for it is false.
    EXPECT_TRUE(tagged->XsourceHasLinkTag(found));
    EXPECT_EQ(found, "Main");
    EXPECT_FALSE(plain->XsourceHasLinkTag(found));

    bool checked = true;
    // Tags belong to outputs. An input refuses the question itself, with a message, whether the
    // name is free or not.
    const auto lines = capturedLog([&] { checked = b->XgetInputPoint(0)->XcheckLinkTagName(renamed); });
    EXPECT_FALSE(checked);
    EXPECT_THAT(lines, ElementsAre(errorLine("XIO::XcheckLinkTagName: Trying to check name tag for an input point")));
}

// ---- link attributes -----------------------------------------------------------------------------------

TEST_F(IOPointLinkTest, LinkTypeAndBendPointsGoTogether)
{
    auto link = make<XLink>(90000);
    // The types 2, 3 and 4 have 2, 4 and 6 bend points. Type 1 has none, and neither has a type
    // not known, such as 7.
    const std::pair<int, int> typeToPoints[] = { { 3, 4 }, { 4, 6 }, { 2, 2 }, { 1, 0 }, { 7, 0 } };
    for (const auto& [type, points] : typeToPoints)
    {
        link->XsetLinkType(type);
        EXPECT_EQ(link->XgetNumberOfPoints(), points) << type;
    }
    // The way back: a number of points sets the type it belongs to. No type has three points, so 3
    // gives type 0.
    const std::pair<int, int> pointsToType[] = { { 6, 4 }, { 0, 1 }, { 3, 0 }, { 4, 3 } };
    for (const auto& [points, type] : pointsToType)
    {
        link->XsetNumberOfPoints(points);
        EXPECT_EQ(link->XgetLinkType(), type) << points;
    }

    // There are six places, 0 to 5. The indexes on either side of them are ignored, so all six
    // values remain 0.
    link->XsetPoints(6, 1, 1);
    link->XsetPoints(-1, 1, 1);
    EXPECT_EQ(std::vector<int>(link->XgetPointsX(), link->XgetPointsX() + 6), std::vector<int>(6, 0));
}

TEST_F(IOPointLinkTest, ALinkReadsItsFlagsAsWritten)
{
    struct Case
    {
        std::string attributes;
        bool wireTag;
        // Whether the link counts as positioned after reading. A start or an end alone does not
        // make it so, while one bend point does.
        bool positioned;
    } cases[] = { { " TAG=\"true\" TAG_N=\"x\"", false, false },
                  { " TAG=\"TRUE\"", true, false },
                  { " SX=\"5\" EY=\"9\"", false, false },
                  { " P3Y=\"1\"", false, true } };

    for (const auto& c : cases)
    {
        auto link = make<XLink>(90000);
        ASSERT_TRUE(link->XloadXML(parsed("<LNK DEF_ID=\"90000\"" + c.attributes + "/>").get()));
        // The flag is set by "TRUE" in capitals alone. The first row has "true" and even a name,
        // yet gives no wire tag.
        EXPECT_EQ(link->XisWireTag(), c.wireTag) << c.attributes;
        EXPECT_EQ(link->XisLinkPositioned(), c.positioned) << c.attributes;
    }
}

TEST_F(IOPointLinkTest, ADrawingCopiedWithAnOffsetMovesOnlyTheBendPointsInUse)
{
    auto from = make<XLink>(90000);
    auto to = make<XLink>(90000);
    from->XsetStartPoint(1, 2);
    from->XsetEndPoint(3, 4);
    // Type 2 uses two bend points, so of the six places only 0 and 1 are in use.
    from->XsetLinkType(2);
    // All six places get their own index as value, so that each one shows afterwards whether it
    // was moved.
    for (int i = 0; i < 6; ++i)
        from->XsetPoints(i, i, i);

    from->XcopyLinkPositionWithOffset(to.get(), 10, 20);

    // Start and end move by the offset as well: 1 + 10 gives 11 across, 4 + 20 gives 24 down.
    EXPECT_EQ(to->XgetLinkStartX(), 11);
    EXPECT_EQ(to->XgetLinkEndY(), 24);
    // The places 0 and 1 become 10 and 11. The places 2 to 5 are copied too but keep their values,
    // since the offset does not apply to them.
    EXPECT_EQ(std::vector<int>(to->XgetPointsX(), to->XgetPointsX() + 6), (std::vector<int> { 10, 11, 2, 3, 4, 5 }));
    EXPECT_EQ(std::vector<int>(to->XgetPointsY(), to->XgetPointsY() + 6), (std::vector<int> { 20, 21, 2, 3, 4, 5 }));
    EXPECT_EQ(to->XgetNumberOfPoints(), 2);
}
} // namespace
