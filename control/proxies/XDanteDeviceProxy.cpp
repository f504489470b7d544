/*
 * Mirrors what one Dante device reports about itself and tells listeners when the mirror changes.
 * An update handler compares a report with the stored values, keeps those that differ and then
 * sends an action message. The values live in two places: the XDanteDeviceID that xdante() obtains
 * holds identity, addresses and counts, while arrays in the proxy hold live state by interface or
 * channel. Getters read both and answer a fallback when the identity is missing or the index is
 * out of range. XdeviceInterfaceUpdate has to deliver the interface count before the other
 * interface handlers accept an index, and the state of the interfaces together decides whether the
 * device is online.
 */
#include "proxies/XDanteDeviceProxy.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "network/XNetworkTimerManager.h"

#include <algorithm>
#include <cstring>
#include <functional>

const juce::String XDanteDeviceProxy::C_defaultDanteDeviceImageName = "device_dante_png";
// What the two getters of available rates and encodings answer while there is no Dante identity,
// so that a caller gets a list with no entries and needs no null test.
const XDanteDeviceID::NumberList XDanteDeviceProxy::C_emptyAvailableList;

namespace
{
/** Stores value when it differs from stored; answers whether it did. */
template <class T, class U>
bool storeChanged(T& stored, const U& value)
{
    // The comparison comes first because the answer decides whether a message goes out: a device
    // that repeats the same report every few seconds must not make its listeners refresh each
    // time.
    if (stored == value)
        return false;
    stored = value;
    return true;
}

/** The same for a value kept in the identity, through its getter and setter. */
template <class Get, class Set, class U>
bool storeChanged(Get get, Set set, const U& value)
{
    // Getter and setter come in as callables because the value sits behind the identity's methods
    // and cannot be bound by reference. The callers' lambdas capture the identity pointer, which
    // is fine as they run before this call returns.
    if (get() == value)
        return false;
    set(value);
    return true;
}

/** Compares a copy of a group of address bytes of the identity with the new bytes and stores
    them when they differ; null bytes change nothing. */
template <class Address>
bool storeBytes(const std::optional<Address>& stored, const unsigned char* value, size_t count,
                const std::function<void(const unsigned char*)>& set)
{
    if (value == nullptr || (stored && std::memcmp(stored->data(), value, count) == 0))
        return false;
    set(value);
    return true;
}

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

// The identity goes to the base class, and xdante() later asks the base for it again; no pointer
// to it is kept here.
XDanteDeviceProxy::XDanteDeviceProxy(XDeviceID* identity) : XDeviceProxy(identity)
{
    // Channels count as muted until the device says otherwise. A first report of "muted" therefore
    // matches what is stored and sends no mute message, while a first "not muted" does send one.
    m_txMuted.fill(true);
    m_rxMuted.fill(true);
}

// Null when the base has no identity to give or when it is of another kind, so each user tests the
// result. The cast is made anew on each call, which keeps the answer in step with the identity the
// base holds at that moment.
XDanteDeviceID* XDanteDeviceProxy::xdante() const
{
    return dynamic_cast<XDanteDeviceID*>(XgetDeviceIDObj());
}

// ---- Overridden device-proxy operations -------------------------------------------------------------

bool XDanteDeviceProxy::XsetProxyOnlineStatus(bool online)
{
    // The base class decides whether the status was taken over; when it answers false, the Dante
    // message is left out and the caller gets the same false.
    if (!XDeviceProxy::XsetProxyOnlineStatus(online))
        return false;
    XsendActionMessage(XProxyAction_DanteOnline);
    return true;
}

// The device as a whole is described by its first interface: this and the next two getters read
// index 0, and a second interface is reached only through the getters that take an index.
std::optional<XMacAddress> XDanteDeviceProxy::XgetDeviceMacAddress() const
{
    const auto* id = xdante();
    return id != nullptr ? id->XgetDanteDeviceMac(0) : std::nullopt;
}

std::optional<XIPAddress> XDanteDeviceProxy::XgetDeviceIPAddress() const
{
    const auto* id = xdante();
    return id != nullptr ? id->XgetDanteDeviceIP(0) : std::nullopt;
}

bool XDanteDeviceProxy::XgetDeviceDHCPEnableFlag() const
{
    const auto* id = xdante();
    return id != nullptr && id->XgetDanteDeviceDHCP(0);
}

// Answers for the Dante type alone, from the counts kept in the identity. Other types, other
// behaviours and a device without a Dante identity are left to the base class, so its answer must
// stay meaningful for them.
int XDanteDeviceProxy::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const
{
    const auto* id = xdante();
    if (id == nullptr || static_cast<int>(type) != C_danteIOType)
        return XDeviceProxy::XgetNumIOPoints(type, behavior);
    if (behavior == OrvaneIOBehavior_Input)
        return id->XgetDanteNumOfInput();
    if (behavior == OrvaneIOBehavior_Output)
        return id->XgetDanteNumOfOutput();
    return XDeviceProxy::XgetNumIOPoints(type, behavior);
}

// The interface statistics are asked for on the tick only while the device is online and the
// periodic query is switched on; an offline device is not sent queries it could not answer.
void XDanteDeviceProxy::XtimerCallback()
{
    if (XgetProxyOnlineStatus() && m_periodicIfstat)
        XsendDeviceIfstatQuery();
}

// ---- Identity values ----------------------------------------------------------------------------------

#define DANTE_IDENTITY_VALUE(type, getter, fallback)                                                                   \
    type XDanteDeviceProxy::getter() const                                                                             \
    {                                                                                                                  \
        const auto* id = xdante();                                                                                     \
        return id != nullptr ? type(id->getter()) : type(fallback);                                                    \
    }

// Each line makes a getter that calls the identity's getter of the same name, so the two names
// must stay equal. The result is converted to the stated type and returned by value; without an
// identity the last argument is the answer.
DANTE_IDENTITY_VALUE(std::uint64_t, XgetDanteDeviceManufacturerID, 0)
DANTE_IDENTITY_VALUE(std::uint64_t, XgetDanteDeviceModelID, 0)
DANTE_IDENTITY_VALUE(juce::String, XgetDanteDeviceVendor, juce::String())
DANTE_IDENTITY_VALUE(juce::String, XgetDanteDeviceProductType, juce::String())
DANTE_IDENTITY_VALUE(juce::String, XgetDanteDeviceProductVersion, juce::String())
DANTE_IDENTITY_VALUE(juce::String, XgetDanteDeviceModelName, juce::String())
DANTE_IDENTITY_VALUE(juce::String, XgetDanteDeviceSWVersion, juce::String())
DANTE_IDENTITY_VALUE(juce::String, XgetDanteDeviceFWVersion, juce::String())
DANTE_IDENTITY_VALUE(std::uint64_t, XgetDanteDeviceSRate, 0)
DANTE_IDENTITY_VALUE(std::uint64_t, XgetDanteDeviceEnc, 0)
DANTE_IDENTITY_VALUE(std::uint32_t, XgetDanteDeviceCapability, 0)
DANTE_IDENTITY_VALUE(bool, XgetDanteDeviceClockPreferredMaster, false)
DANTE_IDENTITY_VALUE(int, XgetDanteNumOfInterface, 0)
DANTE_IDENTITY_VALUE(int, XgetDanteNumOfInput, 0)
DANTE_IDENTITY_VALUE(int, XgetDanteNumOfOutput, 0)

#undef DANTE_IDENTITY_VALUE

XDanteDeviceID::NumberList XDanteDeviceProxy::XgetDanteDeviceAvailableSRate() const
{
    const auto* id = xdante();
    return id != nullptr ? id->XgetDanteDeviceAvailableSRate() : C_emptyAvailableList;
}

XDanteDeviceID::NumberList XDanteDeviceProxy::XgetDanteDeviceAvailabeEnc() const
{
    const auto* id = xdante();
    return id != nullptr ? id->XgetDanteDeviceAvailabeEnc() : C_emptyAvailableList;
}

// ---- Per interface --------------------------------------------------------------------------------------

bool XDanteDeviceProxy::xcheckInterfaceGetter(int index, const char* operation)
{
    // Getters are held to the fixed size of the arrays, not to the number of interfaces the device
    // reported. An interface within that size but not reported yet gives its initial value and
    // logs nothing; the update handlers use the stricter xcheckInterfaceUpdate.
    if (index >= 0 && index < C_maxInterfaces)
        return true;
    logError("XDanteDeviceProxy->" + juce::String(operation) + ": Invalid interface Number " + juce::String(index));
    return false;
}

// The source is named separately because the names may differ: XgetDanteDeviceIp here reads
// XgetDanteDeviceIP of the identity. The index is tested before the identity is fetched, so a bad
// index is logged even for a device without one.
#define DANTE_INTERFACE_IDENTITY_VALUE(type, getter, source, fallback)                                                 \
    type XDanteDeviceProxy::getter(int index) const                                                                    \
    {                                                                                                                  \
        if (!xcheckInterfaceGetter(index, #getter))                                                                    \
            return fallback;                                                                                           \
        const auto* id = xdante();                                                                                     \
        return id != nullptr ? id->source(index) : fallback;                                                           \
    }

DANTE_INTERFACE_IDENTITY_VALUE(std::optional<XIPAddress>, XgetDanteDeviceIp, XgetDanteDeviceIP, std::nullopt)
DANTE_INTERFACE_IDENTITY_VALUE(std::optional<XIPAddress>, XgetDanteDeviceSubnetMask, XgetDanteDeviceSubnetMask, std::nullopt)
DANTE_INTERFACE_IDENTITY_VALUE(std::optional<XIPAddress>, XgetDanteDeviceGateway, XgetDanteDeviceGateway, std::nullopt)
DANTE_INTERFACE_IDENTITY_VALUE(std::optional<XIPAddress>, XgetDanteDeviceDNS, XgetDanteDeviceDNS, std::nullopt)
DANTE_INTERFACE_IDENTITY_VALUE(std::optional<XMacAddress>, XgetDanteDeviceMac, XgetDanteDeviceMac, std::nullopt)
DANTE_INTERFACE_IDENTITY_VALUE(bool, XgetDanteDeviceDHCP, XgetDanteDeviceDHCP, false)

#undef DANTE_INTERFACE_IDENTITY_VALUE

#define DANTE_INTERFACE_VALUE(type, getter, field, fallback)                                                           \
    type XDanteDeviceProxy::getter(int index) const                                                                    \
    {                                                                                                                  \
        return xcheckInterfaceGetter(index, #getter) ? field[index] : fallback;                                        \
    }

DANTE_INTERFACE_VALUE(bool, XgetDanteInterfaceOnline, m_interfaceOnline, false)
DANTE_INTERFACE_VALUE(std::uint32_t, XgetDanteInterfaceSpeed, m_interfaceSpeed, 0)
DANTE_INTERFACE_VALUE(OrvaneDanteClockState, XgetDanteDeviceClockState, m_clockState, OrvaneDanteClockState_Unknown)
DANTE_INTERFACE_VALUE(juce::String, XgetDanteDeviceClockStateName, m_clockStateName, juce::String())
DANTE_INTERFACE_VALUE(std::uint32_t, XgetDanteIfstatTxUtilitization, m_txUtilisation, 0)
DANTE_INTERFACE_VALUE(std::uint32_t, XgetDanteIfstatRxUtilitization, m_rxUtilisation, 0)
DANTE_INTERFACE_VALUE(std::uint32_t, XgetDanteIfstatTxErrorCount, m_txErrors, 0)
DANTE_INTERFACE_VALUE(std::uint32_t, XgetDanteIfstatRxErrorCount, m_rxErrors, 0)
DANTE_INTERFACE_VALUE(std::uint16_t, XgetDanteIfstatFlags, m_ifstatFlags, 0)

#undef DANTE_INTERFACE_VALUE

// ---- One channel ------------------------------------------------------------------------------------------

bool XDanteDeviceProxy::xcheckChannelGetter(int index, bool transmit, const char* operation) const
{
    // Two limits apply: the size of the arrays always, and the reported channel count once there
    // is an identity. With 2 outputs reported, transmit index 1 passes and index 2 is logged and
    // refused, although the array has room for it. Transmit channels are counted as outputs and
    // receive channels as inputs.
    bool valid = index >= 0 && index < C_maxChannels;
    if (const auto* id = xdante(); valid && id != nullptr)
        valid = index < (transmit ? id->XgetDanteNumOfOutput() : id->XgetDanteNumOfInput());
    if (!valid)
        logError("XDanteDeviceProxy->" + juce::String(operation)
                 + (transmit ? ": Invalid Output Channel Number " : ": Invalid Input Channel Number ") + juce::String(index));
    return valid;
}

// The index is converted to size_t only after the check has passed, since -1 would otherwise
// become a huge subscript. The flag transmit picks the count to check against and has to match the
// array given as field.
#define DANTE_CHANNEL_VALUE(type, getter, transmit, field, fallback)                                                   \
    type XDanteDeviceProxy::getter(int index) const                                                                    \
    {                                                                                                                  \
        return xcheckChannelGetter(index, transmit, #getter) ? type(field[static_cast<size_t>(index)]) : fallback;     \
    }

DANTE_CHANNEL_VALUE(juce::String, XgetDanteTransmitChannelName, true, m_txNames, juce::String())
DANTE_CHANNEL_VALUE(juce::String, XgetDanteTransmitChannelLabel, true, m_txLabels, juce::String())
DANTE_CHANNEL_VALUE(std::uint32_t, XgetDanteTransmitChannelSamplingRate, true, m_txRates, 0)
DANTE_CHANNEL_VALUE(bool, XgetDanteTransmitChannelMuteState, true, m_txMuted, false)
DANTE_CHANNEL_VALUE(bool, XgetDanteTransmitChannelEnableState, true, m_txEnabled, false)
DANTE_CHANNEL_VALUE(juce::String, XgetDanteReceiveChannelName, false, m_rxNames, juce::String())
DANTE_CHANNEL_VALUE(juce::String, XgetDanteReceiveConnectionName, false, m_rxConnections, juce::String())
DANTE_CHANNEL_VALUE(std::uint32_t, XgetDanteReceiveChannelSamplingRate, false, m_rxRates, 0)
DANTE_CHANNEL_VALUE(bool, XgetDanteReceiveChannelMuteState, false, m_rxMuted, false)

#undef DANTE_CHANNEL_VALUE

// ---- Plain setters ----------------------------------------------------------------------------------------

void XDanteDeviceProxy::XsetDanteInterfaceOnline(int index, bool online)
{
    // Sets the flag alone: no message is sent and the device's own online status is not worked out
    // again. XdeviceInterfaceOnlineStatusUpdate does both.
    if (index < 0 || index >= C_maxInterfaces)
    {
        logError("XDanteDeviceID->XsetDanteInterfaceOnline: Invalid interface Number " + juce::String(index));
        return;
    }
    m_interfaceOnline[index] = online;
}

// Like the output setter below, this writes straight to the identity and sends no message, and it
// does nothing when there is no identity.
void XDanteDeviceProxy::XsetNumOfDanteInput(int count)
{
    if (auto* id = xdante())
        id->XsetDanteNumOfInput(count);
}

void XDanteDeviceProxy::XsetNumOfDanteOutput(int count)
{
    if (auto* id = xdante())
        id->XsetDanteNumOfOutput(count);
}

// ---- Update handlers: device ------------------------------------------------------------------------------

void XDanteDeviceProxy::xapplyDeviceOnlineState(bool online)
{
    XsetProxyOnlineStatus(online);
    XsetDeviceReadyStatus(online ? OrvaneDeviceReadyStatus_Ready : OrvaneDeviceReadyStatus_NotReady);
}

void XDanteDeviceProxy::XdeviceOnlineStatusUpdate(const juce::String& name, bool online)
{
    auto* id = xdante();
    if (id == nullptr)
        return;
    // The name is stored before the online state is applied, so a listener that reacts to the
    // online message already finds the new name.
    if (id->XgetDeviceName() != name)
    {
        id->XsetDeviceName(name);
        XsendActionMessage(XProxyAction_DeviceName);
    }
    xapplyDeviceOnlineState(online);
}

void XDanteDeviceProxy::XdeviceIdentityUpdate(const juce::String& name, const juce::String& vendor,
                                              std::uint64_t manufacturerID, const juce::String& productType,
                                              std::uint64_t modelID, const juce::String& productVersion)
{
    auto* id = xdante();
    if (id == nullptr)
        return;
    // The values are gathered into one flag so that a report that changes several of them sends a
    // single message. The handlers use |= because it still runs the right-hand side when the flag
    // is already true; with || the values after the first difference would not be stored.
    bool changed = false;
    // A new name arriving with this report is announced by the identity message, together with the
    // other values, and not by the separate name message that XdeviceOnlineStatusUpdate sends.
    if (id->XgetDeviceName() != name)
    {
        id->XsetDeviceName(name);
        changed = true;
    }
    changed |= storeChanged([id] { return id->XgetDanteDeviceProductType(); },
                            [id](const juce::String& v) { id->XsetDanteDeviceProductType(v); }, productType);
    changed |= storeChanged([id] { return id->XgetDanteDeviceModelID(); },
                            [id](std::uint64_t v) { id->XsetDanteDeviceModelID(v); }, modelID);
    changed |= storeChanged([id] { return id->XgetDanteDeviceVendor(); },
                            [id](const juce::String& v) { id->XsetDanteDeviceVendor(v); }, vendor);
    changed |= storeChanged([id] { return id->XgetDanteDeviceManufacturerID(); },
                            [id](std::uint64_t v) { id->XsetDanteDeviceManufacturerID(v); }, manufacturerID);
    changed |= storeChanged([id] { return id->XgetDanteDeviceProductVersion(); },
                            [id](const juce::String& v) { id->XsetDanteDeviceProductVersion(v); }, productVersion);
    if (changed)
        XsendActionMessage(XProxyAction_DanteIdentity);
}

void XDanteDeviceProxy::XdeviceVersionUpdate(const juce::String& modelName, const juce::String& swVersion,
                                             const juce::String& fwVersion, std::uint32_t capability)
{
    auto* id = xdante();
    if (id == nullptr)
        return;
    // The first comparison initialises the flag and the others add to it. Versions and capability
    // share the details message with sampling rate, encoding and interface settings, so a listener
    // has to read again whatever it shows of these.
    bool changed = storeChanged([id] { return id->XgetDanteDeviceModelName(); },
                                [id](const juce::String& v) { id->XsetDanteDeviceModelName(v); }, modelName);
    changed |= storeChanged([id] { return id->XgetDanteDeviceSWVersion(); },
                            [id](const juce::String& v) { id->XsetDanteDeviceSWVersion(v); }, swVersion);
    changed |= storeChanged([id] { return id->XgetDanteDeviceFWVersion(); },
                            [id](const juce::String& v) { id->XsetDanteDeviceFWVersion(v); }, fwVersion);
    changed |= storeChanged([id] { return id->XgetDanteDeviceCapability(); },
                            [id](std::uint32_t v) { id->XsetDanteDeviceCapability(v); }, capability);
    if (changed)
        XsendActionMessage(XProxyAction_DanteDetails);
}

void XDanteDeviceProxy::XdeviceSamplingRateUpdate(std::uint64_t rate, const XDanteDeviceID::NumberList& available)
{
    auto* id = xdante();
    if (id == nullptr)
        return;
    const bool changed = storeChanged([id] { return id->XgetDanteDeviceSRate(); },
                                      [id](std::uint64_t v) { id->XsetDanteDeviceSRate(v); }, rate);
    // The setter is given a list of this method's own, so the caller's const list stays untouched.
    // The list is replaced on each report without being compared.
    XDanteDeviceID::NumberList copy(available);
    id->XsetDanteDeviceAvailableSRate(copy);
    if (changed)
        XsendActionMessage(XProxyAction_DanteDetails);
}

void XDanteDeviceProxy::XdeviceEncodingUpdate(std::uint64_t encoding, const XDanteDeviceID::NumberList& available)
{
    auto* id = xdante();
    if (id == nullptr)
        return;
    const bool changed = storeChanged([id] { return id->XgetDanteDeviceEnc(); },
                                      [id](std::uint64_t v) { id->XsetDanteDeviceEnc(v); }, encoding);
    // Handled as in XdeviceSamplingRateUpdate: the list of encodings is handed over as a copy and
    // replaces the former one each time.
    XDanteDeviceID::NumberList copy(available);
    id->XsetDanteDeviceAvailableEnc(copy);
    if (changed)
        XsendActionMessage(XProxyAction_DanteDetails);
}

void XDanteDeviceProxy::XdeviceClockingDetailUpdate(OrvaneDanteClockServoState servo, bool preferredMaster,
                                                    std::int32_t drift, std::int32_t maxDrift,
                                                    std::uint16_t capabilityFlags)
{
    auto* id = xdante();
    if (id == nullptr)
        return;
    // Servo state, drift and capability flags are kept in the proxy, but the preferred-master flag
    // belongs to the identity. The handler stops before storing any of them when there is no
    // identity, so the group never gets half updated.
    bool changed = storeChanged(m_clockServoState, servo);
    changed |= storeChanged([id] { return id->XgetDanteDeviceClockPreferredMaster(); },
                            [id](bool v) { id->XsetDanteDeviceClockPreferredMaster(v); }, preferredMaster);
    // Drift is compared exactly, so each new reading, however close to the last, sends the
    // clocking message.
    changed |= storeChanged(m_clockDrift, drift);
    changed |= storeChanged(m_clockMaxDrift, maxDrift);
    changed |= storeChanged(m_clockCapabilityFlags, capabilityFlags);
    if (changed)
        XsendActionMessage(XProxyAction_DanteClocking);
}

void XDanteDeviceProxy::XdeviceUnicastLatencyUpdate(std::uint64_t latency, std::uint64_t fpp, std::uint64_t minimum)
{
    // These three values live in the proxy, so this handler needs no identity and takes reports
    // even while there is none.
    bool changed = storeChanged(m_unicastLatency, latency);
    changed |= storeChanged(m_latencyFPP, fpp);
    changed |= storeChanged(m_latencyMin, minimum);
    if (changed)
        XsendActionMessage(XProxyAction_DanteUnicastLatency);
}

void XDanteDeviceProxy::XdeviceNumberOfDanteIOUpdate(int inputs, int outputs)
{
    auto* id = xdante();
    if (id == nullptr)
        return;
    // Readers walk the 128 mirrored channels by these counts (the project's Dante connection
    // list takes a name for every channel counted): a device (or a garbled report) claiming
    // more gets no more than that. A count below 0 reads nothing anywhere and is kept as given.
    const auto bounded = [](int count, const char* what) {
        // A claim of 200 inputs is logged and stored as 128. When the device repeats it, the line
        // is logged again, but 128 equals what is stored and no message follows.
        if (count <= C_maxChannels)
            return count;
        logError("XDanteDeviceProxy->XdeviceNumberOfDanteIOUpdate: invalid number of " + juce::String(what) + " : "
                 + juce::String(count));
        return C_maxChannels;
    };
    bool changed = storeChanged([id] { return id->XgetDanteNumOfInput(); },
                                [id](int v) { id->XsetDanteNumOfInput(v); }, bounded(inputs, "inputs"));
    changed |= storeChanged([id] { return id->XgetDanteNumOfOutput(); },
                            [id](int v) { id->XsetDanteNumOfOutput(v); }, bounded(outputs, "outputs"));
    if (changed)
        XsendActionMessage(XProxyAction_DanteChannelCount);
}

// ---- Update handlers: interfaces -------------------------------------------------------------------------

bool XDanteDeviceProxy::xcheckInterfaceUpdate(int index, const char* operation) const
{
    // The index must lie below both the array size and the count the device reported. Until
    // XdeviceInterfaceUpdate has stored a count above the index, a report for that interface is
    // logged and dropped. With a count of 1, index 0 is accepted and index 1 is not.
    const auto* id = xdante();
    if (index >= 0 && index < C_maxInterfaces && id != nullptr && index < id->XgetDanteNumOfInterface())
        return true;
    logError("XDanteDeviceProxy->" + juce::String(operation) + ": trying to set non-exists interface number : "
             + juce::String(index) + ". Aborted!");
    return false;
}

void XDanteDeviceProxy::XdeviceInterfaceUpdate(int count, int index, const unsigned char* mac, std::uint32_t ip)
{
    // Limited before it is stored, because the count decides which indexes xcheckInterfaceUpdate
    // lets through to the fixed arrays.
    if (count > C_maxInterfaces)
    {
        logError("XDanteDeviceProxy->XdeviceInterfaceUpdateHandler: max interface too large : " + juce::String(count));
        count = C_maxInterfaces;
    }
    auto* id = xdante();
    if (id == nullptr)
        return;

    // The count comes first since the other interface handlers depend on it. This handler tests
    // its own index against the array size only, as it is the one that makes interfaces known.
    bool changed = storeChanged([id] { return id->XgetDanteNumOfInterface(); },
                                [id](int v) { id->XsetDanteNumOfInterface(v); }, count);
    if (index < 0 || index >= C_maxInterfaces)
    {
        logError("XDanteDeviceProxy->XdeviceInterfaceUpdateHandler: trying to set interface number : " + juce::String(index)
                 + ". Aborted!");
        return;
    }
    // A caller without a hardware address may pass null: storeBytes then leaves the stored one as
    // it is, and the IP address is still handled. Otherwise six bytes are read from the pointer.
    changed |= storeBytes(id->XgetDanteDeviceMac(index), mac, 6,
                          [id, index](const unsigned char* b) { id->XsetDanteDeviceMac(index, b); });
    unsigned char address[4] = {};
    // The address arrives as one number and is compared as four bytes, the form in which the
    // identity takes it.
    XUtility::XconvertDanteIpAddressToByteArray(ip, address);
    changed |= storeBytes(id->XgetDanteDeviceIP(index), address, 4,
                          [id, index](const unsigned char* b) { id->XsetDanteDeviceIP(index, b); });
    if (changed)
    {
        // Two messages go out because the addresses are both interface data and part of the device
        // details; listeners of either kind have to hear of a change.
        XsendActionMessage(XProxyAction_DanteInterface);
        XsendActionMessage(XProxyAction_DanteDetails);
    }
}

// The device is online as long as one of its reported interfaces is. With two interfaces it stays
// online when the first goes down and goes offline when both are down. Without an identity, or
// with a count of 0, the loop does not run and the result is offline.
void XDanteDeviceProxy::xapplyInterfaceOnlineState()
{
    const auto* id = xdante();
    // The limit is applied again although XdeviceInterfaceUpdate already applies it: the count is
    // read from the identity, and the loop below must not run past the end of m_interfaceOnline.
    const int count = std::min(id != nullptr ? id->XgetDanteNumOfInterface() : 0, static_cast<int>(C_maxInterfaces));
    bool online = false;
    for (int i = 0; i < count; ++i)
        online = online || m_interfaceOnline[i];
    xapplyDeviceOnlineState(online);
}

void XDanteDeviceProxy::XdeviceInterfaceOnlineStatusUpdate(int index, bool online, std::uint32_t speed)
{
    // A missing identity is tested separately to keep it quiet: xcheckInterfaceUpdate would refuse
    // as well, but it would also log an error about the interface number.
    if (xdante() == nullptr)
        return;
    if (!xcheckInterfaceUpdate(index, "XdeviceInterfaceOnlineStatusUpdateHandler"))
        return;
    bool changed = storeChanged(m_interfaceOnline[index], online);
    changed |= storeChanged(m_interfaceSpeed[index], speed);
    if (changed)
        XsendActionMessage(XProxyAction_DanteInterfaceOnline);
    // Done for each accepted report, changed or not, so the device status also recovers when
    // something else has altered it since. It must follow the storing above, because it reads the
    // flags just written.
    xapplyInterfaceOnlineState();
}

void XDanteDeviceProxy::XdeviceInterfaceDetailUpdate(int index, std::uint32_t mask, std::uint32_t gateway,
                                                     std::uint32_t dns, bool dhcp)
{
    auto* id = xdante();
    if (id == nullptr || !xcheckInterfaceUpdate(index, "XdeviceInterfaceDetailUpdate"))
        return;
    // One buffer serves mask, gateway and DNS in turn. Each address has to be compared and stored
    // before the next conversion overwrites the bytes, so the pairs of conversion and storeBytes
    // must stay together.
    unsigned char bytes[4] = {};
    XUtility::XconvertDanteIpAddressToByteArray(mask, bytes);
    bool changed = storeBytes(id->XgetDanteDeviceSubnetMask(index), bytes, 4,
                              [id, index](const unsigned char* b) { id->XsetDanteDeviceSubnetMask(index, b); });
    XUtility::XconvertDanteIpAddressToByteArray(gateway, bytes);
    changed |= storeBytes(id->XgetDanteDeviceGateway(index), bytes, 4,
                          [id, index](const unsigned char* b) { id->XsetDanteDeviceGateway(index, b); });
    XUtility::XconvertDanteIpAddressToByteArray(dns, bytes);
    changed |= storeBytes(id->XgetDanteDeviceDNS(index), bytes, 4,
                          [id, index](const unsigned char* b) { id->XsetDanteDeviceDNS(index, b); });
    // The DHCP flag joins the same result, so a report that changes the mask and the flag sends
    // one message.
    changed |= storeChanged([id, index] { return id->XgetDanteDeviceDHCP(index); },
                            [id, index](bool v) { id->XsetDanteDeviceDHCP(index, v); }, dhcp);
    if (changed)
        XsendActionMessage(XProxyAction_DanteDetails);
}

void XDanteDeviceProxy::XdeviceClockingStateUpdate(int index, OrvaneDanteClockState state)
{
    if (xdante() == nullptr || !xcheckInterfaceUpdate(index, "XdeviceClockingStateUpdate"))
        return;
    // The clock state is kept per interface, but the message carries no index and is the same one
    // the clocking details send; a listener has to read the states of the interfaces it shows.
    if (storeChanged(m_clockState[index], state))
        XsendActionMessage(XProxyAction_DanteClocking);
}

void XDanteDeviceProxy::XdeviceIfstatUpdate(int index, std::uint64_t tx, std::uint64_t rx, std::uint16_t flags)
{
    if (xdante() == nullptr || !xcheckInterfaceUpdate(index, "XdeviceIfstatUpdate"))
        return;
    // Each word: utilisation in the upper half, error count in the lower.
    const auto upper = [](std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); };
    // A word of 0x0000000500000002 gives a utilisation of 5 and an error count of 2. The mask
    // keeps the lower 32 bits, and the shift above leaves only the upper ones, so neither cast
    // loses anything.
    const auto lower = [](std::uint64_t word) { return static_cast<std::uint32_t>(word & 0xFFFFFFFFu); };
    bool changed = storeChanged(m_txUtilisation[index], upper(tx));
    changed |= storeChanged(m_txErrors[index], lower(tx));
    changed |= storeChanged(m_rxUtilisation[index], upper(rx));
    changed |= storeChanged(m_rxErrors[index], lower(rx));
    changed |= storeChanged(m_ifstatFlags[index], flags);
    // The index travels with the message, so a listener can refresh the one interface the figures
    // belong to. All five values are stored before it is sent.
    if (changed)
        XsendActionMessage(XProxyAction_DanteInterfaceStatistics, index);
}

// ---- Update handlers: channels ---------------------------------------------------------------------------

bool XDanteDeviceProxy::xcheckChannelUpdate(int index, const char* operation)
{
    // Only the array size limits an update, not the reported channel count, so names that arrive
    // before the count are kept. Once there is an identity, the getters refuse them until the
    // count covers the channel.
    if (index >= 0 && index < C_maxChannels)
        return true;
    logError("XDanteDeviceProxy->" + juce::String(operation) + ": Invalid Out Channel " + juce::String(index));
    return false;
}

void XDanteDeviceProxy::XdeviceDanteTransmitChannelNameChanged(int index, const juce::String& name,
                                                              const juce::String& label)
{
    if (!xcheckChannelUpdate(index, "XdeviceDanteTransmitChannelNameChanged"))
        return;
    const auto i = static_cast<size_t>(index);
    // Unlike the device handlers, the channel handlers send one message per value, each with the
    // channel index. A new label alone thus sends nothing about the name, and a listener can
    // redraw a single cell.
    if (storeChanged(m_txNames[i], name))
        XsendActionMessage(XProxyAction_DanteTxName, index);
    if (storeChanged(m_txLabels[i], label))
        XsendActionMessage(XProxyAction_DanteTxLabel, index);
}

void XDanteDeviceProxy::XdeviceDanteTransmitChannelInfoChanged(int index, std::uint32_t rate, bool enabled, bool muted)
{
    if (!xcheckChannelUpdate(index, "XdeviceDanteTransmitChannelInfoChanged"))
        return;
    const auto i = static_cast<size_t>(index);
    // Rate, enable and mute are compared independently, so one report may send up to three
    // messages or none. A message is sent before the values after it are stored: a listener that
    // reads at once on the rate message may still see the former mute state.
    if (storeChanged(m_txRates[i], rate))
        XsendActionMessage(XProxyAction_DanteTxSamplingRate, index);
    if (storeChanged(m_txEnabled[i], enabled))
        XsendActionMessage(XProxyAction_DanteTxEnable, index);
    if (storeChanged(m_txMuted[i], muted))
        XsendActionMessage(XProxyAction_DanteTxMute, index);
}

void XDanteDeviceProxy::XdeviceDanteReceiveChannelNameChanged(int index, const juce::String& name)
{
    // The check has to stand first: && then skips the array access for a bad index, which the cast
    // would otherwise turn into a subscript far outside m_rxNames.
    if (xcheckChannelUpdate(index, "XdeviceDanteReceiveChannelNameChanged")
        && storeChanged(m_rxNames[static_cast<size_t>(index)], name))
        XsendActionMessage(XProxyAction_DanteRxName, index);
}

void XDanteDeviceProxy::XdeviceDanteReceiveChannelConnectionChanged(int index, const juce::String& connection)
{
    // An empty connection name is stored like any other, so a change from a name to an empty
    // string is announced too.
    if (xcheckChannelUpdate(index, "XdeviceDanteReceiveChannelConnectionChanged")
        && storeChanged(m_rxConnections[static_cast<size_t>(index)], connection))
        XsendActionMessage(XProxyAction_DanteRxConnection, index);
}

void XDanteDeviceProxy::XdeviceDanteReceiveChannelInfoChanged(int index, std::uint32_t rate, bool muted)
{
    if (!xcheckChannelUpdate(index, "XdeviceDanteReceiveChannelInfoChanged"))
        return;
    const auto i = static_cast<size_t>(index);
    // Receive channels have a rate and a mute state but no enable flag, so at most two messages
    // follow here.
    if (storeChanged(m_rxRates[i], rate))
        XsendActionMessage(XProxyAction_DanteRxSamplingRate, index);
    if (storeChanged(m_rxMuted[i], muted))
        XsendActionMessage(XProxyAction_DanteRxMute, index);
}
