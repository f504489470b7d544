#include "panels/XControlPanelContainer.h"

#include "design/XPellanorSMDevice.h"

#include "foundation/XLogger.h"
#include "foundation/XOem.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "model/XSizableComponent.h"
#include "setting/XSystemSetting.h"

#include <exception>

namespace
{
const juce::String C_webFilesError("XControlPanelWebContainer::XgenerateContainerWebFiles: ");

/** The style sheets and the element scripts every page loads, in the order the page names them;
    the page's own object list comes between the core script and the element scripts. */
const char* const C_pageStyles[] = { "XHome",   "XSlider",   "XLabel",        "XButton",    "XMeter", "XImage",
                                     "XOption", "XTextDial", "XPresetButton", "XRectangle", "XLed" };
const char* const C_pageScripts[] = { "XSlider",   "XLabel",        "XButton",    "XMeter", "XImage", "XOption",
                                      "XTextDial", "XPresetButton", "XRectangle", "XLed" };

juce::String objectListName(int pageIndex)
{
    return "XObjectList_" + juce::String(pageIndex) + ".js";
}

/** The walk of the export and of the configuration lines: the children in display order. */
template <class Visit>
bool forEachElementInDisplayOrder(XBaseContainer& panel, Visit&& visit)
{
    panel.XreArrangeChildDisplayOrder();
    int order = 0;
    while (auto* child = panel.XgetNextOrderedObject(order))
        if (auto* element = dynamic_cast<XSizableComponent*>(child))
            if (! visit(*element))
                return false;
    return true;
}
} // namespace

bool XControlPanelWebContainer::XgenerateContainerWebFiles(XWebParameterPageMap& parameterPages, int& pageIndex)
{
    const juce::String name = XgetComponentName();
    const juce::String webName = XPellanorSMDevice::XgetWebName(name);
    if (webName.isEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, C_webFilesError + "Web page name is null or empty string. Web Panel NOT saved!");
        return false;
    }
    // The web name becomes a file name in the web folder and the path of the page on the site
    // master: no separator may take it elsewhere.
    if (! XPellanorSMDevice::XisPlainWebName(webName))
    {
        XLogger::Xlog(XLOG_ERROR, C_webFilesError + "Invalid web page name " + name + ". Web Panel NOT saved!");
        return false;
    }

    std::unique_ptr<juce::FileOutputStream> page, script;
    try
    {
        const juce::File folder = XPellanorSMDevice::XgetWebFolder();
        page = XPellanorSMDevice::XopenNewWebFile(XPellanorSMDevice::XgetWebPageFile(webName));
        script = XPellanorSMDevice::XopenNewWebFile(folder.getChildFile("javascript").getChildFile(objectListName(pageIndex)));
        if (page == nullptr || script == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, C_webFilesError + "Cannot create web files. Web Panel NOT saved!");
            return false;
        }

        // The page name stands in the page's text: escaped, so that no name can add markup.
        const juce::String shownName = XXMLUtility::XconvertTextForXML(name);
        juce::String head = "<!DOCTYPE html>\n<html lang=\"en\">\n"
                            "<head>\n<meta charset=\"utf-8\" name=\"viewport\" content=\"width=device-width; initial-scale=1.0; "
                            "maximum-scale=1.0;\">\n";
        head << "<title>" << XXMLUtility::XconvertTextForXML(XOem::XgetOemName()) << " Web Control - " << shownName << "</title>\n";
        for (const char* style : C_pageStyles)
            head << "<link rel=\"stylesheet\" href=\"styles/" << style << ".css\" type=\"text/css\" />\n";
        head << "<script src=\"javascript/XBaseCore.js\"> </script>\n"
             << "<script src=\"javascript/" << objectListName(pageIndex) << "\"> </script>\n";
        for (const char* source : C_pageScripts)
            head << "<script src=\"javascript/" << source << ".js\"> </script>\n";
        head << "</head>\n<body bgcolor=\"black\" onload=\"XscreenInit()\">\n"
             << "<div class=\"XPageHeader\">\nPage - " << shownName << "\n</div>\n"
             << "<input class=\"XHomeButton\" type=\"button\" value=\"Home\" onClick=\"window.location='index.html'\">\n"
             << "<div>\n";

        bool written = XXMLUtility::XappendText(page.get(), head)
                       && XXMLUtility::XappendText(script.get(), "var G_pageIndex = " + juce::String(pageIndex) + ";\n"
                                                                     + "var G_objectList = new Array(" + juce::String(XgetNumberOfChild())
                                                                     + ");\n" + "function XscreenInit()\n{\n");
        int objectIndex = 0;
        written = written && forEachElementInDisplayOrder(*this, [&](XSizableComponent& element) {
                      return element.XgenerateWebFiles(page.get(), script.get(), parameterPages, pageIndex, objectIndex);
                  });
        // An element that failed leaves both files as far as they came: the page is not counted.
        if (! written)
            return false;

        written = XXMLUtility::XappendText(script.get(), "XobjectListInit();\n}\n");
        if (written && objectIndex < 1)
            written = XXMLUtility::XappendText(page.get(), "<div class=\"XMessage\">\n<p>No control object defined!</p></div>\n")
                      && XXMLUtility::XappendText(page.get(), "<div class=\"XMessage\">\n<p>Please use \""
                                                                  + XXMLUtility::XconvertTextForXML(XSystemSetting::XgetInstance()->m_applicationName)
                                                                  + "\" to setup web control page</p></div>\n");
        written = written && XXMLUtility::XappendText(page.get(), "</div>\n</body>\n") && XXMLUtility::XappendText(page.get(), "</html>\n");
        // Both files are whole on the disk, or the page is not counted; as for an element that
        // fails, the files stay as far as they came.
        for (auto* stream : { page.get(), script.get() })
            written = written && XUtility::XflushStreamWhole(*stream);
        if (! written)
            return false;
    }
    catch (const std::exception&)
    {
        XLogger::Xlog(XLOG_ERROR, C_webFilesError + "Exception detected");
        return false;
    }

    ++pageIndex;
    return true;
}

bool XControlPanelWebContainer::XgenerateContainerWebConfigFiles(juce::FileOutputStream* stream, XWebParameterPageMap& parameterPages)
{
    return forEachElementInDisplayOrder(*this, [&](XSizableComponent& element) {
        return element.XgenerateWebConfigFiles(stream, parameterPages);
    });
}
