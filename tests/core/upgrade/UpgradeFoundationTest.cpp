// The upgrade tool's build differs from the other two programs: an older edition of the text
// tables, no log lines on standard output, and its own version text in XML headers.
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XTooltips.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"
#include "OwnProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using dravik::test::readText;
using dravik::test::ScopedEnv;
using dravik::test::TempFolder;

TEST(UpgradeTextTables, OlderEditionBoundsTheLookups)
{
    EXPECT_EQ(XLabelText::XgetNumberOfRows(), 991);
    EXPECT_EQ(XTooltips::XgetNumberOfRows(), 234);
    EXPECT_EQ(XLiteral::XgetNumberOfRows(), 496);

    EXPECT_NE(XLabelText::XgetLabel(static_cast<XLabelTextID>(990)), "*** Unknown ***"); // the last row is a row
    EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(991)), "*** Unknown ***");
    EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(995)), "*** Unknown ***");
    EXPECT_NE(XTooltips::XgetString(static_cast<XTooltipsID>(233)), "*** Unknown Message ***");
    EXPECT_EQ(XTooltips::XgetString(static_cast<XTooltipsID>(234)), "*** Unknown Message ***");
    EXPECT_EQ(XLiteral::XgetString(static_cast<XLiteralID>(496)), "*** Unknown Message ***");
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_DEVICE_OPTIONS), "Device Options");
}

TEST(UpgradeLogger, WithoutTheLogFileNothingIsWritten)
{
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv rootEnv("DRAVIK_ROOT", home.path());
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    settings->m_logToFile = false;

    testing::internal::CaptureStdout();
    XLogger::Xlog(XLOG_ERROR, "not shown");
    XLogger::Xlog(XLOG_NONE, juce::String("not shown either"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_FALSE(home.child("DravikSystem.log").exists());
}

TEST(UpgradeLogger, TheLogFileStillWorks)
{
    // Its line is the first file line of the run, which fixes the log file for the rest of it.
    if (!dravik::test::inOwnProcess())
        return;
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv rootEnv("DRAVIK_ROOT", home.path());
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    settings->m_settingsFolder = home.path();
    settings->m_logToFile = true;

    XLogger::Xlog(XLOG_ERROR, "to the file");
    const std::string text = readText(home.child("DravikSystem.log"));
    EXPECT_NE(text.find(" *ERROR  * to the file\r\n"), std::string::npos) << text;
}

TEST(UpgradeXmlHeader, CarriesTheUpgradeToolsVersion)
{
    TempFolder folder;
    const juce::File file = folder.child("SystemDevice.xml");
    {
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM));
        ASSERT_TRUE(XXMLUtility::XwriteXMLFooter(&stream));
    }
    EXPECT_EQ(readText(file),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n  <ORVANE_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"DravikConsole\" "
              "XML_APP_VERSION=\"4.8.0_Test4\" XML_OEM_ID=\"0\"></ORVANE_HEADER></ORVANE>");
}
