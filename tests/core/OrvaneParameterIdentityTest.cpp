// The parameter identity of the system's own DSP and control modules: target strings built
// and parsed, the proxy keys of both families, the DSP_CONTROL element, copies and
// comparisons.
#include "parameter/XDSPOrvaneParameterID.h"

#include "CapturedLog.h"
#include "GuardedBuffer.h"
#include "ParameterIdentityTestHelpers.h"
#include "protocol/XDravikMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace dravik::test;
using namespace dravik::test::parameter;

namespace
{
// A second kind of identity. It shows what copying and comparing do when the argument derives from
// XDSPParameterID but is not an XDSPOrvaneParameterID.
class OtherKindID : public XDSPParameterID
{
};

// The fields a target string is made of; apart from the process type, which picks the tag, they
// stand in target order. The name is UTF-8 and only pointed to, so the characters must outlive
// every Coordinates built on them.
struct Coordinates
{
    XDravikProcessType process;
    const char* name;
    unsigned short modulePermID;
    unsigned char type, channel, aux, param;
};

// Builds a current-family identity that is ready to use. The device type is set last on purpose:
// the coordinate setters only store, and switching to the current family is what builds the target
// string and the proxy key from the fields held at that moment. Set any earlier, it would leave a
// target made from defaults.
XDSPOrvaneParameterID dravikID(const Coordinates& c)
{
    XDSPOrvaneParameterID id;
    id.XsetModuleDefinitionName(juce::String::fromUTF8(c.name));
    id.XsetModulePermID(c.modulePermID);
    id.XsetDSPModType(c.type);
    id.XsetDSPChannelID(c.channel);
    id.XsetDSPAuxID(c.aux);
    id.XsetDSPParamID(c.param);
    id.XsetDravikProcessorType(c.process);
    id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    return id;
}

/** Everything a caller can see of an identity, to tell whether a refused parse changed it. */
struct Snapshot
{
    // The numbers are held as int because an unsigned char written to a stream comes out as a
    // character, which would make failure messages unreadable.
    int dspType, processType;
    std::string name;
    int modulePermID, type, channel, aux, param;
    std::string target;
    // Covers the cached key as well as the fields, so a refused parse that dropped or rebuilt the
    // key is noticed even when the coordinates come out equal.
    juce::int64 proxyKey;

    bool operator==(const Snapshot& o) const
    {
        return dspType == o.dspType && processType == o.processType && name == o.name
               && modulePermID == o.modulePermID && type == o.type && channel == o.channel && aux == o.aux
               && param == o.param && target == o.target && proxyKey == o.proxyKey;
    }
};

// Lets the test framework print a readable identity when two snapshots differ. It has to stay in
// the namespace of Snapshot, because it is found through the type of its argument.
std::ostream& operator<<(std::ostream& os, const Snapshot& s)
{
    return os << s.target << " (" << s.dspType << "," << s.processType << "," << s.name << "," << s.modulePermID
              << "," << s.type << "," << s.channel << "," << s.aux << "," << s.param << ") key " << s.proxyKey;
}

// Takes a non-const reference because XgenerateProxyKey stores the key it makes: an identity
// without a key has one after its first snapshot. Later snapshots then see that kept key, which is
// why tests take one before the call they examine. The values follow the member order of Snapshot.
Snapshot snapshot(XDSPOrvaneParameterID& id)
{
    return { id.XgetDSPDeviceType(), id.XgetDravikProcessorType(), id.XgetModuleDefinitionName().toStdString(),
             id.XgetModulePermID(), id.XgetDSPModType(), id.XgetDSPChannelID(), id.XgetDSPAuxID(),
             id.XgetDSPParamID(), id.XgetProtocolTargetString().toStdString(), id.XgenerateProxyKey() };
}

// Computes the expected key straight from the target bytes with the message codec. A key that
// equals it proves that the identity and the codec agree on one string, which matching an incoming
// segment to its parameter by hash depends on.
juce::int64 codecHash(const std::string& target)
{
    juce::int64 hash = 0;
    XDravikMessage::XdetermineTargetID(target.data(), static_cast<uint32_t>(target.size()), hash);
    return hash;
}

std::string written(XDSPOrvaneParameterID& id)
{
    return writeWith([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); }).text;
}

// The second hex escape ends at the "i", which is no hex digit. A following letter from a to f
// would be swallowed by the escape and change the byte.
const char* const C_utf8Name = "G\xC3\xA4in"; // "Gain" with an a-umlaut
} // namespace

// ---- Building targets ----------------------------------------------------------------------

TEST(OrvaneTargetString, BuiltFromTagNameAndFiveDecimalNumbers)
{
    struct Case
    {
        Coordinates c;
        std::string target;
    };
    // Covers the largest value of each width (65535 for the module perm ID, 255 for the rest) and
    // names that go in unescaped: an empty one leaves two slashes together, "A/B" adds a slash of
    // its own. Process types 7 and -1 have no tag of their own and fall back to "/DSP".
    const Case cases[] = {
        { { DravikProcessType_DSP, "DVKSYS10", 3, 1, 0, 0, 9 }, "/DSP/DVKSYS10/3/1/0/0/9" },
        { { DravikProcessType_DSP, "DVKCPU_0", 1, 7, 255, 0, 0 }, "/DSP/DVKCPU_0/1/7/255/0/0" },
        { { DravikProcessType_Control, "LOGIC", 65535, 255, 255, 255, 255 }, "/CTL/LOGIC/65535/255/255/255/255" },
        { { DravikProcessType_Binary, "", 0, 0, 0, 0, 0 }, "/D_B//0/0/0/0/0" },
        { { static_cast<XDravikProcessType>(7), "A/B", 12, 128, 1, 2, 3 }, "/DSP/A/B/12/128/1/2/3" },
        { { static_cast<XDravikProcessType>(-1), C_utf8Name, 2, 3, 4, 5, 6 }, std::string("/DSP/") + C_utf8Name + "/2/3/4/5/6" },
    };
    for (const auto& c : cases)
    {
        const auto& k = c.c;
        const auto name = juce::String::fromUTF8(k.name);
        EXPECT_EQ(XDSPOrvaneParameterID::XgenerateProtocolTargetString(k.process, name, k.modulePermID, k.type,
                                                                      k.channel, k.aux, k.param)
                      .toStdString(),
                  c.target);
        // The same coordinates go through an identity as well, so the static builder and the
        // string an identity builds for itself cannot drift apart.
        auto id = dravikID(k);
        EXPECT_EQ(id.XgetProtocolTargetString().toStdString(), c.target);
    }
}

