// Connectivity and module definitions: IO dimensions and labels, channel groups, module flags,
// processors and rates, costs, parameters, and the three module libraries.
#include "DefinitionTestSupport.h"

#include "definitions/XModuleDefinitionLibraries.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Parses the text and loads it into a fresh definition that the caller then owns. XloadXML reports
// refusal by returning 0, so a result other than 0 is the sign that the definition was taken.
template <class Definition>
std::unique_ptr<Definition> definitionFrom(const std::string& xml)
{
    const auto element = juce::parseXML(xml);
    // ASSERT macros compile only in functions that return void, so EXPECT is used here. A failure
    // is recorded with the XML text and the function runs on to its return.
    EXPECT_NE(element, nullptr) << xml;
    auto definition = std::make_unique<Definition>();
    EXPECT_NE(definition->XloadXML(element.get()), 0u) << xml;
    return definition;
}

// Puts the attributes into the opening tag and the children between the tags, so moduleFrom("",
// "<IO .../>") gives a module with one IO element and no extra attributes. The fixed ID is needed
// because a definition without an ID is refused.
std::unique_ptr<XDSPModuleDefinition> moduleFrom(const std::string& attributes, const std::string& children = "")
{
    return definitionFrom<XDSPModuleDefinition>("<DEFINITION ID=\"800100\" NAME=\"M\" " + attributes + ">" + children + "</DEFINITION>");
}

/** A control block with two logic outputs that say how its connection stands. */
const char* const C_controlBlockRow = R"(<DEFINITION ID="800004" NAME="CTL_TCP_CLIENT" DESC="TCP Client" DISPLAY_ORDER="4"
        CAT1="Network" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="OrvaneCTLTreeItem">
      <IO G_0_T_19_IN="1" G_0_T_19_OUT="1" G_1_T_17_OUT="2" G_1_T_17_OUT_0="Connecting" G_1_T_17_OUT_1="Connected"/>
      <CTL_PARAMETER ID="0" NAME="IP" VT="3" DEFAULT="127.0.0.1"/>
      <CTL_PARAMETER ID="1" NAME="PORT" VT="0" DEFAULT="4000" D_MIN="1" D_MAX="65535"/>
    </DEFINITION>)";

// Adds nothing to DefinitionTest but a suite name. The tests below that write a device file or
// capture the log use it; those that build a module from text alone are plain TESTs.
class ModuleLibraryTest : public DefinitionTest
{
};
} // namespace

