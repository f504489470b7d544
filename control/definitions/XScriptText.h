#pragma once
// Texts written into the script files of the web control pages.
#include <juce_core/juce_core.h>

class XScriptText
{
public:
    XScriptText() = delete;

    /** A text made safe inside a double-quoted script string: backslash, quotes, line breaks,
        other control characters and "</" (which would end the page's script block) are
        escaped. A text without them comes back unchanged. */
    static juce::String XescapeForScript(const juce::String& text);
};
