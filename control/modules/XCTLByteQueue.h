#pragma once
// A queue of byte streams bounded by messages and by bytes. What arrives while it is full is
// dropped, counted and logged once per congestion (the next drop is logged again once the queue
// has emptied), so that a producer faster than the passes cannot grow the engine without end.
// The network blocks queue what they receive in it, the byte-stream queue and delay blocks what
// waits for its pass (the delay with a longer count of its own). It takes no lock: its owner
// guards it.
#include <juce_core/juce_core.h>

#include <deque>

class XCTLByteQueue
{
public:
    static constexpr int C_maxMessages = 256;
    static constexpr size_t C_maxBytes = 256 * 1024;

    /** owner names the block in the log line ("XCTLBQUEUE_CComponent::XprocessControlModule"). */
    explicit XCTLByteQueue(const char* owner, int maxMessages = C_maxMessages, size_t maxBytes = C_maxBytes)
        : m_owner(owner), m_maxMessages(maxMessages), m_maxBytes(maxBytes)
    {
    }

    /** Appended with its due time when there is room; false (counted, logged) otherwise. */
    bool XpushBack(const juce::MemoryBlock& bytes, const juce::String& blockName, juce::int64 due = 0);
    /** Takes the oldest entry; false when empty. */
    bool XpopFront(juce::MemoryBlock& bytes);
    /** Takes the first entry, in arrival order, whose due time is not after now. */
    bool XpopFirstDue(juce::int64 now, juce::MemoryBlock& bytes);
    void Xclear();

    bool XisEmpty() const { return m_entries.empty(); }
    int XgetSize() const { return static_cast<int>(m_entries.size()); }
    size_t XgetBytes() const { return m_bytes; }
    /** Streams dropped because the queue was full, since it was made. */
    juce::int64 XgetDroppedCount() const { return m_dropped; }

private:
    struct Entry
    {
        juce::int64 due;
        juce::MemoryBlock bytes;
    };
    void xtaken(std::deque<Entry>::iterator it, juce::MemoryBlock& bytes);

    const char* m_owner;
    const int m_maxMessages;
    const size_t m_maxBytes;
    std::deque<Entry> m_entries;
    size_t m_bytes = 0;
    juce::int64 m_dropped = 0;
    bool m_dropping = false;
};
