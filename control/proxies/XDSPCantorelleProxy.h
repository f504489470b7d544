#pragma once
// The parameter proxy of a Cantorelle device, spoken to through XCantorelleService by the
// key's target path. It behaves like an own-family proxy without subscriptions.
#include "proxies/XDSPProxy.h"

#include "foundation/OrvaneValueDataType.h"
#include "parameter/XDSPCantorelleParameterID.h"

class XDSPCantorelleProxy : public XDSPProxy
{
public:
    void XinitializeDSPProxyObject(XDSPParameterID* id) override;
    /** From the Cantorelle device look-up of the proxy manager; cached. */
    XDeviceID* XgetDeviceIDCache() override;
    void XclearDeviceIDCache() override;
    void XobtainDSPWriteCommandString(juce::var value, juce::String& out) override;
    void XobtainDSPReadCommandString(juce::String& out) override;

    /** The key's target path; empty without a Cantorelle key. */
    const juce::String& XgetProtocolControlString() const;
    OrvaneValueDataType XgetProxyValueType() const { return m_valueType; }

protected:
    bool xDSPWrite() override;
    bool xDSPRead() override;

private:
    XDSPCantorelleParameterID* xkey() const { return dynamic_cast<XDSPCantorelleParameterID*>(m_parameter.get()); }

    const OrvaneValueDataType m_valueType = OrvaneValueDataTypeInteger;
    juce::CriticalSection m_sendLock;
};
