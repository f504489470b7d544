#pragma once
// The CAN panels of a device and the controller that holds them, one panel per bus ID.
#include "panels/XControlPanelContainer.h"

/** One panel on a CAN bus, by its bus ID (0 to 15), made from an embedded template. */
class XControlPanelCANContainer : public XControlPanelContainer
{
public:
    static const juce::String C_canBusIDTag;       // " BUS_ID=\""
    static const juce::String C_panelResourceTag;  // " RESOURCE=\""

    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    void XobjectClone(XBaseObject* target, bool flag) override;

    unsigned char XgetCANBusID() const { return m_busID; }
    /** Stores the bus ID and appends its suffix " (ID:n)" to the name once. */
    void XsetCANBusID(unsigned char busID);
    void XgenerateCANIDName();
    const juce::String& XgetCANIDName() const { return m_canIDName; }
    const juce::String& XgetPanelResourceName() const { return m_resourceName; }
    void XsetPanelResourceName(const juce::String& name) { m_resourceName = name; }
    virtual bool XcompileCANPanel(const XDeviceMaps&, OrvaneResultStatus&, juce::String&) { return true; }

protected:
    const XPanelKind& xkind() const override;
    bool xloadsFromResource() const override { return true; }
    void xadjustPropertyList(XPropertyDataList& list, bool editable) override;

private:
    unsigned char m_busID = 0;
    juce::String m_resourceName;
    juce::String m_canIDName;
};

/** The CAN panels of one device, at most one per bus ID ("CAN_CONTROLLER"). */
class XCANControllerContainer : public XNamedContainer
{
public:
    static const juce::String C_allowedXMLNode[1];
    static constexpr unsigned char C_noBusID = 99;
    static constexpr unsigned char C_maxBusID = 15;

    XCANControllerContainer();

    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** Copies the name and, into a target without panels, every panel through the factory. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XcreateDefaultChild() override;
    /** Panel type 1 and one editor 220019 per panel; this system builds none, so the array
        stays as it was. True. */
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** Editor 220019 for one of its own panels (none in this system); another child is logged. */
    bool XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child) override;

    bool XcheckAvailableCANBusID(unsigned char busID) const;
    /** The smallest free bus ID, 99 when all sixteen are taken. */
    unsigned char XgetNextAvailableCANBusID() const;
    /** A new panel from the embedded template of that name; null (logged) when the bus ID is
        above 15 or the template does not load. The bus ID is not checked for use. */
    XBaseObject* XcreateSpecificChild(const juce::String& resourceName, const juce::String& name, unsigned char busID);
};