TEST(OrvaneTargetString, FollowsTheFieldsOnlyWhenBroughtUpToDate)
{
    // A default identity belongs to the older family, so the coordinates below are stored without
    // any target being built, even when an update is asked for.
    XDSPOrvaneParameterID id;
    id.XsetModuleDefinitionName(juce::String("M"));
    id.XsetModulePermID(1);
    id.XsetDSPModType(2);
    id.XsetDSPChannelID(3);
    id.XsetDSPAuxID(4);
    id.XsetDSPParamID(5);
    id.XupdateOrvaneControlString();
    EXPECT_TRUE(id.XgetProtocolTargetString().isEmpty()) << "the older family has no target strings";

    id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/DSP/M/1/2/3/4/5"));
    const auto firstKey = id.XgenerateProxyKey();
    EXPECT_EQ(firstKey, codecHash("/DSP/M/1/2/3/4/5"));

    // Target string and proxy key are two separate caches. After a coordinate setter both are
    // stale: XupdateOrvaneControlString refreshes the string only, and the key still names channel
    // 3 until XregenerateProxyKey is called.
    id.XsetDSPChannelID(9);
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/DSP/M/1/2/3/4/5")) << "setters only store";
    id.XupdateOrvaneControlString();
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/DSP/M/1/2/9/4/5"));
    EXPECT_EQ(id.XgenerateProxyKey(), firstKey) << "a generated key is kept until regenerated";
    EXPECT_EQ(id.XregenerateProxyKey(), codecHash("/DSP/M/1/2/9/4/5"));

    // Setting the same type still regenerates the key from the current fields.
    id.XsetModuleDefinitionName(juce::String("N"));
    id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    EXPECT_EQ(id.XgenerateProxyKey(), codecHash("/DSP/N/1/2/9/4/5"));

    // Unlike the coordinate setters, a change of process type on a current-family identity takes
    // effect at once: the new tag shows in the target and in the key without a separate update.
    id.XsetDravikProcessorType(DravikProcessType_Binary);
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/D_B/N/1/2/9/4/5"));
    EXPECT_EQ(id.XgenerateProxyKey(), codecHash("/D_B/N/1/2/9/4/5"));
    id.XsetDravikProcessorType(DravikProcessType_Control);
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/CTL/N/1/2/9/4/5"));

    // Back to the older family: the target string is left as it was.
    id.XsetDSPDeviceType(OrvaneDSPType_Pellanor);
    id.XsetDSPParamID(6);
    id.XupdateOrvaneControlString();
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/CTL/N/1/2/9/4/5"));
}

// ---- Parsing targets -----------------------------------------------------------------------

TEST(OrvaneTargetString, ParsesWellFormedTargetsIntoTheirCanonicalForm)
{
    struct Case
    {
        std::string text;
        Coordinates expected;
        std::string canonical;
    };
    // Parsing stores numbers, and the target is rebuilt from them, so "0007" comes back as "7" and
    // "05" as "5". An empty name between two slashes is accepted.
    const Case cases[] = {
        { "/DSP/DVKSYS10/3/1/0/0/9", { DravikProcessType_DSP, "DVKSYS10", 3, 1, 0, 0, 9 }, "/DSP/DVKSYS10/3/1/0/0/9" },
        { "/CTL/X/0007/1/2/3/4", { DravikProcessType_Control, "X", 7, 1, 2, 3, 4 }, "/CTL/X/7/1/2/3/4" },
        { "/D_B/BIN/65535/255/255/255/255", { DravikProcessType_Binary, "BIN", 65535, 255, 255, 255, 255 },
          "/D_B/BIN/65535/255/255/255/255" },
        { "/DSP//3/1/0/0/9", { DravikProcessType_DSP, "", 3, 1, 0, 0, 9 }, "/DSP//3/1/0/0/9" },
        { std::string("/DSP/") + C_utf8Name + "/1/2/3/4/05", { DravikProcessType_DSP, C_utf8Name, 1, 2, 3, 4, 5 },
          std::string("/DSP/") + C_utf8Name + "/1/2/3/4/5" },
    };
    for (const auto& c : cases)
    {
        // The identity starts out filled, so a field the parser forgot to write would keep its old
        // value, such as the name "OLD", and not pass for a parsed one.
        XDSPOrvaneParameterID id = dravikID({ DravikProcessType_Binary, "OLD", 9, 9, 9, 9, 9 });
        // Taken before the parse, this is the key of the "OLD" target. The snapshot after the
        // parse must still hold it, although the fields and the target string are new by then.
        const auto keyBefore = id.XgenerateProxyKey();
        const auto text = juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size()));
        ASSERT_TRUE(id.XdecodeParameterFromControlString(text)) << c.text;
        EXPECT_EQ(snapshot(id), (Snapshot { OrvaneDSPType_Dravik, c.expected.process, c.expected.name,
                                            c.expected.modulePermID, c.expected.type, c.expected.channel,
                                            c.expected.aux, c.expected.param, c.canonical, keyBefore }))
            << "the parser leaves the proxy key to the owner";
        // The key is made from the canonical string and not from the text received, so
        // "/CTL/X/0007/1/2/3/4" and "/CTL/X/7/1/2/3/4" end up with the same key.
        EXPECT_EQ(id.XregenerateProxyKey(), codecHash(c.canonical)) << c.text;
    }
}

