// The parameter file of a compilable module: export, import from a file and from an embedded
// resource, and the factory parameters of a module kind that has them.
#include "../../core/ImageTestSupport.h"
#include "../model/ModelTestSupport.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XLiteral.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <map>

#include <sys/stat.h>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
// The fixture uses these two IDs both for the class rows and for the definitions. A module is made
// through the one and finds its parameters through the other, so the two uses have to agree.
constexpr OrvaneObjectID C_blockID = 7100311;
constexpr OrvaneObjectID C_definedBlockID = 7100312;
// Quotes and an ampersand: the name must come back from the file as it went in.
const std::string C_blockName = "EQ \"Mid\" & Side";

// Both IDs make this class, so the two kinds differ in their definitions alone. Some tests also
// construct it directly, which gives a module with no definition and no current values.
class XTestParameterBlock : public XDSPModuleComponent
{
public:
    void setBands(int bands) { xsetNumberOfFrequencyBand(bands); }
};

/** A module definition of the control-block library, loaded from its XML. */
std::unique_ptr<XObjectDefinition> definitionOf(OrvaneObjectID id, const std::string& name, const std::string& attributes)
{
    // The name goes into an attribute in quotes, and the block's name itself holds quotes and an
    // ampersand, so unescaped it would end the attribute early. The attributes argument is put in
    // as it stands and has to be valid XML already.
    const auto escapedName = XXMLUtility::XconvertTextForXML(juce::String(name)).toStdString();
    const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"" + escapedName + "\" " + attributes
                                + "><IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>"
                                + R"(<DSP_PARAMETER ID="3" NAME="Gain" DUPLICATE_POLICY="CHANNEL" DEFAULT="7"/>
                                     <DSP_PARAMETER ID="4" NAME="Mute" DUPLICATE_POLICY="MODULE" DEFAULT="1"/>
                                     <DSP_PARAMETER ID="5" NAME="Label" DUPLICATE_POLICY="AUX"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    // XloadXML answers the ID it has read, so this one check covers a failed load and a wrong ID
    // alike.
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
    return definition;
}

// Builds the key with the function of the library itself and spares the callers four casts. The
// ints have to lie within 0 to 255, as the casts cut off anything above.
int32_t key(int mt, int c, int a, int p)
{
    return XDSPParameterDescription::XcomputeParamKey(static_cast<unsigned char>(mt), static_cast<unsigned char>(c),
                                                      static_cast<unsigned char>(a), static_cast<unsigned char>(p));
}

/** Every value of a set: key to (value type, value as written). */
std::map<int32_t, std::pair<int, std::string>> snapshot(const XModulePreset& values)
{
    // A sorted copy by key, so two sets compare equal whatever order their maps run in, and it
    // stays as it was when the module changes later. The type is kept beside the text because an
    // integer 1 and the text "1" are written alike.
    std::map<int32_t, std::pair<int, std::string>> all;
    for (XModulePreset::ValueMap::Iterator it(values.XgetValues()); it.next();)
        all[it.getKey()] = { static_cast<int>(it.getValue()->XgetValueType()), it.getValue()->XgetValueText().toStdString() };
    return all;
}

// A coded message is literal 71, the code and a newline. The wording is read from the literals, so
// these tests fix which message appears and not how it is phrased.
std::string coded(const char* code)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(71)).toStdString() + code + "\n";
}

std::string literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id)).toStdString();
}

