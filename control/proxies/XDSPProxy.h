#pragma once
// The engine's mirror of one controllable parameter of one device. Users (IO modules, panel
// controls, the controller, the device proxies' own reads) work on the proxy instead of the
// network:
//
// - a local change goes to XupdateNetwork: changes that come faster than they can be sent are
//   coalesced, and the latest is sent, paced, by a pool worker (command 100);
// - a value from the device goes to XupdateUIObject, which stores and broadcasts it unless a
//   local write is pending or being sent (the local write wins);
// - a read (command 101) fetches the value on a pool worker;
// - a reference count tells the DSP proxy manager when nobody uses the proxy any more.
//
// The subclasses supply the key kind, the device and the send and read steps; the pacing and
// the state machine are here.
//
// Network state: 0 idle, 1 write pending, 2 device value being delivered, 3 write being sent.
// The proxy lock guards state and value and is never held across a send, a pause or a
// broadcast.
#include "proxies/XBaseProxy.h"

#include "parameter/XDSPParameterID.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class XDeviceID;

enum OrvaneDSPProxyNetworkState : std::uint32_t
{
    OrvaneDSPProxyNetworkState_Idle = 0,
    OrvaneDSPProxyNetworkState_WritePending = 1,
    OrvaneDSPProxyNetworkState_DeviceValue = 2,
    OrvaneDSPProxyNetworkState_Sending = 3
};

class XDSPProxy : public XBaseProxy
{
public:
    /** The shortest pause between two writes, and the longest interval a user may set. */
    static constexpr int C_minWriteIntervalMs = 100;
    static constexpr int C_maxWriteIntervalMs = 2000;
    /** After a send, the proxy reports no new device value for this long. */
    static constexpr int C_postSendHoldMs = 200;

    /** Set when any proxy's reference count reaches zero; the manager clears it after its
        clean-up pass. */
    static std::atomic<bool> C_needDSPProxyCleanup;

    XDSPProxy() = default;
    ~XDSPProxy() override;

    /** Idle, void value, not validated, no key, no identity; offline. */
    void XobjectInitialize() override;

    /** Resets the reference count; the subclasses then copy the key. */
    virtual void XinitializeDSPProxyObject(XDSPParameterID* id);
    /** The identity of the parameter's device, looked up on demand; null while unknown. It
        belongs to the family manager's device proxy: use it only through
        XcopyDeviceIdentity where it may outlive a call. */
    virtual XDeviceID* XgetDeviceIDCache() = 0;
    virtual void XclearDeviceIDCache() = 0;

    /** A local change to be written; true unless no worker could be had (the change is then
        dropped and the proxy keeps what the device holds). */
    virtual bool XupdateNetwork(juce::var& value, bool force);
    /** Stores the write interval first: 100 to 2000 ms as given, anything else unsets it. */
    virtual bool XupdateNetwork(juce::var& value, bool force, int interval);
    /** A value from the device; always true. */
    virtual bool XupdateUIObject(juce::var& value);
    /** The protocol text a write or read of this parameter would send; nothing is sent. */
    virtual void XobtainDSPWriteCommandString(juce::var value, juce::String& out);
    virtual void XobtainDSPReadCommandString(juce::String& out);

    /** Starts command 101 on a worker; false (logged) without a worker. */
    bool XreadProxyDSPValueFromNetwork();

    XDSPParameterID* XgetProxyDSPParameter() const { return m_parameter.get(); }
    juce::var XgetProxyDSPValue() const;
    OrvaneDSPProxyNetworkState XgetProxyNetworkState() const;
    int XgetWriteInterval() const { return m_writeInterval.load(); }

    void XaddReference();
    void XremoveReference();
    bool XisProxyHasReference() const { return m_referenceCount.load() > 0; }
    int XgetReferenceCount() const { return m_referenceCount.load(); }
    /** Set by the manager when it hands the proxy out; the first reference clears it. A
        proxy handed out keeps one clean-up pass of grace, so that its caller can add its
        reference. */
    void XmarkHandedOut() { m_handedOut = true; }
    /** Clears the mark and answers whether it was set. */
    bool XtakeHandedOutMark() { return m_handedOut.exchange(false); }

    bool XgetProxyValueValidatedState() const { return m_validated.load(); }
    /** Sets validated and broadcasts, when not yet validated. */
    void XsetProxyValueValidated();

