// XDSP3rdPartyParameterID: XML form, comparison, copy, keys and setters. The byte templates,
// messages, checksums, conversions and editor bounds are in XDSP3rdPartyParameterIDMessages.cpp.
#include "parameter/XDSP3rdPartyParameterID.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

namespace
{
constexpr const char* C_elementTag = "THIRD_PARTY_CONTROL";
constexpr const char* C_true = "TRUE";
constexpr const char* C_false = "FALSE";

int readInt(const juce::XmlElement& element, const char* name, int fallback)
{
    return XCheckedNumber::XreadIntAttribute(element, name, fallback);
}

bool write(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& value)
{
    return XXMLUtility::XappendText(stream, tag + value + XDSPParameterIDConstants::C_endQuote);
}

/** Clears changed and tells whether the value is new. */
template <typename T>
bool isNew(T& stored, const T& value, bool& changed)
{
    changed = false;
    return !(stored == value);
}
} // namespace

// ---- XML ------------------------------------------------------------------------------------

bool XDSP3rdPartyParameterID::XloadDSPParamXMLAttribute(const juce::XmlElement* element)
{
    if (!XDSPParameterID::XloadDSPParamXMLAttribute(element))
        return false;
    const juce::XmlElement& e = *element;

    m_deviceIP = e.getStringAttribute("IP");
    m_port = static_cast<uint32_t>(XCheckedNumber::XreadInt64(e.getStringAttribute("PORT")));
    m_transport = readInt(e, "TRANSPORT", Orvane3rdPartyTransport_TCP);
    m_keepConnection = e.getStringAttribute("TCP_KEEP") == C_true;
    m_periodicRead = e.getStringAttribute("PERIODIC_READ") != C_false;

    m_checkSumType = static_cast<Orvane3rdPartyCheckSumType>(readInt(e, "CHECK_SUM", 0));
    const bool hasCheckSum = m_checkSumType != Orvane3rdPartyCheckSum_None;
    m_checkSumStart = hasCheckSum ? readInt(e, "CHECK_SUM_START", -1) : -1;
    m_checkSumLength = hasCheckSum ? readInt(e, "CHECK_SUM_LENGTH", -1) : -1;

    m_writeEnable = e.getStringAttribute("WRITE_ENABLE") == C_true;
    m_readEnable = e.getStringAttribute("READ_ENABLE") == C_true;
    m_stringFormat = static_cast<Orvane3rdPartyStringFormat>(readInt(e, "STRING_FORMAT", 0));
    // Elements written before the value format existed carry their value as decimal text.
    m_valueFormat = static_cast<Orvane3rdPartyValueFormat>(readInt(e, "VALUE_FORMAT", Orvane3rdPartyValue_Decimal));
    m_dspMax = readInt(e, "DSP_MAX", 1);
    m_dspMin = readInt(e, "DSP_MIN", 0);
    m_numOfDecimal = readInt(e, "DSP_DECIMAL", 0);
    m_displayUnit = e.getStringAttribute("DSP_UNIT");

    m_startByteType = static_cast<Orvane3rdPartyStringStart>(readInt(e, "START_TYPE", 0));
    m_customStartByte = m_startByteType == Orvane3rdPartyStart_Custom
                            ? static_cast<uint8_t>(readInt(e, "START_RAW", 0)) : uint8_t(0);
    m_endByteType = static_cast<Orvane3rdPartyStringEnd>(readInt(e, "END_TYPE", 0));
    m_customEndByte = m_endByteType == Orvane3rdPartyEnd_Custom
                          ? static_cast<uint8_t>(readInt(e, "END_RAW", 0)) : uint8_t(0);

    m_writeRaw = m_writeEnable ? e.getStringAttribute("WRITE_RAW") : juce::String();
    m_writeValueStart = m_writeEnable ? readInt(e, "WRITE_VALUE_START", -1) : -1;
    m_writeValueLength = m_writeEnable ? readInt(e, "WRITE_VALUE_LENGTH", -1) : -1;

    m_readRaw = m_readEnable ? e.getStringAttribute("READ_RAW") : juce::String();
    m_readResultRaw = m_readEnable ? e.getStringAttribute("READ_RESULT_RAW") : juce::String();
    m_readResultValueStart = m_readEnable ? readInt(e, "READ_RESULT_VALUE_START", -1) : -1;
    m_readResultValueLength = m_readEnable ? readInt(e, "READ_RESULT_VALUE_LENGTH", -1) : -1;

    if (!xgenerateControlAllBinary())
        XLogger::Xlog(XLOG_ERROR, "XDSP3rdPartyParameterID::XloadDSPParamXMLAttribute: Error re-generating data buffer");
    return true;
}

