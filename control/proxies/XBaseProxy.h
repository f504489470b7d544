#pragma once
// The base of every proxy, the engine's live mirror of something on the network: a device or
// one DSP parameter of one. Proxies broadcast their changes to the objects that show or use
// them. A proxy starts offline; it is never cloned (a copy would mirror the same device twice).
//
// Work on the device is asked for by number (XProxyCommandType) with up to eight juce::var
// arguments, either on the caller's thread or on a worker of the proxy worker pool. The family
// proxies serve the numbers they know and pass the others down; the base logs what nobody
// served.
#include "model/XBaseObject.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>

/** Where a command runs. */
enum XProxyProcessingMode : int
{
    XProxyProcessingMode_Async = 0, // on a worker of the pool; the caller does not wait
    XProxyProcessingMode_Sync = 1   // on the caller's thread
};

/** The numbered commands of all proxies of the system. Numbers not listed are not used. */
enum XProxyCommandType : int
{
    XProxyCommand_ResetDevice = 0,
    XProxyCommand_SetDeviceName = 1,
    XProxyCommand_IdentifyDevice = 2,
    XProxyCommand_MuteDevice = 3,
    XProxyCommand_SetDevicePassword = 4,
    XProxyCommand_SetEthernetConfig = 5,
    XProxyCommand_DeviceOnline = 6,
    XProxyCommand_DeviceOffline = 7,
    XProxyCommand_FullRead = 8,
    XProxyCommand_TCPTest = 9,
    XProxyCommand_UDPTest = 10,
    XProxyCommand_UDPTestOnInterface = 11,
    XProxyCommand_ClearUDPTest = 12,
    XProxyCommand_LoadNetlistPresetSchematic = 13,
    XProxyCommand_ForceLoadNetlistPresetSchematic = 14,
    XProxyCommand_ReadAllDSPValues = 15,
    XProxyCommand_ClearAllUserData = 16,
    XProxyCommand_LoadPanelConfig = 17,
    XProxyCommand_LoadMiniPanelConfig = 18,
    XProxyCommand_LoadControlPanelConfig = 19,
    XProxyCommand_LoadSiteMasterConfig = 20,
    XProxyCommand_RecallPreset = 21,
    XProxyCommand_ConfigSerialGateway = 22,
    XProxyCommand_LoadMainFirmware = 23,
    XProxyCommand_LoadUSBFirmware = 24,
    XProxyCommand_SyncRealTimeClock = 25,
    XProxyCommand_SetDNSServer = 26,
    XProxyCommand_SetTimeZone = 27,
    XProxyCommand_BootRecovery = 30,
    XProxyCommand_FetchDiagnosticFile = 31,
    XProxyCommand_ReadUsage = 32,
    XProxyCommand_SetSamplingRate = 36,
    XProxyCommand_FetchProjectBackup = 37,
    XProxyCommand_FetchTouchPanelConfig = 38,
    XProxyCommand_QueryWANInfo = 39,
    XProxyCommand_ReadRealTimeClock = 40,
    XProxyCommand_ReadBluetoothInfo = 41,
    XProxyCommand_ReadUSBInfo = 42,
    XProxyCommand_FetchLogFile = 43,
    XProxyCommand_ReadAmplifierInfo = 44,
    XProxyCommand_FetchDiagnosticArchive = 45,
    XProxyCommand_WriteDSPValue = 100,
    XProxyCommand_ReadDSPValue = 101
};

/** The events a proxy broadcasts, each as one letter of XBaseProxy::C_actionText (the index),
    those of a channel or interface followed by "@" and its number. */
