#pragma once
// A component with a rectangle in its container's drawing, three colour names and a font
// size; also where every component and named container is read from and written to XML,
// including, for a container, its children (undo recording is off while a container reads
// itself, so a load leaves no undo entries).
//
// Attributes: X, Y, WIDTH and HEIGHT written when not 0 (a missing one reads as 0, so an
// element without WIDTH and HEIGHT loads with 0 and 0, not the 10 of a new component);
// COMP_COLOR, BORDER_COLOR and TEXT_COLOR written, escaped, when not empty; F_SIZE when not
// 15. A container then adds CONTAINER_WIDTH and CONTAINER_HEIGHT.
//
// Position and size change through the property operations (snapped down to 10, refused
// below 0 or beyond the container's drawing, then kept inside it, width and height held to
// 10..3000) or through the plain setters, which editors and layout use and which check
// nothing.
#include "model/XComponent.h"

/** The pages of a web export on which each DSP parameter is shown: the parameter's route text
    ("<device ID>:<proxy key>") to the set of page indexes (keyed and valued by the index). Keyed
    by the text itself, so that two parameters whose texts share a hash keep their own lines.
    The sets are owned by whoever holds the map. */
using XWebParameterPageMap = juce::HashMap<juce::String, juce::HashMap<int, int>*>;

class XSizableComponent : public XComponent
{
public:
    XSizableComponent* XasSizable() override { return this; }

    static const XXMLUtility::XTag C_compXTag;           // " X=\""
    static const XXMLUtility::XTag C_compYTag;           // " Y=\""
    static const XXMLUtility::XTag C_compWidthTag;       // " WIDTH=\""
    static const XXMLUtility::XTag C_compHeightTag;      // " HEIGHT=\""
    static const XXMLUtility::XTag C_compColorTag;       // " COMP_COLOR=\""
    static const XXMLUtility::XTag C_compBorderColorTag; // " BORDER_COLOR=\""
    static const XXMLUtility::XTag C_compTextColorTag;   // " TEXT_COLOR=\""
    static const XXMLUtility::XTag C_compFontSizeTag;    // " F_SIZE=\""

    XSizableComponent() = default;
    ~XSizableComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    void XtriggerSizableComponentDataModelUpdatedCallback() override;
    /** The parent when it is a component. */
    XComponent* XgetContainerComponent() override;

    /** The component's entry of a panel's web export: its geometry and colours as script
        properties. False (logged) without streams or without a definition. */
    virtual bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script, XWebParameterPageMap& map,
                                   int& counter1, int& counter2);
    virtual bool XgenerateWebConfigFiles(juce::FileOutputStream* stream, XWebParameterPageMap& map);
    /** A text made safe inside a double-quoted script string (`XScriptText::XescapeForScript`). */
    static juce::String XescapeForScript(const juce::String& text);

    void XsetComponentPosition(int x, int y) { m_x = x; m_y = y; }
    void XsetComponentX(int x) { m_x = x; }
    void XsetComponentY(int y) { m_y = y; }
    void XsetComponentSize(int width, int height) { m_width = width; m_height = height; }
    void XsetComponentWidth(int width) { m_width = width; }
    void XsetComponentHeight(int height) { m_height = height; }
    void XsetComponentSizeAndPosition(int x, int y, int width, int height)
    {
        XsetComponentPosition(x, y);
        XsetComponentSize(width, height);
    }

    int XgetComponentX() const { return m_x; }
    int XgetComponentY() const { return m_y; }
    int XgetComponentWidth() const { return m_width; }
    int XgetComponentHeight() const { return m_height; }
    void XgetComponentDimension(int& x, int& y, int& width, int& height) const;
    void XgetComponentColourName(juce::String& fill, juce::String& border, juce::String& text) const;
    int XgetComponentFontSize() const { return m_fontSize; }
    int XgetAllowedContainerMask() const { return m_allowedContainerMask; }

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** Subclasses set the bits of the container kinds they may be placed in. */
    void xsetAllowedContainerMask(int mask) { m_allowedContainerMask = mask; }

private:
    /** A position or size property checked against the container's drawing; false when the
        value is refused. */
    bool xupdateGeometry(OrvanePropertyID id, const juce::var& value);

    int m_x = 0;
    int m_y = 0;
    int m_width = 10;
    int m_height = 10;
    juce::String m_fillColour;
    juce::String m_textColour;
    juce::String m_borderColour;
    int m_fontSize = 15;
    int m_allowedContainerMask = 0;
};
