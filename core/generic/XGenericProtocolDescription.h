#pragma once
// A device protocol described in XML: how to reach the device (TCP or UDP, ports), how a
// received byte stream is cut into messages (the framing kind), which messages exist and how
// each is laid out, which messages go out at connection start and periodically, which values
// make up the key of a parameter and of the device, and the value tables.
//
// The description is the attributes and children of one DEFINITION element of a definition
// library file (the custom protocol file "CustomGenericProtocolConf.xml"); the protocol
// definition of the definition library holds one by value. It owns everything in it except the
// processing list, which points into its messages. Once loaded it is only read, by several
// threads at once and without a lock: nothing may change it while a protocol that uses it is
// registered with the generic service.
//
// Receiving is cut by the framing functions of XGenericFraming.h over the description's frame
// type and start and stop bytes; each connection and server takes its own copy of them when it
// is made and never reads the description's framing again. Sending writes messages exactly as
// the codec builds them.
#include "generic/XGenericMessageDescription.h"
#include "generic/XGenericOutgoingMessageDescription.h"
#include "generic/XGenericParameterIDDescription.h"
#include "parameter/XGenericValueTable.h"

#include <juce_core/juce_core.h>

class XDSPGenericParameterID;
class XDeviceGenericParameterID;

/** The framing kinds (FRAME_TYPE). */
enum XGenericFrameType : int
{
    X_FRAME_TYPE_NONE = 0,
    X_START_STOP_BYTE = 1,
    X_STOP_BYTE_ONLY = 2,
    X_FIXED_LENGTH = 3,
    X_USE_IP_FRAME = 4,
    X_LENGTH_IN_MESSAGE = 5,
    X_LENGTH_IN_MESSAGE_WITH_START_STOP = 6
};

class XGenericProtocolDescription
{
public:
    /** TRANSPORT values (the numbers of OrvaneControlTransportType). */
    static constexpr int X_TRANSPORT_TCP = 0;
    static constexpr int X_TRANSPORT_UDP = 1;
    /** START_BYTES and STOP_BYTES longer than this (in UTF-8 bytes) are ignored. */
    static constexpr int C_maxStartStopTextLength = 30;

    XGenericProtocolDescription();
    ~XGenericProtocolDescription();

    /** Reads the description from a DEFINITION element into this fresh description; 0 on every
        path. A START or STOP byte above 0xFF ends the load there, silently. */
    int XloadXML(const juce::XmlElement* element);
    /** Appends the attributes, ">" and all children; false at the first failed write. What is
        written reads back with the same framing: each framing kind's own parameters (start
        and stop bytes for kinds 1 and 6, stop bytes for kind 2, the fixed length for kind 3,
        the length field for kinds 5 and 6), the bytes in a form the reader takes (one digit
        for bytes below 0x10 where two would make the text too long). The processing list is
        written from the incoming messages (IN_OUT 1), in the order of the messages map. */
    bool XupdateXML(juce::FileOutputStream* stream) const;
    /** Makes the destination an equivalent copy whose links point into its own messages and
        tables; null is ignored. */
    void XcloneObject(XGenericProtocolDescription* destination) const;

    void XsetTransportTCP();
    void XsetTransportUDP();
    void XsetFramingNone();
    void XsetFramingStartStopBytes(const unsigned char* start, int startCount, const unsigned char* stop, int stopCount);
    void XsetFramingStopBytes(const unsigned char* stop, int stopCount);
    void XsetFramingFixedLength(int length);
    void XsetFramingIPFrame();
    void XsetFramingLengthInMessage(int lengthSize, int lengthStart);
    void XsetFramingLengthInMessageWithStartStop(int lengthSize, int lengthStart, const unsigned char* start,
                                                 int startCount, const unsigned char* stop, int stopCount);

    XGenericMessageDescription* XgetMessageDefinition(unsigned int messageID) const;
    XGenericFieldDescription* XgetFieldDefinition(unsigned int messageID, unsigned int fieldIndex) const;
    /** Every message's ID and DESC, in the order of the messages map. */
    void XgetMessageDescriptionList(juce::Array<int>& ids, juce::StringArray& descriptions) const;
    /** Clears the key (and device) attributes and appends the defaults of the key (and device)
        parameter descriptions in list order; null is ignored. */
    void XinitializeParameterIDData(XDSPGenericParameterID* parameterID) const;
    void XinitializeDeviceParameterIDData(XDeviceGenericParameterID* deviceID) const;
    juce::OwnedArray<XGenericParameterIDDescription>& XgetKeyParamDescription() { return m_keyParams; }
    const juce::OwnedArray<XGenericParameterIDDescription>& XgetKeyParamDescription() const { return m_keyParams; }
    juce::OwnedArray<XGenericParameterIDDescription>& XgetDeviceIDDescription() { return m_deviceParams; }
    const juce::OwnedArray<XGenericParameterIDDescription>& XgetDeviceIDDescription() const { return m_deviceParams; }