// Sends one row the whole way: written as a library file, loaded by the control-block library,
// then fetched by ID and read back attribute by attribute.
TEST_F(ModuleLibraryTest, AControlBlockRowGivesItsPointsLabelsAndParameters)
{
    XCTLDefinitionLibrary library;
    ASSERT_TRUE(library.XloadLibraryConfigFile(writeDeviceFile("/root/data/Ctl.xml", libraryDocument(oneLibrary(C_controlBlockRow)))));
    // XgetDefinition takes either a number or a juce::String, and the two lines below must reach
    // the same object. The cast also checks that the control-block library builds module
    // definitions.
    const auto* block = dynamic_cast<const XDSPModuleDefinition*>(library.XgetDefinition(800004u));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(library.XgetDefinition(juce::String("CTL_TCP_CLIENT")), block);
    EXPECT_EQ(block->XgetDefinitionDragType(), "OrvaneCTLTreeItem");

    // The arguments are group, type and direction, where 0 stands for IN, 1 for OUT and 2 for
    // INOUT. So (1, 17, 1) reads G_1_T_17_OUT, which the row sets to 2.
    EXPECT_EQ(block->XgetDimension(1, 17, 1), 2);
    EXPECT_EQ(block->XgetDimension(0, 19, 0), 1);
    EXPECT_EQ(block->XgetDimension(0, 19, 1), 1);
    // The row has no G_1_T_17_IN, and an absent dimension reads as 0. Group 4 on the next line is
    // outside the range and reads as 0 too.
    EXPECT_EQ(block->XgetDimension(1, 17, 0), 0);
    EXPECT_EQ(block->XgetDimension(4, 0, 0), 0);
    // The last argument is the point, counted from 0, and matches the number that ends the
    // attribute name: G_1_T_17_OUT_0 labels point 0.
    EXPECT_EQ(block->XgetPinLabel(1, 17, 1, 0), "Connecting");
    EXPECT_EQ(block->XgetPinLabel(1, 17, 1, 1), "Connected");
    // With a count of 2 the points are 0 and 1, so index 2 lies past the end and gives an empty
    // label. The next line shows that a point that exists but has no label also reads as empty.
    EXPECT_EQ(block->XgetPinLabel(1, 17, 1, 2), "");
    EXPECT_EQ(block->XgetPinLabel(0, 19, 0, 0), "");

    // The row names dimensions of groups 0 and 1, which gives the pattern true, true, false,
    // false.
    const bool groups[] = { true, true, false, false };
    for (int group = 0; group < 4; ++group)
        EXPECT_EQ(block->XgroupHasPoint(group), groups[group]) << group;
    // Types run from 0 to 20. The row has points of type 17 (two outputs) and type 19 (one input,
    // one output), so the other types must report none.
    for (int type = 0; type < 21; ++type)
        EXPECT_EQ(block->XtypeHasPoint(type), type == 17 || type == 19) << type;
    // The row has points of the IN and OUT kinds but no INOUT attribute, which is why 0 and 1 hold
    // and 2 does not.
    EXPECT_TRUE(block->XbehaviorHasPoint(0));
    EXPECT_TRUE(block->XbehaviorHasPoint(1));
    EXPECT_FALSE(block->XbehaviorHasPoint(2));

    EXPECT_THAT(ids(block->XgetParameterIDList()), ElementsAre(0, 1));
    // The cast shows that a CTL_PARAMETER child became an XCTLParameterDefinition. The raw maximum
    // checked below comes from its D_MAX attribute.
    const auto* port = dynamic_cast<const XCTLParameterDefinition*>(block->XgetParameterDefinition(1));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->XgetDefinitionName(), "PORT");
    EXPECT_EQ(port->XgetMaxRawValue(), 65535);
    EXPECT_EQ(block->XgetParameterDefinition(0)->XgetDefaultRawValue(), juce::var("127.0.0.1"));
    // A number that no parameter carries gives a null pointer, so callers have to check the result
    // before using it.
    EXPECT_EQ(block->XgetParameterDefinition(2), nullptr);
}

// A key packs three indexes into one number: group * 63 + type * 3 + direction, with 21 types of
// three directions to a group. For G_1_T_17_OUT that is 63 + 51 + 1 = 115. The attribute name is
// derived back from the key.
TEST(ConnectivityDefinition, DimensionKeysAndTheirAttributeNames)
{
    struct Case
    {
        int group, type, direction;
        int key;
        const char* name;
    };
    // The rows with a key of 0 or more cover the first steps of each index and the last valid key,
    // 3 * 63 + 20 * 3 + 2 = 251. The rows with -1 put one index just outside its range: group 4 or
    // -1, type 21, direction 3.
    const Case cases[] = { { 0, 0, 0, 0, "G_0_T_0_IN" },       { 0, 0, 1, 1, "G_0_T_0_OUT" },     { 0, 0, 2, 2, "G_0_T_0_INOUT" },
                           { 0, 1, 0, 3, "G_0_T_1_IN" },       { 1, 0, 0, 63, "G_1_T_0_IN" },    { 1, 17, 1, 115, "G_1_T_17_OUT" },
                           { 3, 20, 2, 251, "G_3_T_20_INOUT" }, { 4, 0, 0, -1, "" },              { 0, 21, 0, -1, "" },
                           { 0, 0, 3, -1, "" },                { -1, 0, 0, -1, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.group << "/" << c.type << "/" << c.direction);
        EXPECT_EQ(XConnectivityObjectDefinition::XgetDimensionKey(c.group, c.type, c.direction), c.key);
        // The name is looked up with the expected key, so the rows with -1 also check that an
        // invalid key gives an empty name and not a malformed one.
        EXPECT_EQ(XConnectivityObjectDefinition::XgetDimensionName(c.key), c.name);
    }
    // Four groups of 63 keys make 252 dimensions, numbered 0 to 251, so 252 is the first number
    // past the end.
    EXPECT_EQ(XConnectivityObjectDefinition::XgetDimensionName(252), "");
}

