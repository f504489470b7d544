#include "model/XSizableComponent.h"

#include "model/XBaseContainer.h"
#include "model/XElementAttributes.h"
#include "model/XUndoableContainer.h"

#include "definitions/XScriptText.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

const XXMLUtility::XTag XSizableComponent::C_compXTag(" X=\"");
const XXMLUtility::XTag XSizableComponent::C_compYTag(" Y=\"");
const XXMLUtility::XTag XSizableComponent::C_compWidthTag(" WIDTH=\"");
const XXMLUtility::XTag XSizableComponent::C_compHeightTag(" HEIGHT=\"");
const XXMLUtility::XTag XSizableComponent::C_compColorTag(" COMP_COLOR=\"");
const XXMLUtility::XTag XSizableComponent::C_compBorderColorTag(" BORDER_COLOR=\"");
const XXMLUtility::XTag XSizableComponent::C_compTextColorTag(" TEXT_COLOR=\"");
const XXMLUtility::XTag XSizableComponent::C_compFontSizeTag(" F_SIZE=\"");

namespace
{
constexpr int C_defaultFontSize = 15;
constexpr int C_smallestSide = 10;
constexpr int C_largestSide = 3000;

/** Turns undo recording of an undoable container off for the life of the guard. */
class UndoPause
{
public:
    // Only a container can be an undoable one: every other object is answered without a cast.
    explicit UndoPause(XBaseObject* object)
        : container(object != nullptr && object->XasContainer() != nullptr ? dynamic_cast<XUndoableContainer*>(object) : nullptr)
    {
        if (container != nullptr)
            container->XdisableUndo();
    }
    ~UndoPause()
    {
        if (container != nullptr)
            container->XenableUndo();
    }
    UndoPause(const UndoPause&) = delete;
    UndoPause& operator=(const UndoPause&) = delete;

private:
    XUndoableContainer* container;
};
} // namespace

void XSizableComponent::XobjectInitialize()
{
    m_x = 0;
    m_y = 0;
    m_width = C_smallestSide;
    m_height = C_smallestSide;
    m_fontSize = C_defaultFontSize;
    m_fillColour = C_blackColourName;
    m_borderColour = C_darkGreyColourName;
    m_textColour = C_whiteColourName;
    XComponent::XobjectInitialize();
    m_allowedContainerMask = 0;
}

void XSizableComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XComponent::XobjectClone(target, flag);

    auto* sizable = dynamic_cast<XSizableComponent*>(target);

    if (sizable == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XSizableComponent::XobjectClone: Invalid object type!");
        return;
    }

    sizable->m_x = m_x;
    sizable->m_y = m_y;
    sizable->m_width = m_width;
    sizable->m_height = m_height;
    sizable->m_fillColour = m_fillColour;
    sizable->m_borderColour = m_borderColour;
    sizable->m_textColour = m_textColour;
    sizable->m_fontSize = m_fontSize;
    sizable->m_allowedContainerMask = m_allowedContainerMask;
}

bool XSizableComponent::XloadXML(const juce::XmlElement* element)
{
    // Children are created and added while recording is off, whatever the outcome.
    UndoPause pause(this);

    if (! XComponent::XloadXML(element))
        return false;

    if (auto* container = XasContainer())
        return container->XloadContainerXML(element);

    return true;
}

bool XSizableComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XComponent::XloadXMLAttribute(element))
        return false;

    static const struct
    {
        juce::Identifier x { "X" }, y { "Y" }, width { "WIDTH" }, height { "HEIGHT" }, fillColour { "COMP_COLOR" },
            borderColour { "BORDER_COLOR" }, textColour { "TEXT_COLOR" }, fontSize { "F_SIZE" };
    } names;
    const XElementAttributes attributes(*element);
    m_x = attributes.XgetInt(names.x, 0);
    m_y = attributes.XgetInt(names.y, 0);
    m_width = attributes.XgetInt(names.width, 0);
    m_height = attributes.XgetInt(names.height, 0);
    m_fillColour = attributes.XgetString(names.fillColour, C_blackColourName);
    m_borderColour = attributes.XgetString(names.borderColour, C_darkGreyColourName);
    m_textColour = attributes.XgetString(names.textColour, C_whiteColourName);
    m_fontSize = attributes.XgetInt(names.fontSize, C_defaultFontSize);

    if (auto* container = XasContainer())
        return container->XloadContainerXMLAttribute(element);

    return true;
}

bool XSizableComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    if (auto* container = XasContainer())
        return container->XupdateContainerXML(stream, flag1, flag2, flag3);

    return true;
}

bool XSizableComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    return writer.XwriteOut() && gathered;
}

