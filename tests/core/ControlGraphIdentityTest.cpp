// Graph elements' bindings to DSP modules: the per-type tables, reading current and older
// GRAPH_CONTROL elements, and writing them back.
#include "ParameterIdentityTestHelpers.h"

#include "parameter/XControlGraphID.h"

#include <gtest/gtest.h>

using namespace dravik::test;
using namespace dravik::test::parameter;

namespace
{
// Puts the parameter number of each role at the index of that role, so that one comparison covers
// the roles a type uses and those it must leave at -1.
std::vector<int> paramIDs(const XControlGraphID& g)
{
    std::vector<int> ids;
    for (int role = 0; role < XControlGraphID::C_numOfRoles; ++role)
        ids.push_back(g.XgetParamID(role));
    return ids;
}

// Parses the element and loads it into a graph element whose type was set beforehand. The order
// matters for older elements, which take their type from the object and not from GRAPH_TYPE; for
// current ones the preset type is overwritten. The load is checked with EXPECT_TRUE, because
// ASSERT_TRUE cannot be used in a function that returns a value.
XControlGraphID read(const std::string& xml, int presetType = 0)
{
    XControlGraphID g;
    g.XsetGraphType(presetType);
    auto e = element(xml);
    EXPECT_TRUE(g.XloadControlGraphParamXML(e.get()));
    return g;
}

TEST(ControlGraphIdentity, TypeTables)
{
    // One row for each type from 0 to 9, holding the role numbers whose flag is set in
    // C_graphTypeValueParam.
    const std::vector<std::vector<int>> roles = {
        { 0, 1, 2, 5 }, { 0, 1, 2, 5 }, { 0, 1, 2, 5 }, { 1, 4, 5 }, { 1, 2, 5 },
        { 1, 3, 5, 6 }, { 1, 3, 5, 6 }, { 0, 5 },       { 7, 8, 9, 10 }, { 11 },
    };
    // Smallest and largest number of bands, in the same order of types.
    const std::vector<std::pair<int, int>> bands = { { 1, 8 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 },
                                                     { 1, 1 }, { 1, 1 }, { 10, 31 }, { 1, 10 }, { 1, 10 } };
    for (int type = 0; type < 10; ++type)
    {
        // The flags of a type become a list of role numbers, so that a failure prints the roles
        // themselves. Type 3, for example, gives { 1, 4, 5 }.
        std::vector<int> used;
        for (int role = 0; role < 12; ++role)
            if (XControlGraphID::C_graphTypeValueParam[type][role])
                used.push_back(role);
        EXPECT_EQ(used, roles[static_cast<size_t>(type)]) << type;
        EXPECT_EQ(XControlGraphID::C_minNumOfBand[type], bands[static_cast<size_t>(type)].first) << type;
        EXPECT_EQ(XControlGraphID::C_maxNumOfBand[type], bands[static_cast<size_t>(type)].second) << type;
    }
}

TEST(ControlGraphIdentity, ReadsTheRolesItsTypeUses)
{
    struct Case
    {
        const char* name;
        std::string xml;
        int presetType;
        int type;
        std::vector<int> ids;
        int bands;
    };
    // Offers a distinct number for each of the roles 0 to 6, 10 plus the role, so that a result
    // shows which attribute it came from: 15 can only be the bypass attribute. A type must ignore
    // the attributes of roles it does not use.
    const std::string all = " GRAPH_GAIN_PARAM_ID=\"10\" GRAPH_FREQ_PARAM_ID=\"11\" GRAPH_BAND_PARAM_ID=\"12\""
                            " GRAPH_SLOPE_PARAM_ID=\"13\" GRAPH_ANGLE_PARAM_ID=\"14\" GRAPH_BYPASS_PARAM_ID=\"15\""
                            " GRAPH_TYPE_PARAM_ID=\"16\" GRAPH_NUM_BAND=\"4\"";
    // The ids are listed by role. Type 3 uses roles 1, 4 and 5 and so takes 11, 14 and 15 from the
    // shared attributes. Types 8 and 9 get fixed numbers for roles 7 to 11 that no attribute
    // supplies. The number of bands does not simply follow the table: from GRAPH_NUM_BAND 4, type
    // 3 keeps 4 while type 6 gives 1, and type 7 without the attribute gives 0.
    const std::vector<Case> cases = {
        { "no type: type 0", "<GRAPH_CONTROL GRAPH_MODULE_ID=\"3\"" + all + "/>", 7, 0,
          { 10, 11, 12, -1, -1, 15, -1, -1, -1, -1, -1, -1 }, 4 },
        { "type 3", "<GRAPH_CONTROL GRAPH_TYPE=\"3\"" + all + "/>", 0, 3, { -1, 11, -1, -1, 14, 15, -1, -1, -1, -1, -1, -1 }, 4 },
        { "type 6: one band", "<GRAPH_CONTROL GRAPH_TYPE=\"6\"" + all + "/>", 0, 6,
          { -1, 11, -1, 13, -1, 15, 16, -1, -1, -1, -1, -1 }, 1 },
        { "type 8: fixed roles", "<GRAPH_CONTROL GRAPH_TYPE=\"8\"" + all + "/>", 0, 8,
          { -1, -1, -1, -1, -1, -1, -1, 0, 1, 3, 4, -1 }, 4 },
        { "type 9", "<GRAPH_CONTROL GRAPH_TYPE=\"9\"/>", 0, 9, { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 6 }, 0 },
        { "missing role attribute", "<GRAPH_CONTROL GRAPH_TYPE=\"7\" GRAPH_BYPASS_PARAM_ID=\"0\"/>", 0, 7,
          { -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1 }, 0 },
        // Older forms: the owner's type decides which attributes are read.
        { "older high-pass", "<GRAPH_CONTROL GRAPH_TYPE=\"12\" GRAPH_HP_FREQ_PARAM_ID=\"1\" GRAPH_HP_SLOPE_PARAM_ID=\"2\""
                             " GRAPH_HP_BYPASS_PARAM_ID=\"3\" GRAPH_HP_TYPE_PARAM_ID=\"4\"" + all + "/>",
          5, 5, { -1, 1, -1, 2, -1, 3, 4, -1, -1, -1, -1, -1 }, 1 },
        { "older low-pass", "<GRAPH_CONTROL GRAPH_TYPE=\"-1\" GRAPH_LP_FREQ_PARAM_ID=\"5\" GRAPH_LP_TYPE_PARAM_ID=\"6\"/>",
          6, 6, { -1, 5, -1, -1, -1, -1, 6, -1, -1, -1, -1, -1 }, 1 },
        { "older equaliser", "<GRAPH_CONTROL GRAPH_TYPE=\"10\"" + all + "/>", 0, 0,
          { 10, 11, 12, -1, -1, 15, -1, -1, -1, -1, -1, -1 }, 8 },
        { "older, other type", "<GRAPH_CONTROL GRAPH_TYPE=\"10\"" + all + "/>", 3, 3,
          { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto g = read(c.xml, c.presetType);
        // In the first case this shows that an element without GRAPH_TYPE becomes type 0 even
        // though the object was type 7 before.
        EXPECT_EQ(g.XgetGraphType(), c.type);
        EXPECT_EQ(paramIDs(g), c.ids);
        EXPECT_EQ(g.XgetNumOfBand(), c.bands);
    }
}

TEST(ControlGraphIdentity, WritesOnlyUsedRolesAndReadsBack)
{
    // Loading ignores the gain attribute here, since type 8 does not use role 0. The module number
    // is cut to 16 bits: 70000 - 65536 = 4464.
    auto g = read("<GRAPH_CONTROL GRAPH_TYPE=\"8\" GRAPH_MODULE_ID=\"70000\" GRAPH_MODULE_DEF_NAME=\"EQ &quot;8&quot;\""
                  " GRAPH_GAIN_PARAM_ID=\"0\" GRAPH_NUM_BAND=\"3\"/>");
    EXPECT_EQ(g.XgetModuleID(), 70000 & 0xFFFF);
    // Whether a role is written depends on its value and not on the type: role 0 is foreign to
    // type 8, yet its attribute appears in the output below.
    g.XsetParamID(0, 0);  // written: 0 is a parameter number
    g.XsetParamID(1, -1); // not written

    const auto written = writeWith([&](juce::FileOutputStream* s) { return g.XupdateControlGraphParamXML(s); });
    ASSERT_TRUE(written.ok);
    // Searching backwards from position 0 can only match at the start, so this checks what the
    // text begins with.
    EXPECT_EQ(written.text.rfind("\n<GRAPH_CONTROL ", 0), 0u) << written.text;
    auto e = element(written.text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(attributesOf(*e), (std::vector<std::pair<std::string, std::string>> {
                                    { "GRAPH_TYPE", "8" },
                                    { "GRAPH_MODULE_ID", "4464" },
                                    { "GRAPH_MODULE_DEF_NAME", "EQ \"8\"" },
                                    { "GRAPH_GAIN_PARAM_ID", "0" },
                                    { "GRAPH_NUM_BAND", "3" },
                                }));

    // The fixed roles 7 to 10 have no attributes in the written text; they come back from the type
    // alone. The gain attribute is there but is ignored on reading, so role 0 returns as -1.
    XControlGraphID back;
    ASSERT_TRUE(back.XloadControlGraphParamXMLAttribute(e.get()));
    EXPECT_EQ(paramIDs(back), (std::vector<int> { -1, -1, -1, -1, -1, -1, -1, 0, 1, 3, 4, -1 }));
    EXPECT_EQ(back.XgetModuleDefName(), "EQ \"8\"");

    XControlGraphID empty;
    // A new object has no parameter numbers and no bands, so those attributes are left out, while
    // type, module number and name are written even when zero or empty.
    const auto bare = writeWith([&](juce::FileOutputStream* s) { return empty.XupdateControlGraphParamXMLAttribute(s); });
    EXPECT_EQ(bare.text, " GRAPH_TYPE=\"0\" GRAPH_MODULE_ID=\"0\" GRAPH_MODULE_DEF_NAME=\"\"");

    expectFailsOnEveryShortWrite([&](juce::FileOutputStream* s) { return g.XupdateControlGraphParamXML(s); });
}

TEST(ControlGraphIdentity, CopyTakesEveryField)
{
    auto source = read("<GRAPH_CONTROL GRAPH_TYPE=\"5\" GRAPH_MODULE_ID=\"9\" GRAPH_MODULE_DEF_NAME=\"HPF\""
                       " GRAPH_FREQ_PARAM_ID=\"2\" GRAPH_TYPE_PARAM_ID=\"7\"/>");
    XControlGraphID copy;
    // Type 5 does not use role 0, so the source holds -1 there. A copy that took only the used
    // roles would leave this 33 behind.
    copy.XsetParamID(0, 33);
    copy.XcopyFromIDObject(&source);
    EXPECT_EQ(copy.XgetGraphType(), 5);
    EXPECT_EQ(copy.XgetModuleID(), 9);
    EXPECT_EQ(copy.XgetModuleDefName(), "HPF");
    EXPECT_EQ(paramIDs(copy), paramIDs(source));
    // The source element has no GRAPH_NUM_BAND; the single band comes from type 5.
    EXPECT_EQ(copy.XgetNumOfBand(), 1);
    // Copying from null leaves the target as it was, and loading from null reports failure.
    copy.XcopyFromIDObject(nullptr);
    EXPECT_EQ(copy.XgetModuleDefName(), "HPF");
    EXPECT_FALSE(copy.XloadControlGraphParamXMLAttribute(nullptr));
}
} // namespace
