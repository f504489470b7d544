// Module values and value sets: keys, the "PRESET"/"DSP_V" XML, preset IDs, copy and apply of
// differing key sets, removal, listings and their order.
#include "../model/ModelTestSupport.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XModulePreset.h"
#include "definitions/XDSPModuleDefinition.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Packs the four parts into one key, the module type in the top byte: keyOf(1, 255, 0, 7) is
// 0x01FF0007. The shifts are done unsigned and the cast comes last, so a module type of 128 or
// more gives a negative key. The arguments are not masked: each has to stay within 0 to 255, or it
// runs into the byte above it.
constexpr int32_t keyOf(unsigned mt, unsigned c, unsigned a, unsigned p)
{
    return static_cast<int32_t>(mt << 24 | c << 16 | a << 8 | p);
}

// Keeps just the text of what writtenBy returns. The tests that look at written text go through
// here, so they share one set of flags for XupdateXML.
std::string writtenSet(XModulePreset& set)
{
    return writtenBy([&](juce::FileOutputStream* s) { return set.XupdateXML(s, true, false, false); }).text;
}

// Uses EXPECT because ASSERT cannot return from a function that has a result; a failed load
// therefore still hands back a set, and the caller's checks fail after it. The parsed element dies
// on return, so whatever a caller reads later has to be held by the set itself.
std::unique_ptr<XModulePreset> loadedSet(const std::string& xml)
{
    auto set = std::make_unique<XModulePreset>();
    const auto element = parsed(xml);
    EXPECT_NE(element, nullptr) << xml;
    EXPECT_TRUE(set->XloadXML(element.get())) << xml;
    return set;
}

// A plain vector suits the container matchers. The callers compare it without regard to order, so
// no test here rests on the order in which a set hands out its keys.
std::vector<int32_t> keysOf(const XModulePreset& set)
{
    const auto keys = set.XgetKeys();
    return std::vector<int32_t>(keys.begin(), keys.end());
}

// The result of XgetValue is not looked at. The var starts as a text that no test here expects, so
// a lookup that leaves it untouched shows as a mismatch and not as a plausible number.
juce::var valueOf(const XModulePreset& set, int32_t key)
{
    juce::var value("missing");
    set.XgetValue(key, value);
    return value;
}

class ModulePresetTest : public LogCaptureTest
{
protected:
    // Runs before each test body, so the registration is repeated within one process and has to
    // bear that. Tests below then make sets by their ID, as in make<XModulePreset>(230000).
    void SetUp() override { XregisterCompilableObjects(); }
};
} // namespace

TEST_F(ModulePresetTest, KeysPackTheFourBytesFromTheMostSignificantAndHighModuleTypesAreNegative)
{
    XModuleValue value(1, 255, 0, 7, 12);
    // Compared as unsigned so that the expected number can be read byte by byte: 01, FF, 00, 07.
    // The fifth argument, 12, is the value and takes no part in the key.
    EXPECT_EQ(static_cast<uint32_t>(value.XgenerateParamKey()), 0x01FF0007u);

    // 128 in the top byte sets the sign bit of the 32-bit key, so a stored or compared key has to
    // be treated as signed.
    XModuleValue high(128, 0, 0, 0, 0);
    EXPECT_LT(high.XgenerateParamKey(), 0);

    // The way back: the key 0xC8030405 is split into its bytes again. The module type has to come
    // out as 200 and not as -56, although the key is negative. The value type follows from the
    // var, here a double.
    XModuleValue split(keyOf(200, 3, 4, 5), juce::var(1.5));
    EXPECT_EQ(split.XgetParamDesc().XgetDSPModType(), 200);
    EXPECT_EQ(split.XgetParamDesc().XgetDSPChannelID(), 3);
    EXPECT_EQ(split.XgetParamDesc().XgetDSPAuxID(), 4);
    EXPECT_EQ(split.XgetParamDesc().XgetDSPParamID(), 5);
    EXPECT_EQ(split.XgetValueType(), OrvaneValueDataTypeDouble);
}

