// The daemon carries the full edition of the message table, as the control engine does: the
// texts in which the upgrade tool's edition differs read as in the full table.
#include "foundation/XLiteral.h"

#include <gtest/gtest.h>

TEST(DaemonTextTables, TheMessagesTheUpgradeToolWordsOtherwiseAreTheFullTablesTexts)
{
    EXPECT_EQ(XLiteral::XgetString(static_cast<XLiteralID>(78)), "XML generated from invalid Radivare Software:");
    EXPECT_EQ(XLiteral::XgetString(static_cast<XLiteralID>(230)),
              "No Network Interface Detected. Do you want to start Radivare Software in OFFLINE editing mode?");
    EXPECT_TRUE(XLiteral::XgetString(static_cast<XLiteralID>(231)).endsWith("Please exit and re-start Radivare Software."));
}
