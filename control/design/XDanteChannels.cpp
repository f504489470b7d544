#include "design/XDanteChannels.h"

#include "design/XBaseDevice.h"
#include "foundation/XLiteral.h"
#include "registry/XPhysicalDevice.h"

namespace
{
/** A point's Dante channel (DANTE_IDX) where the diagram's point says it. */
int danteIndex(const XIO* point)
{
    const auto* audio = dynamic_cast<const XDeviceNetworkAudioPoint*>(point);
    return audio != nullptr ? audio->XgetPointDanteIndex() : 0;
}
} // namespace

namespace dante_channels
{
juce::Array<XIO*> XaudioPoints(const XConnectivityComponent& device, bool outputs)
{
    juce::Array<XIO*> points;
    const int count = outputs ? device.XgetNumberOfOutputConnection() : device.XgetNumberOfInputConnection();
    for (int i = 0; i < count; ++i)
        if (XIO* point = outputs ? device.XgetOutputPoint(i) : device.XgetInputPoint(i);
            point != nullptr && point->XisDanteNetworkAudioPoint())
            points.add(point);
    return points;
}

bool XcheckOutputLabel(const XConnectivityComponent& device, const XComponent* renamed, const juce::String& label,
                       juce::String& message)
{
    const juce::Array<XIO*> outputs = XaudioPoints(device, true);
    const auto* point = dynamic_cast<const XIO*>(renamed);
    if (point == nullptr || ! outputs.contains(const_cast<XIO*>(point)))
        return true;

    if (label.isEmpty())
    {
        message = XLiteral::XgetString(static_cast<XLiteralID>(224));
        return false;
    }
    for (XIO* other : outputs)
        if (other != point && other->XgetPointLabel() == label)
        {
            message = XLiteral::XgetString(static_cast<XLiteralID>(225)) + label;
            return false;
        }
    return true;
}

void XsetTransmitMute(const XConnectivityComponent& device, XPhysicalDevice& physical, bool muted)
{
    std::uint32_t channel = 0;
    for (int i = 0; i < XaudioPoints(device, true).size(); ++i)
        physical.XconfigSetDeviceTransmitChannelMute(channel++, muted);
}

void XconfigureChannels(const XConnectivityComponent& device, XPhysicalDevice& physical, bool keepUnlabelled)
{
    // Transmit channels carry the labels of the network-audio outputs, in order.
    const int transmitCount = XBaseDevice::XdanteChannelCount(physical, true);
    const juce::String* transmitNames = physical.XgetDanteTransmitChannelNames();
    int channel = 0;
    for (XIO* point : XaudioPoints(device, true))
    {
        if (channel >= transmitCount)
            break;
        const bool unlabelled = keepUnlabelled && point->XgetPointLabel().isEmpty();
        if (! unlabelled && point->XgetPointLabel() != transmitNames[channel])
            physical.XconfigSetDeviceTransmitChannelLabel(static_cast<std::uint32_t>(channel), point->XgetPointLabel());
        ++channel;
    }
    for (; channel < transmitCount; ++channel)
        physical.XconfigSetDeviceTransmitChannelLabel(static_cast<std::uint32_t>(channel), juce::String());

    // Receive channels take the input labels and subscribe to what the diagram links them to.
    const int receiveCount = XBaseDevice::XdanteChannelCount(physical, false);
    const juce::String* receiveNames = physical.XgetDanteReceiveChannelNames();
    channel = 0;
    for (XIO* point : XaudioPoints(device, false))
    {
        if (channel >= receiveCount)
            break;
        const auto index = static_cast<std::uint32_t>(channel);
        const bool unlabelled = keepUnlabelled && point->XgetPointLabel().isEmpty();
        if (! unlabelled && point->XgetPointLabel() != receiveNames[channel])
            physical.XconfigSetDeviceReceiveChannelName(index, point->XgetPointLabel());

        juce::String sourceDevice, sourceLabel;
        if (const auto* audio = dynamic_cast<const XDeviceNetworkAudioPoint*>(point))
            audio->XgetConnectedDanteSourceInfo(sourceDevice, sourceLabel);
        if (sourceDevice.isNotEmpty())
            physical.XconfigConnectDeviceReceiveChannel(index, sourceDevice, sourceLabel);
        else
            physical.XconfigClearDeviceReceiveChannel(index);
        ++channel;
    }
    for (; channel < receiveCount; ++channel)
        physical.XconfigClearDeviceReceiveChannel(static_cast<std::uint32_t>(channel));
}

void XreadNames(const XConnectivityComponent& device, XPhysicalDevice& physical, int& inputs, int& outputs)
{
    inputs = physical.XgetDanteNumOfInput();
    if (const juce::String* names = physical.XgetDanteReceiveChannelNames())
    {
        const int count = XBaseDevice::XdanteChannelCount(physical, false);
        for (XIO* point : XaudioPoints(device, false))
            if (const int index = danteIndex(point); index >= 0 && index < count)
                point->XsetPointLabel(names[index]);
    }

    outputs = physical.XgetDanteNumOfOutput();
    const juce::String* names = physical.XgetDanteTransmitChannelNames();
    const juce::String* labels = physical.XgetDanteTransmitChannelLabels();
    if (names != nullptr && labels != nullptr)
    {
        const int count = XBaseDevice::XdanteChannelCount(physical, true);
        for (XIO* point : XaudioPoints(device, true))
            if (const int index = danteIndex(point); index >= 0 && index < count)
                point->XsetPointLabel(labels[index].isNotEmpty() ? labels[index] : names[index]);
    }
}
} // namespace dante_channels