    /** False when the status does not change; going offline clears validated; broadcasts. */
    bool XsetProxyOnlineStatus(bool online) override;

    /** A worker holds a reference while it works on the proxy. */
    void XpreppareProxyObjectForAsyncProcessing() override { XaddReference(); }
    void XfinishProxyObjectForAsyncProcessing() override { XremoveReference(); }

    /** Parameter proxies take their commands only through XupdateNetwork and
        XreadProxyDSPValueFromNetwork: all nine forms log and answer false. */
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4,
                               const juce::var& a5) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4, const juce::var& a5,
                               const juce::var& a6) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4, const juce::var& a5,
                               const juce::var& a6, const juce::var& a7) override;
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4, const juce::var& a5,
                               const juce::var& a6, const juce::var& a7, const juce::var& a8) override;

    using XBaseProxy::XperformRemoteCommand;
    /** Run by the worker: 101 reads, 100 writes (true whatever the step answered); any other
        number is logged and refused. */
    bool XperformRemoteCommand(XProxyCommandType command) override;

    /** A copy of a device identity of whatever family, or null; the copy outlives the device
        proxy that owns the original. */
    static std::unique_ptr<XDeviceID> XcopyDeviceIdentity(const XDeviceID* identity);
    /** A copy of the parameter's device identity for one exchange, made under the identity
        lock (so that the family manager cannot delete the original meanwhile); null while
        the device is unknown. */
    std::unique_ptr<XDeviceID> XcopyDeviceIDCache();

protected:
    /** How a send step ended. */
    enum class SendResult
    {
        Sent,       // sent, or nothing to send for this kind of parameter: the write is done
        NotSent,    // nothing could be sent (no message, no device): the value was not written
        Failed      // the send was tried and failed
    };

    virtual bool xDSPWrite() = 0;
    virtual bool xDSPRead() = 0;

    /** The paced write around a subclass's send step: pause, take the pending value, send it
        with send, then hold the device values back for 200 ms. */
    bool xpacedWrite(const std::function<SendResult(const juce::var& value)>& send);
    /** Makes the proxy's own copy of a key of the kind Key, its proxy key regenerated; null
        (the line logged) for a key of another kind. */
    template <class Key>
    Key* xtakeKeyCopy(XDSPParameterID* id, const char* wrongKindLine)
    {
        auto* source = dynamic_cast<Key*>(id);
        if (source == nullptr)
        {
            xlogError(wrongKindLine);
            return nullptr;
        }
        auto copy = std::make_unique<Key>();
        copy->XcopyFromIDObject(source);
        copy->XregenerateProxyKey();
        Key* key = copy.get();
        m_parameter = std::move(copy);
        return key;
    }
    static void xlogError(const char* line);

    /** The end of a successful read: store the value, optionally go online, validate and
        broadcast the settled state. */
    void xfinishRead(juce::var& value, bool setOnline);

    /** State 1: copies the pending value, sets state 3 and answers true. */
    bool xprocessPendingNetworkCommand(juce::var& out);
    /** State 3 or 0: sets 0 and answers true. */
    bool xprocessPandingUIUpdate();

    std::unique_ptr<XDSPParameterID> m_parameter;
    /** Guards the identity cache: it is cleared by the manager before the family manager
        deletes the device proxy that owns the identity, and copied under it for a send. */
    juce::CriticalSection m_identityLock;
    XDeviceID* m_deviceIdentity = nullptr;

private:
    /** Hands the command to a pool worker; false without one. */
    bool xstartWorker(XProxyCommandType command);
    /** A write that was not made: unless a newer write is pending, the proxy goes back to
        idle with the value the device was last known to hold. */
    void xabandonWrite(OrvaneDSPProxyNetworkState from, bool failedSend);

    mutable juce::CriticalSection m_lock;
    std::uint32_t m_networkState = OrvaneDSPProxyNetworkState_Idle;
    juce::var m_value;
    // The value the device was last known to hold (delivered, read or sent), to go back to
    // when a write is not made.
    juce::var m_deviceValue;
    std::atomic<int> m_referenceCount { 0 };
    std::atomic<std::int64_t> m_lastWriteTime { 0 };
    std::atomic<int> m_writeInterval { -1 };
    std::atomic<bool> m_validated { false };
    std::atomic<bool> m_handedOut { false };
};
