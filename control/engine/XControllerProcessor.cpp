#include "engine/XControllerProcessor.h"
#include "engine/XProtocolRegistration.h"

#include "board/XCtlInterfaceLayout.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XLogger.h"
#include "foundation/XMessageThreadLock.h"
#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "generic/XGenericDSPService.h"
#include "lua/XLuaDeviceDriverManager.h"
#include "modules/XCTLIOModules.h"
#include "modules/XCTLLuaScriptBlock.h"
#include "modules/XControlSchematicContainer.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPOrvaneProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "service/XDravikService.h"

#include <exception>

const juce::String XControllerProcessor::C_nullIPAddress = "0.0.0.0";
std::atomic<XControllerProcessor*> XControllerProcessor::C_Singleton { nullptr };

namespace
{
constexpr OrvaneObjectID C_controlSchematicObjectID = 130022;
constexpr int C_cycleMs = 100;
constexpr int C_periodMs = 200;
constexpr int C_holdOffMs = 100;
constexpr int C_pollMs = 5000;
/** How long a stop waits for a thread that has left its cycles to end. */
constexpr int C_threadEndWaitMs = 10000;
/** How many blocks ahead a pass asks for a block's memory. */
constexpr int C_prefetchDistance = 4;

void log(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

juce::CriticalSection& singletonLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

XControllerProcessor* XControllerProcessor::XgetInstance()
{
    if (auto* processor = C_Singleton.load(std::memory_order_acquire))
        return processor;
    const juce::ScopedLock lock(singletonLock());
    if (C_Singleton.load() == nullptr)
        C_Singleton = new XControllerProcessor();
    return C_Singleton.load();
}

void XControllerProcessor::XclearInstance()
{
    const juce::ScopedLock lock(singletonLock());
    delete C_Singleton.exchange(nullptr);
}

XControllerProcessor::XControllerProcessor() : juce::Thread("Controller Processor")
{
    m_cycleWait = [](juce::Thread& thread) { thread.wait(C_cycleMs); };
    XCTLULUA___CComponent::XinitializeLua();
}

XControllerProcessor::~XControllerProcessor()
{
    XstopProcess();
    stopThread(10000);
    XCTLULUA___CComponent::XcleanupLua();
}

void XControllerProcessor::XsetProcessorState(OrvaneControllerProcessorState state)
{
    const juce::ScopedLock lock(m_stateLock);
    m_state = state;
}

OrvaneControllerProcessorState XControllerProcessor::xgetProcessorState() const
{
    const juce::ScopedLock lock(m_stateLock);
    return m_state;
}

void XControllerProcessor::XaddParameterListener(XControllerProcessorListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.add(listener);
}

void XControllerProcessor::XremoveParameterListener(XControllerProcessorListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.remove(listener);
}

void XControllerProcessor::XencodeCTLCommand(uint32_t& word0, uint32_t& word1, bool write, uint16_t moduleID,
                                             uint8_t channel, uint8_t aux, uint8_t param)
{
    word0 = ctl_channel::word0_of(param);
    word1 = ctl_channel::word1_of(moduleID, channel, aux, param, write);
}

void XControllerProcessor::XdecodeCTLCommand(uint32_t word0, uint32_t word1, bool& write, uint16_t& moduleID,
                                             uint8_t& channel, uint8_t& aux, uint8_t& param)
{
    write = ctl_channel::is_write(word1);
    moduleID = static_cast<uint16_t>(ctl_channel::perm_id_of(word1));
    channel = static_cast<uint8_t>(ctl_channel::channel_of(word1));
    aux = static_cast<uint8_t>(ctl_channel::aux_of(word1));
    param = static_cast<uint8_t>(ctl_channel::param_of(word0, word1));
}

bool XControllerProcessor::XstartProcess(const juce::String& path)
{
    log("In XStartProcess : Before start lock");
    const juce::ScopedLock start(m_startLock);
    log("In XStartProcess : After start lock");
    m_path = path;
    XDravikService::XgetInstance()->XclearInterestedDevicesList();
    while (xgetProcessorState() != OrvaneControllerProcessorState_Ready)
    {
        log("XControllerProcessor::XstartProcess: waiting for processor to be ready ... ");
        juce::Thread::sleep(100);
    }

    XGenericDSPService* generic = XGenericDSPService::XgetInstance();
    generic->XstopClient();
    generic->XstopService();
    XsetProcessorState(OrvaneControllerProcessorState_Starting);
    XDefinitionLibraryManager::XgetInstance()->XreInitializeGenericProtocolDefinition();
    XDSPProxyManager::XgetInstance()->XreInitializeGenericProtocolDescription();
    generic->XstartClient();
    generic->XstartService();
    generic->startThread();

    std::unique_ptr<XBaseObject> created(XBaseObject::XcreateObject(C_controlSchematicObjectID, nullptr, nullptr));
    m_schematic.reset(dynamic_cast<XControlSchematicContainer*>(created.get()));
    if (m_schematic != nullptr)
        created.release();
    if (m_schematic == nullptr || !m_schematic->XloadControlSchematicXML(path))
    {
        log("XControllerProcessor::XstartProcess: Error loading in Config file! Abort!");
        m_schematic.reset();
        XsetProcessorState(OrvaneControllerProcessorState_Ready);
        return false;
    }

    m_schematic->XgenerateSortedProcessingModules(m_processing);
    for (auto* module : m_processing)
        if (auto* feedback = dynamic_cast<XCTLFeedbackModuleComponent*>(module))
            m_feedback.add(feedback);

    // The buffer count comes from the uploaded file: sized only within what its blocks can use.
    int count = 0;
    if (!m_schematic->XgetIOBufferCount(count))
    {
        log("XControllerProcessor::XstartProcess: Invalid IO buffer. Abort!");
        xcleanupProcessor();
        return false;
    }
    m_count = count;
    m_values.reset(new juce::var[static_cast<size_t>(m_count)]);
    m_valuePointers.reset(new juce::var*[static_cast<size_t>(m_count)]);
    m_valid.reset(new bool[static_cast<size_t>(m_count)]());
    m_changed.reset(new bool[static_cast<size_t>(m_count)]());
    for (int b = 0; b < m_count; ++b)
    {
        m_values[b] = 0;
        m_valuePointers[b] = &m_values[b];
    }

    for (auto* module : m_processing)
    {
        if (!module->XvalidateIOBuffer(m_count))
        {
            log("XControllerProcessor::XstartProcess: Invalid IO buffer. Abort!");
            // Nothing of a schematic that failed to start stays: state 0 means nothing loaded.
            xcleanupProcessor();
            return false;
        }
        const int id = module->XgetComponentID();
        if (m_moduleMap.contains(id))
            log("XControllerProcessor::XstartProcess: Duplicate module perm ID :" + juce::String(id));
        else
            m_moduleMap.set(id, module);
    }
    for (auto* module : m_processing)
        module->XinitializeProcessControl();
    log("In XStartProcess : Finished start lock");
    return true;
}

void XControllerProcessor::xbindIOModules(juce::Array<uint64_t>& dravikDevices, XProtocolDevices& protocolDevices)
{
    XDSPProxyManager* manager = XDSPProxyManager::XgetInstance();
    for (auto* module : m_processing)
    {
        auto* io = dynamic_cast<XCTLIOModuleComponent*>(module);
        if (io == nullptr)
            continue;
        XDSPParameterID* parameter = io->XgetDSPParameterID();
        XDSPProxy* proxy = parameter != nullptr && parameter->XregenerateProxyKey() != 0
                               ? manager->XgetDSPProxyObject(static_cast<long long>(parameter->XgetDevicePhysicalID()), parameter)
                               : nullptr;
        if (proxy != nullptr)
        {
            io->XsetDSPProxy(proxy);
            proxy->addChangeListener(this);
            proxy->XaddReference();
            m_boundProxies.add(proxy);
            if (auto* orvane = dynamic_cast<XDSPOrvaneProxy*>(proxy))
                orvane->XsubscribeDSPNetworkUpdate(true);
            if (auto* generic = dynamic_cast<XDSPGenericParameterID*>(parameter))
                if (generic->XisPeriodicRead() && generic->XgetReadMessageID() != 0)
                    m_genericReadProxies.add(proxy);
        }
        // Its devices are listed whether or not it has a proxy.
        io->XdetermineGenericProtocol(protocolDevices.addresses, protocolDevices.ids, protocolDevices.parameters);
        io->XdetermineDravikDeviceList(dravikDevices);
    }
}

namespace
{
XGenericProtocolDefinition* genericProtocolOf(unsigned int id)
{
    return dynamic_cast<XGenericProtocolDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(id));
}

XLuaDeviceDriverDefinition* luaDriverOf(unsigned int id)
{
    return XDefinitionLibraryManager::XgetInstance()->XgetLuaDeviceDriverDefinition(id);
}
} // namespace

bool XControllerProcessor::xregisterGenericProtocols(const juce::StringArray& addresses,
                                                     const juce::Array<OrvaneObjectID>& ids,
                                                     const juce::Array<XDeviceGenericParameterID*>& parameters,
                                                     juce::String& error)
{
    const XProtocolRegistrationKind generic {
        "XControllerProcessor::xregisterGenericProtocols: Error Registering Generic Protocl ID :",
        [](const juce::String& address, unsigned int id, XDeviceGenericParameterID* parameter, juce::String& text) {
            XGenericProtocolDefinition* definition = genericProtocolOf(id);
            return definition != nullptr
                   && XGenericDSPService::XgetInstance()->XregisterGenericProtocolProcessing(
                       address, &definition->XgetProtocolDescription(), parameter, text);
        }};
    return XregisterProtocolDevices(addresses, ids, parameters, generic, error);
}

bool XControllerProcessor::xregisterLuaDeviceDrivers(const juce::StringArray& addresses,
                                                     const juce::Array<OrvaneObjectID>& ids,
                                                     const juce::Array<XDeviceGenericParameterID*>& parameters,
                                                     juce::String& error)
{
    const XProtocolRegistrationKind lua {
        "XControllerProcessor::xregisterLuaDeviceDrivers: Error Registering Lua Driver ID :",
        [](const juce::String& address, unsigned int id, XDeviceGenericParameterID* parameter, juce::String& text) {
            XLuaDeviceDriverDefinition* definition = luaDriverOf(id);
            return definition != nullptr
                   && XLuaDeviceDriverManager::XgetInstance()->XregisterLuaDeviceDriverProcessing(address, definition,
                                                                                                  parameter, text);
        }};
    return XregisterProtocolDevices(addresses, ids, parameters, lua, error);
}

void XControllerProcessor::xregisterProtocolDevices(XProtocolDevices& protocolDevices)
{
    juce::String error;
    if (!xregisterGenericProtocols(protocolDevices.addresses, protocolDevices.ids, protocolDevices.parameters, error))
        log("XControllerProcessor::XstartProcess: Error register generic protocol :" + error);

    juce::Array<unsigned int> installed;
    m_schematic->XgetListOfLocallyInstalledLuaDriverID(installed);
    juce::String reloadErrors;
    XDefinitionLibraryManager::XgetInstance()->XreloadDeviceAndDriverFromLocallyInstalledList(installed, reloadErrors);
    // The Lua driver devices are the IO modules' generic parameters whose ID names a driver,
    // added to the same lists (a device listed already stays as it is).
    m_schematic->XdetermineLuaDriverProtocol(protocolDevices.addresses, protocolDevices.ids, protocolDevices.parameters);
    if (!xregisterLuaDeviceDrivers(protocolDevices.addresses, protocolDevices.ids, protocolDevices.parameters, error))
        XLogger::Xlog(XLOG_INFO, "XControllerProcessor::XstartProcess: Error Registering Lua Drivers");
}

bool XControllerProcessor::XrunProcess()
{
    log("In run Process : Before start lock");
    const juce::ScopedLock start(m_startLock);
    log("In run Process : After start lock");
    if (xgetProcessorState() != OrvaneControllerProcessorState_Starting)
    {
        log("In run Process : Not in starting state. operation aborted!");
        return false;
    }
    for (auto* module : m_processing)
        module->XaddModuleChangeRequestListener(this);
    juce::Array<uint64_t> dravikDevices;
    XProtocolDevices protocolDevices;
    xbindIOModules(dravikDevices, protocolDevices);
    xregisterProtocolDevices(protocolDevices);
    XDravikService::XgetInstance()->XaddInterestedDeviceList(dravikDevices);
    m_stop = false;
    XsetProcessorState(OrvaneControllerProcessorState_Running);
    log("In run Process : Finished start lock");
    return true;
}

bool XControllerProcessor::XstopProcess()
{
    log("In XstopProcess : before start lock");
    {
        const juce::ScopedLock start(m_startLock);
        log("In XstopProcess : After start lock");
        m_stop = true;
        m_clearStopAtStart = false;
        XLuaDeviceDriverManager::XgetInstance()->XclearAllLuaDeviceDriverProcessing();
        XDravikService::XgetInstance()->XclearInterestedDevicesList();
        // A thread started while nothing was loaded has not left state 0 before its first
        // steps: it is waited for like any other, or it would set its state afterwards and the
        // next start would wait for ever for state 0.
        if (xgetProcessorState() == OrvaneControllerProcessorState_Ready && !isThreadRunning())
            return true;
        // Loaded or bound but never run: no thread will ever reach state 4.
        if (!isThreadRunning())
        {
            xcleanupProcessor();
            log("In XstopProcess : Finished start lock");
            return true;
        }
    }
    while (xgetProcessorState() != OrvaneControllerProcessorState_Ended && isThreadRunning())
    {
        XLogger::Xlog(XLOG_DEBUG, "XControllerProcessor::XstopProcess: waiting for processor to be in run state ... ");
        juce::Thread::sleep(100);
    }
    // State 4 is the thread's last step but one: until it has ended, JUCE starts no thread for
    // it, and a run that came now would leave the controller without passes.
    stopThread(C_threadEndWaitMs);
    const juce::ScopedLock start(m_startLock);
    xcleanupProcessor();
    log("In XstopProcess : Finished start lock");
    return true;
}

bool XControllerProcessor::XstartControllerThread()
{
    // Under the start lock, which the thread's first step takes: a stop is either before this
    // start (the thread clears it and cycles) or after it (the thread keeps it and ends).
    const juce::ScopedLock start(m_startLock);
    if (isThreadRunning())
        return false;
    m_clearStopAtStart = true;
    if (startThread())
        return true;
    m_clearStopAtStart = false;
    return false;
}

void XControllerProcessor::xcleanupProcessor()
{
    // The proxies tell their changes on the message thread: nothing may run there meanwhile.
    // Held through a lock of the pool: a stop from another thread with little to clean up is
    // done before the message thread has finished giving it the lock (XMessageThreadLock.h).
    const XMessageThreadLock messageLock(juce::Thread::getCurrentThread());
    if (messageLock.XlockWasGained())
    {
        for (auto* proxy : m_boundProxies)
        {
            proxy->removeChangeListener(this);
            proxy->XremoveReference();
        }
        for (auto* module : m_processing)
        {
            module->XremoveModuleChangeRequestListener(this);
            module->XcleanupProcessControl();
        }
        m_processing.clear();
        m_feedback.clear();
        m_schematic.reset();
        m_values.reset();
        m_valuePointers.reset();
        m_valid.reset();
        m_changed.reset();
        m_count = 0;
        m_boundProxies.clear();
        m_genericReadProxies.clear();
        m_moduleMap.clear();
    }
    XsetProcessorState(OrvaneControllerProcessorState_Ready);
}

bool XControllerProcessor::XprocessCTLParameterUpdate(unsigned short moduleID, unsigned char channel,
                                                      unsigned char aux, unsigned char param, juce::String& value)
{
    // Beside the passes, without the start lock: the block takes the write under its own lock,
    // and the module map changes only in loading and clean-up, which run on the message thread
    // that brings the writes too.
    XCTLCompilableComponent* module = m_moduleMap[static_cast<int>(moduleID)];
    if (module == nullptr)
        return false;
    module->XupdateModuleParamFromNetwork(channel, aux, param, value);
    return true;
}

bool XControllerProcessor::XprocessCTLParameterUpdate(const juce::String& target, juce::String& value)
{
    XDSPOrvaneParameterID id;
    id.XsetDSPDeviceType(static_cast<OrvaneDSPType>(1));
    if (!id.XdecodeParameterFromControlString(target))
        return false;
    return XprocessCTLParameterUpdate(id.XgetModulePermID(), id.XgetDSPChannelID(), id.XgetDSPAuxID(),
                                      id.XgetDSPParamID(), value);
}

void XControllerProcessor::XrequestControllerProcessing()
{
    const juce::ScopedLock lock(XCTLModuleComponent::C_updatePendingLock);
    XCTLModuleComponent::C_updatePending = true;
}

void XControllerProcessor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    XrequestControllerProcessing();
}

