// The parameter identity base and its module and parameter descriptions: the 32-bit parameter
// key, the netlist form of module names, the XML attributes in the current and legacy forms,
// and the comparisons.
#include "parameter/XDSPParameterID.h"

#include "GuardedBuffer.h"
#include "ParameterIdentityTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace dravik::test;
using namespace dravik::test::parameter;

namespace
{
/** The base on its own, as a kind that adds nothing. */
class BareParameterID : public XDSPParameterID
{
public:
    // The one override is the XML writer, which passes its tag name to the base's element writer.
    // Everything else asked of this class is answered by the base.
    bool XupdateDSPParamXML(juce::FileOutputStream* stream) override { return xwriteElement(stream, "BARE"); }
};

std::string moduleAttributes(const XDSPModuleDescription& module)
{
    // Returns only the text that reached the stream and drops the writer's result, so tests that
    // care about success call writeWith themselves.
    return writeWith([&](juce::FileOutputStream* s) { return module.XupdateDSPModuleDescriptionXMLAttribute(s); }).text;
}

std::string parameterAttributes(const XDSPParameterDescription& parameter)
{
    return writeWith([&](juce::FileOutputStream* s) { return parameter.XupdateDSPParamDescriptionXMLAttribute(s); }).text;
}

XDSPParameterDescription description(unsigned char type, unsigned char channel, unsigned char aux, unsigned char param)
{
    // The four bytes go in through the setters and no key is asked for, so the first
    // XgenerateParamKey on the result computes it from these bytes.
    XDSPParameterDescription d;
    d.XsetDSPModType(type);
    d.XsetDSPChannelID(channel);
    d.XsetDSPAuxID(aux);
    d.XsetDSPParamID(param);
    return d;
}
} // namespace

// ---- Parameter key -------------------------------------------------------------------------

TEST(ParameterDescription, KeyPacksTheFourBytesMostSignificantFirst)
{
    // The expected key is unsigned so that values with the top bit set can be written as plain
    // hex; it is cast to int32_t where it is compared.
    struct Case
    {
        unsigned char type, channel, aux, param;
        uint32_t key;
    };
    // The type fills bits 24 to 31, the channel 16 to 23, the aux 8 to 15 and the parameter the
    // lowest 8. Type 9, channel 255, aux 0 and parameter 17 give 09 FF 00 11. The row with 254
    // stops just short of the all-255 key, which has a test of its own below.
    const Case cases[] = {
        { 1, 0, 0, 9, 0x01000009u },
        { 128, 1, 2, 3, 0x80010203u }, // type 128 and above: a negative key
        { 9, 255, 0, 17, 0x09FF0011u },
        { 0, 0, 0, 0, 0u },
        { 255, 255, 255, 254, 0xFFFFFFFEu },
    };
    for (const auto& c : cases)
    {
        auto d = description(c.type, c.channel, c.aux, c.param);
        EXPECT_EQ(d.XgenerateParamKey(), static_cast<int32_t>(c.key)) << int(c.type);
        EXPECT_EQ(d.XregenerateParamKey(), static_cast<int32_t>(c.key)) << int(c.type);

        XDSPParameterDescription decoded;
        // Decoding takes the signed key apart again. For 0x80010203 the type must come back as
        // 128, so the sign must not leak into the unpacked byte.
        decoded.XdecodeKeyValueToObject(static_cast<int32_t>(c.key));
        EXPECT_EQ(decoded.XgetDSPModType(), c.type);
        EXPECT_EQ(decoded.XgetDSPChannelID(), c.channel);
        EXPECT_EQ(decoded.XgetDSPAuxID(), c.aux);
        EXPECT_EQ(decoded.XgetDSPParamID(), c.param);
    }
    // Type 128 sets the sign bit, so code that takes keys must not treat a negative one as an
    // error or as missing.
    EXPECT_LT(description(128, 1, 2, 3).XgenerateParamKey(), 0);
}