bool XSizableComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    writer.XaddNonZeroNumberAttribute(C_compXTag, m_x);
    writer.XaddNonZeroNumberAttribute(C_compYTag, m_y);
    writer.XaddNonZeroNumberAttribute(C_compWidthTag, m_width);
    writer.XaddNonZeroNumberAttribute(C_compHeightTag, m_height);

    // Colour names are free texts of the design tool; they are escaped like every other text.
    const struct
    {
        const juce::String& tag;
        const juce::String& value;
    } colours[] = { { C_compColorTag, m_fillColour }, { C_compBorderColorTag, m_borderColour }, { C_compTextColorTag, m_textColour } };

    for (const auto& colour : colours)
        if (colour.value.isNotEmpty())
            writer.XaddTextAttribute(colour.tag, colour.value);

    if (m_fontSize != C_defaultFontSize)
        writer.XaddNumberAttribute(C_compFontSizeTag, m_fontSize);

    // A container writes its own attributes to the stream: what is gathered goes first.
    if (auto* container = XasContainer())
        return writer.XwriteOut() && container->XupdateContainerXMLAttribute(writer.XgetStream());

    return true;
}

bool XSizableComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = flag1 && flag2 && XisEditable();
    list.XaddPropertyData(static_cast<OrvanePropertyID>(3), editable, juce::var(m_x));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(4), editable, juce::var(m_y));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(5), editable, juce::var(m_width));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(6), editable, juce::var(m_height));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(9), editable, juce::var(m_textColour));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(8), editable, juce::var(m_borderColour));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(7), editable, juce::var(m_fillColour));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(22), editable, juce::var(m_fontSize));
    return true;
}

bool XSizableComponent::xupdateGeometry(OrvanePropertyID id, const juce::var& value)
{
    const auto* container = dynamic_cast<XBaseContainer*>(m_containerComponent);

    if (container == nullptr)
        return false;

    int v = static_cast<int>(value);
    XUtility::XsnapToLowerGrid(v);

    const bool horizontal = id == 3 || id == 5;
    const int extent = horizontal ? container->XgetContainerWidth() : container->XgetContainerHeight();

    // A position or a size below 0 or beyond the container is refused, not clamped.
    if (v < 0 || v > extent)
        return false;

    if (id == 3 || id == 4)
    {
        const int side = horizontal ? m_width : m_height;

        if (v + side > extent)
            v = extent - side;

        (horizontal ? m_x : m_y) = v;
        return true;
    }

    const int origin = horizontal ? m_x : m_y;

    if (origin + v > extent)
        v = extent - origin;

    v = juce::jlimit(C_smallestSide, C_largestSide, v);
    (horizontal ? m_width : m_height) = v;
    return true;
}

bool XSizableComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XComponent::XupdatePropertyAttributes(id, value))
        return true;

    switch (static_cast<int>(id))
    {
        case 3:
        case 4:
        case 5:
        case 6:
            if (! xupdateGeometry(id, value))
                return false;
            break;

        case 7:
        case 8:
        case 9:
        {
            const juce::String text = value.toString();
            juce::String& colour = id == 7 ? m_fillColour : (id == 8 ? m_borderColour : m_textColour);
            const juce::String& fallback = id == 7 ? C_blackColourName : (id == 8 ? C_darkGreyColourName : C_whiteColourName);
            colour = text == XUtility::C_defaultColourName ? fallback : text;
            break;
        }

        case 22:
            m_fontSize = static_cast<int>(value);
            break;

        default:
            return false;
    }

    XpropagateParentModifiedState(true);
    return true;
}

void XSizableComponent::XtriggerSizableComponentDataModelUpdatedCallback()
{
    XinvokeDataModelUpdatedCallback();
}

XComponent* XSizableComponent::XgetContainerComponent()
{
    return xparentComponent();
}

juce::String XSizableComponent::XescapeForScript(const juce::String& text)
{
    return XScriptText::XescapeForScript(text);
}

bool XSizableComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script, XWebParameterPageMap&, int&,
                                          int&)
{
    if (page == nullptr || script == nullptr || XgetObjectDefinitionCache() == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XSizableComponent::XgenerateWebFiles: null file stream! Abort!");
        return false;
    }

    // The colours are the user's texts: escaped like every other text of the script.
    XXMLUtility::XappendText(script, "x:" + juce::String(m_x) + ", y:" + juce::String(m_y + 30) + ", width:"
                                         + juce::String(m_width) + ", height:" + juce::String(m_height) + ",\n");
    XXMLUtility::XappendText(script, "fontSize:" + juce::String(m_fontSize) + ", objColor:\"" + XescapeForScript(m_fillColour)
                                         + "\", borderColor:\"" + XescapeForScript(m_borderColour) + "\", textColor:\""
                                         + XescapeForScript(m_textColour) + "\",\n");
    return true;
}

bool XSizableComponent::XgenerateWebConfigFiles(juce::FileOutputStream*, XWebParameterPageMap&)
{
    return true;
}

void XSizableComponent::XgetComponentDimension(int& x, int& y, int& width, int& height) const
{
    x = m_x;
    y = m_y;
    width = m_width;
    height = m_height;
}

void XSizableComponent::XgetComponentColourName(juce::String& fill, juce::String& border, juce::String& text) const
{
    fill = m_fillColour;
    border = m_borderColour;
    text = m_textColour;
}
