#pragma once
// What a DSP block keeps besides its points: its presets, the list of its third-party control
// configurations and its editor view.
#include "compilable/XModulePreset.h"
#include "model/XBaseObject.h"
#include "model/XComponentEditingAttributes.h"

/** A DSP block's third-party control configurations, by index. */
class XDSP3rdPartyControlList : public XBaseObject
{
public:
    XDSP3rdPartyControlList() = default;
    ~XDSP3rdPartyControlList() override = default;
};

/** The editor view of a DSP component. */
class XDSPComponentEditingAttributes : public XComponentEditingAttributes
{
public:
    XDSPComponentEditingAttributes() = default;
    ~XDSPComponentEditingAttributes() override = default;
};
