#pragma once
// Identity of an endpoint on the Dante audio network that belongs to neither device family of
// this system: what the Dante network reports about it (manufacturer and model identifiers,
// product texts, versions, rates and encodings, clocking, channel counts and up to two network
// interfaces). The device list saves it as a DEVICE_DANTE element.
#include "identity/XFamilyDeviceID.h"

#include <cstdint>
#include <optional>

/** Load, save, comparison and copy are XFamilyDeviceID's over the field table:
    - comparison is false for null and other families. The manufacturer and model IDs and the
      lists of available rates and encodings take no part; interfaces count up to their
      number;
    - a copy's flag concerns only the base part. The manufacturer and model IDs stay the
      target's own. */
class XDanteDeviceID : public XFamilyDeviceID<XDanteDeviceID>
{
public:
    using NumberList = juce::Array<unsigned long long, juce::DummyCriticalSection, 0>;
    /** Interfaces that have storage; a larger count is kept but only these two are used. */
    static constexpr int C_interfaceCount = 2;
    static constexpr const char* C_elementTag = "DEVICE_DANTE";

    XDanteDeviceID() = default;
    ~XDanteDeviceID() override = default;

    // ---- Getters ------------------------------------------------------------------------------
    std::uint64_t XgetDanteDeviceManufacturerID() const { return XidentityLoad(manufacturerID); }
    std::uint64_t XgetDanteDeviceModelID() const { return XidentityLoad(modelID); }
    juce::String XgetDanteDeviceVendor() const { return vendor; }
    juce::String XgetDanteDeviceProductType() const { return productType; }
    juce::String XgetDanteDeviceProductVersion() const { return productVersion; }
    juce::String XgetDanteDeviceModelName() const { return danteModelName; }
    juce::String XgetDanteDeviceSWVersion() const { return swVersion; }
    juce::String XgetDanteDeviceFWVersion() const { return fwVersion; }
    std::uint64_t XgetDanteDeviceSRate() const { return XidentityLoad(samplingRate); }
    /** Copies of the lists as they stand. */
    NumberList XgetDanteDeviceAvailableSRate() const { return ListField::value(availableRates); }
    std::uint64_t XgetDanteDeviceEnc() const { return XidentityLoad(encoding); }
    NumberList XgetDanteDeviceAvailabeEnc() const { return ListField::value(availableEncodings); }
    std::uint32_t XgetDanteDeviceCapability() const { return XidentityLoad(capability); }
    bool XgetDanteDeviceClockPreferredMaster() const { return XidentityLoad(preferredMaster); }
    int XgetDanteNumOfInterface() const { return XidentityLoad(numInterfaces); }
    int XgetDanteNumOfInput() const { return XidentityLoad(numInputs); }
    int XgetDanteNumOfOutput() const { return XidentityLoad(numOutputs); }

    // ---- Setters ------------------------------------------------------------------------------
    void XsetDanteDeviceManufacturerID(std::uint64_t id) { XidentityStore(manufacturerID, id); }
    void XsetDanteDeviceModelID(std::uint64_t id) { XidentityStore(modelID, id); }
    void XsetDanteDeviceVendor(const juce::String& text) { vendor = text; }
    /** From a byte field: at most 32 bytes are kept. */
    void XsetDanteDeviceVendor(const char* text) { vendor = xtextFromCString(text, 32); }
    void XsetDanteDeviceProductType(const juce::String& text) { productType = text; }
    void XsetDanteDeviceProductType(const char* text) { productType = xtextFromCString(text, 32); }
    void XsetDanteDeviceProductVersion(const juce::String& text) { productVersion = text; }
    void XsetDanteDeviceModelName(const juce::String& text) { danteModelName = text; }
    void XsetDanteDeviceModelName(const char* text) { danteModelName = xtextFromCString(text, 32); }
    void XsetDanteDeviceSWVersion(const juce::String& text) { swVersion = text; }
    void XsetDanteDeviceFWVersion(const juce::String& text) { fwVersion = text; }
    void XsetDanteDeviceSRate(std::uint64_t rate) { XidentityStore(samplingRate, rate); }
    void XsetDanteDeviceAvailableSRate(const NumberList& rates) { availableRates.set(rates); }
    void XsetDanteDeviceEnc(std::uint64_t enc) { XidentityStore(encoding, enc); }
    void XsetDanteDeviceAvailableEnc(const NumberList& encodings) { availableEncodings.set(encodings); }
    void XsetDanteDeviceCapability(std::uint32_t mask) { XidentityStore(capability, mask); }
    void XsetDanteDeviceClockPreferredMaster(bool on) { XidentityStore(preferredMaster, on); }
    void XsetDanteDeviceClockSlaveOnly(bool on) { XidentityStore(slaveOnly, on); }
    /** Stored unchanged, also above 2. */
    void XsetDanteNumOfInterface(int count) { XidentityStore(numInterfaces, count); }
    void XsetDanteNumOfInput(int count) { XidentityStore(numInputs, count); }
    void XsetDanteNumOfOutput(int count) { XidentityStore(numOutputs, count); }

