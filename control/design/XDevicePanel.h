#pragma once
// A page of a control device or of a wall controller, as far as its device drives it while the
// project compiles and pushes. The panel documents live in a higher folder and implement this
// interface there; a device finds its pages among its children by a cross cast.
#include "design/XBaseDevice.h"

class XPellanorMiniPanelConfig;
class XPellanorPanelImageConfig;

class XDevicePanel
{
public:
    virtual ~XDevicePanel() = default;

    /** Points the page's control elements at the physical devices of the project's maps. */
    virtual bool XcompileDevicePanel(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                     XDeviceDSPTypeMap& dspTypes, OrvaneResultStatus& status, juce::String& message) = 0;
    /** Adds the generic-protocol definition IDs the page's elements use. */
    virtual void XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids) = 0;
    /** Adds the Lua driver definition IDs the page's elements use. */
    virtual void XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) = 0;
    /** Adds the device IDs the page's own-family parameter bindings address. */
    virtual void XdetermineDravikDeviceList(juce::Array<unsigned long long>& ids) = 0;
    /** Points the page's own-family parameter bindings of that device at the device ID. */
    virtual void XupdateDravikControlObjectTargetDeviceID(unsigned short componentID, juce::int64 deviceID) = 0;
    /** Remaps the Lua driver IDs of the elements bound to a device of the map (component ID to driver). */
    virtual void XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& drivers) = 0;
    /** Adds the page's pictures to the list of an older-family panel; a page without pictures
        adds none. */
    virtual bool XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message)
    {
        juce::ignoreUnused(list, status, message);
        return true;
    }
    /** A mini panel's control items into its configuration; a page binds its controls only. */
    virtual bool XcompileDeviceMiniPanel(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                         XDeviceDSPTypeMap& dspTypes, XPellanorMiniPanelConfig* config, OrvaneResultStatus& status,
                                         juce::String& message)
    {
        juce::ignoreUnused(config);
        return XcompileDevicePanel(deviceIDs, dspDeviceIDs, parameters, dspTypes, status, message);
    }
};