class ParameterFileTest : public LogCaptureTest
{
protected:
    // The members, and with them the rows, are built before this body runs, so the rows are
    // complete when they are added. The rows have to be in place before block() can make a module.
    ParameterFileTest()
    {
        XregisterCompilableObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    // The factory outlives the fixture, so the rows are taken out again; the next test adds rows
    // with the same two IDs. This body runs before the members go, while the rows still exist.
    ~ParameterFileTest() override { XObjectFactory::XremoveRows(rows); }

    /** Two channels, one output group, no bands: Gain on channels 0 and 1, Mute and Label on 255. */
    std::unique_ptr<XTestParameterBlock> block(OrvaneObjectID id = C_blockID)
    {
        auto made = make<XTestParameterBlock>(id);
        EXPECT_NE(made, nullptr);
        // The group counts are written into an exported file and checked on import. As all the
        // blocks made here share them, any of them can read what another of the same kind
        // exported.
        EXPECT_TRUE(made->XsetNumberOfInGroup(2));
        EXPECT_TRUE(made->XsetNumberOfOutGroup(1));
        return made;
    }

    /** A file exported from a block with distinctive values of every type. */
    std::string exportedText()
    {
        auto source = block();
        // Differs from the default of 7, so a block that shows 0.1 after an import can have it
        // from the file alone. The export also leaves its text in the fixture's file, which the
        // tests then write over or delete.
        EXPECT_TRUE(source->XsetCurrentValue(key(0, 1, 0, 3), 0.1));
        juce::String error;
        EXPECT_TRUE(source->XexportCurrentValueToFile(file, error));
        return readText(file);
    }

    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestParameterBlock>(C_blockID, C_definedBlockID) };
    ScopedDefinition definition { OrvaneDefintionLibraryType_ControlBlock, C_blockID, definitionOf(C_blockID, C_blockName, "") };
    // This kind says that it has factory parameters. The name matters too: the module asks for a
    // resource called after it, FACTORY_Param_xml.
    ScopedDefinition defined { OrvaneDefintionLibraryType_ControlBlock, C_definedBlockID,
                               definitionOf(C_definedBlockID, "FACTORY", "DEFINED_PARAM=\"TRUE\"") };
    // Declared before the file, because members are built in the order of their declaration and
    // the file's path comes from the folder.
    TempFolder folder;
    juce::File file = folder.child("params.xml");
};
} // namespace

TEST_F(ParameterFileTest, AnExportedFileImportsBackEveryValueWithItsType)
{
    auto module = block();
    // Holds a zero byte in the middle and a byte above 127, so a value treated as text that ends
    // at zero or as signed characters would not come back whole.
    juce::MemoryBlock bytes("\x01\xfe\x00\x7f", 4);
    // One value for each type. Gain gets a double on one channel and an integer on the other,
    // which shows that the type travels with the value and is not settled by the parameter.
    const std::pair<int32_t, juce::var> set[] = {
        { key(0, 0, 0, 3), 0.1 },
        { key(0, 1, 0, 3), 123456789 },
        { key(0, 255, 0, 4), true },
        { key(0, 255, 0, 5), "a \"quoted\" <text> & 'more'" },
        { key(0, 255, 0, 6), bytes }, // a key the definition does not make is kept too
    };
    for (const auto& [k, v] : set)
        ASSERT_TRUE(module->XsetCurrentValue(k, v));
    const auto written = snapshot(*module->XgetCurrentValues());

    // A call that succeeds has to leave the message alone. An empty string at the start could not
    // show whether it had been cleared.
    juce::String error("untouched");
    ASSERT_TRUE(module->XexportCurrentValueToFile(file, error));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(folder.child("temp_DSPParameter.xml").exists());

    const std::string text = readText(file);
    EXPECT_THAT(text, HasSubstr("XML_TYPE=\"12\""));
    // The quotes and the ampersand of the name are escaped in the header. The three counts beside
    // it are those that an import compares with the module.
    EXPECT_THAT(text, HasSubstr("\n<DSP_PARAMETER  DSP_DEF_NAME=\"EQ &quot;Mid&quot; &amp; Side\" NUM_IN_GROUP=\"2\" "
                                "NUM_OUT_GROUP=\"1\" NUM_AUX=\"0\">\n<PRESET"));
    EXPECT_THAT(text, HasSubstr("\n</DSP_PARAMETER>\n</ORVANE>"));

    module->XapplyDefaultValueToModule();
    // Makes sure that the defaults really differ from what was exported. Without this, the
    // comparison after the import could pass although nothing had been imported.
    ASSERT_NE(snapshot(*module->XgetCurrentValues()), written);

    ASSERT_TRUE(module->XimportCurrentValueFromFile(file, error)) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(snapshot(*module->XgetCurrentValues()), written);
    EXPECT_EQ(module->XgetCurrentValues()->XgetPresetID(), XModulePreset::C_currentValuesID);
    juce::var value;
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 0, 0, 3), value));
    EXPECT_TRUE(value.isDouble());
    // Compared without tolerance: the text in the file has to carry enough digits to give the very
    // same double again.
    EXPECT_EQ(static_cast<double>(value), 0.1);
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 255, 0, 6), value));
    ASSERT_NE(value.getBinaryData(), nullptr);
    EXPECT_EQ(*value.getBinaryData(), bytes);
}

