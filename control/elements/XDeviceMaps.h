#pragma once
// The four maps a project builds when it maps its devices to physical devices, each keyed by
// the 16-bit component ID of a device in the project (a signed value, so that the placeholders
// -1 and -2 of the master devices fit). Panels pass them to every control element they hold.
#include "parameter/OrvaneParameterTypes.h"

#include <juce_core/juce_core.h>

class XDeviceGenericParameterID;

struct XDeviceMaps
{
    /** Component ID to the 64-bit device ID of the physical device the project device maps to. */
    juce::HashMap<short, juce::uint64> devices;
    /** The same for the DSP devices only: what a control element sent to all devices reaches. */
    juce::HashMap<short, juce::uint64> allDevices;
    /** Component ID to the device's generic-protocol identity (address and device attributes). */
    juce::HashMap<short, XDeviceGenericParameterID*> deviceParameters;
    /** Component ID to the DSP family of a DSP device. */
    juce::HashMap<short, OrvaneDSPType> dspTypes;
};

/** What a control element needs to know of the project it belongs to: the component ID of
    the device that holds a project role (0 scheduler master, 1 controller master; 0 when no
    device holds it), and the names of a device's modules and parameters for the text that
    describes what the element controls. The project document implements it. */
class XElementHostProject
{
public:
    virtual ~XElementHostProject() = default;
    virtual int XgetProjectOptionMasterDevicePermID(int role) const = 0;
    virtual juce::String XgetProjectDeviceModuleName(unsigned short deviceID, unsigned short moduleID) = 0;
    virtual juce::String XgetProjectDeviceModuleParamName(unsigned short deviceID, unsigned short moduleID, unsigned char parameterID) = 0;
};
