#pragma once
// Where a compilable module finds the values a device holds for its parameters. The engine's
// mirrors of device parameters live in the proxies, a layer above the modules; that layer sets
// the source here when its objects are registered, so that a module reads them without
// knowing the proxies.
#include "parameter/XDSPParameterID.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XDeviceParameterValueSource
{
public:
    virtual ~XDeviceParameterValueSource() = default;

    /** The value held for that parameter of that device; false (value untouched) when there
        is no mirror of it. Nothing is made for the asking. */
    virtual bool XgetExistingParameterValue(std::uint64_t deviceID, XDSPParameterID* key, juce::var& value) = 0;

    /** The process's source (not owned; null: none, no values are found). */
    static void XsetSource(XDeviceParameterValueSource* source);
    static XDeviceParameterValueSource* XgetSource();
};
