#pragma once
// The proxy of one device on the network, made by its family's proxy manager when the
// device's identity first arrives. It takes the identity over and deletes it with itself,
// answers status questions from the bits the device reports in its heartbeats and the bits
// kept here about it, and declares the device offline when its heartbeats stop: each accepted
// heartbeat reloads a countdown that the one-second network tick counts down.
#include "proxies/XBaseProxy.h"

#include "identity/XDeviceID.h"
#include "network/XNetworkTimerListener.h"
#include "parameter/XPropertyData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

/** The ready state of a device proxy: 0 after initialisation, 1 once the came-online work
    succeeded; the families give 2 and 3 their own meanings. */
enum OrvaneDeviceReadyStatus : int
{
    OrvaneDeviceReadyStatus_NotReady = 0,
    OrvaneDeviceReadyStatus_Ready = 1,
    OrvaneDeviceReadyStatus_2 = 2,
    OrvaneDeviceReadyStatus_3 = 3
};

class XDeviceProxy : public XBaseProxy, public XNetworkTimerListener
{
public:
    static const juce::String C_defaultDeviceImageName; // "device_default_png"
    static constexpr int C_networkViewGUIObjectID = 410000;

    /** Takes the identity over; null is allowed (a proxy of no device yet). */
    explicit XDeviceProxy(XDeviceID* identity);
    /** Leaves the network tick first. */
    ~XDeviceProxy() override;

    /** Countdown -1, not ready, then offline through the base. */
    void XobjectInitialize() override;

    // ---- Identity ---------------------------------------------------------------------------
    /** Copies the incoming record unless it is the same: action 0 when the device ID number
        changed, then action 3 when the name did. True when the own record was updated. */
    virtual bool XcheckAndUpdateDeviceID(XDeviceID* incoming);
    /** Copies everything but the preset hashes, in one step of the record (a family may
        complete that step). */
    virtual void XupdateDeviceID(XDeviceID* incoming);
    /** Stores the ID; overriding a different non-zero ID is logged as a warning. */
    void XsetDeviceID(long long id);
    /** Stores the name and sends action 3, also when it did not change. */
    void XsetDeviceName(const juce::String& name);
    /** Whether the record has the same model name as the own one. */
    bool XcheckDeviceModelValid(XDeviceID* other) const;
    /** Whether a password a device reported equals the typed one. It takes the same time
        wherever the two differ, so that a device's answers cannot be used to guess a password
        one character at a time. Passwords are never logged. */
    static bool XisSameDevicePassword(const juce::String& typed, const juce::String& reported);

    XDeviceID* XgetDeviceIDObj() const { return m_identity.get(); }
    std::uint64_t XgetDeviceID() const { return m_identity->XgetDeviceID(); }
    juce::String XgetDeviceName() const;
    juce::String XgetDeviceModelName() const { return m_identity->XgetDeviceModelName(); }
    virtual juce::String XgetDeviceModelDescription() const;
    virtual bool XisWanBasedDevice() const { return false; }
    /** Copies of the record's addresses (none where a family has no such address). */
    virtual std::optional<XMacAddress> XgetDeviceMacAddress() const { return m_identity->XgetDeviceMac(); }
    virtual juce::String XgetDeviceIPAddressString() const { return m_identity->XgetDeviceIPString(); }
    virtual std::optional<XIPAddress> XgetDeviceIPAddress() const { return m_identity->XgetDeviceIP(); }
    virtual XIPAddress XgetDeviceSubnetMaskAddress() const { return m_identity->XgetDeviceSubnetMask(); }
    virtual XIPAddress XgetDeviceGatewayAddress() const { return m_identity->XgetDeviceGateway(); }
    virtual bool XgetDeviceDHCPEnableFlag() const { return m_identity->XgetDeviceDHCPEnabled(); }
    virtual int XgetNetworkViewGUIObjectID() const { return C_networkViewGUIObjectID; }
    virtual juce::String XgetDeviceImageName() const { return C_defaultDeviceImageName; }
    /** The serial number of an own-family record, else "". */
    virtual juce::String XgetDeviceSerialNumber() const;
    virtual juce::String XgetDeviceVersionString() const;
    virtual juce::String XgetDeviceFullVersionString() const;
    virtual int XgetNumIOPoints(OrvaneIOType, OrvaneIOBehavior) const { return 0; }

