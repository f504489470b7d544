/*
 * Bounds a backlog of streams by count and by bytes: a push either fits whole or is dropped, and
 * both pops go through xtaken, which keeps m_bytes equal to the sum of the held sizes. Clearing
 * forgets the backlog but not the number dropped.
 */
#include "modules/XCTLByteQueue.h"

#include "foundation/XLogger.h"

bool XCTLByteQueue::XpushBack(const juce::MemoryBlock& bytes, const juce::String& blockName, juce::int64 due)
{
    // m_bytes never exceeds m_maxBytes, so the subtraction cannot wrap: with 10 bytes allowed and
    // 8 held, a stream of 3 exceeds the 2 left and is dropped.
    if (m_entries.size() >= static_cast<size_t>(m_maxMessages) || bytes.getSize() > m_maxBytes - m_bytes)
    {
        ++m_dropped;
        if (! m_dropping)
            XLogger::Xlog(XLOG_ERROR, juce::String(m_owner) + ": " + blockName + ": queue full, streams dropped ("
                                          + juce::String(m_dropped) + " so far)");
        m_dropping = true;
        return false;
    }
    m_entries.push_back({ due, bytes });
    m_bytes += bytes.getSize();
    return true;
}

void XCTLByteQueue::xtaken(std::deque<Entry>::iterator it, juce::MemoryBlock& bytes)
{
    bytes = std::move(it->bytes);
    m_bytes -= bytes.getSize();
    m_entries.erase(it);
    if (m_entries.empty())
        m_dropping = false; // the congestion is over: the next drop is logged again
}

bool XCTLByteQueue::XpopFront(juce::MemoryBlock& bytes)
{
    if (m_entries.empty())
        return false;
    xtaken(m_entries.begin(), bytes);
    return true;
}

bool XCTLByteQueue::XpopFirstDue(juce::int64 now, juce::MemoryBlock& bytes)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->due <= now)
        {
            xtaken(it, bytes);
            return true;
        }
    return false;
}

void XCTLByteQueue::Xclear()
{
    m_entries.clear();
    m_bytes = 0;
    m_dropping = false;
}
