/*
 * Checks attribute prefixes of the identity tables by a round trip: each table of prefix and
 * expected name is written out as one XML element, parsed again, and compared by position. The
 * expected names are spelled out as literals, so changing the name in a prefix constant fails
 * here. Each table stands for one element, and the tables share no state.
 */
#include "identity/XIdentityTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
using Prefix = std::pair<const juce::String*, const char*>;

/** Writes the element the way the parameter-key writers do (prefix, value, closing quote)
    and parses it back. */
std::unique_ptr<juce::XmlElement> written(const std::vector<Prefix>& prefixes)
{
    // The element name has no space after it, so the first prefix must bring its own, as well as
    // the name, equals sign and opening quote; otherwise its name would run into KEY.
    juce::String text = "<KEY";
    // Every attribute gets a different number, so a value that lands under the wrong name shows
    // up: the third prefix is written with 10002.
    int value = 10000;
    for (const auto& prefix : prefixes)
        text << *prefix.first << juce::String(value++) << XDSPParameterIDConstants::C_endQuote;
    text << "/>";
    // Text that is not well formed, for instance after a prefix without its opening quote, gives a
    // null pointer here, which the caller has to check.
    return juce::XmlDocument::parse(text);
}

void expectAttributesInOrder(const std::vector<Prefix>& prefixes)
{
    const auto element = written(prefixes);
    // Both assertions leave this helper at once, which keeps the loop from using a null element or
    // an index past the last attribute. They don't end the calling test, so its later tables are
    // still checked.
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->getNumAttributes(), static_cast<int>(prefixes.size()));

    for (int i = 0; i < static_cast<int>(prefixes.size()); ++i)
    {
        EXPECT_EQ(element->getAttributeName(i), juce::String(prefixes[(size_t) i].second));
        EXPECT_EQ(element->getAttributeValue(i), juce::String(10000 + i));
    }
}
} // namespace

// Stored project files carry these attribute names: each prefix must produce exactly the
// named attribute, and the prefixes of one key must not clash.
TEST(IdentityTables, ThirdPartyKeyAttributes)
{
    using T = XDSP3rdPartyParameterIDConstants;
    // Order matters only in that name and value are matched by index: TCP_KEEP is fourth and must
    // read back as 10003.
    expectAttributesInOrder({
        { &T::C_deviceIPTag, "IP" },
        { &T::C_ipPortTag, "PORT" },
        { &T::C_transportTypeTag, "TRANSPORT" },
        { &T::C_keepTCPConnectionTag, "TCP_KEEP" },
        { &T::C_periodicReadTag, "PERIODIC_READ" },
        { &T::C_checksumTypeTag, "CHECK_SUM" },
        { &T::C_checksumStartTag, "CHECK_SUM_START" },
        { &T::C_checksumLengthTag, "CHECK_SUM_LENGTH" },
        { &T::C_writeEnableTag, "WRITE_ENABLE" },
        { &T::C_readEnableTag, "READ_ENABLE" },
        { &T::C_stringFormatTag, "STRING_FORMAT" },
        { &T::C_valueFormatTag, "VALUE_FORMAT" },
        { &T::C_dspMaxTag, "DSP_MAX" },
        { &T::C_dspMinTag, "DSP_MIN" },
        { &T::C_numOfDecTag, "DSP_DECIMAL" },
        { &T::C_dspUnitTag, "DSP_UNIT" },
        { &T::C_startByteFormatTag, "START_TYPE" },
        { &T::C_startByteRawTag, "START_RAW" },
        { &T::C_endByteFormatTag, "END_TYPE" },
        { &T::C_endByteRawTag, "END_RAW" },
        { &T::C_writeRawTag, "WRITE_RAW" },
        { &T::C_writeValueStartTag, "WRITE_VALUE_START" },
        { &T::C_writeValueLengthTag, "WRITE_VALUE_LENGTH" },
        { &T::C_readRawTag, "READ_RAW" },
        { &T::C_readResultRawTag, "READ_RESULT_RAW" },
        { &T::C_readResultValueStartTag, "READ_RESULT_VALUE_START" },
        { &T::C_readResultValueLengthTag, "READ_RESULT_VALUE_LENGTH" },
        { &XDSPParameterIDConstants::C_paramDescNameTag, "DESC_NAME" },
    });
}

TEST(IdentityTables, GenericProtocolKeyAttributes)
{
    using G = XDSPGenericParameterIDConstants;
    // Names such as IP and DSP_MAX also occur in the third-party table, but come from separate
    // constants, so both need checking.
    expectAttributesInOrder({
        { &G::C_paramIPTag, "IP" },
        { &G::C_paramPeriodicReadTag, "PERIODIC_READ" },
        { &G::C_paramProjectDeviceIDTag, "DEVICE_PERM_ID" },
        { &G::C_paramProtocolIDTag, "PROTOCOL" },
        { &G::C_paramWriteMsgIDTag, "WRITE_MSG_ID" },
        { &G::C_paramWriteReplyMsgIDTag, "WRITE_REPLY_ID" },
        { &G::C_paramReadMsgIDTag, "READ_MSG_ID" },
        { &G::C_paramReadReplyMsgIDTag, "READ_REPLY_ID" },
        { &G::C_paramDSPMaxTag, "DSP_MAX" },
        { &G::C_paramDSPMinTag, "DSP_MIN" },
        { &G::C_paramDSPNumOfDecTag, "DSP_DECIMAL" },
        { &G::C_paramDSPUnitTag, "DSP_UNIT" },
    });
}

TEST(IdentityTables, OtherKeyAttributes)
{
    using C = XDSPCantorelleParameterIDConstants;
    expectAttributesInOrder({
        { &C::C_instanceTag, "INST" },
        { &C::C_moduleNameTag, "MOD" },
        { &C::C_handleNameTag, "HANDLE" },
        { &C::C_offsetTag, "OFFSET" },
    });
    // A separate call starts a new element, with values from 10000 again.
    expectAttributesInOrder({
        { &XDSPOrvaneParameterIDConstants::C_dspPrototypTypeTag, "DSP_TYPE" },
        { &XDSPOrvaneParameterIDConstants::C_dravikProcessTypeTag, "DVK_PROC_T" },
    });
    expectAttributesInOrder({
        { &XDeviceGenericParameterIDConstants::C_attrTypeTag, "T" },
        { &XDeviceGenericParameterIDConstants::C_attrValueTag, "V" },
    });
}
