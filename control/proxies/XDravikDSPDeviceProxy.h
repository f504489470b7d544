#pragma once
// The proxy of a DSP processor of the own family. It mirrors the device's configuration
// (netlist, schematic, presets, third-party control names), each image with its cache file in
// the settings folder, checks the device against that mirror when it comes online, reads the
// device's current values into the DSP parameter proxies, deploys a compiled configuration and
// verifies it by reading it back, uploads platform firmware with a byte-for-byte read-back and
// reads the device's resource usage.
//
// Sizes the device reports are checked against fixed maxima before anything is allocated or
// read; a deployment or firmware upload that fails leaves the loading flag and the progress
// cleared.
#include "proxies/OrvaneDSPDeviceProxyBehaviour.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XValueReadGate.h"

#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPOrvaneSchematic.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class XDSPParameterID;
class XDSPProxy;

class XDravikDSPDeviceProxy : public XDravikDeviceProxy
{
public:
    static constexpr const char* C_diagnosticFileName = "/root/report";
    static constexpr const char* C_projectBackupFileName = "/root/data/ProjectFileBackup.xml";
    static constexpr const char* C_lorrinConfigFileName = "/root/data/LorrinConfig.xml";
    static constexpr const char* C_schedulerFileName = "/root/data/scheduler.conf";
    static constexpr const char* C_controlSchematicFileName = "/root/data/ProjectControlSchematic.xml";
    static constexpr const char* C_genericProtocolFileName = "/root/data/CustomGenericProtocolConf.xml";
    static constexpr const char* C_luaDriverFolder = "/root/data/LuaDriverCache";
    static constexpr const char* C_networkLogicFileName = "/root/data/NetworkLogicConfig.xml";
    static constexpr const char* C_networkVoltageFileName = "/root/data/NetworkVoltageConfig.xml";
    static constexpr const char* C_cpuFirmwareFileName = "/root/tmp/Firmware.zip";
    static constexpr const char* C_mainBoardFirmwareFileName = "/root/tmp/board/mainboard.xfw";
    static constexpr const char* C_xfwFirmwareFileName = "/root/tmp/board/io-fp.xfw";
    static constexpr const char* C_allIOCardFirmwareFileName = "/root/tmp/board/io.zip";

    /** How the DSP proxies read their device's values when it comes online: 0 the whole
        current-value buffer, 1 the proxied parameters one by one. 0 until the Dravik proxy
        manager starts (XDravikDeviceProxyManager::XstartService). */
    static std::atomic<OrvaneDSPDeviceProxyBehaviour> C_proxyBehaviour;

    static constexpr int C_maxConcurrentDeployments = 50;
    static constexpr int C_maxGroupIDs = 256;
    static constexpr std::uint32_t C_currentValueBufferSize = 1048576;
    /** The largest schematic the proxy takes from a device: a reported size above it is
        refused before a buffer is made for it. */
    static constexpr std::uint32_t C_maxSchematicSize = 16u * 1024u * 1024u;

    explicit XDravikDSPDeviceProxy(XDeviceID* identity);
    /** Drops the references on the DSP parameter proxies. */
    ~XDravikDSPDeviceProxy() override;

    // ---- Identity accessors ("" or false without an own-family record) -------------------------
    juce::String XgetDeviceNetlistHash() const;
    juce::String XgetDeviceSchematicHash() const;
    juce::String XgetDevicePresetHash(unsigned short n) const;
    bool XgetDeviceSchedulerEnabled() const;
    bool XgetDeviceControllerEnabled() const;
    juce::String XgetDeviceSchedulerHash() const;
    juce::String XgetDeviceControllerHash() const;
    juce::String XgetDeviceProjectFileHash() const;
    juce::String XgetDeviceLorrinConfigFileHash() const;

    // ---- Images and device files -----------------------------------------------------------------
    juce::String XgetDeviceSchematicFileName();
    unsigned char* XgetDeviceSchematicBuffer(unsigned int* size);
    bool XexportDeviceSchematicToFile(juce::File& file);
    /** Pointers to the member images; the proxy keeps them. */
    void XobtainDeviceSchematicAndPresetData(XDSPDravikNetlist*& netlist, XDSPOrvaneSchematic*& schematic,
                                             XDSPDravikPreset*& preset);
    bool XhasDiagnosticResult() const { return m_hasDiagnosticReport.load(); }
    bool XhasProjectBackupFile() const { return m_hasProjectBackup.load(); }
    bool XhasLorrinConfigFile() const { return m_hasLorrinConfig.load(); }

