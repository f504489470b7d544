#pragma once
// What a DSP-capable design device offers beside its device base: its schematic to and from a
// file, the names and ranges of its modules' parameters, its presets and its third-party
// control names. The project reaches a device's DSP side by a checked cast to this interface;
// the DSP device classes implement it. It holds no data.
#include <juce_core/juce_core.h>

class XDSP3rdPartyConfigData;
class XModuleValue;

class XDSPBaseDevice
{
public:
    virtual ~XDSPBaseDevice() = default;

    /** Writes the device's DSP schematic to the file. */
    virtual bool XexportSchematic(juce::File& target) = 0;
    /** Replaces the schematic from the file; the message says why when it cannot. */
    virtual bool XimportSchematic(juce::File& source, juce::String& message) = 0;
    /** The name of the DSP module with that component ID; empty when there is none. */
    virtual juce::String XgetDSPModuleName(unsigned short moduleID) = 0;
    virtual juce::String XgetDSPModuleParamName(unsigned short moduleID, unsigned char parameterID) = 0;
    /** The parameter's limits, two integer properties and its unit. */
    virtual void XgetDSPModuleParameterRange(unsigned short moduleID, unsigned char parameterID, double& minimum,
                                             double& maximum, int& first, int& second, juce::String& unit) = 0;
    /** Recalls the preset on the physical device when online is set, else applies it to the design. */
    virtual bool XactivateDevicePreset(bool online, unsigned short preset) = 0;
    virtual bool XhasPresetDefined(unsigned short preset) = 0;
    virtual bool Xhas3rdPartyConfigDefined() = 0;
    /** Stores the current values as the preset. */
    virtual bool XsetCurrentValueToPreset(unsigned short preset) = 0;
    virtual bool XcopyPresetValues(unsigned short from, unsigned short to) = 0;
    virtual bool XremovePresetValues(unsigned short preset) = 0;
    /** True while the third-party control name is still free. */
    virtual bool Xcheck3rdPartyControlConfigName(juce::String& name) = 0;
    /** Adds the device's number of third-party control entries to the count. */
    virtual void Xcheck3rdPartyControlConfigCount(unsigned int& count) = 0;
    /** Rebuilds the set of third-party control names in use. */
    virtual void Xregenerate3rdPartyControlNameChecker() = 0;
    /** Appends the device's third-party control entries. */
    virtual void XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list) = 0;
    /** Appends the values of the preset. */
    virtual void XfillDevicePresetList(juce::Array<XModuleValue*>& list, unsigned short preset) = 0;
    virtual int Xget3rdPartyControlConfigCount() = 0;
    /** False when the module refuses the name. */
    virtual bool Xset3rdPartyControlConfig(int parameterKey, unsigned short moduleID, juce::String& name) = 0;
    virtual bool Xremove3rdPartyControlConfig(int parameterKey, unsigned short moduleID) = 0;
};
