#include "parameter/XDSPGenericParameterID.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XGenericValueTable.h"

#include <cmath>
#include <limits>

namespace
{
constexpr const char* C_elementTag = "GENERIC_CONTROL";

constexpr juce::int64 C_powersOfTen[] = { 1, 10, 100, 1000, 10000 };

/** floor(number), limited to the int range: a number from a panel may be anything, and a cast
    of one out of range is undefined. */
int xfloorToInt(double number)
{
    const double floored = std::floor(number);
    if (std::isnan(floored))
        return 0;
    return static_cast<int>(juce::jlimit(static_cast<double>(std::numeric_limits<int>::min()),
                                         static_cast<double>(std::numeric_limits<int>::max()), floored));
}

int xclampToInt(juce::int64 value)
{
    return static_cast<int>(juce::jlimit<juce::int64>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value));
}

/** Stores the value when it differs; always true. */
template <typename T>
bool xsetChanged(T& field, const T& value, bool& changed)
{
    changed = field != value;
    if (changed)
        field = value;
    return true;
}
} // namespace

// ---- Key attributes ------------------------------------------------------------------------

#define X_KEY_ATTR_FIXED(Type, Tag)                                                                   \
    int XDSPGenericParameterID::XaddKeyAttr(Type value)                                                \
    {                                                                                                  \
        return m_keyAttributes.xadd(Tag, &value, sizeof(Type));                                        \
    }                                                                                                  \
    bool XDSPGenericParameterID::XreplaceKeyAttr(unsigned int index, Type value)                       \
    {                                                                                                  \
        return m_keyAttributes.xreplaceFixed(index, Tag, &value, sizeof(Type));                        \
    }                                                                                                  \
    bool XDSPGenericParameterID::XreadKeyAttr(unsigned int index, Type& value) const                   \
    {                                                                                                  \
        return m_keyAttributes.xreadFixed(index, Tag, &value, sizeof(Type));                           \
    }

X_KEY_ATTR_FIXED(unsigned char, X_UINT8)
X_KEY_ATTR_FIXED(unsigned short, X_UINT16)
X_KEY_ATTR_FIXED(unsigned int, X_UINT32)
X_KEY_ATTR_FIXED(unsigned long long, X_UINT64)
X_KEY_ATTR_FIXED(signed char, X_INT8)
X_KEY_ATTR_FIXED(short, X_INT16)
X_KEY_ATTR_FIXED(int, X_INT32)
X_KEY_ATTR_FIXED(long long, X_INT64)
X_KEY_ATTR_FIXED(double, X_DOUBLE)
X_KEY_ATTR_FIXED(float, X_FLOAT)
#undef X_KEY_ATTR_FIXED

int XDSPGenericParameterID::XaddKeyAttr(bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return m_keyAttributes.xadd(X_BOOL, &byte, 1);
}

bool XDSPGenericParameterID::XreplaceKeyAttr(unsigned int index, bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return m_keyAttributes.xreplaceFixed(index, X_BOOL, &byte, 1);
}

bool XDSPGenericParameterID::XreadKeyAttr(unsigned int index, bool& value) const
{
    unsigned char byte = 0;
    if (! m_keyAttributes.xreadFixed(index, X_BOOL, &byte, 1))
        return false;
    value = byte != 0;
    return true;
}

int XDSPGenericParameterID::XaddKeyAttr(const unsigned char* bytes, unsigned int length)
{
    return m_keyAttributes.xadd(X_BINARY, bytes, length);
}

bool XDSPGenericParameterID::XreplaceKeyAttr(unsigned int index, const unsigned char* bytes, unsigned int length)
{
    return m_keyAttributes.xreplaceVariable(index, X_BINARY, bytes, length);
}

bool XDSPGenericParameterID::XreadKeyAttr(unsigned int index, const unsigned char** bytes, unsigned int& length) const
{
    return m_keyAttributes.xreadVariable(index, X_BINARY, bytes, length);
}

