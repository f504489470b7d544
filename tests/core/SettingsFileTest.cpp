// "Settings.xml": its exact bytes, which attributes are written under which condition, and
// how the loader treats missing, odd and damaged content.
#include "SystemSettingFixture.h"

#include "ChildProcess.h"

#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XOem.h"
#include "foundation/XTooltips.h"
#include "foundation/XXMLUtility.h"
#include "identity/XPellanorDeviceID.h"

#include <vector>

using namespace dravik::test;

namespace
{
class SettingsFile : public SystemSettingTest
{
protected:
    SettingsFile()
    {
        folder = home.child("settings");
        folder.createDirectory();
        settings.m_settingsFolder = folder.getFullPathName();
    }

    juce::File file() const { return folder.getChildFile("Settings.xml"); }

    void writeElement(const std::string& element)
    {
        ASSERT_TRUE(writeText(file(), systemHeader() + "\n" + element + "\n</ORVANE>"));
    }

    /** Sets every stored field away from what the loader gives for a missing attribute. */
    void setEveryFieldAwayFromItsDefault()
    {
        settings.m_language = 2;
        settings.m_region = 3;
        settings.m_superUser = settings.m_factoryMode = settings.m_supportMode = true;
        settings.m_displayStartup = settings.m_skipDante = settings.m_logDSPDebug = true;
        settings.m_fullParamRead = settings.m_advanceProperty = true;
        settings.m_lastUsedIP = "1.2.3.4";
        settings.m_lastUsedMAC = "AA-BB-CC-DD-EE-FF";
        settings.m_lastControlWidth = 11;
        settings.m_lastControlHeight = 12;
        settings.m_eulaVersion = 13;
        settings.m_consoleEditingSimplifyCount = 14;
        settings.m_offlineTolerance = 15;
        settings.m_dspPeriodicRead = 16;
        settings.m_thirdPartyPeriodicRead = 17;
        settings.m_brandTreeText = settings.m_typeTreeText = settings.m_dspTreeText = "tree";
        settings.m_ctlTreeText = settings.m_controlTreeText = "tree";
    }

    juce::File folder;
};

const std::string C_firstUseElement =
    "\n<SYSTEM_SETTINGS LANGUAGE=\"0\" REGION=\"1\" DISPLAY_STARTUP=\"TRUE\" LAST_USED_IP=\"192.168.0.5\""
    " LAST_USED_MAC=\"\" CONSOLE_EDITING_SIMPLIFY_COUNT=\"0\" OFFLINE_TORANCE=\"3\" FULL_PARAM_READ=\"TRUE\""
    " DSP_PERIODIC_READ=\"0\" DSP_3RD_PARTY_PERIODIC_READ=\"5\">\n</SYSTEM_SETTINGS>\n</ORVANE>";
} // namespace

TEST_F(SettingsFile, FirstUseValuesAreWrittenByteForByte)
{
    settings.m_lastUsedIP = "192.168.0.5";
    settings.m_changed = true;

    ASSERT_TRUE(settings.XsaveSystemXML());

    EXPECT_EQ(readText(file()), systemHeader() + C_firstUseElement);
    EXPECT_FALSE(folder.getChildFile("temp_Settings.xml").exists());
    EXPECT_FALSE(settings.m_changed);
}

