// Module connectivity components: points laid out from the definition (groups repeated, pin
// labels numbered, slots kept, replaced or created), user-defined blocks, and the bounds on
// every count a file or a user can give.
#include "ConnectivityTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <climits>
#include <regex>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Lays out the connection points of test blocks from small definitions and checks the result,
// reading a side of a block back as a list of plain values to compare with the expected list. A
// block gets its points through a group count setter, a rebuild from the definition, a loaded
// element or a clone; the tests then look at the points, at the text the block writes and at the
// lines it logs. The fixture's two definitions must be in place before a block uses them, so they
// are members and live as long as the test. Layouts here come down to one rule: a group's points
// times its repetitions, where a count below zero gives none.
struct LaidPoint
{
    // The kind of signal: in the fixture's definition 0 is audio, 17 logic, 18 numeric and 19 a
    // byte stream.
    int type;
    // The direction: 0 for an input, 1 for an output, 2 for an in/out point, which is listed among
    // the inputs.
    int behavior;
    // The label the layout gives, with the repetition's number when the group is laid out more
    // than once. A label set by a user or read from a file does not show here, so tests of those
    // ask for the point's label separately.
    std::string baseLabel;
    // 0 for the fixed points, 1 for those repeated by the input group count, 2 for those repeated
    // by the output group count.
    int group;
    // The repetition the point belongs to, from 0, so the point labelled "L 2" has index 1.
    int groupIndex;

    // Lets the matchers and the vector comparisons compare whole layouts, order included.
    bool operator==(const LaidPoint& o) const
    {
        return type == o.type && behavior == o.behavior && baseLabel == o.baseLabel && group == o.group && groupIndex == o.groupIndex;
    }
};

// The test library finds this by argument lookup and prints a failed layout in the form the
// expectations are written in. It has to stay in the namespace of the struct for that.
std::ostream& operator<<(std::ostream& os, const LaidPoint& p)
{
    return os << "{" << p.type << "," << p.behavior << ",'" << p.baseLabel << "'," << p.group << "," << p.groupIndex << "}";
}

// Copies values instead of keeping the points, so a list taken before a new layout can still be
// compared after the block has replaced or dropped points.
std::vector<LaidPoint> laid(const XConnectivityComponent& block, bool inputs)
{
    std::vector<LaidPoint> points;
    const int count = inputs ? block.XgetNumberOfInputConnection() : block.XgetNumberOfOutputConnection();
    for (int i = 0; i < count; ++i)
    {
        const XIO* p = inputs ? block.XgetInputPoint(i) : block.XgetOutputPoint(i);
        points.push_back({ p->XgetPointType(), p->XgetPointBehavior(), p->XgetPointBaseLabel().toStdString(),
                           p->XgetGroupType(), p->XgetGroupIndex() });
    }
    return points;
}

// A definition names a count by group, type and side, and a label by the same name with the pin's
// number after it: two audio inputs in group 1, the first labelled "L". With n input groups and m
// output groups, neither negative, the stereo block has 2 + 2n inputs and n + m outputs, since the
// numeric output belongs to the input group. A new block has one of each: 4 inputs and 2 outputs.
// The counts in the tests below follow from this.
class ModuleConnectivityTest : public ConnectivityTest
{
protected:
    // Group 0: a numeric selector input and an in/out byte stream; group 1: audio L and R in
    // and one numeric out; group 2: one logic out.
    ScopedBlockDefinition stereo { C_testOtherBlockID,
                                   "G_0_T_18_IN=\"1\" G_0_T_18_IN_0=\"Select\" G_0_T_19_INOUT=\"1\" G_1_T_0_IN=\"2\" G_1_T_0_IN_0=\"L\" "
                                   "G_1_T_0_IN_1=\"R\" G_1_T_18_OUT=\"1\" G_2_T_17_OUT=\"1\" G_2_T_17_OUT_0=\"Gate\" "
                                   "IN_1_TO_64=\"TRUE\" OUT_1=\"TRUE\" OUT_3=\"TRUE\"" };
    // The script block's definition has no points: the user gives them.
    ScopedBlockDefinition script { C_testUserBlockID, "" };
};