TEST(ParameterDescription, CachedKeyStaysUntilRegenerated)
{
    auto d = description(3, 1, 0, 4);
    ASSERT_EQ(d.XgenerateParamKey(), 0x03010004);

    // A setter doesn't touch the cached key. After changing a byte, call XregenerateParamKey, or
    // XgenerateParamKey goes on returning the old value, here with channel 1 instead of 7.
    d.XsetDSPChannelID(7);
    EXPECT_EQ(d.XgenerateParamKey(), 0x03010004);
    EXPECT_EQ(d.XregenerateParamKey(), 0x03070004);
    EXPECT_EQ(d.XgenerateParamKey(), 0x03070004);

    // Decoding a key sets the bytes but keeps the cache as well.
    d.XdecodeKeyValueToObject(0x05060708);
    EXPECT_EQ(d.XgenerateParamKey(), 0x03070004);
    EXPECT_EQ(d.XregenerateParamKey(), 0x05060708);

    // A copy takes the bytes, not the cache: the copy computes its own key.
    XDSPParameterDescription copy;
    copy.XcopyFromIDObject(&d);
    // Changing the source after the copy shows that the two share nothing: the copy still answers
    // with parameter 8, not 1.
    d.XsetDSPParamID(1);
    EXPECT_EQ(copy.XgenerateParamKey(), 0x05060708);
    // Copying from null is a no-op and not a reset, so the parameter byte stays 8.
    copy.XcopyFromIDObject(nullptr);
    EXPECT_EQ(copy.XgetDSPParamID(), 8);

    // The all-255 parameter has the "not computed" key itself and keeps answering it.
    auto all = description(255, 255, 255, 255);
    EXPECT_EQ(all.XgenerateParamKey(), -1);
    all.XsetDSPParamID(0);
    EXPECT_EQ(all.XgenerateParamKey(), static_cast<int32_t>(0xFFFFFF00u));
}

// ---- Module names from netlist fields ------------------------------------------------------

TEST(ModuleDescription, ByteNameKeepsAtMostEightBytesUpToTheFirstTerminator)
{
    struct Case
    {
        std::string bytes;
        std::string stored;
    };
    // The explicit lengths keep the embedded NUL bytes, which a plain literal would lose at the
    // first one. The setter sees only a pointer and no length, so it has to find the end itself:
    // the first NUL, the first 0xFF, or eight bytes, whichever comes first.
    const Case cases[] = {
        { std::string("DVKSYS10EXTR\0", 13), "DVKSYS10" },  // 12 bytes: the first 8
        { std::string("DVKCPU_0\0", 9), "DVKCPU_0" },       // exactly 8
        { std::string("ABCDE\xFFGHIJ\0", 11), "ABCDE" },    // 0xFF ends it like a NUL
        { std::string("GAIN\0XYZ", 8), "GAIN" },
        { std::string("\0", 1), "" },
    };
    for (const auto& c : cases)
    {
        XDSPModuleDescription module;
        module.XsetModuleDefinitionName(c.bytes.data());
        EXPECT_EQ(module.XgetModuleDefinitionName().toStdString(), c.stored);
    }

    XDSPModuleDescription module;
    // A name is stored first so that the empty result must come from the null call. The cast is
    // needed to choose the overload for raw bytes over the one taking a juce::String.
    module.XsetModuleDefinitionName(juce::String("OLD"));
    module.XsetModuleDefinitionName(static_cast<const char*>(nullptr));
    EXPECT_TRUE(module.XgetModuleDefinitionName().isEmpty());
}

TEST(ModuleDescription, FullNameFieldIsNotReadPastItsEnd)
{
    // A netlist field of 8 name bytes has no terminator; the byte after it is not ours and
    // here cannot be touched at all.
    GuardedBuffer full(std::string("DVKSYS10"));
    XDSPModuleDescription module;
    module.XsetModuleDefinitionName(reinterpret_cast<const char*>(full.data()));
    EXPECT_EQ(module.XgetModuleDefinitionName(), juce::String("DVKSYS10"));

    // The field ends with the first byte of a two-byte UTF-8 sequence.
    GuardedBuffer cut(std::string("ABCDEFG\xC3"));
    module.XsetModuleDefinitionName(reinterpret_cast<const char*>(cut.data()));
    EXPECT_TRUE(module.XgetModuleDefinitionName().startsWith("ABCDEFG"));
}

// ---- Module description XML ----------------------------------------------------------------

