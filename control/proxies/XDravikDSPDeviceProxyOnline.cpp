// The DSP proxy's side of a device coming online, going offline and changing its status: the
// check of the device against the mirror, the device files, and the reads of current values.
#include "proxies/XDravikDSPDeviceProxy.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "parameter/XDSPParameterID.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XProxyClock.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <functional>
#include <memory>
#include <thread>

namespace
{
XDravikService* service()
{
    return XDravikService::XgetInstance();
}

const juce::String C_online = "XDravikDSPDeviceProxy->xcheckDSPDeviceOnlineAction: ";
const juce::String C_command = "XDravikDSPDeviceProxy->XperformRemoteCommand: ";
constexpr int C_onlineAttempts = 3;
constexpr int C_onlineRetrySleepMs = 5000;

// Logs the line as an error and returns false, so that a failing step can report and leave in one
// return statement.
bool fail(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, line);
    return false;
}
} // namespace

// ---- Came online and went offline --------------------------------------------------------------

bool XDravikDSPDeviceProxy::xcameOnline()
{
    auto* id = xid();
    if (id == nullptr)
        return false;
    // The parameter proxies are marked online before anything is read, and stay so when all
    // attempts below fail; xwentOffline is the counterpart that marks them offline.
    xupdateParameterProxiesOnline(true);

    // Loaded once, so that the kind of check chosen in the loop and the text of the final error
    // agree even if the shared setting changes meanwhile.
    const auto behaviour = C_proxyBehaviour.load();
    // Without this refusal an unknown value would fall into the partial read, since the choice
    // below tests for ReadAll alone.
    if (behaviour != OrvaneDSPDeviceProxyBehaviour_ReadAll && behaviour != OrvaneDSPDeviceProxyBehaviour_ReadProxied)
        return fail(C_command + "Unknown proxy behaviour");

    // The pause follows each failed attempt, the last included: with 3 attempts and 5000 ms, a
    // device that keeps failing costs 15 seconds of pauses on top of the requests before the error
    // is logged.
    for (int attempt = 0; attempt < C_onlineAttempts; ++attempt)
    {
        const bool done = behaviour == OrvaneDSPDeviceProxyBehaviour_ReadAll ? xcheckDSPDeviceOnlineAction(false, true, true)
                                                                              : xcheckDSPDeviceOnlineParticalReadAction();
        if (done)
        {
            // Set on success alone. A failed check leaves whatever ready status it set itself,
            // such as the one for an empty device.
            XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
            return true;
        }
        if (! xpauseBeforeRetry(C_onlineRetrySleepMs))
            return false; // being deleted: nobody waits for this device any more
    }
    return fail(C_command
                + (behaviour == OrvaneDSPDeviceProxyBehaviour_ReadAll ? "Online Full Read action failed after all retry."
                                                                      : "Online Partial Read action failed after all retry."));
}

bool XDravikDSPDeviceProxy::xwentOffline()
{
    xupdateParameterProxiesOnline(false);
    if (!xperformDSPDeviceOfflineAction())
        return fail(C_command + "Error performing device offline action");
    return true;
}

bool XDravikDSPDeviceProxy::xperformDSPDeviceOfflineAction()
{
    auto* id = xid();
    // The calls after this one run whether or not the disconnect worked, so a failure leaves no
    // old status word or file flags behind; the caller learns of it from the return value. Without
    // an identity nothing is disconnected and the result is false.
    const bool released = id != nullptr && service()->XdisconnectRemoteDevice(id, true, true);
    XsetDeviceIDStatusFlag(0);
    m_hasDiagnosticReport = false;
    m_hasLogFile = false;
    return released;
}

// ---- Full online check ----------------------------------------------------------------------------

