#pragma once
// One entry of a described protocol's TCP start-up list or of its TCP or UDP periodic list
// (element OUT_MESSAGE): which message to send, every how many milliseconds (0 or less: once),
// after which start offset, and how long to wait before the next message of the list. The
// protocol links the message by its ID; an entry without a message is never sent.
#include <juce_core/juce_core.h>

class XGenericMessageDescription;

class XGenericOutgoingMessageDescription
{
public:
    /** Reads MESSAGE_ID, PERIODIC_TIME, MSG_START_OFFSET and MSG_SEND_GAP (each -1 when
        absent); true (false only for a null element). */
    bool XloadXML(const juce::XmlElement* element);
    /** Writes the OUT_MESSAGE element, each attribute only when it is not -1. */
    bool XupdateXML(juce::FileOutputStream* stream) const;
    /** Copies the four numbers (not the message link, which the protocol sets). */
    void XcloneObject(XGenericOutgoingMessageDescription* target) const;

    XGenericMessageDescription* XgetMessageDescription() const { return m_message; }
    void XsetMessageDescription(XGenericMessageDescription* message) { m_message = message; }
    int XgetMessageID() const { return m_messageID; }
    void XsetMessageID(int id) { m_messageID = id; }
    int XgetPeriodicTime() const { return m_periodicTime; }
    void XsetPeriodicTime(int time) { m_periodicTime = time; }
    int XgetStartOffset() const { return m_startOffset; }
    void XsetStartOffset(int offset) { m_startOffset = offset; }
    int XgetSendGap() const { return m_sendGap; }
    void XsetSendGap(int gap) { m_sendGap = gap; }

private:
    XGenericMessageDescription* m_message = nullptr;
    int m_messageID = -1;
    int m_periodicTime = -1;
    int m_startOffset = -1;
    int m_sendGap = -1;
};
