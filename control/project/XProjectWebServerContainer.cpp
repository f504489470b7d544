#include "project/XProjectWebServerContainer.h"

#include "design/XDevicePanel.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <memory>

const juce::String XProjectWebServerContainer::C_allowedXMLNode[1] = { "WEB_PANEL" };
const juce::String XProjectWebServerContainer::C_elementName("WEB_SERVER");

namespace
{
constexpr OrvaneObjectID C_webPageID = 130015;
constexpr OrvaneObjectID C_pageEditorID = 220013;
constexpr auto C_pageEditorPanel = static_cast<OrvaneEditingPanelType>(1);
} // namespace

XProjectWebServerContainer::XProjectWebServerContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
}

bool XProjectWebServerContainer::XcreateDefaultChild()
{
    // The page keeps the name it was built with: the container's add makes it unique among the
    // pages already there.
    auto* page = XBaseObject::XcreateObject(C_webPageID, this, nullptr);
    if (page == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectWebServerContainer::XcreateDefaultChild: Error creating child web panel");
        return false;
    }
    XaddChild(page);
    return true;
}

bool XProjectWebServerContainer::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type,
                                                     juce::Array<XBaseObject*>& editors)
{
    type = C_pageEditorPanel;
    for (auto* child : XgetAllChildrenArray())
        if (dynamic_cast<XDeviceWebPage*>(child) != nullptr)
            if (auto* editor = XBaseObject::XcreateObject(C_pageEditorID, object, child))
                editors.add(editor);
    return true;
}

bool XProjectWebServerContainer::XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child)
{
    if (child == nullptr || dynamic_cast<XDeviceWebPage*>(child) == nullptr || ! XgetAllChildrenArray().contains(child))
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectWebServerContainer->XcreateObjectEditorForChild: Child not found!");
        return false;
    }
    const std::unique_ptr<XBaseObject> editor(XBaseObject::XcreateObject(C_pageEditorID, object, child));
    return editor != nullptr;
}

bool XProjectWebServerContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XNamedContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}