bool XDravikDSPDeviceProxy::xcheckDSPDeviceOnlineAction(bool force, bool readValues, bool updateCache)
{
    // A check that may not start counts as success, and xfinishOnlineCheckProcess is not called
    // for it: that call belongs to the check which did start.
    if (!xstartOnlineCheckProcess())
        return true;
    auto* id = xid();
    if (id == nullptr)
    {
        // Called by hand because the finish guard further down does not exist yet on this way out.
        xfinishOnlineCheckProcess();
        return fail("XDravikDSPDeviceProxy->xcheckDSPDeviceOnlineAction: Invalid Device ID object");
    }

    // Declared before the guard, which keeps references to both: locals are destroyed in reverse
    // order, so the flags still exist when its destructor reads them.
    bool configurationChanged = false, presetsChanged = false;
    // Every way out after this point announces a change it made and lets the next check run.
    struct Finish
    {
        XDravikDSPDeviceProxy& proxy;
        bool& configuration;
        bool& presets;
        ~Finish()
        {
            // One message covers both kinds of change, and it goes out on failing exits too,
            // because parts of the mirror or the identity may already have been replaced by then.
            if (configuration || presets)
                proxy.XsendActionMessage(XProxyAction_DSPConfiguration);
            proxy.xfinishOnlineCheckProcess();
        }
    } finish { *this, configurationChanged, presetsChanged };

    juce::String clock;
    if (service()->XreadDeviceRTClock(id, clock))
    {
        bool ahead = false;
        const bool valid = XUtility::XvalidateTimeWithSystemClock(clock, ahead);
        // A valid clock clears both bits. An invalid one sets the error bit, and the ahead bit as
        // well if the device's time lies ahead of the system's.
        XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_ERROR, !valid);
        XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_AHEAD, !valid && ahead);
    }
    else
    {
        // An unreadable clock counts as a clock error, but not as one that runs ahead. It does not
        // end the check.
        XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_ERROR, true);
        XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_AHEAD, false);
    }

    // The result is ignored: the files' state does not decide whether the check goes on, and a
    // changed hash reaches the guard through the flag.
    xcheckDSPDeviceConfigFileStatus(configurationChanged);

    juce::String projectID, netlistHash, schematicHash;
    std::uint32_t netlistSize = 0, schematicSize = 0;
    // A size of 0xFFFFFFFF is handled like a failed request, even when the call itself succeeded,
    // so it never gets as far as the size comparisons and reads below.
    if (!service()->XreadDeviceConfigInfo(id, projectID, netlistHash, netlistSize, schematicHash, schematicSize)
        || netlistSize == 0xFFFFFFFFu || schematicSize == 0xFFFFFFFFu)
    {
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_2);
        return fail(C_online + "error reading device config!");
    }

    bool schedulerEnabled = false, controllerEnabled = false;
    juce::String schedulerHash, controllerHash;
    // A failed request counts as disabled with an empty hash, so that no half-filled answer is
    // compared with the identity. Both assignments, joined by the comma, belong to the if; the
    // same goes for the controller.
    if (!service()->XreadDeviceSchedulerInfo(id, C_schedulerFileName, schedulerEnabled, schedulerHash))
        schedulerEnabled = false, schedulerHash.clear();
    if (!service()->XreadDeviceControllerInfo(id, C_controlSchematicFileName, controllerEnabled, controllerHash))
        controllerEnabled = false, controllerHash.clear();
    // The four values are compared and replaced together, so the identity never mixes old and new
    // answers and one difference is enough to announce a change.
    if (schedulerEnabled != id->XgetSchedulerEnable() || schedulerHash != id->XgetSchedulerHash()
        || controllerEnabled != id->XgetControllerEnable() || controllerHash != id->XgetControllerHash())
    {
        id->XsetSchedulerEnable(schedulerEnabled);
        id->XsetSchedulerHash(schedulerHash);
        id->XsetControllerEnable(controllerEnabled);
        id->XsetControllerHash(controllerHash);
        configurationChanged = true;
    }

    // The read is the last operand, so it runs only when those before it hold: a netlist exists,
    // it has a hash, and either force is set or that hash differs from the identity's. A failed
    // read ends the check before the new hash is stored, so the next check tries again.
    if (netlistSize != 0 && netlistHash.isNotEmpty() && (force || netlistHash != id->XgetDeviceNetlistHash())
        && !xreadDeviceNetlistIntoMirror(id, netlistSize, updateCache, configurationChanged, C_online))
        return false;
    // Stores the hash as the device reported it, also when nothing was read or the netlist is
    // empty. After a read with updateCache it replaces the hash computed from the mirror.
    id->XsetDeviceNetlistHash(netlistHash);

    // Unlike the netlist, the schematic is also read again when the size alone differs while the
    // hash matches.
    if (schematicSize != 0 && schematicHash.isNotEmpty()
        && (force || id->XgetDeviceSchematicSize() != schematicSize || schematicHash != id->XgetDeviceSchematicHash()))
    {
        // The limit itself is accepted: 16777216 bytes are read, 16777217 are refused.
        if (schematicSize > C_maxSchematicSize)
            return fail(C_online + "device reports a schematic of " + juce::String(schematicSize) + " bytes, more than the "
                        + juce::String(C_maxSchematicSize) + " read into memory");
        unsigned char* buffer = m_schematic.XcreateSchematicBuffer(schematicSize);
        if (buffer == nullptr || !service()->XreadDeviceSchematic(id, buffer, schematicSize)
            || (updateCache && !m_schematic.XwriteToCacheFile()))
            return fail(C_online + "error reading Schematic Data from Device!");
        m_schematic.XgenerateHash();
        // Without updateCache the identity keeps its former hash and size, so a later check still
        // sees the difference and reads the schematic again.
        if (updateCache)
        {
            id->XsetDeviceSchematicHash(m_schematic.XgetHash());
            id->XsetDeviceSchematicSize(schematicSize);
            configurationChanged = true;
            if (!m_schematic.XwriteToCacheFile())
                return fail(C_online + "error writing Schematic to cache file!");
        }
    }

    // One missing size or hash of the four is enough to count as empty. The test stands after the
    // reads, so a device with a netlist but no schematic has had its netlist mirrored by now.
    if (netlistSize == 0 || netlistHash.isEmpty() || schematicSize == 0 || schematicHash.isEmpty())
    {
        XLogger::Xlog(XLOG_DEBUG, C_online + "detected empty device!");
        m_preset.XclearAllPreset();
        if (updateCache)
            m_preset.XwriteToCacheFile();
        // Returning false keeps xcameOnline from overwriting this status with Ready, and no
        // presets or current values are asked for.
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
        return false;
    }

    constexpr int count = static_cast<int>(XDSPOrvanePreset::C_maxSystemPreset);
    std::uint8_t status[count] = {};
    std::uint32_t sizes[count] = {};
    juce::String names[count], hashes[count];
    if (!service()->XreadDevicePresetInfo(id, status, sizes, names, hashes, count))
        return fail(C_online + "error reading preset info!");

    // The hashes as they stood before the loop, which clears slots and generates new hashes in the
    // mirror.
    juce::StringArray mirrored;
    for (int n = 0; n < count; ++n)
        mirrored.add(m_preset.XgetHash(static_cast<std::uint16_t>(n)));
    for (int n = 0; n < count; ++n)
    {
        const auto preset = static_cast<std::uint16_t>(n);
        // Example for a slot mirrored with hash "a1": status 0xFF or size 0 clears it; a reported
        // "a1" leaves it alone; "b2" has it read again; an empty hash with a size above 0 clears
        // it in the last branch. A slot whose hash is empty on both sides is left as it is.
        if (status[n] == 0xFF || sizes[n] < 1)
        {
            if (m_preset.XhasPreset(preset))
            {
                m_preset.XclearPreset(preset);
                presetsChanged = true;
            }
        }
        else if (mirrored[n] != hashes[n] && hashes[n].isNotEmpty())
        {
            // The whole segment is read; a reported length beyond it the mirror refuses to take.
            unsigned int segment = 0;
            unsigned char* buffer = m_preset.XgetEntirePresetBuffer(preset, segment);
            if (buffer == nullptr || !service()->XreadDevicePresetData(id, preset, buffer, segment))
                return fail(C_online + "error reading preset data!");
            // The length and then the hash follow the read, so that the hash is generated once
            // both the bytes and the length of the slot are the new ones.
            m_preset.XupdatePresetDataSize(preset, static_cast<int>(sizes[n]));
            m_preset.XgenerateHash(preset);
            presetsChanged = true;
        }
        else if (mirrored[n] != hashes[n])
        {
            m_preset.XclearPreset(preset);
            presetsChanged = true;
        }
    }
    // Written once after the loop rather than per slot. A read that fails inside the loop returns
    // before this, so the cache file then keeps its former content.
    if (presetsChanged && updateCache)
        m_preset.XwriteToCacheFile();

    // Rebuilt from nothing, so that slots cleared above leave no old hash behind. The device's
    // hash is stored only for slots the mirror really holds.
    id->XclearAllPresetHash();
    for (int n = 0; n < count; ++n)
        if (m_preset.XhasPreset(static_cast<std::uint16_t>(n)) && hashes[n].isNotEmpty())
            id->XsetDevicePresetHash(static_cast<unsigned short>(n), hashes[n]);

    // The values come last, after the configuration they belong to. If they fail the whole check
    // fails, but the hashes stored so far remain, so a retry without force skips the images that
    // already match.
    if (readValues && !XupdateAllDSPValueFromNetwork())
        return fail(C_online + "error reading or applying Current Value from Device!");
    return true;
}