TEST_F(ModulePresetTest, CurrentValuesAreWrittenExactly)
{
    auto set = make<XModulePreset>(230000);
    ASSERT_NE(set, nullptr);
    set->XsetPresetID(1000);
    set->XsetValue(1, 255, 0, 7, 12);

    // The whole text is compared, so the leading newline, the missing newline at the end, the
    // order of the attributes and the absence of VT for an integer are all fixed by this line.
    EXPECT_EQ(writtenSet(*set), "\n<PRESET DEF_ID=\"230000\" ID=\"1000\">\n<DSP_V MT=\"1\" C=\"255\" A=\"0\" P=\"7\" V=\"12\"></DSP_V>\n</PRESET>");
}

TEST_F(ModulePresetTest, EveryValueTypeSurvivesWritingAndReading)
{
    juce::MemoryBlock bytes;
    bytes.append("\x0A\x0B", 2);
    // The index of a value becomes its parameter ID, so the bytes end up under P="4". The text
    // holds a less-than sign and quotes, which have to be escaped in an attribute and come back as
    // they were.
    const juce::var values[] = { 12, true, 2.5, "a<b \"c\"", bytes };

    XModulePreset set;
    for (unsigned p = 0; p < 5; ++p)
        set.XsetValue(2, 0, 0, static_cast<unsigned char>(p), values[p]);

    const std::string text = writtenSet(set);
    // The bytes 0A 0B are written as lower-case digits, two to a byte and without separators. The
    // integer under P="0" gets no VT, so a reader has to take a missing VT as integer.
    EXPECT_THAT(text, testing::HasSubstr("P=\"4\" VT=\"4\" V=\"0a0b\""));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("P=\"0\" VT=")));

    const auto back = loadedSet(text);
    for (unsigned p = 0; p < 5; ++p)
    {
        const int32_t key = keyOf(2, 0, 0, p);
        ASSERT_TRUE(back->XhasValueDefined(key)) << p;
        // Type and text are both compared with the set that was written. The text alone would not
        // do: an integer 12 and the text "12" look the same once written.
        EXPECT_EQ(back->XgetValueObject(key)->XgetValueType(), set.XgetValueObject(key)->XgetValueType()) << p;
        EXPECT_EQ(back->XgetValueObject(key)->XgetValueText(), set.XgetValueObject(key)->XgetValueText()) << p;
    }
    const juce::var binary = valueOf(*back, keyOf(2, 0, 0, 4));
    const auto* block = binary.getBinaryData();
    // getBinaryData answers null for a var that holds no binary data, so the pointer is checked
    // before it is followed.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block, bytes);
}

TEST_F(ModulePresetTest, SettingAnIntegerToTextChangesItsTypeAndWritesVT)
{
    XModulePreset set;
    set.XsetValue(keyOf(1, 0, 0, 1), 5);
    // Setting a key that is already held replaces its value and type in place, so the count stays
    // 1. XaddValue, in contrast, refuses a key that is held.
    set.XsetValue(keyOf(1, 0, 0, 1), "abc");

    EXPECT_EQ(set.XgetNumberOfValues(), 1);
    EXPECT_EQ(set.XgetValueObject(keyOf(1, 0, 0, 1))->XgetValueType(), OrvaneValueDataTypeString);
    EXPECT_THAT(writtenSet(set), testing::HasSubstr("VT=\"3\" V=\"abc\""));
}

TEST_F(ModulePresetTest, ReadingTakesLongNamesUnderAModuleDefinitionNameAndKeepsTheFirstOfADuplicate)
{
    std::unique_ptr<XModulePreset> set;
    const auto lines = capturedLog([&] {
        // The first element names a module definition, so its long names win over MT="9" and the
        // key is 3, 4, 5, 6. An empty MOD_DEF_NAME does not count as a name: the second element is
        // read by its short names. The third repeats that key and is refused, and the element with
        // the unknown tag is passed over without a line.
        set = loadedSet(R"(<PRESET ID="70">
            <DSP_V MOD_DEF_NAME="Gain" MOD_TYPE="3" CHNL_ID="4" AUX_ID="5" PARAM_ID="6" MT="9" V="1"/>
            <DSP_V MOD_DEF_NAME="" MT="3" C="4" A="5" P="7" V="12"/>
            <DSP_V MT="3" C="4" A="5" P="7" V="13"/>
            <OTHER MT="1"/></PRESET>)");
    });

    EXPECT_THAT(lines, ElementsAre(errorLine("XModulePreset::XaddValue: Error adding DSP value to preset")));
    EXPECT_EQ(set->XgetPresetID(), 70);
    EXPECT_EQ(set->XgetNumberOfValues(), 2);
    EXPECT_EQ(valueOf(*set, keyOf(3, 4, 5, 6)), juce::var(1));
    EXPECT_EQ(valueOf(*set, keyOf(3, 4, 5, 7)), juce::var(12));
}

