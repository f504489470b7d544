// The project's third-party control entries and the translator table: an entry's element, its
// device resolved through the project's map, the line it writes (names escaped, then padded to
// 32 characters), and the whole table with the refusals that end it and a disk that does not
// take it whole.
#include "../../core/ChildProcess.h"
#include "../model/ModelTestSupport.h"

#include "project/XProjectConfigFiles.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XProjectThirdPartyControlContainer.h"

#include <gmock/gmock.h>
#include <juce_cryptography/juce_cryptography.h>

using namespace dravik::test;

namespace
{
class ProjectThirdPartyControlTest : public LogCaptureTest
{
protected:
    ProjectThirdPartyControlTest()
    {
        XregisterEngineObjects();
        list = make<XProjectThirdPartyControlContainer>(130016);
    }

    /** An entry of the list named name for parameter 9 of the gain module 12 on the project's
        device 4. */
    XProjectThirdPartyControlComponent* add(const juce::String& name, unsigned short device = 4, juce::uint64 physical = 0)
    {
        auto* entry = make<XProjectThirdPartyControlComponent>(78105, list.get()).release();
        entry->XsetName(name);
        // A local that ends with this function: what the tests later read from the entry must be
        // the entry's own copy.
        XDSPOrvaneParameterID parameter;
        parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        parameter.XsetDeviceProjectPermID(device);
        // Set directly, so a single line can be tested without a compile. With the default 0, a
        // physical ID other than 0 in a line must have come from the device map.
        parameter.XsetDevicePhysicalID(physical);
        parameter.XsetModuleDefinitionName(juce::String("Gain"));
        parameter.XsetModulePermID(12);
        parameter.XsetDSPModType(3);
        parameter.XsetDSPChannelID(1);
        parameter.XsetDSPAuxID(0);
        parameter.XsetDSPParamID(9);
        entry->XsetParameterIDData(&parameter);
        // Other than 0, which is what an entry without the attribute reads, so a lost precision
        // shows.
        entry->XsetPrecision(2);
        list->XaddChild(entry);
        return entry;
    }

    // Expects the write to succeed, so it does not suit a test of a failing write. The expectation
    // does not end the test: the text is returned even when it fails.
    static std::string line(const XProjectThirdPartyControlComponent& entry)
    {
        const auto written = writtenBy([&](juce::FileOutputStream* stream) { return entry.XgenerateThirdPartyConfigFile(stream); });
        EXPECT_TRUE(written.result);
        return written.text;
    }

    static std::string element(XBaseObject& object)
    {
        return writtenBy([&](juce::FileOutputStream* stream) { return object.XupdateXML(stream, true, true, true); }).text;
    }

    std::unique_ptr<XProjectThirdPartyControlContainer> list;
    TempFolder folder;
    // Must stay below folder: members are initialised in the order of their declaration, and this
    // one is built from folder.
    juce::File file = folder.child(XProjectConfigFiles::C_translatorFileName);
};

/** What CONTROL_ID="..." holds in a line. */
std::string controlID(const std::string& line)
{
    // Takes what lies between the opening quote and the quote before DEV, padding included. A name
    // cannot end the search early, because a quote inside it is written as &quot;.
    const std::string start = "CONTROL_ID=\"";
    const auto from = line.find(start) + start.size();
    return line.substr(from, line.find("\" DEV=") - from);
}
} // namespace

// ---- The line of the table -------------------------------------------------------------------------------

TEST_F(ProjectThirdPartyControlTest, ALineNamesTheControlTheDeviceAndTheParameter)
{
    auto* entry = add("Gain1", 4, 0x001122334455ULL);
    // "Gain1" has 5 characters, so 27 spaces fill it up to 32. The padding lies inside the quotes
    // and is part of the attribute's value.
    EXPECT_EQ(line(*entry), "<DSP CONTROL_ID=\"Gain1" + std::string(27, ' ')
                                + "\" DEV=\"0x001122334455\" NAME=\"Gain\" MT=\"3\" MOD=\"12\" CH=\"1\" AUX=\"0\" PARAM=\"9\" "
                                  "PRECISION=\"2\"></DSP>\n");
}

