#include "design/XCantorelleDSPDevice.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "model/XObjectFactory.h"

#include <memory>

XCantorelleBasedDevice::XCantorelleBasedDevice(XPhysicalDevice* device) : XFamilyDevice(device)
{
    XsetComponentSize(200, 300);
}

const XDravikDeviceDefinition* XCantorelleBasedDevice::xdravikDefinition() const
{
    return dynamic_cast<const XDravikDeviceDefinition*>(XgetObjectDefinitionCache());
}

void XCantorelleBasedDevice::XobjectInitialize()
{
    XFamilyDevice::XobjectInitialize();
}

void XCantorelleBasedDevice::XobjectClone(XBaseObject* target, bool flag)
{
    XModuleConnectivityComponent::XobjectClone(target, flag);
    if (dynamic_cast<XCantorelleBasedDevice*>(target) == nullptr)
        XLogger::Xlog(XLOG_ERROR, "XCantorelleBasedDevice::XobjectClone: Invalid object type!");
}

bool XCantorelleBasedDevice::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XModuleConnectivityComponent::XloadXMLAttribute(element))
        return false;
    xloadMappingAttributes(element, false);
    return true;
}

bool XCantorelleBasedDevice::XloadXML(const juce::XmlElement* element)
{
    if (! XModuleConnectivityComponent::XloadXML(element))
        return false;
    if (XgetMappedDeviceID() >= 1)
        XmapPhysicalDevice(XgetMappedDeviceID());
    return true;
}

bool XCantorelleBasedDevice::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XModuleConnectivityComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendMappingAttributes(stream);
}

bool XCantorelleBasedDevice::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    return XModuleConnectivityComponent::XloadPropertyAttributes(list, flag1, flag2);
}

bool XCantorelleBasedDevice::XisSupportConfigMapping()
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr && definition->XisSupportConfigMapping();
}

juce::String XCantorelleBasedDevice::XgetDevicePhysicalModelName()
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr ? definition->XgetPhysicalModel() : juce::String();
}

bool XCantorelleBasedDevice::XmapPhysicalDevice(long long id)
{
    return xmarkModifiedWhen(XBaseDevice::XmapPhysicalDevice(id));
}

bool XCantorelleBasedDevice::XunMapPhysicalDevice()
{
    return xmarkModifiedWhen(XBaseDevice::XunMapPhysicalDevice());
}

void XCantorelleBasedDevice::XgetSystemModules(XDSPCompilableComponent*& hardware, XDSPCompilableComponent*& system,
                                               XDSPCompilableComponent*& cpu) const
{
    hardware = system = cpu = nullptr;
    const auto& children = XgetAllChildrenArray();
    if (const auto* schematic = children.isEmpty() ? nullptr : dynamic_cast<const XSchematicContainer*>(children.getFirst()))
    {
        juce::String panelName;
        XDSPModuleComponent* micPre = nullptr;
        schematic->XgetSchematicMicPreModules(panelName, micPre, hardware, system, cpu);
    }
}

bool XCantorelleBasedDevice::xupdateElement(juce::FileOutputStream* stream, const char* name, bool flag1, bool flag2, bool flag3)
{
    const juce::String element(name);
    return XXMLUtility::XappendText(stream, "\n<" + element)
           && XModuleConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + element + ">");
}

// ---- The DSP device ------------------------------------------------------------------------------

void XCantorelleDSPDevice::XobjectClone(XBaseObject* target, bool flag)
{
    XCantorelleBasedDevice::XobjectClone(target, flag);
    if (dynamic_cast<XCantorelleDSPDevice*>(target) == nullptr)
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDSPDevice::XobjectClone: Invalid object type!");
}

bool XCantorelleDSPDevice::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return xupdateElement(stream, "CANTORELLE_DSP_DEVICE", flag1, flag2, flag3);
}

bool XCantorelleDSPDevice::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    return XModuleConnectivityComponent::XupdatePropertyAttributes(id, value);
}

bool XCantorelleDSPDevice::XcreateDefaultChild()
{
    return XcreateDefaultSchematic() != nullptr;
}

XBaseObject* XCantorelleDSPDevice::XcreateDefaultSchematic()
{
    // A schematic that is not taken is freed here rather than left to nobody.
    std::unique_ptr<XBaseObject> object(XObjectFactory::XcreateObject(C_schematicObjectID, this, nullptr));
    auto* schematic = dynamic_cast<XSchematicContainer*>(object.get());
    const auto* definition = xdravikDefinition();
    const juce::String name = definition != nullptr ? definition->XgetChildContainerTemplate() : juce::String();

    if (schematic == nullptr || name.isEmpty() || ! schematic->XloadContainerXMLFromResource(name.toRawUTF8()))
    {
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDSPDevice::XcreateDefaultChild: Error creating child schematic");
        return nullptr;
    }
    XaddChild(object.release());
    return schematic;
}
