#pragma once
// Identity of an RO232 adapter, a small network module that bridges a serial port to IP: the
// base identity plus the adapter's bridge target, its own port, serial settings and the
// version, ID and ID type it reports. The serial-gateway codec and service fill it from
// discovery replies and build configuration messages from it; the device list saves it as a
// DEVICE_RO232 element.
#include "identity/XFamilyDeviceID.h"
#include "identity/XIdentityTables.h"

#include <cstdint>
#include <mutex>

/** Save, comparison and copy are XFamilyDeviceID's over the field table: comparison is false
    for null and other families, then the base part and every adapter setting count; a copy
    takes the base part (the flag is its own) and, from an adapter, every adapter field. */
class XIP232DeviceID : public XFamilyDeviceID<XIP232DeviceID>,
                       public juce::ReferenceCountedObject,
                       public XIP232DeviceIDConstants
{
public:
    /** Length of the adapters' access code: six ASCII decimal digits, no terminating zero. */
    static constexpr int C_passwordLength = 6;
    static constexpr const char* C_elementTag = "DEVICE_RO232";

    /** Name and model name "VKS-410", DHCP off, mode 2, 115200 baud, comm param 3. */
    XIP232DeviceID();
    ~XIP232DeviceID() override = default;

    // ---- Virtual operations -------------------------------------------------------------------
    /** Reads the base attributes, then the adapter ones, and rebuilds the version and target
        texts; a missing adapter attribute loads as 0 (not as the construction default). False
        only when the base part fails. */
    bool XloadDeviceIDXMLAttribute(juce::XmlElement* element) override;
    /** The adapter's version text built from its version status ("2.1"), not the base
        version. */
    juce::String XgetDeviceVersion() const override { return versionText; }

    // ---- Adapter settings ---------------------------------------------------------------------
    std::uint8_t XgetVersionStatus() const { return XidentityLoad(versionStatus); }
    /** High four bits major, low four bits minor; rebuilds the version text. */
    void XsetVersionStatus(std::uint8_t status);
    XIPAddress XgetTargetIP() const { return targetIP.get(); }
    /** Copies 4 bytes and rebuilds the target IP text. */
    void XsetTargetIP(const unsigned char* bytes);
    /** Empty until a target IP is set or loaded. */
    juce::String XgetTargetIPString() const { return targetIPText; }
    std::uint16_t XgetTargetPort() const { return XidentityLoad(targetPort); }
    void XsetTargetPort(std::uint16_t port) { XidentityStore(targetPort, port); }
    std::uint16_t XgetDevicePort() const { return XidentityLoad(devicePort); }
    void XsetDevicePort(std::uint16_t port) { XidentityStore(devicePort, port); }
    std::uint8_t XgetMode() const { return XidentityLoad(mode); }
    void XsetMode(std::uint8_t value) { XidentityStore(mode, value); }
    std::uint32_t XgetBaudRate() const { return XidentityLoad(baudRate); }
    void XsetBaudRate(std::uint32_t rate) { XidentityStore(baudRate, rate); }
    /** Serial parameter code; configuration messages carry it in the top byte of the
        baud-rate word. */
    std::uint8_t XgetCommParam() const { return XidentityLoad(commParam); }
    void XsetCommParam(std::uint8_t param) { XidentityStore(commParam, param); }
    std::uint16_t XgetID() const { return XidentityLoad(adapterID); }
    void XsetID(std::uint16_t id) { XidentityStore(adapterID, id); }
    std::uint8_t XgetIDType() const { return XidentityLoad(idType); }
    void XsetIDType(std::uint8_t type) { XidentityStore(idType, type); }

    // ---- The adapters' access code ------------------------------------------------------------
    // Every adapter configuration message carries the code right after the adapter's MAC
    // address. It is a setting of the installation, not part of the program: the attribute
    // ACCESS_CODE of the element RO232_SETTINGS (a child of the document's root) in the file
    // "RO232Settings.xml" of the settings folder. It is read when the first configuration
    // message is built (XloadAdapterPasswordSetting), and it is never written to a log.

    /** Takes the code from its setting; false, and the code stays unset, unless the text is
        exactly six decimal digits. */
    static bool XsetAdapterPassword(const juce::String& code);
    /** Copies the six code bytes; false, and nothing copied, while no code is set. */
    static bool XgetAdapterPassword(unsigned char* code);
    static bool XhasAdapterPassword();
    /** Forgets the code. */
    static void XclearAdapterPassword();
    /** Reads the code from its settings file, as XsetAdapterPassword takes it; false (with a
        line naming the file) when the file or the attribute is missing, the file is refused by
        the checked parse of documents (XXMLUtility::XparseXMLFile: damaged, larger than 1 MiB,
        with a document type declaration), or the value is not six decimal digits. A code
        already set stays until a valid one is read. */
    static bool XloadAdapterPasswordSetting();

    static constexpr const char* C_passwordSettingFile = "RO232Settings.xml";
    static constexpr const char* C_passwordSettingTag = "RO232_SETTINGS";
    static constexpr const char* C_passwordSettingAttribute = "ACCESS_CODE";

private:
    friend class XFamilyDeviceID<XIP232DeviceID>;
    using FieldTable = XIdentityFieldTable<XIP232DeviceID>;
    static const FieldTable& xfieldTable();

    std::uint8_t versionStatus = 0;
    XIdentityText versionText;
    XIdentityText targetIPText;
    XIdentityBytes<4> targetIP;
    std::uint16_t targetPort = 0;
    std::uint16_t devicePort = 0;
    std::uint8_t mode = 2;
    std::uint32_t baudRate = 115200;
    std::uint8_t commParam = 3;
    std::uint16_t adapterID = 0;
    std::uint8_t idType = 0;

    /** The adapters' access code: six ASCII decimal digits, no terminating zero; valid only
        while C_passwordIsSet. Both are guarded by C_passwordLock. */
    static unsigned char C_password[C_passwordLength];
    static bool C_passwordIsSet;
    static std::mutex C_passwordLock;
};
