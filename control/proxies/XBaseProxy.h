#pragma once
// The base of every proxy, the engine's live mirror of something on the network: a device or
// one DSP parameter of one. Proxies broadcast their changes to the objects that show or use
// them. A proxy starts offline; it is never cloned (a copy would mirror the same device twice).
#include "model/XBaseObject.h"

#include <juce_events/juce_events.h>

class XBaseProxy : public XBaseObject, public juce::ChangeBroadcaster, public juce::ActionBroadcaster
{
public:
    XBaseProxy() = default;
    ~XBaseProxy() override = default;

    /** Offline, then the base initialisation. */
    void XobjectInitialize() override;
    /** Refused with a line; nothing is copied. */
    void XobjectClone(XBaseObject* target, bool flag) override;

    bool XisOnline() const { return m_online; }

protected:
    void xsetOnline(bool online) { m_online = online; }

private:
    bool m_online = false;
};

// DSP parameter proxies: one parameter of an own-family DSP, of a device driven by
// third-party text commands, of a device of a described protocol, and of an HTTP/JSON DSP.
class XDSPOrvaneProxy : public XBaseProxy {};
class XDSP3rdPartyProxy : public XBaseProxy {};
class XDSPGenericProxy : public XBaseProxy {};
class XDSPCantorelleProxy : public XBaseProxy {};
