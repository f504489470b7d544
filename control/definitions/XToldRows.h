#pragma once
// The refused rows of one document from outside (a driver cache file, a driver document): a
// file of a few megabytes may hold a hundred thousand rows, each refused with a line of its
// own. The first few are told with their line each, the rest only counted, and one line tells
// the count once the document is read.
#include "foundation/XLogger.h"

#include <juce_core/juce_core.h>

class XToldRows
{
public:
    static constexpr juce::int64 C_toldRows = 16;

    /** Counts one more refused row: true while it is among those told with their own line. */
    bool XtellNext() { return m_count++ < C_toldRows; }
    /** The refused rows beyond those told. */
    juce::int64 XgetUntold() const { return m_count > C_toldRows ? m_count - C_toldRows : 0; }
    /** One ERROR line "<prefix><count> more <what>", when rows went untold. */
    void XlogUntold(const juce::String& prefix, const juce::String& what) const
    {
        if (const juce::int64 untold = XgetUntold(); untold > 0)
            XLogger::Xlog(XLOG_ERROR, prefix + juce::String(untold) + " more " + what);
    }

private:
    juce::int64 m_count = 0;
};