bool XDravikDSPDeviceProxy::xreadDeviceNetlistIntoMirror(XDravikDeviceID* id, std::uint32_t netlistSize, bool updateCache,
                                                         bool& changed, const juce::String& linePrefix)
{
    // The whole buffer is read; the reported size decides how much of it counts, which the
    // image cuts to what the buffer holds.
    unsigned int capacity = 0;
    unsigned char* buffer = m_netlist.XgetEntireNetlistBuffer(capacity);
    if (buffer == nullptr || !service()->XreadDeviceNetlist(id, buffer, capacity))
        return fail(linePrefix + "error reading Netlist Data from Device!");
    // The order matters: the reported size first settles how much of the buffer counts, then the
    // hash is generated from it, and the identity and the cache file take the result.
    m_netlist.XUpdateCacheFromBuffer(netlistSize);
    m_netlist.XgenerateHash();
    if (updateCache)
    {
        id->XsetDeviceNetlistHash(m_netlist.XgetHash());
        id->XsetDeviceNetlistSize(netlistSize);
        changed = true;
        // A failed cache write is logged and the read still succeeds, since the mirror in memory
        // holds the netlist; the schematic's failed write, in contrast, ends the online check.
        if (!m_netlist.XwriteToCacheFile())
            XLogger::Xlog(XLOG_ERROR, linePrefix + "error writing Netlist to cache file!");
    }
    return true;
}

