#pragma once
// Messages that many elements add to one after another.
#include <juce_core/juce_core.h>

/** Gathers what the elements of a panel report one after another and adds it to the message at
    once, in the same order. A juce::String append copies the whole text it appends to, so a
    message that every element of a large panel appended to directly would cost the square of
    the elements: each report goes into a short text of its own instead. */
class XMessageCollector
{
public:
    explicit XMessageCollector(juce::String& message) : m_message(message) {}
    ~XMessageCollector() { Xflush(); }
    XMessageCollector(const XMessageCollector&) = delete;
    XMessageCollector& operator=(const XMessageCollector&) = delete;

    /** An empty text for the next report; what the previous one received is kept. */
    juce::String& Xnext()
    {
        xtake();
        return m_current;
    }
    /** Everything gathered so far into the message. */
    void Xflush()
    {
        xtake();
        if (m_lines.getDataSize() == 0)
            return;
        m_message += m_lines.toUTF8();
        m_lines.reset();
    }

private:
    void xtake()
    {
        if (m_current.isEmpty())
            return;
        m_lines.write(m_current.toRawUTF8(), m_current.getNumBytesAsUTF8());
        m_current.clear();
    }

    juce::String& m_message;
    juce::String m_current;
    juce::MemoryOutputStream m_lines;
};
