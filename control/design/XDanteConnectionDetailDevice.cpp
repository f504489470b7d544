#include "design/XDanteDevice.h"

#include "foundation/XLogger.h"
#include "proxies/XDravikDeviceProxy.h"
#include "registry/XDantePhysicalDevice.h"

XDanteConnectionDetailDevice::XDanteConnectionDetailDevice(XPhysicalDevice* device) : XDanteDevice(device)
{
    XsetComponentSize(250, 120);
}

void XDanteConnectionDetailDevice::XobjectInitialize()
{
    m_nameDescription.clear();
    XDanteDevice::XobjectInitialize();
    xsetNonEditable(true);
}

void XDanteConnectionDetailDevice::XobjectClone(XBaseObject* target, bool flag)
{
    XDravikBaseDevice::XobjectClone(target, flag);
    auto* copy = dynamic_cast<XDanteConnectionDetailDevice*>(target);
    if (copy == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailDevice::XobjectClone: Invalid object type!");
        return;
    }
    copy->m_nameDescription = m_nameDescription;
}

bool XDanteConnectionDetailDevice::XsetNumOfDanteInputOutput(int, int inputs, int outputs)
{
    int inputCounts[XDeviceIOCard::C_cardTypeCount] {};
    int outputCounts[XDeviceIOCard::C_cardTypeCount] {};
    inputCounts[OrvaneIOCardAvailableType_DanteDetail] = inputs;
    outputCounts[OrvaneIOCardAvailableType_DanteDetail] = outputs;
    return xapplyDanteCounts(inputCounts, outputCounts);
}

// ---- The attached device ------------------------------------------------------------------------

XPhysicalDevice* XDanteConnectionDetailDevice::xdanteDevice() const
{
    return XhasDanteProxy() ? XgetMappedPhysicalDevice() : nullptr;
}

bool XDanteConnectionDetailDevice::XisPellanorBasedDenteDevice(XPhysicalDevice*& device) const
{
    device = nullptr;
    XPhysicalDevice* attached = XgetMappedPhysicalDevice();
    if (attached == nullptr || ! attached->XhasDanteProxy()
        || dynamic_cast<XDravikDeviceProxy*>(attached->XgetDeviceProxy()) != nullptr)
        return false;
    device = attached;
    return true;
}

#define DETAIL_PASS(name, params, args)                                                                                \
    void XDanteConnectionDetailDevice::name params                                                                    \
    {                                                                                                                  \
        if (XPhysicalDevice* device = xdanteDevice())                                                                  \
            device->name args;                                                                                         \
    }

DETAIL_PASS(XenableDanteIfstatPeriodicQuery, (bool enable), (enable))
DETAIL_PASS(XcleanupAndDisconnectDevice, (), ())
DETAIL_PASS(XsendDeviceSoftReset, (), ())
DETAIL_PASS(XsendDeviceIdentify, (), ())
DETAIL_PASS(XsendDeviceIfstatQuery, (), ())
DETAIL_PASS(XsendDeviceIfstatClearError, (), ())
DETAIL_PASS(XconfigDeviceClockingPerferredMaster, (bool on), (on))
DETAIL_PASS(XconfigDeviceClockingSlaveOnly, (bool on), (on))
DETAIL_PASS(XconfigDeviceSamplingRate, (std::uint64_t rate), (rate))
DETAIL_PASS(XconfigDeviceEncodingFormat, (std::uint64_t encoding), (encoding))
DETAIL_PASS(XconfigDeviceInterfaceDynamic, (int interface), (interface))
DETAIL_PASS(XconfigDeviceInterfaceStatic, (int interface, int ip, int mask, int gateway, int dns),
            (interface, ip, mask, gateway, dns))
DETAIL_PASS(XconfigDeviceUnicastPerformance, (std::uint64_t latency, std::uint64_t fpp), (latency, fpp))
DETAIL_PASS(XconfigConnectDeviceReceiveChannel,
            (std::uint32_t channel, const juce::String& source, const juce::String& sourceDevice),
            (channel, source, sourceDevice))
DETAIL_PASS(XconfigClearDeviceReceiveChannel, (std::uint32_t channel), (channel))
DETAIL_PASS(XconfigSetDeviceReceiveChannelName, (std::uint32_t channel, const juce::String& name), (channel, name))
DETAIL_PASS(XconfigSetDeviceTransmitChannelLabel, (std::uint32_t channel, const juce::String& label), (channel, label))
DETAIL_PASS(XconfigSetDeviceReceiveChannelMute, (std::uint32_t channel, bool mute), (channel, mute))
DETAIL_PASS(XconfigSetDeviceTransmitChannelMute, (std::uint32_t channel, bool mute), (channel, mute))
DETAIL_PASS(XconfigSetDeviceTransmitChannelEnable, (std::uint32_t channel, bool enable), (channel, enable))
DETAIL_PASS(XconfigSetDeviceName, (const juce::String& name), (name))

#undef DETAIL_PASS

// ---- Connection names --------------------------------------------------------------------------

XIO* XDanteConnectionDetailDevice::xdetailPoint(bool input, int channel) const
{
    const int count = input ? XgetNumberOfInputConnection() : XgetNumberOfOutputConnection();
    if (channel < 0 || channel >= count)
        return nullptr;
    XIO* point = input ? XgetInputPoint(channel) : XgetOutputPoint(channel);
    return dynamic_cast<XDeviceDanteDetailPoint*>(point) != nullptr ? point : nullptr;
}

