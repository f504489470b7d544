#pragma once
// The controller of the engine: loads the compiled control schematic, builds its IO buffers,
// binds the IO modules to parameter proxies and runs the thread "Controller Processor", which
// evaluates the blocks in their dynamic-ID order in passes every 100 to 200 ms and hands each
// pass's changed controller values to its listeners (the application sends them to the daemon).
//
// Locks, always in this order: the start lock (loading, binding, stopping and every pass), then
// XCTLModuleComponent::C_updatePendingLock (the block calls of a pass), then a block's lock. A
// write from the daemon takes only its block's lock, so it does not wait for a running pass.
#include "model/OrvaneObjectID.h"
#include "modules/XCTLModuleComponent.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>

class XControlSchematicContainer;
class XDeviceGenericParameterID;
class XDSPProxy;
struct XProtocolDevices;

/** Told after each pass that produced reports, on the controller thread. */
class XControllerProcessorListener
{
public:
    virtual ~XControllerProcessorListener() = default;
    virtual void XModuleParameterUpdated(juce::Array<juce::String*>& targets, juce::StringArray& values) = 0;
};

enum OrvaneControllerProcessorState : int
{
    OrvaneControllerProcessorState_Ready = 0,
    OrvaneControllerProcessorState_Starting = 1,
    OrvaneControllerProcessorState_Running = 2,
    OrvaneControllerProcessorState_Processing = 3,
    OrvaneControllerProcessorState_Ended = 4
};

class XControllerProcessor : public XCTLModuleListener, public juce::Thread, public juce::ChangeListener
{
public:
    static const juce::String C_nullIPAddress;
    /** The module ID of the daemon's internal commands. */
    static constexpr int C_internalModuleID = 1023;

    static XControllerProcessor* XgetInstance();
    static void XclearInstance();

    XControllerProcessor();
    ~XControllerProcessor() override;

    /** Loads the schematic at path and builds its buffers; false (logged, state 0) when the
        file does not load or a block has a buffer number beyond the schematic's. */
    bool XstartProcess(const juce::String& path);
    /** Binds a loaded schematic's IO modules to their proxies; false unless in state 1. */
    bool XrunProcess();
    /** Stops the thread (waiting for its end, so that the next run starts a thread of its own;
        also a thread started while nothing was loaded) and cleans everything up; always true. */
    bool XstopProcess();
    /** The daemon's run command: starts the controller thread, which then runs its cycles also
        when nothing is loaded (after a shutdown, or a restart whose load failed) until the next
        stop. A thread that is running keeps running. A stop that comes after this call, before
        the thread's first step, is never undone by the thread: it ends at once. A thread
        started through juce::Thread::startThread alone clears no stop. */
    bool XstartControllerThread();

    void XsetProcessorState(OrvaneControllerProcessorState state);
    OrvaneControllerProcessorState xgetProcessorState() const;
    bool XisProcessorReadyToStart() const { return xgetProcessorState() == OrvaneControllerProcessorState_Ready; }

    void XaddParameterListener(XControllerProcessorListener* listener);
    void XremoveParameterListener(XControllerProcessorListener* listener);

    /** A write from the daemon to the block with that module ID; false when none has it. It
        runs beside a pass, without the start lock (call it on the thread that loads and stops). */
    bool XprocessCTLParameterUpdate(unsigned short moduleID, unsigned char channel, unsigned char aux,
                                    unsigned char param, juce::String& value);
    /** The same for a "/CTL/" target; false when it does not decode. */
    bool XprocessCTLParameterUpdate(const juce::String& target, juce::String& value);

    void XrequestControllerProcessing() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void run() override;

    static void XencodeCTLCommand(uint32_t& word0, uint32_t& word1, bool write, uint16_t moduleID, uint8_t channel,
                                  uint8_t aux, uint8_t param);
    static void XdecodeCTLCommand(uint32_t word0, uint32_t word1, bool& write, uint16_t& moduleID, uint8_t& channel,
                                  uint8_t& aux, uint8_t& param);