void XControllerProcessor::xresetUnconnectedBuffer()
{
    // Buffer 0 is what every unconnected input reads: whatever a block writes there is
    // discarded, so that it never passes as a value. Done after every block, and most write
    // elsewhere: the value is set again only when a block changed it.
    if (m_count == 0)
        return;
    juce::var& unconnected = m_values[0];
    if (!unconnected.isInt() || static_cast<int>(unconnected) != 0)
        unconnected = 0;
    m_valid[0] = false;
    m_changed[0] = false;
}

void XControllerProcessor::xrunPass()
{
    XsetProcessorState(OrvaneControllerProcessorState_Processing);
    m_names.clearQuick();
    m_texts.clearQuick();
    juce::var** values = m_valuePointers.get();
    {
        const juce::ScopedLock pending(XCTLModuleComponent::C_updatePendingLock);
        XCTLModuleComponent::C_updatePending = false;
        for (auto* feedback : m_feedback)
        {
            feedback->XprocessControlModule(values, m_valid.get(), m_changed.get(), m_count, m_names, m_texts);
            xresetUnconnectedBuffer();
        }
        const int modules = m_processing.size();
        for (int i = 0; i < modules; ++i)
        {
            if (i + C_prefetchDistance < modules)
                m_processing.getUnchecked(i + C_prefetchDistance)->XprefetchForPass();
            XCTLCompilableComponent* module = m_processing.getUnchecked(i);
            if (module->XneedToProcessModule(m_changed.get()))
            {
                module->XprocessControlModule(values, m_valid.get(), m_changed.get(), m_count, m_names, m_texts);
                xresetUnconnectedBuffer();
            }
        }
        for (auto* feedback : m_feedback)
        {
            feedback->XpostProcessControlModule(values, m_valid.get(), m_changed.get(), m_count, m_names, m_texts);
            xresetUnconnectedBuffer();
        }
        std::fill(m_changed.get(), m_changed.get() + m_count, false);
    }
    XsetProcessorState(OrvaneControllerProcessorState_Running);
    ++m_passes;
    if (!m_names.isEmpty())
    {
        const juce::ScopedLock lock(m_listenerLock);
        m_listeners.call([this](XControllerProcessorListener& l) { l.XModuleParameterUpdated(m_names, m_texts); });
    }
}

