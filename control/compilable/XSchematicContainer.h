#pragma once
// The DSP schematic of a device: the document of its DSP blocks. The factory gives it a name
// checker and a unique 32-bit ID allocator. What it reads, compiles and writes comes with the
// schematic compiler.
#include "model/XDocumentContainer.h"

class XSchematicContainer : public XDocumentContainer
{
public:
    XSchematicContainer() = default;
    ~XSchematicContainer() override = default;
};
