#pragma once
// The document of control-logic modules that the engine runs (object 130022): a document
// container whose children are "COMPONENT" elements, listed under tree item 3, whose drawing
// grows with its modules. The factory gives it neither a name checker nor a 32-bit ID
// allocator, so module names are not made unique here. The schematic file's reading and
// writing come with the modules that fill it.
#include "model/XDocumentContainer.h"

class XControlSchematicContainer : public XDocumentContainer
{
public:
    /** The one element name accepted as a child. */
    static const juce::String C_allowedXMLNode[1];

    XControlSchematicContainer();
    ~XControlSchematicContainer() override = default;
};
