// The lists the class library has from the start of every program: the release note of the
// version, the name lists of the settings, the colour IDs, the state a fresh process finds (settings not yet set up, the
// spreadsheet writers empty, label 995 empty), and the brand help and catalogue getters, which
// take the brand from their caller and so must not read past their tables for a wrong one.
// Every case runs in a process of its own: "fresh" means nothing ran before it.
#include "foundation/XLabelText.h"
#include "foundation/XMSExcelDocWriter.h"
#include "foundation/XOem.h"
#include "foundation/XUtility.h"
#include "identity/OrvaneDeviceEnums.h"
#include "setting/XSystemSetting.h"
#include "OwnProcess.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

TEST(ReleaseNote, BeginsWithTheVersionTheSettingsHoldAndEndsLinesWithALineFeedOnly)
{
    const juce::String& note = XSystemSetting::C_swReleaseNote;
    const juce::StringArray lines = juce::StringArray::fromLines(note);
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[0], "Version 4.9.0");
    EXPECT_EQ(lines[1], "");
    EXPECT_FALSE(note.containsChar('\r'));
    EXPECT_EQ(lines[0], "Version " + XSystemSetting::XgetInstance()->m_softwareVersion);
    for (const char* section : { "New features:", "Enhancements:", "Fixed faults:", "Known faults:" })
        EXPECT_TRUE(lines.contains(section)) << section;
}

TEST(SettingNameLists, EachListNamesTheValuesOfItsIndexInOrder)
{
    struct List
    {
        const char* member;
        const juce::String* names;
        std::vector<const char*> expected;
    };
    const List lists[] = {
        { "C_languageName", XSystemSetting::C_languageName,
          { "English", "Simplify Chinese", "Traditional Chinese", "German", "Italian", "French", "Spanish" } },
        { "C_regionName", XSystemSetting::C_regionName,
          { "All", "Europe", "North_America", "South_America", "Africa", "Asia_Pacific", "China", "Others" } },
        { "C_samplingRateName", XSystemSetting::C_samplingRateName, { "48KHz", "96KHz", "192KHz" } },
        { "C_bluetoothProfileName", XSystemSetting::C_bluetoothProfileName, { "HFP", "A2DP + AVRCP", "HFP + A2DP + AVRCP" } },
        { "C_bluetoothConnectModeName", XSystemSetting::C_bluetoothConnectModeName,
          { "Manual - Always require pairing button press", "Reconnect - Allow reconnection from host device" } },
        { "C_usbConnectionTypeName", XSystemSetting::C_usbConnectionTypeName,
          { "Speakerphone: Disable Computer AEC", "Speakerphone: Enabled Computer AEC", "Line In/Out" } },
    };
    for (const List& list : lists)
        for (size_t i = 0; i < list.expected.size(); ++i)
            EXPECT_EQ(list.names[i], juce::String(list.expected[i])) << list.member << " " << i;

    // The counts are those of the index types.
    EXPECT_EQ(std::size(XSystemSetting::C_languageName), static_cast<size_t>(C_numberOfLanguages));
    EXPECT_EQ(std::size(XSystemSetting::C_regionName), 8u);
    EXPECT_EQ(std::size(XSystemSetting::C_samplingRateName), static_cast<size_t>(DSP_SAMPLING_RATE_192K) + 1);
    EXPECT_EQ(std::size(XSystemSetting::C_bluetoothProfileName), static_cast<size_t>(BT_PROFILE_HFP_A2DP_AVRCP) + 1);
    EXPECT_EQ(std::size(XSystemSetting::C_bluetoothConnectModeName), static_cast<size_t>(BT_CONNECT_MODE_RECONNECT) + 1);
    EXPECT_EQ(std::size(XSystemSetting::C_usbConnectionTypeName), static_cast<size_t>(USB_CONNECTION_LINE_IN_OUT) + 1);
    // The language names follow the columns of the text tables.
    EXPECT_EQ(XSystemSetting::C_languageName[XLANGUAGE_GERMAN], "German");
    EXPECT_EQ(XSystemSetting::C_languageName[XLANGUAGE_SPANISH], "Spanish");
}

TEST(ColourTable, IDsAreTheRowNumbersFromOne)
{
    for (int row = 0; row < 140; ++row)
        EXPECT_EQ(XUtility::C_colourID[row], row + 1) << row;
    EXPECT_EQ(XUtility::C_colourNameString[139], "YellowGreen");
}

TEST(FreshProcess, SettingsAreNotSetUpBeforeTheirFirstUse)
{
    // What a process holds before anything used it: the case needs a process of its own.
    if (!dravik::test::inOwnProcess())
        return;
    EXPECT_FALSE(XSystemSetting::C_classInitialized);
    EXPECT_EQ(XOem::XgetOem(), ORVANE_OEM_ORVANE);
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(XSystemSetting::C_classInitialized);
    EXPECT_EQ(settings->m_softwareVersion, "4.9.0");
}