TEST_F(SettingsFile, EveryAttributeIsWrittenInOrderAndReadsBack)
{
    settings.m_language = 5;
    settings.m_region = 7;
    settings.m_superUser = settings.m_factoryMode = settings.m_supportMode = true;
    settings.m_displayStartup = settings.m_skipDante = settings.m_logDSPDebug = true;
    settings.m_logToFile = true;
    settings.m_lastUsedIP = "10.0.0.2";
    settings.m_lastUsedMAC = "00-11-22-33-44-55";
    settings.m_lastControlWidth = 1280;
    settings.m_lastControlHeight = -720;
    settings.m_eulaVersion = 3;
    settings.m_consoleEditingSimplifyCount = 4;
    settings.m_offlineTolerance = 7;
    settings.m_dspPeriodicRead = 2;
    settings.m_thirdPartyPeriodicRead = 0;
    settings.m_recentProjects[0] = "/p/A&B.xml";
    settings.m_recentProjects[2] = "/p/C.xml";
    settings.m_advanceProperty = true;
    settings.m_brandTreeText = "a&b";
    settings.m_typeTreeText = "\"t\"";
    settings.m_dspTreeText = "<d>";
    settings.m_controlTreeText = "c'";
    settings.m_ctlTreeText = "x";

    ASSERT_TRUE(settings.XsaveSystemXML());
    EXPECT_EQ(readText(file()),
              systemHeader()
                  + "\n<SYSTEM_SETTINGS LANGUAGE=\"5\" REGION=\"7\" SUPER_USER=\"TRUE\" FACTORY_MODE=\"TRUE\""
                    " SUPPORT_MODE=\"TRUE\" DISPLAY_STARTUP=\"TRUE\" SKIP_DANTE=\"TRUE\" LOG_TO_FILE=\"TRUE\""
                    " LOG_DSP_DEBUG=\"TRUE\" LAST_USED_IP=\"10.0.0.2\" LAST_USED_MAC=\"00-11-22-33-44-55\""
                    " LAST_CONTROL_WIDTH=\"1280\" LAST_CONTROL_HEIGTH=\"-720\" EULA_VERSIOIN=\"3\""
                    " CONSOLE_EDITING_SIMPLIFY_COUNT=\"4\" OFFLINE_TORANCE=\"7\" FULL_PARAM_READ=\"TRUE\""
                    " DSP_PERIODIC_READ=\"2\" DSP_3RD_PARTY_PERIODIC_READ=\"0\" RECENT_0=\"/p/A&amp;B.xml\""
                    " RECENT_2=\"/p/C.xml\" ADVANCE_PROPERTY=\"TRUE\" SYSTEM_PELLANOR_BRAND_TREE=\"a&amp;b\""
                    " SYSTEM_PELLANOR_TYPE_TREE=\"&quot;t&quot;\" DSP_TREE=\"&lt;d&gt;\" CONTROL_TREE=\"c&apos;\""
                    " CTL_TREE=\"x\">\n</SYSTEM_SETTINGS>\n</ORVANE>");

    // Turn every field the other way, then read the file back.
    settings.m_language = settings.m_region = 0;
    settings.m_superUser = settings.m_factoryMode = settings.m_supportMode = false;
    settings.m_displayStartup = settings.m_skipDante = settings.m_logDSPDebug = false;
    settings.m_logToFile = settings.m_fullParamRead = settings.m_advanceProperty = false;
    settings.m_lastUsedIP = settings.m_lastUsedMAC = "x";
    settings.m_lastControlWidth = settings.m_lastControlHeight = settings.m_eulaVersion = 99;
    settings.m_consoleEditingSimplifyCount = settings.m_offlineTolerance = settings.m_dspPeriodicRead = 99;
    settings.m_thirdPartyPeriodicRead = 99;
    settings.m_brandTreeText = settings.m_typeTreeText = settings.m_dspTreeText = "x";
    settings.m_controlTreeText = settings.m_ctlTreeText = "x";
    for (auto& slot : settings.m_recentProjects)
        slot = "kept";

    ASSERT_TRUE(settings.XloadSystemXML());

    EXPECT_EQ(settings.m_language, 5);
    EXPECT_EQ(settings.m_region, 7);
    EXPECT_TRUE(settings.m_superUser && settings.m_factoryMode && settings.m_supportMode);
    EXPECT_TRUE(settings.m_displayStartup && settings.m_skipDante && settings.m_logDSPDebug);
    EXPECT_TRUE(settings.m_logToFile && settings.m_fullParamRead && settings.m_advanceProperty);
    EXPECT_EQ(settings.m_lastUsedIP, "10.0.0.2");
    EXPECT_EQ(settings.m_lastUsedMAC, "00-11-22-33-44-55");
    EXPECT_EQ(settings.m_lastControlWidth, 1280);
    EXPECT_EQ(settings.m_lastControlHeight, -720);
    EXPECT_EQ(settings.m_eulaVersion, 3);
    EXPECT_EQ(settings.m_consoleEditingSimplifyCount, 4);
    EXPECT_EQ(settings.m_offlineTolerance, 7);
    EXPECT_EQ(settings.m_dspPeriodicRead, 2);
    EXPECT_EQ(settings.m_thirdPartyPeriodicRead, 0);
    EXPECT_EQ(settings.m_brandTreeText, "a&b");
    EXPECT_EQ(settings.m_typeTreeText, "\"t\"");
    EXPECT_EQ(settings.m_dspTreeText, "<d>");
    EXPECT_EQ(settings.m_controlTreeText, "c'");
    EXPECT_EQ(settings.m_ctlTreeText, "x");
    // The recent-project slots are written but never read back.
    for (auto& slot : settings.m_recentProjects)
        EXPECT_EQ(slot, "kept");
}

