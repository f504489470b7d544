/*
 * Mirrors the netlist, schematic, presets and third-party configuration of one device and feeds
 * its current values to the parameter proxies. Coming online runs a check that, in full-read mode,
 * compares hashes, reads what differs and then reads the values; the tick asks for further value
 * reads; a deployment sends a design, verifies it through the same check and ends with a value
 * read. The check works on the images under the image lock and lets it go before values reach the
 * parameter proxies. Checks and value reads each have a gate, and a caller that finds one closed
 * gets true without any work.
 */
#include "proxies/XPellanorDSPDeviceProxy.h"

#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyClock.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "identity/XPellanorDeviceID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "service/XPellanorService.h"
#include "setting/XSystemSetting.h"

#include <functional>
#include <memory>
#include <vector>

// One setting shared by every proxy of this class and changeable while they run. An operation
// loads it once and acts on that copy, so a change in the middle of a read or a retry loop does
// not mix two behaviours.
std::atomic<OrvaneDSPDeviceProxyBehaviour> XPellanorDSPDeviceProxy::C_proxyBehaviour {
    OrvaneDSPDeviceProxyBehaviour_FullRead
};

namespace
{
const juce::String C_check("XPellanorDSPDeviceProxy->xcheckDSPDeviceOnlineAction: ");
constexpr int C_presetCount = XPellanorService::C_presetCount;

void logError(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, line);
}

std::int32_t bigEndian32(const unsigned char* bytes)
{
    // Each byte is widened to unsigned before the shift, since shifting a promoted int of 0x80 or
    // more by 24 would reach the sign bit. The bytes 00 00 01 F4 give 500, and FF FF FF FE give
    // -2.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16)
                                     | (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]));
}
} // namespace

XPellanorDSPDeviceProxy::XPellanorDSPDeviceProxy(XDeviceID* identity) : XPellanorDeviceProxy(identity)
{
    m_periodicReadCounter = XProxyClock::XperiodicReadPhase(XSystemSetting::XgetInstance()->m_dspPeriodicRead);
}

XPellanorDSPDeviceProxy::~XPellanorDSPDeviceProxy()
{
    // Gives back the references that xapplyDeviceCurrentValueToDSPProxy took; without this the
    // parameter proxies would keep counting this device as a holder.
    xdeReferenceAllDSPProxyObject();
}

XPellanorDeviceID* XPellanorDSPDeviceProxy::xidentity() const
{
    // Null when the identity is absent or of another class, so the callers test it before use.
    return dynamic_cast<XPellanorDeviceID*>(XgetDeviceIDObj());
}

// ---- Accessors ----------------------------------------------------------------------------------

juce::String XPellanorDSPDeviceProxy::XgetDeviceNetlistHash() const
{
    // The online check rewrites the recorded hashes under this lock, which it also holds during
    // its image transfers, so this getter can wait as long as a transfer takes.
    const juce::ScopedLock lock(m_imageLock);
    auto* identity = xidentity();
    return identity != nullptr ? identity->XgetDeviceNetlistHash() : juce::String();
}

juce::String XPellanorDSPDeviceProxy::XgetDeviceSchematicHash() const
{
    const juce::ScopedLock lock(m_imageLock);
    auto* identity = xidentity();
    return identity != nullptr ? identity->XgetDeviceSchematicHash() : juce::String();
}

juce::String XPellanorDSPDeviceProxy::XgetDevicePresetHash(unsigned short n) const
{
    const juce::ScopedLock lock(m_imageLock);
    auto* identity = xidentity();
    return identity != nullptr ? identity->XgetDevicePresetHash(n) : juce::String();
}

juce::String XPellanorDSPDeviceProxy::XgetDeviceSchematicFileName()
{
    const juce::ScopedLock lock(m_imageLock);
    return m_schematic.XgetSchematicFileName();
}

unsigned char* XPellanorDSPDeviceProxy::XgetDeviceSchematicBuffer(unsigned int* size)
{
    const juce::ScopedLock lock(m_imageLock);
    std::uint32_t length = 0;
    unsigned char* buffer = m_schematic.XgetSchematicBuffer(length);
    if (size != nullptr)
        *size = length;
    return buffer;
}

bool XPellanorDSPDeviceProxy::XexportDeviceSchematicToFile(juce::File& file)
{
    const juce::ScopedLock lock(m_imageLock);
    return m_schematic.XwriteToFile(file);
}

void XPellanorDSPDeviceProxy::XobtainDeviceSchematicAndPresetData(XDSPOrvaneNetlist*& netlist,
                                                                  XDSPOrvaneSchematic*& schematic,
                                                                  XDSPOrvanePreset*& presets)
{
    // The pointers lead to the proxy's own members: the caller must not delete them, and they end
    // with the proxy.
    netlist = &m_netlist;
    schematic = &m_schematic;
    presets = &m_presets;
}