TEST(ConnectivityDefinition, LabelsBelongToTheirOwnDimensionOnly)
{
    // A count of 3 allows the indexes 0 to 2. The label at 1 is kept in its own place although 0
    // and 2 have none, and the label at 3 is dropped because it lies past the count.
    const auto partial = moduleFrom("", R"(<IO G_2_T_5_INOUT="3" G_2_T_5_INOUT_1="Middle" G_2_T_5_INOUT_3="Beyond"/>)");
    EXPECT_EQ(partial->XgetDimension(2, 5, 2), 3);
    EXPECT_EQ(partial->XgetPinLabel(2, 5, 2, 0), "");
    EXPECT_EQ(partial->XgetPinLabel(2, 5, 2, 1), "Middle");
    EXPECT_EQ(partial->XgetPinLabel(2, 5, 2, 2), "");
    EXPECT_EQ(partial->XgetPinLabel(2, 5, 2, 3), "");

    // Labels are kept for the first 256 points: the index 256 of one dimension must not turn
    // into the first label of the next one.
    const auto wide = moduleFrom("", R"(<IO G_0_T_0_IN="300" G_0_T_0_IN_255="Last kept" G_0_T_0_IN_256="Too far"/>)");
    // The limit of 256 applies to the labels alone: the count itself stays 300.
    EXPECT_EQ(wide->XgetDimension(0, 0, 0), 300);
    EXPECT_EQ(wide->XgetPinLabel(0, 0, 0, 255), "Last kept");
    EXPECT_EQ(wide->XgetPinLabel(0, 0, 0, 256), "");
    // (0, 0, 0) has key 0 and (0, 0, 1) has key 1. If labels were filed under key * 256 + index,
    // index 256 of key 0 would land on 1 * 256 + 0, the first label of key 1. This line guards
    // against that overlap.
    EXPECT_EQ(wide->XgetPinLabel(0, 0, 1, 0), "");

    const auto zero = moduleFrom("", R"(<IO G_0_T_3_IN="0" G_0_T_3_IN_0="Unused" G_0_T_4_OUT="-2"/>)");
    EXPECT_EQ(zero->XgetPinLabel(0, 0, 3, 0), "");
    // A dimension marks its group and type when its count is above zero. Neither the 0 for type 3
    // nor the -2 for type 4 does, even though both attributes are present.
    EXPECT_FALSE(zero->XgroupHasPoint(0));
    EXPECT_FALSE(zero->XtypeHasPoint(3));
    EXPECT_FALSE(zero->XtypeHasPoint(4));
}

TEST_F(ModuleLibraryTest, TheFirstIOElementGivesEveryDimensionItsCountAndASecondAddsNothing)
{
    // Declared outside the lambda so that the module outlives the capture and can be examined once
    // the log lines have been compared.
    std::unique_ptr<XDSPModuleDefinition> module;
    const auto lines = capturedLog([&] {
        module = moduleFrom("", R"(<IO G_1_T_17_OUT="2" G_1_T_17_OUT_0="First"/>
                                   <IO G_1_T_17_OUT="5" G_1_T_17_OUT_0="Second" G_1_T_17_OUT_1="Added" G_2_T_18_IN="1"/>)");
    });
    // The first element stored all 252 dimensions, the absent ones as 0: every one of them is
    // met again in the second, in key order.
    std::vector<LoggedLine> expected;
    // Builds the 252 expected lines from the key names, so the expectation follows the key order
    // and does not depend on which attributes the second element has.
    for (int key = 0; key < XConnectivityObjectDefinition::C_dimensionCount; ++key)
        expected.push_back(errorLine("XConnectivityObjectDefinition->XloadXML: Duplicate IO dimension data for :"
                                     + XConnectivityObjectDefinition::XgetDimensionName(key).toStdString() + ". Skipping!"));
    // Comparing whole vectors checks the order and the number of the lines as well as their text.
    EXPECT_EQ(lines, expected);
    // The second element offered 5, and the count of the first one, 2, stands.
    EXPECT_EQ(module->XgetDimension(1, 17, 1), 2);
    EXPECT_EQ(module->XgetPinLabel(1, 17, 1, 0), "First");
    // Point 1 exists under the count of 2 and had no label, yet the label offered by the second
    // element is not taken up: a duplicate dimension is skipped together with its labels.
    EXPECT_EQ(module->XgetPinLabel(1, 17, 1, 1), "");
    // A count the first element left out stays 0, though the second still marks the group.
    EXPECT_EQ(module->XgetDimension(2, 18, 0), 0);
    // Presence flags and counts can therefore disagree after a repeated IO element: group 2
    // reports a point while its dimension reads 0.
    EXPECT_TRUE(module->XgroupHasPoint(2));

    // One element alone logs nothing.
    const auto single = capturedLog([&] { module = moduleFrom("", R"(<IO G_2_T_18_IN="1"/>)"); });
    EXPECT_TRUE(single.empty());
    // The same attribute that was passed over in the second element counts when it stands in the
    // first, so the 0 above comes from its position and not from the attribute.
    EXPECT_EQ(module->XgetDimension(2, 18, 0), 1);
}