enum XProxyActionType : int
{
    XProxyAction_IdentityUpdated = 0,
    XProxyAction_ReadyStatus = 1,
    XProxyAction_OnlineStatus = 2,
    XProxyAction_DeviceName = 3,
    XProxyAction_DeviceStatus = 4,
    XProxyAction_LocalStatus = 5,
    XProxyAction_TCPTestResult = 6,
    XProxyAction_UDPTestResult = 7,
    XProxyAction_DSPConfiguration = 8,
    XProxyAction_Firmware = 9,
    XProxyAction_DeviceSettings = 10,
    XProxyAction_USBStatusNone = 11,
    XProxyAction_USBStatusFirst = 12,
    XProxyAction_USBStatusSecond = 13,
    XProxyAction_RealTimeClock = 14,
    XProxyAction_DanteIdentity = 15,
    XProxyAction_DanteOnline = 16,
    XProxyAction_DanteInterface = 17,
    XProxyAction_DanteInterfaceOnline = 18,
    XProxyAction_DanteDetails = 19,
    XProxyAction_DanteChannelCount = 20,
    XProxyAction_DanteTxName = 21,
    XProxyAction_DanteTxLabel = 22,
    XProxyAction_DanteTxSamplingRate = 23,
    XProxyAction_DanteTxMute = 24,
    XProxyAction_DanteTxEnable = 25,
    XProxyAction_DanteRxName = 26,
    XProxyAction_DanteRxSamplingRate = 27,
    XProxyAction_DanteRxMute = 28,
    XProxyAction_DanteRxConnection = 29,
    XProxyAction_DanteTxNameConfirmed = 30,
    XProxyAction_DanteTxLabelConfirmed = 31,
    XProxyAction_DanteTxMuteConfirmed = 32,
    XProxyAction_DanteTxEnableConfirmed = 33,
    XProxyAction_DanteRxNameConfirmed = 34,
    XProxyAction_DanteRxMuteConfirmed = 35,
    XProxyAction_DanteRxConnectionConfirmed = 36,
    XProxyAction_DanteUnicastLatency = 37,
    XProxyAction_DanteClocking = 38,
    XProxyAction_DanteInterfaceStatistics = 39,
    XProxyAction_SerialGatewayOnline = 40,
    XProxyAction_PhysicalDeviceAdded = 41
};

class XBaseProxy : public XBaseObject, public juce::ChangeBroadcaster, public juce::ActionBroadcaster
{
public:
    static constexpr int C_actionCount = 42;
    /** "a" to "z" for actions 0 to 25, "A" to "P" for 26 to 41. */
    static const juce::String C_actionText[C_actionCount];
    /** The most arguments a command takes. */
    static constexpr int C_maxCommandArguments = 8;

    /** Makes the weak-reference anchor of the proxy's action broadcaster at once, while the
        proxy is its maker's alone: the registry's devices take weak references to proxies
        on other threads than those that broadcast, and JUCE makes the anchor on first use
        without a lock. */
    XBaseProxy() { const juce::WeakReference<juce::ActionBroadcaster> anchor(this); }
    /** Logs when commands still run on the proxy (a fault of whoever deleted it). */
    ~XBaseProxy() override;

    /** Offline, then the base initialisation. */
    void XobjectInitialize() override;
    /** Refused with a line; nothing is copied. */
    void XobjectClone(XBaseObject* target, bool flag) override;

    /** Run on the worker's thread just before and just after an asynchronous command (also
        after one that was skipped). Nothing here. */
    virtual void XpreppareProxyObjectForAsyncProcessing() {}
    virtual void XfinishProxyObjectForAsyncProcessing() {}

