#include "generic/XGenericProtocolDescription.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericValueText.h"
#include "parameter/XDSPGenericParameterID.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
juce::String xattribute(const char* name, const juce::String& value)
{
    return juce::String(" ") + name + "=\"" + value + "\"";
}

/** Start or stop bytes as the reader takes them back: two hexadecimal digits a byte ("0d 0a"),
    or, where that is longer than a reader takes (more than 10 bytes), one digit for the bytes
    below 0x10: fifteen bytes read from one-digit tokens then still come back. */
juce::String xbytesText(const juce::MemoryBlock& bytes)
{
    const juce::String text = XUtility::XformatHexStringData(bytes.getData(), static_cast<unsigned int>(bytes.getSize()));
    if (text.getNumBytesAsUTF8() <= static_cast<size_t>(XGenericProtocolDescription::C_maxStartStopTextLength))
        return text;
    juce::StringArray tokens;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        tokens.add(juce::String::toHexString(static_cast<int>(static_cast<unsigned char>(bytes[i]))));
    return tokens.joinIntoString(" ");
}

/** The value of all hexadecimal digits of a token (other characters skipped), saturated just
    above 0xFF so that a long token cannot wrap round to a small byte. */
unsigned int xtokenValue(const juce::String& token)
{
    unsigned int value = 0;
    for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(*p);
        if (digit < 0)
            continue;
        value = juce::jmin(value * 16u + static_cast<unsigned int>(digit), 0x100u);
    }
    return value;
}

enum class XByteTextResult
{
    XTaken,
    XAboveByte
};

/** Reads START_BYTES or STOP_BYTES: a text of at most 30 bytes cut at white space, empty
    tokens giving nothing. A text that is longer is ignored (no bytes). */
XByteTextResult xreadByteText(const juce::String& text, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (text.isEmpty() || text.getNumBytesAsUTF8() > static_cast<size_t>(XGenericProtocolDescription::C_maxStartStopTextLength))
        return XByteTextResult::XTaken;
    juce::StringArray tokens;
    tokens.addTokens(text, false);
    for (const auto& token : tokens)
    {
        if (token.isEmpty())
            continue;
        const unsigned int value = xtokenValue(token);
        if (value > 0xFF)
        {
            bytes.reset();
            return XByteTextResult::XAboveByte;
        }
        const auto byte = static_cast<unsigned char>(value);
        bytes.append(&byte, 1);
    }
    return XByteTextResult::XTaken;
}

/** One byte per token (empty tokens included, as JUCE cuts), the low 8 bits of its value. */
void xsetupByteText(const juce::String& text, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (text.isEmpty())
        return;
    XGenericValueText::XparseHexTokens(text, bytes);
}

juce::String xwithoutHexPrefix(const juce::String& text)
{
    return text.replace("0x", " ", true);
}

void xreadOutgoingList(const juce::XmlElement& element, const char* tag,
                       juce::OwnedArray<XGenericOutgoingMessageDescription>& list,
                       const juce::HashMap<int, XGenericMessageDescription*>& messages)
{
    for (auto* holder : element.getChildWithTagNameIterator(tag))
        for (auto* child : holder->getChildIterator())
        {
            auto* entry = new XGenericOutgoingMessageDescription();
            entry->XloadXML(child);
            entry->XsetMessageDescription(messages.contains(entry->XgetMessageID()) ? messages[entry->XgetMessageID()] : nullptr);
            list.add(entry);
        }
}

bool xwriteOutgoingList(juce::FileOutputStream* stream, const char* tag,
                        const juce::OwnedArray<XGenericOutgoingMessageDescription>& list)
{
    if (list.isEmpty())
        return true;
    if (! XXMLUtility::XappendText(stream, juce::String("\n<") + tag + ">"))
        return false;
    for (auto* entry : list)
        if (! entry->XupdateXML(stream))
            return false;
    return XXMLUtility::XappendText(stream, juce::String("\n</") + tag + ">");
}

/** Appends one default value by its parameter type, through the attribute family that the add
    function stands for (key attributes or device attributes). */