    /** Editing check of a start or stop byte text ("0x" is allowed before each byte). */
    static bool XvalidateStartStopByteValue(const juce::String& text, juce::String& error);
    void XsetupStartByteValue(const juce::String& text);
    void XsetupStopByteValue(const juce::String& text);
    void XreassignParameterIDObjectID();
    void XreassignDeviceIDObjectID();
    /** Renumbers the messages 1, 2, ... in the order of their IDs, moving them to their new
        keys and updating the outgoing entries that name them. */
    void XreassignMessageObjectID();
    /** Take the entry out of its list without deleting it; the caller owns it then. */
    void XremoveTCPStartupMessage(XGenericOutgoingMessageDescription* entry);
    void XremoveTCPPeriodicMessage(XGenericOutgoingMessageDescription* entry);
    void XremoveUDPPeriodicMessage(XGenericOutgoingMessageDescription* entry);
    void xcleanup();

    // ---- What the transports, the codec and the service read ----
    int XgetTransport() const { return m_transport; }
    int XgetRemotePort() const { return m_remotePort; }
    int XgetLocalUDPPort() const { return m_localUDPPort; }
    bool XisKeepTCPConnection() const { return m_keepTCP; }
    bool XisNeedUDPServer() const { return m_needUDPServer; }
    int XgetUDPServerPort() const { return m_udpServerPort; }
    int XgetFrameType() const { return m_frameType; }
    const unsigned char* XgetStartBytes() const { return static_cast<const unsigned char*>(m_startBytes.getData()); }
    int XgetStartBytesCount() const { return static_cast<int>(m_startBytes.getSize()); }
    const unsigned char* XgetStopBytes() const { return static_cast<const unsigned char*>(m_stopBytes.getData()); }
    int XgetStopBytesCount() const { return static_cast<int>(m_stopBytes.getSize()); }
    int XgetFixedLength() const { return m_fixedLength; }
    int XgetLengthSize() const { return m_lengthSize; }
    int XgetLengthStart() const { return m_lengthStart; }
    bool XisSpecialHandling() const { return m_specialHandling; }
    const juce::HashMap<int, XGenericMessageDescription*>& XgetMessages() const { return m_messages; }
    const juce::Array<XGenericMessageDescription*>& XgetProcessingMessages() const { return m_processingMessages; }
    const juce::OwnedArray<XGenericOutgoingMessageDescription>& XgetTCPStartupMessages() const { return m_tcpStartup; }
    const juce::OwnedArray<XGenericOutgoingMessageDescription>& XgetTCPPeriodicMessages() const { return m_tcpPeriodic; }
    const juce::OwnedArray<XGenericOutgoingMessageDescription>& XgetUDPPeriodicMessages() const { return m_udpPeriodic; }
    const juce::HashMap<int, XGenericValueTable*>& XgetValueTables() const { return m_valueTables; }
    const juce::HashMap<int, XGenericStringToValueTable*>& XgetStringTables() const { return m_stringTables; }
    XGenericValueTable* XgetValueTable(int tableID) const;

    void XsetRemotePort(int port) { m_remotePort = port; }
    void XsetLocalUDPPort(int port) { m_localUDPPort = port; }
    void XsetKeepTCPConnection(bool keep) { m_keepTCP = keep; }
    void XsetNeedUDPServer(bool need) { m_needUDPServer = need; }
    void XsetUDPServerPort(int port) { m_udpServerPort = port; }
    void XsetSpecialHandling(bool special) { m_specialHandling = special; }

private:
    /** Links the outgoing entries and the fields to this description's messages and tables. */
    void xrelink();
    void xclearFraming();
    static void xremoveEntry(juce::OwnedArray<XGenericOutgoingMessageDescription>& list,
                             XGenericOutgoingMessageDescription* entry);

    int m_transport = X_TRANSPORT_TCP;
    int m_remotePort = 0;
    int m_localUDPPort = 0;
    bool m_keepTCP = true;
    bool m_needUDPServer = false;
    int m_udpServerPort = 0;
    int m_frameType = X_USE_IP_FRAME;
    juce::MemoryBlock m_startBytes;
    juce::MemoryBlock m_stopBytes;
    int m_fixedLength = 0;
    int m_lengthSize = 0;
    int m_lengthStart = -1;
    juce::OwnedArray<XGenericParameterIDDescription> m_keyParams;
    juce::OwnedArray<XGenericParameterIDDescription> m_deviceParams;
    juce::HashMap<int, XGenericMessageDescription*> m_messages { 101 };
    juce::Array<XGenericMessageDescription*> m_processingMessages;
    juce::OwnedArray<XGenericOutgoingMessageDescription> m_tcpStartup;
    juce::OwnedArray<XGenericOutgoingMessageDescription> m_tcpPeriodic;
    juce::OwnedArray<XGenericOutgoingMessageDescription> m_udpPeriodic;
    juce::HashMap<int, XGenericValueTable*> m_valueTables { 101 };
    juce::HashMap<int, XGenericStringToValueTable*> m_stringTables { 101 };
    bool m_specialHandling = false;

    JUCE_DECLARE_NON_COPYABLE(XGenericProtocolDescription)
};