bool XDravikDSPDeviceProxy::xcheckDSPDeviceOnlineParticalReadAction()
{
    // There is no guard object here: once the check has started, the way down must reach
    // xfinishOnlineCheckProcess, so a return added in between has to call it too.
    if (!xstartOnlineCheckProcess())
        return true;
    bool changed = false;
    xcheckDSPDeviceConfigFileStatus(changed);
    if (changed)
        XsendActionMessage(XProxyAction_DSPConfiguration);
    // This read alone decides the result. Netlist, schematic and presets are not compared in this
    // kind of check.
    const bool read = XupdateAllDSPValueFromNetwork();
    xfinishOnlineCheckProcess();
    return read;
}

// ---- Device files -----------------------------------------------------------------------------------

bool XDravikDSPDeviceProxy::xcheckDSPDeviceConfigFileStatus(bool& changed)
{
    auto* id = xid();
    if (id == nullptr)
        return false;
    xtakeDeviceFiles(xqueryDeviceFiles(*id), changed);
    return true;
}

XDravikDSPDeviceProxy::DeviceFiles XDravikDSPDeviceProxy::xqueryDeviceFiles(XDravikDeviceID& id)
{
    const auto mode = C_dravikDeviceProxyMode.load();

    // Whether the file is there with a size other than 0, and its hash ("" when not asked).
    auto ask = [&id](const juce::String& file, bool asked, juce::String& hash) {
        // Emptied first, so a file that is not asked for gives an empty hash. If the identity
        // still holds one from an earlier mode, xtakeDeviceFiles sees a difference, stores the
        // empty one and reports a change.
        hash.clear();
        if (!asked)
            return false;
        std::uint32_t size = 0;
        if (!service()->XreadDeviceFileInfo(&id, file, size, hash))
        {
            // Drops whatever the failed call may have left in the hash, so that an unanswered
            // request looks the same as an absent file.
            hash.clear();
            return false;
        }
        return size != 0;
    };
    DeviceFiles files;
    // Needed for the calls only: the hashes of the report and the log are not kept, so a new
    // report changes its flag but announces nothing.
    juce::String reportHash, logHash;
    const bool all = mode == OrvaneDravikDeviceProxyMode_All;
    files.report = ask(C_diagnosticFileName, all, reportHash);
    files.log = ask(C_logfileFileName, all, logHash);
    files.backup = ask(C_projectBackupFileName, all, files.backupHash);
    files.lorrin = ask(C_lorrinConfigFileName, all || mode == OrvaneDravikDeviceProxyMode_LorrinOnly, files.lorrinHash);
    return files;
}