template <typename Add>
void xappendDefault(const XGenericParameterIDDescription& description, Add add)
{
    const juce::String& text = description.XgetDefault();
    // JUCE's readings: an int for the types up to 32 bits (their low bits kept), 64 bits for
    // the 64-bit types. An unsigned 64-bit default above the signed range reads whole, not as
    // the signed end JUCE would give it.
    const int integer = XCheckedNumber::XreadInt(text);
    switch (description.XgetType())
    {
        case X_BINARY:
        {
            juce::MemoryBlock bytes;
            XGenericValueText::XparseHexTokens(text, bytes);
            if (bytes.isEmpty())
                bytes.setSize(1, true);
            add(static_cast<const unsigned char*>(bytes.getData()), static_cast<unsigned int>(bytes.getSize()));
            break;
        }
        case X_UINT8: add(static_cast<unsigned char>(integer)); break;
        case X_UINT16: add(static_cast<unsigned short>(integer)); break;
        case X_UINT32: add(static_cast<unsigned int>(integer)); break;
        case X_UINT64: add(static_cast<unsigned long long>(XCheckedNumber::XreadUnsigned64(text))); break;
        case X_INT8: add(static_cast<signed char>(integer)); break;
        case X_INT16: add(static_cast<short>(integer)); break;
        case X_INT32: add(integer); break;
        case X_INT64: add(static_cast<long long>(XCheckedNumber::XreadInt64(text))); break;
        case X_DOUBLE: add(XCheckedNumber::XreadDouble(text)); break;
        case X_BOOL: add(integer == 1); break;
        case X_STRING: add(text); break;
        case X_FLOAT: add(static_cast<float>(XCheckedNumber::XreadDouble(text))); break;
        default: break;
    }
}
} // namespace

XGenericProtocolDescription::XGenericProtocolDescription() = default;

XGenericProtocolDescription::~XGenericProtocolDescription()
{
    xcleanup();
}

void XGenericProtocolDescription::xcleanup()
{
    m_processingMessages.clear();
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(m_messages); it.next();)
        delete it.getValue();
    m_messages.clear();
    for (juce::HashMap<int, XGenericValueTable*>::Iterator it(m_valueTables); it.next();)
        delete it.getValue();
    m_valueTables.clear();
    for (juce::HashMap<int, XGenericStringToValueTable*>::Iterator it(m_stringTables); it.next();)
        delete it.getValue();
    m_stringTables.clear();
    m_keyParams.clear();
    m_deviceParams.clear();
    m_tcpStartup.clear();
    m_tcpPeriodic.clear();
    m_udpPeriodic.clear();
}

// ---- Reading -------------------------------------------------------------------------------

