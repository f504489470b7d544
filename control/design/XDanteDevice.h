#pragma once
// The devices of a project that are reached over Dante: a Dante endpoint of any maker, its form
// in the project's Dante connection view, and a device whose model is a Lua driver. Their
// receive channels are input points, their transmit channels output points and their Dante
// network interfaces network points, sized by what the physical device reports. A definition
// that names a control protocol (a described protocol or a Lua driver) makes the device
// controllable by its control address: the push then registers that protocol for the address.
#include "design/XBaseDevice.h"

#include "model/XListenerList.h"

#include <cstdint>

class XGenericParameterIDDescription;
class XLuaDeviceDriverDefinition;

/** A Dante endpoint; its panels, when its definition gives them, come from a template or from
    the Lua driver's document. */
class XDanteDevice : public XDravikBaseDevice
{
public:
    /** The nine known Dante makers: their manufacturer IDs and, row by row, their logos. */
    static const std::uint64_t C_danteKnownVendorID[9];
    static const char* const C_danteKnownVendorLogo[9];
    /** The network-view object of a Dante device. */
    static constexpr OrvaneObjectID C_networkViewGUIObjectID = 410007;
    /** The platform control panel and the panel display the design tool shows it in. */
    static constexpr OrvaneObjectID C_controlPanelObjectID = 130020;
    static constexpr OrvaneObjectID C_panelDisplayObjectID = 215000;
    /** A definition's protocol ID that names no protocol. */
    static constexpr int C_noControlProtocol = 9999999;
    static constexpr int C_driverTypeGeneric = 0;
    static constexpr int C_driverTypeLua = 1;
    static constexpr int C_firstLuaDriverID = 4000000;
    static constexpr int C_lastLuaDriverID = 5999999;

    /** The card-based base with the physical device; size 250 x 120. */
    explicit XDanteDevice(XPhysicalDevice* device);
    ~XDanteDevice() override = default;

    /** The logo of the first known maker with that manufacturer ID, else an empty text. */
    static juce::String XgetDanteVendorLogoImageName(std::uint64_t manufacturerID);

    /** The card-based initialisation, then the Dante counts offered as properties. */
    void XobjectInitialize() override;
    /** The card-based load, then the device attributes of the control protocol's parameter. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** "DANTE_DEVICE" around the card component's XML and the protocol's device attributes. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    OrvaneObjectID XgetNetworkViewGUIObjectID() override { return C_networkViewGUIObjectID; }
    /** The card-based push (Dante channels), then the registration of the control protocol
        or the start of the Lua driver for the control text, whatever it holds: the service
        it is handed to reaches the device by it or refuses it with its message. */
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;
    /** Network points for the interfaces (the physical device's count when negative), Dante
        inputs and outputs, through a new custom master card. */
    virtual bool XsetNumOfDanteInputOutput(int interfaces, int inputs, int outputs);

    /** The panels of the definition's template or of the Lua driver's document; true when
        at least one was created (the last one is the last child). */
    bool XcreateDefaultChild() override;
    /** An unmappable Dante device always counts as online. */
    bool XisOnline() override;
    /** Made on the first call that finds a protocol with device descriptions; owned. */
    XDeviceGenericParameterID* XgetGenericControlDeviceParameter() override;
    const juce::OwnedArray<XGenericParameterIDDescription>* XgetGenericControlDeviceParamDescription() override;
    /** A panel display per platform control panel, in display order. */
    bool XcreateObjectControlPanel(XBaseObject* parent, juce::Array<XBaseObject*>& panels, juce::StringArray& names) override;
    /** The vendor the attached Dante device reports; "Unknown" without one. */
    juce::String XgetDeviceVendor() override;
    /** The points follow the reported counts; the document hears of it. */
    void XdeviceDanteNumberIOChangedHandler(int inputs, int outputs) override;

    /** Input point labels from the names (within the point count and 128). */
    void XsetInputLabelNames(const juce::StringArray& names);
    /** Output point labels: the label when not empty, else the name. */
    void XsetOutputLabelNames(const juce::StringArray& names, const juce::StringArray& labels);

    /** The protocol's definition as the device's definition names it, or null. */
    const XObjectDefinition* XgetControlProtocolDefinition() const;
    /** The Lua driver the device's definition names, or null. */
    XLuaDeviceDriverDefinition* XgetControlLuaDriverDefinition() const;

protected:
    const char* xdeviceElementName() const override { return "DANTE_DEVICE"; }
    /** Sets the master card to the counts per card availability kind (12 each). */
    bool xapplyDanteCounts(const int* inputs, const int* outputs);

private:
    bool xcreateTemplatePanels(const juce::String& templateName);
    bool xcreateLuaDriverPanels(int driverID);
    /** A platform control panel loaded from the element and added; null (logged) on failure. */
    XBaseObject* xaddPanel(const juce::XmlElement& element);
};