int XPellanorDSPDeviceProxy::XgetNumberOfReferencedDSPProxies() const
{
    const juce::ScopedLock lock(m_referenceLock);
    return m_referencedProxies.size();
}

// ---- Commands -----------------------------------------------------------------------------------

bool XPellanorDSPDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    auto* manager = XDSPProxyManager::XgetInstance();
    switch (command)
    {
        case XProxyCommand_DeviceOnline: return xcameOnline();
        case XProxyCommand_DeviceOffline:
            manager->XupdateDSPProxyOnlineStatus(static_cast<long long>(XgetDeviceID()), false);
            return true;
        case XProxyCommand_FullRead:
        {
            bool done = false;
            switch (C_proxyBehaviour.load())
            {
                // A full read on command is the online check without force: images whose hash
                // still matches are left alone, and the current values are read after them.
                case OrvaneDSPDeviceProxyBehaviour_FullRead: done = xcheckDSPDeviceOnlineAction(false, true, true); break;
                case OrvaneDSPDeviceProxyBehaviour_PartialRead: done = XupdateAllDSPValueFromNetwork(); break;
                default:
                    logError("XPellanorDSPDeviceProxy->XperformRemoteCommand: Unknown proxy behaviour");
                    return false;
            }
            // The check sets some of the failure states itself but leaves success to its caller,
            // so Ready is set here and in xcameOnline.
            if (done)
                XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
            return done;
        }
        case XProxyCommand_ReadAllDSPValues: return XupdateAllDSPValueFromNetwork();
        default: return XPellanorDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XPellanorDSPDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    if (command != XProxyCommand_RecallPreset)
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1);
    return XPellanorService::XgetInstance()->XsendDevicePresetRecallRequest(XgetDeviceIDObj(),
                                                                           static_cast<unsigned short>(static_cast<int>(a1)));
}

bool XPellanorDSPDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                    const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                                    const juce::var& a5)
{
    if (command != XProxyCommand_LoadNetlistPresetSchematic && command != XProxyCommand_ForceLoadNetlistPresetSchematic)
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4, a5);
    // The command carries netlist, schematic, presets, configuration and name in that order, while
    // the loader takes the presets before the schematic. An argument of the wrong class casts to
    // null, and the command is refused before anything is sent.
    auto* netlist = dynamic_cast<XDSPOrvaneNetlist*>(a1.getObject());
    auto* schematic = dynamic_cast<XDSPOrvaneSchematic*>(a2.getObject());
    auto* presets = dynamic_cast<XDSPOrvanePreset*>(a3.getObject());
    auto* config = dynamic_cast<XDSPOrvane3rdPartyControlConfig*>(a4.getObject());
    if (netlist == nullptr || schematic == nullptr || presets == nullptr || config == nullptr)
        return false;
    return xloadDeviceNetlistPresetSchematic(netlist, presets, schematic, config, a5.toString(),
                                             command == XProxyCommand_ForceLoadNetlistPresetSchematic);
}

bool XPellanorDSPDeviceProxy::xcameOnline()
{
    XDSPProxyManager::XgetInstance()->XupdateDSPProxyOnlineStatus(static_cast<long long>(XgetDeviceID()), true);
    const auto behaviour = C_proxyBehaviour.load();
    if (behaviour != OrvaneDSPDeviceProxyBehaviour_FullRead && behaviour != OrvaneDSPDeviceProxyBehaviour_PartialRead)
    {
        logError("XPellanorDSPDeviceProxy->XperformRemoteCommand: Unknown proxy behaviour");
        return false;
    }
    // Each round runs one whole check and pauses if it failed, after the last failure too. A check
    // already running on another thread counts as done, because the check answers true when it
    // cannot start.
    for (int attempt = 0; attempt < C_onlineAttempts; ++attempt)
    {
        const bool done = behaviour == OrvaneDSPDeviceProxyBehaviour_FullRead ? xcheckDSPDeviceOnlineAction(false, true, true)
                                                                              : xcheckDSPDeviceOnlineParticalReadAction();
        if (done)
        {
            XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
            return true;
        }
        if (! xpauseBeforeRetry(C_onlineRetryPauseMs))
            return false; // being deleted: nobody waits for this device any more
    }
    logError(behaviour == OrvaneDSPDeviceProxyBehaviour_FullRead
                 ? "XPellanorDSPDeviceProxy->XperformRemoteCommand: Online Full Read action failed after all retry."
                 : "XPellanorDSPDeviceProxy->XperformRemoteCommand: Online Partial Read action failed after all retry.");
    return false;
}

// ---- Online checks ------------------------------------------------------------------------------