// Each case gives the attributes of one IO element and the channel counts that must be offered for
// inputs and outputs. Ranges and single numbers interact, and the two sides follow different
// rules.
TEST(ConnectivityDefinition, OfferedChannelGroups)
{
    struct Case
    {
        const char* io;
        std::vector<int> in;
        std::vector<int> out;
    };
    std::vector<int> oneTo64;
    for (int n = 1; n <= 64; ++n)
        oneTo64.push_back(n);
    // Skips the first entry of the full list, which leaves 2 to 64 for the IN_2_TO_64 case.
    const std::vector<int> twoTo64(oneTo64.begin() + 1, oneTo64.end());
    // For inputs a range attribute decides alone: IN_100 or IN_1 beside it adds nothing, and
    // 1_TO_64 wins over 2_TO_64. Without a range, single numbers count up to 128, so 129 is
    // dropped. For outputs 1_TO_64 works the same way, but OUT_2_TO_64 has no effect and the
    // single numbers 2 and 8 are read. Lower-case "true" counts for neither a range nor a single
    // number.
    const Case cases[] = {
        { R"(IN_1_TO_64="TRUE" IN_100="TRUE")", oneTo64, {} },
        { R"(IN_2_TO_64="TRUE" IN_1="TRUE")", twoTo64, {} },
        { R"(IN_1_TO_64="TRUE" IN_2_TO_64="TRUE")", oneTo64, {} },
        { R"(IN_3="TRUE" IN_128="TRUE" IN_129="TRUE" IN_4="true")", { 3, 128 }, {} },
        { R"(OUT_1_TO_64="TRUE" OUT_70="TRUE")", {}, oneTo64 },
        { R"(OUT_2_TO_64="TRUE" OUT_8="TRUE" OUT_2="TRUE" OUT_129="TRUE")", {}, { 2, 8 } },
        { R"(IN_1_TO_64="true")", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.io);
        const auto module = moduleFrom("", std::string("<IO ") + c.io + "/>");
        EXPECT_EQ(ids(module->XgetPossibleInGroups()), c.in);
        EXPECT_EQ(ids(module->XgetPossibleOutGroups()), c.out);
        // The text list must hold the same numbers in decimal form and in the same order. For
        // outputs just the length is compared.
        juce::StringArray inTexts;
        for (int n : c.in)
            inTexts.add(juce::String(n));
        EXPECT_EQ(module->XgetPossibleInGroupStrings(), inTexts);
        EXPECT_EQ(module->XgetPossibleOutGroupStrings().size(), static_cast<int>(c.out.size()));
    }
}

// This switch is on by default, unlike the flags that need the exact text TRUE: an absent
// attribute, "TRUE" and even lower-case "false" leave it on.
TEST(ConnectivityDefinition, PropagationIsOffOnlyForFALSE)
{
    const std::pair<const char*, bool> cases[] = { { "", true }, { R"(SUPPORT_PROPAGATE="FALSE")", false },
                                                   { R"(SUPPORT_PROPAGATE="false")", true }, { R"(SUPPORT_PROPAGATE="TRUE")", true } };
    for (const auto& [attribute, expected] : cases)
    {
        SCOPED_TRACE(attribute);
        // The offset of 12 goes along in each case to show that it is read whatever the
        // propagation attribute says.
        const auto module = moduleFrom("", std::string("<IO INPUTOUTPUT_OFFSET=\"12\" ") + attribute + "/>");
        EXPECT_EQ(module->XsupportPinLabelPropergation(), expected);
        EXPECT_EQ(module->XgetInputOutputOffset(), 12);
    }
    // With no IO element nothing sets the value, so this reads the default of a new definition.
    EXPECT_TRUE(moduleFrom("")->XsupportPinLabelPropergation());
}

