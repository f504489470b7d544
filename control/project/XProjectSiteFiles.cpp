// The project's side of a site master's files: "project.conf" and the writers of the scheduler
// file and translator table that the site master is given.
#include "project/XProjectConfigFiles.h"
#include "project/XProjectObjects.h"
#include "project/XProjectContainer.h"

#include "design/XPellanorSMDevice.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"


#include <memory>

namespace
{
/** The site master's writers are the project's own: the same envelope and entries as the
    project's scheduler file. Their log lines are the site master's. An entry that cannot be
    written leaves both files as written so far: the compile fails and the next one rewrites
    them. */
class XProjectSiteConfigFileWriter : public XSiteConfigFileWriter
{
public:
    bool XwriteSiteSchedulerFile(const juce::File& file, const XBaseContainer& list, OrvaneResultStatus& status,
                                 juce::String& message) override
    {
        juce::String hash;
        return XProjectConfigFiles::XwriteSchedulerFile(file, list, status, message, hash,
                                                        "XPellanorSMDevice::XgenericCompileScheduler", "Web Data", true);
    }
    bool XwriteSiteTranslatorFile(const juce::File& file, const XBaseContainer& list, const juce::HashMap<short, long long>& devices,
                                  OrvaneResultStatus& status, juce::String& message) override
    {
        juce::String hash;
        return XProjectConfigFiles::XwriteTranslatorFile(
            file, list, devices, status, message, hash, "XPellanorSMDevice::XgenericCompile3rdPartyControl", "translation XML",
            "XPellanorSMDevice::XgenericCompileScheduler: Cannot translation config files. Web Data NOT saved!");
    }
};

XProjectSiteConfigFileWriter g_siteWriter;
} // namespace

void XregisterProjectSiteFiles()
{
    XPellanorSMDevice::XsetSiteConfigFileWriter(&g_siteWriter);
}

bool XProjectContainer::XgenerateProjectWebConfigFile()
{
    const juce::File file(XSystemSetting::XgetInstance()->XgetSettingsFilePath("project.conf"));
    (void) file.deleteFile();
    (void) file.create();
    bool written = false;
    {
        juce::FileOutputStream stream(file, XProjectConfigFiles::C_streamBufferSize);
        if (stream.failedToOpen() || ! file.existsAsFile())
        {
            XLogger::Xlog(XLOG_ERROR, "XProjectContainer::XgenerateProjectWebConfigFile: Cannot create web config file!");
            return false;
        }
        written = XXMLUtility::XappendText(&stream, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n")
                  && XXMLUtility::XappendText(&stream, "<ORVANE>\n<PROJECT NAME=\"" + XXMLUtility::XconvertTextForXML(XgetComponentName())
                                                           + "\">\n");
        for (auto* device : XgetProjectDevices())
            if (written && device->XisDSPDevice() && dynamic_cast<XDSPBaseDevice*>(device) != nullptr)
                written = XXMLUtility::XappendText(&stream, "    <DEVICE ID=\"0x"
                                                                + juce::String::formatted("%012llX", static_cast<unsigned long long>(
                                                                                                         device->XgetMappedDeviceID()))
                                                                + "\"></DEVICE>\n");
        written = written && XXMLUtility::XappendText(&stream, "</PROJECT>\n</ORVANE>\n") && XUtility::XflushStreamWhole(stream);
    }
    if (! written)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectContainer::XgenerateProjectWebConfigFile: Cannot write " + file.getFullPathName());
        (void) file.deleteFile();
    }
    return written;
}