TEST_F(ParameterFileTest, ARefusedImportAnswersItsMessageAndLeavesTheModuleAsItWas)
{
    const std::string good = exportedText();
    // Changes the first place where the text is found. A text that is not there is reported, as
    // the case would otherwise run with the good file and test nothing.
    const auto edited = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Cuts out the element with the newline before it and its closing tag, so that a copy can be
    // put next to it and the document stays well formed.
    const auto start = good.find("\n<DSP_PARAMETER");
    const auto end = good.find("</DSP_PARAMETER>") + std::string("</DSP_PARAMETER>").size();
    const std::string element = good.substr(start, end - start);
    // Goes on searching behind the text just put in, so a replacement that contains the searched
    // text cannot loop for ever.
    const auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };

    struct Case
    {
        const char* what;
        std::string text; // empty: no file
        std::string message;
    };
    // Literal 291 answers a file that is no parameter file or does not parse; cutting 20
    // characters takes the closing ORVANE tag and part of the one before it. Literal 292 answers a
    // kind or layout that does not match. A missing file and a missing set of current values share
    // DSP0010. In the last case a matching element follows, but the mismatch before it already
    // ends the import.
    const Case cases[] = {
        { "another document type", edited("XML_TYPE=\"12\"", "XML_TYPE=\"4\""), literal(291) },
        { "a file cut short", good.substr(0, good.size() - 20), literal(291) },
        { "no file", "", coded("DSP0010") },
        { "another module kind", edited("DSP_DEF_NAME=\"EQ", "DSP_DEF_NAME=\"EX"), literal(292) },
        { "bands on a module without", edited("NUM_AUX=\"0\"", "NUM_AUX=\"2\""), literal(292) },
        { "another channel count", edited("NUM_IN_GROUP=\"2\"", "NUM_IN_GROUP=\"3\""), literal(292) },
        { "only a preset slot", edited("ID=\"1000\"", "ID=\"3\""), coded("DSP0010") },
        { "another kind first, then a match",
          edited(element, replaceAll(element, "DSP_DEF_NAME=\"EQ", "DSP_DEF_NAME=\"EX") + element), literal(292) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto module = block();
        // 55 is neither the default 7 nor the value in the file, so a module that was reset or
        // partly filled would show.
        ASSERT_TRUE(module->XsetCurrentValue(key(0, 0, 0, 3), 55));
        // The address is kept as well as the contents: a refused import must not even swap in
        // another set with equal values, as others may hold this pointer.
        const auto* values = module->XgetCurrentValues();
        const auto before = snapshot(*values);
        // The export or the case before has left a file here. It has to go, or the case without a
        // file would read the old one.
        file.deleteFile();
        if (! c.text.empty())
        {
            ASSERT_TRUE(writeText(file, c.text));
        }

        juce::String error("before");
        EXPECT_FALSE(module->XimportCurrentValueFromFile(file, error));
        EXPECT_EQ(error.toStdString(), c.message);
        EXPECT_EQ(module->XgetCurrentValues(), values);
        EXPECT_EQ(snapshot(*values), before);
    }
}

// No size limit: an exported file grown beyond 64 MiB imports its values like a small one.
TEST_F(ParameterFileTest, AFileOfAnySizeImportsItsValues)
{
    std::string text = exportedText();
    const auto end = text.find("\n</DSP_PARAMETER>");
    ASSERT_NE(end, std::string::npos);
    // The filler goes behind the set and before the closing tag, so the import has to get past an
    // unknown element of that size to reach the end of the document.
    text.insert(end, blankRunsBeyond64MiB("<NOTE/>"));
    ASSERT_TRUE(writeText(file, text));
    // Proves that the file really is larger than 67108864 bytes; with a shorter filler the test
    // would pass without showing anything about size.
    ASSERT_GT(file.getSize(), juce::int64(64) * 1024 * 1024);

    auto module = block();
    juce::String error("untouched");
    ASSERT_TRUE(module->XimportCurrentValueFromFile(file, error)) << error;
    EXPECT_EQ(error, "untouched");
    juce::var value;
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 1, 0, 3), value));
    EXPECT_EQ(static_cast<double>(value), 0.1);
}