TEST(ModuleDefinition, FlagsListsAndChoices)
{
    // The raw string needs the delimiter x because the attribute value "(A)(B)" contains a closing
    // parenthesis followed by a quote, which would end a plain R"( )" literal. The line break
    // inside EXCLUSIVE_MOD_ID is deliberate and belongs to the tested value.
    const auto module = moduleFrom(R"x(SUPPORTED_PROCESSOR="(A)(B)" EXCLUDED_PROCESSOR="(C)" EXCLUDED_SAMPLING_RATE="2"
        EXCLUSIVE_MOD_ID=" 800001  800002
        x12" OBSOLETE="TRUE" IS_SIGNAL_SOURCE="TRUE" IS_SIGNAL_OUTPUT="TRUE" IS_USE_AUX="TRUE" IS_MULTI_FREQUENCY="TRUE"
        DEFINED_PARAM="TRUE" IS_PHYSICAL_IO="TRUE" IS_NETWORK_IO="TRUE" IS_XIO_NETWORK_IO="TRUE" NO_PRESET="TRUE"
        SUPPORT_EXPORT_CONFIG="TRUE")x",
                                   R"(<DSP_FREQUENCY FRQ_1="TRUE" FRQ_32="TRUE" FRQ_33="TRUE" FRQ_2="true"/>
                                      <DSP_DELAY DELAY_8="TRUE" DELAY_9="TRUE"/><DSP_DELAY DELAY_2="TRUE"/>)");
    EXPECT_EQ(module->XgetSupportedProcessor(), "(A)(B)");
    EXPECT_EQ(module->XgetExcludedProcessor(), "(C)");
    EXPECT_EQ(module->XgetExcludedSamplingRate(), "2");
    // The list is split at white space, and the leading blank, the double blank and the line break
    // produce no empty entries. "x12" does not begin with a digit, so it reads as 0 and stays in
    // the list.
    EXPECT_THAT(ids(module->XgetExclusiveModuleIDList()), ElementsAre(800001, 800002, 0));
    EXPECT_TRUE(module->XisObsolute());
    EXPECT_TRUE(module->XisSource());
    EXPECT_TRUE(module->XisOutput());
    EXPECT_TRUE(module->XisUseAux());
    EXPECT_TRUE(module->XisMultiFrequency());
    EXPECT_TRUE(module->XisDefinedParam());
    EXPECT_TRUE(module->XisPhysicalIO());
    EXPECT_TRUE(module->XisNetworkIO());
    EXPECT_TRUE(module->XisXIONetworkIO());
    // The attribute is phrased the other way round: NO_PRESET="TRUE" makes the support query
    // return false.
    EXPECT_FALSE(module->XsupportPresetSetting());
    EXPECT_TRUE(module->XsupportExportConfig());
    // FRQ_33 lies past the last number read, 32, and FRQ_2 is written in lower case, so 1 and 32
    // remain.
    EXPECT_THAT(ids(module->XgetFrequencyList()), ElementsAre(1, 32));
    EXPECT_EQ(module->XgetPossibleFrequencyStrings(), juce::StringArray({ "1", "32" }));
    // DELAY_9 is past the last number read, 8. A second DSP_DELAY element adds to the list where a
    // second IO element would not, and the order is that of the elements, not of the numbers.
    EXPECT_THAT(ids(module->XgetDelayList()), ElementsAre(8, 2));
    EXPECT_EQ(module->XgetPossibleDelayStrings(), juce::StringArray({ "8", "2" }));

    // Neither "true" nor "1" is the exact text TRUE, so both flags keep their defaults, and an
    // absent EXCLUSIVE_MOD_ID gives an empty list.
    const auto plain = moduleFrom(R"(OBSOLETE="true" NO_PRESET="1")");
    EXPECT_FALSE(plain->XisObsolute());
    EXPECT_TRUE(plain->XsupportPresetSetting());
    EXPECT_TRUE(plain->XgetExclusiveModuleIDList().isEmpty());
}

