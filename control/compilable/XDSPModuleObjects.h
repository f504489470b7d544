#pragma once
// What a DSP block keeps besides its points: its presets, the list of its third-party control
// configurations and its editor view.
#include "compilable/XDSP3rdPartyControlList.h"
#include "compilable/XModulePreset.h"
#include "model/XBaseObject.h"
#include "model/XComponentEditingAttributes.h"

/** The editor view of a DSP component. */
class XDSPComponentEditingAttributes : public XComponentEditingAttributes
{
public:
    XDSPComponentEditingAttributes() = default;
    ~XDSPComponentEditingAttributes() override = default;
};