TEST(ModuleDescription, WritesNameAlwaysAndNumbersOnlyWhenSet)
{
    // Zero stands for "not set" in the three numbers, so a new description writes its name alone.
    XDSPModuleDescription module;
    module.XsetModuleDefinitionName(juce::String("DVKSYS10"));
    EXPECT_EQ(moduleAttributes(module), " MN=\"DVKSYS10\"");

    module.XsetModulePermID(3);
    // This value is above the signed 64-bit maximum and must appear as 18446744073709551614. A
    // signed conversion would write -2.
    module.XsetDevicePhysicalID(0xFFFFFFFFFFFFFFFEull);
    module.XsetDeviceProjectPermID(65535);
    EXPECT_EQ(moduleAttributes(module),
              " MN=\"DVKSYS10\" MID=\"3\" DEVICE_PHYSICAL_ID=\"18446744073709551614\" DEVICE_PERM_ID=\"65535\"");

    // Setting a number back to 0 removes its attribute again, so the output depends on the present
    // values and not on which setters were called.
    module.XsetModulePermID(0);
    module.XsetDevicePhysicalID(0x001122334455ull);
    module.XsetDeviceProjectPermID(0);
    EXPECT_EQ(moduleAttributes(module), " MN=\"DVKSYS10\" DEVICE_PHYSICAL_ID=\"73588229205\"");

    // The variant without Attribute in its name also closes the start tag with ">", so nothing
    // more can be added to the element's attributes after it.
    const auto closed = writeWith([&](juce::FileOutputStream* s) { return module.XupdateDSPModuleDescriptionXML(s); });
    EXPECT_TRUE(closed.ok);
    EXPECT_EQ(closed.text, " MN=\"DVKSYS10\" DEVICE_PHYSICAL_ID=\"73588229205\">");
}

