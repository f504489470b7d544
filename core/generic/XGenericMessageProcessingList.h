#pragma once
// The prepared messages of one kind for one target of a described protocol: the messages to
// try on incoming frames, the TCP start-up messages, or the periodic messages of one transport.
// Each message is built once (XGenericMessage), so that the periodic sender only hands ready
// buffers to the network; per message the list keeps its buffer, period, start offset, elapsed
// counter and send gap, all in milliseconds.
//
// Timing (XisTimeout, called every round with the milliseconds since the last check):
//   period p > 0: the counter starts at p - o for a start offset o > 0, else at p (due at the
//   first check); it grows by the elapsed time and the message is due when it reaches p, then
//   starts again from 0. With 200 ms checks a period that is no multiple of 200 fires at the
//   next multiple after it (300 fires every 400 ms).
//   p <= 0 and o > 0: one shot, due at the first check at which the counter passes o; then o
//   becomes -1 and it never fires again.
//   p <= 0 and o <= 0: never due (start-up and incoming messages).
//
// The list has no lock. A user takes it with XsetInUse(true) under the generic service's
// registration lock and gives it up with XsetInUse(false), on its own thread and without that
// lock; unregistering only marks it ready to clean up, and the service deletes it once
// XokayToCleanup is true. Giving up is a release and the check an acquire, so everything the last
// user did to the list (its counters, its key) happens before the service deletes it. Deleting
// the list deletes its messages and its parameter key.
#include "generic/XGenericMessage.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class XDSPGenericParameterID;
class XGenericProtocolDescription;

class XGenericMessageProcessingList
{
public:
    XGenericMessageProcessingList(const XGenericProtocolDescription* protocol, const juce::String& targetIPAddress,
                                  int targetPort, int localPort);
    ~XGenericMessageProcessingList();

    /** Takes a generated message with its timing; false (and the caller keeps it) for null or
        for a message whose description is already in the list. */
    bool XaddProcessingMessage(XGenericMessage* message, int periodicTime, int startOffset, int sendGap);
    /** Replaces the parameter key, deleting the previous one; true. */
    bool XsetProcessingParameterIDObject(XDSPGenericParameterID* parameterID);
    /** The message at the position, or null; the position moves on, to -1 after the last. */
    XGenericMessage* XgetNextMessage(int& position) const;

    XDSPGenericParameterID* XgetParamID() const { return m_parameterID.get(); }
    const XGenericProtocolDescription* XgetProtocolDesc() const { return m_protocol; }
    const juce::String& XgetTargetIPAddress() const { return m_targetIPAddress; }
    int XgetTargetPort() const { return m_targetPort; }
    int XgetLocalPort() const { return m_localPort; }
    const juce::Array<const unsigned char*>& XgetMessageBufferList() const { return m_buffers; }
    const juce::Array<unsigned int>& XgetMessageSizeList() const { return m_sizes; }
    const juce::Array<int>& XgetMessageSendGapList() const { return m_sendGaps; }
    int XgetNumOfMessages() const { return m_messages.size(); }
    /** The send gap of a message, or -1 past the end. */
    int XgetSendGap(int index) const;
    /** Sets the message's period and its counter to the time: it fires at the next check. */
    void XsetPeriodicTimer(int index, int time);
    /** Whether the message is due after elapsed more milliseconds. */
    bool XisTimeout(int index, int elapsed);

    void XsetReadyToCleanup() { m_readyToCleanup.store(true, std::memory_order_release); }
    bool XisReadyToCleanup() const { return m_readyToCleanup.load(std::memory_order_acquire); }
    /** Taking the list while it is taken is refused (false); anything else sets the flag. */
    bool XsetInUse(bool inUse);
    bool XisInUse() const { return m_inUse.load(std::memory_order_acquire); }
    bool XokayToCleanup() const
    {
        return m_readyToCleanup.load(std::memory_order_acquire) && ! m_inUse.load(std::memory_order_acquire);
    }

private:
    const XGenericProtocolDescription* m_protocol = nullptr;
    juce::OwnedArray<XGenericMessage> m_messages;
    juce::Array<const unsigned char*> m_buffers;
    juce::Array<unsigned int> m_sizes;
    juce::Array<int> m_periodicTimes;
    juce::Array<int> m_startOffsets;
    juce::Array<int> m_counters;
    juce::Array<int> m_sendGaps;
    std::unique_ptr<XDSPGenericParameterID> m_parameterID;
    juce::String m_targetIPAddress;
    int m_targetPort = 0;
    int m_localPort = 0;
    std::atomic<bool> m_readyToCleanup { false };
    std::atomic<bool> m_inUse { false };

    JUCE_DECLARE_NON_COPYABLE(XGenericMessageProcessingList)
};