// An output without a label in the definition still gets the number, which leaves " 1" with its
// leading space. The gate stays plain "Gate" because its own group is laid out once.
TEST_F(ModuleConnectivityTest, TwoGroupsNumberThePinLabelsOfEachRepetition)
{
    auto block = make<XTestControlBlock>(C_testOtherBlockID);
    ASSERT_TRUE(block->XsetNumberOfInGroup(2));

    EXPECT_THAT(laid(*block, true), ElementsAre(LaidPoint { 18, 0, "Select", 0, 0 }, LaidPoint { 19, 2, "", 0, 0 },
                                                LaidPoint { 0, 0, "L 1", 1, 0 }, LaidPoint { 0, 0, "R 1", 1, 0 },
                                                LaidPoint { 0, 0, "L 2", 1, 1 }, LaidPoint { 0, 0, "R 2", 1, 1 }));
    EXPECT_THAT(laid(*block, false), ElementsAre(LaidPoint { 18, 1, " 1", 1, 0 }, LaidPoint { 18, 1, " 2", 1, 1 },
                                                 LaidPoint { 17, 1, "Gate", 2, 0 }));
    // The two fixed inputs come before the first repeated one, so the inputs' offset is 2. The
    // outputs start with a repeated point at once, so theirs is 0.
    EXPECT_EQ(block->XgetNumberOfChannelInputConnectionOffset(), 2);
    EXPECT_EQ(block->XgetNumberOfChannelOutputConnectionOffset(), 0);
    EXPECT_TRUE(block->XisChannelOffsetDone());
    // The index runs on through the groups and does not start again at a repetition.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(block->XgetInputPoint(i)->XgetPointIndex(), i);

    // With a single repetition the number goes again: "L 1" becomes "L", so a layout also renames
    // the points it keeps.
    ASSERT_TRUE(block->XsetNumberOfInGroup(1));
    EXPECT_THAT(laid(*block, true), ElementsAre(LaidPoint { 18, 0, "Select", 0, 0 }, LaidPoint { 19, 2, "", 0, 0 },
                                                LaidPoint { 0, 0, "L", 1, 0 }, LaidPoint { 0, 0, "R", 1, 0 }));
}

