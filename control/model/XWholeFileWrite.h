#pragma once
// Whether what a buffered file stream was given reached the file whole. A full disk takes a
// part of the buffered tail without the stream's status telling, so a file is known whole only
// when its size is what was written; a file that is uploaded or replaces the user's own must
// not go on short.
#include <juce_core/juce_core.h>

/** Flushes the stream; true when its status is fine and the file holds every byte written. */
inline bool XflushWholeFile(juce::FileOutputStream& stream)
{
    const juce::int64 expected = stream.getPosition();
    stream.flush();
    return stream.getStatus().wasOk() && stream.getFile().getSize() == expected;
}