int XGenericProtocolDescription::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return 0;

    m_remotePort = XCheckedNumber::XreadIntAttribute(*element, "REMOTE_PORT", 0);
    m_localUDPPort = XCheckedNumber::XreadIntAttribute(*element, "LOCAL_UDP_PORT", 0);
    m_udpServerPort = XCheckedNumber::XreadIntAttribute(*element, "UDP_SERVER_PORT", 0);
    m_transport = XCheckedNumber::XreadIntAttribute(*element, "TRANSPORT", 0);
    m_needUDPServer = element->getStringAttribute("NEED_UDP_SERVER") == "TRUE";
    m_keepTCP = element->getStringAttribute("TCP_KEEP") == "TRUE";
    m_frameType = XCheckedNumber::XreadIntAttribute(*element, "FRAME_TYPE", 0);
    m_specialHandling = element->getStringAttribute("QV_SPECIAL_HANDLE") == "TRUE";

    // A byte above 0xFF ends the load there, with what was read before it.
    const std::pair<const char*, juce::MemoryBlock*> sequences[] = { { "START_BYTES", &m_startBytes },
                                                                     { "STOP_BYTES", &m_stopBytes } };
    for (const auto& sequence : sequences)
        if (xreadByteText(element->getStringAttribute(sequence.first), *sequence.second) == XByteTextResult::XAboveByte)
            return 0;

    m_fixedLength = XCheckedNumber::XreadIntAttribute(*element, "FIXED_LENGTH", 0);
    m_lengthSize = XCheckedNumber::XreadIntAttribute(*element, "LENGTH_SIZE", 0);
    m_lengthStart = XCheckedNumber::XreadIntAttribute(*element, "LENGTH_START", 0);

    const std::pair<const char*, juce::OwnedArray<XGenericParameterIDDescription>*> paramLists[] = {
        { "KEY_PARAM_ID", &m_keyParams }, { "DEVICE_PARAM_ID", &m_deviceParams }
    };
    for (const auto& list : paramLists)
        for (auto* child : element->getChildWithTagNameIterator(list.first))
        {
            auto description = std::make_unique<XGenericParameterIDDescription>();
            if (description->XloadXML(child) >= 0)
                list.second->add(description.release());
        }

    for (auto* child : element->getChildWithTagNameIterator("VALUE_TABLE"))
    {
        auto table = std::make_unique<XGenericValueTable>();
        const bool read = table->XloadXML(child);
        const int id = table->XgetTableID();
        if (read && id >= 0 && ! m_valueTables.contains(id))
            m_valueTables.set(id, table.release());
        else
            XLogger::Xlog(XLOG_ERROR, "XGenericProtocolDescription->XloadXML: Duplicate value lookup table ID :" + juce::String(id));
    }

    for (auto* child : element->getChildWithTagNameIterator("STRING_TO_INT_TABLE"))
    {
        auto table = std::make_unique<XGenericStringToValueTable>();
        const bool read = table->XloadXML(child);
        const int id = table->XgetTableID();
        if (read && id >= 0 && ! m_stringTables.contains(id))
            m_stringTables.set(id, table.release());
        else
            XLogger::Xlog(XLOG_ERROR, "XGenericProtocolDescription->XloadXML: Duplicate string lookup table ID :" + juce::String(id));
    }

    for (auto* child : element->getChildWithTagNameIterator("MSG"))
    {
        auto message = std::make_unique<XGenericMessageDescription>();
        const int id = message->XloadXML(child);
        if (id > 0 && ! m_messages.contains(id))
        {
            message->XupdateStringLookupTableReference(m_stringTables);
            m_messages.set(id, message.release());
        }
        else
        {
            XLogger::Xlog(XLOG_ERROR, "XGenericProtocolDescription->XloadXML: Duplicate message ID :" + juce::String(id));
        }
    }

    const juce::String processList = element->getStringAttribute("PROCESS_MESSAGE_ID_LIST");
    if (processList.isNotEmpty())
    {
        juce::StringArray tokens;
        tokens.addTokens(processList, false);
        for (const auto& token : tokens)
        {
            const int id = XCheckedNumber::XreadInt(token);
            if (token.isNotEmpty() && m_messages.contains(id))
                m_processingMessages.add(m_messages[id]);
        }
    }

    xreadOutgoingList(*element, "TCP_START_MESSAGE", m_tcpStartup, m_messages);
    xreadOutgoingList(*element, "TCP_PERIODIC_MESSAGE", m_tcpPeriodic, m_messages);
    xreadOutgoingList(*element, "UDP_PERIODIC_MESSAGE", m_udpPeriodic, m_messages);
    return 0;
}

// ---- Writing -------------------------------------------------------------------------------

