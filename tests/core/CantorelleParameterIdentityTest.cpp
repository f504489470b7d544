// Identities of controls of HTTP/JSON DSP devices: their request paths, keys, XML form,
// comparisons and copies.
#include "ParameterIdentityTestHelpers.h"

#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gtest/gtest.h>

using namespace dravik::test;
using namespace dravik::test::parameter;

namespace
{
/** The hashes written out, apart from the library's own: h * 101 + c over 64 bits and
    h * 31 + c over 32 bits, from 0. */
juce::int64 hash101(const std::string& text)
{
    juce::uint64 h = 0;
    for (unsigned char c : text)
        h = h * 101 + c;
    return static_cast<juce::int64>(h);
}

int32_t hash31(const std::string& text)
{
    uint32_t h = 0;
    for (unsigned char c : text)
        h = h * 31 + c;
    return static_cast<int32_t>(h);
}

/** A control of the module definition "DSPC" (only the XML form carries a definition name,
    and sameness needs one on both sides). */
XDSPCantorelleParameterID control(int instance, const char* module, const char* handle, int offset)
{
    XDSPCantorelleParameterID id;
    const auto definition = parameter::element("<CANTORELLE_CONTROL MN=\"DSPC\"/>");
    id.XloadDSPParamXMLAttribute(definition.get());
    id.XsetAWInstance(instance);
    id.XsetAWModuleName(module);
    id.XsetAWHandle(handle);
    id.XsetAWOffset(offset);
    id.XregenerateProxyKey();
    return id;
}

TEST(CantorelleParameterIdentity, PathAndKeysFollowTheFourValues)
{
    struct Case
    {
        int instance;
        const char* module;
        const char* handle;
        int offset;
        const char* path;
    };
    const std::vector<Case> cases = {
        { 0, "Gain1", "gain", 2, "/dspcName/0/Gain1/gain/2/1" },
        { 12, "EQ 3", "band/1", -1, "/dspcName/12/EQ 3/band/1/-1/1" }, // texts are not escaped
    };
    EXPECT_EQ(XDSPCantorelleParameterID::XgenerateProtocolTargetString(0, "", "", 0), "/dspcName/0///0/1");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(XDSPCantorelleParameterID::XgenerateProtocolTargetString(c.instance, c.module, c.handle, c.offset), c.path);
        XDSPCantorelleParameterID id;
        id.XsetAWInstance(c.instance);
        id.XsetAWModuleName(c.module);
        id.XsetAWHandle(c.handle);
        id.XsetAWOffset(c.offset);
        EXPECT_EQ(id.XgetProtocolTargetString(), c.path);
        EXPECT_EQ(id.XgenerateParamKey(), hash31(c.path));
        EXPECT_EQ(id.XgenerateProxyKey(), hash101(c.path));
    }
}

TEST(CantorelleParameterIdentity, KeysAreTakenOnceAndRegeneratedOnRequest)
{
    XDSPCantorelleParameterID id;
    EXPECT_EQ(id.XgetProtocolTargetString(), "");
    EXPECT_EQ(id.XgenerateParamKey(), 0); // the hash of the empty path

    id.XsetAWModuleName("Gain1");
    const juce::int64 first = id.XgenerateProxyKey();
    EXPECT_EQ(first, hash101("/dspcName/0/Gain1//0/1"));

    // The setter rebuilds the path but leaves the key to the owner.
    id.XsetAWHandle("gain");
    EXPECT_EQ(id.XgetProtocolTargetString(), "/dspcName/0/Gain1/gain/0/1");
    EXPECT_EQ(id.XgenerateProxyKey(), first);
    EXPECT_EQ(id.XregenerateProxyKey(), hash101("/dspcName/0/Gain1/gain/0/1"));
}

TEST(CantorelleParameterIdentity, EqualValueLeavesAStalePathAlone)
{
    auto element = parameter::element("<CANTORELLE_CONTROL INST=\"3\" MOD=\"Mix\" HANDLE=\"level\" OFFSET=\"4\" MN=\"\"/>");
    ASSERT_NE(element, nullptr);
    XDSPCantorelleParameterID id;
    ASSERT_TRUE(id.XloadDSPParamXMLAttribute(element.get()));
    EXPECT_EQ(id.XgetProtocolTargetString(), ""); // not rebuilt by the reader

    id.XsetAWOffset(4);
    EXPECT_EQ(id.XgetProtocolTargetString(), "");
    id.XsetAWOffset(5);
    EXPECT_EQ(id.XgetProtocolTargetString(), "/dspcName/3/Mix/level/5/1");
    id.XsetAWOffset(4);
    id.XupdateCantorelleControlString();
    EXPECT_EQ(id.XgetProtocolTargetString(), "/dspcName/3/Mix/level/4/1");
}