TEST_F(ModulePresetTest, RepeatsOfAKeyAreToldForTheFirstSixteenAndTheRestCountedInOneLine)
{
    // A set read from a file or a device's buffer may repeat one key without end: each repeat
    // is refused as before, but only the first sixteen write the adding's line; one more line
    // counts the rest. What the set holds is the same whatever the count.
    const std::string added = "XModulePreset::XaddValue: Error adding DSP value to preset";
    // The counts sit around the limit of sixteen: 16 repeats give sixteen lines and no count, 17
    // give the first count, in the singular, and 100000 leave 100000 - 16 = 99984 to be counted.
    const struct
    {
        int repeats;
        std::vector<std::string> lines;
    } cases[] = {
        { 1, { added } },
        { 16, std::vector<std::string>(16, added) },
        { 17, [&] {
             std::vector<std::string> lines(16, added);
             lines.push_back("XModulePreset::XloadXML: preset 1000: 1 more DSP value of a key already held not added");
             return lines;
         }() },
        { 100000, [&] {
             std::vector<std::string> lines(16, added);
             lines.push_back("XModulePreset::XloadXML: preset 1000: 99984 more DSP values of a key already held not added");
             return lines;
         }() },
    };

    for (const auto& c : cases)
    {
        // The first value of the key, another key between the repeats, the repeats (each with
        // its own value) and a last new key after them.
        std::string xml = R"(<PRESET ID="1000"><DSP_V MT="1" C="2" A="3" P="4" V="7"/><DSP_V P="9" V="5"/>)";
        for (int i = 0; i < c.repeats; ++i)
            xml += R"(<DSP_V MT="1" C="2" A="3" P="4" V=")" + std::to_string(i + 100) + "\"/>";
        // A new key after all the repeats shows that reading goes on once the lines have stopped.
        // Parts left out of an element are 0, so this value lies under keyOf(0, 0, 0, 10).
        xml += R"(<DSP_V P="10" VT="3" V="last"/></PRESET>)";

        std::unique_ptr<XModulePreset> set;
        const auto lines = capturedLog([&] { set = loadedSet(xml); });

        std::vector<LoggedLine> expected;
        for (const auto& line : c.lines)
            expected.push_back(errorLine(line));
        EXPECT_EQ(lines, expected) << c.repeats << " repeats";
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->XgetPresetID(), 1000);
        EXPECT_EQ(set->XgetNumberOfValues(), 3) << c.repeats << " repeats";
        // The repeats carry 100, 101 and so on, so a 7 proves that the first value stayed and that
        // no later one was written over it.
        EXPECT_EQ(valueOf(*set, keyOf(1, 2, 3, 4)), juce::var(7)) << c.repeats << " repeats";
        EXPECT_EQ(valueOf(*set, keyOf(0, 0, 0, 9)), juce::var(5)) << c.repeats << " repeats";
        EXPECT_EQ(valueOf(*set, keyOf(0, 0, 0, 10)), juce::var("last")) << c.repeats << " repeats";
    }

    // Each set read on its own (outside a reading pass) tells its own first repeats.
    const auto again = capturedLog([&] { loadedSet(R"(<PRESET><DSP_V P="1"/><DSP_V P="1"/></PRESET>)"); });
    // Had the count run on from the 100000 repeats before, this repeat would be past the sixteenth
    // and would have written no line of its own.
    EXPECT_EQ(again, std::vector<LoggedLine> { errorLine(added) });
}