// An input of the repeated group sits at 2 + 2 * repetition + pin, both from 0. Place 5 is the
// right input of the second repetition and survives the change from 4 to 2; place 7 is that of the
// third and does not.
TEST_F(ModuleConnectivityTest, LoweringAGroupCountKeepsTheFirstRepetitionsAndDropsTheLinksOfTheRest)
{
    auto* source = addBlock(C_testBlockID, 1);
    auto* block = addBlock(C_testOtherBlockID, 2);
    ASSERT_TRUE(source->XreConstructIOPointsFromDefinition());
    ASSERT_TRUE(block->XsetNumberOfInGroup(4));
    // The addresses are kept to show that the layout leaves these very points in place. Equal new
    // points in their stead would lose the user's label and the link.
    std::vector<XIO*> kept { block->XgetInputPoint(0), block->XgetInputPoint(3), block->XgetInputPoint(5) };
    block->XgetInputPoint(5)->XsetPointLabel("Mine");
    XLink* toKept = connect(source, 0, block, 5);
    XLink* toDropped = connect(source, 0, block, 7);
    ASSERT_NE(toKept, nullptr);
    ASSERT_NE(toDropped, nullptr);

    document->XdisableUndo(); // so that the dropped link is deleted, not kept for an undo
    ASSERT_TRUE(block->XsetNumberOfInGroup(2));
    document->XenableUndo();

    EXPECT_EQ(block->XgetNumberOfInputConnection(), 6);
    EXPECT_EQ((std::vector<XIO*> { block->XgetInputPoint(0), block->XgetInputPoint(3), block->XgetInputPoint(5) }), kept);
    // The layout's own label here is "R 2"; one the user has set wins over it.
    EXPECT_EQ(block->XgetInputPoint(5)->XgetPointLabel(), "Mine");
    EXPECT_EQ(block->XgetInputPoint(5)->XgetInputLink(), toKept);
    // The dropped link is looked for only from the source's end. Its pointer must not be followed
    // any more, as the link is gone by now.
    ASSERT_EQ(source->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    EXPECT_EQ(source->XgetOutputPoint(0)->XgetOutputLinks()[0], toKept);

    // Raised again, the new points come without labels or links.
    ASSERT_TRUE(block->XsetNumberOfInGroup(4));
    // Place 7 holds a new point: no link, and the label of the third repetition from the
    // definition.
    EXPECT_EQ(block->XgetInputPoint(7)->XgetInputLink(), nullptr);
    EXPECT_EQ(block->XgetInputPoint(7)->XgetPointLabel(), "R 3");
}

TEST_F(ModuleConnectivityTest, APointOfTheWrongKindAtItsPlaceIsReplaced)
{
    // The file has an input where the definition wants an in/out point (place 1), and a
    // labelled numeric input at place 0, which stays.
    const std::string points = pointElement("CN_IN", 280018, " LBL=\"Kept\"") + pointElement("CB_IN", 280019)
                               + pointElement("CL_IN", 280017);
    // The element has one input and one output group, so the layout wants four inputs: numeric,
    // byte stream and two audio. The file's third point is a logic input and gives way to the left
    // audio input; the fourth is created.
    auto block = make<XTestControlBlock>(C_testOtherBlockID);
    ASSERT_TRUE(block->XloadXML(parsed(blockElement(C_testOtherBlockID, 1, " NUM_IN=\"1\" NUM_OUT=\"1\"", points)).get()));

    EXPECT_THAT(laid(*block, true), ElementsAre(LaidPoint { 18, 0, "Select", 0, 0 }, LaidPoint { 19, 2, "", 0, 0 },
                                                LaidPoint { 0, 0, "L", 1, 0 }, LaidPoint { 0, 0, "R", 1, 0 }));
    // The file's label stays on the point, while its base label, seen in the layout above, is the
    // definition's "Select".
    EXPECT_EQ(block->XgetInputPoint(0)->XgetPointLabel(), "Kept");
    EXPECT_EQ(block->XgetNumberOfChannelInputConnectionOffset(), 2);
    // The file gave no outputs: both the numeric one and the gate are created.
    EXPECT_EQ(block->XgetNumberOfOutputConnection(), 2);
}

TEST_F(ModuleConnectivityTest, APointOfTheRightNameButTheWrongBehaviourAtItsPlaceIsReplaced)
{
    // Each element names the kind and side the definition wants at its place, but its "IO"
    // says another direction: the point keeps what it read, so the layout takes it for a point
    // of the wrong kind and puts a fresh one there, without the file's label.
    const std::string points = pointElement("CN_IN", 280018, " IO=\"1\" LBL=\"Mine\"") + pointElement("CB_INOUT", 280019, " IO=\"0\" LBL=\"Too\"")
                               + pointElement("CN_OUT", 280018, " IO=\"2\" LBL=\"Out\"");
    auto block = make<XTestControlBlock>(C_testOtherBlockID);
    ASSERT_TRUE(block->XloadXML(parsed(blockElement(C_testOtherBlockID, 1, " NUM_IN=\"1\" NUM_OUT=\"1\"", points)).get()));

    EXPECT_THAT(laid(*block, true), ElementsAre(LaidPoint { 18, 0, "Select", 0, 0 }, LaidPoint { 19, 2, "", 0, 0 },
                                                LaidPoint { 0, 0, "L", 1, 0 }, LaidPoint { 0, 0, "R", 1, 0 }));
    EXPECT_THAT(laid(*block, false), ElementsAre(LaidPoint { 18, 1, "", 1, 0 }, LaidPoint { 17, 1, "Gate", 2, 0 }));
    // The labels prove the replacement. A point that had only its direction corrected would still
    // read "Mine", "Too" or "Out".
    EXPECT_EQ(block->XgetInputPoint(0)->XgetPointLabel(), "Select");
    EXPECT_EQ(block->XgetInputPoint(1)->XgetPointLabel(), "");
    EXPECT_EQ(block->XgetOutputPoint(0)->XgetPointLabel(), "");
    EXPECT_EQ(block->XgetNumberOfChannelInputConnectionOffset(), 2);
    EXPECT_EQ(block->XgetNumberOfChannelOutputConnectionOffset(), 0);
}

TEST_F(ModuleConnectivityTest, AUserDefinedBlockLaysOutWhatTheUserAskedAndWritesItBack)
{
    // Types 17 and 18 are counts the block takes. Those for types 2 and 20 are passed over without
    // failing the load, and neither adds points to the layout.
    const std::string attributes = " U_IN_17=\"3\" U_OUT_18=\"1\" U_IN_2=\"4\" U_OUT_20=\"1\"";
    auto block = make<XTestUserBlock>(C_testUserBlockID);
    ASSERT_TRUE(block->XloadXML(parsed(blockElement(C_testUserBlockID, 1, attributes, "")).get()));

    EXPECT_THAT(laid(*block, true), ElementsAre(LaidPoint { 17, 0, "", 0, 0 }, LaidPoint { 17, 0, "", 0, 0 },
                                                LaidPoint { 17, 0, "", 0, 0 }));
    // Points the user asked for are in group 0 with index 0 and have no label, as the definition
    // has none to give.
    EXPECT_THAT(laid(*block, false), ElementsAre(LaidPoint { 18, 1, "", 0, 0 }));
    EXPECT_EQ(block->XgetNumberOfUserInputs(2), 0);

    const std::string text = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, true, false, false); }).text;
    EXPECT_NE(text.find(" U_IN_17=\"3\" U_OUT_18=\"1\""), std::string::npos) << text;
    EXPECT_EQ(text.find("U_IN_2"), std::string::npos);
    EXPECT_EQ(text.find(" NUM_IN=\""), std::string::npos); // absent reads 0, and 0 is not written
}

