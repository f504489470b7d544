#pragma once
// The parameter proxy of a device spoken to with raw command strings (X3rdPartyService), and
// the thread that runs one test of such a parameter's commands.
#include "proxies/XDSPProxy.h"

#include "parameter/Orvane3rdPartyTypes.h"
#include "parameter/XDSP3rdPartyParameterID.h"

class XDSP3rdPartyProxy : public XDSPProxy
{
public:
    /** Copies the key; a key that cannot be read is validated at once. */
    void XinitializeDSPProxyObject(XDSPParameterID* id) override;
    /** The commands need no identity: always null. */
    XDeviceID* XgetDeviceIDCache() override { return nullptr; }
    void XclearDeviceIDCache() override {}

protected:
    bool xDSPWrite() override;
    bool xDSPRead() override;

private:
    XDSP3rdPartyParameterID* xkey() const { return dynamic_cast<XDSP3rdPartyParameterID*>(m_parameter.get()); }

    juce::CriticalSection m_sendLock;
};

/** 0: read test; 1: write test; any other value: connection test. */
enum Orvane3rdPartyTestType : int
{
    Orvane3rdPartyTest_Read = 0,
    Orvane3rdPartyTest_Write = 1,
    Orvane3rdPartyTest_Connection = 2
};

/** Runs one test on its own thread; the results stay in the key's test buffers. */
class XDSP3rdPartyTestProcessor : public juce::Thread
{
public:
    /** The key is not owned and must outlive the thread. */
    XDSP3rdPartyTestProcessor(Orvane3rdPartyTestType type, XDSP3rdPartyParameterID* key);
    ~XDSP3rdPartyTestProcessor() override;
    void run() override;

private:
    const Orvane3rdPartyTestType m_type;
    XDSP3rdPartyParameterID* const m_key;
};