    /** Runs the command with the arguments: mode 0 hands it to a pool worker and answers true
        at once (the command's own result is only logged by the command), mode 1 runs it here
        and answers its result; any other mode is refused (logged, false). */
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5, const juce::var& a6);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5, const juce::var& a6, const juce::var& a7);
    virtual bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                                       const juce::var& a2, const juce::var& a3, const juce::var& a4,
                                       const juce::var& a5, const juce::var& a6, const juce::var& a7,
                                       const juce::var& a8);

    /** Carries a command out. A family overrides the overloads it serves and passes every
        command it does not know to its base; here each logs the unknown command and answers
        false. */
    virtual bool XperformRemoteCommand(XProxyCommandType command);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                       const juce::var& a3);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                       const juce::var& a3, const juce::var& a4);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                       const juce::var& a3, const juce::var& a4, const juce::var& a5);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                       const juce::var& a3, const juce::var& a4, const juce::var& a5,
                                       const juce::var& a6);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                       const juce::var& a3, const juce::var& a4, const juce::var& a5,
                                       const juce::var& a6, const juce::var& a7);
    virtual bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                       const juce::var& a3, const juce::var& a4, const juce::var& a5,
                                       const juce::var& a6, const juce::var& a7, const juce::var& a8);

    /** Stores the online flag; false (and nothing changes) when it already has that value.
        Overrides call this first and act only when it answers true. Of two threads setting
        the same value at once exactly one gets true. */
    virtual bool XsetProxyOnlineStatus(bool online);
    bool XgetProxyOnlineStatus() const { return m_online.load(std::memory_order_acquire); }

    /** Tells the change listeners (later, on the message thread). */
    void XsendChangedMesssage() { sendChangeMessage(); }
    /** Broadcasts the action's letter; an index outside the table is logged and not sent. */
    void XsendActionMessage(XProxyActionType type);
    /** Broadcasts the action's letter, "@" and the number. */
    void XsendActionMessage(XProxyActionType type, int number);

    /** Calls the overload of XperformRemoteCommand for count arguments; false for a count
        above eight (the caller logs it). */
    bool XperformRemoteCommandWithArguments(XProxyCommandType command, const juce::var* arguments, int count);

    // Commands running on the proxy, on pool workers or on callers' threads. Proxies take no
    // reference for a command, so whoever deletes a proxy first waits here until none runs
    // (and sees to it that no new one is started meanwhile).
    int XgetRunningCommandCount() const;
    /** Waits until no command runs on the proxy; false when the time ran out (-1: no limit). */
    bool XwaitForRunningCommands(int timeoutMs) const;
    /** Said by whoever is about to delete the proxy, before waiting for its commands: a pause
        between retries (xpauseBeforeRetry) ends at once, and so does the command taking it,
        instead of keeping the deleter waiting for retries nobody needs any more. */
    void XendRetryPauses() { m_removing = true; }
    /** Whether XendRetryPauses was said: the proxy is about to be deleted. */
    bool XisBeingRemoved() const { return m_removing.load(); }
    /** Deletes a proxy on which nothing runs any more. The message thread may be delivering
        one of its broadcasts: JUCE lets a broadcaster go only on that thread or under its
        lock, so the lock is held for the deletion (without a message loop nobody delivers,
        and when the loop is stopping the lock is not gained and nothing is delivered either).
        The caller holds no lock of its own meanwhile. */
    static void XdeleteOnMessageThreadTerms(XBaseProxy* proxy);
    /** Bookkeeping of the pool worker: one command more is on its way, and one has ended (the
        proxy is not touched after that call, the waiting deleter may free it at once). */
    void XremoteCommandStarted();
    void XremoteCommandEnded();

    /** The number the proxy got when it was made, given to no other proxy of the process. Work
        that finds a device's proxy anew by its ID for each step knows by it whether the proxy
        found is still the one that handed the work out: the ID may name a proxy made after
        that one was removed, and a freed proxy's address may be a new proxy's. */
    std::uint64_t XgetInstanceNumber() const { return m_instanceNumber; }

protected:
    /** Pauses a command between two attempts; false when the proxy is being deleted meanwhile
        (the command then gives up without a further attempt). */
    bool xpauseBeforeRetry(int milliseconds) const;

private:
    bool xprocess(XProxyProcessingMode mode, XProxyCommandType command, std::initializer_list<juce::var> arguments);
    bool xunknownCommand(XProxyCommandType command, int count);
    static bool xisKnownAction(XProxyActionType type);

    static std::uint64_t xnextInstanceNumber();

    const std::uint64_t m_instanceNumber = xnextInstanceNumber();
    std::atomic<bool> m_online { false };
    std::atomic<bool> m_removing { false };

    mutable std::mutex m_commandLock;
    mutable std::condition_variable m_commandsEnded;
    int m_runningCommands = 0;
};

/** What the family proxy managers tell of the proxies they hold. */
class XProxyListener
{
public:
    virtual ~XProxyListener() = default;
    virtual void XproxyAddedHandler(XBaseProxy* proxy) = 0;
    virtual void XproxyRemovedHandler(XBaseProxy* proxy) = 0;
    virtual void XproxyUpdatedHandler(XBaseProxy* proxy) = 0;
};
