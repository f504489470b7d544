#include "generic/XGenericMessageProcessingList.h"

#include "parameter/XDSPGenericParameterID.h"

#include <algorithm>
#include <limits>

XGenericMessageProcessingList::XGenericMessageProcessingList(const XGenericProtocolDescription* protocol,
                                                             const juce::String& targetIPAddress, int targetPort,
                                                             int localPort)
    : m_protocol(protocol), m_targetIPAddress(targetIPAddress), m_targetPort(targetPort), m_localPort(localPort)
{
}

XGenericMessageProcessingList::~XGenericMessageProcessingList() = default;

bool XGenericMessageProcessingList::XaddProcessingMessage(XGenericMessage* message, int periodicTime, int startOffset,
                                                          int sendGap)
{
    if (message == nullptr)
        return false;
    for (auto* existing : m_messages)
        if (existing->XgetMessageDescription() == message->XgetMessageDescription())
            return false;

    unsigned int length = 0;
    const unsigned char* buffer = message->XgetExistingMessageBuffer(length);
    int counter = 0;
    if (periodicTime >= 1)
        counter = startOffset >= 1 ? periodicTime - startOffset : periodicTime;

    m_messages.add(message);
    m_buffers.add(buffer);
    m_sizes.add(length);
    m_periodicTimes.add(periodicTime);
    m_startOffsets.add(startOffset);
    m_counters.add(counter);
    m_sendGaps.add(sendGap);
    return true;
}

bool XGenericMessageProcessingList::XsetProcessingParameterIDObject(XDSPGenericParameterID* parameterID)
{
    m_parameterID.reset(parameterID);
    return true;
}

XGenericMessage* XGenericMessageProcessingList::XgetNextMessage(int& position) const
{
    if (position < 0 || position >= m_messages.size())
    {
        position = -1;
        return nullptr;
    }
    XGenericMessage* message = m_messages.getUnchecked(position);
    position = position + 1 < m_messages.size() ? position + 1 : -1;
    return message;
}

int XGenericMessageProcessingList::XgetSendGap(int index) const
{
    return juce::isPositiveAndBelow(index, m_sendGaps.size()) ? m_sendGaps.getUnchecked(index) : -1;
}

void XGenericMessageProcessingList::XsetPeriodicTimer(int index, int time)
{
    if (! juce::isPositiveAndBelow(index, m_periodicTimes.size()) || ! juce::isPositiveAndBelow(index, m_counters.size()))
        return;
    m_periodicTimes.set(index, time);
    m_counters.set(index, time);
}

bool XGenericMessageProcessingList::XisTimeout(int index, int elapsed)
{
    if (! juce::isPositiveAndBelow(index, m_periodicTimes.size()) || ! juce::isPositiveAndBelow(index, m_startOffsets.size())
        || ! juce::isPositiveAndBelow(index, m_counters.size()))
        return false;

    const int period = m_periodicTimes.getUnchecked(index);
    const int offset = m_startOffsets.getUnchecked(index);
    int& counter = m_counters.getReference(index);

    // Period and offset come from the protocol file and may lie at the end of the int range:
    // the counter grows in 64 bits, so that it never wraps around before it is compared. A
    // counter that did not fire is below the period or at most the offset, so it fits again.
    const juce::int64 grown = static_cast<juce::int64>(counter) + elapsed;
    if (period <= 0 && offset > 0)
    {
        if (offset < grown)
        {
            counter = 0;
            m_startOffsets.set(index, -1);
            return true;
        }
        counter = static_cast<int>(std::max<juce::int64>(grown, std::numeric_limits<int>::min()));
        return false;
    }
    if (period > 0)
    {
        if (grown >= period)
        {
            counter = 0;
            return true;
        }
        counter = static_cast<int>(std::max<juce::int64>(grown, std::numeric_limits<int>::min()));
    }
    return false;
}

bool XGenericMessageProcessingList::XsetInUse(bool inUse)
{
    if (! inUse)
    {
        m_inUse.store(false, std::memory_order_release);
        return true;
    }
    bool free = false;
    return m_inUse.compare_exchange_strong(free, true, std::memory_order_acq_rel);
}