// One element per platform holds the costs. The first platform checks how the fields and number
// lists are read, the second what happens when its element appears twice.
TEST(ModuleDefinition, CostsPerDSPPlatform)
{
    const auto module = moduleFrom("", R"(<DSP_PELLANOR_MIPS CH_ONLY="TRUE" MIPS_BASE="10" MIPS_1_CH="3" MIPS_ADD_CH="2"
            PER_CORE_LIMIT="4" SINGLE_MIPS="TRUE" SINGLE_MIPS_GROUP="7" SINGLE_DM_BASE="1 2 3" SINGLE_DM_GROUP="5"
            MEM_BASE="1 2 3 4 5 6 7 8" MEM_1_CH="9" MEM_ADD_CH="  -1	2 "/>
        <DSP_DRAVIK_MIPS MIPS_HARDCODE="TRUE" DM_HARDCODE="TRUE" MIPS_BASE="1"/>
        <DSP_DRAVIK_MIPS MIPS_BASE="20"/>)");
    const auto older = OrvaneDSPType_Pellanor;
    const auto newer = OrvaneDSPType_Dravik;
    EXPECT_TRUE(module->XisCalculateChannelOnly(older));
    EXPECT_FALSE(module->XisMIPSHardcode(older));
    EXPECT_EQ(module->XgetMIPsBase(older), 10);
    EXPECT_EQ(module->XgetMIPs1Channel(older), 3);
    EXPECT_EQ(module->XgetMIPsAddChannel(older), 2);
    EXPECT_EQ(module->XgetPerCoreLimitCount(older), 4);
    EXPECT_TRUE(module->XisSingleMIPs(older));
    EXPECT_EQ(module->XgetSingleMIPsGroup(older), 7);
    // The result has seven slots. Three numbers were given, and the remaining four are filled with
    // 0.
    EXPECT_THAT(module->XgetSingleDMBase(older), ElementsAre(1, 2, 3, 0, 0, 0, 0));
    EXPECT_EQ(module->XgetSingleDMGroup(older), 5);
    // MEM_BASE lists eight numbers. Index 6 holds the seventh, 7; the eighth does not fit, so
    // index 7 reads as 0.
    EXPECT_EQ(module->XgetMemBase(older, 6), 7);
    EXPECT_EQ(module->XgetMemBase(older, 7), 0);
    EXPECT_EQ(module->XgetMem1Channel(older, 0), 9);
    EXPECT_EQ(module->XgetMem1Channel(older, 1), 0);
    // The value has leading and trailing blanks and a tab between its numbers, and still gives -1
    // and 2 at the indexes 0 and 1.
    EXPECT_EQ(module->XgetMemAddChannel(older, 0), -1);
    EXPECT_EQ(module->XgetMemAddChannel(older, 1), 2);

    // A later element of the same name overwrites the earlier one whole.
    EXPECT_EQ(module->XgetMIPsBase(newer), 20);
    // The first element had set both hardcode flags and the second does not mention them. They
    // must be false again, so absent attributes go back to their defaults and nothing is merged.
    EXPECT_FALSE(module->XisMIPSHardcode(newer));
    EXPECT_FALSE(module->XisDMHardcode(newer));
    EXPECT_FALSE(module->XisCalculateChannelOnly(newer));
    // A platform value that neither element describes reads as zero cost.
    EXPECT_EQ(module->XgetMIPsBase(static_cast<OrvaneDSPType>(2)), 0);
}