void XControllerProcessor::run()
{
    {
        const juce::ScopedLock start(m_startLock);
        const juce::ScopedLock pending(XCTLModuleComponent::C_updatePendingLock);
        XCTLModuleComponent::C_updatePending = false;
        // Only a stop from before the run command's start is cleared here: a stop that came
        // between the start of this thread and this step (the next restart in the same tick as
        // the run, on a single core the rule rather than the exception) would be undone, and
        // that stop would wait for ever for a thread that never ends.
        if (m_clearStopAtStart)
            m_stop = false;
        m_clearStopAtStart = false;
    }
    int holdOff = 0;
    int period = 0;
    int poll = 0;
    log("XControllerProcessor::run - ***** Before startup delay *****");
    wait(50);
    log("XControllerProcessor::run - ***** After startup delay *****");
    XsetProcessorState(OrvaneControllerProcessorState_Running);
    {
        const juce::ScopedLock start(m_startLock);
        const juce::ScopedLock pending(XCTLModuleComponent::C_updatePendingLock);
        if (m_count > 0)
        {
            std::fill(m_valid.get(), m_valid.get() + m_count, false);
            std::fill(m_changed.get(), m_changed.get() + m_count, false);
        }
    }
    XCTLULUA___CComponent::XloadParameterXML();
    try
    {
        while (!threadShouldExit() && !m_stop)
        {
            poll -= C_cycleMs;
            if (poll <= 0)
            {
                for (auto* proxy : m_genericReadProxies)
                    proxy->XreadProxyDSPValueFromNetwork();
                for (auto* proxy : m_boundProxies)
                    proxy->XreadProxyDSPValueFromNetwork();
                poll = C_pollMs;
                log("Polling input data....");
            }
            period -= C_cycleMs;
            if (holdOff > 0)
                holdOff -= C_cycleMs;
            {
                const juce::ScopedLock start(m_startLock);
                bool pending = false;
                {
                    // Set by proxies and modules on their own threads, under this lock.
                    const juce::ScopedLock guard(XCTLModuleComponent::C_updatePendingLock);
                    pending = XCTLModuleComponent::C_updatePending;
                }
                if (!m_stop && (period <= 0 || (pending && holdOff <= 0)))
                {
                    xrunPass();
                    period = C_periodMs;
                    holdOff = C_holdOffMs;
                }
            }
            ++m_cycles;
            if (!m_stop)
                m_cycleWait(*this);
        }
    }
    catch (...)
    {
        log("XControllerProcessor->run: Exception detected! Skipping...");
    }
    XsetProcessorState(OrvaneControllerProcessorState_Ended);
    if (m_threadEnd)
        m_threadEnd(*this);
}