struct NameCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    std::string control;
    // The value expected between the quotes, with its escapes and its padding.
    std::string written;
};

// Joins the fixture with the parameter interface, so the cases can use add and line like the other
// tests.
class ControlIDPadding : public ProjectThirdPartyControlTest, public testing::WithParamInterface<NameCase>
{
};

TEST_P(ControlIDPadding, EscapesFirstThenPadsToThirtyTwoCharactersWithoutCutting)
{
    // The case holds UTF-8 bytes and must be decoded as such; otherwise the two bytes of an umlaut
    // would count as two characters.
    const auto* entry = add(juce::String::fromUTF8(GetParam().control.c_str()));
    EXPECT_EQ(controlID(line(*entry)), GetParam().written);
}

// The padding is counted on the escaped name. The four characters of allEntities become 4 + 6 + 6
// + 4 = 20, which leaves 12 spaces. In escapedPast32 the 31 characters grow to 35 and get none;
// padded first, they would have gained one space. The name of 40 stays whole, so 32 is a minimum
// width and no limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlIDPadding,
    testing::Values(NameCase { "plain", "Gain1", "Gain1" + std::string(27, ' ') },
                    NameCase { "escaped", "a&b", "a&amp;b" + std::string(25, ' ') },
                    NameCase { "allEntities", "<\"'>", "&lt;&quot;&apos;&gt;" + std::string(12, ' ') },
                    NameCase { "exactly32", std::string(32, 'k'), std::string(32, 'k') },
                    NameCase { "forty", std::string(40, 'L'), std::string(40, 'L') },
                    // Characters are counted, not bytes: four two-byte letters take four places.
                    NameCase { "umlauts", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f" + std::string(28, ' ') },
                    NameCase { "escapedPast32", std::string(30, 'e') + "&", std::string(30, 'e') + "&amp;" }),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectThirdPartyControlTest, TheDeviceIsAtLeastTwelveUpperCaseDigits)
{
    // Twelve hex digits hold 48 bits. Smaller values are filled with zeros, the largest 48-bit
    // value fits exactly, 1 << 48 takes a thirteenth digit and a full 64-bit value sixteen:
    // nothing is cut off at the top.
    const std::pair<juce::uint64, std::string> cases[] = {
        { 0, "0x000000000000" },
        { 0xabcULL, "0x000000000ABC" },
        { 0xFFFFFFFFFFFFULL, "0xFFFFFFFFFFFF" },
        { 1ULL << 48, "0x1000000000000" },
        { 0xFEDCBA9876543210ULL, "0xFEDCBA9876543210" },
    };
    // The closing quote belongs to the searched text, so a value with further digits behind the
    // expected ones does not match.
    for (const auto& [physical, dev] : cases)
        EXPECT_THAT(line(*add("D", 4, physical)), testing::HasSubstr(" DEV=\"" + dev + "\" ")) << dev;
}

TEST_F(ProjectThirdPartyControlTest, TheModuleNameIsEscaped)
{
    auto* entry = add("C");
    XDSPOrvaneParameterID parameter;
    // Starts from the entry's own identity, so that only the module name differs when it is set
    // back below.
    parameter.XcopyFromIDObject(entry->XgetParameterIDObject());
    parameter.XsetModuleDefinitionName(juce::String("M<&>"));
    entry->XsetParameterIDData(&parameter);
    // Each character is escaped exactly once. If the ampersand were replaced after the angle
    // brackets, their escapes would be escaped again, to &amp;lt; and &amp;gt;.
    EXPECT_THAT(line(*entry), testing::HasSubstr(" NAME=\"M&lt;&amp;&gt;\" "));
}

