#pragma once
// A Dante physical device without proxy that the design device tests hand the Dante channels
// they need and that records the configuration it is sent, and a network-audio point of the
// diagram whose Dante source the test names.
#include "design/XDeviceHosts.h"
#include "model/XIO.h"
#include "registry/XDantePhysicalDevice.h"

#include <array>
#include <string>
#include <vector>

namespace dravik::test
{
/** A Dante physical device without proxy that reports the channels a test gives it and records
    the configuration it is sent. */
class XRecordingDantePhysicalDevice : public XDantePhysicalDevice
{
public:
    XRecordingDantePhysicalDevice() : XDantePhysicalDevice(nullptr) {}

    int XgetDanteNumOfInterface() const override { return interfaces; }
    int XgetDanteNumOfInput() const override { return inputs; }
    int XgetDanteNumOfOutput() const override { return outputs; }
    const juce::String* XgetDanteTransmitChannelNames() const override { return txNames.data(); }
    const juce::String* XgetDanteTransmitChannelLabels() const override { return txLabels.data(); }
    const juce::String* XgetDanteReceiveChannelNames() const override { return rxNames.data(); }
    void XconfigSetDeviceTransmitChannelMute(std::uint32_t channel, bool mute) override
    {
        calls.push_back("mute " + std::to_string(channel) + (mute ? " on" : " off"));
    }
    void XconfigSetDeviceTransmitChannelLabel(std::uint32_t channel, const juce::String& label) override
    {
        calls.push_back("tx " + std::to_string(channel) + " '" + label.toStdString() + "'");
    }
    void XconfigSetDeviceReceiveChannelName(std::uint32_t channel, const juce::String& name) override
    {
        calls.push_back("rx " + std::to_string(channel) + " '" + name.toStdString() + "'");
    }
    void XconfigConnectDeviceReceiveChannel(std::uint32_t channel, const juce::String& device, const juce::String& label) override
    {
        calls.push_back("connect " + std::to_string(channel) + " " + device.toStdString() + "/" + label.toStdString());
    }
    void XconfigClearDeviceReceiveChannel(std::uint32_t channel) override { calls.push_back("clear " + std::to_string(channel)); }

    int interfaces = 0, inputs = 0, outputs = 0;
    std::array<juce::String, XDanteDeviceProxy::C_maxChannels> txNames, txLabels, rxNames;
    std::vector<std::string> calls;
};

/** A network-audio point of the diagram with a source the test names. */
class XTestNetworkAudioIO : public XIO, public XDeviceNetworkAudioPoint
{
public:
    XTestNetworkAudioIO(const juce::String& label, int index, const juce::String& sourceDevice = {},
                        const juce::String& sourceLabel = {})
        : m_index(index), m_sourceDevice(sourceDevice), m_sourceLabel(sourceLabel)
    {
        XsetPointLabel(label);
    }
    bool XisDanteNetworkAudioPoint() const override { return true; }
    int XgetPointDanteIndex() const override { return m_index; }
    void XgetConnectedDanteSourceInfo(juce::String& device, juce::String& label) const override
    {
        device = m_sourceDevice;
        label = m_sourceLabel;
    }

private:
    int m_index;
    juce::String m_sourceDevice, m_sourceLabel;
};
} // namespace dravik::test
