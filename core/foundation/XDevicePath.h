#pragma once
#include <juce_core/juce_core.h>

/** Maps an absolute path of the device's file system ("/root/data/...", "/dev/i2c-1",
    "/Settings.xml") to the path where this process finds it. On the board the two are the
    same; on a development machine DRAVIK_ROOT names the folder that stands in for the
    device's "/". Relative paths are returned unchanged. This is the only place that knows. */
juce::String XgetDevicePath(const juce::String& devicePath);

/** The folder that stands in for the device's "/": DRAVIK_ROOT, or empty on the board. */
juce::String XgetDeviceRoot();
