/*
 * Checks the brand tables behind XOem: the current brand, the lookup by name, the texts and
 * numbers, and the addresses of help files and catalogues. The text getters follow the current
 * brand, while the help and catalogue getters take a brand as argument; the help cases also vary
 * the language in the settings. Brand and language belong to the whole process, so the fixtures
 * record them before a case runs and put them back afterwards. A new case that changes either one
 * should use a fixture that does the same.
 */
#include "foundation/XOem.h"
#include "setting/XSystemSetting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using dravik::test::ScopedEnv;
using dravik::test::TempFolder;

namespace
{
/** The current brand is the process's: every case that sets one puts back the brand it found,
    which later cases write into every document header. */
class KeptBrand : public testing::Test
{
protected:
    // Runs after the test body even when an ASSERT ended it early, so a failing case does not pass
    // its brand on.
    ~KeptBrand() override { XOem::XsetOem(brandBefore); }

private:
    // Read while the fixture is built, before the body can set another brand.
    const OrvaneOemID brandBefore = XOem::XgetOem();
};

class CurrentBrand : public KeptBrand
{
};

class BrandTables : public KeptBrand
{
};
} // namespace

TEST_F(CurrentBrand, StartsAsTheOwnBrand)
{
    // Holds only while no earlier case in the process leaves another brand behind, which is what
    // the fixture takes care of.
    EXPECT_EQ(XOem::XgetOem(), ORVANE_OEM_ORVANE);
    EXPECT_EQ(XOem::XgetOemName(), "Orvane");
}