TEST(OrvaneTargetString, NumbersThatFitAreTheLeadingIntegerOfTheirField)
{
    // A number is read as atoi reads it, up to the first other character; the field takes it
    // when it fits.
    struct Case
    {
        std::string text;
        Coordinates expected;
        std::string canonical;
    };
    // Declared before the table because one row keeps a pointer to its characters. The length adds
    // up as 5 bytes for "/CTL/", 186 for the name and 10 for "/1/2/3/4/5".
    const std::string longName(186, 'N'); // the whole target is 201 bytes: no limit on length
    // Leading whitespace and a sign are read as part of the number, so " 7" and "+7" give 7 and
    // "-0" gives 0. A field with no digits, such as "" or "x", counts as 0. The last number ends
    // at its first other character: "0x4" gives 0, "255x999" gives 255, and a sixth field is
    // ignored even when it is 300, because the parameter stopped at the slash before it.
    const Case cases[] = {
        { "/DSP/A/65535/255/255/255/255", { DravikProcessType_DSP, "A", 65535, 255, 255, 255, 255 },
          "/DSP/A/65535/255/255/255/255" },
        { "/DSP/A/0/0/0/0/0", { DravikProcessType_DSP, "A", 0, 0, 0, 0, 0 }, "/DSP/A/0/0/0/0/0" },
        { "/DSP/A/000000000065535/0255/1/2/3", { DravikProcessType_DSP, "A", 65535, 255, 1, 2, 3 },
          "/DSP/A/65535/255/1/2/3" },
        { "/DSP/A/-0/1/2/3/4", { DravikProcessType_DSP, "A", 0, 1, 2, 3, 4 }, "/DSP/A/0/1/2/3/4" },
        { "/DSP/A/+7/1/2/3/4", { DravikProcessType_DSP, "A", 7, 1, 2, 3, 4 }, "/DSP/A/7/1/2/3/4" },
        { "/DSP/A/1/2/3/4/5/6", { DravikProcessType_DSP, "A", 1, 2, 3, 4, 5 }, "/DSP/A/1/2/3/4/5" },
        { "/DSP/A/1/2/3/4/5/300", { DravikProcessType_DSP, "A", 1, 2, 3, 4, 5 }, "/DSP/A/1/2/3/4/5" },
        { "/DSP/A//1/2/3/4", { DravikProcessType_DSP, "A", 0, 1, 2, 3, 4 }, "/DSP/A/0/1/2/3/4" },
        { "/DSP/A/x/1/2/3/4", { DravikProcessType_DSP, "A", 0, 1, 2, 3, 4 }, "/DSP/A/0/1/2/3/4" },
        { "/DSP/A/ 7/1/2/3/4", { DravikProcessType_DSP, "A", 7, 1, 2, 3, 4 }, "/DSP/A/7/1/2/3/4" },
        { "/DSP/A/\t\r\n7/1/2/3/4", { DravikProcessType_DSP, "A", 7, 1, 2, 3, 4 }, "/DSP/A/7/1/2/3/4" },
        { "/DSP/A/1/1/2/3/4 ", { DravikProcessType_DSP, "A", 1, 1, 2, 3, 4 }, "/DSP/A/1/1/2/3/4" },
        { "/DSP/A/1/1/2/3/4;", { DravikProcessType_DSP, "A", 1, 1, 2, 3, 4 }, "/DSP/A/1/1/2/3/4" },
        { "/DSP/A/1/1/2/3/0x4", { DravikProcessType_DSP, "A", 1, 1, 2, 3, 0 }, "/DSP/A/1/1/2/3/0" },
        { "/DSP/A/1/1/2/3/255x999", { DravikProcessType_DSP, "A", 1, 1, 2, 3, 255 }, "/DSP/A/1/1/2/3/255" },
        { "/CTL/" + longName + "/1/2/3/4/5", { DravikProcessType_Control, longName.c_str(), 1, 2, 3, 4, 5 },
          "/CTL/" + longName + "/1/2/3/4/5" },
    };
    for (const auto& c : cases)
    {
        XDSPOrvaneParameterID id = dravikID({ DravikProcessType_Binary, "OLD", 9, 9, 9, 9, 9 });
        const auto keyBefore = id.XgenerateProxyKey();
        ASSERT_TRUE(id.XdecodeParameterFromControlString(juce::String(c.text))) << c.text;
        EXPECT_EQ(snapshot(id), (Snapshot { OrvaneDSPType_Dravik, c.expected.process, c.expected.name,
                                            c.expected.modulePermID, c.expected.type, c.expected.channel,
                                            c.expected.aux, c.expected.param, c.canonical, keyBefore }))
            << c.text;
    }
}

