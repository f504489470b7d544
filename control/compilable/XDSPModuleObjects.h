#pragma once
// What a DSP block keeps besides its points: its presets, the list of its third-party control
// configurations and its editor view.
#include "model/XBaseObject.h"
#include "model/XComponentEditingAttributes.h"

/** One stored set of a module's parameter values. */
class XModulePreset : public XBaseObject
{
public:
    XModulePreset() = default;
    ~XModulePreset() override = default;
};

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
