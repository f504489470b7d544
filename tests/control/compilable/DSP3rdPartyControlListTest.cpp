// Third-party control names of DSP blocks: unique names and the device's limit, the list in the
// block's XML, the records in both families' images, the sorted device-wide list.
#include "DSPBlockTestSupport.h"

#include "identity/XUniqueName.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
using Bytes = std::vector<unsigned char>;

void appendBigEndian(Bytes& bytes, std::int32_t value)
{
    // Highest byte first: 1200 becomes 00 00 04 B0 and -10000 becomes FF FF D8 F0. The change to
    // an unsigned type comes before the shift, which keeps sign bits out of it.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF));
}

/** The 48 bytes every record starts with. */
Bytes recordHead(const std::string& name, unsigned char flags, unsigned char stringType, unsigned char decimals,
                 std::int32_t multiplier, std::int32_t minimum, std::int32_t maximum)
{
    Bytes bytes(name.begin(), name.end());
    // The name field is 33 bytes; then come 3 single bytes and three integers of 4 bytes, which
    // makes 33 + 3 + 12 = 48. Shorter names are filled with zeros.
    bytes.resize(33, 0);
    bytes.insert(bytes.end(), { flags, stringType, decimals });
    appendBigEndian(bytes, multiplier);
    appendBigEndian(bytes, minimum);
    appendBigEndian(bytes, maximum);
    return bytes;
}

Bytes platformRecord(const std::string& name, unsigned char flags, unsigned char stringType, unsigned char decimals,
                     std::int32_t multiplier, std::int32_t minimum, std::int32_t maximum, const std::string& target)
{
    Bytes bytes = recordHead(name, flags, stringType, decimals, multiplier, minimum, maximum);
    bytes.insert(bytes.end(), target.begin(), target.end());
    // The target text has bytes 48 to 111, filled up with zeros. The second resize touches only
    // the new bytes, so the last 16 of the 128 are 0xFF.
    bytes.resize(112, 0);
    bytes.resize(128, 0xFF);
    return bytes;
}

Bytes slice(const unsigned char* buffer, size_t offset, size_t length)
{
    return Bytes(buffer + offset, buffer + offset + length);
}

class DSP3rdPartyControlListTest : public DSPBlockTest
{
protected:
    // The state of one device, shared by its blocks: names holds what is taken, count how many
    // configs exist. Calls that add or remove a config change both.
    XUniqueName names;
    unsigned int count = 0;
};
} // namespace