TEST(OrvaneTargetString, RefusedTargetsLeaveTheIdentityAsItWas)
{
    // A number that does not fit its field would, cut to the field's width, name another
    // parameter ("300" the channel 44); a target refused half-way would leave the identity
    // holding fields of two targets. Either way the identity keeps the parameter it named.
    const std::vector<std::string> refused = {
        // Too few fields, or no tag.
        "",
        "/DSP",
        "/DSP/",
        "/XYZ/A/1/2/3/4/5",
        "/dsp/A/1/2/3/4/5",
        "DSP/A/1/2/3/4/5/",
        "/CTL/A",                 // no "/" after the name
        "/DSP/A/1",               // no "/" after the module perm ID
        "/DSP/A/1/2",             // nor after the module type
        "/DSP/A/1/2/3",           // nor after the channel
        "/DSP/A/1/2/3/4",         // nor after the aux
        "/DSP/A/1/2/3/4/",        // nothing after the fifth "/"
        // Each field beyond its range.
        "/DSP/A/65536/1/2/3/4",
        "/DSP/A/65537/1/2/3/4",   // would be perm ID 1
        "/DSP/A/99999999999999999999/1/2/3/4",
        "/DSP/A/1/256/3/4/5",     // would be type 0
        "/DSP/A/1/2/300/4/5",     // would be channel 44
        "/DSP/A/1/2/3/4294967552/5", // 2^32 + 256: would be aux 0 read in 32 bits
        "/DSP/A/1/2/3/4/256",
        "/DSP/A/1/2/3/4/1000000000000",
        "/D_B/A/1/2/3/4/300x",
        "/CTL/A/1/2/3/4/ 256",
        // Negative where every field is unsigned.
        "/DSP/A/-1/1/2/3/4",
        "/DSP/A/1/-1/3/4/5",      // would be type 255
        "/DSP/A/1/2/-44/4/5",
        "/DSP/A/1/2/3/-2147483648/5",
        "/CTL/A/1/2/3/4/-5",
        "/DSP/A/1/2/3/4/ -1",
        // A refusal late in the target: everything before it fitted.
        "/CTL/NEW/1/2/3/4/256",
    };
    for (const auto& text : refused)
    {
        // The five numbers differ from one another, so a value written to the wrong field shows up
        // as well as one overwritten by the refused target.
        XDSPOrvaneParameterID id = dravikID({ DravikProcessType_Binary, "KEEP", 11, 12, 13, 14, 15 });
        // The display name is not part of Snapshot, so it is set here and compared on its own
        // after the refusal.
        id.XsetParameterDescriptionName("name");
        const auto before = snapshot(id);
        ASSERT_EQ(before.target, "/D_B/KEEP/11/12/13/14/15");
        EXPECT_FALSE(id.XdecodeParameterFromControlString(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))))
            << text;
        EXPECT_EQ(snapshot(id), before) << text;
        EXPECT_EQ(id.XgetParameterDescriptionName(), juce::String("name"));
        // Nothing stale waits for the next rebuild either.
        id.XupdateOrvaneControlString();
        EXPECT_EQ(id.XgetProtocolTargetString().toStdString(), before.target) << text;
    }
}

// Only a current-family identity takes a target. The text used here is well formed, so the refusal
// comes from the device type alone.
TEST(OrvaneTargetString, OlderFamilyIdentityRefusesEveryTarget)
{
    XDSPOrvaneParameterID id;
    id.XsetModuleDefinitionName(juce::String("P"));
    id.XsetDSPParamID(4);
    const auto before = snapshot(id);
    EXPECT_FALSE(id.XdecodeParameterFromControlString(juce::String("/DSP/DVKSYS10/3/1/0/0/9")));
    EXPECT_EQ(snapshot(id), before);

    // The value 2 is neither family: the older one is 0 and the current one 1. An unknown type is
    // refused like the older family, so the parser accepts one type and does not merely exclude
    // the other.
    id.XsetDSPDeviceType(static_cast<OrvaneDSPType>(2));
    EXPECT_FALSE(id.XdecodeParameterFromControlString(juce::String("/DSP/DVKSYS10/3/1/0/0/9")));
}

TEST(OrvaneTargetString, TargetBytesFromAFrameAreReadWithinTheirLength)
{
    struct Case
    {
        std::string bytes;
        bool accepted;
    };
    // The two rows with a NUL need an explicit length: built from a plain literal, the string
    // would end after 16 bytes as the valid target "/DSP/A/1/2/3/4/5" and be accepted. The row
    // ending in a lone \xC3 would also parse as the number 5 followed by another character, so it
    // is the check of the bytes as UTF-8 that has to refuse it.
    const Case cases[] = {
        { "/DSP/DVKSYS10/3/1/0/0/9", true },
        { "/DSP/" + std::string(186, 'N') + "/1/2/3/4/5", true },
        { std::string("/DSP/A/1/2/3/4/5\0/9", 19), false }, // a NUL inside the target
        { std::string("/DSP/A/1/2/3/4/5\0", 17), false },
        { "/DSP/A/1/2/3/4/5\xC3", false },                 // cut UTF-8 sequence at the very end
        { "/DSP/Ger\xC3\xA4t/1/2/3/4/5", true },           // UTF-8 in the module name
        { "/DSP/\xC0\x80/1/2/3/4/5", false },              // overlong NUL
        { "/DSP/A\xE2\x82/1/2/3/4/5", false },             // cut sequence inside the target
        { "/DSP/\xED\xA0\x80/1/2/3/4/5", false },          // surrogate
        { "/DSP/\xF4\x90\x80\x80/1/2/3/4/5", false },      // above U+10FFFF
    };
    for (const auto& c : cases)
    {
        // The parser gets a pointer and a length and has to stop at that length, because a target
        // taken from a frame need not be followed by a NUL.
        GuardedBuffer guarded(c.bytes);
        XDSPOrvaneParameterID id = dravikID({ DravikProcessType_Control, "KEEP", 1, 1, 1, 1, 1 });
        const auto before = snapshot(id);
        EXPECT_EQ(id.XdecodeParameterFromControlString(reinterpret_cast<const char*>(guarded.data()),
                                                       static_cast<uint32_t>(guarded.size())),
                  c.accepted)
            << c.bytes;
        // The accepted rows are already in canonical form, so the rebuilt target must equal the
        // input byte for byte.
        if (c.accepted)
            EXPECT_EQ(id.XgetProtocolTargetString().toStdString(), c.bytes);
        else
            EXPECT_EQ(snapshot(id), before) << c.bytes;
    }

    XDSPOrvaneParameterID id = dravikID({ DravikProcessType_DSP, "A", 1, 1, 1, 1, 1 });
    // A null pointer is refused whatever the length says, and a length of 0 is refused even though
    // the pointer leads to a well-formed target.
    EXPECT_FALSE(id.XdecodeParameterFromControlString(nullptr, 5));
    EXPECT_FALSE(id.XdecodeParameterFromControlString("/DSP/A/1/2/3/4/5", 0));
}

