/*
 * Narrows a document container, in its constructor alone, to one child element name, tree item 3
 * and a size that expands itself.
 */
#include "model/XControlSchematicContainer.h"

const juce::String XControlSchematicContainer::C_allowedXMLNode[1] = { "COMPONENT" };

namespace
{
constexpr auto C_controlSchematicTreeItem = static_cast<OrvaneSelectionPanelTreeItems>(3);
}

XControlSchematicContainer::XControlSchematicContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
    XoverrideComponentTreeType(C_controlSchematicTreeItem);
    xsetContainerSizeAutoExpandable(true);
}
