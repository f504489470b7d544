#pragma once
// The Dante side of a design device whose network-audio points stand for the channels of the
// physical device it is mapped to: the card-based devices and the older family's consoles
// share it. Transmit channels carry the labels of the network-audio outputs, receive channels
// those of the inputs; both are bounded by what the physical device reports
// (XBaseDevice::XdanteChannelCount), so a design with more points than the device has channels
// writes no channel the device does not hold.
#include "model/XConnectivityComponent.h"

class XPhysicalDevice;

namespace dante_channels
{
/** The network-audio points of one side of the component, in order. */
juce::Array<XIO*> XaudioPoints(const XConnectivityComponent& device, bool outputs);

/** A network-audio output may not be renamed to nothing nor to the label of another network-
    audio output: false with the message (texts 224, 225) when the label is refused, true
    when this check lets it through. */
bool XcheckOutputLabel(const XConnectivityComponent& device, const XComponent* renamed, const juce::String& label,
                       juce::String& message);

/** Mutes (or unmutes) one transmit channel per network-audio output, counted from 0. */
void XsetTransmitMute(const XConnectivityComponent& device, XPhysicalDevice& physical, bool muted);

/** Labels the transmit channels and names and subscribes the receive channels after the
    design's points; the channels no point takes are emptied (transmit) or cleared (receive).
    With keepUnlabelled a point without label takes its channel but keeps the channel's
    label (output) or name (input); the input is still subscribed or cleared. */
void XconfigureChannels(const XConnectivityComponent& device, XPhysicalDevice& physical, bool keepUnlabelled = false);

/** The channel names and labels of the physical device into the points' labels, each point
    by its Dante index; the counts are the device's input and output counts. */
void XreadNames(const XConnectivityComponent& device, XPhysicalDevice& physical, int& inputs, int& outputs);
} // namespace dante_channels