TEST(OrvaneTargetString, SurvivesAFrameOfTheDravikProtocol)
{
    // The second row picks values that a narrowing step would damage: 513 cut to one byte would
    // come back as 1, and type 200 written as a signed byte would become -56, which the parser
    // refuses.
    for (const auto& c : { Coordinates { DravikProcessType_DSP, "DVKSYS10", 3, 1, 0, 0, 9 },
                           Coordinates { DravikProcessType_Binary, C_utf8Name, 513, 200, 17, 0, 255 } })
    {
        auto sent = dravikID(c);
        XDravikNumericMessage outgoing;
        ASSERT_TRUE(outgoing.XinitializeMessage(DravikCommand_Set));
        ASSERT_EQ(outgoing.XaddNumericSegment(DravikCommand_Set, sent.XgetProtocolTargetString(), 5), 1);
        uint32_t frameLength = 0;
        const char* frame = outgoing.XgetOutgoingMessageBuffer(frameLength);
        // Built with the frame length, so NUL bytes inside the frame do not cut the copy short.
        const std::string bytes(frame, frameLength);

        XDravikNumericMessage incoming;
        GuardedBuffer guarded(bytes);
        ASSERT_TRUE(incoming.XinterpretMessageBuffer(guarded.data(), frameLength));
        const char* target = nullptr;
        const char* data = nullptr;
        uint32_t targetLength = 0, dataLength = 0;
        ASSERT_TRUE(incoming.XinterpretNextSegment(target, targetLength, data, dataLength));

        XDSPOrvaneParameterID received;
        // Has to come before the parse: a default identity is of the older family and would refuse
        // the target.
        received.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        ASSERT_TRUE(received.XdecodeParameterFromControlString(target, targetLength));
        EXPECT_TRUE(received.XisTheSame(&sent));
        juce::int64 hash = 0;
        XDravikMessage::XdetermineTargetID(target, targetLength, hash);
        // The receiver has to regenerate, because parsing does not touch the key. The sender's key
        // already dates from the moment its device type was set. Both must equal the hash the
        // codec takes from the bytes in the frame.
        EXPECT_EQ(received.XregenerateProxyKey(), hash);
        EXPECT_EQ(sent.XgenerateProxyKey(), hash);
    }
}

// ---- Proxy keys ----------------------------------------------------------------------------

TEST(OrvaneProxyKey, CurrentFamilyKeyIsTheCodecHashOfTheTarget)
{
    for (const auto& c : { Coordinates { DravikProcessType_DSP, "DVKSYS10", 3, 1, 0, 0, 9 },
                           Coordinates { DravikProcessType_Control, C_utf8Name, 7, 130, 1, 2, 3 },
                           Coordinates { DravikProcessType_Binary, "", 0, 0, 0, 0, 0 } })
    {
        auto id = dravikID(c);
        const auto target = id.XgetProtocolTargetString().toStdString();
        EXPECT_EQ(id.XgenerateProxyKey(), codecHash(target)) << target;
        EXPECT_NE(id.XgenerateProxyKey(), -1);
    }

    // The display name does not enter the key; every coordinate of the target does.
    auto a = dravikID({ DravikProcessType_DSP, "M", 1, 2, 3, 4, 5 });
    auto b = dravikID({ DravikProcessType_DSP, "M", 1, 2, 3, 4, 5 });
    // The display name and the physical device ID are left out of the target string, so identities
    // that differ only in these share one key. Telling devices apart by proxy key alone is
    // therefore not possible.
    b.XsetParameterDescriptionName("Level");
    b.XsetDevicePhysicalID(77);
    EXPECT_EQ(a.XregenerateProxyKey(), b.XregenerateProxyKey());
    // Each neighbour differs from "/DSP/M/1/2/3/4/5" in a single coordinate, so a coordinate
    // dropped from the key would give two equal keys.
    const Coordinates neighbours[] = {
        { DravikProcessType_Control, "M", 1, 2, 3, 4, 5 }, { DravikProcessType_DSP, "N", 1, 2, 3, 4, 5 },
        { DravikProcessType_DSP, "M", 9, 2, 3, 4, 5 },     { DravikProcessType_DSP, "M", 1, 9, 3, 4, 5 },
        { DravikProcessType_DSP, "M", 1, 2, 9, 4, 5 },     { DravikProcessType_DSP, "M", 1, 2, 3, 9, 5 },
        { DravikProcessType_DSP, "M", 1, 2, 3, 4, 9 },
    };
    for (const auto& n : neighbours)
        EXPECT_NE(dravikID(n).XgenerateProxyKey(), a.XgenerateProxyKey()) << n.name;
}