bool XDSP3rdPartyParameterID::XupdateDSPParamXML(juce::FileOutputStream* stream)
{
    return xwriteElement(stream, C_elementTag);
}

bool XDSP3rdPartyParameterID::XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream)
{
    if (!XDSPParameterID::XupdateDSPParamXMLAttribute(stream))
        return false;

    const bool hasCheckSum = m_checkSumType != Orvane3rdPartyCheckSum_None;
    // The address is escaped like every other text: it is typed by a user, and one quote in
    // it would make the whole file unreadable.
    return write(stream, C_deviceIPTag, XXMLUtility::XconvertTextForXML(m_deviceIP))
           && write(stream, C_ipPortTag, juce::String(m_port))
           && write(stream, C_transportTypeTag, juce::String(m_transport))
           && (!m_keepConnection || write(stream, C_keepTCPConnectionTag, C_true))
           && (m_periodicRead || write(stream, C_periodicReadTag, C_false))
           && (!hasCheckSum || write(stream, C_checksumTypeTag, juce::String(static_cast<int>(m_checkSumType))))
           && (!hasCheckSum || write(stream, C_checksumStartTag, juce::String(m_checkSumStart)))
           && (!hasCheckSum || write(stream, C_checksumLengthTag, juce::String(m_checkSumLength)))
           && (!m_writeEnable || write(stream, C_writeEnableTag, C_true))
           && (!m_readEnable || write(stream, C_readEnableTag, C_true))
           && write(stream, C_stringFormatTag, juce::String(static_cast<int>(m_stringFormat)))
           && write(stream, C_valueFormatTag, juce::String(static_cast<int>(m_valueFormat)))
           && (m_dspMax == 1 || write(stream, C_dspMaxTag, juce::String(m_dspMax)))
           && (m_dspMin == 0 || write(stream, C_dspMinTag, juce::String(m_dspMin)))
           && (m_numOfDecimal == 0 || write(stream, C_numOfDecTag, juce::String(m_numOfDecimal)))
           && (m_displayUnit.isEmpty() || write(stream, C_dspUnitTag, XXMLUtility::XconvertTextForXML(m_displayUnit)))
           && (m_startByteType == Orvane3rdPartyStart_None
               || write(stream, C_startByteFormatTag, juce::String(static_cast<int>(m_startByteType))))
           && (m_startByteType != Orvane3rdPartyStart_Custom
               || write(stream, C_startByteRawTag, juce::String(static_cast<int>(m_customStartByte))))
           && (m_endByteType == Orvane3rdPartyEnd_None
               || write(stream, C_endByteFormatTag, juce::String(static_cast<int>(m_endByteType))))
           && (m_endByteType != Orvane3rdPartyEnd_Custom
               || write(stream, C_endByteRawTag, juce::String(static_cast<int>(m_customEndByte))))
           && (!m_writeEnable || m_writeRaw.isEmpty()
               || write(stream, C_writeRawTag, XXMLUtility::XconvertTextForXML(m_writeRaw)))
           && (!m_writeEnable || m_writeValueStart == -1
               || write(stream, C_writeValueStartTag, juce::String(m_writeValueStart)))
           && (!m_writeEnable || m_writeValueLength == -1
               || write(stream, C_writeValueLengthTag, juce::String(m_writeValueLength)))
           && (!m_readEnable || m_readRaw.isEmpty()
               || write(stream, C_readRawTag, XXMLUtility::XconvertTextForXML(m_readRaw)))
           && (!m_readEnable || m_readResultRaw.isEmpty()
               || write(stream, C_readResultRawTag, XXMLUtility::XconvertTextForXML(m_readResultRaw)))
           && (!m_readEnable || m_readResultValueStart == -1
               || write(stream, C_readResultValueStartTag, juce::String(m_readResultValueStart)))
           && (!m_readEnable || m_readResultValueLength == -1
               || write(stream, C_readResultValueLengthTag, juce::String(m_readResultValueLength)));
}