TEST_F(SettingsFile, MissingAttributesLoadAsTheirDefaults)
{
    writeElement("<SYSTEM_SETTINGS/>");
    setEveryFieldAwayFromItsDefault();

    ASSERT_TRUE(settings.XloadSystemXML());

    EXPECT_EQ(settings.m_language, 0);
    EXPECT_EQ(settings.m_region, 0);
    // A missing flag is false, also for the two that start out true.
    EXPECT_FALSE(settings.m_superUser || settings.m_factoryMode || settings.m_supportMode || settings.m_displayStartup
                 || settings.m_skipDante || settings.m_logToFile || settings.m_logDSPDebug || settings.m_fullParamRead
                 || settings.m_advanceProperty);
    EXPECT_EQ(settings.m_lastUsedIP, "");
    EXPECT_EQ(settings.m_lastUsedMAC, "");
    EXPECT_EQ(settings.m_lastControlWidth, 0);
    EXPECT_EQ(settings.m_lastControlHeight, 0);
    EXPECT_EQ(settings.m_eulaVersion, 0);
    EXPECT_EQ(settings.m_consoleEditingSimplifyCount, 0);
    EXPECT_EQ(settings.m_offlineTolerance, 3);
    EXPECT_EQ(settings.m_dspPeriodicRead, 0);
    EXPECT_EQ(settings.m_thirdPartyPeriodicRead, 5);
    EXPECT_EQ(settings.m_brandTreeText + settings.m_typeTreeText + settings.m_dspTreeText + settings.m_ctlTreeText
                  + settings.m_controlTreeText,
              "");
}

TEST_F(SettingsFile, FlagsAreTrueOnlyForTheExactWordTRUE)
{
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = { { "TRUE", true }, { "true", false }, { "True", false }, { "FALSE", false },
                  { " TRUE", false }, { "1", false }, { "", false } };

    for (const auto& c : cases)
    {
        writeElement(std::string("<SYSTEM_SETTINGS LOG_TO_FILE=\"") + c.text + "\" FULL_PARAM_READ=\"" + c.text + "\"/>");
        ASSERT_TRUE(settings.XloadSystemXML()) << c.text;
        EXPECT_EQ(settings.m_logToFile, c.expected) << c.text;
        EXPECT_EQ(settings.m_fullParamRead, c.expected) << c.text;
    }
}

TEST_F(SettingsFile, LoadingTheFileTellsTheLoggerWhereLinesGo)
{
    // Its line is the first file line of the run, which fixes the log file for the rest of it.
    if (!inOwnProcess())
        return;
    const juce::File logFile = folder.getChildFile("DravikSystem.log");

    writeElement("<SYSTEM_SETTINGS LOG_TO_FILE=\"TRUE\"/>");
    ASSERT_TRUE(settings.XloadSystemXML());
    const std::string toFile = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "into the file"); });
    EXPECT_EQ(toFile, "");
    EXPECT_NE(readText(logFile).find(" *ERROR  * into the file\r\n"), std::string::npos) << readText(logFile);

    writeElement("<SYSTEM_SETTINGS/>");
    ASSERT_TRUE(settings.XloadSystemXML());
    const std::string toConsole = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "onto the console"); });
    EXPECT_NE(toConsole.find(" *ERROR  * onto the console\n"), std::string::npos) << toConsole;
    EXPECT_EQ(readText(logFile).find("onto the console"), std::string::npos);
}

TEST_F(SettingsFile, IntegersTakeTheLeadingNumberOfTheText)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = { { "12", 12 }, { "12abc", 12 }, { "abc", 0 }, { "-4", -4 }, { "", 0 } };

    for (const auto& c : cases)
    {
        writeElement(std::string("<SYSTEM_SETTINGS OFFLINE_TORANCE=\"") + c.text + "\" DSP_PERIODIC_READ=\"" + c.text + "\"/>");
        ASSERT_TRUE(settings.XloadSystemXML()) << c.text;
        EXPECT_EQ(settings.m_offlineTolerance, c.expected) << c.text;
        EXPECT_EQ(settings.m_dspPeriodicRead, c.expected) << c.text;
    }
}

