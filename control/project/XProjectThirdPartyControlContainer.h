#pragma once
// The third-party control list (object 130016, or 78104; element "THIRD_PARTY_CONTROL"): the
// parameters a site master publishes to outside control systems, one entry each under a
// control name unique in the list (letter case not counted). The user interface asks the list
// before it adds a parameter; the list removes and renames entries by parameter, resolves their
// devices before a compile and hands them out sorted by device or by name. The translator
// table the entries become is written by XProjectConfigFiles.
#include "project/XProjectThirdPartyControlComponent.h"

#include "model/XNamedContainer.h"

/** Orders entries by the project ID of their parameter's device, lowest first; 0 when either is
    null. */
struct X3rdPartyDeviceComparator
{
    static int compareElements(XProjectThirdPartyControlComponent* first, XProjectThirdPartyControlComponent* second);
};

/** Orders entries by name, by character code and with case; 0 when either is null. */
struct X3rdPartyNameComparator
{
    static int compareElements(XProjectThirdPartyControlComponent* first, XProjectThirdPartyControlComponent* second);
};

class XProjectThirdPartyControlContainer : public XNamedContainer
{
public:
    static const juce::String C_allowedXMLNode[1]; // "THIRD_PARTY_CONTROL_OBJECT"
    static const juce::String C_elementName;       // "THIRD_PARTY_CONTROL"

    XProjectThirdPartyControlContainer();
    ~XProjectThirdPartyControlContainer() override = default;

    /** Whether the user interface may add an entry for the parameter; adds nothing. False with
        message 270 for no parameter or one of module type 1, 271 when an entry holds it. */
    bool XaddControlParameterOkay(const XDSPOrvaneParameterID* parameter, juce::String& message) const;
    /** Removes the first entry holding the parameter; false with message 272 when none does. */
    bool XremoveControlParameter(const XDSPOrvaneParameterID* parameter, juce::String& message);
    /** Renames the entry holding the parameter; false with message 273 (none), 274 (empty) or
        275 (taken, letter case not counted), the list unchanged. Its own name again is true. */
    bool XrenameControlObjectName(const XDSPOrvaneParameterID* parameter, const juce::String& name, juce::String& message);
    /** Resolves every entry's device through the map, in child order; false at the first entry
        the map cannot resolve (those after it untouched). */
    bool Xcompile3rdPartyControlContainer(const XDeviceIDMap& devices);
    /** Adds every entry, in child order, to the array by sorted insertion, by name or by
        device; the array is not emptied first. */
    void Xfill3rdPartyControlList(juce::Array<XProjectThirdPartyControlComponent*>& entries, bool byName) const;

    /** Panel type 0 and editor 220014, which this system does not build: false. */
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** "\n<THIRD_PARTY_CONTROL", the attributes, the entries, "\n</THIRD_PARTY_CONTROL>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;

protected:
    /** Its own entries only: an object of another class is written under an element of its
        own, which the list would not read back. */
    bool xholdsChild(const XBaseObject& child) const override;

private:
    XProjectThirdPartyControlComponent* xfind(const XDSPOrvaneParameterID* parameter) const;
};