// The counts are taken type by type, so a negative one must leave the other types alone. In the
// second case -1 and -5 stand beside 2 and 1, and exactly two inputs and one output come out. The
// third uses the smallest int.
TEST_F(ModuleConnectivityTest, ANegativeUserCountLaysOutNoPointOfItsType)
{
    const struct
    {
        std::string attributes;
        std::vector<LaidPoint> inputs, outputs;
        // In the order of the types, not of the attributes read: the output count of type 17 comes
        // before the input count of type 18.
        std::string written; // the user counts written back
    } cases[] = {
        { " U_IN_17=\"-1\"", {}, {}, "" },
        { " U_IN_17=\"-1\" U_IN_18=\"2\" U_OUT_19=\"-5\" U_OUT_17=\"1\"",
          { { 18, 0, "", 0, 0 }, { 18, 0, "", 0, 0 } }, { { 17, 1, "", 0, 0 } }, " U_OUT_17=\"1\" U_IN_18=\"2\"" },
        { " U_OUT_0=\"-2147483648\" U_IN_6=\"1\"", { { 6, 0, "", 0, 0 } }, {}, " U_IN_6=\"1\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        auto block = make<XTestUserBlock>(C_testUserBlockID);
        bool loaded = false;
        const auto element = parsed(blockElement(C_testUserBlockID, 1, c.attributes, ""));
        const auto lines = capturedLog([&] { loaded = block->XloadXML(element.get()); });
        ASSERT_TRUE(loaded);
        EXPECT_THAT(lines, testing::IsEmpty());
        EXPECT_EQ(laid(*block, true), c.inputs);
        EXPECT_EQ(laid(*block, false), c.outputs);

        // Only counts of 1 or more are written: the next load lays out the same points.
        const std::string text = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, true, false, false); }).text;
        std::string user;
        // Matches start with the space before the attribute, which is why the expected texts do
        // too. The expression needs a name of its own, because the iterator refers to it for as
        // long as the loop runs.
        const std::regex attribute(R"( U_(IN|OUT)_[0-9]+="[^"]*")");
        for (std::sregex_iterator at(text.begin(), text.end(), attribute), end; at != end; ++at)
            user += at->str();
        EXPECT_EQ(user, c.written) << text;
    }
}