// Language and region are kept as stored, whatever their values, and the next save writes them
// back: every reader of the language takes a value outside the seven columns as English (see
// AStoredLanguageOutsideTheTablesReadsAsEnglishEverywhere); no operation reads the region.
TEST_F(SettingsFile, LanguageAndRegionOutsideTheirTablesAreKeptAsStored)
{
    const struct
    {
        const char* text;
        int read;
    } outside[] = { { "7", 7 }, { "9", 9 }, { "-1", -1 }, { "2147483647", 2147483647 },
                    { "-2147483648", -2147483647 - 1 } };
    for (const auto& c : outside)
    {
        writeElement(std::string("<SYSTEM_SETTINGS LANGUAGE=\"") + c.text + "\" REGION=\"" + c.text + "\"/>");
        settings.m_language = 4;
        settings.m_region = 4;
        bool loaded = false;
        const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });
        EXPECT_TRUE(loaded) << c.text;
        EXPECT_EQ(settings.m_language, c.read) << c.text;
        EXPECT_EQ(settings.m_region, c.read) << c.text;
        EXPECT_EQ(log, "") << c.text;

        ASSERT_TRUE(settings.XsaveSystemXML()) << c.text;
        const std::string saved = readText(file());
        EXPECT_NE(saved.find(std::string(" LANGUAGE=\"") + c.text + "\" REGION=\"" + c.text + "\""),
                  std::string::npos)
            << saved;
    }

    // The last entries of both tables are accepted as they are.
    writeElement("<SYSTEM_SETTINGS LANGUAGE=\"6\" REGION=\"7\"/>");
    ASSERT_TRUE(settings.XloadSystemXML());
    EXPECT_EQ(settings.m_language, 6);
    EXPECT_EQ(settings.m_region, 7);
}

TEST_F(SettingsFile, TheLanguageReadAtStartUpReachesTheThreeLookups)
{
    const juce::File appFolder = home.child(".Dravik Control System/Dravik Control System");
    ASSERT_TRUE(appFolder.createDirectory());
    ASSERT_TRUE(writeText(appFolder.getChildFile("Settings.xml"),
                          systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\"/>\n</ORVANE>"));

    settings.XinitializeApplication("Dravik Control System", "Dravik Control System", false, false);
    EXPECT_EQ(settings.m_language, 3);
    EXPECT_EQ(XLiteral::C_CurrentLanguage, XLANGUAGE_GERMAN);
    EXPECT_EQ(XLabelText::C_CurrentLanguage, XLANGUAGE_GERMAN);
    EXPECT_EQ(XTooltips::C_CurrentLanguage, XLANGUAGE_GERMAN);
}

// A language from an edited file that names no column is kept (the next save writes it back),
// and everything that reads it reads English: the three lookups it reaches at start-up and the
// brand's help files, which read the settings themselves. Each answer is compared with the
// English one, so a value that indexed into the next row or past a table would show.
TEST_F(SettingsFile, AStoredLanguageOutsideTheTablesReadsAsEnglishEverywhere)
{
    const juce::File appFolder = home.child(".Dravik Control System/Dravik Control System");
    ASSERT_TRUE(appFolder.createDirectory());
    const juce::File stored = appFolder.getChildFile("Settings.xml");

    settings.m_language = XLANGUAGE_ENGLISH;
    const auto englishHelp = [] {
        return std::vector<juce::String> { XOem::XgetHelpZipURLName(ORVANE_OEM_ORVANE),
                                           XOem::XgetHelpLocalFileName(ORVANE_OEM_ORVANE),
                                           XOem::XgetPellanorHelpLocalFileName(ORVANE_OEM_3),
                                           XOem::XgetQuorrelHelpLocalFileName(ORVANE_OEM_7) };
    };
    const std::vector<juce::String> help = englishHelp();

    for (const char* language : { "9", "7", "-1", "2147483647", "-2147483648" })
    {
        SCOPED_TRACE(language);
        ASSERT_TRUE(writeText(stored, systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"" + language + "\"/>\n</ORVANE>"));
        XLabelText::XsetLanguage(XLANGUAGE_GERMAN);
        XLiteral::XsetLanguage(XLANGUAGE_GERMAN);
        XTooltips::XsetLanguage(XLANGUAGE_GERMAN);

        settings.XinitializeApplication("Dravik Control System", "Dravik Control System", false, false);
        EXPECT_EQ(juce::String(settings.m_language), juce::String(language));
        EXPECT_EQ(XLiteral::C_CurrentLanguage, XLANGUAGE_ENGLISH);
        EXPECT_EQ(XLabelText::C_CurrentLanguage, XLANGUAGE_ENGLISH);
        EXPECT_EQ(XTooltips::C_CurrentLanguage, XLANGUAGE_ENGLISH);
        EXPECT_EQ(XLabelText::XgetLabel(XLABEL_MANUFACTURER), "Manufacturer");
        EXPECT_EQ(XLabelText::XgetLabel(XLABEL_DEVICE_NAME), "Device Name");
        EXPECT_EQ(XLiteral::XgetString(static_cast<XLiteralID>(401)), "Cannot open file : ");
        EXPECT_EQ(XTooltips::XgetString(static_cast<XTooltipsID>(0)), XTooltips::C_Tooltips[0]);
        EXPECT_EQ(englishHelp(), help);

        ASSERT_TRUE(settings.XsaveSystemXML());
        EXPECT_NE(readText(stored).find(std::string("<SYSTEM_SETTINGS LANGUAGE=\"") + language + "\" "),
                  std::string::npos);
    }
}

