#pragma once
// The devices of a bound schematic that a protocol described in XML or a Lua driver serves, and
// the pass that registers those of one kind. An IO module's generic parameter names its device
// by address and by the ID of a protocol definition or of a Lua driver: both kinds meet in one
// list, and both passes walk all of it, so that each also logs the entries of the other kind,
// whose ID names no definition of its own kind.
#include "model/OrvaneObjectID.h"

#include <juce_core/juce_core.h>

#include <functional>

class XDeviceGenericParameterID;
class XDSPGenericParameterID;

/** Address, protocol or driver ID and device attributes at matching positions. */
struct XProtocolDevices
{
    juce::StringArray addresses;
    juce::Array<OrvaneObjectID> ids;
    juce::Array<XDeviceGenericParameterID*> parameters;

    /** Appends the parameter's device unless its address is listed already (first wins). */
    void XaddDevice(XDSPGenericParameterID& parameter);
};

/** One kind of registration. */
struct XProtocolRegistrationKind
{
    /** The log line's text before the ID. */
    juce::String failureLine;
    /** Looks the definition of this kind up and registers the device; false (error text
        filled in where the registration says why) when there is no such definition or the
        registration fails. */
    std::function<bool(const juce::String& address, unsigned int id, XDeviceGenericParameterID* parameter,
                       juce::String& error)>
        registerDevice;
};

/** Registers every listed device of the kind, the lists read at matching positions up to the
    shorter of the address and the ID list; entries with the address "0.0.0.0" or the ID 9999999
    are skipped. A device without attributes, or whose ID names no definition of the kind, or
    whose registration fails, is logged with its ID and makes the result false; the pass goes
    on. */
bool XregisterProtocolDevices(const juce::StringArray& addresses, const juce::Array<OrvaneObjectID>& ids,
                              const juce::Array<XDeviceGenericParameterID*>& parameters,
                              const XProtocolRegistrationKind& kind, juce::String& error);
/** The same over the lists of a bound schematic. */
bool XregisterProtocolDevices(const XProtocolDevices& devices, const XProtocolRegistrationKind& kind,
                              juce::String& error);