    // ---- Online state -------------------------------------------------------------------------
    /** Online: reloads the countdown (every accepted heartbeat does), and on the change logs
        and joins the network tick; offline: on the change logs, leaves the tick and stops the
        countdown, unless a heartbeat brought the proxy online again meanwhile. Answers whether
        the online status changed. */
    virtual bool XsetDeviceOnlineStatus(bool online);
    /** The one way the online flag of a device proxy changes: stores it (false, and nothing
        happens, when it already has that value) and brings the tick registration in line,
        joining the tick online and leaving it offline. The families add their announcement
        and call this first. */
    bool XsetProxyOnlineStatus(bool online) override;
    /** Said by whoever deletes the proxy, after XendRetryPauses and before the last wait for
        its commands, holding no lock: offline without the went-offline work, and off the tick
        for good whatever the online flag said, a call of the tick under way on another thread
        waited for (it may be the tick's own offline step, which still queues its work). */
    void XleaveTickForRemoval();
    virtual void XsetDeviceAsWanBased(bool) {}
    /** Stores the extra ticks and reloads the countdown with them at once. */
    void XsetDeviceSpecialOnlineDetectionDelay(int ticks);
    /** One tick: counts down, and sets the device offline on the tick that finds 0, unless a
        heartbeat restarts the countdown before the flag goes off (see the .cpp). */
    void XtimerCallback() override;
    int XgetOnlineCountdown() const { return m_onlineCountdown.load(); }

    // ---- Ready state and loading ----------------------------------------------------------------
    /** Stores a new value and sends action 1; the same value changes nothing. */
    void XsetDeviceReadyStatus(OrvaneDeviceReadyStatus status);
    OrvaneDeviceReadyStatus XisDeviceReady() const { return m_readyStatus.load(); }
    bool XisDeviceLoadingInProgress() const { return m_loadingInProgress.load(); }

    // ---- Status bits (false without a record) ---------------------------------------------------
    bool XisDeviceBusy() const { return xhas(&XDeviceID::XisDeviceBusy); }
    bool XisDeviceFlashing() const { return xhas(&XDeviceID::XisDeviceFlashing); }
    bool XisDeviceMute() const { return xhas(&XDeviceID::XisDeviceMute); }
    bool XisDeviceOverheat() const { return xhas(&XDeviceID::XisDeviceOverheat); }
    bool XisDeviceDSPError() const { return xhas(&XDeviceID::XisDeviceDSPError); }
    bool XisDeviceDSPCore1Overload() const { return xhas(&XDeviceID::XisDeviceDSPCore1Overload); }
    bool XisDeviceDSPCore2Overload() const { return xhas(&XDeviceID::XisDeviceDSPCore2Overload); }
    bool XisDeviceRecoveryInProgress() const { return xhas(&XDeviceID::XisDeviceRecoveryInProgress); }
    bool XisDeviceSamplingRateMismatch() const { return xhas(&XDeviceID::XisDeviceSamplingRateMismatch); }
    bool XisDeviceFirmwareUpgradeError() const { return xhas(&XDeviceID::XisDeviceFirmwareUpgradeError); }
    bool XisDeviceFaultDCVoltage() const { return xhas(&XDeviceID::XisDeviceFaultDCVoltage); }
    bool XisDeviceFaultOverCurrent() const { return xhas(&XDeviceID::XisDeviceFaultOverCurrent); }
    bool XisDeviceFaultOverVoltage() const { return xhas(&XDeviceID::XisDeviceFaultOverVoltage); }
    bool XisDeviceFaultUnderVoltage() const { return xhas(&XDeviceID::XisDeviceFaultUnderVoltage); }
    bool XisDeviceFaultOverTempShutdown() const { return xhas(&XDeviceID::XisDeviceFaultOverTempShutdown); }
    bool XisDeviceFaultOverTempWarning() const { return xhas(&XDeviceID::XisDeviceFaultOverTempWarning); }
    bool XisDeviceFaultAmpShutdown() const { return xhas(&XDeviceID::XisDeviceFaultAmpShutdown); }
    bool XisDeviceDanteError() const { return xhas(&XDeviceID::XisDeviceDanteError); }
    /** Device clock off by more than 30 s; ahead tells whether it is ahead (false without a
        record). */
    bool XisDeviceRTCError(bool& ahead) const;

