#pragma once
// Pictures of panels and panel elements: loaded by name (a file, a file of the settings folder
// or a picture built into the program) or from one file, at most 2 MiB. Buttons, image elements
// and panel backgrounds load theirs the same way.
#include "compilable/OrvaneResultStatus.h"
#include "foundation/XUtility.h"

#include <juce_core/juce_core.h>

class XPellanorPanelImageConfig;

namespace XImageData
{
constexpr juce::int64 C_maxImageFileSize = static_cast<juce::int64>(XUtility::C_maxPictureSize);

/** The file's bytes become the data. False, with the message (literal 80, 81 or 82 and its
    detail), when the path is empty, names no file, is larger than 2 MiB or cannot be read; the
    data is then unchanged. A relative path is taken from the working directory. */
bool XloadFromFile(const juce::String& path, juce::MemoryBlock& data, juce::String& message);

/** Tries the name as a path, then as a file of the settings folder, then as a built-in picture
    ("-" and "." read as "_"). False with literal 83 for an empty name, literal 80 and the
    settings-folder path when nothing was found. */
bool XloadFromImageName(const juce::String& name, juce::MemoryBlock& data, juce::String& message);

/** Adds a picture to a panel's image list: the list keeps a reference to the bytes (their
    owner stays alive until the list is sent), the picture takes the list's name and is marked
    stored. A named picture without bytes is not added: the status rises to a warning (a higher
    one stays) and the message gets literal 84, the name and a line feed. Nothing without a
    list. */
void XaddToImageList(XPellanorPanelImageConfig* list, juce::String& name, juce::MemoryBlock& data, bool& stored,
                     OrvaneResultStatus& status, juce::String& message);
} // namespace XImageData