TEST(ModuleDefinition, ProcessorsAreNamedInParentheses)
{
    struct Case
    {
        const char* attributes;
        const char* processor;
        bool supported;
    };
    // The name is searched for with its parentheses. "AB" is looked for as "(AB)", which "(A)(B)"
    // does not contain, and "A" as "(A)", which "(AB)" does not contain. A supported list decides
    // before an excluded one, so A passes when both name it. With no list any name passes except
    // the empty one.
    const Case cases[] = {
        { "SUPPORTED_PROCESSOR=\"(A)(B)\"", "A", true },   { "SUPPORTED_PROCESSOR=\"(A)(B)\"", "B", true },
        { "SUPPORTED_PROCESSOR=\"(A)(B)\"", "AB", false }, { "SUPPORTED_PROCESSOR=\"(A)(B)\"", "", false },
        { "EXCLUDED_PROCESSOR=\"(A)\"", "B", true },        { "EXCLUDED_PROCESSOR=\"(A)\"", "A", false },
        { "EXCLUDED_PROCESSOR=\"(AB)\"", "A", true },       { "SUPPORTED_PROCESSOR=\"(A)\" EXCLUDED_PROCESSOR=\"(A)\"", "A", true },
        { "", "Anything", true },                            { "", "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.attributes << " / " << c.processor);
        EXPECT_EQ(moduleFrom(c.attributes)->XisModuleSupportByProcessor(c.processor), c.supported);
    }
}

TEST(ModuleDefinition, ExcludedRatesMatchAsSubstrings)
{
    struct Case
    {
        const char* excluded;
        int rate;
        bool supported;
    };
    // The number of the rate is turned into text and searched for in the excluded text. An
    // excluded "12" therefore rules out 1 and 2 as well as 12, while 0 occurs neither in "12" nor
    // in "1,2". An empty text excludes nothing.
    const Case cases[] = { { "12", 1, false }, { "12", 2, false }, { "12", 12, false }, { "12", 0, true },
                           { "", 2, true },    { "0", 0, false },  { "1,2", 0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.excluded << " / " << c.rate);
        const auto module = moduleFrom(std::string("EXCLUDED_SAMPLING_RATE=\"") + c.excluded + "\"");
        EXPECT_EQ(module->XisModuleSupportSamplingRate(static_cast<OrvaneDSPSamplingRate>(c.rate)), c.supported);
    }
}

// The IDs are cut to eight bits with a sign: 200 becomes 200 - 256 = -56, 256 becomes 0 and 257
// becomes 1. A negative result is refused under the same log line as a duplicate, and 256 is
// refused because Zero already holds 0.
TEST_F(ModuleLibraryTest, ParameterNumbersAreSignedEightBitValues)
{
    std::unique_ptr<XDSPModuleDefinition> module;
    const auto lines = capturedLog([&] {
        module = moduleFrom("", R"(<CTL_PARAMETER ID="200" NAME="Refused"/>
                                   <CTL_PARAMETER ID="0" NAME="Zero"/>
                                   <DSP_PARAMETER ID="5" NAME="First"/>
                                   <DSP_PARAMETER ID="5" NAME="Second"/>
                                   <CTL_PARAMETER ID="127" NAME="Highest"/>
                                   <CTL_PARAMETER ID="256" NAME="OnZero"/>
                                   <CTL_PARAMETER ID="257" NAME="Wraps"/>
                                   <CTL_PARAMETER ID="-1" NAME="Negative"/>
                                   <DSP_PARAMETER ID="3" NAME="Third"/>)");
    });
    // DSP parameters are read before control parameters; only the low eight bits count, and
    // the line gives the number they make.
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSPModuleDefinition->XloadXML: Duplicate parameter ID :5"),
                                   errorLine("XDSPModuleDefinition->XloadXML: Duplicate parameter ID :-56"),
                                   errorLine("XDSPModuleDefinition->XloadXML: Duplicate parameter ID :0"),
                                   errorLine("XDSPModuleDefinition->XloadXML: Duplicate parameter ID :-1")));
    // The order is that of reading: the DSP parameters 5 and 3, then the control parameters 0, 127
    // and 1. The last one was written as 257.
    EXPECT_THAT(ids(module->XgetParameterIDList()), ElementsAre(5, 3, 0, 127, 1));
    ASSERT_NE(module->XgetParameterDefinition(1), nullptr);
    EXPECT_EQ(module->XgetParameterDefinition(1)->XgetDefinitionName(), "Wraps");
    // Of two parameters with one number the first is kept.
    EXPECT_EQ(module->XgetParameterDefinition(5)->XgetDefinitionName(), "First");
    EXPECT_NE(dynamic_cast<XDSPParameterDefinition*>(module->XgetParameterDefinition(5)), nullptr);
    EXPECT_NE(dynamic_cast<XCTLParameterDefinition*>(module->XgetParameterDefinition(0)), nullptr);
    EXPECT_EQ(module->XgetParameterDefinition(0)->XgetDefinitionName(), "Zero");
    EXPECT_EQ(module->XgetParameterDefinition(127)->XgetDefinitionName(), "Highest");
    // 200 was refused at loading, and a look-up with it finds nothing. The same holds for 128,
    // which is one past the highest usable number, 127.
    EXPECT_EQ(module->XgetParameterDefinition(200), nullptr);
    EXPECT_EQ(module->XgetParameterDefinition(128), nullptr);
}

