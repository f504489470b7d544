#pragma once
// Devices of other makers that a project controls but does not configure: one driven by
// third-party text commands, one driven by a protocol described in XML. Both are card-based
// devices reached through their control address when their definition supports control
// mapping, and both compile and push as every card-based device does; what they add is their
// element, their size on the drawing and, for the generic device, panels from a template.
#include "design/XBaseDevice.h"

/** A device driven by third-party text commands, written as THIRD_PARTY_DEVICE. */
class X3rdPartyDevice : public XDravikBaseDevice
{
public:
    /** The card-based base with the physical device; size 250 x 120. */
    explicit X3rdPartyDevice(XPhysicalDevice* device);
    ~X3rdPartyDevice() override = default;

protected:
    const char* xdeviceElementName() const override { return "THIRD_PARTY_DEVICE"; }
};

/** A device driven by a protocol described in XML, written as GENERIC_DEVICE. */
class XGenericDevice : public XDravikBaseDevice
{
public:
    /** The folder of the settings folder that holds the panel templates of these devices. */
    static const juce::String C_templateFolderName; // "ThirdPartyControlScreen"
    /** The panel element of a template file, and the class it is built as. */
    static const juce::String C_templatePanelElement; // "DRAVIK_PANEL"
    static constexpr OrvaneObjectID C_templatePanelObjectID = 130020;

    /** The card-based base with the physical device; size 250 x 120. */
    explicit XGenericDevice(XPhysicalDevice* device);
    ~XGenericDevice() override = default;

    /** The generic network-view object, whatever the definition names. */
    OrvaneObjectID XgetNetworkViewGUIObjectID() override { return XPhysicalDevice::C_defaultNetworkViewGUIObjectID; }
    /** The device's panels come from its template: nothing to create, and no failure. */
    bool XcreateObjectControlPanel(XBaseObject*, juce::Array<XBaseObject*>&, juce::StringArray&) override { return true; }
    /** The panels of the template file; true when it gave at least one and all loaded. */
    bool XcreateDefaultChild() override;

    /** Adds one platform control panel per DRAVIK_PANEL element of the template file that the
        definition names (settings folder, "ThirdPartyControlScreen", the name), in file order.
        Answers the last panel added; null when the definition names no template, the file is
        missing or of another type than 4, holds no panel, or a panel fails to load (those added
        before it stay, logged). */
    XBaseObject* XcreateTemplatePanels();

protected:
    const char* xdeviceElementName() const override { return "GENERIC_DEVICE"; }
};
