#pragma once
// The firmware kind as device definitions write it ("FWTYPE" texts).
#include "image/OrvaneFirmwareTypes.h"

#include <juce_core/juce_core.h>

/** The firmware kind a definition's text names; any other text is no firmware. */
inline OrvaneFirmwareType XfirmwareTypeFromText(const juce::String& text)
{
    if (text == "Pellanor_img")
        return OrvaneFirmwareType_PellanorImage;
    if (text == "Pellanor_zip")
        return OrvaneFirmwareType_PellanorZip;
    if (text == "Android_zip")
        return OrvaneFirmwareType_AndroidZip;
    if (text == "Dravik_xfw")
        return OrvaneFirmwareType_Dravik;
    return OrvaneFirmwareType_None;
}