TEST_F(SettingsFile, DamagedOrForeignFilesChangeNothingAndNothingIsLogged)
{
    const std::string good = systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\" OFFLINE_TORANCE=\"9\">\n</SYSTEM_SETTINGS>\n</ORVANE>";
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        { "truncated", good.substr(0, good.size() - 40) },
        { "cut inside the element", good.substr(0, good.find("OFFLINE")) },
        { "empty", "" },
        { "not XML", "LANGUAGE=3\nOFFLINE_TORANCE=9\n" },
        { "binary", std::string("\x00\xff\xfe<\x01", 5) },
        { "no settings element", systemHeader() + "\n<DEVICE ID=\"1\"/>\n</ORVANE>" },
        { "settings element nested too deep", "<ORVANE><X><SYSTEM_SETTINGS LANGUAGE=\"3\"/></X></ORVANE>" },
        // A byte that is no UTF-8 inside a text: JUCE's parser would load the language and a
        // tree text whose walks run past its end.
        { "not UTF-8 inside a text",
          systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\" DSP_TREE=\"Caf\xE9 au lait\" OFFLINE_TORANCE=\"9\">\n</SYSTEM_SETTINGS>\n</ORVANE>" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(writeDocument(file(), c.content));
        settings.m_language = 2;
        settings.m_offlineTolerance = 4;
        bool loaded = true;
        const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(settings.m_language, 2) << c.what;
        EXPECT_EQ(settings.m_offlineTolerance, 4) << c.what;
        EXPECT_EQ(log, "") << c.what;
    }
}

// Faults that JUCE's parser reads past, as it reads them: the first of two attributes of one
// name, an undeclared entity as its name, an end tag that closes the open element whatever it
// names, nothing after the root.
TEST_F(SettingsFile, FaultsTheXmlParserReadsPastAreReadAsItReadsThem)
{
    const struct
    {
        const char* what;
        std::string element;
        const char* dspTree;
    } cases[] = {
        { "content after the root", "<SYSTEM_SETTINGS LANGUAGE=\"3\" OFFLINE_TORANCE=\"9\"/>\n</ORVANE>\n<X/> and text", "" },
        { "repeated attribute", "<SYSTEM_SETTINGS LANGUAGE=\"3\" LANGUAGE=\"1\" OFFLINE_TORANCE=\"9\"/>\n</ORVANE>", "" },
        { "undeclared entity", "<SYSTEM_SETTINGS LANGUAGE=\"3\" OFFLINE_TORANCE=\"9\" DSP_TREE=\"a&v;b\"/>\n</ORVANE>", "avb" },
        { "mismatched end tag", "<SYSTEM_SETTINGS LANGUAGE=\"3\" OFFLINE_TORANCE=\"9\">\n</SYSTEM_SETTING>\n</ORVANE>", "" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(writeDocument(file(), systemHeader() + "\n" + c.element));
        settings.m_language = 2;
        settings.m_offlineTolerance = 4;
        settings.m_dspTreeText = "before";
        bool loaded = false;
        const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });
        EXPECT_TRUE(loaded) << c.what;
        EXPECT_EQ(settings.m_language, 3) << c.what;
        EXPECT_EQ(settings.m_offlineTolerance, 9) << c.what;
        EXPECT_EQ(settings.m_dspTreeText, c.dspTree) << c.what;
        EXPECT_EQ(log, "") << c.what;
    }
}