    // ---- Usage ------------------------------------------------------------------------------------
    int XgetDeviceTemperature() const;
    int XgetDeviceDSPWriteErrorCount() const;
    /** DM1, DM2, PM1, PM2, EM1, EM2; untouched without an own-family record. */
    void XgetDeviceMemoryUsage(int& dm1, int& dm2, int& pm1, int& pm2, int& em1, int& em2) const;
    OrvaneDSPSamplingRate XgetDeviceSamplingRate() const;
    bool XhasDanteOptionCardInstalled() const;
    /** The rates of the device's model; C_emptySamplingRateList without its definition. */
    const juce::Array<OrvaneDSPSamplingRate>& XgetDeviceSupportedSamplingRate() const;
    /** The list of rates of a device whose model is not known: empty. */
    static const juce::Array<OrvaneDSPSamplingRate> C_emptySamplingRateList;

    // ---- Commands ---------------------------------------------------------------------------------
    using XDravikDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4, const juce::var& a5, const juce::var& a6,
                               const juce::var& a7) override;

    // ---- Reactions -------------------------------------------------------------------------------
    /** Prepares the mirror from the model definition and the cache files. */
    void XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition) override;
    /** The family's reaction, then: a netlist the device finished loading (bit 0x20 falling)
        hands back the re-read of the device files and all values (XrereadAfterNetlistLoad);
        a configuration update that ended (0x80 falling) drops both connections. */
    bool XsetDeviceIDStatusFlagDeferringWork(unsigned int flags, StatusWork& work) override;
    /** The re-read after a netlist the device finished loading, made without holding the
        proxy: the update connection dropped, the device files asked for, the connection made
        again and the current values read, all on the copy of the identity; the files' state
        and the values go to the proxy through reach while it is still there. A proxy removed
        meanwhile is not waited for: what its device answers later is dropped. */
    static void XrereadAfterNetlistLoad(XDravikDeviceID& device, const Reach& reach);
    /** The online countdown, then the periodic value read (setting DSP_PERIODIC_READ). */
    void XtimerCallback() override;
    /** Local bit 0x20 when the main board is below the model's minimum. */
    void XupdateDeviceFirmwareStatus() override;
    /** Returns once no current-value read of this proxy runs. */
    void XcheckDeviceDSPAllowUpdate();

    /** The proxy's value-read gate, shared with a read made without holding the proxy. */
    std::shared_ptr<XValueReadGate> XgetValueReadGate() const { return m_valueRead; }

    /** Reads the current values of the device's parameters into the DSP parameter proxies:
        the whole value buffer (behaviour 0) or the proxied parameters only (behaviour 1). A
        read started while one runs ends at once with success. */
    virtual bool XupdateAllDSPValueFromNetwork();

    // ---- Load limiter (all Dravik DSP proxies of the process) ----------------------------------
    static void XstartConcurrentProcessing();
    static void XreleaseConcurrentProcessing();
    static int XgetConcurrentProcessingCount();

    /** The number of the periodic-read counter (tests follow its phase). */
    int XgetPeriodicReadCounter() const { return m_periodicReadCounter.load(); }