TEST(ModuleDescription, ReadsBackWhatItWrote)
{
    XDSPModuleDescription module;
    // A name may come from a network target and hold anything; the file must stay readable.
    module.XsetModuleDefinitionName(juce::String("Mix \"A\" & <B>'"));
    // 40000 doesn't fit a signed 16-bit number, so a reader that went through one would return a
    // negative value.
    module.XsetModulePermID(40000);
    module.XsetDevicePhysicalID(0xFFFFFFFFFFFFFFFEull);
    module.XsetDeviceProjectPermID(12);

    // The writer yields only attributes, each with a leading space, so they are wrapped in an
    // element here. A null result would mean that a special character in the name had broken the
    // XML.
    const auto e = element("<M" + moduleAttributes(module) + "/>");
    ASSERT_NE(e, nullptr);
    XDSPModuleDescription back;
    EXPECT_TRUE(back.XloadDSPModuleDescriptionXML(e.get()));
    EXPECT_EQ(back.XgetModuleDefinitionName(), module.XgetModuleDefinitionName());
    EXPECT_EQ(back.XgetModulePermID(), 40000);
    EXPECT_EQ(back.XgetDevicePhysicalID(), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(back.XgetDeviceProjectPermID(), 12);
    EXPECT_TRUE(back.XisTheSame(&module));
}

TEST(ModuleDescription, ReaderTakesLegacyFormCurrentFormAndDefaults)
{
    struct Case
    {
        const char* xml;
        const char* name;
        unsigned short modulePermID;
        juce::uint64 physicalID;
        unsigned short devicePermID;
    };
    // The legacy name alone decides which set of attributes is read, and the two are never mixed:
    // with an empty MOD_DEF_NAME the MOD_ID of 5 is ignored and MID gives 7. Narrowing keeps the
    // low 16 bits, so 70000 becomes 70000 - 65536 = 4464, -1 becomes 65535 and 65537 becomes 1.
    const Case cases[] = {
        // A non-empty legacy name wins even beside the current attributes; no physical ID then.
        { "<E MOD_DEF_NAME=\"OLD\" MOD_ID=\"5\" DEV_ID=\"6\" MN=\"NEW\" MID=\"7\" DEVICE_PHYSICAL_ID=\"99\" DEVICE_PERM_ID=\"8\"/>",
          "OLD", 5, 0, 6 },
        { "<E MOD_DEF_NAME=\"\" MOD_ID=\"5\" MN=\"NEW\" MID=\"7\" DEVICE_PHYSICAL_ID=\"99\" DEVICE_PERM_ID=\"8\"/>",
          "NEW", 7, 99, 8 },
        { "<E/>", "", 0, 0, 0 },
        // Numbers are cut to their 16 bits.
        { "<E MN=\"X\" MID=\"70000\" DEVICE_PERM_ID=\"-1\"/>", "X", 4464, 0, 65535 },
        { "<E MOD_DEF_NAME=\"L\" MOD_ID=\"65537\"/>", "L", 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto e = element(c.xml);
        ASSERT_NE(e, nullptr);
        XDSPModuleDescription module;
        // Stale values are set beforehand so that the zeros in the table prove something: a
        // missing attribute must overwrite the old number, not leave it.
        module.XsetDevicePhysicalID(1234);
        module.XsetModulePermID(1);
        EXPECT_TRUE(module.XloadDSPModuleDescriptionXMLAttribute(e.get())) << c.xml;
        EXPECT_EQ(module.XgetModuleDefinitionName(), juce::String(c.name)) << c.xml;
        EXPECT_EQ(module.XgetModulePermID(), c.modulePermID) << c.xml;
        EXPECT_EQ(module.XgetDevicePhysicalID(), c.physicalID) << c.xml;
        EXPECT_EQ(module.XgetDeviceProjectPermID(), c.devicePermID) << c.xml;
    }
    XDSPModuleDescription module;
    EXPECT_FALSE(module.XloadDSPModuleDescriptionXMLAttribute(nullptr));
}

TEST(ModuleDescription, WriterStopsAtTheFirstFailedWrite)
{
    XDSPModuleDescription module;
    // All four values are set so that each optional attribute is really written and its write can
    // fail. With a zero among them, that attribute's write would be left out and go untested.
    module.XsetModuleDefinitionName(juce::String("DVKSYS10"));
    module.XsetModulePermID(3);
    module.XsetDevicePhysicalID(42);
    module.XsetDeviceProjectPermID(2);
    expectFailsOnEveryShortWrite([&](juce::FileOutputStream* s) { return module.XupdateDSPModuleDescriptionXML(s); });
    EXPECT_FALSE(module.XupdateDSPModuleDescriptionXML(nullptr));
}

// ---- Parameter description XML -------------------------------------------------------------

TEST(ParameterDescription, WritesAllFourNumbersAndReadsBothForms)
{
    // Unlike the module numbers, these are written even when they are 0, because 0 is an ordinary
    // type, channel, aux or parameter here.
    EXPECT_EQ(parameterAttributes(description(0, 0, 0, 0)), " MT=\"0\" C=\"0\" A=\"0\" P=\"0\"");
    EXPECT_EQ(parameterAttributes(description(200, 1, 255, 9)), " MT=\"200\" C=\"1\" A=\"255\" P=\"9\"");

    struct Case
    {
        const char* xml;
        unsigned char type, channel, aux, param;
    };
    // The choice of form again hangs on a non-empty MOD_DEF_NAME, although the name itself isn't
    // stored here. In the third row it is empty, so MOD_TYPE 4 is ignored and MT gives 1. Values
    // keep their low 8 bits: 300 becomes 300 - 256 = 44 and -1 becomes 255.
    const Case cases[] = {
        { "<E MT=\"200\" C=\"1\" A=\"255\" P=\"9\"/>", 200, 1, 255, 9 },
        { "<E MOD_DEF_NAME=\"X\" MOD_TYPE=\"4\" CHNL_ID=\"5\" AUX_ID=\"6\" PARAM_ID=\"7\" MT=\"1\" C=\"1\" A=\"1\" P=\"1\"/>",
          4, 5, 6, 7 },
        { "<E MOD_DEF_NAME=\"\" MOD_TYPE=\"4\" MT=\"1\"/>", 1, 0, 0, 0 },
        { "<E MT=\"300\" C=\"-1\"/>", 44, 255, 0, 0 },
        { "<E/>", 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto e = element(c.xml);
        ASSERT_NE(e, nullptr);
        // Every byte starts as 9, so a missing attribute that reads as 0 is told apart from a
        // field left alone.
        auto d = description(9, 9, 9, 9);
        // The key 0x09090909 is cached before loading. Since the reader doesn't renew it, an
        // object whose key was already asked for needs XregenerateParamKey after a load.
        const int32_t cached = d.XgenerateParamKey();
        EXPECT_TRUE(d.XloadDSPParamDescriptionXMLAttribute(e.get())) << c.xml;
        EXPECT_EQ(d.XgetDSPModType(), c.type) << c.xml;
        EXPECT_EQ(d.XgetDSPChannelID(), c.channel) << c.xml;
        EXPECT_EQ(d.XgetDSPAuxID(), c.aux) << c.xml;
        EXPECT_EQ(d.XgetDSPParamID(), c.param) << c.xml;
        EXPECT_EQ(d.XgenerateParamKey(), cached) << "the reader leaves the cached key";
    }
    XDSPParameterDescription d;
    EXPECT_FALSE(d.XloadDSPParamDescriptionXMLAttribute(nullptr));
    expectFailsOnEveryShortWrite([&](juce::FileOutputStream* s) { return d.XupdateDSPParamDescriptionXMLAttribute(s); });
}

// ---- Comparisons ---------------------------------------------------------------------------

TEST(ModuleDescription, ComparisonsNeedNamesAndMatchingCoordinates)
{
    // Without names even an object compared with itself is not the same, so XisTheSame can't serve
    // as an identity check on a new description. The device comparison ignores names and matches
    // on the equal default IDs.
    XDSPModuleDescription a, b;
    EXPECT_FALSE(a.XisSimilarModuleType(&b)) << "empty names never match, even each other";
    EXPECT_FALSE(a.XisTheSame(&a));
    EXPECT_TRUE(a.XisTheSameDevice(&b));

    a.XsetModuleDefinitionName(juce::String("DVKSYS10"));
    b.XsetModuleDefinitionName(juce::String("dvksys10"));
    EXPECT_FALSE(a.XisSimilarModuleType(&b)) << "names compare case-sensitively";
    b.XsetModuleDefinitionName(juce::String("DVKSYS10"));
    EXPECT_TRUE(a.XisSimilarModuleType(&b));
    EXPECT_TRUE(a.XisTheSame(&b));

    // From here one coordinate at a time is made to differ and then brought into line, so each
    // comparison is shown to depend on it. XisTheSame needs the name, both device IDs and the
    // module perm ID to agree.
    b.XsetDevicePhysicalID(1);
    EXPECT_FALSE(a.XisTheSameDevice(&b));
    EXPECT_FALSE(a.XisTheSame(&b));
    a.XsetDevicePhysicalID(1);
    a.XsetDeviceProjectPermID(2);
    EXPECT_FALSE(a.XisTheSameDevice(&b)) << "the project perm ID counts too";
    b.XsetDeviceProjectPermID(2);
    b.XsetModulePermID(4);
    // The module perm ID is not part of the device: two modules of one device differ in it, here 0
    // and 4, and still count as being on the same device.
    EXPECT_TRUE(a.XisTheSameDevice(&b));
    EXPECT_FALSE(a.XisTheSameModulePermID(&b));
    EXPECT_FALSE(a.XisTheSame(&b));

    XDSPModuleDescription copy;
    copy.XcopyFromIDObject(&b);
    EXPECT_TRUE(copy.XisTheSame(&b));
    // After the null copy the object still equals b, so null leaves the earlier content alone.
    copy.XcopyFromIDObject(nullptr);
    EXPECT_TRUE(copy.XisTheSame(&b));

    for (auto* other : { &a, &b })
    {
        EXPECT_FALSE(other->XisSimilarModuleType(nullptr));
        EXPECT_FALSE(other->XisTheSameDevice(nullptr));
        EXPECT_FALSE(other->XisTheSameModulePermID(nullptr));
        EXPECT_FALSE(other->XisTheSame(nullptr));
    }
}

TEST(ParameterDescription, ComparisonsAndPushedModuleTypes)
{
    const auto base = description(1, 2, 3, 4);
    struct Case
    {
        XDSPParameterDescription other;
        bool similar, channel, aux, param, same;
    };
    // Similar means equal type and parameter, whatever the channel and aux; the next three flags
    // each look at one byte, and same needs all four. In the second row only channel and aux
    // differ, so the description is similar and has the same parameter, but isn't the same.
    const Case cases[] = {
        { description(1, 2, 3, 4), true, true, true, true, true },
        { description(1, 9, 9, 4), true, false, false, true, false },
        { description(2, 2, 3, 4), false, true, true, true, false },
        { description(1, 2, 3, 5), false, true, true, false, false },
        { description(1, 2, 7, 4), true, true, false, true, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(base.XisSimilarModuleParamType(&c.other), c.similar);
        EXPECT_EQ(base.XisTheSameChannel(&c.other), c.channel);
        EXPECT_EQ(base.XisTheSameAux(&c.other), c.aux);
        EXPECT_EQ(base.XisTheSameParamID(&c.other), c.param);
        EXPECT_EQ(base.XisTheSame(&c.other), c.same);
    }
    EXPECT_FALSE(base.XisSimilarModuleParamType(nullptr));
    EXPECT_FALSE(base.XisTheSameChannel(nullptr));
    EXPECT_FALSE(base.XisTheSameAux(nullptr));
    EXPECT_FALSE(base.XisTheSameParamID(nullptr));
    EXPECT_FALSE(base.XisTheSame(nullptr));

    // All 256 types are tried, so adding another pushed type to the class makes this fail until
    // the condition here is extended.
    for (int type = 0; type < 256; ++type)
        EXPECT_EQ(description(static_cast<unsigned char>(type), 0, 0, 0).XisPeriodicBroadcastFromNetwork(),
                  type == 1 || type == 9)
            << type;
}

// ---- Identity base -------------------------------------------------------------------------

TEST(ParameterIdentityBase, NeutralAnswersOfAKindThatAddsNothing)
{
    BareParameterID id;
    // The base accepts these calls but keeps none of the values, so the getters below still give 0
    // or an empty name. A derived kind has to supply its own storage for whatever it wants to
    // keep.
    id.XsetDevicePhysicalID(5);
    id.XsetModulePermID(5);
    id.XsetModuleDefinitionName(juce::String("X"));
    id.XsetDSPModType(5);
    id.XsetDSPParamID(5);

    // The two keys have different neutral values: -1 for the proxy key and 0 for the parameter
    // key. 0 is also the real key of an all-zero parameter description, so it can't be read as "no
    // key".
    EXPECT_EQ(id.XgenerateProxyKey(), -1);
    EXPECT_EQ(id.XregenerateProxyKey(), -1);
    EXPECT_EQ(id.XgenerateParamKey(), 0);
    EXPECT_EQ(id.XregenerateParamKey(), 0);
    EXPECT_EQ(id.XgetDevicePhysicalID(), 0u);
    EXPECT_EQ(id.XgetModulePermID(), 0);
    EXPECT_TRUE(id.XgetModuleDefinitionName().isEmpty());
    EXPECT_EQ(id.XgetDSPModType(), 0);
    EXPECT_EQ(id.XgetDSPParamID(), 0);
    EXPECT_FALSE(id.XisPeriodicBroadcastFromNetwork());
    // A kind that says nothing about itself is not pushed by the network and therefore has to be
    // queried.
    EXPECT_TRUE(id.XneedPeriodicQueryFromNetwork());

    BareParameterID other;
    // The base compares nothing and answers false, even for the object itself. A derived kind that
    // leaves a comparison out will never match.
    EXPECT_FALSE(id.XisTheSame(&id));
    EXPECT_FALSE(id.XisSimilarModuleType(&other));
    EXPECT_FALSE(id.XisTheSameDevice(&other));
    EXPECT_FALSE(id.XisTheSameChannel(&other));
}

TEST(ParameterIdentityBase, DescriptionNameIsWrittenEscapedAndReadBack)
{
    BareParameterID id;
    // An empty name leaves out the whole DESC_NAME attribute instead of writing an empty one. The
    // element begins with a line break and carries none after its end tag.
    EXPECT_EQ(writeWith([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); }).text, "\n<BARE>\n</BARE>");

    id.XsetParameterDescriptionName("Gain \"L\" & <R>'");
    const auto written = writeWith([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.text, "\n<BARE DESC_NAME=\"Gain &quot;L&quot; &amp; &lt;R&gt;&apos;\">\n</BARE>");

    const auto e = element(written.text);
    ASSERT_NE(e, nullptr);
    BareParameterID back;
    // The old name must be replaced by the one read, so a reader that did nothing would be caught
    // here.
    back.XsetParameterDescriptionName("old");
    EXPECT_TRUE(back.XloadDSPParamXML(e.get()));
    EXPECT_EQ(back.XgetParameterDescriptionName(), id.XgetParameterDescriptionName());

    // A missing name reads as empty.
    const auto bare = element("<BARE/>");
    EXPECT_TRUE(back.XloadDSPParamXML(bare.get()));
    EXPECT_TRUE(back.XgetParameterDescriptionName().isEmpty());
    EXPECT_FALSE(back.XloadDSPParamXML(nullptr));

    // id still has its name, so the attribute's write is among those made to fail, along with the
    // start and end of the element.
    expectFailsOnEveryShortWrite([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
}

TEST(ParameterIdentityBase, CopyTakesTheName)
{
    BareParameterID from;
    from.XsetParameterDescriptionName("Level");
    BareParameterID into;
    into.XcopyFromIDObject(&from);
    EXPECT_EQ(into.XgetParameterDescriptionName(), juce::String("Level"));
    // As with the module and parameter descriptions, a null source changes nothing and the copied
    // name stays.
    into.XcopyFromIDObject(nullptr);
    EXPECT_EQ(into.XgetParameterDescriptionName(), juce::String("Level"));
}
