// The operations that edit or search the descriptions of a described protocol: the display-value
// search of value tables and the editing of string tables, the field setters of type, width,
// termination byte and checksum, the message ID list, the editing of processing proxies, and
// the defaults and checks of key and device parameter descriptions.
#include "GenericTestSupport.h"

#include "generic/XGenericFieldDescription.h"
#include "generic/XGenericMessageDescription.h"
#include "generic/XGenericParameterIDDescription.h"
#include "generic/XGenericProxyParamDescription.h"
#include "parameter/XGenericValueTable.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using dravik::test::generic::bytesOf;
using dravik::test::generic::element;
using dravik::test::generic::writeWith;

std::unique_ptr<XGenericValueTable> valueTable(const std::string& xml)
{
    auto table = std::make_unique<XGenericValueTable>();
    auto parsed = element(xml);
    EXPECT_TRUE(table->XloadXML(parsed.get()));
    return table;
}

// ---- Value tables: the display-value search ----------------------------------------------------

struct SearchCase
{
    double number;
    const char* text;       // the same number as a user types it
    std::optional<int> ui;  // none: no entry has those digits
    std::optional<int> dsp;
};

void expectSearch(const XGenericValueTable& table, const SearchCase& c)
{
    SCOPED_TRACE(c.text);
    int ui = -99, dsp = -99;
    EXPECT_EQ(table.XgetUIValueFromUIDouble(c.number, ui), c.ui.has_value());
    if (c.ui)
        EXPECT_EQ(ui, *c.ui);
    ui = -99;
    EXPECT_EQ(table.XgetUIValueFromUIString(c.text, ui), c.ui.has_value());
    if (c.ui)
        EXPECT_EQ(ui, *c.ui);
    EXPECT_EQ(table.XgetDSPValueFromUIDouble(c.number, dsp), c.dsp.has_value());
    if (c.dsp)
        EXPECT_EQ(dsp, *c.dsp);
    dsp = -99;
    EXPECT_EQ(table.XgetDSPValueFromUIString(c.text, dsp), c.dsp.has_value());
    if (c.dsp)
        EXPECT_EQ(dsp, *c.dsp);
}