bool XPellanorDSPDeviceProxy::xcheckDSPDeviceOnlineAction(bool force, bool readValues, bool updateCache)
{
    // A second caller does not wait for the running check: it gets true at once, without knowing
    // how that check ends.
    if (!xstartOnlineCheckProcess())
        return true;
    // Ends the process on every return below. Were one path to leave it open,
    // xstartOnlineCheckProcess would go on refusing, and later checks would answer true without
    // reading anything.
    struct Release
    {
        XPellanorDSPDeviceProxy& proxy;
        ~Release() { proxy.xfinishOnlineCheckProcess(); }
    } release { *this };

    auto* identity = xidentity();
    if (identity == nullptr)
    {
        logError(C_check + "Invalid Device ID object");
        return false;
    }
    auto* service = XPellanorService::XgetInstance();
    bool configurationChanged = false;
    bool presetsChanged = false;

    unsigned int netlistSize = 0, schematicSize = 0;
    juce::String netlistHash, schematicHash;
    if (!service->XsendNetlistInfoRequest(identity, &netlistSize, netlistHash)
        || !service->XsendSchematicInfoRequest(identity, &schematicSize, schematicHash))
    {
        logError(C_check + "error reading Netlist or Schematic info!");
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_2);
        return false;
    }
    // A size with all bits set in either answer is treated as an empty device: the state becomes 3
    // instead of 2, and the false result lets xcameOnline try again.
    if (netlistSize == 0xFFFFFFFFu || schematicSize == 0xFFFFFFFFu)
    {
        XLogger::Xlog(XLOG_INFO, C_check + "Empty Netlist and Schematic");
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
        return false;
    }

    {
        // Held from the first comparison to the last preset, transfers included, so that no other
        // holder of the lock sees an image that is half read or a hash that does not belong to it.
        const juce::ScopedLock images(m_imageLock);
        // The recorded hash stands for the mirror here. XsetDeviceDefinitionCache empties it when
        // the cache file does not match, so a device that reports a hash then differs from the
        // record and has its netlist read again.
        if (force || netlistHash != identity->XgetDeviceNetlistHash())
        {
            unsigned int length = 0;
            unsigned char* buffer = m_netlist.XgetEntireNetlistBuffer(length);
            if (buffer == nullptr || !service->XreadNetlistFromDevice(identity, buffer, length))
            {
                logError(C_check + "error reading Netlist Data from Device!");
                XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_2);
                return false;
            }
            m_netlist.XUpdateCacheFromBuffer(length);
            m_netlist.XgenerateHash();
            // Without updateCache the image is replaced but the recorded hash and the cache file
            // stay as they were; the deployment relies on this and writes both only after its own
            // comparison.
            if (updateCache)
            {
                identity->XsetDeviceNetlistHash(m_netlist.XgetHash());
                identity->XsetDeviceNetlistSize(XDSPPellanorNetlist::C_sectionSize);
                configurationChanged = true;
                if (!m_netlist.XwriteToCacheFile())
                    logError(C_check + "error writing Netlist to cache file!");
            }
        }

        if (force || identity->XgetDeviceSchematicSize() != schematicSize || schematicHash != identity->XgetDeviceSchematicHash())
        {
            // The size comes from the device: it is checked before a buffer is made for it.
            unsigned char* buffer =
                schematicSize <= C_maxSchematicSize ? m_schematic.XcreateSchematicBuffer(schematicSize) : nullptr;
            // A size above C_maxSchematicSize leaves the buffer null, and the test then ends the
            // check in state 2 before any schematic byte is requested.
            if (buffer == nullptr || !service->XreadSchematicFromDevice(identity, buffer, schematicSize)
                || (updateCache && !m_schematic.XwriteToCacheFile()))
            {
                logError(C_check + "error reading Schematic Data from Device!");
                XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_2);
                return false;
            }
            m_schematic.XgenerateHash();
            if (updateCache)
            {
                identity->XsetDeviceSchematicHash(m_schematic.XgetHash());
                identity->XsetDeviceSchematicSize(schematicSize);
                configurationChanged = true;
                if (!m_schematic.XwriteToCacheFile())
                {
                    logError(C_check + "error writing Schematic to cache file!");
                    return false;
                }
            }
        }

        unsigned char present[C_presetCount] = {};
        juce::String names[C_presetCount];
        juce::String reported[C_presetCount];
        if (!service->XsendPresetInfoRequest(identity, present, names, reported))
        {
            logError(C_check + "error reading preset info!");
            return false;
        }
        juce::String held[C_presetCount];
        for (int n = 0; n < C_presetCount; ++n)
            held[n] = m_presets.XgetHash(static_cast<std::uint16_t>(n));
        // Works slot by slot: 0xFF means the device has no such preset, so a held one is cleared.
        // A reported hash that differs from the held one has the preset read again, a held hash
        // with an empty report has it cleared, and equal hashes leave it alone. With held A, B, C
        // and reported A, D, empty, and no slot marked 0xFF, slot 0 stays, slot 1 is read and slot
        // 2 is cleared.
        for (int n = 0; n < C_presetCount; ++n)
        {
            const auto preset = static_cast<std::uint16_t>(n);
            if (present[n] == 0xFF)
            {
                if (m_presets.XhasPreset(preset))
                {
                    m_presets.XclearPreset(preset);
                    presetsChanged = true;
                }
            }
            else if (held[n] != reported[n] && reported[n].isNotEmpty())
            {
                unsigned int size = 0;
                unsigned char* segment = m_presets.XgetEntirePresetBuffer(preset, size);
                if (segment == nullptr || !service->XreadPresetDataFromDevice(identity, preset, segment, size))
                {
                    logError(C_check + "error reading preset data!");
                    return false;
                }
                m_presets.XgenerateHash(preset);
                presetsChanged = true;
            }
            else if (held[n] != reported[n] && held[n].isNotEmpty())
            {
                m_presets.XclearPreset(preset);
                presetsChanged = true;
            }
        }
        if (presetsChanged && updateCache)
            m_presets.XwriteToCacheFile();
        // The record is rebuilt from nothing, so slots the device dropped leave no hash behind. It
        // takes the hash the device reported, not one computed here, and only for a slot that is
        // both held and reported.
        identity->XclearAllPresetHash();
        for (int n = 0; n < C_presetCount; ++n)
            if (m_presets.XhasPreset(static_cast<std::uint16_t>(n)) && reported[n].isNotEmpty())
                identity->XsetDevicePresetHash(static_cast<unsigned short>(n), reported[n]);
    }

    // Without the image lock: the values go to the parameter proxies through their manager.
    if (readValues && !XupdateAllDSPValueFromNetwork())
    {
        logError(C_check + "error reading or applying Current Value from Device!");
        return false;
    }
    // Sent after the image lock is let go. A netlist or schematic read without updateCache does
    // not count as a change here, while a preset that was read or cleared does.
    if (configurationChanged || presetsChanged)
        XsendActionMessage(XProxyAction_DSPConfiguration);
    return true;
}

