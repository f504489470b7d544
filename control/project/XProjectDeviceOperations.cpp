// What the project does over all its devices at once: preset recalls, copies and removals on
// every DSP device, and the lists of preset values, third-party names and bill-of-materials
// rows gathered from them in child order.
#include "project/XProjectContainer.h"
#include "project/XSystemComponent.h"

#include "design/XDSPBaseDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XPellanorDSPDevice.h"
#include "design/XQuorrelDevice.h"

#include <memory>

namespace
{
/** Asks every DSP device of the children in child order, also after one answered false, so that
    no device is left out of a project-wide change; true when all answered true. */
template <class Ask>
bool askEveryDSPDevice(const juce::Array<XBaseObject*>& children, XDSPBaseDevice* (*dsp)(XBaseObject*), bool& asked, Ask ask)
{
    bool result = true;
    asked = false;
    for (auto* child : children)
        if (auto* device = dsp(child))
        {
            asked = true;
            if (! ask(*device))
                result = false;
        }
    return result;
}
} // namespace

XDSPBaseDevice* XProjectContainer::xprojectDSPDevice(XBaseObject* child)
{
    if (dynamic_cast<XPellanorDSPDevice*>(child) == nullptr && dynamic_cast<XQuorrelDevice*>(child) == nullptr
        && dynamic_cast<XDravikDSPDevice*>(child) == nullptr)
        return nullptr;
    return dynamic_cast<XDSPBaseDevice*>(child);
}

bool XProjectContainer::XactivatePreset(bool online, unsigned short preset)
{
    bool asked = false;
    return askEveryDSPDevice(XgetAllChildrenArray(), &xprojectDSPDevice, asked,
                             [&](XDSPBaseDevice& device) { return device.XactivateDevicePreset(online, preset); });
}

bool XProjectContainer::XcopyPresetValues(unsigned short from, unsigned short to)
{
    bool asked = false;
    const bool result = askEveryDSPDevice(XgetAllChildrenArray(), &xprojectDSPDevice, asked,
                                          [&](XDSPBaseDevice& device) { return device.XcopyPresetValues(from, to); });
    if (asked)
        XpropagateParentModifiedState(true);
    return result;
}

bool XProjectContainer::XremovePresetValues(unsigned short preset)
{
    bool asked = false;
    const bool result = askEveryDSPDevice(XgetAllChildrenArray(), &xprojectDSPDevice, asked,
                                          [&](XDSPBaseDevice& device) { return device.XremovePresetValues(preset); });
    if (asked)
        XpropagateParentModifiedState(true);
    return result;
}

XDSPBaseDevice* XProjectContainer::xanyDSPDevice(XBaseObject* child)
{
    auto* device = dynamic_cast<XBaseDevice*>(child);
    auto* dsp = dynamic_cast<XDSPBaseDevice*>(child);
    return device != nullptr && dsp != nullptr && device->XisDSPDevice() ? dsp : nullptr;
}

void XProjectContainer::XfillProjectPresetList(juce::Array<XModuleValue*>& list, unsigned short preset)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* device = xanyDSPDevice(child))
            device->XfillDevicePresetList(list, preset);
}

bool XProjectContainer::XgetProjectDravikDSPDeviceList(juce::Array<XDravikDSPDevice*>& list)
{
    bool any = false;
    for (auto* child : XgetAllChildrenArray())
        if (auto* device = dynamic_cast<XDravikDSPDevice*>(child))
        {
            list.add(device);
            any = true;
        }
    return any;
}

void XProjectContainer::XfillProject3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* device = xanyDSPDevice(child))
            device->XfillDevice3rdPartyControlConfigList(list);
}

void XProjectContainer::XfillProjectBOMList(juce::Array<XBOMData*>& list)
{
    int equipment = 0;
    int cables = 0;
    bool added = false;
    for (auto* child : XgetAllChildrenArray())
    {
        auto* component = dynamic_cast<XComponent*>(child);
        if (component == nullptr
            || (dynamic_cast<XBaseDevice*>(child) == nullptr && dynamic_cast<XSystemComponent*>(child) == nullptr))
            continue;
        auto record = std::make_unique<XBOMData>();
        component->XfillBOMList(record.get(), true, added, list, true, equipment, cables);
        // The list owns what was added to it; a record the child did not take would be lost.
        if (list.contains(record.get()))
            record.release();
    }
}