int XDSPGenericParameterID::XaddKeyAttr(const juce::String& value)
{
    return m_keyAttributes.xadd(X_STRING, value.toRawUTF8(), static_cast<unsigned int>(value.getNumBytesAsUTF8()));
}

bool XDSPGenericParameterID::XreplaceKeyAttr(unsigned int index, const juce::String& value)
{
    return m_keyAttributes.xreplaceVariable(index, X_STRING, value.toRawUTF8(),
                                            static_cast<unsigned int>(value.getNumBytesAsUTF8()));
}

bool XDSPGenericParameterID::XreadKeyAttr(unsigned int index, juce::String& value) const
{
    const unsigned char* bytes = nullptr;
    unsigned int length = 0;
    if (! m_keyAttributes.xreadVariable(index, X_STRING, &bytes, length))
        return false;
    value = juce::String::fromUTF8(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
    return true;
}

void XDSPGenericParameterID::XclearData()
{
    m_keyAttributes.xclear();
    XDeviceGenericParameterID::XclearData();
}

// ---- Protocol fields and range -------------------------------------------------------------

bool XDSPGenericParameterID::XsetProtocolID(unsigned int value, bool& changed)
{
    return xsetChanged(m_protocolID, value, changed);
}

bool XDSPGenericParameterID::XsetWriteMessageID(unsigned int value, bool& changed)
{
    return xsetChanged(m_writeMessageID, value, changed);
}

bool XDSPGenericParameterID::XsetWriteReplyMessageID(unsigned int value, bool& changed)
{
    return xsetChanged(m_writeReplyMessageID, value, changed);
}

bool XDSPGenericParameterID::XsetReadMessageID(unsigned int value, bool& changed)
{
    return xsetChanged(m_readMessageID, value, changed);
}

bool XDSPGenericParameterID::XsetReadReplyMessageID(unsigned int value, bool& changed)
{
    return xsetChanged(m_readReplyMessageID, value, changed);
}

bool XDSPGenericParameterID::XsetDisplayUnit(const juce::String& unit, bool& changed)
{
    return xsetChanged(m_displayUnit, unit, changed);
}

bool XDSPGenericParameterID::XsetDSPMax(int value, bool& changed)
{
    changed = false;
    if (value == m_dspMax)
        return true;
    if (value < m_dspMin)
        return false;
    m_dspMax = value;
    changed = true;
    return true;
}

bool XDSPGenericParameterID::XsetDSPMin(int value, bool& changed)
{
    changed = false;
    if (value == m_dspMin)
        return true;
    if (value > m_dspMax)
        return false;
    m_dspMin = value;
    changed = true;
    return true;
}

bool XDSPGenericParameterID::XsetNumOfDecimal(int value, bool& changed)
{
    changed = false;
    if (value == m_numOfDecimal)
        return true;
    if (value > C_maxDecimals)
        return false;
    m_numOfDecimal = value;
    changed = true;
    return true;
}

// ---- Identity and keys ---------------------------------------------------------------------

void XDSPGenericParameterID::XsetDevicePhysicalID(juce::uint64 id)
{
    m_deviceIPAddress = XUtility::XconvertIpAddressToString(static_cast<unsigned int>(id & 0xFFFFFFFFull));
    m_devicePhysicalID = (C_physicalIDTag << 32) | (m_devicePhysicalID & 0xFFFFFFFFull);
}

juce::int64 XDSPGenericParameterID::XregenerateProxyKey()
{
    const unsigned int address = XUtility::XconvertStringToIPAddress(m_deviceIPAddress);
    m_devicePhysicalID = (C_physicalIDTag << 32) | address;
    m_proxyKey = XUtility::Xgenerate64BitHashForMemoryBlock(m_keyAttributes.xdata(), static_cast<int>(m_keyAttributes.xused()));
    return m_proxyKey;
}

juce::int64 XDSPGenericParameterID::XgenerateProxyKey()
{
    if (m_proxyKey == -1)
        XregenerateProxyKey();
    return m_proxyKey;
}

int32_t XDSPGenericParameterID::XregenerateParamKey()
{
    m_paramKey = XUtility::Xgenerate32BitHashForMemoryBlock(m_keyAttributes.xdata(), static_cast<int>(m_keyAttributes.xused()));
    return m_paramKey;
}

int32_t XDSPGenericParameterID::XgenerateParamKey()
{
    if (m_paramKey == -1)
        XregenerateParamKey();
    return m_paramKey;
}

bool XDSPGenericParameterID::XisTheSame(const XDSPParameterID* other) const
{
    const auto* generic = dynamic_cast<const XDSPGenericParameterID*>(other);
    return generic != nullptr && generic->m_proxyKey == m_proxyKey;
}

bool XDSPGenericParameterID::XisTheSameDevice(const XDSPParameterID* other) const
{
    const auto* generic = dynamic_cast<const XDSPGenericParameterID*>(other);
    return generic != nullptr && generic->m_deviceIPAddress == m_deviceIPAddress;
}

bool XDSPGenericParameterID::XisSimilarModuleParamType(const XDSPParameterID* other) const
{
    const auto* generic = dynamic_cast<const XDSPGenericParameterID*>(other);
    if (generic == nullptr)
        return XDSPParameterID::XisSimilarModuleParamType(other);
    return m_protocolID == generic->m_protocolID && m_writeMessageID == generic->m_writeMessageID
           && m_writeReplyMessageID == generic->m_writeReplyMessageID && m_readMessageID == generic->m_readMessageID
           && m_readReplyMessageID == generic->m_readReplyMessageID && m_dspMax == generic->m_dspMax
           && m_dspMin == generic->m_dspMin && m_numOfDecimal == generic->m_numOfDecimal;
}

void XDSPGenericParameterID::XcopyFromIDObject(const XDSPParameterID* source)
{
    XDSPParameterID::XcopyFromIDObject(source);
    const auto* generic = dynamic_cast<const XDSPGenericParameterID*>(source);
    if (generic == nullptr || generic == this)
        return;

    m_deviceIPAddress = generic->m_deviceIPAddress;
    m_periodicRead = generic->m_periodicRead;
    m_deviceProjectPermID = generic->m_deviceProjectPermID;
    m_paramKey = generic->m_paramKey;
    m_devicePhysicalID = generic->m_devicePhysicalID;
    m_lookupTable = generic->m_lookupTable;
    m_protocolID = generic->m_protocolID;
    m_writeMessageID = generic->m_writeMessageID;
    m_writeReplyMessageID = generic->m_writeReplyMessageID;
    m_readMessageID = generic->m_readMessageID;
    m_readReplyMessageID = generic->m_readReplyMessageID;
    m_dspMax = generic->m_dspMax;
    m_dspMin = generic->m_dspMin;
    m_numOfDecimal = generic->m_numOfDecimal;
    m_displayUnit = generic->m_displayUnit;
    m_keyAttributes.xcopyFrom(generic->m_keyAttributes);
    XcopyFromDeviceIDObject(generic);
}

// ---- XML -----------------------------------------------------------------------------------

bool XDSPGenericParameterID::XloadDSPParamXMLAttribute(const juce::XmlElement* element)
{
    if (! XDSPParameterID::XloadDSPParamXMLAttribute(element))
        return false;

    m_deviceIPAddress = element->getStringAttribute("IP");
    m_periodicRead = element->getStringAttribute("PERIODIC_READ") != "FALSE";
    m_deviceProjectPermID = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, "DEVICE_PERM_ID", 0));
    m_protocolID = static_cast<unsigned int>(XCheckedNumber::XreadInt64(element->getStringAttribute("PROTOCOL")));
    m_writeMessageID = static_cast<unsigned int>(XCheckedNumber::XreadInt64(element->getStringAttribute("WRITE_MSG_ID")));
    m_writeReplyMessageID = static_cast<unsigned int>(XCheckedNumber::XreadInt64(element->getStringAttribute("WRITE_REPLY_ID")));
    m_readMessageID = static_cast<unsigned int>(XCheckedNumber::XreadInt64(element->getStringAttribute("READ_MSG_ID")));
    m_readReplyMessageID = static_cast<unsigned int>(XCheckedNumber::XreadInt64(element->getStringAttribute("READ_REPLY_ID")));
    m_dspMax = XCheckedNumber::XreadIntAttribute(*element, "DSP_MAX", 1);
    m_dspMin = XCheckedNumber::XreadIntAttribute(*element, "DSP_MIN", 0);
    m_numOfDecimal = XCheckedNumber::XreadIntAttribute(*element, "DSP_DECIMAL", 0);
    m_displayUnit = element->getStringAttribute("DSP_UNIT");

    m_keyAttributes.xloadXML(element, "KEY_ATTR");
    return XloadDeviceParamXMLAttribute(element);
}