TEST_F(ModuleConnectivityTest, CountsOutsideTheBoundsAreRefusedWhenRead)
{
    // Eight inputs for each input group reach the limit exactly: 32 groups make 256 inputs, 33
    // make 264.
    ScopedBlockDefinition wide { C_testDSPModuleID, "G_1_T_0_IN=\"8\" IN_1_TO_64=\"TRUE\"" };
    // The negative cases are chosen so that a plain sum would pass. With -100 and 300 groups it
    // would give 200 outputs, and with user counts of -1 and 257 it would give 256, both within
    // the limit. Counted as no points, the negative ones leave 300 and 257, which are refused.
    struct Case
    {
        OrvaneObjectID id;
        std::string attributes;
        std::string line;
    } cases[] = {
        // A negative count lays its group out no time: it takes nothing off the other group's points.
        { C_testOtherBlockID, " NUM_IN=\"-100\" NUM_OUT=\"300\"",
          "XModuleConnectivityComponent::XloadXMLAttribute: Too many points: 2 inputs, 300 outputs, the maximum is 256" },
        { C_testDSPModuleID, " NUM_IN=\"33\"",
          "XModuleConnectivityComponent::XloadXMLAttribute: Too many points: 264 inputs, 0 outputs, the maximum is 256" },
        // Nor does a negative user count take anything off another type's points.
        { C_testUserBlockID, " U_OUT_17=\"-1\" U_OUT_18=\"257\"",
          "XModuleConnectivityComponent::XloadXMLAttribute: Too many points: 0 inputs, 257 outputs, the maximum is 256" },
        { C_testUserBlockID, " U_OUT_17=\"200\" U_OUT_19=\"57\"",
          "XModuleConnectivityComponent::XloadXMLAttribute: Too many points: 0 inputs, 257 outputs, the maximum is 256" },
    };

    for (const auto& c : cases)
    {
        // Held by the common base, but made as the class registered for the ID: the helper returns
        // null for an object of another class.
        std::unique_ptr<XModuleConnectivityComponent> block;
        if (c.id == C_testUserBlockID)
            block = make<XTestUserBlock>(c.id);
        else if (c.id == C_testDSPModuleID)
            block = make<XTestDSPModule>(c.id);
        else
            block = make<XTestControlBlock>(c.id);

        // Starts as true, so that only the load itself can make it false.
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = block->XloadXML(parsed(blockElement(c.id, 1, c.attributes, "")).get()); });

        EXPECT_FALSE(loaded) << c.attributes;
        EXPECT_THAT(lines, ElementsAre(errorLine(c.line))) << c.attributes;
        // A refused load leaves no points on either side, not a layout cut down to the limit.
        EXPECT_EQ(block->XgetNumberOfInputConnection() + block->XgetNumberOfOutputConnection(), 0) << c.attributes;
    }

    // The largest count that fits is taken.
    auto module = make<XTestDSPModule>(C_testDSPModuleID);
    ASSERT_TRUE(module->XloadXML(parsed(blockElement(C_testDSPModuleID, 1, " NUM_IN=\"32\"", "")).get()));
    EXPECT_EQ(module->XgetNumberOfInputConnection(), 256);
}

// For 65 input groups there are 2 + 130 = 132 inputs and 65 outputs. No output group adds to them,
// because a count missing from the element reads 0, unlike the 1 of a new block.
TEST_F(ModuleConnectivityTest, AnyGroupCountThatFitsIsReadLaidOutAndWrittenBack)
{
    // The definition offers 1 to 64 input groups and 1 or 3 output groups; a count it does not
    // offer is taken all the same, a negative one lays its group out no time.
    const struct
    {
        std::string attributes;
        int inputs;
        int outputs;
        std::string written;
    } cases[] = {
        { " NUM_IN=\"65\"", 2 + 65 * 2, 65, " NUM_IN=\"65\"" },
        { " NUM_IN=\"1\" NUM_OUT=\"2\"", 4, 3, " NUM_IN=\"1\" NUM_OUT=\"2\"" },
        { " NUM_IN=\"-1\" NUM_OUT=\"3\"", 2, 3, " NUM_IN=\"-1\" NUM_OUT=\"3\"" },
    };
    for (const auto& c : cases)
    {
        auto block = make<XTestControlBlock>(C_testOtherBlockID);
        bool loaded = false;
        const auto lines = capturedLog([&] { loaded = block->XloadXML(parsed(blockElement(C_testOtherBlockID, 1, c.attributes, "")).get()); });
        ASSERT_TRUE(loaded) << c.attributes;
        EXPECT_TRUE(lines.empty()) << c.attributes;
        EXPECT_EQ(block->XgetNumberOfInputConnection(), c.inputs) << c.attributes;
        EXPECT_EQ(block->XgetNumberOfOutputConnection(), c.outputs) << c.attributes;

        const std::string text = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, true, false, false); }).text;
        EXPECT_THAT(text, testing::HasSubstr(c.written)) << c.attributes;
        // Reading the text into a second block shows that the counts come back as they were, the
        // negative one included, and not as the number of repetitions really laid out.
        auto again = make<XTestControlBlock>(C_testOtherBlockID);
        ASSERT_TRUE(again->XloadXML(parsed(text).get())) << text;
        EXPECT_EQ(again->XgetNumberOfInGroup(), block->XgetNumberOfInGroup()) << text;
        EXPECT_EQ(again->XgetNumberOfOutGroup(), block->XgetNumberOfOutGroup()) << text;
    }
}

