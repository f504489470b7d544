#include "panels/XControlPanelContainer.h"

#include "design/XPellanorSMDevice.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "model/XSizableComponent.h"

bool XControlPanelWebContainer::XgenerateContainerWebFiles(XWebParameterPageMap& parameterPages, int& pageIndex)
{
    const juce::String webName = XPellanorSMDevice::XgetWebName(XgetComponentName());
    if (! XPellanorSMDevice::XisPlainWebName(webName))
    {
        XLogger::Xlog(XLOG_ERROR, "XControlPanelWebContainer::XgenerateContainerWebFiles: Invalid page name " + XgetComponentName());
        return false;
    }
    const juce::File folder = XPellanorSMDevice::XgetWebFolder();
    const int index = pageIndex;
    const juce::String objectList = "XObjectList_" + juce::String(index) + ".js";
    auto page = XPellanorSMDevice::XopenNewWebFile(folder.getChildFile(webName + ".html"));
    auto script = XPellanorSMDevice::XopenNewWebFile(folder.getChildFile("javascript").getChildFile(objectList));
    if (page == nullptr || script == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlPanelWebContainer::XgenerateContainerWebFiles: Cannot create web files for page "
                                      + XgetComponentName());
        return false;
    }

    bool written = XXMLUtility::XappendText(page.get(), "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
                                                            + XXMLUtility::XconvertTextForXML(XgetComponentName())
                                                            + "</title>\n<script src=\"javascript/XBaseCore.js\"></script>\n"
                                                              "<script src=\"javascript/"
                                                            + objectList + "\"></script>\n</head>\n<body bgcolor=\"black\">\n")
                   && XXMLUtility::XappendText(script.get(), "var G_objectList = new Array();\n");
    int counter = 0;
    for (auto* child : XgetAllChildrenArray())
        if (auto* element = dynamic_cast<XSizableComponent*>(child); written && element != nullptr)
            written = element->XgenerateWebFiles(page.get(), script.get(), parameterPages, pageIndex, counter);
    written = written && XXMLUtility::XappendText(page.get(), "</body>\n</html>\n");
    for (auto* stream : { page.get(), script.get() })
        if (written)
        {
            stream->flush();
            written = stream->getStatus().wasOk();
        }
    pageIndex = index + 1;
    return written;
}

bool XControlPanelWebContainer::XgenerateContainerWebConfigFiles(juce::FileOutputStream* stream, XWebParameterPageMap& parameterPages)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* element = dynamic_cast<XSizableComponent*>(child))
            if (! element->XgenerateWebConfigFiles(stream, parameterPages))
                return false;
    return true;
}
