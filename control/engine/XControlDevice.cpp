#include "engine/XControlDevice.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLogger.h"
#include "foundation/XOem.h"
#include "foundation/XUtility.h"
#include "generic/XGenericDSPService.h"
#include "identity/XPellanorDeviceID.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XCantorelleDeviceProxyManager.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDanteDeviceProxyManager.h"
#include "proxies/XIP232DeviceProxyManager.h"
#include "proxies/XProxyProcessorPool.h"
#include "lua/XLuaDeviceDriverManager.h"
#include "lua/XLuaDriverLinks.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "registry/XPhysicalDeviceManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "service/XDravikService.h"
#include "service/XPellanorService.h"
#include "setting/XSystemSetting.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <exception>

using namespace ctl_channel;

namespace
{
void log(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The process number in decimal, no line end; a file that cannot be written is ignored. */
void writePidFile()
{
    const int fd = ::open(C_EnginePidFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const std::string text = std::to_string(::getpid());
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

uint32_t be32(const ctl_engine::ctl_comm_cmd_t& payload, size_t at)
{
    return (static_cast<uint32_t>(payload[at]) << 24) | (static_cast<uint32_t>(payload[at + 1]) << 16)
           | (static_cast<uint32_t>(payload[at + 2]) << 8) | static_cast<uint32_t>(payload[at + 3]);
}

/** What ring B can take of a value text: the ring's room less the length field, the header and
    the NUL, counted in encoded bytes. */
constexpr size_t C_maxReportBytes = C_RingMask - C_LengthFieldSize - C_HeaderSize - 1;

/** More targets than any schematic reports: the map of decoded headers starts again beyond. */
constexpr size_t C_maxKeptReportHeaders = 1 << 18;

/** How many reports ahead the sender asks for a target string's memory. */
constexpr int C_reportPrefetchDistance = 8;
} // namespace

XControlDevice::XControlDevice(const char* segmentName) : m_channel(segmentName) {}

XControlDevice::~XControlDevice() = default;

bool XControlDevice::moreThanOneInstanceAllowed()
{
    return XgetDeviceRoot().isNotEmpty();
}

void XControlDevice::systemRequestedQuit()
{
    log("XControlDevice::systemRequestedQuit");
}

void XControlDevice::unhandledException(const std::exception*, const juce::String&, int)
{
    log("XControlDevice::unhandledException");
}

void XControlDevice::XControllerReloadRequest()
{
    XControllerProcessor::XgetInstance()->XaddParameterListener(this);
}

void XControlDevice::XControllerStopRequest()
{
    XControllerProcessor* processor = XControllerProcessor::XgetInstance();
    processor->signalThreadShouldExit();
    processor->stopThread(10000);
    processor->XremoveParameterListener(this);
    processor->XstopProcess();
}

bool XControlDevice::xstartServices()
{
    // A service that cannot start logs why itself (the network layer names the port).
    XPellanorService* pellanor = XPellanorService::XgetInstance();
    XDravikService* dravik = XDravikService::XgetInstance();
    XDeviceID* identity = XSystemSetting::XgetInstance()->XgetSystemDevice();
    juce::Array<int> failed;
    pellanor->XstartClient();
    if (!pellanor->XstartService(identity, false, false, failed))
        return false;
    pellanor->startThread();
    failed.clear();
    dravik->XstartClient();
    // No TCP servers: the engine listens on UDP 19153 only and reaches devices as a client.
    if (!dravik->XstartService(identity, false, true, false, true, failed))
        return false;
    dravik->startThread();
    XGenericDSPService* generic = XGenericDSPService::XgetInstance();
    generic->XstartClient();
    generic->XstartService();
    generic->startThread();
    XPellanorDeviceProxyManager::XgetInstance()->XstartService(OrvaneDSPDeviceProxyBehaviour_PartialRead);
    XDravikDeviceProxyManager::XgetInstance()->XstartService(OrvaneDSPDeviceProxyBehaviour_PartialRead,
                                                             OrvaneDravikDeviceProxyMode_None);
    // The registry wraps the proxies the managers announce from now on; the engine keeps no
    // device list of its own.
    XPhysicalDeviceManager::XgetInstance()->XstartService(false);
    XDSPProxyManager::XgetInstance()->XstartService();
    XLuaDriverLinks::Xplug();
    return true;
}

void XControlDevice::initialise(const juce::String&)
{
    std::signal(SIGPIPE, SIG_IGN);
    writePidFile();
    std::signal(SIGPIPE, SIG_IGN);
    XOem::XsetOem(ORVANE_OEM_ORVANE);
    XSystemSetting::XgetInstance()->XinitializeApplication("Dravik Control System", "Dravik Control System", false,
                                                           false);
    XLogger::Xlog(XLOG_INFO, "Control->Control: Starting Dravik Control System");
    XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine);
    juce::StringArray addresses;
    XUtility::XgetSystemFilteredIPAddressList(addresses);
    XSystemSetting::XgetInstance()->XinitializeSystemDevice(new XPellanorDeviceID(), juce::String(),
                                                            addresses.isEmpty() ? juce::String() : addresses[0],
                                                            addresses, false);
    m_servicesStarted = true;
    // A service that cannot start ends the start-up there: no later service, no control timer,
    // so the channel is never drained and the daemon's check goes unanswered. The engine stays
    // until the daemon (or whoever started it) ends it, as it would end a working one.
    if (!xstartServices())
        return;
    m_schematicPath = XgetDevicePath(C_schematicPath);
    XControllerReloadRequest();
    XControlDeviceTimer* timer = XControlDeviceTimer::XgetInstance();
    timer->XaddTimerListener(this);
    timer->startThread();
    m_timerStarted = true;
    XNetworkTimerManager::XgetInstance()->startThread();
}

void XControlDevice::shutdown()
{
    log("Abort! cleaning up and exit application");
    if (m_timerStarted)
    {
        XControllerStopRequest();
        XControlDeviceTimer::XgetInstance()->XremoveTimerListener(this);
        XControlDeviceTimer::XclearInstance();
    }
    if (!m_servicesStarted)
        return;
    XLuaDriverLinks::Xunplug();
    XLuaDeviceDriverManager::XclearInstance();
    XPellanorDeviceProxyManager::XgetInstance()->XstopService();
    XDravikDeviceProxyManager::XgetInstance()->XstopService();
    XPhysicalDeviceManager::XgetInstance()->XstopService();
    XDSPProxyManager::XgetInstance()->XstopService();
    XPellanorService::XgetInstance()->XstopService();
    XPellanorService::XgetInstance()->stopThread(10000);
    XPellanorService::XgetInstance()->XstopClient();
    XDravikService::XgetInstance()->XstopService();
    XDravikService::XgetInstance()->stopThread(10000);
    XDravikService::XgetInstance()->XstopClient();
    XGenericDSPService::XgetInstance()->XstopService();
    XGenericDSPService::XgetInstance()->stopThread(10000);
    XGenericDSPService::XgetInstance()->XstopClient();
    // Only now has every announcement of a manager ended: a removal a service's thread was
    // telling when the stop began reaches the registry still (the stops above wait for the
    // deliveries under way). The registry's devices wrap the managers' proxies: they go first.
    // Then every family's proxies, before the parameter proxies they hold and before the pool
    // and the tick they use: also those of the families the engine does not start (the
    // registry made the Dante and RO232 managers; any made a Cantorelle one).
    XPhysicalDeviceManager::XclearInstance();
    XPellanorDeviceProxyManager::XclearInstance();
    XDravikDeviceProxyManager::XclearInstance();
    XDanteDeviceProxyManager::XclearInstance();
    XIP232DeviceProxyManager::XclearInstance();
    XCantorelleDeviceProxyManager::XclearInstance();
    XDSPProxyManager::XclearInstance();
    // A worker that has just ended its command is still leaving its thread: the pool waits for
    // it, or it would run on while the program's statics are destroyed. The pool leaves the
    // network tick as it goes, so the tick goes after it.
    XProxyProcessorPool::XclearInstance();
    XNetworkTimerManager::XclearInstance();
    XNetworkThreadCleanupManager::XclearInstance();
    XSystemSetting::XsingletonCleanup();
    XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
}

bool XControlDevice::XsendToDaemon(uint32_t word0, uint32_t word1, const juce::String& text)
{
    return m_channel.send_report_to_cpu(word0, word1, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool XControlDevice::xheaderOf(const juce::String& target, uint32_t& word0, uint32_t& word1)
{
    // The same text shares its characters, so the address of the characters settles most
    // checks without comparing them.
    const auto holds = [&target](const XReportHeader& kept) {
        return kept.address == &target
               && (kept.target.getCharPointer().getAddress() == target.getCharPointer().getAddress()
                   || kept.target == target);
    };
    size_t at = m_nextReportHeader;
    if (at >= m_reportHeaders.size() || m_reportHeaders[at].address != &target)
    {
        const auto found = m_reportHeaderIndex.find(&target);
        at = found != m_reportHeaderIndex.end() ? found->second : m_reportHeaders.size();
    }
    if (at < m_reportHeaders.size() && holds(m_reportHeaders[at]))
    {
        word0 = static_cast<uint32_t>(m_reportHeaders[at].words >> 32);
        word1 = static_cast<uint32_t>(m_reportHeaders[at].words);
        m_nextReportHeader = at + 1;
        return true;
    }
    XDSPOrvaneParameterID id;
    id.XsetDSPDeviceType(static_cast<OrvaneDSPType>(1));
    if (!id.XdecodeParameterFromControlString(target))
        return false;
    XControllerProcessor::XencodeCTLCommand(word0, word1, false, id.XgetModulePermID(), id.XgetDSPChannelID(),
                                            id.XgetDSPAuxID(), id.XgetDSPParamID());
    const juce::uint64 words = (static_cast<juce::uint64>(word0) << 32) | word1;
    if (at < m_reportHeaders.size())
    {
        // The string at that address names another parameter now.
        m_reportHeaders[at].target = target;
        m_reportHeaders[at].words = words;
    }
    else
    {
        // Bounded: the targets of the schematics run since the engine started, a new one each
        // time a schematic's blocks are renamed.
        if (m_reportHeaders.size() >= C_maxKeptReportHeaders)
        {
            m_reportHeaders.clear();
            m_reportHeaderIndex.clear();
        }
        at = m_reportHeaders.size();
        m_reportHeaders.push_back({&target, target, words});
        m_reportHeaderIndex[&target] = at;
    }
    m_nextReportHeader = at + 1;
    return true;
}

void XControlDevice::XModuleParameterUpdated(juce::Array<juce::String*>& targets, juce::StringArray& values)
{
    // A pass's reports start again with the first block's.
    m_nextReportHeader = 0;
    ctl_engine::CtlInterface2::report_batch batch(m_channel);
    const int count = std::min(targets.size(), values.size());
    for (int i = 0; i < count; ++i)
    {
        // The blocks' target strings lie all over the heap, and telling the text a target
        // holds now costs a load from each: asked for some reports ahead, they have arrived
        // by the time their report is sent.
        if (i + C_reportPrefetchDistance < count)
            if (const juce::String* ahead = targets.getUnchecked(i + C_reportPrefetchDistance))
                __builtin_prefetch(ahead);
        const juce::String& text = values.getReference(i);
        juce::String* target = targets.getUnchecked(i);
        if (target == nullptr)
            continue;
        // Measured as it is sent: a text of few characters may still be too many bytes. What
        // ring B cannot hold is left out without a word, as the ring drops what does not fit.
        const size_t bytes = text.getNumBytesAsUTF8();
        if (bytes > C_maxReportBytes)
            continue;
        uint32_t word0 = 0;
        uint32_t word1 = 0;
        if (!xheaderOf(*target, word0, word1))
            continue;
        batch.send(word0, word1, text.toRawUTF8(), bytes);
    }
}

void XControlDevice::xhandleInternalCommand(const ctl_engine::ctl_comm_cmd_t& payload, bool write, int param)
{
    XControllerProcessor* processor = XControllerProcessor::XgetInstance();
    if (param == C_CmdRestart)
    {
        log("Received restart command");
        processor->XstopProcess();
        processor->XstartProcess(m_schematicPath);
        processor->XrunProcess();
    }
    else if (param == C_CmdShutdown)
    {
        log("Received shutdown command");
        processor->XstopProcess();
        const juce::File schematic(m_schematicPath);
        if (schematic.existsAsFile())
            schematic.deleteFile();
    }
    else if (param == C_CmdRun)
    {
        log("Received run command");
        processor->XstartControllerThread();
    }
    else if (param == C_CmdCheck && !write)
    {
        log("Received check command");
        ctl_engine::ctl_comm_cmd_t answer(payload);
        answer.push_back(static_cast<uint8_t>(C_CheckReplyText));
        m_channel.send_to_cpu(false, answer);
    }
    else
        log("Unknown internal command : " + juce::String(param));
}

void XControlDevice::xhandleFrame(const ctl_engine::ctl_comm_cmd_t& payload)
{
    if (payload.size() < C_HeaderSize)
        return;
    bool write = false;
    uint16_t moduleID = 0;
    uint8_t channel = 0;
    uint8_t aux = 0;
    uint8_t param = 0;
    XControllerProcessor::XdecodeCTLCommand(be32(payload, 0), be32(payload, 4), write, moduleID, channel, aux, param);
    if (moduleID == C_InternalPermId)
    {
        xhandleInternalCommand(payload, write, param);
        return;
    }
    size_t end = C_HeaderSize;
    while (end < payload.size() && payload[end] != 0)
        ++end;
    juce::String value = juce::String::fromUTF8(reinterpret_cast<const char*>(payload.data()) + C_HeaderSize,
                                                static_cast<int>(end - C_HeaderSize));
    log("R/W: " + juce::String(write ? "Write" : "Read") + " Perm: " + juce::String(moduleID)
        + " Ch: " + juce::String(channel) + " Aux: " + juce::String(aux) + " paramID: " + juce::String(param)
        + " data: " + value);
    if (write)
        XControllerProcessor::XgetInstance()->XprocessCTLParameterUpdate(moduleID, channel, aux, param, value);
}

void XControlDevice::XtimerCallback()
{
    const int waiting = m_channel.msg_available();
    for (int i = 0; i < waiting; ++i)
    {
        try
        {
            bool ok = false;
            const ctl_engine::ctl_comm_cmd_t payload = m_channel.read_from_cpu(false, &ok);
            if (!ok)
                continue;
            xhandleFrame(payload);
        }
        catch (...)
        {
            log("XControlDevice::XtimerCallback : exception catch.");
            return;
        }
    }
}
