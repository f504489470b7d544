#include "model/XNamedComponent.h"

#include "model/XBaseContainer.h"
#include "model/XElementAttributes.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

const XXMLUtility::XTag XNamedComponent::C_compNameTag(" NAME=\"");

void XNamedComponent::XobjectInitialize()
{
    m_name = "Name";
    XSizableComponent::XobjectInitialize();
}

void XNamedComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XSizableComponent::XobjectClone(target, flag);

    auto* named = dynamic_cast<XNamedComponent*>(target);

    if (named == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XNamedComponent::XobjectClone: Invalid object type!");
        return;
    }

    named->m_name = m_name;
}

bool XNamedComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XSizableComponent::XloadXMLAttribute(element))
        return false;

    static const juce::Identifier name("NAME");
    m_name = XElementAttributes(*element).XgetString(name);
    return true;
}

bool XNamedComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    return writer.XwriteOut() && gathered;
}

bool XNamedComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XSizableComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    if (m_name.isNotEmpty())
        writer.XaddTextAttribute(C_compNameTag, m_name);
    return true;
}

bool XNamedComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XSizableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    list.XaddPropertyData(static_cast<OrvanePropertyID>(1), flag1 && flag2 && XisEditable(), juce::var(m_name));
    return true;
}

bool XNamedComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XSizableComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (id != 1)
        return false;

    const juce::String name = value.toString();

    if (name == m_name)
        return false;

    if (name.isEmpty())
    {
        xshowWarningMessage(XLiteral::XgetString(static_cast<XLiteralID>(90)));
        return false;
    }

    if (! XreplaceName(name))
    {
        xshowWarningMessage(XLiteral::XgetString(static_cast<XLiteralID>(155)));
        return false;
    }

    XpropagateParentModifiedState(true);
    return true;
}

bool XNamedComponent::XreplaceName(const juce::String& name)
{
    if (name == m_name)
        return true;

    auto* container = dynamic_cast<XBaseContainer*>(XgetParent());

    if (container == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XNamedComponent::XreplaceName: Error container is null");
        return false;
    }

    if (! container->XuseName(name))
    {
        XLogger::Xlog(XLOG_ERROR, "XNamedComponent::XreplaceName: Cannot use name :" + name + " in container");
        return false;
    }

    if (! container->XreleaseName(m_name))
    {
        XLogger::Xlog(XLOG_ERROR, "XNamedComponent::XreplaceName: Cannot release name :" + m_name + " in container");
        // The rename does not happen, so the new name must not stay reserved for nobody.
        container->XreleaseName(name);
        return false;
    }

    m_name = name;
    return true;
}

void XNamedComponent::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                                   int& primaryCount, int& secondaryCount)
{
    if (record == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XNamedComponent::XfillBOMList: null bomData");
        return;
    }

    record->m_componentName = &m_name;
    XComponent::XfillBOMList(record, add, added, list, primary, primaryCount, secondaryCount);
}

bool XNamedComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                        XWebParameterPageMap& map, int& counter1, int& counter2)
{
    if (! XSizableComponent::XgenerateWebFiles(page, script, map, counter1, counter2))
        return false;

    XXMLUtility::XappendText(script, "objLabel:\"" + XUtility::XconvertLabelStringToWebLabelString(m_name) + "\",\n");
    return true;
}