// A file someone edited by hand with blank lines before its declaration is read as JUCE's
// parser reads it, and the next start keeps its settings rather than writing the first-use
// values over them.
TEST_F(SettingsFile, BlankLinesBeforeTheDeclarationAreReadAndTheSettingsKept)
{
    juce::File appFolder = home.child(".Dravik Control System/Dravik Control System");
    ASSERT_TRUE(appFolder.createDirectory());
    const juce::File stored = appFolder.getChildFile("Settings.xml");
    ASSERT_TRUE(writeText(stored, "\n \r\n" + systemHeader()
                                      + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\" REGION=\"2\" LOG_DSP_DEBUG=\"TRUE\" OFFLINE_TORANCE=\"9\""
                                        " DSP_PERIODIC_READ=\"7\">\n</SYSTEM_SETTINGS>\n</ORVANE>"));

    const std::string log = loggedBy([&] {
        settings.XinitializeApplication("Dravik Control System", "Dravik Control System", false, false);
        settings.XinitializeSystemDevice(new XPellanorDeviceID(), "", "10.1.2.3", juce::StringArray { "10.1.2.3" }, false);
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(settings.m_language, 3);
    EXPECT_EQ(settings.m_region, 2);
    EXPECT_TRUE(settings.m_logDSPDebug);
    EXPECT_EQ(settings.m_offlineTolerance, 9);
    EXPECT_EQ(settings.m_dspPeriodicRead, 7);

    const std::string saved = readText(stored);
    EXPECT_NE(saved.find("<SYSTEM_SETTINGS LANGUAGE=\"3\" REGION=\"2\" "), std::string::npos) << saved;
    EXPECT_NE(saved.find(" OFFLINE_TORANCE=\"9\" "), std::string::npos) << saved;
    EXPECT_NE(saved.find(" DSP_PERIODIC_READ=\"7\" "), std::string::npos) << saved;
}

// A text may hold any character a juce::String holds: the control characters (a name a peer
// sent, a tree text), U+FFFE and U+FFFF are written as they are and read back whole, at the
// next start too, where a file that did not read back would be replaced by the first-use values.
TEST_F(SettingsFile, TextsWithControlCharactersReadBackWholeAndSurviveTheNextStart)
{
    juce::String text;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        text += juce::String::charToString(c);
    text += juce::String::charToString(0xFFFE) + "&<>\"'" + juce::String::charToString(0xFFFF) + "end";
    settings.m_dspTreeText = text;
    settings.m_ctlTreeText = juce::String("a") + juce::String::charToString(2) + "b";
    settings.m_recentProjects[0] = juce::String("/p/") + juce::String::charToString(0x1B) + ".xml";
    settings.m_offlineTolerance = 9;
    ASSERT_TRUE(settings.XsaveSystemXML());

    settings.m_dspTreeText = settings.m_ctlTreeText = "";
    settings.m_offlineTolerance = 3;
    bool loaded = false;
    const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(log, "");
    EXPECT_EQ(settings.m_dspTreeText, text);
    EXPECT_EQ(settings.m_ctlTreeText, juce::String("a") + juce::String::charToString(2) + "b");
    EXPECT_EQ(settings.m_offlineTolerance, 9);

    // The control engine's next start: the file is read, and written again at the end of the
    // identity's set-up, with what it read.
    freshSettings();
    settings.m_settingsFolder = folder.getFullPathName();
    ASSERT_TRUE(settings.XloadSystemXML());
    settings.XinitializeSystemDevice(new XPellanorDeviceID(), "", "", juce::StringArray {}, false);
    EXPECT_EQ(settings.m_dspTreeText, text);
    freshSettings();
    settings.m_settingsFolder = folder.getFullPathName();
    ASSERT_TRUE(settings.XloadSystemXML());
    EXPECT_EQ(settings.m_dspTreeText, text);
    EXPECT_EQ(settings.m_offlineTolerance, 9);
}

namespace
{
std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

/** The text times times, with "#" replaced by 0, 1, 2 and so on. */
std::string numbered(const std::string& text, int times)
{
    const size_t at = text.find('#');
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text.substr(0, at) + std::to_string(i) + text.substr(at + 1);
    return result;
}
} // namespace

TEST_F(SettingsFile, FilesThatBreakTheXmlParserAreRefusedBeforeItSeesThem)
{
    // Each load runs in a child process: before the check, the first file made the parser read
    // past the end of its text and the second one never returned.
    const struct
    {
        const char* what;
        std::string content;
        const char* reason;
    } cases[] = {
        // The parser steps over the terminator after a character reference cut short.
        { "character reference cut at the end", "<ORVANE><SYSTEM_SETTINGS LANGUAGE=\"3\" OFFLINE_TORANCE=\"9&#x", "(line " },
        // Its expansion of an entity declared in the document's DTD loops without end.
        { "entity of a document type declaration", "<!DOCTYPE O [<!ENTITY e \"aa;&\">]><O><SYSTEM_SETTINGS LANGUAGE=\"&e;\"/></O>",
          "(line " },
        // Well-formed, and still endless for it: an entity whose value refers to another.
        { "entity referring to another", "<!DOCTYPE O [<!ENTITY e \"x;y;&a;\"><!ENTITY a \"3\">]><O><SYSTEM_SETTINGS LANGUAGE=\"&e;\"/></O>",
          "has an ampersand in its document type declaration" },
        // The parser reads any text as UTF-8.
        { "declared in another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><O><SYSTEM_SETTINGS LANGUAGE=\"3\" DSP_TREE=\"\xE9\"/></O>",
          "not UTF-8" },
        { "unfinished comment", systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\"/>\n<!-- </ORVANE>", "(line " },
        { "unfinished CDATA", "<ORVANE><SYSTEM_SETTINGS LANGUAGE=\"3\"><![CDATA[x</SYSTEM_SETTINGS></ORVANE>", "(line " },
        // It reads and deletes elements by recursion: this one ended the process with a full stack.
        { "300,000 nested elements", systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\"/>" + repeated("<a>", 300000) + repeated("</a>", 300000) + "</ORVANE>",
          "has elements nested deeper than 1000 levels" },
        // It looks each reference up in the whole declaration: minutes for these.
        { "many entities, each referenced", "<!DOCTYPE ORVANE [" + numbered("<!ENTITY e# \"3\"> ", 64000) + "]>\n<ORVANE>"
              + numbered("<SYSTEM_SETTINGS LANGUAGE=\"&e#;\"/>", 64000) + "</ORVANE>",
          "has too many entity references for the length of its document type declaration" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(writeDocument(file(), c.content));
        // Refused by the check, for its reason, and like every unreadable file without a line.
        const ChildOutcome outcome = answerInChild([&] {
            settings.m_language = 2;
            bool loaded = true;
            const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });
            juce::String error;
            const bool parsed = XXMLUtility::XparseXMLFile(file(), error) != nullptr;
            return !loaded && settings.m_language == 2 && log.empty() && !parsed
                && error.toStdString().find(c.reason) != std::string::npos;
        });
        EXPECT_EQ(outcome, ChildOutcome::True) << c.what;
    }

    // The same checks let a good file through.
    ASSERT_TRUE(writeDocument(file(), systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\" DSP_TREE=\"Ger\xC3\xA4t\"/>\n</ORVANE>"));
    settings.m_language = 2;
    ASSERT_TRUE(settings.XloadSystemXML());
    EXPECT_EQ(settings.m_language, 3);
    EXPECT_EQ(settings.m_dspTreeText, juce::String::fromUTF8("Ger\xC3\xA4t"));
}

// A document type declaration that gives the parser nothing endless to expand is read as the
// parser reads it, its plain entities included.
TEST_F(SettingsFile, ADocumentTypeDeclarationOfPlainEntitiesIsRead)
{
    const std::string documents[] = {
        "<!DOCTYPE ORVANE>\n<ORVANE><SYSTEM_SETTINGS LANGUAGE=\"3\" DSP_TREE=\"tree\"/></ORVANE>",
        "<!DOCTYPE ORVANE [<!ELEMENT ORVANE ANY> <!ENTITY t \"tree\">]>\n<ORVANE><SYSTEM_SETTINGS LANGUAGE=\"3\" DSP_TREE=\"&t;\"/></ORVANE>",
    };
    for (const std::string& document : documents)
    {
        SCOPED_TRACE(document);
        ASSERT_TRUE(writeDocument(file(), document));
        settings.m_language = 2;
        settings.m_dspTreeText.clear();
        bool loaded = false;
        const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });
        EXPECT_TRUE(loaded);
        EXPECT_EQ(log, "");
        EXPECT_EQ(settings.m_language, 3);
        EXPECT_EQ(settings.m_dspTreeText, "tree");
    }
}