// ---- Comparison and copy --------------------------------------------------------------------

bool XDSP3rdPartyParameterID::XisTheSame(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSP3rdPartyParameterID*>(other);
    return o != nullptr && o->m_proxyKey == m_proxyKey;
}

bool XDSP3rdPartyParameterID::XisTheSameDevice(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSP3rdPartyParameterID*>(other);
    return o != nullptr && o->m_deviceIP == m_deviceIP;
}

void XDSP3rdPartyParameterID::XcopyFromIDObject(const XDSPParameterID* source)
{
    XDSPParameterID::XcopyFromIDObject(source);
    const auto* o = dynamic_cast<const XDSP3rdPartyParameterID*>(source);
    if (o == nullptr || o == this)
        return;

    m_deviceIP = o->m_deviceIP;
    m_port = o->m_port;
    m_transport = o->m_transport;
    m_keepConnection = o->m_keepConnection;
    m_periodicRead = o->m_periodicRead;
    m_paramKey = o->m_paramKey;
    m_devicePhysicalID = o->m_devicePhysicalID;
    m_writeEnable = o->m_writeEnable;
    m_readEnable = o->m_readEnable;
    m_checkSumType = o->m_checkSumType;
    m_stringFormat = o->m_stringFormat;
    m_valueFormat = o->m_valueFormat;
    m_startByteType = o->m_startByteType;
    m_endByteType = o->m_endByteType;
    m_dspMax = o->m_dspMax;
    m_dspMin = o->m_dspMin;
    m_numOfDecimal = o->m_numOfDecimal;
    m_displayUnit = o->m_displayUnit;
    m_effectiveStartByte = o->m_effectiveStartByte;
    m_lastTerminatorByte = o->m_lastTerminatorByte;
    m_customStartByte = o->m_customStartByte;
    m_customEndByte = o->m_customEndByte;
    m_startLength = o->m_startLength;
    m_terminatorLength = o->m_terminatorLength;
    m_checkSumStart = o->m_checkSumStart;
    m_checkSumLength = o->m_checkSumLength;
    m_writeValueStart = o->m_writeValueStart;
    m_writeValueLength = o->m_writeValueLength;
    m_readResultValueStart = o->m_readResultValueStart;
    m_readResultValueLength = o->m_readResultValueLength;
    m_writeRaw = o->m_writeRaw;
    m_readRaw = o->m_readRaw;
    m_readResultRaw = o->m_readResultRaw;
    m_writeTemplate = o->m_writeTemplate;
    m_readTemplate = o->m_readTemplate;
    m_readResultTemplate = o->m_readResultTemplate;
    m_proxyKey = o->m_proxyKey;
}

// ---- Keys -----------------------------------------------------------------------------------

juce::uint64 XDSP3rdPartyParameterID::XcomputeDevicePhysicalID(const juce::String& deviceIP, uint32_t port)
{
    const juce::uint64 address = XUtility::XconvertStringToIPAddress(deviceIP);
    return ((address << 32) | port) | 0x00FF000000000000ull;
}

juce::int64 XDSP3rdPartyParameterID::XregenerateProxyKey()
{
    m_devicePhysicalID = XcomputeDevicePhysicalID(m_deviceIP, m_port);
    m_proxyKey = XUtility::Xgenerate64BitHashForMemoryBlock(m_readTemplate.getSize() > 0 ? m_readTemplate
                                                                                          : m_writeTemplate);
    return m_proxyKey;
}

juce::int64 XDSP3rdPartyParameterID::XgenerateProxyKey()
{
    if (m_proxyKey == -1)
        XregenerateProxyKey();
    return m_proxyKey;
}

