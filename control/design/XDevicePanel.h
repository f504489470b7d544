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
    /** Every element of the page bound to a described protocol is driven by this Lua driver. */
    virtual void XupdateUIObjectLuaDriverID(unsigned int driverID) = 0;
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

class XPellanorPanelImageConfig;

// The page map of a web export, `XWebParameterPageMap`, is declared beside the components' own
// web export (model/XSizableComponent.h).

/** A web control page of a site master, as far as the site master's compile drives it. The
    page documents live in a higher folder and implement this interface there; the site master
    finds its pages among its web server's children by a cross cast. */
class XDeviceWebPage
{
public:
    virtual ~XDeviceWebPage() = default;

    /** The page's name as the user gave it (blanks kept). */
    virtual juce::String XgetWebPageName() const = 0;
    /** The page's password; empty when it has none. */
    virtual juce::String XgetWebPagePassword() const = 0;
    /** Points the page's elements at the physical devices of the project's maps. */
    virtual bool XcompileWebPage(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                 XDeviceDSPTypeMap& dspTypes, OrvaneResultStatus& status, juce::String& message) = 0;
    /** The page's background and its buttons' pictures join the list. */
    virtual bool XgenerateWebPageImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message) = 0;
    /** Writes the page file and the page's object list (numbered by the page index, which it
        advances by one) and records the page's parameters in the map. */
    virtual bool XgenerateContainerWebFiles(XWebParameterPageMap& parameterPages, int& pageIndex) = 0;
    /** One web server line per parameter of the page still in the map (taken out as written). */
    virtual bool XgenerateContainerWebConfigFiles(juce::FileOutputStream* stream, XWebParameterPageMap& parameterPages) = 0;
};