TEST_F(ProjectThirdPartyControlTest, ALineThatCannotBeWrittenIsReportedAsFailed)
{
    auto* entry = add("Gain1");
    // Every write reaches the device at once: a full device refuses it.
    juce::FileOutputStream full(juce::File("/dev/full"), 1);
    // Opening the device succeeds; only writing to it fails. Without this check, a system that
    // lacks the device would look like a failed write.
    ASSERT_TRUE(full.openedOk());
    // Starts as true, so the false expected below must come from the call.
    bool written = true;
    const auto lines = capturedLog([&] { written = entry->XgenerateThirdPartyConfigFile(&full); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(containsMessage(lines, "XProjectThirdPartyControlComponent::XgenerateThirdPartyConfigFile: Cannot write the line of Gain1"));
}

// ---- The device ------------------------------------------------------------------------------------------

TEST_F(ProjectThirdPartyControlTest, TheDeviceResolvesOnlyFromANonZeroProjectIDTheMapHolds)
{
    XDeviceIDMap devices;
    // Held by the map on purpose: the refusal of project ID 0 then cannot be explained by a
    // missing entry.
    devices.set(0, 0x111);
    devices.set(4, 0x444);
    // All three entries start with physical ID 0x999. A resolved one takes the map's value, and a
    // refused one must keep the 0x999 instead of being cleared.
    auto* known = add("Known", 4, 0x999);
    auto* unknown = add("Unknown", 5, 0x999);
    auto* unset = add("Unset", 0, 0x999);
    EXPECT_TRUE(known->XcompileComponent(devices));
    EXPECT_EQ(known->XgetParameterIDObject()->XgetDevicePhysicalID(), 0x444u);
    EXPECT_FALSE(unknown->XcompileComponent(devices));
    EXPECT_EQ(unknown->XgetParameterIDObject()->XgetDevicePhysicalID(), 0x999u);
    // Project ID 0 is no device, whatever the map holds for it.
    EXPECT_FALSE(unset->XcompileComponent(devices));
    EXPECT_EQ(unset->XgetParameterIDObject()->XgetDevicePhysicalID(), 0x999u);
}

// ---- The entry in the project file ---------------------------------------------------------------------

TEST_F(ProjectThirdPartyControlTest, TheElementCarriesPrecisionAndIdentityAndReadsBackToTheSameLine)
{
    // The ampersand shows that the name is escaped in the element and comes back unescaped:
    // escaped twice, it would make the two lines compared at the end differ.
    auto* entry = add("Lobby & Bar", 4, 0xA0B0C0D0E0F0ULL);
    const std::string text = element(*entry);
    EXPECT_THAT(text, testing::StartsWith("\n<THIRD_PARTY_CONTROL_OBJECT DEF_ID=\"78105\""));
    EXPECT_THAT(text, testing::HasSubstr(" NAME=\"Lobby &amp; Bar\" PRECISION=\"2\" "));
    EXPECT_THAT(text, testing::EndsWith(">\n</THIRD_PARTY_CONTROL_OBJECT>"));

    auto again = make<XProjectThirdPartyControlComponent>(78105);
    // Drops the line break that the element starts with.
    const auto parsedElement = parsed(text.substr(1));
    ASSERT_TRUE(again->XloadXML(parsedElement.get()));
    EXPECT_EQ(again->XgetPrecision(), 2);
    EXPECT_TRUE(again->XgetParameterIDObject()->XisTheSame(entry->XgetParameterIDObject()));
    // The line holds the name, the physical ID, the module and the precision, so equal lines cover
    // what the checks above do not name.
    EXPECT_EQ(line(*again), line(*entry));
}

TEST_F(ProjectThirdPartyControlTest, AnEntryWithoutPrecisionWritesZeroInBothFiles)
{
    // Made with a definition ID other than the one in the element below, and the load succeeds all
    // the same.
    auto entry = make<XProjectThirdPartyControlComponent>(114000);
    ASSERT_NE(entry, nullptr);
    // Apart from the name, only the module's name and ID are given. The missing attributes do not
    // make the load fail, and a missing precision reads as 0.
    const auto parsedElement = parsed(R"(<THIRD_PARTY_CONTROL_OBJECT DEF_ID="78105" NAME="Level" MN="Gain" MID="12"/>)");
    ASSERT_TRUE(entry->XloadXML(parsedElement.get()));
    EXPECT_EQ(entry->XgetPrecision(), 0);
    // The 0 is written out and not left away, in the project file as well as in the table's line.
    EXPECT_THAT(element(*entry), testing::HasSubstr(" PRECISION=\"0\""));
    EXPECT_THAT(line(*entry), testing::EndsWith(" PRECISION=\"0\"></DSP>\n"));
}

TEST_F(ProjectThirdPartyControlTest, CloneCopiesIdentityAndPrecisionAndRefusesAnotherKind)
{
    auto* entry = add("Source", 6, 0x123456789ULL);
    auto copy = make<XProjectThirdPartyControlComponent>(78105);
    // The copy goes from the object the call is made on into the one passed to it.
    entry->XobjectClone(copy.get(), true);
    EXPECT_TRUE(copy->XgetParameterIDObject()->XisTheSame(entry->XgetParameterIDObject()));
    EXPECT_EQ(copy->XgetParameterIDObject()->XgetDeviceProjectPermID(), 6);
    EXPECT_EQ(copy->XgetPrecision(), 2);

    // A preset is no control entry. The test reads the refusal from the log, where the call
    // reports it.
    auto other = make<XProjectPreset>(78101);
    const auto lines = capturedLog([&] { entry->XobjectClone(other.get(), true); });
    EXPECT_TRUE(containsMessage(lines, "XProjectThirdPartyControlComponent::XobjectClone: Invalid object type!"));
}

// ---- The whole table -------------------------------------------------------------------------------------

TEST_F(ProjectThirdPartyControlTest, TheTableResolvesEveryEntryAndWritesItsLinesInChildOrder)
{
    // Much longer than the table written next, so the comparison of the whole file fails if any of
    // the old content is left behind the new.
    ASSERT_TRUE(file.replaceWithText(std::string(5000, 'x')));
    // Added first although its device number is higher and its name sorts later, so sorted output
    // would not match the expected text.
    add("Second", 7);
    add("First", 4);
    XDeviceIDMap devices;
    devices.set(4, 0x40);
    devices.set(7, 0x70);
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message, hash;
    // No compile is run before: the entries start with physical ID 0, and the writer itself
    // resolves them from the map before it writes their lines.
    ASSERT_TRUE(XProjectConfigFiles::XwriteTranslatorFile(file, *list, devices, status, message, hash));
    const std::string tail = "\" NAME=\"Gain\" MT=\"3\" MOD=\"12\" CH=\"1\" AUX=\"0\" PARAM=\"9\" PRECISION=\"2\"></DSP>\n";
    EXPECT_EQ(readText(file), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<TRANSLATOR_TABLE>\n"
                              "<DSP CONTROL_ID=\"Second" + std::string(26, ' ') + "\" DEV=\"0x000000000070" + tail
                                  + "<DSP CONTROL_ID=\"First" + std::string(27, ' ') + "\" DEV=\"0x000000000040" + tail
                                  + "</TRANSLATOR_TABLE>\n</ORVANE>");
    // The hash is the MD5 of the finished file, closing tags included.
    EXPECT_EQ(hash, juce::MD5(file).toHexString());
    EXPECT_EQ(status, OrvaneResultStatus_None);

    // A list without entries is no failure: the table is written with its frame alone and replaces
    // the one before.
    list->XclearContainer();
    ASSERT_TRUE(XProjectConfigFiles::XwriteTranslatorFile(file, *list, devices, status, message, hash));
    EXPECT_EQ(readText(file), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<TRANSLATOR_TABLE>\n</TRANSLATOR_TABLE>\n</ORVANE>");
}

// The table goes to the disk at its flush: one the disk takes only a part of is reported (status
// 2 and the error text) and removed, so that no device is given half a table. The write
// runs in a child process whose files may be only one byte shorter than the table.
TEST_F(ProjectThirdPartyControlTest, ATableTheDiskDoesNotTakeWholeIsReportedAndRemoved)
{
    XDeviceIDMap devices;
    devices.set(4, 0x40);
    add("First", 4);
    add("Second", 4);
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message, hash;
    // Writes the table once without a limit, to learn its size. The file stays behind, so the
    // child's check that no file exists shows a removal.
    ASSERT_TRUE(XProjectConfigFiles::XwriteTranslatorFile(file, *list, devices, status, message, hash));
    const juce::int64 whole = file.getSize();
    ASSERT_GT(whole, 100);
    // The table has to fit in the stream's buffer. A larger one would reach the disk while its
    // lines are still being written, and the failure would come there and not at the flush.
    ASSERT_LT(whole, XProjectConfigFiles::C_streamBufferSize);

    // With a limit of whole - 1 just the last byte finds no room, the smallest shortfall there can
    // be.
    EXPECT_EQ(answerInChildWithFileSizeLimit(static_cast<rlim_t>(whole - 1), [&] {
                  OrvaneResultStatus own = OrvaneResultStatus_None;
                  juce::String text, ownHash = "stale";
                  // All conditions are joined into one value, since that is the answer the child
                  // gives back. The text starts empty, so it holds only the appended line, and the
                  // stale hash must have been cleared.
                  return ! XProjectConfigFiles::XwriteTranslatorFile(file, *list, devices, own, text, ownHash)
                         && own == OrvaneResultStatus_Error && text == "\nError generating config file." && ownHash.isEmpty()
                         && ! file.exists();
              }),
              ChildOutcome::True);
}

// The first entry that cannot be written ends the table where it stands: status 2 and the error
// text, nothing logged, what was written before it left in the file.
TEST_F(ProjectThirdPartyControlTest, AnEntryThatCannotBeResolvedOrAnotherChildEndsTheTableWhereItStands)
{
    XDeviceIDMap devices;
    devices.set(4, 0x40);
    // The first round fails on device 9, which the map does not hold, and the second on a child
    // that is no control entry. Both must end the same way.
    for (const bool otherChild : { false, true })
    {
        // The list lives through both rounds, so the entries of the first must go before the
        // second.
        list->XclearContainer();
        add("Resolved", 4);
        if (otherChild)
            list->XaddChild(make<XProjectPreset>(78101).release());
        else
            add("Lost", 9);
        // Its device 4 is in the map, so it could be written. That it is missing from the file
        // shows that the writer stops at the failure and does not skip over it.
        add("Never", 4);
        ASSERT_TRUE(file.replaceWithText("the table of before"));

        OrvaneResultStatus status = OrvaneResultStatus_None;
        // Neither starts empty: the error text is appended to the message already there, while the
        // old hash is cleared.
        juce::String message = "Site", hash = "stale";
        bool written = true;
        const auto lines = capturedLog([&] { written = XProjectConfigFiles::XwriteTranslatorFile(file, *list, devices, status, message, hash); });
        EXPECT_FALSE(written) << otherChild;
        EXPECT_EQ(status, OrvaneResultStatus_Error);
        EXPECT_EQ(message, "Site\nError generating config file.");
        EXPECT_TRUE(hash.isEmpty());
        const std::string text = readText(file);
        // Searching backwards from position 0 can match only at the start of the text, so this is
        // a test of the beginning. It also shows that the earlier content of the file is gone.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<TRANSLATOR_TABLE>\n<DSP CONTROL_ID=\"Resolved ", 0), 0u)
            << text;
        EXPECT_EQ(text.find("Never"), std::string::npos) << text;
        // The file is left without its closing tags and so is not well-formed, whereas a table
        // that fails at the flush is removed. A caller has to go by the result, not by whether the
        // file exists.
        EXPECT_EQ(text.find("</TRANSLATOR_TABLE>"), std::string::npos) << text;
        EXPECT_TRUE(lines.empty()) << otherChild;
    }
}