void XDanteConnectionDetailDevice::XclearAllConnectionName()
{
    for (int channel = 0; channel < XgetNumberOfInputConnection(); ++channel)
        XclearInputConnectionName(channel);
    for (int channel = 0; channel < XgetNumberOfOutputConnection(); ++channel)
        XclearOutputConnectionName(channel);
}

void XDanteConnectionDetailDevice::XclearInputConnectionName(int channel)
{
    if (auto* point = dynamic_cast<XDeviceDanteDetailPoint*>(xdetailPoint(true, channel)))
        point->XclearConnectionName();
}

void XDanteConnectionDetailDevice::XclearOutputConnectionName(int channel)
{
    if (auto* point = dynamic_cast<XDeviceDanteDetailPoint*>(xdetailPoint(false, channel)))
        point->XclearConnectionName();
}

void XDanteConnectionDetailDevice::XaddInputConnectionName(int channel, const juce::String& name)
{
    if (auto* point = dynamic_cast<XDeviceDanteDetailPoint*>(xdetailPoint(true, channel)))
        point->XaddConnectionName(name);
}

void XDanteConnectionDetailDevice::XaddOutputConnectionName(int channel, const juce::String& name)
{
    if (auto* point = dynamic_cast<XDeviceDanteDetailPoint*>(xdetailPoint(false, channel)))
        point->XaddConnectionName(name);
}

// ---- The physical device's reports --------------------------------------------------------------
// The values themselves are not passed on: the listeners read them from the device.

void XDanteConnectionDetailDevice::xtellInput(OrvaneDanteConnectionChangeType change, int channel)
{
    m_connectionListeners.call([&](XDanteConnectionListener& listener) {
        listener.XdanteConnectionInputModifiedHandler(change, this, channel);
    });
}

void XDanteConnectionDetailDevice::xtellOutput(OrvaneDanteConnectionChangeType change, int channel)
{
    m_connectionListeners.call([&](XDanteConnectionListener& listener) {
        listener.XdanteConnectionOutputModifiedHandler(change, this, channel);
    });
}

void XDanteConnectionDetailDevice::XdeviceDanteReceiveNameChanged(bool confirmed, int channel, const juce::String&)
{
    xtellInput(confirmed ? OrvaneDanteConnectionChangeType_RxNameConfirmed : OrvaneDanteConnectionChangeType_RxName, channel);
    XinvokeDataModelUpdatedCallback();
}

void XDanteConnectionDetailDevice::XdeviceDanteReceiveMuteChanged(bool confirmed, int channel, bool)
{
    xtellInput(confirmed ? OrvaneDanteConnectionChangeType_RxMuteConfirmed : OrvaneDanteConnectionChangeType_RxMute, channel);
}

void XDanteConnectionDetailDevice::XdeviceDanteReceiveConnectionChanged(bool confirmed, int channel, const juce::String&)
{
    xtellInput(confirmed ? OrvaneDanteConnectionChangeType_RxConnectionConfirmed : OrvaneDanteConnectionChangeType_RxConnection,
               channel);
}

void XDanteConnectionDetailDevice::XdeviceDanteReceiveSamplingChanged(int channel, int)
{
    xtellInput(OrvaneDanteConnectionChangeType_RxSampling, channel);
}

void XDanteConnectionDetailDevice::XdeviceDanteTransmitNameChanged(bool confirmed, int channel, const juce::String&)
{
    xtellOutput(confirmed ? OrvaneDanteConnectionChangeType_TxNameConfirmed : OrvaneDanteConnectionChangeType_TxName, channel);
    XinvokeDataModelUpdatedCallback();
}

void XDanteConnectionDetailDevice::XdeviceDanteTransmitLabelChanged(bool confirmed, int channel, const juce::String&)
{
    xtellOutput(confirmed ? OrvaneDanteConnectionChangeType_TxLabelConfirmed : OrvaneDanteConnectionChangeType_TxLabel, channel);
    XinvokeDataModelUpdatedCallback();
}

void XDanteConnectionDetailDevice::XdeviceDanteTransmitMuteChanged(bool confirmed, int channel, bool)
{
    xtellOutput(confirmed ? OrvaneDanteConnectionChangeType_TxMuteConfirmed : OrvaneDanteConnectionChangeType_TxMute, channel);
    XinvokeDataModelUpdatedCallback();
}

void XDanteConnectionDetailDevice::XdeviceDanteTransmitEnabledChanged(bool confirmed, int channel, bool)
{
    xtellOutput(confirmed ? OrvaneDanteConnectionChangeType_TxEnableConfirmed : OrvaneDanteConnectionChangeType_TxEnable,
                channel);
}

void XDanteConnectionDetailDevice::XdeviceDanteTransmitSamplingChanged(int channel, int)
{
    xtellOutput(OrvaneDanteConnectionChangeType_TxSampling, channel);
}

void XDanteConnectionDetailDevice::XdeviceDanteDeviceDetailChangedHandler()
{
    m_detailListeners.call([](XDanteDetailListener& listener) { listener.XdanteDetailChangedHandler(); });
}

void XDanteConnectionDetailDevice::XdeviceDanteIdentityChangedHandler(const juce::String& name, const juce::String& vendor,
                                                                     const juce::String& model)
{
    XDanteDevice::XdeviceDanteIdentityChangedHandler(name, vendor, model);
    XsetName(name);
    XinvokeDataModelUpdatedCallback();
}
