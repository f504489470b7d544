#pragma once
// The site master of the older family in a project: a device that serves web control pages to
// browsers, recalls presets on a schedule and translates third-party control names into DSP
// parameters. Its three children are project documents: the web server with the web pages,
// the third-party control list and the schedule list. Compiling writes the files the site
// master serves (the home page, the page password table, the web server's parameter table and
// the pages; "project.conf", "scheduler.conf" and "translator.conf" in the settings folder);
// pushing hands those files, the built-in web resources and the pages' pictures to the mapped
// site master.
//
// Everything the files carry comes from the user (page names, passwords, the project's name),
// so the files escape it for where it stands: XML entities in the configuration files,
// attribute and URL encoding in the home page. A page whose web name is not a plain file name
// is refused, so that no page file is written outside the web folder.
//
// The statics take all they need as arguments: the console acts as a site master through them.
#include "design/XBaseDevice.h"
#include "design/XDevicePanel.h"

#include "image/XPellanorPanelConfig.h"

#include <memory>

class XPellanorSMDevice : public XPellanorDevice
{
public:
    static const juce::String C_allowedXMLNode[3]; // "WEB_SERVER", "SCHEDULER", "THIRD_PARTY_CONTROL"
    static const juce::StringArray C_styleFileList;      // 24 pictures and style sheets, folder "styles"
    static const juce::StringArray C_javascriptFileList; // 11 scripts, folder "javascript"
    static const juce::StringArray C_cgiFileList;        // 5 server scripts, folder "cgi"
    static const juce::String C_webPageError;            // "\nError compiling web control page."
    static const juce::String C_configFileError;         // "\nError generating config file."
    static const juce::String C_noWebServerError;        // "Error getting web server config container"

    /** The base with the physical device; no lists until the first compile. */
    explicit XPellanorSMDevice(XPhysicalDevice* device);
    ~XPellanorSMDevice() override = default;

    /** The web server (with its first page), the third-party control list and the schedule
        list, in this order; none of them (logged) when the factory cannot build all three. */
    bool XcreateDefaultChild() override { return XcreateDefaultWebServer() != nullptr; }
    /** As XcreateDefaultChild; the web server container, or null. */
    XBaseContainer* XcreateDefaultWebServer();
    /** The web server's editors, then the first editor of the schedule list and of the
        third-party list; panel type 2. */
    bool XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    bool XcreateObjectEditorForChild(XBaseObject*, XBaseObject*) override { return false; }

    /** The first child of that kind, in child order, or null. */
    XBaseContainer* XgetWebServerContainer() const;
    XBaseContainer* XgetScheduleContainer() const;
    XBaseContainer* XgetThirdPartyControlContainer() const;

    XPellanorWebFileListConfig* XgetWebFileList() const { return m_webFiles.get(); }
    XPellanorPanelImageConfig* XgetPanelImageList() const { return m_images.get(); }

    // ---- Pipeline -------------------------------------------------------------------------------------
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override
    {
        return XgenericValidateDeviceForSave(status, message);
    }
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;

    // ---- The operations a console shares --------------------------------------------------------------
    /** A site master is always valid for saving: status 0, true. */
    static bool XgenericValidateDeviceForSave(OrvaneResultStatus& status, juce::String& message);
    /** The pictures of every web page among the children, in order; false at the first failure. */
    static bool XgenericGenerateImageList(const juce::Array<XBaseObject*>& children, XPellanorPanelImageConfig* images,
                                          OrvaneResultStatus& status, juce::String& message);
    /** Fills the web file list (the six files, the 40 resources, two files per web page) and
        asks the site master to load it with the pictures. */
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physical,
                                                    const juce::Array<XBaseObject*>& pages, XPellanorWebFileListConfig* files,
                                                    XPellanorPanelImageConfig* images, juce::Array<XPhysicalDevice*>& pushed,
                                                    juce::String& message);
    /** The home page, the page password table, the pages and the web server's parameter table,
        then the project's "project.conf" (a project that cannot write it fails the compile). */
    static bool XgenericCompileWebPanels(XDeviceProject* project, XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                         XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                         const juce::Array<XBaseObject*>& pages, OrvaneResultStatus& status,
                                         juce::String& message);
    /** "scheduler.conf" of the settings folder from the schedule list. */
    static bool XgenericCompileScheduler(const XBaseContainer& schedules, OrvaneResultStatus& status, juce::String& message);
    /** "translator.conf" of the settings folder from the third-party control list. */
    static bool XgenericCompile3rdPartyControl(const XBaseContainer& controls, const XDeviceIDMap& deviceIDs,
                                               OrvaneResultStatus& status, juce::String& message);

    /** The project's writers of the scheduler file and the translator table (not owned). */
    static void XsetSiteConfigFileWriter(XSiteConfigFileWriter* writer);

    /** A page's web name: its name with every blank made "_". */
    static juce::String XgetWebName(const juce::String& pageName);
    /** Whether a web name can name a page file of the web folder (the name and ".html") and
        the page's path on the site master: not empty, neither "/" nor "\", which a site master
        may read as a separator too. Dots and control characters are plain characters there:
        even ".." gives the file "...html" of the folder. */
    static bool XisPlainWebName(const juce::String& webName);
    /** The web folder of the settings folder ("<settings>/web"). */
    static juce::File XgetWebFolder();
    /** The page file of a plain web name: the web folder, "/", the name and ".html", the name
        taken as it stands (a leading "~" names no home folder). */
    static juce::File XgetWebPageFile(const juce::String& webName);
    /** A file of one compile made anew (its folder made when missing, an old file deleted
        first, so that no reader sees an old tail behind a shorter file); null when it cannot be
        made or opened. */
    static std::unique_ptr<juce::FileOutputStream> XopenNewWebFile(const juce::File& file);

protected:
    const char* xdeviceElementName() const override { return "PELLANOR_SITE_MASTER_DEVICE"; }

private:
    XBaseContainer* xchildOfKind(std::initializer_list<OrvaneObjectID> ids) const;

    XPellanorWebFileListConfig::Ptr m_webFiles;
    XPellanorPanelImageConfig::Ptr m_images;
};