TEST_F(ModulePresetTest, WithinAReadingPassTheRepeatsOfAllItsSetsAreToldForTheFirstSixteenAndCountedInOneLineAtItsEnd)
{
    // A document of many small sets, each repeating a key once or a few times, is read in one
    // pass: the repeats of all its sets share the sixteen lines and the one count, which the
    // outermost pass logs when it ends. Each set still holds what it held read on its own.
    const std::string added = "XModulePreset::XaddValue: Error adding DSP value to preset";
    // The product of the two numbers less sixteen is what the last line counts: 4 x 4 leaves 0 and
    // so no line, 17 x 1 leaves 1, 1000 x 1 leaves 984 and 100 x 17 leaves 1700 - 16 = 1684. In
    // the last case the first set alone uses up the sixteen lines.
    const struct
    {
        int sets;
        int repeatsPerSet;
        std::vector<std::string> lines;
    } cases[] = {
        { 4, 4, std::vector<std::string>(16, added) },
        { 17, 1, [&] {
             std::vector<std::string> lines(16, added);
             lines.push_back("Document reader: 1 more DSP value of a key already held not added");
             return lines;
         }() },
        { 1000, 1, [&] {
             std::vector<std::string> lines(16, added);
             lines.push_back("Document reader: 984 more DSP values of a key already held not added");
             return lines;
         }() },
        { 100, 17, [&] {
             std::vector<std::string> lines(16, added);
             lines.push_back("Document reader: 1684 more DSP values of a key already held not added");
             return lines;
         }() },
    };

    for (const auto& c : cases)
    {
        std::string xml = R"(<PRESET ID="7"><DSP_V MT="1" C="2" A="3" P="4" V="7"/>)";
        for (int i = 0; i < c.repeatsPerSet; ++i)
            xml += R"(<DSP_V MT="1" C="2" A="3" P="4" V=")" + std::to_string(i + 100) + "\"/>";
        xml += R"(<DSP_V P="10" V="11"/></PRESET>)";
        // Parsed once and read by all the sets of the case, so a load has to leave the element fit
        // for the next one.
        const auto element = parsed(xml);
        ASSERT_NE(element, nullptr);

        std::vector<std::unique_ptr<XModulePreset>> sets;
        const auto lines = capturedLog([&] {
            // Lives until the end of the lambda, so the counting line it logs on its way out still
            // falls within the captured log. Its name opens that line; the name of the inner pass
            // appears in no expected line.
            const XModulePreset::XReadingPass outer("Document reader");
            for (int i = 0; i < c.sets; ++i)
            {
                // A pass begun inside another (a load within a load) adds to the outer one.
                const XModulePreset::XReadingPass inner("Inner reader");
                sets.push_back(std::make_unique<XModulePreset>());
                EXPECT_TRUE(sets.back()->XloadXML(element.get()));
            }
        });

        std::vector<LoggedLine> expected;
        for (const auto& line : c.lines)
            expected.push_back(errorLine(line));
        EXPECT_EQ(lines, expected) << c.sets << " x " << c.repeatsPerSet;
        // Sets whose repeats were merely counted have to hold the same two values as those whose
        // repeats were told.
        for (const auto& loaded : sets)
        {
            EXPECT_EQ(loaded->XgetPresetID(), 7);
            EXPECT_EQ(loaded->XgetNumberOfValues(), 2);
            EXPECT_EQ(valueOf(*loaded, keyOf(1, 2, 3, 4)), juce::var(7));
            EXPECT_EQ(valueOf(*loaded, keyOf(0, 0, 0, 10)), juce::var(11));
        }
    }

    // Once the pass is over, a set read on its own counts its repeats again from the start.
    std::string many = "<PRESET ID=\"3\">";
    // Eighteen equal elements make one held value and seventeen repeats: sixteen told and one
    // counted. With no pass open, the counting line names the set and its preset ID instead of a
    // reader.
    for (int i = 0; i < 18; ++i)
        many += R"(<DSP_V P="1"/>)";
    many += "</PRESET>";
    std::vector<LoggedLine> expected(16, errorLine(added));
    expected.push_back(errorLine("XModulePreset::XloadXML: preset 3: 1 more DSP value of a key already held not added"));
    EXPECT_EQ(capturedLog([&] { loadedSet(many); }), expected);
}