TEST_F(DSP3rdPartyControlListTest, NamesAreUniqueInTheDeviceIgnoringCaseAndRenamingKeepsTheCount)
{
    auto* first = dspBlock(C_gainBlock, 2, 1);
    auto* second = dspBlock(C_gainBlock, 2, 1);
    EXPECT_FALSE(first->Xhas3rdPartyConfigDefined());
    EXPECT_EQ(first->Xget3rdPartyControlList(), nullptr);

    ASSERT_TRUE(first->Xset3rdPartyConfig(0, 1, 0, 1, "Gain 1", names, count));
    EXPECT_TRUE(first->Xhas3rdPartyConfigDefined());
    EXPECT_TRUE(first->Xhas3rdPartyConfigDefined(0, 1, 0, 1));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(first->XisModified());

    // Another block of the device may not take the name in any case; a free name passes.
    EXPECT_FALSE(second->Xset3rdPartyConfig(0, 0, 0, 1, "GAIN 1", names, count));
    // A refusal leaves no half-made config and does not raise the count, which reaches 2 only with
    // Gain 2.
    EXPECT_FALSE(second->Xhas3rdPartyConfigDefined(0, 0, 0, 1));
    EXPECT_TRUE(second->Xset3rdPartyConfig(0, 0, 0, 1, "Gain 2", names, count));
    EXPECT_EQ(count, 2u);

    // Renaming frees the old name and keeps the count; the same name again changes nothing.
    EXPECT_TRUE(first->Xset3rdPartyConfig(0, 1, 0, 1, "Left", names, count));
    EXPECT_TRUE(first->Xset3rdPartyConfig(0, 1, 0, 1, "Left", names, count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(names.XisNameUsed("Gain 1"));
    // The check also covers renames: gain 2 belongs to the other block, so first stays at Left.
    EXPECT_FALSE(first->Xset3rdPartyConfig(0, 1, 0, 1, "gain 2", names, count));

    juce::String name;
    EXPECT_TRUE(first->Xget3rdPartyConfigName(XDSPParameterDescription::XcomputeParamKey(0, 1, 0, 1), name));
    EXPECT_EQ(name, "Left");
    EXPECT_FALSE(first->Xget3rdPartyConfigName(0, 0, 0, 1, name));
    // name still held Left from the lookup before, so a failed lookup has to clear it.
    EXPECT_TRUE(name.isEmpty());

    // The blocks add to total instead of setting it, 1 + 1 here, so it has to start at 0.
    unsigned int total = 0;
    first->Xcheck3rdPartyControlConfigCount(total);
    second->Xcheck3rdPartyControlConfigCount(total);
    EXPECT_EQ(total, count);
}

TEST_F(DSP3rdPartyControlListTest, TheDeviceLimitDependsOnTheDSPType)
{
    struct Case
    {
        OrvaneDSPType type;
        unsigned int limit;
    } cases[] = { { OrvaneDSPType_Pellanor, 100 }, { OrvaneDSPType_Dravik, 1000 } };

    for (const auto& c : cases)
    {
        XUniqueName deviceNames;
        auto* block = dspBlock(C_gainBlock, 1, 1, c.type);
        // Starting one below the limit fills the device without making the other configs: 99
        // becomes 100 and the next new name is refused; with the other type it is 999 and 1000.
        unsigned int deviceCount = c.limit - 1;
        EXPECT_TRUE(block->Xset3rdPartyConfig(0, 0, 0, 1, "last", deviceNames, deviceCount)) << c.limit;
        EXPECT_EQ(deviceCount, c.limit);
        EXPECT_FALSE(block->Xset3rdPartyConfig(0, 0, 0, 2, "one more", deviceNames, deviceCount)) << c.limit;
        // The name must not stay reserved when the config is refused, or it would be lost to the
        // whole device.
        EXPECT_FALSE(deviceNames.XisNameUsed("one more"));
        EXPECT_EQ(block->Xget3rdPartyControlList()->XgetNumberOfConfig(), 1);
        // Renaming an existing config needs no room.
        EXPECT_TRUE(block->Xset3rdPartyConfig(0, 0, 0, 1, "renamed", deviceNames, deviceCount));
    }
}

TEST_F(DSP3rdPartyControlListTest, RemovingReleasesNamesAndWithoutAListNothingIsRemovedOrMarked)
{
    auto* block = dspBlock(C_gainBlock, 2, 1);
    // Both forms of removal return false when the block has no list, and neither marks the block
    // as modified.
    EXPECT_FALSE(block->Xremove3rdPartyConfig(-1, names, count));
    EXPECT_FALSE(block->Xremove3rdPartyConfig(names, count));
    EXPECT_FALSE(block->XisModified());

    ASSERT_TRUE(block->Xset3rdPartyConfig(0, 0, 0, 1, "a", names, count));
    ASSERT_TRUE(block->Xset3rdPartyConfig(0, 1, 0, 1, "b", names, count));
    ASSERT_TRUE(block->Xset3rdPartyConfig(1, 255, 0, 2, "c", names, count));
    EXPECT_FALSE(block->Xremove3rdPartyConfig(0, 0, 0, 9, names, count));
    EXPECT_TRUE(block->Xremove3rdPartyConfig(0, 0, 0, 1, names, count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(names.XisNameUsed("a"));

    // -1 takes the configs that are left on whatever channel, b on channel 1 and c on the
    // module-wide 255.
    EXPECT_TRUE(block->Xremove3rdPartyConfig(-1, names, count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(names.XisNameUsed("b"));
    EXPECT_FALSE(names.XisNameUsed("c"));
    EXPECT_FALSE(block->Xhas3rdPartyConfigDefined());
}

TEST_F(DSP3rdPartyControlListTest, RecordsAreWrittenByteForByteInBothFamilies)
{
    auto* block = dspBlock(C_gainBlock, 4, 1, OrvaneDSPType_Dravik, 12);
    ASSERT_TRUE(block->Xset3rdPartyConfig(0, 2, 0, 1, "Main Gain", names, count));
    const auto* definition = block->XgetDSPModuleDefinition();
    ASSERT_NE(definition, nullptr);

    // Gain: increment, data type 3, module type 0 (not 1): 2 + 12 + 16; string type 1, two
    // decimals, multiplier 10^2, raw range -10000 to 1200.
    XDSPDravik3rdPartyControlConfig platform;
    ASSERT_TRUE(block->Xwrite3rdPartyControlConfigData(&platform));
    std::uint32_t size = 0;
    const unsigned char* buffer = platform.XgetConfigBuffer(size);
    EXPECT_EQ(platform.XgetNumOfConfig(), 1);
    // The records start after 2 bytes, so the first is 2 to 129 and byte 130 is still unused. The
    // target path ends in module ID 12, module type 0, channel 2, aux 0 and parameter 1.
    EXPECT_EQ(slice(buffer, 2, 128), platformRecord("Main Gain", 30, 1, 2, 100, -10000, 1200, "/DSP/GAIN/12/0/2/0/1"));
    EXPECT_EQ(buffer[130], 0xFF);

    XDSPPellanor3rdPartyControlConfig older;
    ASSERT_TRUE(block->Xget3rdPartyControlList()->XwriteConfigData(12, &older, definition));
    buffer = older.XgetConfigBuffer(size);
    EXPECT_EQ(buffer[0], 1);
    Bytes expected = recordHead("Main Gain", 30, 1, 2, 100, -10000, 1200);
    // In place of the path the older record ends in four integers: module ID, channel, aux and
    // parameter, without the module type. That makes 48 + 16 = 64 bytes, and the records start
    // after a single count byte.
    for (int value : { 12, 2, 0, 1 })
        appendBigEndian(expected, value);
    EXPECT_EQ(slice(buffer, 1, 64), expected);
    EXPECT_EQ(buffer[65], 0xFF);
}

TEST_F(DSP3rdPartyControlListTest, BinaryParametersAreNamedByByteDataTargetsAndModuleType1HasNoFlag16)
{
    auto* block = dspBlock(C_gainBlock, 1, 1, OrvaneDSPType_Dravik, 3);
    // A name of 33 bytes or more fills the field without a terminating zero.
    const std::string longName(40, 'x');
    ASSERT_TRUE(block->Xset3rdPartyConfig(0, 255, 0, 6, longName.c_str(), names, count));
    ASSERT_TRUE(block->Xset3rdPartyConfig(1, 255, 0, 2, "Mute", names, count));

    XDSPDravik3rdPartyControlConfig image;
    ASSERT_TRUE(block->Xwrite3rdPartyControlConfigData(&image));
    ASSERT_EQ(image.XgetNumOfConfig(), 2);
    std::uint32_t size = 0;
    const unsigned char* buffer = image.XgetConfigBuffer(size);
    const Bytes records[] = { slice(buffer, 2, 128), slice(buffer, 130, 128) };
    const Bytes coefficients = platformRecord(std::string(33, 'x'), 16, 0, 0, 1, 0, 1, "/D_B/GAIN/3/0/255/0/6");
    // Mute has module type 1, so its flags are 1 + 4 with no 16, and it keeps the /DSP/ path;
    // parameter 6 has flags 16 and /D_B/ instead.
    const Bytes mute = platformRecord("Mute", 1 + 4, 0, 0, 1, 0, 1, "/DSP/GAIN/3/1/255/0/2");
    // The records are compared in either order, as the test does not fix how the list sorts its
    // configs.
    EXPECT_THAT(records, testing::UnorderedElementsAre(coefficients, mute));
}

TEST_F(DSP3rdPartyControlListTest, AParameterWithoutDefinitionOrAFullImageFailsTheWrite)
{
    auto* block = dspBlock(C_gainBlock, 1, 1);
    // Parameter 99 is not in the definition, yet naming it succeeds; the definition is asked for
    // only when the image is written.
    ASSERT_TRUE(block->Xset3rdPartyConfig(0, 0, 0, 99, "nowhere", names, count));
    XDSPDravik3rdPartyControlConfig image;
    EXPECT_FALSE(block->Xwrite3rdPartyControlConfigData(&image));
    EXPECT_EQ(image.XgetNumOfConfig(), 0);

    // A block without names writes nothing and succeeds.
    auto* other = dspBlock(C_gainBlock, 1, 1);
    EXPECT_TRUE(other->Xwrite3rdPartyControlConfigData(&image));

    // The older image holds 100 records.
    XUniqueName deviceNames;
    unsigned int deviceCount = 0;
    auto* wide = dspBlock(C_gainBlock, 64, 1, OrvaneDSPType_Dravik, 9);
    for (int channel = 0; channel < 64; ++channel)
        ASSERT_TRUE(wide->Xset3rdPartyConfig(0, static_cast<unsigned char>(channel), 0, 1, "g" + juce::String(channel), deviceNames, deviceCount));
    XDSPPellanor3rdPartyControlConfig older;
    ASSERT_TRUE(wide->Xget3rdPartyControlList()->XwriteConfigData(9, &older, wide->XgetDSPModuleDefinition()));
    // The first write put in 64 records. The second adds 36 and then finds the image full, so it
    // fails with a count of 100: records written before the failure stay. capturedLog takes the
    // lines the failure logs, which are not checked here.
    capturedLog([&] { EXPECT_FALSE(wide->Xget3rdPartyControlList()->XwriteConfigData(9, &older, wide->XgetDSPModuleDefinition())); });
    EXPECT_EQ(older.XgetNumOfConfig(), 100);
}

TEST_F(DSP3rdPartyControlListTest, TheListIsWrittenInTheBlockAndReadBackFromTheFirstListOnly)
{
    auto* block = dspBlock(C_gainBlock, 1, 1, OrvaneDSPType_Dravik, 4);
    ASSERT_TRUE(block->Xset3rdPartyConfig(0, 0, 0, 1, "A & B", names, count));
    auto* list = block->Xget3rdPartyControlList();
    const auto written = writtenBy([&](juce::FileOutputStream* s) { return list->XupdateXML(s, true, false, false); });
    ASSERT_TRUE(written.result);
    // The ampersand is escaped, and 1000 is the limit of this DSP type.
    EXPECT_EQ(written.text, "\n<DSP_3RDPARTY_LIST DEF_ID=\"230003\" MAX_CONFIG=\"1000\">"
                            "\n<DSP_3RD_PARTY MT=\"0\" C=\"0\" A=\"0\" P=\"1\" N=\"A &amp; B\"></DSP_3RD_PARTY>"
                            "\n</DSP_3RDPARTY_LIST>");

    const auto block1 = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, true, false, false); });
    // The list is the last child of the block, right before its closing tag.
    EXPECT_THAT(block1.text, testing::HasSubstr(written.text + "\n</COMPONENT>"));

    // Two lists: the first is read, with the legacy attribute names; a repeated key is dropped.
    auto* loaded = dspBlock(C_gainBlock, 1, 1);
    const auto element = parsed(R"(<COMPONENT DEF_ID="5" DSP_TYPE="1" NUM_IN="1" NUM_OUT="1">
        <DSP_3RDPARTY_LIST DEF_ID="230003" MAX_CONFIG="7">
          <DSP_3RD_PARTY MOD_DEF_NAME="GAIN" MOD_TYPE="1" CHNL_ID="255" AUX_ID="0" PARAM_ID="2" N="Mute"/>
          <DSP_3RD_PARTY MT="1" C="255" A="0" P="2" N="Again"/>
          <OTHER/>
        </DSP_3RDPARTY_LIST>
        <DSP_3RDPARTY_LIST DEF_ID="230003"><DSP_3RD_PARTY MT="0" C="0" A="0" P="1" N="Second"/></DSP_3RDPARTY_LIST>
        </COMPONENT>)");
    const auto lines = capturedLog([&] { ASSERT_TRUE(loaded->XloadXML(element.get())); });
    // The entry named Again has the key of Mute, 1/255/0/2, and is dropped with an error line, but
    // the load as a whole succeeds.
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSP3rdPartyControlList::xaddConfig: Error adding 3rd party config to list")));
    ASSERT_NE(loaded->Xget3rdPartyControlList(), nullptr);
    EXPECT_EQ(loaded->Xget3rdPartyControlList()->XgetNumberOfConfig(), 1);
    // The limit comes from the file, 7, not from the DSP type.
    EXPECT_EQ(loaded->Xget3rdPartyControlList()->XgetMaxNumOfConfig(), 7u);
    juce::String name;
    EXPECT_TRUE(loaded->Xget3rdPartyConfigName(1, 255, 0, 2, name));
    EXPECT_EQ(name, "Mute");
    EXPECT_FALSE(loaded->Xhas3rdPartyConfigDefined(0, 0, 0, 1));

    // The device rebuilds its names from what was loaded.
    XUniqueName rebuilt;
    // Loading takes no name checker, so a name read from XML is unknown to the device until this
    // call registers it.
    loaded->Xregenerate3rdPartyControlNameChecker(rebuilt);
    EXPECT_TRUE(rebuilt.XisNameUsed("mute"));
}

TEST_F(DSP3rdPartyControlListTest, TheDeviceListIsSortedByModuleChannelAuxAndParameterAndFilledOnce)
{
    auto* mixer = dspBlock(C_gainBlock, 4, 2, OrvaneDSPType_Dravik, 21);
    auto* aux = dspBlock(C_gainBlock, 4, 2, OrvaneDSPType_Dravik, 22);
    mixer->XsetName("Mixer");
    aux->XsetName("Aux");
    ASSERT_TRUE(mixer->Xset3rdPartyConfig(0, 3, 1, 1, "m3", names, count));
    ASSERT_TRUE(mixer->Xset3rdPartyConfig(0, 1, 0, 9, "m1", names, count));
    ASSERT_TRUE(mixer->Xset3rdPartyConfig(1, 255, 0, 2, "mute", names, count));
    ASSERT_TRUE(aux->Xset3rdPartyConfig(0, 7, 0, 1, "a7", names, count));

    const juce::String device("Device");
    juce::Array<XDSP3rdPartyConfigData*> list;
    int sequence = 0;
    mixer->XfillModule3rdPartyControlConfigList(list, sequence, 2, device);
    aux->XfillModule3rdPartyControlConfigList(list, sequence, 2, device);
    // sequence runs on across the blocks: 3 configs of the mixer and 1 of aux.
    EXPECT_EQ(sequence, 4);

    std::vector<std::string> order;
    for (auto* config : list)
        order.push_back(config->Xget3rdPartyName().toStdString());
    // Filled second and with the higher module ID 22, Aux still comes first, so the order goes by
    // module name. m1 stands before m3 because the channel is compared before the parameter, 1
    // against 3.
    EXPECT_THAT(order, ElementsAre("a7", "m1", "m3", "mute"));

    // The definition does not use aux: aux reads -1. The parameter's data comes from it.
    const auto* gain = list[2];
    // The config was stored with aux 1; -1 is shown in its place.
    EXPECT_EQ(gain->XgetAux(), -1);
    EXPECT_EQ(gain->XgetChannel(), 3);
    EXPECT_EQ(*gain->XgetParameterName(), "Gain");
    EXPECT_EQ(gain->XgetDataType(), 3);
    EXPECT_EQ(gain->XgetMinRaw(), -10000);
    EXPECT_FALSE(gain->XisMainType());
    EXPECT_TRUE(list[3]->XisMainType());
    EXPECT_EQ(list[3]->XgetChannel(), 255);
    EXPECT_EQ(*gain->XgetModuleName(), "Mixer");

    // A later fill numbers again but keeps what it filled.
    mixer->XsetName("Renamed");
    juce::Array<XDSP3rdPartyConfigData*> again;
    int next = 10;
    const juce::String other("Other");
    mixer->XfillModule3rdPartyControlConfigList(again, next, 3, other);
    EXPECT_EQ(next, 13);
    EXPECT_EQ(*again[0]->XgetDeviceName(), "Device");
    EXPECT_EQ(again[0]->XgetDeviceComponentID(), 2);
}

TEST_F(DSP3rdPartyControlListTest, ACloneCopiesTheConfigsIntoTheTargetAndRefusesOtherObjects)
{
    auto* block = dspBlock(C_gainBlock, 2, 1);
    ASSERT_TRUE(block->Xset3rdPartyConfig(0, 1, 0, 1, "x", names, count));
    auto copy = make<XDSPCompilableComponent>(C_gainBlock);
    // The target starts without a list; the clone gives it one of its own, with the limit and the
    // configs.
    block->XobjectClone(copy.get(), false);
    ASSERT_NE(copy->Xget3rdPartyControlList(), nullptr);
    EXPECT_NE(copy->Xget3rdPartyControlList(), block->Xget3rdPartyControlList());
    EXPECT_EQ(copy->Xget3rdPartyControlList()->XgetMaxNumOfConfig(), 1000u);
    EXPECT_TRUE(copy->Xhas3rdPartyConfigDefined(0, 1, 0, 1));

    // A block without names clears the target's list.
    auto* bare = dspBlock(C_gainBlock, 2, 1);
    // The same target is used again, so the list from the first clone is what disappears here.
    bare->XobjectClone(copy.get(), false);
    EXPECT_EQ(copy->Xget3rdPartyControlList(), nullptr);

    auto notAList = make<XModulePreset>(230000);
    // A target of another class gets an error line; the test reads no result from the call, so the
    // log is its one sign of the failure.
    const auto lines = capturedLog([&] { block->Xget3rdPartyControlList()->XobjectClone(notAList.get(), false); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSP3rdPartyControlList::XobjectClone: Invalid object type!")));
}