bool XPellanorDSPDeviceProxy::xcheckDSPDeviceOnlineParticalReadAction()
{
    // Shares the process with the full check, so the two do not overlap. It compares no images and
    // reads only the values.
    if (!xstartOnlineCheckProcess())
        return true;
    const bool done = XupdateAllDSPValueFromNetwork();
    xfinishOnlineCheckProcess();
    return done;
}

// ---- Current values -----------------------------------------------------------------------------

bool XPellanorDSPDeviceProxy::XupdateAllDSPValueFromNetwork()
{
    return xreadCurrentValues(XgetDeviceIDObj(), xstartValueRead(), XProxyLifetime::XreachHeld<XPellanorDeviceProxy>(*this));
}

bool XPellanorDSPDeviceProxy::XupdateAllDSPValueWithoutHolding(const Reach& reach)
{
    // The requests name the device by its address, MAC and ID only: a copy serves.
    XPellanorDeviceID device;
    bool identified = false;
    ValueRead read;
    // One short visit to the proxy gathers what the read needs: the identity copy, the behaviour
    // and the claim on the read gate. If the proxy can no longer be reached, the read is given up.
    const bool there = XProxyLifetime::XreachAs<XPellanorDSPDeviceProxy>(reach, [&](XPellanorDSPDeviceProxy& proxy) {
        if (auto* id = proxy.XgetDeviceIDObj())
        {
            device.XcopyFromIDObject(id, true);
            identified = true;
        }
        read = proxy.xstartValueRead();
    });
    if (!there)
        return false;
    // Made without holding the proxy, the read may run beside a load on a worker: it ends
    // only a step it began itself.
    read.endsARunningLoad = false;
    return xreadCurrentValues(identified ? &device : nullptr, read, reach);
}

XPellanorDSPDeviceProxy::ValueRead XPellanorDSPDeviceProxy::xstartValueRead()
{
    ValueRead read;
    // The claim fails while another read runs, and then the gate stays null, which
    // xreadCurrentValues takes as nothing to do. After a successful claim the caller must go on to
    // xreadCurrentValues, where the gate is handed to the Reading guard.
    if (m_valueRead->XclaimRead())
        read.gate = m_valueRead;
    read.behaviour = C_proxyBehaviour.load();
    return read;
}