TEST_F(ModulePresetTest, OneValueReadsItsTypeTextAndDescriptorFromTheElementsAttributes)
{
    struct Case
    {
        const char* element;
        int32_t key;
        juce::var value;
        OrvaneValueDataType type;
    };
    // The first row has no VT and a negative number, which is read as an integer with its sign.
    // The casts in the next rows tie the expected type to the number written in VT. The third row
    // reads V="1" with VT="1" as the boolean true, under the long names.
    const Case cases[] = {
        { R"(<DSP_V MT="1" C="255" A="0" P="4" V="-12"/>)", keyOf(1, 255, 0, 4), juce::var(-12), OrvaneValueDataTypeInteger },
        { R"(<DSP_V VT="3" MT="2" C="3" A="1" P="9" V="Hall"/>)", keyOf(2, 3, 1, 9), juce::var("Hall"), static_cast<OrvaneValueDataType>(3) },
        { R"(<DSP_V MOD_DEF_NAME="Gain" MOD_TYPE="5" CHNL_ID="6" AUX_ID="7" PARAM_ID="8" VT="1" V="1"/>)", keyOf(5, 6, 7, 8), juce::var(true),
          static_cast<OrvaneValueDataType>(1) },
        // Nothing given: an integer 0 under key 0.
        { R"(<DSP_V/>)", 0, juce::var(0), OrvaneValueDataTypeInteger },
    };
    for (const Case& c : cases)
    {
        const auto element = parsed(c.element);
        ASSERT_NE(element, nullptr) << c.element;
        // A fresh object for each row: the empty element would otherwise be checked against what
        // the row before had left, and not against the defaults.
        XModuleValue value;
        EXPECT_TRUE(value.XloadModuleValueXMLAttribute(element.get())) << c.element;
        EXPECT_EQ(value.XgenerateParamKey(), c.key) << c.element;
        EXPECT_EQ(value.XgetValue(), c.value) << c.element;
        EXPECT_EQ(value.XgetValueType(), c.type) << c.element;

        // The element form reads the same.
        XModuleValue whole;
        EXPECT_TRUE(whole.XloadModuleValueXML(element.get()));
        EXPECT_EQ(whole.XgenerateParamKey(), c.key) << c.element;
        EXPECT_EQ(whole.XgetValue(), c.value) << c.element;
    }
}

TEST_F(ModulePresetTest, ABinaryValueTakesTheBytesOfTheHexadecimalDigitsItsTextHolds)
{
    // Every value is loaded, without a line: pairs of digits make the bytes, an odd last digit
    // is dropped, and any letter counts as a digit of its place in the alphabet.
    const std::pair<const char*, juce::MemoryBlock> cases[] = { { "0a0B", juce::MemoryBlock("\x0a\x0b", 2) },
                                                                { "0A0", juce::MemoryBlock("\x0a", 1) },
                                                                { "0G", juce::MemoryBlock("\x10", 1) } };
    // "0a0B" gives 0A 0B, so the case of a letter makes no difference. "0A0" gives 0A and loses
    // its last digit. In "0G" the letter after F counts as 16, so 0 x 16 + 16 makes the byte 0x10.
    for (const auto& [text, expected] : cases)
    {
        XModulePreset set;
        // An ordinary value stands before the binary one, so the test also shows that an odd text
        // leaves its neighbour and the preset ID as they were read.
        const auto element = parsed(std::string("<PRESET ID=\"9\"><DSP_V P=\"2\" V=\"1\"/><DSP_V P=\"3\" VT=\"4\" V=\"") + text
                                    + "\"/></PRESET>");

        bool loaded = false;
        const auto lines = capturedLog([&] { loaded = set.XloadXML(element.get()); });

        EXPECT_TRUE(loaded) << text;
        EXPECT_TRUE(lines.empty()) << text;
        EXPECT_EQ(set.XgetPresetID(), 9) << text;
        EXPECT_THAT(keysOf(set), testing::UnorderedElementsAre(keyOf(0, 0, 0, 2), keyOf(0, 0, 0, 3))) << text;
        const auto bytes = valueOf(set, keyOf(0, 0, 0, 3));
        ASSERT_NE(bytes.getBinaryData(), nullptr) << text;
        EXPECT_TRUE(*bytes.getBinaryData() == expected) << text;
    }

    // No bytes at all is a valid binary value.
    const auto empty = loadedSet(R"(<PRESET><DSP_V P="3" VT="4" V=""/></PRESET>)");
    // An empty text still makes a value under its key: the value is kept and not dropped as
    // missing.
    EXPECT_EQ(empty->XgetNumberOfValues(), 1);
}