TEST(GenericValueTableSearch, FindsTheEntryWithTheSameDigitsAtTheFinestPrecisionKept)
{
    // One decimal: a number is looked up by its tenfold integer part first, then by its own.
    const auto table = valueTable("<VALUE_TABLE TABLE_ID=\"1\" NUM_DECIMAL=\"1\">"
                                  "<ENTRY DSP=\"0\" UI=\"3\" DS=\"0.3\"/><ENTRY DSP=\"7\" UI=\"10\" DS=\"1.0\"/>"
                                  "<ENTRY DSP=\"9\" UI=\"25\"/></VALUE_TABLE>");
    const SearchCase cases[] = {
        { 0.3, "0.3", 3, 0 },
        { 1.0, "1.0", 10, 7 },
        { 1.0, "1", 10, 7 },
        // The digits kept, not the nearest entry: 0.39 is 0.3's tenth.
        { 0.39, "0.39", 3, 0 },
        // No tenfold 5 anywhere; the whole number 0 is 0.3's.
        { 0.5, "0.5", 3, 0 },
        // An entry without a text shows its UI value: 25 is found as 25.
        { 25.0, "25", 25, 9 },
        { 2.0, "2", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
        expectSearch(*table, c);
}

TEST(GenericValueTableSearch, EarlierEntriesWinAtEveryPrecisionAndAUIValueWithoutDSPValueFindsNoDSPValue)
{
    const auto table = valueTable("<VALUE_TABLE TABLE_ID=\"2\" NUM_DECIMAL=\"2\">"
                                  "<ENTRY DSP=\"5\" UI=\"125\" DS=\"1.25\"/><ENTRY DSP=\"4\" UI=\"120\" DS=\"1.2\"/>"
                                  "<ENTRY DSP=\"5\" UI=\"130\" DS=\"1.3\"/></VALUE_TABLE>");
    const SearchCase cases[] = {
        { 1.25, "1.25", 125, 5 },
        { 1.2, "1.20", 120, 4 },
        // 1.26 has no hundredfold entry; its tenfold 12 belongs to the first entry, 1.25.
        { 1.26, "1.26", 125, 5 },
        // The repeated DSP value 5 keeps its first mapping, but its UI value 130 still maps to
        // DSP 5 and is searched.
        { 1.3, "1.3", 130, 5 },
        { 3.0, "3", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
        expectSearch(*table, c);
    EXPECT_EQ(*table->XgetUIStringFromUIValue(130), "1.25");
}

TEST(GenericValueTableSearch, NumDecimalAboveFourIsReadAsFourAndSearchedSoDeep)
{
    const auto table = valueTable("<VALUE_TABLE TABLE_ID=\"3\" NUM_DECIMAL=\"6\">"
                                  "<ENTRY DSP=\"1\" UI=\"11\" DS=\"0.12345\"/><ENTRY DSP=\"2\" UI=\"12\" DS=\"0.1236\"/>"
                                  "</VALUE_TABLE>");
    EXPECT_EQ(table->XgetNumDecimal(), 4);
    // Four decimals tell the two apart; a fifth is not kept.
    expectSearch(*table, { 0.12349, "0.12349", 11, 1 });
    expectSearch(*table, { 0.1236, "0.1236", 12, 2 });
    const auto written = writeWith([&](juce::FileOutputStream* stream) { return table->XupdateXML(stream); });
    ASSERT_TRUE(written.ok);
    auto back = element(written.text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getIntAttribute("NUM_DECIMAL"), 4);
}

TEST(GenericValueTableSearch, DisplayValuesBeyondAnIntGiveNoKeyAndAreNeverFound)
{
    // 1e10 has no integer part an int holds: it is kept as the entry's text and display value,
    // but it is no key, so it takes no other entry's key and no number far from it finds it.
    const auto table = valueTable("<VALUE_TABLE TABLE_ID=\"5\">"
                                  "<ENTRY DSP=\"1\" UI=\"1\" DS=\"1e10\"/><ENTRY DSP=\"2\" UI=\"2\" DS=\"-2147483648\"/>"
                                  "<ENTRY DSP=\"3\" UI=\"3\" DS=\"2147483647\"/></VALUE_TABLE>");
    const SearchCase cases[] = {
        { -2147483648.0, "-2147483648", 2, 2 },
        { 2147483647.0, "2147483647", 3, 3 },
        { 5e9, "5e9", std::nullopt, std::nullopt },
        { -3e9, "-3e9", std::nullopt, std::nullopt },
        { 1e10, "1e10", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
        expectSearch(*table, c);
    EXPECT_EQ(*table->XgetUIStringFromDSPValue(1), "1e10");
}

TEST(GenericValueTableFile, DisplayTextsWithMarkupCharactersReadBackAsTheyWere)
{
    // A quote in a display text would end the attribute, a "<" or "&" make the file unreadable.
    const auto table = valueTable("<VALUE_TABLE TABLE_ID=\"6\"><ENTRY DSP=\"4\" UI=\"40\" "
                                  "DS=\"0 &quot;dB&quot; &amp; &lt;max&gt; it&apos;s\"/></VALUE_TABLE>");
    const auto written = writeWith([&](juce::FileOutputStream* stream) { return table->XupdateXML(stream); });
    ASSERT_TRUE(written.ok);
    auto back = element(written.text);
    ASSERT_NE(back, nullptr) << written.text;
    XGenericValueTable reread;
    ASSERT_TRUE(reread.XloadXML(back.get()));
    ASSERT_NE(reread.XgetUIStringFromDSPValue(4), nullptr);
    EXPECT_EQ(*reread.XgetUIStringFromDSPValue(4), "0 \"dB\" & <max> it's");
    int ui = 0;
    EXPECT_TRUE(reread.XgetUIValueFromDSPValue(4, ui));
    EXPECT_EQ(ui, 40);
}

// ---- String tables: editing ----------------------------------------------------------------

std::unique_ptr<XGenericStringToValueTable> stringTable()
{
    auto table = std::make_unique<XGenericStringToValueTable>();
    auto parsed = element("<STRING_TO_INT_TABLE TABLE_ID=\"4\"><ENTRY DSP_STR=\"ON\" DSP_INT=\"1\"/>"
                          "<ENTRY DSP_STR=\"OFF\" DSP_INT=\"0\"/></STRING_TO_INT_TABLE>");
    EXPECT_TRUE(table->XloadXML(parsed.get()));
    return table;
}

/** Both directions of the table agree on every entry named: value to text and text to value. */
void expectEntries(const XGenericStringToValueTable& table, const std::vector<std::pair<int, std::string>>& entries)
{
    EXPECT_EQ(table.XgetIntToStringTable().size(), static_cast<int>(entries.size()));
    for (const auto& entry : entries)
    {
        EXPECT_TRUE(table.XcontainsEntry(entry.first)) << entry.first;
        EXPECT_EQ(table.XgetStringFromInt(entry.first).toStdString(), entry.second);
        EXPECT_EQ(table.XgetIntFromString(entry.second), entry.first) << entry.second;
    }
}

TEST(GenericStringTableEditing, AddRemoveUpdateAndReKeyKeepBothDirectionsInStep)
{
    auto table = stringTable();
    EXPECT_TRUE(table->XcontainsEntry(1));
    EXPECT_FALSE(table->XcontainsEntry(5));

    // A new entry takes its integer's decimal text; neither the integer nor that text may exist.
    EXPECT_TRUE(table->XaddNewTableEntry(5));
    expectEntries(*table, { { 1, "ON" }, { 0, "OFF" }, { 5, "5" } });
    EXPECT_FALSE(table->XaddNewTableEntry(5));
    EXPECT_FALSE(table->XaddNewTableEntry(1));

    // A new text replaces the old one in both directions.
    EXPECT_TRUE(table->XupdateEntry(0, "7"));
    expectEntries(*table, { { 1, "ON" }, { 0, "7" }, { 5, "5" } });
    EXPECT_FALSE(table->XcontainsEntry(7));
    EXPECT_FALSE(table->XaddNewTableEntry(7)) << "its text names 0 already";
    EXPECT_FALSE(table->XupdateEntry(9, "NINE"));
    // A text that names another integer is refused: the text would name two integers and a
    // lookup of it could give either.
    EXPECT_FALSE(table->XupdateEntry(5, "ON"));
    expectEntries(*table, { { 1, "ON" }, { 0, "7" }, { 5, "5" } });

    // The text moves to the new integer; the old one has none afterwards.
    EXPECT_TRUE(table->xreKeyEntry(1, 2));
    expectEntries(*table, { { 2, "ON" }, { 0, "7" }, { 5, "5" } });
    EXPECT_FALSE(table->XcontainsEntry(1));
    EXPECT_EQ(table->XgetStringFromInt(1), "");
    EXPECT_FALSE(table->xreKeyEntry(3, 4)) << "no text to move";
    EXPECT_FALSE(table->xreKeyEntry(2, 0)) << "the new integer has a text";

    EXPECT_TRUE(table->XremoveTableEntry(5));
    EXPECT_FALSE(table->XremoveTableEntry(5));
    expectEntries(*table, { { 2, "ON" }, { 0, "7" } });
    EXPECT_EQ(table->XgetIntFromString("5"), 0);

    // What the editing left is what is written.
    const auto written = writeWith([&](juce::FileOutputStream* stream) { return table->XupdateXML(stream); });
    ASSERT_TRUE(written.ok);
    XGenericStringToValueTable reread;
    auto back = element(written.text);
    ASSERT_TRUE(reread.XloadXML(back.get()));
    expectEntries(reread, { { 2, "ON" }, { 0, "7" } });
}

// ---- Field setters -------------------------------------------------------------------------

std::unique_ptr<XGenericFieldDescription> field(const std::string& attributes)
{
    auto parsed = element("<FIELD " + attributes + "/>");
    auto described = std::make_unique<XGenericFieldDescription>();
    EXPECT_TRUE(described->XloadXML(parsed.get()));
    return described;
}

struct WidthCase
{
    int type;
    bool fixed;
    int width;
};

TEST(GenericFieldSetters, DataTypeGivesItsWidth)
{
    const WidthCase cases[] = {
        { 0, true, 1 },   { 10, true, 1 },  { 14, true, 1 },  { 41, true, 1 },  { 42, true, 1 },
        { 11, true, 2 },  { 15, true, 2 },  { 12, true, 4 },  { 16, true, 4 },  { 19, true, 4 },
        { 40, true, 4 },  { 13, true, 8 },  { 17, true, 8 },  { 18, true, 8 },  { 20, false, -1 },
        { 21, false, -1 }, { 22, false, -1 }, { 30, true, 1 }, { 31, true, 1 },  { 32, true, 1 },
        { 33, true, 1 },  { 34, true, 1 },  { 35, true, 1 },
        // Types without a width of their own leave the field's (fixed 7 here).
        { 1000, true, 7 }, { 50, true, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto f = field("ID=\"0\" FIELD_D_TYPE=\"1000\" WIDTH=\"7\"");
        f->XsetFieldDataType(c.type);
        EXPECT_EQ(f->XgetDataType(), c.type);
        EXPECT_EQ(f->XisFixedWidth(), c.fixed);
        EXPECT_EQ(f->XgetWidth(), c.width);
    }
}

TEST(GenericFieldSetters, ChecksumTypeMakesTheFieldAChecksumOfItsWidth)
{
    // A hard-coded field becomes a checksum: no source, no defined value, the checksum's width.
    auto crc = field("ID=\"2\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" CS_TYPE=\"2\" DEFINED_V=\"5\" VALIDATE=\"TRUE\"");
    ASSERT_TRUE(crc->XisHardCoded());
    crc->XsetFieldDataType(X_FIELD_CHECKSUM);
    EXPECT_EQ(crc->XgetDataType(), X_FIELD_CHECKSUM);
    EXPECT_FALSE(crc->XisHardCoded());
    EXPECT_FALSE(crc->XisValidate());
    EXPECT_EQ(crc->XgetDefinedValueLength(), 0u);
    EXPECT_TRUE(crc->XisFixedWidth());
    EXPECT_EQ(crc->XgetWidth(), 2);

    const struct
    {
        int checksumType;
        int width;
    } cases[] = { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 1 }, { 9, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.checksumType);
        auto f = field("ID=\"0\" FIELD_D_TYPE=\"100\" WIDTH=\"4\"");
        f->XsetCheckSumType(c.checksumType);
        EXPECT_EQ(f->XgetCheckSumType(), c.checksumType);
        EXPECT_TRUE(f->XisFixedWidth());
        EXPECT_EQ(f->XgetWidth(), c.width);
    }
}

TEST(GenericFieldSetters, ANewTypeKeepsTheDefinedValueOnlyWhenItStillFits)
{
    // 200 fits 16 bits and becomes two bytes; it does not fit a signed byte and becomes 0.
    auto wide = field("ID=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" DEFINED_V=\"200\"");
    wide->XsetFieldDataType(X_FIELD_UINT16);
    const juce::uint16 twoHundred = 200;
    EXPECT_EQ(bytesOf(wide->XgetDefinedValue(), wide->XgetDefinedValueLength()), bytesOf(&twoHundred, 2));
    EXPECT_EQ(wide->XgetDefinedValueText(), "200");

    auto narrow = field("ID=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" DEFINED_V=\"200\"");
    narrow->XsetFieldDataType(X_FIELD_INT8);
    EXPECT_EQ(bytesOf(narrow->XgetDefinedValue(), narrow->XgetDefinedValueLength()), std::vector<int>({ 0 }));
    EXPECT_EQ(narrow->XgetDefinedValueText(), "0");
    EXPECT_TRUE(narrow->XisHardCoded());
}

TEST(GenericFieldSetters, TermByteTakesTheWriteTerminatorOnlyWithoutTheReadOne)
{
    const struct
    {
        bool readTerm;
        bool writeTerm;
        bool readAfter;
        bool writeAfter;
    } cases[] = { { true, true, true, false }, { false, true, false, true }, { true, false, true, false },
                  { false, false, false, false } };
    for (const auto& c : cases)
    {
        auto f = field("ID=\"0\" FIELD_D_TYPE=\"30\" WIDTH=\"-1\" WRITE_TERM=\"TRUE\"");
        f->XsetFieldTermByte(0x0D, c.readTerm, c.writeTerm);
        EXPECT_EQ(f->XgetTermByte(), 0x0D);
        EXPECT_EQ(f->XisReadTerm(), c.readAfter) << c.readTerm << c.writeTerm;
        EXPECT_EQ(f->XisWriteTerm(), c.writeAfter) << c.readTerm << c.writeTerm;
    }
}

TEST(GenericFieldSetters, DataSizeBecomesTheFixedWidth)
{
    const struct
    {
        const char* attributes;
        int width;
    } cases[] = {
        { "FIELD_D_TYPE=\"0\" WIDTH=\"-1\" DEFINED_V=\"01 02 ff\"", 3 },
        { "FIELD_D_TYPE=\"30\" WIDTH=\"1\" DEFINED_V=\"HELLO\"", 5 },
        { "FIELD_D_TYPE=\"11\" WIDTH=\"8\" DEFINED_V=\"300\"", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        auto f = field(std::string("ID=\"0\" ") + c.attributes);
        f->XsetDataSizeToFieldWidth();
        EXPECT_TRUE(f->XisFixedWidth());
        EXPECT_EQ(f->XgetWidth(), c.width);
    }
}

TEST(GenericMessageDescriptionList, IdsInListOrderSeparatedByBlanks)
{
    XGenericMessageDescription three, twelve;
    three.XsetMessageID(3);
    twelve.XsetMessageID(12);
    EXPECT_EQ(XGenericMessageDescription::XgetMessageIDStringList({ &three, &twelve }), "3 12");
    EXPECT_EQ(XGenericMessageDescription::XgetMessageIDStringList({ &twelve, &three, &twelve }), "12 3 12");
    EXPECT_EQ(XGenericMessageDescription::XgetMessageIDStringList({}), "");
}

// ---- Processing proxies --------------------------------------------------------------------

std::unique_ptr<XGenericProxyParamDescription> proxy(const std::string& children, const char* keyFields = "3 -1 5")
{
    auto parsed = element(std::string("<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"") + keyFields + "\" VALUE_FIELD=\"1\">"
                          + children + "</PROCESS_PROXY>");
    auto described = std::make_unique<XGenericProxyParamDescription>();
    EXPECT_TRUE(described->XloadXML(parsed.get()));
    return described;
}

std::string hardCoded(int number, int type, const char* value)
{
    return "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"" + std::to_string(number) + "\" FIELD_D_TYPE=\"" + std::to_string(type)
           + "\" HARDCODED_VALUE=\"" + value + "\"/>";
}

std::vector<int> numbersOf(const XGenericProxyParamDescription& p)
{
    std::vector<int> numbers;
    for (const auto& value : p.XgetHardCodedValues())
        numbers.push_back(value.paramKeyNumber);
    return numbers;
}

std::vector<int> keyFieldsOf(const XGenericProxyParamDescription& p)
{
    return std::vector<int>(p.XgetKeyFields().begin(), p.XgetKeyFields().end());
}

TEST(GenericProxyEditing, KeyFieldsAreTheNumbersBetweenTheBlanks)
{
    // However many blanks stand between them or around them, the numbers are the key fields:
    // an empty token would send key attribute 1 to message field 0.
    const std::pair<const char*, std::vector<int>> cases[] = {
        { "3 -1 5", { 3, -1, 5 } },
        { "3  5", { 3, 5 } },
        { " 3 5", { 3, 5 } },
        { "3 5 ", { 3, 5 } },
        { "3\t-1\n 5", { 3, -1, 5 } },
        { "  ", {} },
    };
    for (const auto& [text, fields] : cases)
    {
        SCOPED_TRACE(text);
        auto parsed = element(std::string("<PROCESS_PROXY ID=\"0\" VALUE_FIELD=\"1\"/>"));
        parsed->setAttribute("KEY_FIELDS", juce::String(text));
        XGenericProxyParamDescription p;
        ASSERT_TRUE(p.XloadXML(parsed.get()));
        EXPECT_EQ(keyFieldsOf(p), fields);
    }
}

TEST(GenericProxyEditing, NewDescriptionFollowsTheProtocolsKeyParameters)
{
    const struct
    {
        int keyParameters;
        std::vector<int> keyFields;
        std::vector<int> hardCodedKept;
    } cases[] = {
        // Shorter: entries cut from the end; fixed values beyond the count go (one numbered as
        // the count itself stays).
        { 2, { 3, -1 }, { 1, 2 } },
        // Longer: new entries -1.
        { 4, { 3, -1, 5, -1 }, { 1, 2, 4 } },
        { 0, {}, { } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keyParameters);
        auto p = proxy(hardCoded(1, 0, "0a") + hardCoded(2, 0, "0b") + hardCoded(4, 0, "0c"));
        juce::OwnedArray<XGenericParameterIDDescription> keys;
        for (int i = 0; i < c.keyParameters; ++i)
            keys.add(new XGenericParameterIDDescription());
        p->XinitializeNewProxyParamDescription(keys);
        EXPECT_EQ(keyFieldsOf(*p), c.keyFields);
        EXPECT_EQ(numbersOf(*p), c.hardCodedKept);
    }
}

TEST(GenericProxyEditing, FieldNumbersOutsideTheMessageAreReset)
{
    auto p = proxy("", "3 -1 5 0");
    p->XsetFieldNumberForValue(7);
    p->XvalidateMaxFieldNumber({ 0, 1, 3 });
    EXPECT_EQ(p->XgetValueField(), 0);
    EXPECT_EQ(keyFieldsOf(*p), std::vector<int>({ 3, -1, -1, 0 }));

    p->XsetFieldNumberForValue(1);
    p->XvalidateMaxFieldNumber({ 0, 1, 3 });
    EXPECT_EQ(p->XgetValueField(), 1);
}

TEST(GenericProxyEditing, ParameterTypesMapToTheFieldTypesThatCarryThem)
{
    const std::pair<int, int> cases[] = {
        { X_BINARY, X_FIELD_BINARY }, { X_BOOL, X_FIELD_BINARY },   { X_UINT8, X_FIELD_UINT8 },
        { X_UINT16, X_FIELD_UINT16 }, { X_UINT32, X_FIELD_UINT32 }, { X_UINT64, X_FIELD_UINT64 },
        { X_INT8, X_FIELD_INT8 },     { X_INT16, X_FIELD_INT16 },   { X_INT32, X_FIELD_INT32 },
        { X_INT64, X_FIELD_INT64 },   { X_DOUBLE, X_FIELD_DOUBLE }, { X_STRING, X_FIELD_ASCII },
        { X_FLOAT, X_FIELD_FLOAT },   { X_INVALID, X_FIELD_UNKNOW_TYPE }, { X_PARAM_TYPE_MAX, X_FIELD_UNKNOW_TYPE },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XGenericProxyParamDescription::XconvertParamDataTypeToFieldDataType(c.first), c.second) << c.first;
}

TEST(GenericProxyEditing, FixedValuesAreShownSetReplacedAndCleared)
{
    auto p = proxy(hardCoded(1, 30, "AB") + hardCoded(0, 16, "01 00 00 00"), "-1 -1 5");
    juce::String text;
    int width = 0, type = 0;

    ASSERT_TRUE(p->XgetHCInfoForParam(1, text, width, type));
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(width, 2);
    EXPECT_EQ(type, 30);
    ASSERT_TRUE(p->XgetHCInfoForParam(0, text, width, type));
    EXPECT_EQ(text, "01 00 00 00");
    EXPECT_EQ(width, 4);
    EXPECT_EQ(type, 16);
    EXPECT_FALSE(p->XgetHCInfoForParam(2, text, width, type)) << "a field fills it";
    EXPECT_FALSE(p->XgetHCInfoForParam(3, text, width, type)) << "beyond the key";

    // Setting a fixed value takes the key field away and replaces the number's value.
    EXPECT_TRUE(p->XsetHCInfoForParam(2, "0a 0b", X_FIELD_BINARY));
    EXPECT_EQ(keyFieldsOf(*p), std::vector<int>({ -1, -1, -1 }));
    ASSERT_TRUE(p->XgetHCInfoForParam(2, text, width, type));
    EXPECT_EQ(text, "0a 0b");
    EXPECT_EQ(width, 2);
    EXPECT_TRUE(p->XsetHCInfoForParam(1, "Hall", X_FIELD_ASCII));
    ASSERT_TRUE(p->XgetHCInfoForParam(1, text, width, type));
    EXPECT_EQ(text, "Hall");
    EXPECT_EQ(width, 4);
    EXPECT_EQ(numbersOf(*p), std::vector<int>({ 1, 0, 2 }));
    EXPECT_FALSE(p->XsetHCInfoForParam(3, "01", X_FIELD_BINARY));

    // A field number for a key parameter removes its fixed value; clearing leaves neither.
    EXPECT_TRUE(p->XsetFieldNumberForParam(1, 4));
    EXPECT_EQ(p->XgetFieldNumberForParam(1), 4);
    EXPECT_FALSE(p->XgetHCInfoForParam(1, text, width, type));
    EXPECT_EQ(numbersOf(*p), std::vector<int>({ 0, 2 }));
    EXPECT_FALSE(p->XsetFieldNumberForParam(3, 1));

    EXPECT_TRUE(p->XclearSettingForParam(0));
    EXPECT_TRUE(p->XclearSettingForParam(1));
    EXPECT_EQ(keyFieldsOf(*p), std::vector<int>({ -1, -1, -1 }));
    EXPECT_EQ(numbersOf(*p), std::vector<int>({ 2 }));
    EXPECT_FALSE(p->XclearSettingForParam(3));
    EXPECT_EQ(p->XgetFieldNumberForParam(3), -1);
}

// ---- Key and device parameter descriptions -----------------------------------------------

XGenericParameterIDDescription parameter(int type)
{
    auto parsed = element("<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"" + std::to_string(type) + "\"/>");
    XGenericParameterIDDescription described;
    described.XloadXML(parsed.get());
    return described;
}

TEST(GenericParameterDescription, DefaultTextOfEachType)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "" },  { 1, "00" }, { 2, "0" },   { 3, "0" },  { 4, "0" }, { 5, "0" },    { 6, "0" },  { 7, "0" },
        { 8, "0" }, { 9, "0" },  { 10, "0.0" }, { 11, "0" }, { 12, "" }, { 13, "0.0" }, { 14, "" },  { 99, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        auto description = parameter(c.first);
        EXPECT_EQ(description.XgenerateDefaultValueString(), c.second);
        // An empty default takes the type's default text; any other is kept as given.
        description.XsetupDataValue("");
        EXPECT_EQ(description.XgetDefault(), c.second);
        description.XsetupDataValue("7 x");
        EXPECT_EQ(description.XgetDefault(), "7 x");
    }
}

TEST(GenericParameterDescription, DefaultsAreCheckedByTheirType)
{
    const char* const nonDecimal = "Value contain non-decimal characters.";
    const struct
    {
        int type;
        const char* text;
        const char* error; // empty: valid
    } cases[] = {
        { 1, "0a FF 1", "" },
        { 1, "0x0a", "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"" },
        { 1, "", "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"" },
        { 3, "65535", "" },
        { 3, "65536", "Value cannot be greater than 65536." },
        { 3, "-1", "Value cannot be less than 0." },
        { 3, "1.5", nonDecimal },
        { 5, "18446744073709551615", "" },
        { 5, "-5", "" },
        { 5, "12a", nonDecimal },
        { 5, "", nonDecimal },
        { 7, "-32768", "" },
        { 7, "32767", "" },
        { 7, "-32769", "Value cannot be less than -32768." },
        { 7, "32768", "Value cannot be greater than 32768." },
        { 9, "-9223372036854775808", "" },
        { 9, "1-2", nonDecimal },
        { 10, "-12.5", "" },
        { 10, "1.2.3", "Value contain non-double value characters." },
        { 10, "1e5", "Value contain non-double value characters." },
        { 13, "0.25", "" },
        { 13, "", "Value contain non-double value characters." },
        { 11, "0", "" },
        { 11, "1", "" },
        { 11, "2", "Value should be either be \"0\" or \"1\"." },
        { 11, "true", "Value should be either be \"0\" or \"1\"." },
        { 11, "", "Value cannot be empty string." },
        { 12, "Hall 1", "" },
        { 12, "", "Value cannot be empty string." },
        { 0, "1", "Unknown Data Type." },
        { 14, "1", "Unknown Data Type." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " \"" + c.text + "\"");
        const auto description = parameter(c.type);
        juce::String error = "untouched";
        const bool valid = juce::String(c.error).isEmpty();
        EXPECT_EQ(description.XvalidateDataValue(c.text, error), valid);
        EXPECT_EQ(error, valid ? juce::String("untouched") : juce::String(c.error));
    }
}
} // namespace