bool XPellanorDSPDeviceProxy::xreadCurrentValues(XDeviceID* id, const ValueRead& read, const Reach& reach)
{
    if (read.gate == nullptr)
        return true; // a read is already running
    // No lock is taken: nothing waits for the family's reads.
    const XValueReadGate::Reading reading(*read.gate, false);

    // Each step on the proxy: the read may run without holding it (a removed proxy gets none).
    const auto onProxy = [&reach](const std::function<void(XPellanorDSPDeviceProxy&)>& fn) {
        return XProxyLifetime::XreachAs<XPellanorDSPDeviceProxy>(reach, fn);
    };
    auto* service = XPellanorService::XgetInstance();
    switch (read.behaviour)
    {
        case OrvaneDSPDeviceProxyBehaviour_FullRead:
        {
            // The buffer is the read's own, so the wait for the device touches no member and needs
            // no lock; the proxy is visited only before and after it.
            std::vector<unsigned char> buffer(C_currentValueBufferSize, 0);
            // A step of its own while no load runs, else a step of the running load; the end
            // names the plan, so that a load begun meanwhile is not ended with it.
            std::uint64_t load = 0;
            onProxy([&](XPellanorDSPDeviceProxy& proxy) {
                load = read.deploymentLoad ? proxy.xbeginReadStepOf(*read.deploymentLoad)
                                           : proxy.xbeginReadStep(read.endsARunningLoad);
            });
            const bool done = service->XreadCurrentDSPValueFromDevice(id, buffer.data(), C_currentValueBufferSize);
            // Stays false when the proxy is gone by the time the answer arrives, so the read then
            // counts as failed though the device answered.
            bool applied = false;
            if (done)
                onProxy([&](XPellanorDSPDeviceProxy& proxy) { applied = proxy.xapplyDeviceCurrentValueToDSPProxy(buffer.data()); });
            // Runs after a failed read as well, since the step was begun before the request and
            // would otherwise stay open.
            onProxy([load](XPellanorDSPDeviceProxy& proxy) { proxy.xendLoad(load, false); });
            return done && applied;
        }
        case OrvaneDSPDeviceProxyBehaviour_PartialRead:
        {
            // Copies of the keys: a key belongs to its parameter proxy, which another holder may
            // let go while the batches wait for the device.
            std::vector<XDSPOrvaneParameterID> keys;
            if (id != nullptr)
                keys = XDSPProxyManager::XgetInstance()->XcopyAllDSPProxyParametersForDevice<XDSPOrvaneParameterID>(
                    static_cast<long long>(id->XgetDeviceID()));
            // The service takes pointers, and these point into keys, so that vector must not grow
            // or go before the request has returned.
            juce::Array<XDSPParameterID*> parameters;
            for (auto& key : keys)
                parameters.add(&key);
            // With nothing to ask for, as with a null identity or no parameter proxies, no request
            // goes out and the read still counts as done.
            if (!parameters.isEmpty())
                service->XsendDeviceDSPMultiReadRequest(id, parameters);
            return true;
        }
        default: return true;
    }
}

bool XPellanorDSPDeviceProxy::xapplyDeviceCurrentValueToDSPProxy(const unsigned char* buffer)
{
    auto* manager = XDSPProxyManager::XgetInstance();
    if (manager == nullptr)
    {
        logError("XPellanorDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: Cannot obtian DSP Proxy manager");
        return false;
    }
    // The keys are taken from the netlist under the image lock, the values delivered after it:
    // the manager takes its own lock and the family manager's.
    const auto deviceID = static_cast<long long>(XgetDeviceID());
    std::vector<std::pair<XDSPOrvaneParameterID, int>> entries;
    {
        const juce::ScopedLock images(m_imageLock);
        if (m_netlist.XgetTotalNumberOfModules() == 0)
        {
            logError("XPellanorDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: Invalid Netlist Data");
            return false;
        }
        // The first byte must be 0 for the values that follow to count; any other value drops the
        // whole buffer.
        if (buffer[0] != 0)
        {
            logError("XPellanorDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: Current Preset Value not enabled");
            return false;
        }
        // Values lie in index order, four bytes each, so index 3 is read at C_currentValueOffset +
        // 12. The first index for which the netlist yields no parameter ends the loop, so the
        // entries form a run from 0 without gaps.
        for (unsigned int i = 0; i < C_maxParameterIndex; ++i)
        {
            XDSPOrvaneParameterID key;
            unsigned int index = i;
            if (!m_netlist.XobtainParamIDFromIndex(index, key))
                break;
            key.XsetDevicePhysicalID(static_cast<juce::uint64>(deviceID));
            key.XregenerateProxyKey();
            entries.emplace_back(key, bigEndian32(buffer + C_currentValueOffset + 4 * i));
        }
    }
    for (auto& [key, value] : entries)
    {
        // A reference is taken only for a parameter proxy that the manager did not have before
        // this value, and once per proxy, because xdeReferenceAllDSPProxyObject gives back exactly
        // one each. When no proxy can be had, that value is skipped and the rest go on.
        if (!manager->XhasDSPProxy(deviceID, &key))
        {
            XDSPProxy* proxy = manager->XgetDSPProxyObject(deviceID, &key);
            if (proxy == nullptr)
                continue;
            const juce::ScopedLock lock(m_referenceLock);
            if (!m_referencedProxies.contains(proxy))
            {
                m_referencedProxies.add(proxy);
                proxy->XaddReference();
            }
        }
        manager->XupdateDSPProxyValueFromNetwork(&key, value);
    }
    return true;
}