bool XGenericProtocolDescription::XupdateXML(juce::FileOutputStream* stream) const
{
    juce::String text = xattribute("REMOTE_PORT", juce::String(m_remotePort)) + xattribute("TRANSPORT", juce::String(m_transport));
    if (m_transport != X_TRANSPORT_TCP)
    {
        text += xattribute("LOCAL_UDP_PORT", juce::String(m_localUDPPort));
        text += xattribute("UDP_SERVER_PORT", juce::String(m_udpServerPort));
        if (m_needUDPServer)
            text += xattribute("NEED_UDP_SERVER", "TRUE");
    }
    else if (m_keepTCP)
    {
        text += xattribute("TCP_KEEP", "TRUE");
    }
    text += xattribute("FRAME_TYPE", juce::String(m_frameType));
    // Each kind's own parameters, so that the description reads back framing as it did (kind
    // 6 frames by its length field between its start and stop bytes).
    const bool startStop = m_frameType == X_START_STOP_BYTE || m_frameType == X_LENGTH_IN_MESSAGE_WITH_START_STOP;
    const bool lengthInMessage = m_frameType == X_LENGTH_IN_MESSAGE || m_frameType == X_LENGTH_IN_MESSAGE_WITH_START_STOP;
    if (startStop)
        text += xattribute("START_BYTES", xbytesText(m_startBytes));
    if (startStop || m_frameType == X_STOP_BYTE_ONLY)
        text += xattribute("STOP_BYTES", xbytesText(m_stopBytes));
    if (m_frameType == X_FIXED_LENGTH)
        text += xattribute("FIXED_LENGTH", juce::String(m_fixedLength));
    if (lengthInMessage)
        text += xattribute("LENGTH_SIZE", juce::String(m_lengthSize)) + xattribute("LENGTH_START", juce::String(m_lengthStart));

    // The processing list is derived from the messages' directions: every incoming message,
    // in the order of the map.
    juce::StringArray processing;
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(m_messages); it.next();)
        if (it.getValue()->XgetDirection() == 1)
            processing.add(juce::String(it.getKey()));
    if (! processing.isEmpty())
        text += xattribute("PROCESS_MESSAGE_ID_LIST", processing.joinIntoString(" "));
    if (m_specialHandling)
        text += xattribute("QV_SPECIAL_HANDLE", "TRUE");

    if (! XXMLUtility::XappendText(stream, text + ">"))
        return false;
    if (! xwriteOutgoingList(stream, "TCP_START_MESSAGE", m_tcpStartup)
        || ! xwriteOutgoingList(stream, "TCP_PERIODIC_MESSAGE", m_tcpPeriodic)
        || ! xwriteOutgoingList(stream, "UDP_PERIODIC_MESSAGE", m_udpPeriodic))
        return false;
    for (auto* description : m_keyParams)
        if (! description->XupdateXML(stream, "KEY_PARAM_ID"))
            return false;
    for (auto* description : m_deviceParams)
        if (! description->XupdateXML(stream, "DEVICE_PARAM_ID"))
            return false;
    for (juce::HashMap<int, XGenericValueTable*>::Iterator it(m_valueTables); it.next();)
        if (! it.getValue()->XupdateXML(stream))
            return false;
    for (juce::HashMap<int, XGenericStringToValueTable*>::Iterator it(m_stringTables); it.next();)
        if (! it.getValue()->XupdateXML(stream))
            return false;
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(m_messages); it.next();)
        if (! it.getValue()->XupdateXML(stream))
            return false;
    return true;
}

// ---- Copying -------------------------------------------------------------------------------

void XGenericProtocolDescription::XcloneObject(XGenericProtocolDescription* destination) const
{
    if (destination == nullptr || destination == this)
        return;

    destination->m_transport = m_transport;
    destination->m_remotePort = m_remotePort;
    destination->m_localUDPPort = m_localUDPPort;
    destination->m_keepTCP = m_keepTCP;
    destination->m_needUDPServer = m_needUDPServer;
    destination->m_udpServerPort = m_udpServerPort;
    destination->m_frameType = m_frameType;
    destination->m_specialHandling = m_specialHandling;
    destination->m_fixedLength = m_fixedLength;
    destination->m_lengthSize = m_lengthSize;
    destination->m_lengthStart = m_lengthStart;
    destination->m_startBytes = m_startBytes;
    destination->m_stopBytes = m_stopBytes;

    destination->xcleanup();
    for (auto* description : m_keyParams)
        description->XcloneObject(destination->m_keyParams.add(new XGenericParameterIDDescription()));
    for (auto* description : m_deviceParams)
        description->XcloneObject(destination->m_deviceParams.add(new XGenericParameterIDDescription()));
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(m_messages); it.next();)
    {
        auto* copy = new XGenericMessageDescription();
        it.getValue()->XcloneObject(copy);
        destination->m_messages.set(it.getKey(), copy);
    }
    for (auto* message : m_processingMessages)
        if (destination->m_messages.contains(message->XgetMessageID()))
            destination->m_processingMessages.add(destination->m_messages[message->XgetMessageID()]);

    const std::pair<const juce::OwnedArray<XGenericOutgoingMessageDescription>*, juce::OwnedArray<XGenericOutgoingMessageDescription>*>
        lists[] = { { &m_tcpStartup, &destination->m_tcpStartup },
                    { &m_tcpPeriodic, &destination->m_tcpPeriodic },
                    { &m_udpPeriodic, &destination->m_udpPeriodic } };
    for (const auto& list : lists)
        for (auto* entry : *list.first)
            entry->XcloneObject(list.second->add(new XGenericOutgoingMessageDescription()));

    for (juce::HashMap<int, XGenericValueTable*>::Iterator it(m_valueTables); it.next();)
    {
        auto* copy = new XGenericValueTable();
        it.getValue()->XcloneObject(copy);
        destination->m_valueTables.set(it.getKey(), copy);
    }
    for (juce::HashMap<int, XGenericStringToValueTable*>::Iterator it(m_stringTables); it.next();)
    {
        auto* copy = new XGenericStringToValueTable();
        it.getValue()->XcloneObject(copy);
        destination->m_stringTables.set(it.getKey(), copy);
    }
    destination->xrelink();
}