TEST_F(SettingsFile, TheRootTagAndHeaderAreNotLookedAt)
{
    ASSERT_TRUE(writeText(file(), "<OTHER><SYSTEM_SETTINGS OFFLINE_TORANCE=\"8\"/></OTHER>"));
    ASSERT_TRUE(settings.XloadSystemXML());
    EXPECT_EQ(settings.m_offlineTolerance, 8);
}

// No size limit: a large file is read like a small one.
TEST_F(SettingsFile, ALargeFileIsRead)
{
    const std::string large = systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"3\" DSP_TREE=\"" + std::string(1100 * 1024, 'x')
                              + "\">\n</SYSTEM_SETTINGS>\n</ORVANE>";
    ASSERT_TRUE(writeText(file(), large));
    settings.m_language = 2;

    bool loaded = false;
    const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });

    EXPECT_TRUE(loaded);
    EXPECT_EQ(log, "");
    EXPECT_EQ(settings.m_language, 3);
    EXPECT_EQ(settings.m_dspTreeText.length(), 1100 * 1024);
}

TEST_F(SettingsFile, AMissingFileIsTheNormalFirstRun)
{
    settings.m_offlineTolerance = 4;
    bool loaded = true;
    const std::string log = loggedBy([&] { loaded = settings.XloadSystemXML(); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(settings.m_offlineTolerance, 4);
    EXPECT_EQ(log, "");
}

TEST_F(SettingsFile, AFailedSaveLeavesThePreviousFile)
{
    writeElement("<SYSTEM_SETTINGS OFFLINE_TORANCE=\"8\"/>");
    const std::string before = readText(file());
    // A folder where the temporary file should go: it cannot be created.
    ASSERT_TRUE(folder.getChildFile("temp_Settings.xml").createDirectory());
    settings.m_offlineTolerance = 1;
    settings.m_changed = true;

    bool saved = true;
    const std::string log = loggedBy([&] { saved = settings.XsaveSystemXML(); });

    // Reported by the result alone.
    EXPECT_FALSE(saved);
    EXPECT_EQ(log, "");
    EXPECT_EQ(readText(file()), before);
    EXPECT_TRUE(settings.m_changed);
}

// The file is written through a buffer: a disk that takes only part of it (or none) shows only
// when the buffer goes out. The file before stays, and the save answers false. Each save runs
// in a child process that may write only so many bytes to any file.
TEST_F(SettingsFile, ASaveTheDiskDoesNotTakeWholeLeavesThePreviousFile)
{
    writeElement("<SYSTEM_SETTINGS OFFLINE_TORANCE=\"8\"/>");
    const std::string before = readText(file());
    settings.m_offlineTolerance = 1;
    settings.m_lastUsedIP = "10.20.30.40";

    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        EXPECT_EQ(answerInChild([&] {
                      settings.m_changed = true;
                      if (! limitFileSize(limit))
                          return false;
                      return ! settings.XsaveSystemXML() && settings.m_changed && readText(file()) == before;
                  }),
                  ChildOutcome::True);
    }
    ASSERT_TRUE(settings.XsaveSystemXML());
    EXPECT_NE(readText(file()).find("LAST_USED_IP=\"10.20.30.40\""), std::string::npos);
}

TEST_F(SettingsFile, AStaleTemporaryFileIsReplaced)
{
    ASSERT_TRUE(writeText(folder.getChildFile("temp_Settings.xml"), "left over from a crash, longer than it should be"));
    settings.m_lastUsedIP = "192.168.0.5";

    ASSERT_TRUE(settings.XsaveSystemXML());

    EXPECT_EQ(readText(file()), systemHeader() + C_firstUseElement);
    EXPECT_FALSE(folder.getChildFile("temp_Settings.xml").exists());
}