/** What a Dante connection view hears of a device's channels. */
enum OrvaneDanteConnectionChangeType : int
{
    OrvaneDanteConnectionChangeType_RxName = 0,
    OrvaneDanteConnectionChangeType_RxMute = 1,
    OrvaneDanteConnectionChangeType_RxSampling = 2,
    OrvaneDanteConnectionChangeType_RxConnection = 3,
    OrvaneDanteConnectionChangeType_RxNameConfirmed = 4,
    OrvaneDanteConnectionChangeType_RxMuteConfirmed = 5,
    OrvaneDanteConnectionChangeType_RxConnectionConfirmed = 6,
    OrvaneDanteConnectionChangeType_TxName = 7,
    OrvaneDanteConnectionChangeType_TxLabel = 8,
    OrvaneDanteConnectionChangeType_TxMute = 9,
    OrvaneDanteConnectionChangeType_TxSampling = 10,
    OrvaneDanteConnectionChangeType_TxEnable = 11,
    OrvaneDanteConnectionChangeType_TxNameConfirmed = 12,
    OrvaneDanteConnectionChangeType_TxLabelConfirmed = 13,
    OrvaneDanteConnectionChangeType_TxMuteConfirmed = 14,
    OrvaneDanteConnectionChangeType_TxEnableConfirmed = 15
};

class XDanteConnectionListener
{
public:
    virtual ~XDanteConnectionListener() = default;
    /** A receive channel (an input point) of the device changed. */
    virtual void XdanteConnectionInputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice* device,
                                                      int channel) = 0;
    /** A transmit channel (an output point) changed. */
    virtual void XdanteConnectionOutputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice* device,
                                                       int channel) = 0;
};

class XDanteDetailListener
{
public:
    virtual ~XDanteDetailListener() = default;
    /** Clocking, interfaces, rates or the like of the device changed. */
    virtual void XdanteDetailChangedHandler() = 0;
};

/** A Dante device as the connection view shows it: its points carry the connection names of
    the channels, and every channel change of its physical device reaches the view. */
class XDanteConnectionDetailDevice : public XDanteDevice
{
public:
    explicit XDanteConnectionDetailDevice(XPhysicalDevice* device);
    ~XDanteConnectionDetailDevice() override = default;

    /** The Dante device's initialisation; not editable. */
    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** Only Dante detail points: inputs and outputs. */
    bool XsetNumOfDanteInputOutput(int interfaces, int inputs, int outputs) override;

    void XaddDanteConnectionListener(XDanteConnectionListener* listener) { m_connectionListeners.add(listener); }
    void XremoveDanteConnectionListener(XDanteConnectionListener* listener) { m_connectionListeners.remove(listener); }
    void XaddDanteDetailListener(XDanteDetailListener* listener) { m_detailListeners.add(listener); }
    void XremoveDanteDetailListener(XDanteDetailListener* listener) { m_detailListeners.remove(listener); }

    const juce::String& XgetDanteDeviceNameDescription() const { return m_nameDescription; }
    void XsetDanteDeviceNameDescription(const juce::String& description) { m_nameDescription = description; }
    /** A Dante module inside an older-family device: attached, with a Dante proxy, and its own
        proxy not one of the platform family. */
    bool XisPellanorBasedDenteDevice(XPhysicalDevice*& device) const;

    void XclearAllConnectionName();
    void XclearInputConnectionName(int channel);
    void XclearOutputConnectionName(int channel);
    void XaddInputConnectionName(int channel, const juce::String& name);
    void XaddOutputConnectionName(int channel, const juce::String& name);