int32_t XDSP3rdPartyParameterID::XregenerateParamKey()
{
    m_paramKey = static_cast<uint32_t>(XUtility::Xgenerate32BitHashForMemoryBlock(m_readTemplate));
    return static_cast<int32_t>(m_paramKey);
}

int32_t XDSP3rdPartyParameterID::XgenerateParamKey()
{
    if (m_paramKey == C_paramKeyNotGenerated)
        XregenerateParamKey();
    return static_cast<int32_t>(m_paramKey);
}

void XDSP3rdPartyParameterID::xregenerateKeys()
{
    XregenerateProxyKey();
    XregenerateParamKey();
}

// ---- Setters --------------------------------------------------------------------------------

bool XDSP3rdPartyParameterID::XsetCheckSumType(Orvane3rdPartyCheckSumType type, bool& changed)
{
    if (!isNew(m_checkSumType, type, changed))
        return true;
    m_checkSumType = type;
    if (type == Orvane3rdPartyCheckSum_Printable || m_checkSumLength < 0)
        m_checkSumLength = 1;
    xgenerateControlAllBinary();
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetStringFormat(Orvane3rdPartyStringFormat format, bool& changed)
{
    if (!isNew(m_stringFormat, format, changed))
        return true;
    m_stringFormat = format;
    changed = true;

    if (m_writeRaw.isNotEmpty())
    {
        xgenerateControlWriteBinary();
        if (!xfitsInto(m_writeTemplate, m_writeValueStart, m_writeValueLength))
            m_writeValueStart = m_writeValueLength = -1;
    }
    if (m_readRaw.isNotEmpty())
        xgenerateControlReadBinary();
    if (m_readResultRaw.isNotEmpty())
    {
        xgenerateControlReadResultBinary();
        if (!xfitsInto(m_readResultTemplate, m_readResultValueStart, m_readResultValueLength))
            m_readResultValueStart = m_readResultValueLength = -1;
    }
    xregenerateKeys();
    return true;
}

bool XDSP3rdPartyParameterID::XsetValueFormat(Orvane3rdPartyValueFormat format, bool& changed)
{
    if (!isNew(m_valueFormat, format, changed))
        return true;
    m_valueFormat = format;
    switch (format)
    {
        case Orvane3rdPartyValue_Binary32: m_writeValueLength = m_readResultValueLength = 4; break;
        case Orvane3rdPartyValue_Binary16: m_writeValueLength = m_readResultValueLength = 2; break;
        case Orvane3rdPartyValue_Binary8: m_writeValueLength = m_readResultValueLength = 1; break;
        case Orvane3rdPartyValue_Base96: m_writeValueLength = m_readResultValueLength = 3; break;
        case Orvane3rdPartyValue_None:
        case Orvane3rdPartyValue_Decimal:
            if (m_writeValueLength <= 0)
                m_writeValueLength = 4;
            if (m_readResultValueLength <= 0)
                m_readResultValueLength = 4;
            break;
        default: break;
    }
    xgenerateControlAllBinary();
    changed = true;
    return true;
}

#define XREBUILDING_SETTER(name, Type, member)                                                                       \
    bool XDSP3rdPartyParameterID::name(Type value, bool& changed)                                                    \
    {                                                                                                                \
        if (!isNew(member, value, changed))                                                                          \
            return true;                                                                                             \
        member = value;                                                                                              \
        xgenerateControlAllBinary();                                                                                 \
        changed = true;                                                                                              \
        return true;                                                                                                 \
    }

XREBUILDING_SETTER(XsetStartByteType, Orvane3rdPartyStringStart, m_startByteType)
XREBUILDING_SETTER(XsetEndByteType, Orvane3rdPartyStringEnd, m_endByteType)
XREBUILDING_SETTER(XsetCheckSumStart, int, m_checkSumStart)
XREBUILDING_SETTER(XsetCheckSumLength, int, m_checkSumLength)
XREBUILDING_SETTER(XsetStartBytesCustom, uint8_t, m_customStartByte)
XREBUILDING_SETTER(XsetEndBytesCustom, uint8_t, m_customEndByte)
XREBUILDING_SETTER(XsetWriteEnable, bool, m_writeEnable)
XREBUILDING_SETTER(XsetReadEnable, bool, m_readEnable)
#undef XREBUILDING_SETTER

bool XDSP3rdPartyParameterID::XsetCheckSumPos(int start, int length, bool& changed)
{
    changed = false;
    if (start == m_checkSumStart && length == m_checkSumLength)
        return true;
    m_checkSumStart = start;
    m_checkSumLength = length;
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetDSPMax(int maximum, bool& changed)
{
    if (!isNew(m_dspMax, maximum, changed))
        return true;
    if (maximum < m_dspMin)
        return false;
    m_dspMax = maximum;
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetDSPMin(int minimum, bool& changed)
{
    if (!isNew(m_dspMin, minimum, changed))
        return true;
    if (minimum > m_dspMax)
        return false;
    m_dspMin = minimum;
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetNumOfDecimal(int decimals, bool& changed)
{
    if (!isNew(m_numOfDecimal, decimals, changed))
        return true;
    // Only too many decimals are refused: a negative count shows and converts as none, since
    // every reader asks xhasDecimals().
    if (decimals > 4)
        return false;
    m_numOfDecimal = decimals;
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetDisplayUnit(const juce::String& unit, bool& changed)
{
    if (!isNew(m_displayUnit, unit, changed))
        return true;
    m_displayUnit = unit;
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetWriteRawString(const juce::String& text, bool& changed)
{
    if (!isNew(m_writeRaw, text, changed))
        return true;
    m_writeRaw = text;
    changed = true;
    xgenerateControlWriteBinary();
    if (!xfitsInto(m_writeTemplate, m_writeValueStart, m_writeValueLength))
        m_writeValueStart = m_writeValueLength = -1;
    return true;
}

bool XDSP3rdPartyParameterID::XsetWriteValuePos(int start, int length, bool& changed)
{
    changed = false;
    if (!xfitsInto(m_writeTemplate, start, length))
        return false;
    m_writeValueStart = start;
    m_writeValueLength = length;
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetWriteValueStart(int start, bool& changed)
{
    return XsetWriteValuePos(start, m_writeValueLength, changed);
}

bool XDSP3rdPartyParameterID::XsetWriteValueLength(int length, bool& changed)
{
    return XsetWriteValuePos(m_writeValueStart, length, changed);
}

bool XDSP3rdPartyParameterID::XsetReadRawString(const juce::String& text, bool& changed)
{
    if (isNew(m_readRaw, text, changed))
    {
        m_readRaw = text;
        changed = true;
        xgenerateControlReadBinary();
    }
    xregenerateKeys();
    return true;
}

bool XDSP3rdPartyParameterID::XsetReadResultRawString(const juce::String& text, bool& changed)
{
    if (!isNew(m_readResultRaw, text, changed))
        return true;
    m_readResultRaw = text;
    changed = true;
    xgenerateControlReadResultBinary();
    if (!xfitsInto(m_readResultTemplate, m_readResultValueStart, m_readResultValueLength))
        m_readResultValueStart = m_readResultValueLength = -1;
    return true;
}

bool XDSP3rdPartyParameterID::XsetReadResultValuePos(int start, int length, bool& changed)
{
    changed = false;
    if (!xfitsInto(m_readResultTemplate, start, length))
        return false;
    m_readResultValueStart = start;
    m_readResultValueLength = length;
    changed = true;
    return true;
}

bool XDSP3rdPartyParameterID::XsetReadResultValueStart(int start, bool& changed)
{
    return XsetReadResultValuePos(start, m_readResultValueLength, changed);
}

bool XDSP3rdPartyParameterID::XsetReadResultValueLength(int length, bool& changed)
{
    return XsetReadResultValuePos(m_readResultValueStart, length, changed);
}

bool XDSP3rdPartyParameterID::xfitsInto(const juce::MemoryBlock& buffer, int start, int length)
{
    return static_cast<juce::int64>(start) + length - 1 <= static_cast<juce::int64>(buffer.getSize());
}