bool XDSPGenericParameterID::XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream)
{
    auto put = [stream](const juce::String& tag, const juce::String& value) {
        return XXMLUtility::XappendText(stream, tag + value + C_endQuote);
    };

    if (! put(C_paramIPTag, XXMLUtility::XconvertTextForXML(m_deviceIPAddress)))
        return false;
    if (! m_periodicRead && ! put(C_paramPeriodicReadTag, "FALSE"))
        return false;
    if (m_deviceProjectPermID != 0 && ! put(C_paramProjectDeviceIDTag, juce::String(m_deviceProjectPermID)))
        return false;
    const std::pair<const juce::String*, unsigned int> ids[] = {
        { &C_paramProtocolIDTag, m_protocolID },
        { &C_paramWriteMsgIDTag, m_writeMessageID },
        { &C_paramWriteReplyMsgIDTag, m_writeReplyMessageID },
        { &C_paramReadMsgIDTag, m_readMessageID },
        { &C_paramReadReplyMsgIDTag, m_readReplyMessageID },
    };
    for (const auto& id : ids)
        if (id.second != 0 && ! put(*id.first, juce::String(id.second)))
            return false;
    if (m_dspMax != 1 && ! put(C_paramDSPMaxTag, juce::String(m_dspMax)))
        return false;
    if (m_dspMin != 0 && ! put(C_paramDSPMinTag, juce::String(m_dspMin)))
        return false;
    if (m_numOfDecimal != 0 && ! put(C_paramDSPNumOfDecTag, juce::String(m_numOfDecimal)))
        return false;
    if (m_displayUnit.isNotEmpty() && ! put(C_paramDSPUnitTag, XXMLUtility::XconvertTextForXML(m_displayUnit)))
        return false;
    return true;
}

