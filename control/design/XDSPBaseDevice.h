#pragma once
// What every DSP-capable design device offers besides its device part: its schematic's import
// and export, module and parameter names, presets and third-party control names. The project
// reaches it by a checked cast of a device; the DSP device classes implement it.
#include <juce_core/juce_core.h>

class XDSP3rdPartyConfigData;
class XModuleValue;

class XDSPBaseDevice
{
public:
    virtual ~XDSPBaseDevice() = default;

    virtual bool XexportSchematic(juce::File& file) = 0;
    /** Replaces the schematic from the file; message: why it was refused. */
    virtual bool XimportSchematic(juce::File& file, juce::String& message) = 0;
    /** The name of the DSP module with that component ID; empty when there is none. */
    virtual juce::String XgetDSPModuleName(unsigned short module) = 0;
    virtual juce::String XgetDSPModuleParamName(unsigned short module, unsigned char parameter) = 0;
    virtual void XgetDSPModuleParameterRange(unsigned short module, unsigned char parameter, double& minimum, double& maximum,
                                             int& first, int& second, juce::String& unit) = 0;
    /** Online: recalls the preset on the physical device; else applies it to the design. */
    virtual bool XactivateDevicePreset(bool online, unsigned short preset) = 0;
    virtual bool XhasPresetDefined(unsigned short preset) = 0;
    virtual bool Xhas3rdPartyConfigDefined() = 0;
    virtual void XsetCurrentValueToPreset(unsigned short preset) = 0;
    virtual void XcopyPresetValues(unsigned short source, unsigned short destination) = 0;
    virtual void XremovePresetValues(unsigned short preset) = 0;
    /** True while the third-party control name is free. */
    virtual bool Xcheck3rdPartyControlConfigName(juce::String& name) = 0;
    /** Adds the device's number of third-party control entries to count. */
    virtual void Xcheck3rdPartyControlConfigCount(int& count) = 0;
    virtual void Xregenerate3rdPartyControlNameChecker() = 0;
    virtual void XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list) = 0;
    virtual void XfillDevicePresetList(juce::Array<XModuleValue*>& list, unsigned short preset) = 0;
    virtual int Xget3rdPartyControlConfigCount() = 0;
    /** False when the module refuses the name. */
    virtual bool Xset3rdPartyControlConfig(int key, unsigned short module, juce::String& name) = 0;
    virtual bool Xremove3rdPartyControlConfig(int key, unsigned short module) = 0;
};