void XDravikDSPDeviceProxy::xtakeDeviceFiles(const DeviceFiles& files, bool& changed)
{
    auto* id = xid();
    if (id == nullptr)
        return;
    // The flags are taken over on every call, while only the two hashes below decide whether a
    // change is reported.
    m_hasDiagnosticReport = files.report;
    m_hasLogFile = files.log;
    m_hasProjectBackup = files.backup;
    m_hasLorrinConfig = files.lorrin;
    if (id->XgetProjectFileHash() != files.backupHash || id->XgetLorrinConfigHash() != files.lorrinHash)
    {
        id->XsetProjectFileHash(files.backupHash);
        id->XsetLorrinConfigHash(files.lorrinHash);
        changed = true;
    }
}

// ---- Status word and periodic read -------------------------------------------------------------------

bool XDravikDSPDeviceProxy::XsetDeviceIDStatusFlagDeferringWork(unsigned int flags, StatusWork& work)
{
    // Taken before the family's reaction, which handles the new flags; read afterwards, the old
    // word might be gone and a falling bit could not be seen.
    const std::uint32_t before = XgetDeviceStatusFlag();
    if (!XDravikDeviceProxy::XsetDeviceIDStatusFlagDeferringWork(flags, work))
        return false;
    auto* id = xid();
    if (id == nullptr)
        return true;
    // Only the falling edge counts. From 0xA0 to 0x80 the netlist work alone is handed back, from
    // 0xA0 to 0 both kinds, and from 0 to 0x20 none. Nothing is requested from the device here:
    // the caller finds the work as copies of the identity.
    if ((before & DEVICE_STATUS_LOADING_NETLIST) != 0 && (flags & DEVICE_STATUS_LOADING_NETLIST) == 0)
    {
        // The device runs a new netlist: its keys and files may have changed. The requests
        // name the device by its addresses and ports only: a copy serves.
        work.netlistRenewed = std::make_unique<XDravikDeviceID>();
        work.netlistRenewed->XcopyFromIDObject(id, false);
    }
    if ((before & DEVICE_STATUS_UPDATING_CONFIG) != 0 && (flags & DEVICE_STATUS_UPDATING_CONFIG) == 0)
    {
        // The device took a new configuration: both connections go, after the re-read.
        work.configurationUpdated = std::make_unique<XDravikDeviceID>();
        work.configurationUpdated->XcopyFromIDObject(id, false);
    }
    return true;
}