bool XDSPGenericParameterID::XupdateDSPParamXML(juce::FileOutputStream* stream)
{
    return XXMLUtility::XappendText(stream, juce::String("\n<") + C_elementTag)
           && XDSPParameterID::XupdateDSPParamXML(stream)
           && m_keyAttributes.xwriteXML(stream, "KEY_ATTR", true)
           && XupdateDeviceParamXML(stream)
           && XXMLUtility::XappendText(stream, juce::String("\n</") + C_elementTag + ">");
}

void XDSPGenericParameterID::XdumpParameter() const
{
    XUtility::XdumpBuffer("Parameter Key:", m_keyAttributes.xdata(), m_keyAttributes.xused());
    XDeviceGenericParameterID::XdumpParameter();
}

// ---- Conversions ---------------------------------------------------------------------------

int XDSPGenericParameterID::xdecimals() const
{
    return (m_numOfDecimal >= 1 && m_numOfDecimal <= C_maxDecimals) ? m_numOfDecimal : 0;
}

int XDSPGenericParameterID::xlinearUIToDSP(int uiMax, int uiMin, int uiRaw) const
{
    const juce::int64 width = static_cast<juce::int64>(uiMax) - uiMin;
    if (width == 0)
        return m_dspMin;
    const juce::int64 span = static_cast<juce::int64>(m_dspMax) - m_dspMin;
    return xclampToInt((static_cast<juce::int64>(uiRaw) - uiMin) * span / width + m_dspMin);
}