    /** Register the listed devices (addresses, protocol or driver IDs and device attributes at
        matching positions) with the service of protocols described in XML, resp. with the Lua
        driver manager, each by the definition its ID names; a device of the other kind is
        passed over. False, each failure logged with its ID, when a device has no definition
        of the kind, no attributes or its registration fails; error holds what a registration
        said. */
    static bool xregisterGenericProtocols(const juce::StringArray& addresses, const juce::Array<OrvaneObjectID>& ids,
                                          const juce::Array<XDeviceGenericParameterID*>& parameters,
                                          juce::String& error);
    static bool xregisterLuaDeviceDrivers(const juce::StringArray& addresses, const juce::Array<OrvaneObjectID>& ids,
                                          const juce::Array<XDeviceGenericParameterID*>& parameters,
                                          juce::String& error);

    /** What the thread does between two cycles; by default it waits 100 ms (ended early when
        the thread is told to stop). Tests step the cycles themselves. */
    using XCycleWait = std::function<void(juce::Thread&)>;
    void XsetCycleWait(XCycleWait wait) { m_cycleWait = std::move(wait); }
    /** What the thread does last, after it has left its cycles and set state 4; nothing by
        default. Tests hold a thread there to see what waits for its end. Set before the thread
        starts. */
    void XsetThreadEnd(XCycleWait end) { m_threadEnd = std::move(end); }

    /** What tests look at: the number of cycles and of passes the thread has run. */
    int XgetCycleCount() const { return m_cycles.load(); }
    int XgetPassCount() const { return m_passes.load(); }
    int XgetIOBufferCount() const { return m_count; }
    bool XisValid(int buffer) const { return buffer >= 0 && buffer < m_count && m_valid[buffer]; }
    const juce::var* XgetValue(int buffer) const
    {
        return buffer >= 0 && buffer < m_count ? &m_values[buffer] : nullptr;
    }

private:
    void xrunPass();
    void xresetUnconnectedBuffer();
    void xcleanupProcessor();
    void xbindIOModules(juce::Array<uint64_t>& dravikDevices, XProtocolDevices& protocolDevices);
    /** Registers the listed devices served by described protocols, and those served by Lua
        drivers (after the drivers the schematic installs are reloaded), each pass with its own
        kind only. */
    void xregisterProtocolDevices(XProtocolDevices& protocolDevices);

    static std::atomic<XControllerProcessor*> C_Singleton;

    juce::String m_path;
    std::unique_ptr<XControlSchematicContainer> m_schematic;
    juce::Array<XCTLCompilableComponent*> m_processing;
    juce::Array<XCTLFeedbackModuleComponent*> m_feedback;
    juce::HashMap<int, XCTLCompilableComponent*> m_moduleMap { 101 };
    juce::Array<XDSPProxy*> m_boundProxies;
    juce::Array<XDSPProxy*> m_genericReadProxies;
    int m_count = 0;
    /** The buffers side by side: a pass reads and writes them all, and one block of memory
        keeps that walk in few cache lines instead of 11,000 allocations of their own. */
    std::unique_ptr<juce::var[]> m_values;
    std::unique_ptr<juce::var*[]> m_valuePointers;
    std::unique_ptr<bool[]> m_valid;
    std::unique_ptr<bool[]> m_changed;
    std::atomic<bool> m_stop { true };
    /** Set by the run command's start, taken by the thread's first step, cleared by every
        stop (all under the start lock): whether the thread clears the stop flag. */
    bool m_clearStopAtStart = false;
    juce::ListenerList<XControllerProcessorListener> m_listeners;
    juce::CriticalSection m_listenerLock;
    OrvaneControllerProcessorState m_state = OrvaneControllerProcessorState_Ready;
    juce::CriticalSection m_stateLock;
    juce::CriticalSection m_startLock;
    juce::Array<juce::String*> m_names;
    juce::StringArray m_texts;
    XCycleWait m_cycleWait;
    XCycleWait m_threadEnd;
    std::atomic<int> m_cycles { 0 };
    std::atomic<int> m_passes { 0 };
};
