#pragma once
// The proxy of one DSP processor of the older family. It mirrors the device's netlist (one core
// of 4096 bytes), schematic, third-party control configuration and 70 presets, checks them
// when the device comes online, reads the device's current parameter values into the DSP
// parameter proxies and re-reads them periodically, all through XPellanorService.
//
// On the control engine's road (behaviour 1) a device coming online gets the partial read: one
// multi-read request for the parameters whose proxy holds a reference and needs queries.
//
// A current-value read runs once at a time: a second one started meanwhile ends at once, and
// the read holds the value-read gate for its whole length. A read may be made without holding
// the proxy (the one a preset recall asks for on the service's thread): it reaches the proxy for
// a moment for each step that needs it, and a removal of the proxy does not wait for it.
#include "proxies/OrvaneDSPDeviceProxyBehaviour.h"
#include "proxies/XPellanorDeviceProxy.h"
#include "proxies/XProxyLifetime.h"
#include "proxies/XValueReadGate.h"

#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPOrvaneSchematic.h"
#include "image/XDSPPellanorNetlist.h"
#include "image/XDSPPellanorPreset.h"

#include <atomic>
#include <memory>
#include <optional>

class XDSPProxy;

class XPellanorDSPDeviceProxy : public XPellanorDeviceProxy
{
public:
    /** The bytes of the current-value buffer, and where its values start (one big-endian
        32-bit word per parameter index). */
    static constexpr unsigned int C_currentValueBufferSize = 20992;
    static constexpr unsigned int C_currentValueOffset = 4608;
    static constexpr unsigned int C_maxParameterIndex = 4094;
    /** The largest schematic a device may report; a larger size is refused before anything is
        allocated for it. */
    static constexpr unsigned int C_maxSchematicSize = 16 * 1024 * 1024;
    /** The pause after a failed came-online attempt, and the attempts. */
    static constexpr int C_onlineRetryPauseMs = 5000;
    static constexpr int C_onlineAttempts = 3;

    static std::atomic<OrvaneDSPDeviceProxyBehaviour> C_proxyBehaviour;

    explicit XPellanorDSPDeviceProxy(XDeviceID* identity);
    ~XPellanorDSPDeviceProxy() override;

    using XPellanorDeviceProxy::XperformRemoteCommand;
    /** 6 came online, 7 went offline, 8 one full read, 15 read all values; others go to the
        family's base. */
    bool XperformRemoteCommand(XProxyCommandType command) override;
    /** 21 preset recall. */
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    /** 13 and 14: deploys (netlist, schematic, presets, third-party configuration, name); 14
        forces the netlist and schematic over. Arguments of another kind: false, nothing sent. */
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4, const juce::var& a5) override;

    void XtimerCallback() override;
    void XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition) override;

    juce::String XgetDeviceNetlistHash() const;
    juce::String XgetDeviceSchematicHash() const;
    juce::String XgetDevicePresetHash(unsigned short n) const;
    juce::String XgetDeviceSchematicFileName();
    unsigned char* XgetDeviceSchematicBuffer(unsigned int* size);
    bool XexportDeviceSchematicToFile(juce::File& file);
    void XobtainDeviceSchematicAndPresetData(XDSPOrvaneNetlist*& netlist, XDSPOrvaneSchematic*& schematic,
                                             XDSPOrvanePreset*& presets);

    /** Runs a step on the device's proxy while it has one, holding it meanwhile. */
    using Reach = XProxyReach<XPellanorDeviceProxy>;

    /** Reads the current values by the behaviour; true when a read is already running. */
    bool XupdateAllDSPValueFromNetwork();
    /** The same read made without holding the proxy: reach finds the device's proxy for each
        step on it (the start, the progress, what the answer brings), and the requests go out
        on a copy of its identity. A removal of the proxy meanwhile is not waited for; what the
        device answers after it is dropped. False when the device has no DSP proxy. */
    static bool XupdateAllDSPValueWithoutHolding(const Reach& reach);
    /** The full check: netlist, schematic and presets against the mirror, then (readValues)
        the values. True at once when another check runs. */
    bool xcheckDSPDeviceOnlineAction(bool force, bool readValues, bool updateCache);
    bool xcheckDSPDeviceOnlineParticalReadAction();
    /** Applies a current-value buffer of C_currentValueBufferSize bytes. */
    bool xapplyDeviceCurrentValueToDSPProxy(const unsigned char* buffer);
    void xdeReferenceAllDSPProxyObject();
    /** Loads what differs into the device, verifies it by reading it back (a third-party
        configuration into the proxy's own image), writes the four cache files, then sets the
        preset mask, the name and the console application flag, runs the netlist and reads the
        values. */
    bool xloadDeviceNetlistPresetSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* presets,
                                           XDSPOrvaneSchematic* schematic, XDSPOrvane3rdPartyControlConfig* config,
                                           const juce::String& name, bool force);

    int XgetPeriodicReadCounter() const { return m_periodicReadCounter.load(); }
    int XgetNumberOfReferencedDSPProxies() const;

private:
    XPellanorDeviceID* xidentity() const;
    bool xcameOnline();
    /** A current-value read as it starts on the proxy: the gate claimed (null: a read runs
        already, and this one ends at once with success) and the behaviour it reads by. */
    struct ValueRead
    {
        std::shared_ptr<XValueReadGate> gate;
        OrvaneDSPDeviceProxyBehaviour behaviour = OrvaneDSPDeviceProxyBehaviour_FullRead;
        /** Whether a full read that starts inside a load ends it (a command's read); a read
            made without holding the proxy ends only a step it began itself. */
        bool endsARunningLoad = true;
        /** Set for a deployment's last read: the load the deployment ends (0: none). The read
            ends that load and no other, whatever endsARunningLoad says. */
        std::optional<std::uint64_t> deploymentLoad;
    };
    ValueRead xstartValueRead();
    /** The read itself, under the gate, with the identity; the progress and what the device
        sends back go to the proxy through reach. */
    static bool xreadCurrentValues(XDeviceID* id, const ValueRead& read, const Reach& reach);

    juce::CriticalSection m_referenceLock;
    XDSPPellanorNetlist m_netlist;
    XDSPOrvaneSchematic m_schematic;
    // What the device was last given and read back as its third-party configuration.
    XDSPPellanor3rdPartyControlConfig m_config;
    XDSPPellanorPreset m_presets;
    std::atomic<int> m_periodicReadCounter { 0 };
    std::shared_ptr<XValueReadGate> m_valueRead = std::make_shared<XValueReadGate>();
    // Guards the images and the identity's configuration fields between the online check,
    // the definition cache and the accessors.
    mutable juce::CriticalSection m_imageLock;
    juce::Array<XDSPProxy*> m_referencedProxies;
    // The load a deployment that failed after its transfers left standing (its loading flag
    // still set), which the next deployment that sends nothing ends; 0: none yet. Loads on
    // other workers (a firmware upload) are not a deployment's to end.
    std::atomic<std::uint64_t> m_deploymentLeftStanding { 0 };
};
