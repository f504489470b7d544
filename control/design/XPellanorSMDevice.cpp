#include "design/XPellanorSMDevice.h"

#include "model/XMessageCollector.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XOem.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace
{
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

juce::String notMapped(const juce::String& name)
{
    return literal(12) + name + literal(15) + "\n";
}

std::atomic<XSiteConfigFileWriter*> g_configWriter { nullptr };

constexpr int C_streamBufferSize = 32768;
const juce::String C_xmlDeclaration("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n");

/** The web control pages among the children, in order. */
juce::Array<XDeviceWebPage*> webPages(const juce::Array<XBaseObject*>& children)
{
    juce::Array<XDeviceWebPage*> pages;
    for (auto* child : children)
        if (auto* page = dynamic_cast<XDeviceWebPage*>(child))
            pages.add(page);
    return pages;
}

/** Deletes the page sets the map still owns and empties it. */
void clearPageMap(XWebParameterPageMap& map)
{
    for (XWebParameterPageMap::Iterator i(map); i.next();)
        delete i.getValue();
    map.clear();
}

/** The text as a URL query value: everything but unreserved characters percent-encoded. */
juce::String urlEncoded(const juce::String& text)
{
    return juce::URL::addEscapeChars(text, true, false);
}

/** The text for an HTML attribute value in double quotes. */
juce::String htmlAttribute(const juce::String& text)
{
    return XXMLUtility::XconvertTextForXML(text);
}

/** The same text inside a single-quoted script string in a double-quoted attribute. */
juce::String scriptInAttribute(const juce::String& text)
{
    return htmlAttribute(text.replace("\\", "\\\\").replace("'", "\\'"));
}
} // namespace

const juce::String XPellanorSMDevice::C_allowedXMLNode[3] = { "WEB_SERVER", "SCHEDULER", "THIRD_PARTY_CONTROL" };
const juce::StringArray XPellanorSMDevice::C_styleFileList {
    "Dial10X.png",      "Dial1X.png",   "Dial5X.png",        "DialDown.png",          "DialUp.png",      "HMeterMask.png",
    "HorizontalThumb.png", "Image.png", "RotateThumb.png",   "ToggleButtonOff.png",   "ToggleButtonOn.png", "VerticalThumb.png",
    "VMeterMask.png",   "XButton.css",  "XHome.css",         "XImage.css",            "XLabel.css",      "XMeter.css",
    "XOption.css",      "XPresetButton.css", "XRectangle.css", "XSlider.css",         "XTextDial.css",   "XLed.css"
};
const juce::StringArray XPellanorSMDevice::C_javascriptFileList { "XBaseCore.js",     "XButton.js",    "XImage.js", "XLabel.js",
                                                                  "XMeter.js",        "XOption.js",    "XPresetButton.js",
                                                                  "XRectangle.js",    "XSlider.js",    "XTextDial.js", "XLed.js" };
const juce::StringArray XPellanorSMDevice::C_cgiFileList { "XDSPRead.php", "XDSPReadPage.php", "XDSPUpdate.php", "XDSPWrite.php",
                                                           "XLogin.php" };
const juce::String XPellanorSMDevice::C_webPageError("\nError compiling web control page.");
const juce::String XPellanorSMDevice::C_configFileError("\nError generating config file.");
const juce::String XPellanorSMDevice::C_noWebServerError("Error getting web server config container");

XPellanorSMDevice::XPellanorSMDevice(XPhysicalDevice* device) : XPellanorDevice(device)
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 3);
}

void XPellanorSMDevice::XsetSiteConfigFileWriter(XSiteConfigFileWriter* writer)
{
    g_configWriter = writer;
}

juce::String XPellanorSMDevice::XgetWebName(const juce::String& pageName)
{
    return XUtility::XconvertStringToWebString(pageName);
}

bool XPellanorSMDevice::XisPlainWebName(const juce::String& webName)
{
    if (webName.isEmpty())
        return false;
    for (auto c : webName)
        if (c == '/' || c == '\\')
            return false;
    return true;
}

std::unique_ptr<juce::FileOutputStream> XPellanorSMDevice::XopenNewWebFile(const juce::File& file)
{
    (void) file.deleteFile();
    (void) file.getParentDirectory().createDirectory();
    (void) file.create();
    auto stream = std::make_unique<juce::FileOutputStream>(file, C_streamBufferSize);
    if (stream->failedToOpen() || ! file.existsAsFile())
        return nullptr;
    return stream;
}

juce::File XPellanorSMDevice::XgetWebFolder()
{
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("web"));
}

juce::File XPellanorSMDevice::XgetWebPageFile(const juce::String& webName)
{
    // Not getChildFile: it reads a name that begins with "~" as a path of its own, a home
    // folder or one relative to the working folder, outside the web folder.
    return juce::File(XgetWebFolder().getFullPathName() + juce::File::getSeparatorString() + webName + ".html");
}