// Parameters of this kind can be found by number and by handle. The row repeats a handle, repeats
// a number and uses a number above 127, and a final definition without an ID ends the load.
TEST_F(ModuleLibraryTest, DefinitionDrivenModulesFindParametersByNumberAndHandle)
{
    XAWDSPDefinitionLibrary library;
    bool loaded = false;
    const auto lines = capturedLog([&] {
        loaded = library.XloadLibraryConfigFile(writeDeviceFile("/root/data/Aw.xml", libraryDocument(oneLibrary(R"(
            <DEFINITION ID="900001" NAME="AW_EQ" CHANNEL_PARAM="channels">
              <AW_DSP_PARAMETER ID="1" NAME="Gain" HANDLE="gain"/>
              <AW_DSP_PARAMETER ID="2" NAME="Trim" HANDLE="gain"/>
              <AW_DSP_PARAMETER ID="1" NAME="Again" HANDLE="again"/>
              <AW_DSP_PARAMETER ID="130" NAME="Refused" HANDLE="refused"/>
            </DEFINITION>
            <DEFINITION NAME="NoID" CHANNEL_PARAM="x"/>)"))));
    });
    // The load reports failure because of the definition without an ID, yet the one before it
    // stays in the library and is examined below. The 130 is logged as 130 - 256 = -126.
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XAWDSPModuleDefinition->XloadXML: Duplicate parameter ID :1"),
                                   errorLine("XAWDSPModuleDefinition->XloadXML: Duplicate parameter ID :-126"),
                                   errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                   errorLine("XAWDSPDefinitionLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
    const auto* module = dynamic_cast<const XAWDSPModuleDefinition*>(library.XgetDefinition(900001u));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->XgetChannelParameterName(), "channels");
    EXPECT_THAT(ids(module->XgetParameterIDList()), ElementsAre(1, 2));
    // XgetParameterDefinition takes either an eight-bit number or a handle, so the argument type
    // selects the look-up.
    EXPECT_EQ(module->XgetParameterDefinition(std::uint8_t { 2 })->XgetDefinitionName(), "Trim");
    // Two parameters share the handle "gain". The first one answers to it, and the second, Trim,
    // can be reached by its number 2.
    EXPECT_EQ(module->XgetParameterDefinition(juce::String("gain"))->XgetDefinitionName(), "Gain");
    // The text look-up goes by HANDLE and not by NAME. The two lines after it show that refused
    // parameters leave no handle behind.
    EXPECT_EQ(module->XgetParameterDefinition(juce::String("Trim")), nullptr);
    EXPECT_EQ(module->XgetParameterDefinition(juce::String("again")), nullptr);
    EXPECT_EQ(module->XgetParameterDefinition(juce::String("refused")), nullptr);
}

TEST_F(ModuleLibraryTest, EachModuleLibraryNamesItselfWhenItRefusesADefinition)
{
    struct Case
    {
        // A function and not an object, so that the loop gets a new, empty library for each kind
        // through the common base class.
        std::function<std::unique_ptr<XObjectDefinitionLibrary>()> make;
        const char* name;
    };
    const Case cases[] = {
        { [] { return std::make_unique<XDSPDefinitionLibrary>(); }, "XDSPDefinitionLibrary" },
        { [] { return std::make_unique<XCTLDefinitionLibrary>(); }, "XCTLDefinitionLibrary" },
        { [] { return std::make_unique<XAWDSPDefinitionLibrary>(); }, "XAWDSPDefinitionLibrary" },
    };
    // One document serves the three libraries: a valid definition followed by one with the ID 0,
    // which counts as having none.
    const juce::String path = writeDeviceFile("/root/data/Modules.xml", libraryDocument(oneLibrary(R"(
        <DEFINITION ID="700001" NAME="GAIN"><IO G_1_T_0_IN="1"/></DEFINITION><DEFINITION ID="0" NAME="Broken"/>)")));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto library = c.make();
        // Starts with the opposite of the expected result, so the false checked below must come
        // from the load itself.
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = library->XloadLibraryConfigFile(path); });
        EXPECT_FALSE(loaded);
        // The first line comes from the definition and is the same for each library. The second
        // must carry the name of the library under test. Both are compared character by character,
        // so a change to the spelling of a log text has to be made here too.
        EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                       errorLine(std::string(c.name) + "->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
        ASSERT_NE(library->XgetDefinition(700001u), nullptr);
        // The DSP and control-block libraries make module definitions with their IO points.
        if (const auto* module = dynamic_cast<const XDSPModuleDefinition*>(library->XgetDefinition(700001u)))
            EXPECT_EQ(module->XgetDimension(1, 0, 0), 1);
        else
            EXPECT_NE(dynamic_cast<const XAWDSPModuleDefinition*>(library->XgetDefinition(700001u)), nullptr);
    }
}