void XPellanorDSPDeviceProxy::xdeReferenceAllDSPProxyObject()
{
    const juce::ScopedLock lock(m_referenceLock);
    for (auto* proxy : m_referencedProxies)
        proxy->XremoveReference();
    m_referencedProxies.clear();
}

// ---- Deployment ---------------------------------------------------------------------------------

bool XPellanorDSPDeviceProxy::xloadDeviceNetlistPresetSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* presets,
                                                                XDSPOrvaneSchematic* schematic,
                                                                XDSPOrvane3rdPartyControlConfig* config,
                                                                const juce::String& name, bool force)
{
    const juce::String line("XPellanorDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: ");
    if (netlist == nullptr || presets == nullptr || schematic == nullptr || config == nullptr)
    {
        logError(line + "Null netlist, preset, schematic or config passed in!");
        return false;
    }
    auto* identity = xidentity();
    if (identity == nullptr)
    {
        logError(line + "Invalid Device ID object");
        return false;
    }
    auto* service = XPellanorService::XgetInstance();
    // The load this deployment ends: its own, or the one a failed deployment left standing.
    std::uint64_t load = 0;
    // A failure ends the deployment's load by its number, under the plan's lock, as every end
    // does; a transfer that failed part way never reported its end, so its share goes too.
    const auto fail = [this, &line, &load](const juce::String& text) {
        logError(line + text);
        xendLoad(load, true);
        return false;
    };
    // A failure once the transfers are verified leaves the loading flag set: the device holds
    // the design, and the next deployment that sends nothing ends the load.
    const auto failLeavingLoad = [this, &line, &load](const juce::String& text) {
        logError(line + text);
        if (load != 0)
            m_deploymentLeftStanding = load;
        return false;
    };

    unsigned int netlistSize = 0;
    const unsigned char* netlistBuffer = netlist->XgetFilledNetlistBuffer(netlistSize);
    std::uint32_t schematicSize = 0;
    const unsigned char* schematicBuffer = schematic->XgetSchematicBuffer(schematicSize);
    const juce::String netlistHash = netlist->XgenerateHash();
    const juce::String schematicHash = schematic->XgenerateHash();

    bool loadNetlist = true;
    // A forced load skips the comparison and sends the netlist and schematic whatever the device
    // holds. Otherwise both hashes and the schematic size must match for them to be left out; the
    // presets, configuration, mask and name are still dealt with below.
    if (!force)
    {
        unsigned int deviceNetlistSize = 0, deviceSchematicSize = 0;
        juce::String deviceNetlistHash, deviceSchematicHash;
        if (!service->XsendNetlistInfoRequest(identity, &deviceNetlistSize, deviceNetlistHash)
            || !service->XsendSchematicInfoRequest(identity, &deviceSchematicSize, deviceSchematicHash))
        {
            logError(line + "error reading Netlist or Schematic info!");
            return false;
        }
        if (netlistHash == deviceNetlistHash && schematicSize == deviceSchematicSize && schematicHash == deviceSchematicHash)
        {
            XLogger::Xlog(XLOG_INFO, line + "No need to load same netlist to device. Return.");
            loadNetlist = false;
        }
    }

    // Presets are compared with the mirror, not with the device, so the mirrored hashes are copied
    // out under the lock before any transfer begins.
    juce::String held[C_presetCount];
    {
        const juce::ScopedLock images(m_imageLock);
        for (int n = 0; n < C_presetCount; ++n)
            held[n] = m_presets.XgetHash(static_cast<std::uint16_t>(n));
    }
    presets->XgenerateAllHash();
    unsigned char mask[C_presetCount];
    std::vector<std::uint16_t> changed;
    // Builds the mask, 0 for a slot the design fills and 0xFF for one it leaves empty, and the
    // list of presets to send. If the design fills slots 0 and 2 and only slot 2 differs from the
    // mirror, the mask begins 0, FF, 0 and the list holds 2 alone.
    for (int n = 0; n < C_presetCount; ++n)
    {
        const auto preset = static_cast<std::uint16_t>(n);
        const bool present = presets->XhasPreset(preset);
        mask[n] = present ? 0 : 0xFF;
        if (present && presets->XgetHash(preset) != held[n])
            changed.push_back(preset);
    }
    std::uint32_t configSize = 0;
    const unsigned char* configBuffer = config->XgetNumOfConfig() > 0 ? config->XgetConfigBuffer(configSize) : nullptr;
    const bool sendConfig = configBuffer != nullptr && configSize != 0;

    // A deployment that sends nothing begins no load: it ends the one that a failed
    // deployment left standing, while it still runs, and no other. Loads run beside each other
    // on the workers: the one running now may be a firmware upload still transferring.
    load = m_deploymentLeftStanding.load();
    if (loadNetlist || !changed.empty() || sendConfig)
    {
        // The argument is the size of the plan: a netlist load counts 5 steps and its absence 1,
        // each changed preset 2 and the configuration 2. A netlist with three changed presets and
        // a configuration gives 5 + 6 + 2 = 13; one changed preset alone gives 1 + 2 = 3.
        load = xbeginLoad((loadNetlist ? 5 : 1) + 2 * static_cast<int>(changed.size()) + (sendConfig ? 2 : 0));

        // The order matters. The size and hash records are blanked first and get their real values
        // only after both images have gone over, so a transfer that breaks off leaves records that
        // do not match the design, and the next deployment sends the images again.
        if (loadNetlist
            && !(service->XloadNetlistInfoToDevice(identity, 0, juce::String())
                 && service->XloadSchematicInfoToDevice(identity, 0, juce::String())
                 && service->XloadNetlistToDevice(identity, netlistBuffer, netlistSize)
                 && service->XloadSchematicToDevice(identity, schematicBuffer, schematicSize)
                 && service->XloadNetlistInfoToDevice(identity, XDSPPellanorNetlist::C_sectionSize, netlistHash)
                 && service->XloadSchematicInfoToDevice(identity, schematicSize, schematicHash)))
            return fail("error updating device Netlist/Schematic!");

        for (const auto preset : changed)
        {
            unsigned int length = 0;
            const unsigned char* data = presets->XgetFilledPresetBuffer(preset, length);
            if (data == nullptr || length == 0 || !service->XloadPresetDataToDevice(identity, preset, data, length))
                return fail("error loading preset data for Preset ID:" + juce::String(preset));
        }
        if (sendConfig && !service->Xload3rdPartyConfigToDevice(identity, configBuffer, configSize))
            return fail("error updating device 3rd Party Config!");

        // Verified by reading back what the device now holds.
        if (!xcheckDSPDeviceOnlineAction(loadNetlist, false, false))
            return fail("Netlist verification error");
        {
            const juce::ScopedLock images(m_imageLock);
            if (m_netlist.XgetHash() != netlistHash || m_schematic.XgetHash() != schematicHash)
                return fail("Netlist verification error");
            // Only presets the design has are compared; a slot it no longer fills can still hold
            // its old preset here, because the mask goes out later.
            m_presets.XgenerateAllHash();
            for (int n = 0; n < C_presetCount; ++n)
            {
                const auto preset = static_cast<std::uint16_t>(n);
                if (presets->XhasPreset(preset) && presets->XgetHash(preset) != m_presets.XgetHash(preset))
                    return fail("Preset:" + juce::String(n) + " verification error!");
            }
        }
        if (sendConfig)
        {
            // Read into the proxy's own image, as far as it reaches: a configuration of another
            // size cannot be this family's and fails the comparison.
            const juce::ScopedLock images(m_imageLock);
            std::uint32_t heldSize = 0;
            auto* held = const_cast<unsigned char*>(m_config.XgetConfigBuffer(heldSize));
            if (!service->Xread3rdPartyConfigFromDevice(identity, held, heldSize)
                || config->XgenerateHash() != m_config.XgenerateHash())
                return fail("3rd party config verification error!");
        }

        const juce::ScopedLock images(m_imageLock);
        // The files are written before the identity takes the new hashes: if a write fails, the
        // record keeps the netlist and schematic hashes it had.
        if (!m_netlist.XwriteToCacheFile() || !m_schematic.XwriteToCacheFile() || !m_presets.XwriteToCacheFile()
            || !m_config.XwriteToCacheFile())
            // The loading flag stays set: the device holds the new design, the mirror does not.
            return failLeavingLoad("error saving netlist, schematic, preset or 3rd party config to cache file!");
        identity->XsetDeviceNetlistHash(netlistHash);
        identity->XsetDeviceNetlistSize(XDSPPellanorNetlist::C_sectionSize);
        identity->XsetDeviceSchematicHash(schematicHash);
        identity->XsetDeviceSchematicSize(static_cast<std::uint32_t>(m_schematic.XgetSchematicSize()));
        XsendActionMessage(XProxyAction_DSPConfiguration);
    }

    // Sent by every deployment that gets this far, even one that changed nothing else, because a
    // preset removed from the design shows only in the mask.
    if (!service->XloadPresetMaskToDevice(identity, mask))
        return fail("error loading preset mask");
    // The verification above read the presets before the mask emptied the slots of the presets
    // the design no longer has: their hashes go, or every later compile would find them differ.
    for (int n = 0; n < C_presetCount; ++n)
        if (mask[n] == 0xFF)
            identity->XsetDevicePresetHash(static_cast<unsigned short>(n), juce::String());
    if (!service->XsendDeviceNameChangeRequest(identity, name))
        return failLeavingLoad("error setting device name!");
    if (!service->XsendDeviceSetConsoleAppRequest(identity, CONSOLE_APP_DRAVIK_CONSOLE))
        return failLeavingLoad("error initializing device!");
    // The run request follows only a netlist that was sent; a deployment of presets alone does not
    // issue it.
    if (loadNetlist && !service->XsendDeviceNetlistRunRequest(identity))
        return failLeavingLoad("error issuing netlist run command to device!");
    // The full read is the deployment's last step: it ends the deployment's load, and no load
    // of another worker.
    ValueRead read = xstartValueRead();
    // Set even when it is 0, which still marks the read as a deployment's: it then goes through
    // xbeginReadStepOf and begins no ordinary read step.
    read.deploymentLoad = load;
    if (!xreadCurrentValues(XgetDeviceIDObj(), read, XProxyLifetime::XreachHeld<XPellanorDeviceProxy>(*this)))
        return failLeavingLoad("error reading back current value from device!");
    // Only the full read clears the flag on its way; under the other behaviours a finished
    // deployment would leave the device looking busy for good.
    xendLoad(load, false);
    XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    return true;
}