protected:
    /** The full online check: device files, configuration, netlist, schematic and presets
        read where the hashes differ (or force), then the current values (readValues). */
    virtual bool xcheckDSPDeviceOnlineAction(bool force, bool readValues, bool updateCache);
    /** The device files, then the proxied values only. */
    bool xcheckDSPDeviceOnlineParticalReadAction();
    /** The device-file flags and hashes; sets changed when a hash changed, never clears it. */
    bool xcheckDSPDeviceConfigFileStatus(bool& changed);
    /** What the device tells of its files: whether each is there with a size other than 0, and
        the hashes of the backup and of the touch-panel configuration ("" when not asked). */
    struct DeviceFiles
    {
        bool report = false, log = false, backup = false, lorrin = false;
        juce::String backupHash, lorrinHash;
    };
    /** The requests of the device-file check, on the identity; none under mode 2. */
    static DeviceFiles xqueryDeviceFiles(XDravikDeviceID& id);
    /** The device-file flags and hashes from the answers; sets changed when a hash changed. */
    void xtakeDeviceFiles(const DeviceFiles& files, bool& changed);
    bool xperformDSPDeviceOfflineAction();
    /** Whether the controller's proxied parameters are asked for in a multiple read of their
        own (behaviour 1), or with the processor's in one. */
    virtual bool xreadsControllerApart() const { return true; }
    /** A current-value read as it starts on the proxy: the gate claimed (null: a read runs
        already, and this one ends at once with success), the behaviour and the split. */
    struct ValueRead
    {
        std::shared_ptr<XValueReadGate> gate;
        OrvaneDSPDeviceProxyBehaviour behaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
        bool controllerApart = true;
        /** Whether a full read that starts inside a load ends it (a command's read, the last
            step of a deployment or the read after an upgrade); a read made without holding
            the proxy ends only a step it began itself. */
        bool endsARunningLoad = true;
    };
    ValueRead xstartValueRead();
    /** The read itself, under the gate's lock, on the identity; what the device sends back and
        the progress of a full read go to the proxy through reach. */
    static bool xreadCurrentValues(XDravikDeviceID* id, const ValueRead& read, const Reach& reach);
    /** The read of the proxied parameters (behaviour 1): the processor's parameters in one
        multiple read, its controller's in another (or with them). True unless a request
        failed. */
    static bool xreadProxiedValues(XDravikDeviceID* id, const std::vector<XDSPOrvaneParameterID>& proxied, bool controllerApart);
    /** The keys: "/CTL/" targets to controller (to dsp with the rest when there is no
        controller list), the others to dsp. */
    static void xsplitProxiedParameters(const std::vector<XDSPOrvaneParameterID>& proxied, juce::OwnedArray<XDSPParameterID>& dsp,
                                        juce::OwnedArray<XDSPParameterID>* controller);
    /** Hands the records of a current-value buffer to the DSP parameter proxies. */
    bool xapplyDeviceCurrentValueToDSPProxy(unsigned char* buffer, unsigned int length);
    void xdeReferenceAllDSPProxyObject();
    /** Deploys a compiled configuration and verifies it by reading it back. */
    virtual bool xloadDeviceNetlistPresetSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                                   XDSPOrvaneSchematic* schematic, XDSPOrvane3rdPartyControlConfig* config,
                                                   bool lorrinConfig, const juce::String& name,
                                                   const juce::String& projectFileName, bool force);

    bool xreadDeviceUsageInfo();
    bool xsetDeviceSamplingRate(OrvaneDSPSamplingRate rate);

    /** Sets the loading flag with the step plan; the load's number. */
    std::uint64_t xbeginLoading(int steps);
    /** Ends the load numbered (the flag, the plan and the published progress cleared, the
        clearing told with action 5), unless another load began since. */
    void xendLoading(std::uint64_t load);
    /** Reads the device's netlist into the mirror's whole buffer, of which the reported size
        counts (the mirror cuts it to what it holds), and, with updateCache, keeps its hash and
        the reported size in the identity and writes the cache file. Lines begin with the
        caller's prefix. */
    bool xreadDeviceNetlistIntoMirror(XDravikDeviceID* id, std::uint32_t netlistSize, bool updateCache, bool& changed,
                                      const juce::String& linePrefix);

    /** Reads the device's third-party configuration into the mirror: true when it holds as
        many entries as the one deployed and, with entries, the same ones. */
    bool xreadBack3rdPartyConfig(XDSPOrvane3rdPartyControlConfig* config);

    XDSPDravikNetlist m_netlist;
    XDSPDravik3rdPartyControlConfig m_3rdPartyConfig;
    XDSPDravikPreset m_preset;

public:
    /** Clears the device's user data, then the preset mirror. */
    bool xperformClearAllUserData() override;
    /** Platform firmware (type 4) is uploaded part by part, each read back byte for byte,
        before the upgrade is requested; other firmware goes to the family's upload. */
    bool xloadDeviceFirmware(XOrvaneFirmware* firmware) override;

private:
    bool xcameOnline();
    bool xwentOffline();
    bool xdeploy(const juce::var* arguments, bool force);
    bool xdeployFiles(XDravikDeviceID* id, XDSPOrvaneNetlist* netlist, bool lorrinConfig, const juce::String& projectFileName);
    bool xverifyDeployment(const juce::String& netlistHash, const juce::String& schematicHash, XDSPOrvanePreset* preset,
                           XDSPOrvane3rdPartyControlConfig* config, bool loadNetlist);
    /** Reads a whole local file and sends it to the device file; a missing or unreadable local
        file counts as sent. */
    bool xsendLocalFile(XDravikDeviceID* id, const juce::File& local, const juce::String& deviceFile, bool& sent);
    /** Copies of the own family's keys of the device's proxied parameters that need periodic
        queries: a key belongs to its parameter proxy, which another holder may let go while the
        read waits for the device. */
    static std::vector<XDSPOrvaneParameterID> xproxiedParameters(long long deviceID);
    /** Marks the device's DSP parameter proxies online or offline. */
    void xupdateParameterProxiesOnline(bool online);

    XDravikDeviceID* xid() const { return xdravikID(); }

    std::shared_ptr<XValueReadGate> m_valueRead = std::make_shared<XValueReadGate>();
    XDSPOrvaneSchematic m_schematic;
    juce::CriticalSection m_referenceLock;
    std::atomic<int> m_periodicReadCounter { 0 };
    std::atomic<bool> m_hasDiagnosticReport { false };
    std::atomic<bool> m_hasProjectBackup { false };
    std::atomic<bool> m_hasLorrinConfig { false };
    juce::Array<XDSPProxy*> m_referencedProxies;

    static std::mutex C_deviceLoadingLock;
    static int C_concurrentProcessing;
};