int XDSPGenericParameterID::xlinearDSPToUI(int uiMax, int uiMin, int dspRaw) const
{
    const juce::int64 width = static_cast<juce::int64>(m_dspMax) - m_dspMin;
    if (width == 0)
        return uiMin;
    const juce::int64 span = static_cast<juce::int64>(uiMax) - uiMin;
    return xclampToInt((static_cast<juce::int64>(dspRaw) - m_dspMin) * span / width + uiMin);
}

int XDSPGenericParameterID::XconvertUIRawToDSPRaw(int uiMax, int uiMin, int uiRaw) const
{
    int dsp = 0;
    if (m_lookupTable != nullptr && m_lookupTable->XgetDSPValueFromUIValue(uiRaw, dsp))
        return dsp;
    return xlinearUIToDSP(uiMax, uiMin, uiRaw);
}

int XDSPGenericParameterID::XconvertUIDoubleToDSPRaw(int uiMax, int uiMin, double number) const
{
    const int raw = xfloorToInt(number * static_cast<double>(C_powersOfTen[xdecimals()]) + 0.5);
    return XconvertUIRawToDSPRaw(uiMax, uiMin, raw);
}

double XDSPGenericParameterID::XconvertUIRawToUIDouble(int uiRaw) const
{
    return static_cast<double>(uiRaw) / static_cast<double>(C_powersOfTen[xdecimals()]);
}

juce::String XDSPGenericParameterID::XconvertUIRawToUIString(int uiRaw) const
{
    if (m_lookupTable != nullptr)
    {
        const auto* text = m_lookupTable->XgetUIStringFromUIValue(uiRaw);
        return text != nullptr ? *text : juce::String();
    }
    switch (xdecimals())
    {
        case 1: return juce::String::formatted("%.1f", uiRaw / 10.0);
        case 2: return juce::String::formatted("%.2f", uiRaw / 100.0);
        case 3: return juce::String::formatted("%.3f", uiRaw / 1000.0);
        default: return juce::String(uiRaw);
    }
}

int XDSPGenericParameterID::XconvertUIDoubleToUIRaw(double number) const
{
    int ui = 0;
    if (m_lookupTable != nullptr && m_lookupTable->XgetUIValueFromUIDouble(number, ui))
        return ui;
    return xfloorToInt(number * static_cast<double>(C_powersOfTen[xdecimals()]) + 0.5);
}

int XDSPGenericParameterID::XconvertDSPRawToUIRaw(int uiMax, int uiMin, int dspRaw) const
{
    int ui = 0;
    if (m_lookupTable != nullptr && m_lookupTable->XgetUIValueFromDSPValue(dspRaw, ui))
        return ui;
    return xlinearDSPToUI(uiMax, uiMin, dspRaw);
}

double XDSPGenericParameterID::XconvertDSPRawToUIDouble(int uiMax, int uiMin, int dspRaw) const
{
    return XconvertUIRawToUIDouble(XconvertDSPRawToUIRaw(uiMax, uiMin, dspRaw));
}

juce::String XDSPGenericParameterID::XconvertDSPRawToUIString(int uiMax, int uiMin, int dspRaw) const
{
    if (m_lookupTable != nullptr)
    {
        const auto* text = m_lookupTable->XgetUIStringFromDSPValue(dspRaw);
        return text != nullptr ? *text : juce::String();
    }
    return juce::String(xlinearDSPToUI(uiMax, uiMin, dspRaw));
}

juce::String XDSPGenericParameterID::XconvertDSPRawToDSPString(int dspRaw) const
{
    return juce::String(dspRaw);
}

int XDSPGenericParameterID::XconvertDSPDoubleToDSPRaw(double number) const
{
    return xfloorToInt(number + 0.5);
}

int XDSPGenericParameterID::XsnapDSPtoStepPosition(int value, int maximum, int minimum, int step) const
{
    // A step of 0 has no positions to snap to; the value stays as it is.
    if (value <= minimum || value >= maximum || step == C_noStep || step == 0)
        return value;
    const juce::int64 offset = static_cast<juce::int64>(value) - minimum;
    return xclampToInt(static_cast<juce::int64>(value) - offset % step);
}