TEST(OrvaneProxyKey, OlderFamilyKeyIsModuleHashAboveTheSignedParameterKey)
{
    // The module hash is taken over the name followed by the perm ID in decimal, so an empty name
    // with ID 0 hashes "0". The parameter key packs type, channel, aux and param from the high
    // byte down: 1, 0, 0, 9 gives 0x01000009. Type 128 sets the sign bit, so 0x80010203 is added
    // as a negative number and the upper half drops from 0x810 to 0x80F. Treating it as unsigned
    // would change the keys of all modules of type 128 and above.
    struct Case
    {
        std::string name;
        unsigned short modulePermID;
        unsigned char type, channel, aux, param;
        uint64_t key;
    };
    // "A1" hashes to 65 * 31 + 49 = 0x810; "0" to 0x30.
    const Case cases[] = {
        { "A", 1, 1, 0, 0, 9, 0x0000081001000009ull },
        { "A", 1, 128, 1, 2, 3, 0x0000080F80010203ull }, // negative parameter key borrows one
        { "", 0, 0, 0, 0, 0, 0x0000003000000000ull },
    };
    for (const auto& c : cases)
    {
        XDSPOrvaneParameterID id;
        id.XsetModuleDefinitionName(juce::String(c.name));
        id.XsetModulePermID(c.modulePermID);
        id.XsetDSPModType(c.type);
        id.XsetDSPChannelID(c.channel);
        id.XsetDSPAuxID(c.aux);
        id.XsetDSPParamID(c.param);
        // Nothing is cached in a fresh identity, so generating and regenerating have to agree
        // here. They part only once a parameter key has been stored, as shown below.
        EXPECT_EQ(static_cast<uint64_t>(id.XgenerateProxyKey()), c.key) << c.name;
        EXPECT_EQ(static_cast<uint64_t>(id.XregenerateProxyKey()), c.key) << c.name;
    }

    // Generating uses the cached parameter key; regenerating computes it anew.
    XDSPOrvaneParameterID id;
    id.XsetModuleDefinitionName(juce::String("A"));
    id.XsetModulePermID(1);
    id.XsetDSPModType(1);
    id.XsetDSPParamID(9);
    // This call stores the parameter key for parameter 9, before the ID changes to 10.
    ASSERT_EQ(id.XgenerateParamKey(), 0x01000009);
    id.XsetDSPParamID(10);
    // No proxy key exists yet, so the old 9 in the low byte comes from the cached parameter key
    // and not from a cached proxy key. Regenerating renews both, which is why the parameter key
    // reads 0x0100000A afterwards.
    EXPECT_EQ(static_cast<uint64_t>(id.XgenerateProxyKey()), 0x0000081001000009ull);
    EXPECT_EQ(static_cast<uint64_t>(id.XregenerateProxyKey()), 0x000008100100000Aull);
    EXPECT_EQ(id.XgenerateParamKey(), 0x0100000A);
}

// ---- XML -----------------------------------------------------------------------------------