    std::uint32_t XgetDeviceStatusFlag() const;
    std::uint32_t XgetDeviceLocalStatusFlag() const;
    /** Replaces the reported word and sends action 4; false without a record or when the word
        is the current one. */
    virtual bool XsetDeviceIDStatusFlag(unsigned int flags);
    /** Sets or clears the bit and sends action 4 (also when nothing changed); false without a
        record. */
    bool XupdateDeviceIDStatusFlag(OrvaneDeviceStatusFlag bit, bool on);
    /** The same on the local word, with action 5. */
    bool XsetDeviceIDLocalStatusFlag(unsigned int flags);
    bool XupdateDeviceIDLocalStatusFlag(OrvaneDeviceLocalStatusFlag bit, bool on);
    /** One transfer report of the current load: see the load counters below. */
    void XupdateDeviceIDLocalProgress(bool firstSegment, bool lastSegment, const juce::String& text, double fraction);

protected:
    /** Brings the tick registration in line with the online flag (see the .cpp). */
    void xsyncTimerRegistration();
    /** XsetDeviceOnlineStatus for the families whose every change of the online state queues
        command 6 (came online) or 7 (went offline) on a worker of the pool: answers the
        queueing's result on a change, else the base's. */
    bool xsetDeviceOnlineStatusQueueingWork(bool online);
    /** Marks the came-online check as running; false (with a warning) when one already runs. */
    bool xstartOnlineCheckProcess();
    void xfinishOnlineCheckProcess();

    // Set by the families around their loads (xbeginLoad sets it).
    std::atomic<bool> m_loadingInProgress { false };

    // The step plan of the current load: the steps (0: none counted) and the steps done. A load
    // runs on a worker, its transfers report their steps on the service's thread, and a value
    // read made without holding the proxy counts a step of its own on yet another; so the plan
    // changes only under its lock, each plan gets a number that no later plan of the proxy
    // gets, and an end names the plan it ends: it never ends one begun after it.
    /** Begins a load: the loading flag set, steps planned, none done; the load's number. */
    std::uint64_t xbeginLoad(int steps);
    /** The start of a current-value read: while no load runs (the loading flag clear) the read
        is a plan of one step of its own, without the flag; otherwise it is a step of the running
        load. The number of the plan the read's end ends: its own, the running load's with
        endsRunningLoad, else 0 (none). */
    std::uint64_t xbeginReadStep(bool endsRunningLoad);
    /** The start of a current-value read that is a step of the load numbered (the last read of
        a deployment): while that load runs, the read's end ends it; while another load runs,
        the read ends none; while none runs, it is a plan of one step of its own, as above. */
    std::uint64_t xbeginReadStepOf(std::uint64_t load);
    /** Ends the plan numbered while it is the current one and not ended yet: the loading flag
        cleared, no steps planned, and with clearShown the published progress cleared when it
        was shown, which action 5 announces. False, and nothing changed, otherwise. */
    bool xendLoad(std::uint64_t load, bool clearShown);
    /** Steps a load counts itself, added to those done. */
    void xaddLoadStepsDone(int steps);
    /** The steps of the current plan. */
    int xplannedLoadSteps() const;

private:
    bool xhas(bool (XDeviceID::*test)() const) const { return m_identity != nullptr && (m_identity.get()->*test)(); }
    /** The offline tolerance plus the special delay. */
    int xfullOnlineCountdown() const;
    /** Loads the countdown with the offline tolerance plus the special delay, one restart more. */
    void xreloadOnlineCountdown();
    /** Stores the online flag: the tick's change to offline only while no heartbeat restarted
        the countdown since the tick found it run out (see the .cpp). */
    bool xchangeOnlineFlag(bool online);
    /** After a change of the flag: restarts the countdown (online) or stops it (offline), as
        long as the flag still says so (see the .cpp). */
    void xsettleOnlineCountdown(bool online);

    std::unique_ptr<XDeviceID> m_identity;
    std::atomic<int> m_onlineCountdown { -1 };
    /** Guards the restarts, the stops and the tick's decrement of the countdown against each
        other, and the tick's change of the flag to offline against a restart. */
    std::mutex m_countdownLock;
    /** Restarts of the countdown so far (under m_countdownLock). */
    std::uint64_t m_countdownRestarts = 0;
    std::atomic<int> m_specialOnlineDetectionDelay { 0 };
    std::atomic<OrvaneDeviceReadyStatus> m_readyStatus { OrvaneDeviceReadyStatus_NotReady };
    std::atomic<bool> m_timerRegistered { false };
    juce::CriticalSection m_onlineCheckLock;
    bool m_onlineCheckInProgress = false;

    mutable std::mutex m_progressLock;
    int m_progressStepTotal = 0;
    int m_progressStepDone = 0;
    std::uint64_t m_progressPlan = 0; // the current plan's number (0: none begun yet)
    bool m_progressPlanOpen = false;  // begun and not ended
};

// The older family's proxies, on which the own family's build.
#include "proxies/XPellanorDeviceProxy.h"