// ---- Definition and tick ------------------------------------------------------------------------

void XPellanorDSPDeviceProxy::XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition)
{
    XPellanorDeviceProxy::XsetDeviceDefinitionCache(definition);
    auto* identity = xidentity();
    if (identity == nullptr)
        return;
    const juce::ScopedLock images(m_imageLock);
    const auto deviceID = static_cast<unsigned long long>(identity->XgetDeviceID());
    m_netlist.XinitializeNetlistHeader(deviceID, definition != nullptr
                                                     ? static_cast<unsigned int>(definition->XgetDeviceNumberOfDSPCore())
                                                     : 1u);
    if (!m_netlist.XloadFromCacheFile() || m_netlist.XgenerateHash() != identity->XgetDeviceNetlistHash())
    {
        logError("XPellanorDSPDeviceProxy::XsetDeviceDefinitionCache: netlist local cache and hash mismatch");
        logError("XPellanorDSPDeviceProxy::XsetDeviceDefinitionCache: clearing device ID hash value");
        identity->XsetDeviceNetlistHash(juce::String());
    }
    m_schematic.XsetDeviceID(deviceID, juce::String(), XDSPOrvaneSchematic::C_defaultPowerOnPreset);
    // The schematic must match in size as well as in hash. Only the hash is emptied on a mismatch,
    // which is enough, since the online check reads the schematic again when either one differs.
    if (!m_schematic.XloadFromCacheFile() || m_schematic.XgenerateHash() != identity->XgetDeviceSchematicHash()
        || static_cast<std::uint32_t>(m_schematic.XgetSchematicSize()) != identity->XgetDeviceSchematicSize())
    {
        logError("XPellanorDSPDeviceProxy::XsetDeviceDefinitionCache: schematic local cache and hash mismatch");
        logError("XPellanorDSPDeviceProxy::XsetDeviceDefinitionCache: clearing device ID schematic hash value");
        identity->XsetDeviceSchematicHash(juce::String());
    }
    m_presets.XsetDeviceID(deviceID);
    if (!m_presets.XloadFromCacheFile())
        logError("XPellanorDSPDeviceProxy::XsetDeviceDefinitionCache: Error loading preset local cache");
    // Generated even when the load failed, because the online check and the deployment compare
    // these hashes slot by slot.
    m_presets.XgenerateAllHash();
    // The configuration gets only its ID here; its image is filled from the device during a
    // deployment that sends one.
    m_config.XsetDeviceID(deviceID);
}