TEST(FreshProcess, SpreadsheetWritersStartEmptyWithTheirCountersAtZero)
{
    // What a process holds before anything used it: the case needs a process of its own.
    if (!dravik::test::inOwnProcess())
        return;
    EXPECT_EQ(XMSExcelDocWriter::C_numOfString, 0);
    EXPECT_EQ(XMSExcelDocWriter::C_numUniqueString, 0);
    EXPECT_EQ(XMSExcelDocWriter::C_stringIndexMap.size(), 0);
    EXPECT_TRUE(XMSExcelDocWriter::C_stringArray.isEmpty());

    EXPECT_EQ(XMSExcelBOMDocWriter::C_equipmentRow, 0);
    EXPECT_EQ(XMSExcelBOMDocWriter::C_cableRow, 0);
    for (const juce::String* text :
         { &XMSExcelBOMDocWriter::C_equipemntStartString, &XMSExcelBOMDocWriter::C_equipmentMiddleString,
           &XMSExcelBOMDocWriter::C_equipmentEndString, &XMSExcelBOMDocWriter::C_cableStartString,
           &XMSExcelBOMDocWriter::C_cableMiddleString, &XMSExcelBOMDocWriter::C_cableEndString,
           &XMSExcel3rdPartyDocWriter::C_sheetStartString, &XMSExcel3rdPartyDocWriter::C_sheetMiddleString,
           &XMSExcel3rdPartyDocWriter::C_sheetEndString })
        EXPECT_TRUE(text->isEmpty());
    EXPECT_TRUE(XMSExcelBOMDocWriter::C_equipmentList.isEmpty());
    EXPECT_TRUE(XMSExcelBOMDocWriter::C_cableList.isEmpty());
    EXPECT_EQ(XMSExcel3rdPartyDocWriter::C_dataRow, 0);
    EXPECT_TRUE(XMSExcel3rdPartyDocWriter::C_dataList.isEmpty());
}

TEST(FreshProcess, TheLastLabelRowIsEmptyInEveryLanguage)
{
    for (int language = 0; language < 7; ++language)
    {
        XLabelText::XsetLanguage(static_cast<XLanguage>(language));
        EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(995)), "") << language;
    }
    XLabelText::XsetLanguage(static_cast<XLanguage>(0));
    // The row before it is the last one with a text.
    EXPECT_NE(XLabelText::XgetLabel(static_cast<XLabelTextID>(994)), "");
}

// A brand number comes from the caller; one outside 0 to 7 reads the own brand's cells
// instead of memory past the tables.
class BrandOutOfRange : public testing::TestWithParam<int>
{
};

TEST_P(BrandOutOfRange, HelpAndCatalogueGettersReadTheOwnBrand)
{
    const auto brand = static_cast<OrvaneOemID>(GetParam());
    const auto own = ORVANE_OEM_ORVANE;
    EXPECT_EQ(XOem::XgetHelpZipURLName(brand), XOem::XgetHelpZipURLName(own));
    EXPECT_EQ(XOem::XgetHelpLocalFileName(brand), XOem::XgetHelpLocalFileName(own));
    EXPECT_EQ(XOem::XgetPellanorHelpLocalFileName(brand), XOem::XgetPellanorHelpLocalFileName(own));
    EXPECT_EQ(XOem::XgetHelpURLFileName(brand), XOem::XgetHelpURLFileName(own));
    EXPECT_EQ(XOem::XgetPellanorHelpURLFileName(brand), XOem::XgetPellanorHelpURLFileName(own));
    EXPECT_EQ(&XOem::XgetQuorrelHelpLocalFileName(brand), &XOem::XgetQuorrelHelpLocalFileName(own));
    EXPECT_EQ(XOem::XgetQuorrelHelpURLFileName(brand), XOem::XgetQuorrelHelpURLFileName(own));
    EXPECT_EQ(&XOem::XgetConsoleVersionCheckURL(brand), &XOem::XgetConsoleVersionCheckURL(own));
    EXPECT_EQ(&XOem::XgetConsoleFirmwareDetailURL(brand), &XOem::XgetConsoleFirmwareDetailURL(own));
    EXPECT_EQ(&XOem::XgetConsoleTemplateDetailURL(brand), &XOem::XgetConsoleTemplateDetailURL(own));
    EXPECT_EQ(&XOem::XgetConsoleOfficialLuaDriverDetailURL(brand), &XOem::XgetConsoleOfficialLuaDriverDetailURL(own));
    EXPECT_EQ(XOem::XgetOemName(brand), "");
}

INSTANTIATE_TEST_SUITE_P(Brands, BrandOutOfRange, testing::Values(8, 9, -1, 100, 1 << 20));