TEST_F(CurrentBrand, SetKeepsBrandsZeroToSevenAndStoresZeroForOthers)
{
    const struct
    {
        int given;
        int stored;
    } cases[] = { { 7, 7 }, { 3, 3 }, { 8, 0 }, { -1, 0 }, { 1000, 0 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        // Brand 5 is set first, so a 0 found afterwards was stored by the second call. An ignored
        // call would leave 5 and fail.
        XOem::XsetOem(ORVANE_OEM_5);
        XOem::XsetOem(static_cast<OrvaneOemID>(c.given));
        EXPECT_EQ(XOem::XgetOem(), c.stored) << c.given;
    }
}

TEST_F(CurrentBrand, LookupByNameIsExactAndLeavesTheCurrentBrand)
{
    // A brand other than the one looked up next, so a lookup that also stored its result would be
    // noticed at the check below.
    XOem::XsetOem(ORVANE_OEM_2);
    EXPECT_EQ(XOem::XgetOem(juce::String("Orvane")), ORVANE_OEM_ORVANE);
    EXPECT_EQ(XOem::XgetOem(juce::String("orvane")), ORVANE_OEM_UNKNOWN);
    EXPECT_EQ(XOem::XgetOem(juce::String("Orvane ")), ORVANE_OEM_UNKNOWN);
    EXPECT_EQ(XOem::XgetOem(juce::String()), ORVANE_OEM_UNKNOWN);
    EXPECT_EQ(XOem::XgetOem(), ORVANE_OEM_2);

    // Every brand has its own name, so each name leads back to its brand.
    for (int oem = 0; oem < XOem::C_numberOfOems; ++oem)
    {
        const juce::String& name = XOem::XgetOemName(static_cast<OrvaneOemID>(oem));
        EXPECT_TRUE(name.isNotEmpty()) << oem;
        EXPECT_EQ(XOem::XgetOem(name), oem) << name;
    }
    XOem::XsetOem(ORVANE_OEM_4);
    EXPECT_EQ(XOem::XgetOemName(), XOem::XgetOemName(ORVANE_OEM_4));
}

TEST_F(BrandTables, OwnBrandTextsAndFixedAnswersForUnknownRows)
{
    XOem::XsetOem(ORVANE_OEM_ORVANE);
    EXPECT_EQ(XOem::XgetLabel(ORVANE_OEM_LABEL_BIOS_UPDATE_TITLE), "Dravik System (BIOS) Update");
    EXPECT_EQ(XOem::XgetLabel(ORVANE_OEM_LABEL_ADVANCED_BIOS_UPGRADE_TITLE), "Dravik Advance BIOS Upgrade ...");
    EXPECT_EQ(XOem::XgetLabel(ORVANE_OEM_LABEL_ADVANCED_RECOVERY_TITLE), "Pellanor Advance Recovery ...");
    // Three series names joined by " / ", the Pellanor family first.
    const juce::String& recovery = XOem::XgetLabel(ORVANE_OEM_LABEL_USB_RECOVERY_TITLE);
    // Splitting at the slash, trimming and joining again gives the same text only if the
    // separators are exactly a slash with one space on each side.
    juce::StringArray series;
    series.addTokens(recovery, "/", "");
    series.trim();
    series.removeEmptyStrings();
    EXPECT_EQ(series.size(), 3) << recovery;
    EXPECT_EQ(series.joinIntoString(" / "), recovery);
    EXPECT_EQ(series[0], "Pellanor");

    EXPECT_EQ(XOem::XgetString(ORVANE_OEM_LITERAL_TOUCH_PANEL_PRODUCT), "Lorrin");
    EXPECT_EQ(XOem::XgetString(ORVANE_OEM_LITERAL_DESIGN_SOFTWARE), "Orvane Radivare");
    EXPECT_TRUE(XOem::XgetString(ORVANE_OEM_LITERAL_RIGHTS_NOTICE).startsWith("\n\n"));
    // After the two leading line breaks the notice has to be a single line.
    EXPECT_FALSE(XOem::XgetString(ORVANE_OEM_LITERAL_RIGHTS_NOTICE).substring(2).containsChar('\n'));
    EXPECT_EQ(XOem::XgetString(ORVANE_OEM_LITERAL_RESERVED), juce::String());

    EXPECT_EQ(XOem::XgetImageName(ORVANE_OEM_IMAGE_LOGO), "LogoWhiteOnBlack_png");
    EXPECT_EQ(XOem::XgetInt(ORVANE_OEM_INT_VALUE_0), 0);
    EXPECT_EQ(XOem::XgetDouble(ORVANE_OEM_DOUBLE_VALUE_0), 0.0f);

    // One row past the end, one before the start and one far outside: the text getters answer with
    // a visible placeholder instead of reading beyond their tables.
    for (int id : { 4, -1, 100 })
    {
        EXPECT_EQ(XOem::XgetLabel(static_cast<OrvaneOemLabelID>(id)), "*** Unknown Text ***") << id;
        EXPECT_EQ(XOem::XgetString(static_cast<OrvaneOemLiteralID>(id)), "*** Unknown Text ***") << id;
    }
    // Images and numbers have no placeholder text; an unknown row gives an empty name or 0.
    EXPECT_EQ(XOem::XgetImageName(static_cast<OrvaneOemImageID>(1)), juce::String());
    EXPECT_EQ(XOem::XgetInt(static_cast<OrvaneOemIntValueID>(1)), 0);
    EXPECT_EQ(XOem::XgetDouble(static_cast<OrvaneOemDoubleValueID>(1)), 0.0f);
}

TEST_F(BrandTables, GettersFollowTheCurrentBrand)
{
    XOem::XsetOem(ORVANE_OEM_3);
    // Brands without titles of their own show the brand-free ones.
    EXPECT_EQ(XOem::XgetLabel(ORVANE_OEM_LABEL_USB_RECOVERY_TITLE), "Device USB Firmware Recovery");
    EXPECT_EQ(XOem::XgetLabel(ORVANE_OEM_LABEL_ADVANCED_BIOS_UPGRADE_TITLE), "Device Advance BIOS Upgrade ...");
    // This title is the same as the own brand's, unlike the two above, so not each title has a
    // brand-free form.
    EXPECT_EQ(XOem::XgetLabel(ORVANE_OEM_LABEL_BIOS_UPDATE_TITLE), "Dravik System (BIOS) Update");
    EXPECT_NE(XOem::XgetString(ORVANE_OEM_LITERAL_DESIGN_SOFTWARE), "Orvane Radivare");
    // Row 3 of the texts is empty for every brand.
    EXPECT_EQ(XOem::XgetString(ORVANE_OEM_LITERAL_RESERVED), juce::String());
    EXPECT_EQ(XOem::XgetImageName(ORVANE_OEM_IMAGE_LOGO), juce::String());

    // Switching back must bring the own titles back, which shows that the getters look at the
    // current brand on each call.
    XOem::XsetOem(ORVANE_OEM_ORVANE);
    EXPECT_EQ(XOem::XgetLabel(ORVANE_OEM_LABEL_ADVANCED_BIOS_UPGRADE_TITLE), "Dravik Advance BIOS Upgrade ...");
}

class BrandHelpTest : public KeptBrand
{
protected:
    // The order of these members matters. The folder must exist before both variables point to it,
    // and both are set before the settings are asked for. Destruction runs the other way, so the
    // variables are restored while the folder is still there.
    TempFolder home;
    ScopedEnv homeEnv { "HOME", home.path() };
    ScopedEnv rootEnv { "DRAVIK_ROOT", home.path() };
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    // The cases choose the language of the process's settings: the one found is put back.
    const decltype(XSystemSetting::m_language) languageBefore = settings->m_language;
    // Runs before the base class restores the brand and before the members go, so the settings
    // pointer and the saved language can still be used.
    ~BrandHelpTest() override { settings->m_language = languageBefore; }
};

TEST_F(BrandHelpTest, OwnBrandHelpFilesInEveryLanguage)
{
    // The help tables have seven language columns, 0 to 6; the own brand's file names are the same
    // in each.
    for (int language = 0; language < 7; ++language)
    {
        settings->m_language = language;
        const juce::String zip = XOem::XgetHelpZipURLName(ORVANE_OEM_ORVANE);
        EXPECT_TRUE(zip.startsWith("http://")) << zip;
        EXPECT_TRUE(zip.endsWith("/radivare/OrvaneRadivareHelp/DravikHelp.zip")) << zip;

        EXPECT_EQ(XOem::XgetHelpLocalFileName(ORVANE_OEM_ORVANE), "DravikHelp/DravikHelp.pdf");
        EXPECT_EQ(XOem::XgetDravikHelpLocalFileName(ORVANE_OEM_ORVANE), "DravikHelp/DravikHelp.pdf");
        EXPECT_EQ(XOem::XgetPellanorHelpLocalFileName(ORVANE_OEM_ORVANE), "DravikHelp/PellanorHelp.pdf");

        // The folder address is the archive's address up to its last slash.
        const juce::String folder = zip.upToLastOccurrenceOf("/", true, false);
        EXPECT_EQ(XOem::XgetHelpURLFileName(ORVANE_OEM_ORVANE), folder + "DravikHelp/DravikHelp.pdf");
        EXPECT_EQ(XOem::XgetDravikHelpURLFileName(ORVANE_OEM_ORVANE), folder + "DravikHelp/DravikHelp.pdf");
        EXPECT_EQ(XOem::XgetPellanorHelpURLFileName(ORVANE_OEM_ORVANE), folder + "DravikHelp/PellanorHelp.pdf");
        EXPECT_EQ(XOem::XgetQuorrelHelpLocalFileName(ORVANE_OEM_ORVANE), "QuorrelHelp.pdf");
        // Unlike the other manuals this one lies directly in the help folder, not in its
        // DravikHelp subfolder.
        EXPECT_EQ(XOem::XgetQuorrelHelpURLFileName(ORVANE_OEM_ORVANE), folder + "QuorrelHelp.pdf");
    }
}

TEST_F(BrandHelpTest, TheOlderSeriesManualIsOneFileForEveryBrandAndLanguage)
{
    for (int language = 0; language < 7; ++language)
    {
        settings->m_language = language;
        for (int oem = 0; oem < XOem::C_numberOfOems; ++oem)
        {
            const auto brand = static_cast<OrvaneOemID>(oem);
            EXPECT_EQ(XOem::XgetQuorrelHelpLocalFileName(brand), "QuorrelHelp.pdf") << oem << "/" << language;
            // In the brand's own help folder, beside its other manuals.
            const juce::String folder = XOem::XgetPellanorHelpURLFileName(brand).dropLastCharacters(
                XOem::XgetPellanorHelpLocalFileName(brand).length());
            EXPECT_EQ(XOem::XgetQuorrelHelpURLFileName(brand), folder + "QuorrelHelp.pdf") << oem << "/" << language;
        }
    }
    // Its own table: not the cell of another manual.
    EXPECT_NE(&XOem::XgetQuorrelHelpLocalFileName(ORVANE_OEM_3), &XOem::XgetPellanorHelpLocalFileName(ORVANE_OEM_3));
    // Compares the addresses of the returned strings, not their texts, as two cells could hold
    // equal text and still be separate. This relies on the getters returning references into their
    // tables.
    EXPECT_NE(&XOem::XgetQuorrelHelpLocalFileName(ORVANE_OEM_3), &XOem::XgetHelpLocalFileName(ORVANE_OEM_3));
}

TEST_F(BrandHelpTest, OtherBrandsUseTheMakersHelpArchiveWithFilesInTheirHelpFolder)
{
    settings->m_language = 3;
    // Drops the subfolder along with the file name, because the other brands' manuals are expected
    // one level higher than the own brand's.
    const juce::String folder = XOem::XgetHelpURLFileName(ORVANE_OEM_ORVANE).upToLastOccurrenceOf("DravikHelp/DravikHelp.pdf", false, false);
    EXPECT_EQ(XOem::XgetHelpZipURLName(ORVANE_OEM_2), XOem::XgetHelpZipURLName(ORVANE_OEM_ORVANE));
    EXPECT_EQ(XOem::XgetHelpLocalFileName(ORVANE_OEM_2), "DravikHelp.pdf");
    EXPECT_EQ(XOem::XgetPellanorHelpLocalFileName(ORVANE_OEM_7), "PellanorHelp.pdf");
    EXPECT_EQ(XOem::XgetHelpURLFileName(ORVANE_OEM_2), folder + "DravikHelp.pdf");
    EXPECT_EQ(XOem::XgetPellanorHelpURLFileName(ORVANE_OEM_7), folder + "PellanorHelp.pdf");
}

TEST_F(BrandHelpTest, LanguageFromTheSettingsOutsideTheColumnsReadsAsEnglish)
{
    settings->m_language = 0;
    const juce::String english = XOem::XgetHelpZipURLName(ORVANE_OEM_ORVANE);
    // 7 is the first number past the last column, and -1 would index in front of the table. Both
    // have to give the same answer as column 0.
    for (int language : { 7, 42, -1 })
    {
        settings->m_language = language;
        EXPECT_EQ(XOem::XgetHelpZipURLName(ORVANE_OEM_ORVANE), english) << language;
        EXPECT_EQ(XOem::XgetHelpLocalFileName(ORVANE_OEM_ORVANE), "DravikHelp/DravikHelp.pdf") << language;
    }
}

TEST_F(BrandHelpTest, CataloguesOfTheOwnBrandAndNoneForBrandsWithout)
{
    XOem::XsetOem(ORVANE_OEM_6); // the catalogue getters take the brand as argument
    const struct
    {
        const juce::URL& url;
        const char* path;
    } own[] = {
        { XOem::XgetConsoleVersionCheckURL(ORVANE_OEM_ORVANE), "/radivare/Software/OrvaneRadivareVersion.xml" },
        { XOem::XgetConsoleFirmwareDetailURL(ORVANE_OEM_ORVANE), "/radivare/Software/FirmwareVersion.xml" },
        { XOem::XgetConsoleTemplateDetailURL(ORVANE_OEM_ORVANE), "/radivare/Software/DSPTemplateList.xml" },
        { XOem::XgetConsoleOfficialLuaDriverDetailURL(ORVANE_OEM_ORVANE), "/radivare/Software/LuaOfficalDriver.xml" },
    };
    juce::String server;
    for (const auto& c : own)
    {
        // The false leaves out the URL's parameters, so the text ends with the path itself.
        const juce::String text = c.url.toString(false);
        EXPECT_TRUE(text.startsWith("https://")) << text;
        EXPECT_TRUE(text.endsWith(c.path)) << text;
        // All four catalogues live on the same server.
        const juce::String host = c.url.getDomain();
        // The first row provides the server name that the remaining rows are compared with.
        if (server.isEmpty())
            server = host;
        EXPECT_EQ(host, server);
    }
    // Brands without a catalogue give an empty address, not the own brand's, so no request would
    // go to its server on their behalf.
    EXPECT_TRUE(XOem::XgetConsoleVersionCheckURL(ORVANE_OEM_1).isEmpty());
    EXPECT_EQ(XOem::XgetConsoleFirmwareDetailURL(ORVANE_OEM_1).toString(false), juce::String());
    EXPECT_TRUE(XOem::XgetConsoleOfficialLuaDriverDetailURL(ORVANE_OEM_7).isEmpty());
}