TEST_F(ParameterFileTest, TheFirstCurrentValueSetOfAMatchingElementIsTakenWithEveryValue)
{
    const std::string good = exportedText();
    const auto start = good.find("\n<DSP_PARAMETER");
    const auto end = good.find("</DSP_PARAMETER>") + std::string("</DSP_PARAMETER>").size();
    const std::string element = good.substr(start, end - start);
    const auto presetAt = element.find("\n<PRESET");
    const auto presetEnd = element.find("</PRESET>") + std::string("</PRESET>").size();
    const std::string preset = element.substr(presetAt, presetEnd - presetAt);
    // The same header with the set cut out, so it matches the module in kind and counts but has
    // nothing to import.
    const std::string emptyElement = element.substr(0, presetAt) + element.substr(presetEnd);

    // A matching element without a set in front of the good one.
    {
        // A matching element without a set is passed over and the search goes on, whereas an
        // element of another kind ends it, even with a match behind it.
        ASSERT_TRUE(writeText(file, good.substr(0, start) + emptyElement + element + good.substr(end)));
        auto module = block();
        juce::String error;
        ASSERT_TRUE(module->XimportCurrentValueFromFile(file, error)) << error;
        juce::var value;
        ASSERT_TRUE(module->XgetCurrentValue(key(0, 1, 0, 3), value));
        EXPECT_EQ(value, juce::var(0.1));
    }

    // A binary value whose text is no hexadecimal of even length is taken as the bytes its
    // digits make, with the rest of the set.
    std::string broken = preset;
    // The new value goes in front of the first one, under channel 7. No value of this block lies
    // there, so it cannot clash with a key already in the set.
    broken.replace(broken.find("<DSP_V"), 6, "<DSP_V MT=\"0\" C=\"7\" A=\"0\" P=\"3\" VT=\"4\" V=\"zz\"></DSP_V><DSP_V");
    ASSERT_TRUE(writeText(file, good.substr(0, start) + element.substr(0, presetAt) + broken + element.substr(presetEnd) + good.substr(end)));
    auto module = block();
    juce::String error;
    bool imported = false;
    const auto lines = capturedLog([&] { imported = module->XimportCurrentValueFromFile(file, error); });
    ASSERT_TRUE(imported) << error;
    // The odd text is taken without any line in the log, so nothing but the value itself tells of
    // it.
    EXPECT_TRUE(lines.empty());
    juce::var value;
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 1, 0, 3), value));
    EXPECT_EQ(value, juce::var(0.1));
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 7, 0, 3), value));
    ASSERT_NE(value.getBinaryData(), nullptr);
    // Two characters make one byte. The check stops at the size and leaves the content of the byte
    // open.
    EXPECT_EQ(value.getBinaryData()->getSize(), 1u);
}

TEST_F(ParameterFileTest, AFailedExportAnswersItsCodeAndLeavesTheTargetAsItWas)
{
    // A known content in the target shows whether a failed export has emptied or replaced it.
    ASSERT_TRUE(writeText(file, "old"));
    XTestParameterBlock bare; // no definition, no current values
    juce::String error;
    EXPECT_FALSE(bare.XexportCurrentValueToFile(file, error));
    EXPECT_EQ(error.toStdString(), coded("DSP0009"));
    EXPECT_EQ(readText(file), "old");
    EXPECT_FALSE(folder.child("temp_DSPParameter.xml").exists());

    auto module = block();
    // A folder in the target's place cannot be replaced by the file.
    const juce::File occupied = folder.child("occupied");
    // Creating the file also creates the folder around it. With something inside, the folder
    // cannot simply give way to a file, so the last step of the export has to fail.
    ASSERT_TRUE(occupied.getChildFile("inside").create().wasOk());
    error.clear();
    const auto log = capturedLog([&] { EXPECT_FALSE(module->XexportCurrentValueToFile(occupied, error)); });
    EXPECT_EQ(error.toStdString(), coded("DSP0008"));
    EXPECT_THAT(log, testing::Contains(errorLine("XCompilableComponent::XexportCurrentValueToFile: Error copying temp file")));
    EXPECT_TRUE(occupied.getChildFile("inside").existsAsFile());
    // The work file stays where it was written, in the settings folder, and nothing is left in
    // the user's folder.
    EXPECT_TRUE(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("temp_DSPParameter.xml")).existsAsFile());
    EXPECT_FALSE(folder.child("temp_DSPParameter.xml").exists());
}