    // ---- Per interface (index 0 or 1; any other is logged and refused) -----------------------
    /** Copies of the whole addresses; none for a bad index. */
    std::optional<XMacAddress> XgetDanteDeviceMac(int index) const;
    std::optional<XIPAddress> XgetDanteDeviceIP(int index) const;
    std::optional<XIPAddress> XgetDanteDeviceSubnetMask(int index) const;
    std::optional<XIPAddress> XgetDanteDeviceGateway(int index) const;
    std::optional<XIPAddress> XgetDanteDeviceDNS(int index) const;
    /** False for a bad index. */
    bool XgetDanteDeviceDHCP(int index) const;
    /** Copy 6 (MAC) or 4 bytes from the caller's buffer. */
    void XsetDanteDeviceMac(int index, const unsigned char* bytes);
    void XsetDanteDeviceIP(int index, const unsigned char* bytes);
    void XsetDanteDeviceSubnetMask(int index, const unsigned char* bytes);
    void XsetDanteDeviceGateway(int index, const unsigned char* bytes);
    void XsetDanteDeviceDNS(int index, const unsigned char* bytes);
    void XsetDanteDeviceDHCP(int index, bool enabled);

private:
    friend class XFamilyDeviceID<XDanteDeviceID>;
    using FieldTable = XIdentityFieldTable<XDanteDeviceID>;
    static const FieldTable& xfieldTable();
    /** Whether the index reaches an interface entry; logs the refusal with the operation's
        name when it does not. */
    static bool xcheckInterface(int index, const char* operation);

    using ListField = XNumberListField<unsigned long long>;
    struct Interface
    {
        XIdentityBytes<6> mac;
        XIdentityBytes<4> ip;
        XIdentityBytes<4> subnetMask;
        XIdentityBytes<4> gateway;
        XIdentityBytes<4> dns;
        bool dhcp = false;
    };

    /** Reads a byte group of an interface; none (logged) for a bad index. */
    template <size_t N>
    std::optional<std::array<unsigned char, N>> xinterfaceBytes(int index, XIdentityBytes<N> Interface::*group,
                                                                const char* operation) const
    {
        if (! xcheckInterface(index, operation))
            return std::nullopt;
        return (interfaces[index].*group).get();
    }

    std::uint64_t manufacturerID = 0;
    std::uint64_t modelID = 0;
    XIdentityText vendor;
    XIdentityText productType;
    XIdentityText productVersion;
    XIdentityText danteModelName;
    XIdentityText swVersion;
    XIdentityText fwVersion;
    std::uint64_t samplingRate = 0;
    ListField::Stored availableRates;
    std::uint64_t encoding = 0;
    ListField::Stored availableEncodings;
    std::uint32_t capability = 0;
    bool preferredMaster = false;
    bool slaveOnly = false;
    int numInputs = 0;
    int numOutputs = 0;
    int numInterfaces = 0;
    Interface interfaces[C_interfaceCount];
};
