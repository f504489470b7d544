#include "foundation/XDevicePath.h"

#include <cstdlib>

juce::String XgetDeviceRoot()
{
    const char* root = std::getenv("DRAVIK_ROOT");
    if (root == nullptr || *root == 0)
        return {};
    juce::String text = juce::String::fromUTF8(root);
    while (text.length() > 1 && text.endsWithChar('/'))
        text = text.dropLastCharacters(1);
    return text == "/" ? juce::String() : text;
}

juce::String XgetDevicePath(const juce::String& devicePath)
{
    if (!devicePath.startsWithChar('/'))
        return devicePath;
    const juce::String root = XgetDeviceRoot();
    if (root.isEmpty() || devicePath.startsWith(root + "/"))
        return devicePath;
    return root + devicePath;
}