void XPellanorDSPDeviceProxy::XtimerCallback()
{
    const int period = XSystemSetting::XgetInstance()->m_dspPeriodicRead;
    XPellanorDeviceProxy::XtimerCallback();
    const int counter = m_periodicReadCounter.load();
    if (period > 0 && XgetOnlineCountdown() > 0)
    {
        m_periodicReadCounter = counter + 1;
        // With a period of 10 and a counter at 0, the ticks find 0, 1 and so on up to 11; the one
        // that finds 11 asks for the read and sets the counter back to 0, twelve ticks in all.
        if (counter > period)
        {
            m_periodicReadCounter = 0;
            if (!XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_ReadAllDSPValues))
                logError("XPellanorDSPDeviceProxy::timerCallback: Error trying to sync DSP data!");
        }
    }
    else if (period > 0 && counter > 0)
    {
        // Reached when the online countdown has run out: the counter returns to a starting phase
        // and does not carry on from where it stopped.
        m_periodicReadCounter = XProxyClock::XperiodicReadPhase(period);
    }
    else if (period <= 0 && counter > 0)
    {
        // With periodic reads switched off the setting is zero or less and gives no usable period,
        // so the phase is taken from a constant.
        m_periodicReadCounter = XProxyClock::XperiodicReadPhase(XProxyClock::C_periodicReadPhaseWhenOff);
    }
}