// ---- Children -------------------------------------------------------------------------------------------

XBaseContainer* XPellanorSMDevice::xchildOfKind(std::initializer_list<OrvaneObjectID> ids) const
{
    for (auto* child : XgetAllChildrenArray())
        if (child != nullptr && std::find(ids.begin(), ids.end(), child->XgetObjectID()) != ids.end())
            if (auto* container = dynamic_cast<XBaseContainer*>(child))
                return container;
    return nullptr;
}

// The factory builds each of these documents for these IDs only (the older lists' IDs too).
XBaseContainer* XPellanorSMDevice::XgetWebServerContainer() const
{
    return xchildOfKind({ 130014 });
}

XBaseContainer* XPellanorSMDevice::XgetScheduleContainer() const
{
    return xchildOfKind({ 130017, 78102 });
}

XBaseContainer* XPellanorSMDevice::XgetThirdPartyControlContainer() const
{
    return xchildOfKind({ 130016, 78104 });
}

XBaseContainer* XPellanorSMDevice::XcreateDefaultWebServer()
{
    std::vector<std::unique_ptr<XBaseObject>> built;
    for (OrvaneObjectID id : { 130014, 130016, 130017 })
    {
        std::unique_ptr<XBaseObject> child(XBaseObject::XcreateObject(id, this, nullptr));
        if (dynamic_cast<XBaseContainer*>(child.get()) == nullptr)
            break;
        built.push_back(std::move(child));
    }
    if (built.size() != 3)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorSMDevice::XcreateDefaultChild: Error creating child web panel");
        return nullptr;
    }
    auto* server = dynamic_cast<XBaseContainer*>(built[0].get());
    (void) server->XcreateDefaultChild();
    for (auto& child : built)
        XaddChild(child.release());
    return server;
}

bool XPellanorSMDevice::XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    if (auto* server = XgetWebServerContainer())
        (void) server->XcreateObjectEditor(owner, type, editors);
    for (auto* list : { XgetScheduleContainer(), XgetThirdPartyControlContainer() })
    {
        if (list == nullptr)
            continue;
        juce::Array<XBaseObject*> scratch;
        OrvaneEditingPanelType scratchType = type;
        (void) list->XcreateObjectEditor(owner, scratchType, scratch);
        if (! scratch.isEmpty())
            editors.add(scratch.getFirst());
    }
    type = static_cast<OrvaneEditingPanelType>(2);
    return true;
}

// ---- Pipeline -----------------------------------------------------------------------------------------

bool XPellanorSMDevice::XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                       XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                                       OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message,
                                       OrvaneResultStatus& status)
{
    auto* physical = dynamic_cast<XPellanorSMPhysicalDevice*>(XgetMappedPhysicalDevice());
    if (XgetMappedDeviceID() == 0 || physical == nullptr)
    {
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }
    push = true;
    targetName = physical->XgetDeviceName();

    m_webFiles = new XPellanorWebFileListConfig();
    m_webFiles->XsetDeviceID(static_cast<unsigned long long>(XgetMappedDeviceID()));
    m_webFiles->XclearArrays();
    m_images = new XPellanorPanelImageConfig();
    m_images->XsetDeviceID(static_cast<unsigned long long>(XgetMappedDeviceID()));
    m_images->XclearBuffer();
    netlistChange = OrvaneDSPNetlistModifiedType_NotCompared;

    XDeviceProject* project = XgetDeviceProject();
    XBaseContainer* server = XgetWebServerContainer();
    XBaseContainer* schedules = XgetScheduleContainer();
    XBaseContainer* controls = XgetThirdPartyControlContainer();
    if (project == nullptr || server == nullptr || schedules == nullptr || controls == nullptr)
        return false;

    const auto& pages = server->XgetAllChildrenArray();
    if (! XgenericGenerateImageList(pages, m_images.get(), status, message)
        || ! XgenericCompileWebPanels(project, deviceIDs, dspDeviceIDs, parameters, dspTypes, pages, status, message)
        || ! XgenericCompileScheduler(*schedules, status, message)
        || ! XgenericCompile3rdPartyControl(*controls, deviceIDs, status, message))
        return false;

    if (physical->XisDeviceOnline())
        targetOnline = true;
    return true;
}

bool XPellanorSMDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                     juce::String& message)
{
    const juce::String name = XgetComponentName();
    if (XgetMappedDeviceID() == 0 || XgetMappedPhysicalDevice() == nullptr)
    {
        message += notMapped(name);
        return false;
    }
    XBaseContainer* server = XgetWebServerContainer();
    if (server == nullptr)
    {
        message += C_noWebServerError;
        return false;
    }
    if (! XgenericPushProjectToPhysicalDevice(name, XgetMappedPhysicalDevice(), server->XgetAllChildrenArray(), m_webFiles.get(),
                                              m_images.get(), pushed, message))
        return false;
    return XDravikBaseDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}