void XDravikDSPDeviceProxy::XrereadAfterNetlistLoad(XDravikDeviceID& device, const Reach& reach)
{
    // Each step on the proxy: only on a DSP proxy that is still there.
    const auto onProxy = [&reach](const std::function<void(XDravikDSPDeviceProxy&)>& fn) {
        return XProxyLifetime::XreachAs<XDravikDSPDeviceProxy>(reach, fn);
    };

    service()->XdisconnectRemoteDevice(&device, false, true);
    // Asked between dropping and remaking the update connection, and without touching the proxy,
    // so a slow device keeps nobody waiting for it.
    const DeviceFiles files = xqueryDeviceFiles(device);
    service()->XreconnectRemoteDeviceUpdateConnection(&device);

    ValueRead read;
    // Files' state and start of the read are handled in one visit to the proxy. The ValueRead
    // shares ownership of the gate, so the gate outlives a proxy that is removed before the read
    // ends.
    const bool there = onProxy([&](XDravikDSPDeviceProxy& proxy) {
        bool changed = false;
        proxy.xtakeDeviceFiles(files, changed);
        if (changed)
            proxy.XsendActionMessage(XProxyAction_DSPConfiguration);
        read = proxy.xstartValueRead();
    });
    // Made without holding the proxy, the read may run beside a load on a worker: it ends
    // only a step it began itself.
    read.endsARunningLoad = false;
    // When another read already held the claim, the gate in read is null and this call returns at
    // once.
    if (there)
        xreadCurrentValues(&device, read, reach);
}

void XDravikDSPDeviceProxy::XtimerCallback()
{
    const int period = XSystemSetting::XgetInstance()->m_dspPeriodicRead;
    XDravikDeviceProxy::XtimerCallback();
    // Fetched once; the tests below use this value, not the incremented one. With a period of 3
    // and a counter starting at 0, four ticks raise it to 4, and the fifth finds 4 > 3, sets it
    // back to 0 and asks for a read.
    const int counter = m_periodicReadCounter.load();
    if (period > 0 && XgetOnlineCountdown() > 0)
    {
        m_periodicReadCounter = counter + 1;
        if (counter > period)
        {
            m_periodicReadCounter = 0;
            // Handed over as an asynchronous command, so the timer callback does not wait for the
            // device. A refused command is logged, and the counter starts over all the same.
            if (!XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_ReadAllDSPValues))
                XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy::timerCallback: Error trying to sync DSP data!");
        }
    }
    else if (period > 0 && counter > 0)
    {
        // With the countdown at 0 a counter that had begun gets a phase from the clock helper
        // instead of keeping its old count; one still at 0 is left alone.
        m_periodicReadCounter = XProxyClock::XperiodicReadPhase(period);
    }
    else if (period <= 0 && counter > 0)
    {
        m_periodicReadCounter = XProxyClock::XperiodicReadPhase(XProxyClock::C_periodicReadPhaseWhenOff);
    }
}

void XDravikDSPDeviceProxy::XcheckDeviceDSPAllowUpdate()
{
    m_valueRead->XwaitForRead();
}

// ---- Current values ---------------------------------------------------------------------------------

bool XDravikDSPDeviceProxy::XupdateAllDSPValueFromNetwork()
{
    return xreadCurrentValues(xid(), xstartValueRead(), XProxyLifetime::XreachHeld<XDravikDeviceProxy>(*this));
}

XDravikDSPDeviceProxy::ValueRead XDravikDSPDeviceProxy::xstartValueRead()
{
    ValueRead read;
    // A refused claim leaves the gate null, which xreadCurrentValues takes as the sign that a read
    // runs already.
    if (m_valueRead->XclaimRead())
        read.gate = m_valueRead;
    // Behaviour and split are fixed here, while the proxy is at hand: the static read that follows
    // may run without it and could not call the virtual xreadsControllerApart.
    read.behaviour = C_proxyBehaviour.load();
    read.controllerApart = xreadsControllerApart();
    return read;
}

