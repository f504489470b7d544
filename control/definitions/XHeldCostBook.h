#pragma once
// What a definition library holds of the rows it took from files that reach the engine from
// outside, reckoned per definition ID, against the library's bound: a new row or a reload that
// would pass it is refused. The library logs one line for the first refusal, and again only once
// it has had room since.
#include <juce_core/juce_core.h>

#include <unordered_map>

class XHeldCostBook
{
public:
    explicit XHeldCostBook(juce::int64 most) : m_most(most) {}

    /** Charges cost to the ID in place of what the ID held; held gets that (-1 for nothing),
        for restore. False beyond the bound, with firstRefusal true when the library should log
        its line. */
    bool charge(unsigned int id, juce::int64 cost, juce::int64& held, bool& firstRefusal)
    {
        const auto entry = m_charges.find(id);
        held = entry != m_charges.end() ? entry->second : -1;
        const juce::int64 after = m_total - juce::jmax<juce::int64>(held, 0) + cost;
        firstRefusal = false;
        if (after > m_most)
        {
            firstRefusal = ! m_fullReported;
            m_fullReported = true;
            return false;
        }
        m_total = after;
        m_charges[id] = cost;
        return true;
    }

    /** Puts back what the ID held before a charge whose load failed. */
    void restore(unsigned int id, juce::int64 held)
    {
        const auto entry = m_charges.find(id);
        if (entry == m_charges.end())
            return;
        m_total -= entry->second;
        if (held < 0)
            m_charges.erase(entry);
        else
        {
            entry->second = held;
            m_total += held;
        }
    }

    /** Gives back what the ID was charged: the library has room again. */
    void release(unsigned int id)
    {
        const auto entry = m_charges.find(id);
        if (entry == m_charges.end())
            return;
        m_total -= entry->second;
        m_charges.erase(entry);
        m_fullReported = false;
    }

    void clear()
    {
        m_charges.clear();
        m_total = 0;
        m_fullReported = false;
    }

    juce::int64 total() const { return m_total; }

private:
    juce::int64 m_most;
    std::unordered_map<unsigned int, juce::int64> m_charges;
    juce::int64 m_total = 0;
    bool m_fullReported = false;
};
