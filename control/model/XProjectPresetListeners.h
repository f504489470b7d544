#pragma once
// The project's preset list as the panel elements below the project see it: they follow its
// changes as listeners and read preset names from it. The list itself lives with the project,
// a higher folder, and implements XProjectPresetListHost there.
#include <juce_core/juce_core.h>

class XBaseObject;

/** Told that the preset list changed (the list passes itself). */
class XProjectPresetContainerListener
{
public:
    virtual ~XProjectPresetContainerListener() = default;
    virtual void XpresetModified(XBaseObject* source) = 0;
};

/** What a listener may ask of the preset list. */
class XProjectPresetListHost
{
public:
    virtual ~XProjectPresetListHost() = default;

    /** The name shown for a preset number (the last power-off text, an entry's name, or the
        invalid-preset text). */
    virtual juce::String XgetPresetName(unsigned short id) const = 0;
    /** A listener is held once. */
    virtual void XaddProjectPresetModifiedListener(XProjectPresetContainerListener* listener) = 0;
    virtual void XremoveProjectPresetModifiedListener(XProjectPresetContainerListener* listener) = 0;
};