bool XDravikDSPDeviceProxy::xreadCurrentValues(XDravikDeviceID* id, const ValueRead& read, const Reach& reach)
{
    if (read.gate == nullptr)
        return true; // a read runs already
    // Held until the function returns, so XcheckDeviceDSPAllowUpdate waits for the handing over of
    // the values as well as for the request.
    const XValueReadGate::Reading reading(*read.gate, true);

    // Each step on the proxy: the read may run without holding it (a removed proxy gets none).
    const auto onProxy = [&reach](const std::function<void(XDravikDSPDeviceProxy&)>& fn) {
        return XProxyLifetime::XreachAs<XDravikDSPDeviceProxy>(reach, fn);
    };

    const std::vector<XDSPOrvaneParameterID> proxied = xproxiedParameters(id != nullptr ? static_cast<long long>(id->XgetDeviceID()) : 0);
    if (read.behaviour == OrvaneDSPDeviceProxyBehaviour_ReadAll)
    {
        // A step of its own while no load runs, else a step of the running load; the end
        // names the plan, so that a load begun meanwhile is not ended with it.
        std::uint64_t load = 0;
        // If the proxy is gone, load stays 0 and the call that would end the step is skipped in
        // the same way.
        onProxy([&](XDravikDSPDeviceProxy& proxy) { load = proxy.xbeginReadStep(read.endsARunningLoad); });
        bool done = true;
        // With no proxied parameters, and the service not in the mode that constructs new proxy
        // objects, nobody would take the values: the request is spared and the read counts as
        // done.
        if (id != nullptr && (service()->XgetConstructNewProxyObjectMode() || !proxied.empty()))
        {
            juce::HeapBlock<unsigned char> buffer(C_currentValueBufferSize, true);
            std::uint32_t length = C_currentValueBufferSize;
            // length goes in as the buffer's capacity and comes back as the number of bytes
            // reported. A number above 1048576 fails the read before the buffer is handed on, so
            // nothing is parsed beyond its end.
            done = service()->XreadDeviceCurrentDSPValue(id, buffer.get(), length) && length <= C_currentValueBufferSize;
            // Stays false when the proxy was removed during the request, so the read then reports
            // failure.
            bool applied = false;
            if (done)
                onProxy([&](XDravikDSPDeviceProxy& proxy) { applied = proxy.xapplyDeviceCurrentValueToDSPProxy(buffer.get(), length); });
            done = done && applied;
        }
        // Reached after success and failure alike, so that a failed request does not leave the
        // progress standing.
        onProxy([load](XDravikDSPDeviceProxy& proxy) { proxy.xendLoading(load); });
        return done;
    }
    if (read.behaviour == OrvaneDSPDeviceProxyBehaviour_ReadProxied)
        return xreadProxiedValues(id, proxied, read.controllerApart);
    return true;
}

bool XDravikDSPDeviceProxy::xreadProxiedValues(XDravikDeviceID* id, const std::vector<XDSPOrvaneParameterID>& proxied,
                                               bool controllerApart)
{
    // These arrays own the keys and delete them on return; the plain arrays built below only lend
    // the pointers for the length of each request.
    juce::OwnedArray<XDSPParameterID> dsp, controller;
    // Given no controller list, the split puts "/CTL/" keys into dsp too; controller then stays
    // empty and the second request is not made.
    xsplitProxiedParameters(proxied, dsp, controllerApart ? &controller : nullptr);
    bool read = true;
    if (!dsp.isEmpty() && !service()->XsendDeviceDSPMultipleRead(id, juce::Array<XDSPParameterID*>(dsp.begin(), dsp.size())))
        read = false;
    // Tried even when the first request failed, so the controller's values still arrive; one
    // failure of the two makes the result false. With no keys at all nothing is sent and the
    // result is true.
    if (!controller.isEmpty()
        && !service()->XsendDeviceCTLMultipleRead(id, juce::Array<XDSPParameterID*>(controller.begin(), controller.size())))
        read = false;
    return read;
}