TEST_F(ParameterFileTest, AnExportOntoAnotherFileSystemReplacesTheTargetAndLeavesNoWorkFile)
{
    // The shared-memory file system stands for a stick in the user's hand; the work file is
    // written in the settings folder, on the disk.
    const juce::File workFile(XSystemSetting::XgetInstance()->XgetSettingsFilePath("temp_DSPParameter.xml"));
    // The folder has to exist before its device can be asked for below, and no export has run in
    // this test yet to create it.
    ASSERT_TRUE(workFile.getParentDirectory().createDirectory());
    struct stat disk {}, other {};
    // Different device numbers mean different file systems, between which a file cannot be moved
    // by a plain rename. Where there is no second one the test is skipped, as it would show
    // nothing.
    if (::stat(workFile.getParentDirectory().getFullPathName().toRawUTF8(), &disk) != 0 || ::stat("/dev/shm", &other) != 0
        || disk.st_dev == other.st_dev)
        GTEST_SKIP() << "no second file system";
    const juce::File stick = juce::File("/dev/shm").getNonexistentChildFile("dravik-params", "");
    ASSERT_TRUE(stick.createDirectory());
    // The folder lies outside the fixture's TempFolder, so it needs its own removal. A destructor
    // does it even when an ASSERT leaves the test early.
    struct Remove
    {
        juce::File folder;
        ~Remove() { folder.deleteRecursively(); }
    } remove { stick };
    const juce::File target = stick.getChildFile("params.xml");
    ASSERT_TRUE(writeText(target, "old"));

    auto module = block();
    juce::String error;
    ASSERT_TRUE(module->XexportCurrentValueToFile(target, error)) << error;
    EXPECT_THAT(readText(target), testing::HasSubstr("<DSP_PARAMETER"));
    EXPECT_FALSE(workFile.exists());
    EXPECT_FALSE(stick.getChildFile("temp_DSPParameter.xml").exists());
    // A fresh block reads the file back, which shows that it arrived complete and not merely that
    // its beginning is right.
    auto back = block();
    EXPECT_TRUE(back->XimportCurrentValueFromFile(target, error)) << error;
}

TEST_F(ParameterFileTest, AModuleKindWithoutItsEmbeddedParametersKeepsItsDefaults)
{
    auto plain = block();
    juce::String error("before");
    // A resource that does not exist makes the import fail with one line in the log and leaves the
    // message as it was. The line is compared by its beginning, since the parser's own error text
    // follows.
    std::vector<LoggedLine> log = capturedLog([&] { EXPECT_FALSE(plain->XimportCurrentValueFromResource("NoSuch_Param_xml", error)); });
    EXPECT_EQ(error, "before");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0].message,
                testing::StartsWith("XCompilableComponent::XimportCurrentValueFromResource: Cannot Parse XML from resource:"
                                    "NoSuch_Param_xml *** Error : "));

    // Applying defaults asks a kind with factory parameters for its resource, and only such a kind.
    auto module = block(C_definedBlockID);
    // Differs from the default of 7, so the check below can tell that the defaults were applied
    // although the resource was not found.
    ASSERT_TRUE(module->XsetCurrentValue(key(0, 0, 0, 3), 55));
    log = capturedLog([&] { module->XapplyDefaultValueToModule(); });
    ASSERT_EQ(log.size(), 1u);
    // The name of the resource is the definition's name with _Param_xml behind it.
    EXPECT_THAT(log[0].message, HasSubstr("resource:FACTORY_Param_xml *** Error"));
    juce::var value;
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 0, 0, 3), value));
    EXPECT_EQ(value, juce::var(7));

    EXPECT_TRUE(capturedLog([&] { plain->XapplyDefaultValueToModule(); }).empty());
    // So does a new layout.
    log = capturedLog([&] { EXPECT_TRUE(module->XsetNumberOfInGroup(3)); });
    // Looks for the line among others, because setting a new layout may log more than this.
    EXPECT_THAT(log, testing::Contains(testing::Field(&LoggedLine::message, HasSubstr("resource:FACTORY_Param_xml"))));

    // Without current values there is nothing to replace.
    XTestParameterBlock bare;
    // Unlike the failure with current values above, this one does set the message, with the same
    // code as an import that finds no file.
    EXPECT_FALSE(bare.XimportCurrentValueFromResource("NoSuch_Param_xml", error));
    EXPECT_EQ(error.toStdString(), coded("DSP0010"));
}