void XGenericProtocolDescription::xrelink()
{
    for (auto* list : { &m_tcpStartup, &m_tcpPeriodic, &m_udpPeriodic })
        for (auto* entry : *list)
        {
            const int id = entry->XgetMessageID();
            entry->XsetMessageDescription(m_messages.contains(id) ? m_messages[id] : nullptr);
        }
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(m_messages); it.next();)
        it.getValue()->XupdateStringLookupTableReference(m_stringTables);
}

// ---- Transport and framing -----------------------------------------------------------------

void XGenericProtocolDescription::XsetTransportTCP()
{
    m_transport = X_TRANSPORT_TCP;
    m_localUDPPort = 0;
    m_udpServerPort = 0;
    m_needUDPServer = false;
}

void XGenericProtocolDescription::XsetTransportUDP()
{
    m_transport = X_TRANSPORT_UDP;
    m_keepTCP = false;
}

void XGenericProtocolDescription::xclearFraming()
{
    m_startBytes.reset();
    m_stopBytes.reset();
    m_fixedLength = 0;
    m_lengthSize = 0;
    m_lengthStart = -1;
}

void XGenericProtocolDescription::XsetFramingNone()
{
    xclearFraming();
    m_frameType = X_FRAME_TYPE_NONE;
}

void XGenericProtocolDescription::XsetFramingStartStopBytes(const unsigned char* start, int startCount,
                                                            const unsigned char* stop, int stopCount)
{
    xclearFraming();
    m_frameType = X_START_STOP_BYTE;
    if (start != nullptr && startCount > 0)
        m_startBytes.append(start, static_cast<size_t>(startCount));
    if (stop != nullptr && stopCount > 0)
        m_stopBytes.append(stop, static_cast<size_t>(stopCount));
}

void XGenericProtocolDescription::XsetFramingStopBytes(const unsigned char* stop, int stopCount)
{
    xclearFraming();
    m_frameType = X_STOP_BYTE_ONLY;
    if (stop != nullptr && stopCount > 0)
        m_stopBytes.append(stop, static_cast<size_t>(stopCount));
}

void XGenericProtocolDescription::XsetFramingFixedLength(int length)
{
    xclearFraming();
    m_frameType = X_FIXED_LENGTH;
    m_fixedLength = length;
}

void XGenericProtocolDescription::XsetFramingIPFrame()
{
    xclearFraming();
    m_frameType = X_USE_IP_FRAME;
}

void XGenericProtocolDescription::XsetFramingLengthInMessage(int lengthSize, int lengthStart)
{
    xclearFraming();
    m_frameType = X_LENGTH_IN_MESSAGE;
    m_lengthSize = lengthSize;
    m_lengthStart = lengthStart;
}

void XGenericProtocolDescription::XsetFramingLengthInMessageWithStartStop(int lengthSize, int lengthStart,
                                                                          const unsigned char* start, int startCount,
                                                                          const unsigned char* stop, int stopCount)
{
    XsetFramingStartStopBytes(start, startCount, stop, stopCount);
    m_frameType = X_LENGTH_IN_MESSAGE_WITH_START_STOP;
    m_lengthSize = lengthSize;
    m_lengthStart = lengthStart;
}

// ---- Look-ups ------------------------------------------------------------------------------

XGenericMessageDescription* XGenericProtocolDescription::XgetMessageDefinition(unsigned int messageID) const
{
    if (messageID > static_cast<unsigned int>(std::numeric_limits<int>::max()))
        return nullptr;
    const int id = static_cast<int>(messageID);
    return m_messages.contains(id) ? m_messages[id] : nullptr;
}

XGenericFieldDescription* XGenericProtocolDescription::XgetFieldDefinition(unsigned int messageID, unsigned int fieldIndex) const
{
    const auto* message = XgetMessageDefinition(messageID);
    return message != nullptr ? message->XgetFieldDesc(fieldIndex) : nullptr;
}