TEST_F(ModulePresetTest, PresetIDsAreSlotsOrTheCurrentValues)
{
    // The IDs are taken at the edges: 0 and 199 are accepted as slots and 200 is refused, 1000 is
    // accepted for the current values and 999 just below it is refused.
    const std::pair<int, bool> cases[] = { { 0, true }, { 199, true }, { 1000, true }, { 200, false }, { 999, false } };
    for (const auto& [id, accepted] : cases)
    {
        XModulePreset set;
        // A known ID is set first, so a refused one can be told apart: the set has to stay at 5
        // and not fall back to 0.
        set.XsetPresetID(5);
        const auto lines = capturedLog([&] { set.XsetPresetID(static_cast<unsigned short>(id)); });
        EXPECT_EQ(set.XgetPresetID(), accepted ? id : 5) << id;
        if (accepted)
            EXPECT_TRUE(lines.empty()) << id;
        else
            EXPECT_THAT(lines, ElementsAre(errorLine("XModulePreset::XsetPresetID: Error Setting preset ID:" + std::to_string(id))));
    }
}

TEST_F(ModulePresetTest, CopyMakesTheSourceKeysAndApplyOnlyWritesKeysTheTargetHolds)
{
    // One key for each situation: a is in the source alone, b is in both sets, and c is in the
    // target alone.
    const int32_t a = keyOf(1, 0, 0, 1), b = keyOf(1, 0, 0, 2), c = keyOf(1, 0, 0, 3);

    XModulePreset source;
    source.XsetValue(a, 1);
    source.XsetValue(b, "two");

    XModulePreset copied;
    copied.XsetValue(b, 20);
    copied.XsetValue(c, 30);
    // The copy has to write into the value object already held for b and not put a new one in its
    // place, so that a pointer taken before the copy stays valid. The key c, which the source
    // lacks, is removed.
    auto* heldB = copied.XgetValueObject(b);
    copied.XcopyPreset(source);
    EXPECT_THAT(keysOf(copied), testing::UnorderedElementsAre(a, b));
    EXPECT_EQ(valueOf(copied, a), juce::var(1));
    EXPECT_EQ(valueOf(copied, b), juce::var("two"));
    EXPECT_EQ(copied.XgetValueObject(b), heldB);

    XModulePreset target;
    target.XsetValue(b, 20);
    target.XsetValue(c, 30);
    // The direction is the reverse of the copy: XapplyPreset is called on the source and changes
    // its argument, while XcopyPreset changes the set it is called on.
    const auto lines = capturedLog([&] { source.XapplyPreset(target); });
    // The key appears as eight hexadecimal digits: 1, 0, 0, 1 reads 01000001. A key the target
    // lacks costs one line and does not stop the rest, as b is still written.
    EXPECT_THAT(lines, ElementsAre(errorLine("XModulePreset::XapplyPreset: Error applying preset value key:01000001")));
    EXPECT_THAT(keysOf(target), testing::UnorderedElementsAre(b, c));
    EXPECT_EQ(valueOf(target, b), juce::var("two"));
    EXPECT_EQ(valueOf(target, c), juce::var(30));
    EXPECT_EQ(source.XgetNumberOfValues(), 2);
}

