#pragma once
// Transfer files that a device reads back and uploads (the control devices' configuration, the
// generic protocol descriptions) are written whole or not at all: a disk that takes only a part
// of the buffered tail leaves the stream's status good, and the truncated file would otherwise
// be hashed and handed over as if it were whole.
#include "foundation/XUtility.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Writes the file anew through a 32768-byte buffer with what content writes. True only when
    the stream opened, content answered true and the file holds every byte written; otherwise
    the file is removed and the answer is false. */
inline bool XwriteTransferFileWhole(const juce::File& file, const std::function<bool(juce::FileOutputStream&)>& content)
{
    file.deleteFile();
    bool written = false;
    {
        juce::FileOutputStream stream(file, 32768);
        if (stream.openedOk())
        {
            written = content(stream);
            written = XUtility::XflushStreamWhole(stream) && written;
        }
    }
    if (! written && file.existsAsFile())
        file.deleteFile();
    return written;
}