XGenericValueTable* XGenericProtocolDescription::XgetValueTable(int tableID) const
{
    return m_valueTables.contains(tableID) ? m_valueTables[tableID] : nullptr;
}

void XGenericProtocolDescription::XgetMessageDescriptionList(juce::Array<int>& ids, juce::StringArray& descriptions) const
{
    ids.clear();
    descriptions.clear();
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(m_messages); it.next();)
    {
        ids.add(it.getKey());
        descriptions.add(it.getValue()->XgetMessageDescription());
    }
}

void XGenericProtocolDescription::XinitializeParameterIDData(XDSPGenericParameterID* parameterID) const
{
    if (parameterID == nullptr)
        return;
    parameterID->XclearData();
    for (auto* description : m_keyParams)
        xappendDefault(*description, [parameterID](auto... value) { parameterID->XaddKeyAttr(value...); });
    XinitializeDeviceParameterIDData(parameterID);
}

void XGenericProtocolDescription::XinitializeDeviceParameterIDData(XDeviceGenericParameterID* deviceID) const
{
    if (deviceID == nullptr)
        return;
    deviceID->XclearData();
    for (auto* description : m_deviceParams)
        xappendDefault(*description, [deviceID](auto... value) { deviceID->XaddDeviceAttr(value...); });
}

// ---- Editing -------------------------------------------------------------------------------

bool XGenericProtocolDescription::XvalidateStartStopByteValue(const juce::String& text, juce::String& error)
{
    if (XUtility::XisHexStringWithSpace(xwithoutHexPrefix(text)))
        return true;
    error = "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"";
    return false;
}

void XGenericProtocolDescription::XsetupStartByteValue(const juce::String& text)
{
    // The text is cut like the stop bytes' after each "0x" became a blank, every empty token a
    // zero byte, except the one the blank of an opening "0x" makes: "0x0D0x0A" is 0D 0A.
    xsetupByteText(xwithoutHexPrefix(text), m_startBytes);
    if (text.startsWithIgnoreCase("0x") && m_startBytes.getSize() > 0)
        m_startBytes.removeSection(0, 1);
}

void XGenericProtocolDescription::XsetupStopByteValue(const juce::String& text)
{
    xsetupByteText(text, m_stopBytes);
}

void XGenericProtocolDescription::XreassignParameterIDObjectID()
{
    for (int i = 0; i < m_keyParams.size(); ++i)
        m_keyParams.getUnchecked(i)->XsetID(i);
}

void XGenericProtocolDescription::XreassignDeviceIDObjectID()
{
    for (int i = 0; i < m_deviceParams.size(); ++i)
        m_deviceParams.getUnchecked(i)->XsetID(i);
}

void XGenericProtocolDescription::XreassignMessageObjectID()
{
    std::vector<XGenericMessageDescription*> ordered;
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(m_messages); it.next();)
        ordered.push_back(it.getValue());
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->XgetMessageID() < b->XgetMessageID(); });

    m_messages.clear();
    for (size_t i = 0; i < ordered.size(); ++i)
    {
        ordered[i]->XsetMessageID(static_cast<int>(i) + 1);
        m_messages.set(static_cast<int>(i) + 1, ordered[i]);
    }
    // Entries keep the message they were linked to and take its new ID.
    for (auto* list : { &m_tcpStartup, &m_tcpPeriodic, &m_udpPeriodic })
        for (auto* entry : *list)
            if (auto* message = entry->XgetMessageDescription())
                entry->XsetMessageID(message->XgetMessageID());
}

void XGenericProtocolDescription::xremoveEntry(juce::OwnedArray<XGenericOutgoingMessageDescription>& list,
                                               XGenericOutgoingMessageDescription* entry)
{
    const int index = list.indexOf(entry);
    if (index >= 0)
        list.removeObject(entry, false);
}

void XGenericProtocolDescription::XremoveTCPStartupMessage(XGenericOutgoingMessageDescription* entry)
{
    xremoveEntry(m_tcpStartup, entry);
}

void XGenericProtocolDescription::XremoveTCPPeriodicMessage(XGenericOutgoingMessageDescription* entry)
{
    xremoveEntry(m_tcpPeriodic, entry);
}

void XGenericProtocolDescription::XremoveUDPPeriodicMessage(XGenericOutgoingMessageDescription* entry)
{
    xremoveEntry(m_udpPeriodic, entry);
}
