#include "design/XBaseDevice.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XDravikDeviceDefinition.h"

XSchematicContainer* XDravikDSPDevice::xfirstSchematic() const
{
    const auto& children = XgetAllChildrenArray();
    return children.isEmpty() ? nullptr : dynamic_cast<XSchematicContainer*>(children.getFirst());
}

OrvaneDSPSamplingRate XDravikDSPDevice::XgetComponentSamplingRate()
{
    const XSchematicContainer* schematic = xfirstSchematic();
    return schematic != nullptr ? schematic->XgetDSPSamplingRate() : static_cast<OrvaneDSPSamplingRate>(0);
}

void XDravikDSPDevice::xpostCardSlotChangedAction(unsigned int slotNumber, OrvaneObjectID moduleID, int points)
{
    if (XSchematicContainer* schematic = xfirstSchematic())
        schematic->XreplaceCardModuleToSchematic(moduleID, slotNumber, static_cast<unsigned int>(juce::jmax(0, points)));
}

void XDravikDSPDevice::xreplaceNetworkCard(unsigned int slot, OrvaneObjectID moduleID, int points)
{
    const auto* definition = xdravikDefinition();
    if (definition == nullptr || definition->XisFixedArchitecture())
        return;
    if (XSchematicContainer* schematic = xfirstSchematic())
        schematic->XreplaceNetworkCardModuleToSchematic(moduleID, slot, static_cast<unsigned int>(juce::jmax(0, points)));
}

void XDravikDSPDevice::xpostDanteCardSlotChangedAction(OrvaneObjectID moduleID, int points)
{
    xreplaceNetworkCard(C_danteSlot, moduleID, points);
}

void XDravikDSPDevice::xpostNetworkLogicCardSlotChangedAction(OrvaneObjectID moduleID, int points)
{
    xreplaceNetworkCard(C_networkLogicSlot, moduleID, points);
}

void XDravikDSPDevice::xpostNetworkControlCardSlotChangedAction(OrvaneObjectID moduleID, int points)
{
    xreplaceNetworkCard(C_networkControlSlot, moduleID, points);
}