TEST_F(ParameterFileTest, AnExportCutShortLeavesTheTargetAsItWas)
{
    // The writes go to a buffer; a full disk shows only when it goes out, and the cut file must
    // not replace the target.
    ASSERT_TRUE(writeText(file, "old"));
    auto module = block();
    // 2000 characters take the file well past the limit of 512 bytes set below, whatever the
    // header around them needs.
    ASSERT_TRUE(module->XsetCurrentValue(key(0, 255, 0, 5), juce::String::repeatedString("x", 2000)));
    juce::String error;
    std::vector<LoggedLine> log;
    {
        // The limit ends with this block, before the checks, so that it covers the export and
        // nothing after it.
        FileSizeLimit limit(512);
        log = capturedLog([&] { EXPECT_FALSE(module->XexportCurrentValueToFile(file, error)); });
    }
    EXPECT_EQ(error.toStdString(), coded("DSP0007"));
    // The label is what makes the file too long, but the error is noticed at the footer, when the
    // buffered text goes out. The target must not be replaced before that point.
    EXPECT_THAT(log, testing::Contains(errorLine("XCompilableComponent::XexportCurrentValueToFile: Error writing footer")));
    EXPECT_EQ(readText(file), "old");
}

// A file may put any number of small sets before the current values, each repeating a key: the
// repeats of the whole file share the sixteen lines and one count, where each set told its own.
TEST_F(ParameterFileTest, TheRepeatsOfAKeyInAllTheSetsOfAFileAreToldForTheFirstSixteenAndCountedInOneLine)
{
    const std::string good = exportedText();
    const auto presetAt = good.find("\n<PRESET");
    ASSERT_NE(presetAt, std::string::npos);
    const std::string added = "XModulePreset::XaddValue: Error adding DSP value to preset";

    // As within a single set, sixteen are told and the rest counted, here over the whole file: 4 x
    // 4 leaves none, 1000 x 1 leaves 984 and 20 x 17 leaves 340 - 16 = 324.
    const struct
    {
        int sets;
        int repeatsPerSet;
        const char* count; // the counting line, none when empty
    } cases[] = {
        { 4, 4, "" },
        { 1000, 1, "XCompilableComponent::XimportCurrentValueFromFile: 984 more DSP values of a key already held not added" },
        { 20, 17, "XCompilableComponent::XimportCurrentValueFromFile: 324 more DSP values of a key already held not added" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sets) + " x " + std::to_string(c.repeatsPerSet));
        std::string sets;
        for (int i = 0; i < c.sets; ++i)
        {
            // ID 3 is a slot and not the current values, so the import reads past these sets. The
            // first value in each is new and is held; those after it are the repeats.
            sets += "<PRESET ID=\"3\"><DSP_V P=\"1\"/>";
            for (int r = 0; r < c.repeatsPerSet; ++r)
                sets += "<DSP_V P=\"1\"/>";
            sets += "</PRESET>";
        }
        ASSERT_TRUE(writeText(file, good.substr(0, presetAt) + sets + good.substr(presetAt)));

        auto module = block();
        juce::String error("untouched");
        bool imported = false;
        const auto lines = capturedLog([&] { imported = module->XimportCurrentValueFromFile(file, error); });
        ASSERT_TRUE(imported) << error;
        EXPECT_EQ(error, "untouched");
        // All three cases have at least sixteen repeats, so these lines are expected in each and
        // the counting line alone varies.
        std::vector<LoggedLine> expected(16, errorLine(added));
        if (*c.count != 0)
            expected.push_back(errorLine(c.count));
        EXPECT_EQ(lines, expected);
        juce::var value;
        // The value comes from the set behind all the small ones, so their repeats have neither
        // ended the import nor changed what it takes.
        ASSERT_TRUE(module->XgetCurrentValue(key(0, 1, 0, 3), value));
        EXPECT_EQ(value, juce::var(0.1));
    }

    // A file read after it counts from the start again.
    ASSERT_TRUE(writeText(file, good.substr(0, presetAt) + "<PRESET ID=\"3\"><DSP_V P=\"1\"/><DSP_V P=\"1\"/></PRESET>" + good.substr(presetAt)));
    auto module = block();
    juce::String error;
    // One repeat gives one line and no count. If the count of the file before were still running,
    // the repeat would have been counted and not told.
    EXPECT_EQ(capturedLog([&] { EXPECT_TRUE(module->XimportCurrentValueFromFile(file, error)) << error; }),
              std::vector<LoggedLine> { errorLine(added) });
}