bool XPellanorSMDevice::XgenericValidateDeviceForSave(OrvaneResultStatus& status, juce::String&)
{
    status = static_cast<OrvaneResultStatus>(0);
    return true;
}

bool XPellanorSMDevice::XgenericGenerateImageList(const juce::Array<XBaseObject*>& children, XPellanorPanelImageConfig* images,
                                                  OrvaneResultStatus& status, juce::String& message)
{
    // Each page's lines are added once, not appended to the whole site's message page by page.
    XMessageCollector lines(message);
    for (auto* page : webPages(children))
        if (! page->XgenerateWebPageImageList(images, status, lines.Xnext()))
            return false;
    return true;
}

bool XPellanorSMDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physical,
                                                            const juce::Array<XBaseObject*>& pages,
                                                            XPellanorWebFileListConfig* files, XPellanorPanelImageConfig* images,
                                                            juce::Array<XPhysicalDevice*>& pushed, juce::String& message)
{
    auto* siteMaster = dynamic_cast<XPellanorSMPhysicalDevice*>(physical);
    if (siteMaster == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    if (files == nullptr)
        return false;

    auto& settings = *XSystemSetting::XgetInstance();
    const juce::String web = settings.XgetSettingsFilePath("web") + "/";
    const juce::String scripts = web + "javascript" + "/";
    const juce::String conf = "../conf/";
    files->XaddFileNameToList(settings.XgetSettingsFilePath("project.conf"), conf + "project.conf");
    files->XaddFileNameToList(web + "webserver.conf", conf + "webserver.conf");
    files->XaddFileNameToList(settings.XgetSettingsFilePath("translator.conf"), conf + "translator.conf");
    files->XaddFileNameToList(settings.XgetSettingsFilePath("scheduler.conf"), conf + "scheduler.conf");
    files->XaddFileNameToList(web + "index.html", "index.html");
    files->XaddFileNameToList(web + "password.conf", conf + "password.conf");

    using Folder = std::pair<const char*, const juce::StringArray*>;
    for (const auto& [folder, list] : std::initializer_list<Folder> { { "styles", &C_styleFileList },
                                                                      { "javascript", &C_javascriptFileList },
                                                                      { "cgi", &C_cgiFileList } })
        for (const auto& resource : *list)
            files->XaddResourceNameToList(resource, juce::String(folder) + "/" + resource);

    int index = 0;
    for (auto* page : webPages(pages))
    {
        const juce::String webName = XgetWebName(page->XgetWebPageName());
        const juce::String objectList = "XObjectList_" + juce::String(index++) + ".js";
        files->XaddFileNameToList(XgetWebPageFile(webName).getFullPathName(), webName + ".html");
        files->XaddFileNameToList(scripts + objectList, juce::String("javascript") + "/" + objectList);
    }

    pushed.add(physical);
    if (! siteMaster->XloadDeviceWebConfig(files, images, deviceName))
    {
        message += literal(75) + deviceName + "\n";
        return false;
    }
    return true;
}

// ---- The files a site master serves ------------------------------------------------------------------

bool XPellanorSMDevice::XgenericCompileWebPanels(XDeviceProject* project, XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                 XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                                 const juce::Array<XBaseObject*>& children, OrvaneResultStatus& status,
                                                 juce::String& message)
{
    const juce::File folder = XgetWebFolder();
    auto index = XopenNewWebFile(folder.getChildFile("index.html"));
    auto config = XopenNewWebFile(folder.getChildFile("webserver.conf"));
    auto passwords = XopenNewWebFile(folder.getChildFile("password.conf"));
    if (index == nullptr || config == nullptr || passwords == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorSMDevice::XgenericCompileWebPanels: Cannot create web files. Web Panel NOT saved!");
        return false;
    }

    XWebParameterPageMap pageMap(101);
    int pageIndex = 0;
    const juce::String oem = htmlAttribute(XOem::XgetOemName());
    const auto append = [](juce::FileOutputStream* stream, const juce::String& text) {
        return XXMLUtility::XappendText(stream, text);
    };

    bool written = append(passwords.get(), "<ORVANE>\n")
                   && append(index.get(), "<!DOCTYPE html>\n<html lang=\"en\">\n")
                   && append(index.get(), "<head>\n<meta charset=\"utf-8\" name=\"viewport\" content=\"width=device-width; "
                                          "initial-scale=1.0; maximum-scale=1.0;\">\n")
                   && append(index.get(), "<title>" + oem + " Web Control Home</title>\n")
                   && append(index.get(), "<link rel=\"stylesheet\" href=\"styles/XHome.css\" />\n")
                   && append(index.get(), "</head>\n<body bgcolor=\"black\">\n")
                   && append(index.get(), "<div class=\"XHeader\">\n<p>" + oem + " Web Control Home</p></div>\n")
                   && append(index.get(), "<div class=\"XButtonList\" align=\"center\">\n");

    if (written && children.isEmpty())
        written = append(index.get(), "<div class=\"XMessage\">\n<p>No control page defined!</p></div>\n")
                  && append(index.get(), "<div class=\"XMessage\">\n<p>Please use \""
                                             + htmlAttribute(XSystemSetting::XgetInstance()->m_applicationName)
                                             + "\" to setup web control page</p></div>\n");

    for (auto* child : children)
    {
        auto* page = dynamic_cast<XDeviceWebPage*>(child);
        if (! written || page == nullptr)
            continue;
        const juce::String name = page->XgetWebPageName();
        const juce::String webName = XgetWebName(name);
        // The page refuses a web name that is no plain file name when it writes its files.
        if (! page->XcompileWebPage(deviceIDs, dspDeviceIDs, parameters, dspTypes, status, message)
            || ! page->XgenerateContainerWebFiles(pageMap, pageIndex))
        {
            status = OrvaneResultStatus_Error;
            message += C_webPageError;
            clearPageMap(pageMap);
            return false;
        }
        written = append(index.get(), "<div><input class=\"XPageButton\" type=\"button\" value=\"" + htmlAttribute(name)
                                          + "\" onClick=\"window.location='cgi/XLogin.php?PAGE="
                                          + scriptInAttribute(urlEncoded(webName + ".html")) + "'\"></div>\n");
        const juce::String password = page->XgetWebPagePassword();
        if (written && password.isNotEmpty())
            written = append(passwords.get(), "<PAGE>\n  <PAGE_NAME>" + XXMLUtility::XconvertTextForXML(webName)
                                                  + ".html</PAGE_NAME>\n  <PASSWORD>" + XXMLUtility::XconvertTextForXML(password)
                                                  + "</PASSWORD>\n</PAGE>\n");
    }

    written = written && append(index.get(), "</div>\n</body>\n") && append(index.get(), "</html>\n")
              && append(passwords.get(), "</ORVANE>") && append(config.get(), C_xmlDeclaration)
              && append(config.get(), "<ORVANE>\n<DSP_DATA>\n");
    if (written)
        for (auto* page : webPages(children))
            if (! page->XgenerateContainerWebConfigFiles(config.get(), pageMap))
            {
                status = OrvaneResultStatus_Error;
                message += C_configFileError;
                clearPageMap(pageMap);
                return false;
            }
    written = written && append(config.get(), "</DSP_DATA>\n</ORVANE>");
    // A web file the disk did not take whole would be served cut short.
    for (auto* stream : { index.get(), config.get(), passwords.get() })
        written = written && XUtility::XflushStreamWhole(*stream);
    index.reset();
    config.reset();
    passwords.reset();
    clearPageMap(pageMap);

    if (! written)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorSMDevice::XgenericCompileWebPanels: Cannot generate web files. Web Panel NOT saved!");
        status = OrvaneResultStatus_Error;
        message += C_configFileError;
        return false;
    }
    if (project == nullptr)
        return false;
    // The site master lists the project's devices from this file: one it cannot be given
    // fails the compile rather than leaving an old project's list in place.
    if (! project->XgenerateProjectWebConfigFile())
    {
        status = OrvaneResultStatus_Error;
        message += C_configFileError;
        return false;
    }
    return true;
}

bool XPellanorSMDevice::XgenericCompileScheduler(const XBaseContainer& schedules, OrvaneResultStatus& status, juce::String& message)
{
    auto* writer = g_configWriter.load();
    if (writer == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorSMDevice::XgenericCompileScheduler: Cannot create config files. Scheduler NOT saved!");
        return false;
    }
    return writer->XwriteSiteSchedulerFile(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("scheduler.conf")),
                                           schedules, status, message);
}

bool XPellanorSMDevice::XgenericCompile3rdPartyControl(const XBaseContainer& controls, const XDeviceIDMap& deviceIDs,
                                                       OrvaneResultStatus& status, juce::String& message)
{
    auto* writer = g_configWriter.load();
    if (writer == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR,
                      "XPellanorSMDevice::XgenericCompile3rdPartyControl: Cannot create config files. translation XML NOT saved!");
        return false;
    }
    return writer->XwriteSiteTranslatorFile(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("translator.conf")),
                                            controls, deviceIDs, status, message);
}