// Property 10 is the input group count and property 11 the output group count. The answer to an
// update says whether the block knows the property, not whether the value was taken, so a refused
// value has to be told from the log and the unchanged count.
TEST_F(ModuleConnectivityTest, TheGroupCountPropertiesAreHandledWhateverTheLayoutAnswers)
{
    auto document = make<XTestDocument>(C_testNamedDocumentID);
    // The pointer is released before the block is added, so the test does not delete it itself.
    auto* block = make<XTestControlBlock>(C_testOtherBlockID, document.get()).release();
    document->XaddChild(block);
    ASSERT_TRUE(block->XsetNumberOfOutGroup(3));
    ASSERT_EQ(block->XgetNumberOfOutputConnection(), 4);

    // Not offered, taken: one numeric output of the input group and two gates.
    block->XsetModifiedState(false);
    // Adding the block and setting a count may have marked both as modified. They are cleared so
    // that the marks checked below come from the property alone.
    document->XsetModifiedState(false);
    juce::var notOffered(2);
    EXPECT_TRUE(block->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(11), notOffered));
    EXPECT_EQ(block->XgetNumberOfOutGroup(), 2);
    EXPECT_EQ(block->XgetNumberOfOutputConnection(), 3);
    EXPECT_TRUE(block->XisModified());
    EXPECT_TRUE(document->XisModified());

    // Too many points: the count stays, the property is handled all the same.
    juce::var tooMany(200);
    bool handled = false;
    const auto lines = capturedLog([&] { handled = block->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(10), tooMany); });
    EXPECT_TRUE(handled);
    EXPECT_THAT(lines, ElementsAre(errorLine("XModuleConnectivityComponent::XsetNumberOfInGroup: Too many points: 402 inputs, 202 outputs, "
                                             "the maximum is 256")));
    EXPECT_EQ(block->XgetNumberOfInGroup(), 1);
    EXPECT_EQ(block->XgetNumberOfInputConnection(), 4);

    // A negative count through the setter: no repetition of the input group.
    EXPECT_TRUE(block->XsetNumberOfInGroup(-3));
    // The count is kept as given, though it lays out like 0: the two fixed inputs and the two
    // gates remain.
    EXPECT_EQ(block->XgetNumberOfInGroup(), -3);
    EXPECT_EQ(block->XgetNumberOfInputConnection(), 2);
    EXPECT_EQ(block->XgetNumberOfOutputConnection(), 2);
}

TEST_F(ModuleConnectivityTest, TheGroupCountsAreOfferedAsTheDefinitionOffersThem)
{
    auto block = make<XTestControlBlock>(C_testOtherBlockID);
    // A count other than the 1 of a new block, so that the value in the list is seen to come from
    // this block.
    ASSERT_TRUE(block->XsetNumberOfOutGroup(3));
    XPropertyDataList list;
    ASSERT_TRUE(block->XloadPropertyAttributes(list, true, true));

    const XPropertyData* out = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(11));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<int>(out->XgetValue()), 3);
    EXPECT_TRUE(out->XisEditable());
    // The definition's single entries for 1 and 3 become two choices, and its range from 1 to 64
    // becomes 64 of them.
    EXPECT_EQ(std::vector<int>(out->XgetOptionValues().begin(), out->XgetOptionValues().end()), (std::vector<int> { 1, 3 }));
    EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(10))->XgetOptionValues().size(), 64);

    // The script block's user gives counts per type instead.
    auto user = make<XTestUserBlock>(C_testUserBlockID);
    XPropertyDataList userList;
    ASSERT_TRUE(user->XloadPropertyAttributes(userList, true, true));
    EXPECT_FALSE(userList.XhasData(static_cast<OrvanePropertyID>(10)));
}

