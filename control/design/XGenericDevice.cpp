#include "design/XGenericDevice.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XXMLUtility.h"
#include "model/XObjectFactory.h"

#include <memory>

const juce::String XGenericDevice::C_templateFolderName("ThirdPartyControlScreen");
const juce::String XGenericDevice::C_templatePanelElement("DRAVIK_PANEL");

X3rdPartyDevice::X3rdPartyDevice(XPhysicalDevice* device) : XDravikBaseDevice(device)
{
    XsetComponentSize(250, 120);
}

XGenericDevice::XGenericDevice(XPhysicalDevice* device) : XDravikBaseDevice(device)
{
    XsetComponentSize(250, 120);
}

bool XGenericDevice::XcreateDefaultChild()
{
    return XcreateTemplatePanels() != nullptr;
}

XBaseObject* XGenericDevice::XcreateTemplatePanels()
{
    const auto* definition = xdravikDefinition();
    if (definition == nullptr || definition->XgetChildContainerTemplate().isEmpty())
        return nullptr;

    // The name comes from a definition file, which may come from outside: it names a file of
    // the template folder and nothing beside or above it.
    const juce::File folder(XSystemSettingBase::XgetCurrent().m_settingsFolder + "/" + C_templateFolderName);
    const juce::File file = folder.getChildFile(definition->XgetChildContainerTemplate());
    if (! file.isAChildOf(folder))
    {
        XLogger::Xlog(XLOG_ERROR, "XGenericDevice::XcreateDefaultChild: Template name is not a file of the template folder: "
                                      + definition->XgetChildContainerTemplate());
        return nullptr;
    }
    if (! file.existsAsFile())
        return nullptr;

    juce::String error, application, version;
    OrvaneOemID oem {};
    const auto root = XXMLUtility::XparseXMLFile(file, error);
    if (XXMLUtility::XretrieverOrvaneXMLType(root.get(), application, version, oem) != ORVANE_XML_TYPE_SYSTEM)
        return nullptr;

    XBaseObject* last = nullptr;
    for (const auto* element : root->getChildWithTagNameIterator(C_templatePanelElement))
    {
        // A panel that was made but not taken is freed here, not left to nobody.
        std::unique_ptr<XBaseObject> panel(XObjectFactory::XcreateObject(C_templatePanelObjectID, this, nullptr));
        if (panel == nullptr || ! panel->XloadXML(element))
        {
            XLogger::Xlog(XLOG_ERROR, "XGenericDevice::XcreateDefaultChild: Error loading panel. Aborted!");
            return nullptr;
        }
        last = panel.release();
        XaddChild(last);
    }
    return last;
}