TEST(CantorelleParameterIdentity, InstanceIsNoPartOfSameness)
{
    auto a = control(0, "Gain1", "gain", 2);
    auto b = control(1, "Gain1", "gain", 2);
    EXPECT_TRUE(a.XisTheSame(&b));
    EXPECT_NE(a.XgetProtocolTargetString(), b.XgetProtocolTargetString());
    EXPECT_NE(a.XgenerateProxyKey(), b.XgenerateProxyKey());

    struct Case
    {
        const char* name;
        XDSPCantorelleParameterID other;
    };
    auto otherDevice = control(0, "Gain1", "gain", 2);
    otherDevice.XsetDevicePhysicalID(77);
    const std::vector<Case> differing = {
        { "module", control(0, "Gain2", "gain", 2) },
        { "handle", control(0, "Gain1", "mute", 2) },
        { "offset", control(0, "Gain1", "gain", 3) },
        { "device", otherDevice },
    };
    for (const auto& c : differing)
        EXPECT_FALSE(a.XisTheSame(&c.other)) << c.name;

    EXPECT_TRUE(a.XisTheSameDevice(&b));
    EXPECT_FALSE(a.XisTheSameDevice(&otherDevice));

    // Without a definition name on both sides nothing is the same module.
    XDSPCantorelleParameterID unnamed, unnamedToo;
    EXPECT_FALSE(unnamed.XisTheSame(&unnamedToo));

    XDSPOrvaneParameterID own;
    EXPECT_FALSE(a.XisTheSame(&own));
    EXPECT_FALSE(a.XisTheSameDevice(&own));
    EXPECT_FALSE(a.XisTheSame(nullptr));
}

TEST(CantorelleParameterIdentity, XmlRoundTripAndOmittedDefaults)
{
    XDSPCantorelleParameterID empty;
    const auto bare = writeWith([&](juce::FileOutputStream* s) { return empty.XupdateDSPParamXMLAttribute(s); });
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.text, " MN=\"\"");

    auto id = control(7, "Gain \"A\" <1>", "gain&mute", -3);
    id.XsetDevicePhysicalID(0x00112233445566ULL);
    id.XsetDeviceProjectPermID(12);
    id.XsetParameterDescriptionName("Main gain");

    const auto written = writeWith([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
    ASSERT_TRUE(written.ok);
    auto element = parameter::element(written.text);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getTagName(), "CANTORELLE_CONTROL");

    XDSPCantorelleParameterID read;
    ASSERT_TRUE(read.XloadDSPParamXMLAttribute(element.get()));
    EXPECT_EQ(read.XgetAWInstance(), 7);
    EXPECT_EQ(read.XgetAWModuleName(), "Gain \"A\" <1>");
    EXPECT_EQ(read.XgetAWHandle(), "gain&mute");
    EXPECT_EQ(read.XgetAWOffset(), -3);
    EXPECT_EQ(read.XgetDevicePhysicalID(), 0x00112233445566ULL);
    EXPECT_EQ(read.XgetDeviceProjectPermID(), 12);
    EXPECT_EQ(read.XgetParameterDescriptionName(), "Main gain");
    EXPECT_TRUE(read.XisTheSame(&id));
    EXPECT_EQ(read.XregenerateProxyKey(), id.XgenerateProxyKey());

    expectFailsOnEveryShortWrite([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
}

TEST(CantorelleParameterIdentity, CopyTakesAllButInstanceAndKey)
{
    auto source = control(5, "Gain1", "gain", 2);
    source.XsetDevicePhysicalID(99);
    source.XsetParameterDescriptionName("copied");

    XDSPCantorelleParameterID copy;
    copy.XsetAWInstance(1);
    copy.XcopyFromIDObject(&source);
    EXPECT_EQ(copy.XgetAWInstance(), 1);
    EXPECT_EQ(copy.XgetAWModuleName(), "Gain1");
    EXPECT_EQ(copy.XgetAWHandle(), "gain");
    EXPECT_EQ(copy.XgetAWOffset(), 2);
    EXPECT_EQ(copy.XgetProtocolTargetString(), source.XgetProtocolTargetString()); // as built, with instance 5
    EXPECT_EQ(copy.XgetDevicePhysicalID(), 99u);
    EXPECT_EQ(copy.XgetParameterDescriptionName(), "copied");
    EXPECT_EQ(copy.XgenerateProxyKey(), hash101("/dspcName/1/Gain1/gain/2/1")); // generated here, not copied

    XDSPOrvaneParameterID own;
    own.XsetParameterDescriptionName("other kind");
    copy.XcopyFromIDObject(&own);
    EXPECT_EQ(copy.XgetParameterDescriptionName(), "other kind");
    EXPECT_EQ(copy.XgetAWModuleName(), "Gain1");
}

TEST(CantorelleParameterIdentity, RawValueShownAsNumber)
{
    EXPECT_EQ(XDSPCantorelleParameterID::XconvertRawValueToDisplayString(-12), "-12");
    EXPECT_EQ(XDSPCantorelleParameterID::XconvertRawValueToDisplayString(0), "0");
}
} // namespace