    // ---- Passed to the attached Dante device; nothing without one ---------------------------
    void XenableDanteIfstatPeriodicQuery(bool enable);
    void XcleanupAndDisconnectDevice();
    void XsendDeviceSoftReset();
    void XsendDeviceIdentify();
    void XsendDeviceIfstatQuery();
    void XsendDeviceIfstatClearError();
    void XconfigDeviceClockingPerferredMaster(bool on);
    void XconfigDeviceClockingSlaveOnly(bool on);
    void XconfigDeviceSamplingRate(std::uint64_t rate);
    void XconfigDeviceEncodingFormat(std::uint64_t encoding);
    void XconfigDeviceInterfaceDynamic(int interface);
    void XconfigDeviceInterfaceStatic(int interface, int ip, int mask, int gateway, int dns);
    void XconfigDeviceUnicastPerformance(std::uint64_t latency, std::uint64_t fpp);
    void XconfigConnectDeviceReceiveChannel(std::uint32_t channel, const juce::String& source, const juce::String& sourceDevice);
    void XconfigClearDeviceReceiveChannel(std::uint32_t channel);
    void XconfigSetDeviceReceiveChannelName(std::uint32_t channel, const juce::String& name);
    void XconfigSetDeviceTransmitChannelLabel(std::uint32_t channel, const juce::String& label);
    void XconfigSetDeviceReceiveChannelMute(std::uint32_t channel, bool mute);
    void XconfigSetDeviceTransmitChannelMute(std::uint32_t channel, bool mute);
    void XconfigSetDeviceTransmitChannelEnable(std::uint32_t channel, bool enable);
    void XconfigSetDeviceName(const juce::String& name);

    // ---- The physical device's reports, passed to the listeners --------------------------------
    void XdeviceDanteIdentityChangedHandler(const juce::String& name, const juce::String& vendor,
                                            const juce::String& model) override;
    void XdeviceDanteDeviceDetailChangedHandler() override;
    void XdeviceDanteTransmitNameChanged(bool confirmed, int channel, const juce::String& name) override;
    void XdeviceDanteTransmitLabelChanged(bool confirmed, int channel, const juce::String& label) override;
    void XdeviceDanteTransmitEnabledChanged(bool confirmed, int channel, bool enabled) override;
    void XdeviceDanteTransmitMuteChanged(bool confirmed, int channel, bool mute) override;
    void XdeviceDanteTransmitSamplingChanged(int channel, int rate) override;
    void XdeviceDanteReceiveNameChanged(bool confirmed, int channel, const juce::String& name) override;
    void XdeviceDanteReceiveMuteChanged(bool confirmed, int channel, bool mute) override;
    void XdeviceDanteReceiveConnectionChanged(bool confirmed, int channel, const juce::String& connection) override;
    void XdeviceDanteReceiveSamplingChanged(int channel, int rate) override;

private:
    /** The attached device when it has a Dante part, else null. */
    XPhysicalDevice* xdanteDevice() const;
    /** The connection-detail point of a side at the channel, or null. */
    XIO* xdetailPoint(bool input, int channel) const;
    void xtellInput(OrvaneDanteConnectionChangeType change, int channel);
    void xtellOutput(OrvaneDanteConnectionChangeType change, int channel);

    XListenerList<XDanteConnectionListener> m_connectionListeners;
    XListenerList<XDanteDetailListener> m_detailListeners;
    juce::String m_nameDescription;
};

/** A device whose model is a Lua driver; it keeps the driver's identity so that a project
    opened without the driver can name it, and a custom driver installed under another ID is
    found again by its signature. */
class XDanteLuaDevice : public XDanteDevice
{
public:
    /** Official drivers up to this ID; custom drivers above it. */
    static constexpr int C_lastOfficialDriverID = 4499999;

    using XDanteDevice::XDanteDevice;
    ~XDanteLuaDevice() override = default;

    /** The Dante device's attributes, then the driver identity (missing ones empty). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The Dante device's attributes, then the driver identity: refreshed from the driver
        when it is installed, else the identity loaded (the signature only when not empty);
        the signature only for a custom driver. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The new ID and definition, and the panels' Lua-bound elements follow it. */
    void XreMapObjectID(OrvaneObjectID id) override;
    /** The definition's audio and network counts into the master card, then the card rebuild. */
    bool XreConstructIOPointsFromDefinition() override;

    /** Whether the driver is installed (a custom one found by its signature, perhaps under
        another ID: remap then says so); false with the missing-driver text otherwise. */
    bool XcheckAndValidateCustomLuaDriver(int& foundID, bool& remap, juce::String& message);

    const juce::String& XgetDriverManufacturer() const { return m_manufacturer; }
    const juce::String& XgetDriverDescription() const { return m_description; }
    const juce::String& XgetDriverAuthor() const { return m_author; }
    const juce::String& XgetDriverCreateDate() const { return m_createDate; }
    const juce::String& XgetDriverSignature() const { return m_signature; }

private:
    /** The four identity lines of the missing-driver texts. */
    juce::String xdriverIdentityLines() const;

    juce::String m_manufacturer;
    juce::String m_description;
    juce::String m_author;
    juce::String m_createDate;
    juce::String m_signature;
};
