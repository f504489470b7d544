// Merging the properties that several selected design objects report, BOM rows and IO
// descriptions.
#include "CapturedLog.h"

#include "parameter/XPropertyData.h"

#include <gtest/gtest.h>

using namespace dravik::test;

namespace
{
const auto C_id = static_cast<OrvanePropertyID>(17);

TEST(PropertyData, ValuesMergeToTheFirstWithSameness)
{
    struct Case
    {
        std::vector<juce::var> reports;
        bool multiple, same;
    };
    const std::vector<Case> cases = {
        { { 5 }, false, true },
        { { 5, 5, 7 }, true, false },
        { { 5, 7, 5 }, true, true },
        { { "a", "a" }, true, true },
        { { "a", 1 }, true, false },
    };
    for (const auto& c : cases)
    {
        XPropertyDataList list;
        for (const auto& v : c.reports)
            ASSERT_TRUE(list.XaddPropertyData(C_id, false, v));
        const XPropertyData* e = list.XgetPropertyDataObject(C_id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->XgetValue(), c.reports.front());
        EXPECT_EQ(list.XgetData(C_id), c.reports.front());
        EXPECT_EQ(e->XisMultiple(), c.multiple);
        EXPECT_EQ(list.XhasMultipleValues(), c.multiple);
        EXPECT_EQ(e->XisSameValue(), c.same);
        EXPECT_TRUE(list.XhasData(C_id));
        EXPECT_EQ(e->XgetPropertyID(), 17);
    }
}

TEST(PropertyData, EditableStaysOnceReported)
{
    XPropertyDataList list;
    list.XaddPropertyData(C_id, true, 1);
    list.XaddPropertyData(C_id, false, 1);
    EXPECT_TRUE(list.XgetPropertyDataObject(C_id)->XisEditable());

    list.XaddPropertyData(static_cast<OrvanePropertyID>(3), false, 1);
    EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(3))->XisEditable());
}

TEST(PropertyData, ChoicesKeepOnlyThoseEveryoneOffers)
{
    XPropertyDataList list;
    list.XsetPropertyOptions(C_id, { "A", "B", "C" }, { 1, 2, 3 });
    list.XsetPropertyOptions(C_id, { "C", "A" }, { 30, 10 });
    const XPropertyData* e = list.XgetPropertyDataObject(C_id);
    EXPECT_TRUE(e->XhasOptions());
    EXPECT_EQ(e->XgetOptionTexts(), juce::StringArray({ "A", "C" }));
    EXPECT_EQ(e->XgetOptionValues(), juce::Array<int>({ 1, 3 }));

    list.XsetPropertyOptions(C_id, { "a", "C" }, {}); // case-sensitive
    EXPECT_EQ(e->XgetOptionTexts(), juce::StringArray({ "C" }));
    EXPECT_EQ(e->XgetOptionValues(), juce::Array<int>({ 3 }));
}

TEST(PropertyData, LimitsWidenAndStepGrows)
{
    XPropertyData e(4);
    EXPECT_EQ(e.XgetMinimum(), 2147483647);
    EXPECT_EQ(e.XgetMaximum(), -2147483647);
    EXPECT_FALSE(e.XhasLimits());
    e.XsetLimits(0, 10, 1);
    e.XsetLimits(-5, 8, 2);
    EXPECT_TRUE(e.XhasLimits());
    EXPECT_EQ(e.XgetMinimum(), -5);
    EXPECT_EQ(e.XgetMaximum(), 10);
    EXPECT_EQ(e.XgetStep(), 2);
    e.XsetLimits(3, 4, 1);
    EXPECT_EQ(e.XgetStep(), 2);
}

TEST(PropertyData, ClearingStartsTheMergeAfresh)
{
    XPropertyDataList list;
    list.XaddPropertyData(C_id, true, 5);
    list.XaddPropertyData(C_id, false, 6);
    list.XsetPropertyOptions(C_id, { "A" }, { 1 });
    list.XsetPropertyLimits(C_id, 0, 9, 1);

    list.XremovePropertyData(C_id);
    const XPropertyData* e = list.XgetPropertyDataObject(C_id);
    EXPECT_FALSE(list.XhasData(C_id));
    EXPECT_FALSE(e->XisEditable() || e->XisMultiple() || e->XisSameValue() || e->XhasOptions() || e->XhasLimits());
    EXPECT_TRUE(e->XgetOptionTexts().isEmpty());
    EXPECT_EQ(e->XgetMinimum(), 2147483647);
    EXPECT_EQ(e->XgetPropertyID(), 17);

    list.XaddPropertyData(C_id, false, 8);
    EXPECT_EQ(list.XgetData(C_id), juce::var(8)); // the next report is the first again
    EXPECT_FALSE(e->XisMultiple());

    list.XclearAll();
    EXPECT_FALSE(list.XhasMultipleValues());
    for (int id = 0; id < OrvanePropertyID_Count; ++id)
        ASSERT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(id))->XgetPropertyID(), id);
}

class PropertyDataLog : public LogCaptureTest
{
};

/** IDs outside the list are refused instead of indexing past it. */
TEST_F(PropertyDataLog, IdOutsideTheListIsRefused)
{
    XPropertyDataList list;
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(list.XaddPropertyData(static_cast<OrvanePropertyID>(212), true, 1));
        EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(-1)), nullptr);
        EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(5000)));
        EXPECT_TRUE(list.XgetData(static_cast<OrvanePropertyID>(212)).isVoid());
    });
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], errorLine("XPropertyDataList::XaddPropertyData: Invalid property ID :212"));
    EXPECT_FALSE(list.XhasMultipleValues());
}

TEST(BOMData, NewRowIsEmpty)
{
    XBOMData row;
    EXPECT_EQ(row.m_equipmentNumber, -1);
    EXPECT_EQ(row.m_cableNumber, -1);
    EXPECT_EQ(row.m_componentName, nullptr);
    EXPECT_EQ(row.m_cableText[3], nullptr);
    EXPECT_TRUE(row.m_portLabel.isEmpty());
}

TEST(IODescription, CopyTakesAllThree)
{
    XIODescription source;
    source.m_ioType = static_cast<OrvaneIOType>(4);
    source.m_ioBehavior = OrvaneIOBehavior_InputOutput;
    source.m_pointIndex = 12;
    XIODescription copy;
    copy.XcopyFromIDObject(&source);
    EXPECT_EQ(copy.m_ioType, 4);
    EXPECT_EQ(copy.m_ioBehavior, OrvaneIOBehavior_InputOutput);
    EXPECT_EQ(copy.m_pointIndex, 12);
    copy.XcopyFromIDObject(nullptr);
    EXPECT_EQ(copy.m_pointIndex, 12);
}
} // namespace
