// The upgrade tool's older edition of the text tables is the same data cut short: the rows it
// has hold the same texts, and the rows past its end are unknown.
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XTooltips.h"

#include <gtest/gtest.h>

TEST(UpgradeTextTableContent, LastRowsOfTheShorterEditionKeepTheirTexts)
{
    EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(990)), "Device Resource Usage");
    EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(991)), "*** Unknown ***");
    EXPECT_EQ(XTooltips::XgetString(static_cast<XTooltipsID>(233)),
              "Urgent: Device temperature has reached critical level. Immediate action is required to prevent hardware damage. "
              "Please turn off device and allow it to cool down completely before additional use.\n");
    EXPECT_EQ(XTooltips::XgetString(static_cast<XTooltipsID>(234)), "*** Unknown Message ***");
    // The message table is not cut: its last row is there.
    EXPECT_TRUE(XLiteral::XgetString(static_cast<XLiteralID>(495)).startsWith("Note that the maximum phantom power"));
}

TEST(UpgradeTextTableContent, RowsInsideTheEditionMatchTheFullTables)
{
    struct Row
    {
        int id;
        const char* text;
    };
    for (const Row& row : { Row { 0, "Network View" }, Row { 623, "Loading and Verifying Firmware" }, Row { 832, "Loading 3rd Party Config" },
                            Row { 962, "Bluetooth Configuration" } })
        EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(row.id)), juce::String(row.text)) << row.id;
    for (int id : { 107, 843 })
        EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(id)), juce::String()) << id;

    XLabelText::XsetLanguage(XLANGUAGE_GERMAN);
    EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(0)), "Netzwerk");
    XLabelText::XsetLanguage(XLANGUAGE_ENGLISH);
    EXPECT_EQ(XTooltips::XgetString(static_cast<XTooltipsID>(0)), "Device not Online.");
}