TEST_F(ModulePresetTest, RemovingAMissingKeyLogsWhileDetachingItIsSilent)
{
    XModulePreset set;
    set.XsetValue(1, 2, 3, 4, 5);

    std::unique_ptr<XModuleValue> detached;
    auto lines = capturedLog([&] {
        EXPECT_FALSE(set.XremoveValue(9, 9, 9, 9));
        EXPECT_EQ(set.XdetachValue(9, 9, 9, 9), nullptr);
        // Detaching hands the object over without deleting it, so the caller has to own it from
        // here on; the unique_ptr does so even if a later check ends the test.
        detached.reset(set.XdetachValue(1, 2, 3, 4));
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XModulePreset::XremoveValue: Error removing DSP value from preset")));
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->XgetValue(), juce::var(5));
    EXPECT_TRUE(set.XisEmpty());

    // A value is added once; a second of its key stays the caller's.
    EXPECT_TRUE(set.XaddValue(detached.release()));
    // Lives on the stack, so the set must not take it over or delete it. That holds for the
    // refused add and also for the removal further down, where it serves to name the key.
    XModuleValue other(1, 2, 3, 4, 6);
    lines = capturedLog([&] { EXPECT_FALSE(set.XaddValue(&other)); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XModulePreset::XaddValue: Error adding DSP value to preset")));
    EXPECT_EQ(valueOf(set, keyOf(1, 2, 3, 4)), juce::var(5));

    // Removal through another object of the same key deletes the held one.
    EXPECT_TRUE(set.XremoveValue(&other));
    EXPECT_TRUE(set.XisEmpty());
}

TEST_F(ModulePresetTest, CloneCopiesIDAndValuesAndRefusesOtherTargets)
{
    auto source = make<XModulePreset>(230000);
    source->XsetPresetID(12);
    source->XsetValue(keyOf(4, 1, 0, 2), 2.5);
    auto target = make<XModulePreset>(230000);
    source->XobjectClone(target.get(), false);
    EXPECT_EQ(target->XgetPresetID(), 12);
    EXPECT_EQ(valueOf(*target, keyOf(4, 1, 0, 2)), juce::var(2.5));
    // Equal values but different objects: each set owns its own, so changing or deleting one set
    // leaves the other whole.
    EXPECT_NE(target->XgetValueObject(keyOf(4, 1, 0, 2)), source->XgetValueObject(keyOf(4, 1, 0, 2)));

    XModuleParamCopyBuffer buffer("Gain", 2, 3, 4);
    juce::String name;
    int in = 0, out = 0, bands = 0;
    buffer.XgetBufferInfo(name, in, out, bands);
    EXPECT_EQ(name, "Gain");
    // Each number gets a decimal place of its own, 2 + 3 x 10 + 4 x 100 = 432, so two swapped
    // results would change the sum.
    EXPECT_EQ(in + out * 10 + bands * 100, 432);

    // An object of the base class is no set, so the clone has to refuse it with a line instead of
    // treating it as one.
    XBaseObject plain;
    const auto lines = capturedLog([&] { source->XobjectClone(&plain, false); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XModulePreset::XobjectClone: Invalid object type!")));
}

TEST_F(ModulePresetTest, CountsValuesOfOneAndDumpsEveryValue)
{
    XModulePreset set;
    set.XsetValue(1, 0, 0, 9, 1);
    set.XsetValue(1, 1, 0, 9, true);
    set.XsetValue(1, 2, 0, 9, 2);
    set.XsetValue(1, 3, 0, 8, 1);
    // The integer 1 and the boolean true both count as 1, on whatever channel. The value 2 does
    // not, and the last entry belongs to parameter 8.
    EXPECT_EQ(set.XcheckNumberOfParametersWithValue1(9), 2);

    XModulePreset one;
    // A module type above 127 makes the key negative, yet the dump has to show it as 81020304 and
    // the type as 129. The text is dumped as it is, without XML escaping.
    one.XsetValue(0x81, 2, 3, 4, "x&y");
    const auto lines = capturedLog([&] { one.XdumpValues(); });
    EXPECT_THAT(lines, ElementsAre(errorLine(
                           "Preset Dump : Item 1 Key:81020304 ModType:129 Channel:2 Aux:3 Param:4 Value Type:3 Value:x&y")));
}

TEST_F(ModulePresetTest, ListingsSortByOwnerModuleChannelAuxAndParameterAndKeepTheirFirstText)
{
    auto definition = std::make_unique<XDSPModuleDefinition>();
    // Of these four, Level alone reaches the list. Meter is kept out by its MODTYPE, Fixed by
    // NO_PRESET, and Logic because it is a control parameter.
    const auto element = parsed(R"(<DEFINITION ID="800100" NAME="M">
        <DSP_PARAMETER ID="1" NAME="Level" UNIT="dB" D_MAX="100"/>
        <DSP_PARAMETER ID="2" NAME="Meter" MODTYPE="1"/>
        <DSP_PARAMETER ID="3" NAME="Fixed" NO_PRESET="TRUE"/>
        <CTL_PARAMETER ID="4" NAME="Logic"/></DEFINITION>)");
    ASSERT_NE(definition->XloadXML(element.get()), 0u);

    XModulePreset set;
    // Channel 1 goes in before channel 0, so the listing has to sort and cannot merely repeat the
    // order of setting.
    set.XsetValue(5, 1, 0, 1, 7);
    set.XsetValue(5, 0, 3, 1, 8);
    set.XsetValue(5, 0, 0, 2, 9);
    set.XsetValue(5, 0, 0, 3, 1);
    set.XsetValue(5, 0, 0, 4, 1);

    const juce::String owner("Device"), module("Module");
    juce::Array<XModuleValue*> list;
    set.XfillPresetList(list, owner, module, definition.get());

    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->m_channel, 0);
    EXPECT_EQ(list[1]->m_channel, 1);
    EXPECT_EQ(list[0]->m_aux, -1); // the definition does not use aux
    EXPECT_EQ(list[0]->m_displayText, "8dB");
    // The mark does not mean "listed": it is set on the value of Meter, which is not in the list,
    // and stays unset for parameter 4, which the definition does not hold as a DSP parameter.
    EXPECT_TRUE(set.XgetValueObject(keyOf(5, 0, 0, 2))->m_cached);
    EXPECT_FALSE(set.XgetValueObject(keyOf(5, 0, 0, 4))->m_cached);

    // The value changes from 8 to 9, but the text made by the first listing is kept, so the second
    // one still shows 8dB. Clearing the array drops its pointers; the values stay with the set.
    set.XsetValue(5, 0, 3, 1, 9);
    list.clear();
    set.XfillPresetList(list, owner, module, definition.get());
    EXPECT_EQ(list[0]->m_displayText, "8dB");

    // Order: owner, module, channel, aux (so -1 first), parameter.
    XModuleValue x(0, 0, 0, 2, 0), y(0, 0, 0, 1, 0);
    const juce::String a("A"), b("B");
    for (auto* v : { &x, &y })
    {
        // The names are held as pointers, so the strings have to outlive the values that point to
        // them. With equal names the comparison falls through to the parameter, where 2 comes
        // after 1.
        v->m_ownerName = &a;
        v->m_moduleName = &a;
    }
    EXPECT_GT(XModuleValueComparator::compareElements(&x, &y), 0);
    y.m_aux = 0;
    // An aux of -1 sorts before 0 and outweighs the parameter, which on its own would put x last.
    x.m_aux = -1;
    EXPECT_LT(XModuleValueComparator::compareElements(&x, &y), 0);
    y.m_moduleName = &b;
    EXPECT_LT(XModuleValueComparator::compareElements(&x, &y), 0);
    // Module and aux both still put x first, so the changed sign shows that the owner is compared
    // before them.
    x.m_ownerName = &b;
    EXPECT_GT(XModuleValueComparator::compareElements(&x, &y), 0);
    // Without an owner name the two count as equal; the comparison must not follow the null
    // pointer.
    x.m_ownerName = nullptr;
    EXPECT_EQ(XModuleValueComparator::compareElements(&x, &y), 0);
}