TEST_F(ModuleConnectivityTest, WithoutADefinitionThePointsStayAsTheyWere)
{
    auto box = make<XTestSystemBox>(C_testSystemBoxID);
    // Points that did not come from a definition, to show that a failed rebuild removes nothing.
    box->XsetNumberOfInputConnection(3);

    bool built = true;
    const auto lines = capturedLog([&] { built = box->XreConstructIOPointsFromDefinition(); });

    EXPECT_FALSE(built);
    EXPECT_THAT(lines, ElementsAre(errorLine("XModuleConnectivityComponent::XreConstructIOPointsFromDefinition: no defintion found!")));
    EXPECT_EQ(box->XgetNumberOfInputConnection(), 3);
}

TEST_F(ModuleConnectivityTest, ACloneHasThePointsAndLabelsOfItsModel)
{
    auto block = make<XTestControlBlock>(C_testOtherBlockID);
    ASSERT_TRUE(block->XsetNumberOfInGroup(3));
    // Place 4 is the left input of the second repetition, "L 2" until now. The layouts compared
    // below hold base labels, so this label needs a check of its own.
    block->XgetInputPoint(4)->XsetPointLabel("Left two");

    auto copy = make<XTestControlBlock>(C_testOtherBlockID);
    block->XobjectClone(copy.get(), true);

    EXPECT_EQ(laid(*copy, true), laid(*block, true));
    EXPECT_EQ(laid(*copy, false), laid(*block, false));
    EXPECT_EQ(copy->XgetInputPoint(4)->XgetPointLabel(), "Left two");
    EXPECT_EQ(copy->XgetNumberOfInGroup(), 3);
}

// No points times any count is still no points, so the largest int stays under the limit and has
// to be accepted. The time is compared with work done on the same machine, not with a fixed number
// of microseconds, so a slow machine moves both sides.
TEST_F(ModuleConnectivityTest, AGroupWithoutPointsCostsTheLayoutNoMoreForAHugeCountThanForOne)
{
    // Only the fixed group has points: the input and output groups lay out nothing, however
    // often a file repeats them. A layout for 2147483647 repetitions is timed against a
    // thousand layouts for one: walking the repetitions took seconds per block.
    ScopedBlockDefinition fixedOnly { C_testDSPModuleID, "G_0_T_18_IN=\"1\" G_0_T_18_IN_0=\"Select\" G_0_T_17_OUT=\"1\"" };
    using Clock = std::chrono::steady_clock;
    const struct
    {
        const char* name;
        bool (XModuleConnectivityComponent::*set)(int);
    } setters[] = { { "input groups", &XModuleConnectivityComponent::XsetNumberOfInGroup },
                    { "output groups", &XModuleConnectivityComponent::XsetNumberOfOutGroup } };

    for (const auto& setter : setters)
    {
        auto block = make<XTestDSPModule>(C_testDSPModuleID);
        // The first layout creates the points before the clock starts. The timed ones then find
        // them in place, for one repetition and for the huge count alike.
        ASSERT_TRUE((block.get()->*setter.set)(1)) << setter.name;
        const auto onceIn = laid(*block, true);
        const auto onceOut = laid(*block, false);
        ASSERT_EQ(onceIn.size(), 1u) << setter.name;
        ASSERT_EQ(onceOut.size(), 1u) << setter.name;

        const auto start = Clock::now();
        for (int k = 0; k < 1000; ++k)
            ASSERT_TRUE((block.get()->*setter.set)(1)) << setter.name;
        const auto thousandForOne = Clock::now() - start;

        // The best of three, so that a pause of the machine does not count.
        auto best = Clock::duration::max();
        // The starting value is the largest duration, so the first attempt is made in any case.
        // The loop ends as soon as one attempt is fast enough.
        for (int attempt = 0; attempt < 3 && best > thousandForOne; ++attempt)
        {
            const auto begin = Clock::now();
            ASSERT_TRUE((block.get()->*setter.set)(INT_MAX)) << setter.name;
            best = std::min(best, Clock::now() - begin);
        }

        const auto us = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
        EXPECT_LE(best.count(), thousandForOne.count())
            << setter.name << ": one layout for 2147483647 repetitions took " << us(best) << " us, a thousand for one "
            << us(thousandForOne) << " us";
        // The huge count must not show in the fixed points either: same order, labels and indices
        // as with one repetition.
        EXPECT_EQ(laid(*block, true), onceIn) << setter.name;
        EXPECT_EQ(laid(*block, false), onceOut) << setter.name;
    }
}
} // namespace