TEST(OrvaneParameterXml, ElementCarriesTypesModuleParameterAndName)
{
    // Process type 7 has no tag of its own. The element keeps the raw number, while the target
    // falls back to "/DSP", so saving does not turn the unknown type into a known one.
    auto id = dravikID({ static_cast<XDravikProcessType>(7), "DVKSYS10", 3, 1, 0, 0, 9 });
    id.XsetDevicePhysicalID(42);
    id.XsetDeviceProjectPermID(2);
    id.XsetParameterDescriptionName("Gain & Mute");
    EXPECT_EQ(written(id), "\n<DSP_CONTROL DVK_PROC_T=\"7\" DSP_TYPE=\"1\" MN=\"DVKSYS10\" MID=\"3\" "
                           "DEVICE_PHYSICAL_ID=\"42\" DEVICE_PERM_ID=\"2\" MT=\"1\" C=\"0\" A=\"0\" P=\"9\" "
                           "DESC_NAME=\"Gain &amp; Mute\">\n</DSP_CONTROL>");
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/DSP/DVKSYS10/3/1/0/0/9"));

    // A default identity shows which attributes are optional: process type, module ID, both device
    // IDs and the display name are left out when zero or empty. DSP type, name, module type,
    // channel, aux and parameter are written even then.
    XDSPOrvaneParameterID plain;
    EXPECT_EQ(written(plain), "\n<DSP_CONTROL DSP_TYPE=\"0\" MN=\"\" MT=\"0\" C=\"0\" A=\"0\" P=\"0\">\n</DSP_CONTROL>");

    // The lambda passes on the writer's own result, so a write that fails at any point has to
    // reach the caller as false.
    expectFailsOnEveryShortWrite([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
}

TEST(OrvaneParameterXml, ReadsBackIntoAnEqualIdentityWithItsTarget)
{
    // The name holds quotes, angle brackets and an ampersand, so it survives only if the writer
    // escapes what the reader unescapes. The perm ID 300 needs more than one byte, and the
    // physical ID below needs more than 32 bits.
    auto id = dravikID({ DravikProcessType_Control, "Mix \"1\" <&>", 300, 9, 1, 2, 3 });
    id.XsetDevicePhysicalID(0x0000A1B2C3D4E5F6ull);
    id.XsetDeviceProjectPermID(5);
    id.XsetParameterDescriptionName("Level");

    const auto e = element(written(id));
    ASSERT_NE(e, nullptr);
    XDSPOrvaneParameterID back;
    ASSERT_TRUE(back.XloadDSPParamXML(e.get()));
    EXPECT_TRUE(back.XisTheSame(&id));
    EXPECT_EQ(back.XgetDevicePhysicalID(), 0x0000A1B2C3D4E5F6ull);
    EXPECT_EQ(back.XgetParameterDescriptionName(), juce::String("Level"));
    EXPECT_EQ(back.XgetProtocolTargetString(), id.XgetProtocolTargetString()) << "the reader builds the target";
    EXPECT_EQ(back.XgenerateProxyKey(), id.XgenerateProxyKey());

    // The older element form.
    const auto legacy = element("<DSP_CONTROL DSP_TYPE=\"1\" MOD_DEF_NAME=\"DVKSYS10\" MOD_ID=\"3\" DEV_ID=\"2\" "
                                "MOD_TYPE=\"1\" CHNL_ID=\"0\" AUX_ID=\"0\" PARAM_ID=\"9\" DEVICE_PHYSICAL_ID=\"8\"/>");
    ASSERT_NE(legacy, nullptr);
    XDSPOrvaneParameterID old;
    ASSERT_TRUE(old.XloadDSPParamXML(legacy.get()));
    EXPECT_EQ(old.XgetProtocolTargetString(), juce::String("/DSP/DVKSYS10/3/1/0/0/9"));
    // In the older form DEV_ID fills the project perm ID, and the physical ID stays 0 although the
    // element carries DEVICE_PHYSICAL_ID="8".
    EXPECT_EQ(old.XgetDevicePhysicalID(), 0u);
    EXPECT_EQ(old.XgetDeviceProjectPermID(), 2);

    // Missing types read as 0: an older-family identity without a target.
    const auto bare = element("<DSP_CONTROL MN=\"X\" MT=\"1\"/>");
    XDSPOrvaneParameterID older;
    ASSERT_TRUE(older.XloadDSPParamXML(bare.get()));
    EXPECT_EQ(older.XgetDSPDeviceType(), OrvaneDSPType_Pellanor);
    EXPECT_EQ(older.XgetDravikProcessorType(), DravikProcessType_DSP);
    EXPECT_TRUE(older.XgetProtocolTargetString().isEmpty());
    // A null element is reported as a failed load, so callers may pass on the result of a failed
    // lookup.
    EXPECT_FALSE(older.XloadDSPParamXML(nullptr));
}

TEST(OrvaneParameterXml, ReloadedProcessTypeChangesTheTargetTag)
{
    // One identity reused for two elements that differ only in the process type: the target
    // must carry the tag of the element read last.
    XDSPOrvaneParameterID id;
    const auto dsp = element("<DSP_CONTROL DSP_TYPE=\"1\" MN=\"X\" MID=\"1\" MT=\"2\" C=\"3\" A=\"4\" P=\"5\"/>");
    const auto ctl = element("<DSP_CONTROL DVK_PROC_T=\"1\" DSP_TYPE=\"1\" MN=\"X\" MID=\"1\" MT=\"2\" C=\"3\" A=\"4\" P=\"5\"/>");
    ASSERT_TRUE(id.XloadDSPParamXML(dsp.get()));
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/DSP/X/1/2/3/4/5"));
    // DSP_TYPE is 1 in both elements. A reader that rebuilt the target only when the DSP type
    // changed would still show "/DSP/X/1/2/3/4/5" after this load.
    ASSERT_TRUE(id.XloadDSPParamXML(ctl.get()));
    EXPECT_EQ(id.XgetProtocolTargetString(), juce::String("/CTL/X/1/2/3/4/5"));
    EXPECT_EQ(id.XregenerateProxyKey(), codecHash("/CTL/X/1/2/3/4/5"));
}

// ---- Copies and comparisons ----------------------------------------------------------------

TEST(OrvaneParameterIdentity, CopyTakesEverythingButTheProxyKey)
{
    auto source = dravikID({ DravikProcessType_Control, "SRC", 4, 5, 6, 7, 8 });
    source.XsetDevicePhysicalID(99);
    source.XsetDeviceProjectPermID(3);
    source.XsetParameterDescriptionName("Source");

    auto copy = dravikID({ DravikProcessType_DSP, "DST", 1, 1, 1, 1, 1 });
    const auto ownKey = copy.XgenerateProxyKey();
    // Afterwards the identity names the source's parameter but keeps the key of
    // "/DSP/DST/1/1/1/1/1". An owner that files identities by key has to regenerate it after
    // copying.
    copy.XcopyFromIDObject(&source);
    EXPECT_TRUE(copy.XisTheSame(&source));
    EXPECT_EQ(copy.XgetDevicePhysicalID(), 99u);
    EXPECT_EQ(copy.XgetParameterDescriptionName(), juce::String("Source"));
    EXPECT_EQ(copy.XgetProtocolTargetString(), juce::String("/CTL/SRC/4/5/6/7/8"));
    EXPECT_EQ(copy.XgenerateProxyKey(), ownKey);
    EXPECT_EQ(copy.XregenerateProxyKey(), source.XgenerateProxyKey());

    // From another kind only the display name comes over.
    OtherKindID other;
    other.XsetParameterDescriptionName("Other");
    copy.XcopyFromIDObject(&other);
    EXPECT_EQ(copy.XgetParameterDescriptionName(), juce::String("Other"));
    EXPECT_EQ(copy.XgetProtocolTargetString(), juce::String("/CTL/SRC/4/5/6/7/8"));
    copy.XcopyFromIDObject(nullptr);
    // Still the same although the display name is now "Other" and the source's is "Source": the
    // comparison ignores display names. It also shows that copying from null changed none of the
    // compared fields.
    EXPECT_TRUE(copy.XisTheSame(&source));
}

TEST(OrvaneParameterIdentity, ComparisonsLookAtTheirOwnCoordinatesOnly)
{
    auto base = dravikID({ DravikProcessType_DSP, "MOD", 4, 1, 2, 3, 4 });
    base.XsetDevicePhysicalID(10);

    struct Case
    {
        XDSPOrvaneParameterID other;
        // The expected answers stand in the order of the calls below. Process type, DSP type,
        // physical device, name, perm ID and module type each break XisTheSame on their own or
        // with others. XisSimilarModuleType turns false only for another name, while
        // XisSimilarModuleParamType also turns false for another module type but accepts another
        // perm ID, channel and aux.
        bool same, similarModule, sameDevice, samePerm, similarParam, channel, aux, param;
    };
    // Takes the identity by value and returns the changed copy, so that a row of the table can be
    // written as a single expression.
    auto withDevice = [](XDSPOrvaneParameterID id, juce::uint64 device) {
        id.XsetDevicePhysicalID(device);
        return id;
    };
    auto withDspType = [](XDSPOrvaneParameterID id, OrvaneDSPType type) {
        id.XsetDSPDeviceType(type);
        return id;
    };
    const Case cases[] = {
        { withDevice(dravikID({ DravikProcessType_DSP, "MOD", 4, 1, 2, 3, 4 }), 10), true, true, true, true, true, true, true, true },
        { withDevice(dravikID({ DravikProcessType_Control, "MOD", 4, 1, 2, 3, 4 }), 10), false, true, true, true, true, true, true, true },
        { withDspType(withDevice(dravikID({ DravikProcessType_DSP, "MOD", 4, 1, 2, 3, 4 }), 10), OrvaneDSPType_Pellanor),
          false, true, true, true, true, true, true, true },
        { withDevice(dravikID({ DravikProcessType_DSP, "MOD", 4, 1, 2, 3, 4 }), 11), false, true, false, true, true, true, true, true },
        { withDevice(dravikID({ DravikProcessType_DSP, "OTHER", 4, 1, 2, 3, 4 }), 10), false, false, true, true, false, true, true, true },
        { withDevice(dravikID({ DravikProcessType_DSP, "MOD", 5, 1, 9, 9, 4 }), 10), false, true, true, false, true, false, false, true },
        { withDevice(dravikID({ DravikProcessType_DSP, "MOD", 4, 2, 2, 3, 4 }), 10), false, true, true, true, false, true, true, true },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ(base.XisTheSame(&c.other), c.same) << i;
        EXPECT_EQ(base.XisSimilarModuleType(&c.other), c.similarModule) << i;
        EXPECT_EQ(base.XisTheSameDevice(&c.other), c.sameDevice) << i;
        EXPECT_EQ(base.XisTheSameModulePermID(&c.other), c.samePerm) << i;
        EXPECT_EQ(base.XisSimilarModuleParamType(&c.other), c.similarParam) << i;
        EXPECT_EQ(base.XisTheSameChannel(&c.other), c.channel) << i;
        EXPECT_EQ(base.XisTheSameAux(&c.other), c.aux) << i;
        EXPECT_EQ(base.XisTheSameParamID(&c.other), c.param) << i;
    }

    // A null identity or one of another kind never matches.
    OtherKindID other;
    // The casts give both entries the same pointer type, without which the type of the braced list
    // could not be deduced.
    for (const XDSPParameterID* o : { static_cast<const XDSPParameterID*>(nullptr), static_cast<const XDSPParameterID*>(&other) })
    {
        EXPECT_FALSE(base.XisTheSame(o));
        EXPECT_FALSE(base.XisSimilarModuleType(o));
        EXPECT_FALSE(base.XisTheSameDevice(o));
        EXPECT_FALSE(base.XisTheSameModulePermID(o));
        EXPECT_FALSE(base.XisSimilarModuleParamType(o));
        EXPECT_FALSE(base.XisTheSameChannel(o));
        EXPECT_FALSE(base.XisTheSameAux(o));
        EXPECT_FALSE(base.XisTheSameParamID(o));
    }
}

TEST(OrvaneParameterIdentity, PushedAndPolledValuesByFamilyAndModuleType)
{
    struct Case
    {
        OrvaneDSPType dspType;
        unsigned char moduleType;
        bool subscribe, broadcast, query;
    };
    // Module type 1 is broadcast in both families and for the unknown type 2 as well, and whatever
    // is not broadcast has to be polled. Subscription is a separate matter: it needs the current
    // family, and module type 9 there is subscribable and polled at once, while module type 2 is
    // only polled.
    const Case cases[] = {
        { OrvaneDSPType_Dravik, 1, true, true, false },
        { OrvaneDSPType_Dravik, 9, true, false, true },
        { OrvaneDSPType_Dravik, 2, false, false, true },
        { OrvaneDSPType_Pellanor, 1, false, true, false },
        { OrvaneDSPType_Pellanor, 9, false, false, true },
        { static_cast<OrvaneDSPType>(2), 1, false, true, false },
    };
    for (const auto& c : cases)
    {
        XDSPOrvaneParameterID id;
        id.XsetDSPModType(c.moduleType);
        id.XsetDSPDeviceType(c.dspType);
        // The casts make the message show numbers; an unsigned char would be printed as a
        // character.
        EXPECT_EQ(id.XsupportUpdateSubscription(), c.subscribe) << int(c.dspType) << "/" << int(c.moduleType);
        EXPECT_EQ(id.XisPeriodicBroadcastFromNetwork(), c.broadcast) << int(c.dspType) << "/" << int(c.moduleType);
        EXPECT_EQ(id.XneedPeriodicQueryFromNetwork(), c.query) << int(c.dspType) << "/" << int(c.moduleType);
    }
}

// Brings in the log capture of its base class, which the tests above do without.
class OrvaneParameterLog : public LogCaptureTest
{
};

TEST_F(OrvaneParameterLog, DumpIsOneErrorLine)
{
    auto id = dravikID({ DravikProcessType_DSP, "DVKSYS10", 3, 1, 0, 0, 9 });
    // The dump prints this ID in decimal: 0x11 times 2^32 is 73014444032, plus 0x22334455, which
    // is 573785173, gives 73588229205. An ID cut to 32 bits would lose the first part.
    id.XsetDevicePhysicalID(0x1122334455ull);
    const auto lines = capturedLog([&] { id.XdumpParameterID(); });
    // Compares the whole list of captured lines, so an extra line or another severity fails the
    // test just as changed text does.
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(
                         "Pellanor DSP Parameter: Protocol Type: 1 Dravik processor type: 0 Protocol Target String: "
                         "/DSP/DVKSYS10/3/1/0/0/9 Physical Device: 73588229205 mod ID:3 ->DVKSYS10 ModType:1 Ch:0 "
                         "Aux:0 Param:9") });
}
