#include "project/XDanteConnectionDetailContainer.h"

#include "project/XSystemIO.h"

#include "design/XBaseDevice.h"

#include "registry/XPhysicalDevice.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

/** A device of the view with the Dante data of its physical device. */
struct XDanteConnectionDetailContainer::Dante
{
    explicit Dante(XBaseDevice* device) : device(device), component(dynamic_cast<XConnectivityComponent*>(device))
    {
        const XPhysicalDevice* physical = device != nullptr ? device->XgetMappedPhysicalDevice() : nullptr;

        if (physical == nullptr || component == nullptr)
            return;

        name = physical->XgetDanteDeviceName();
        const auto* names = physical->XgetDanteTransmitChannelNames();
        const auto* labels = physical->XgetDanteTransmitChannelLabels();
        const auto* connections = physical->XgetDanteReceiveConnectionNames();

        // A count the name lists do not cover counts no further than the lists go.
        for (int k = 0; names != nullptr && labels != nullptr && k < physical->XgetDanteNumOfOutput(); ++k)
        {
            transmitNames.add(names[k]);
            transmitLabels.add(labels[k]);
        }

        for (int j = 0; connections != nullptr && j < physical->XgetDanteNumOfInput(); ++j)
            receiveConnections.add(connections[j]);
    }

    unsigned short id() const { return component->XgetComponentID(); }

    XSystemDanteConnectionDetailIO* input(int j) const
    {
        return j < receiveConnections.size() ? dynamic_cast<XSystemDanteConnectionDetailIO*>(component->XgetInputPoint(j)) : nullptr;
    }

    XSystemDanteConnectionDetailIO* output(int k) const
    {
        return k < transmitNames.size() ? dynamic_cast<XSystemDanteConnectionDetailIO*>(component->XgetOutputPoint(k)) : nullptr;
    }

    /** Whether "channel@device" names output k of this device. */
    bool isNamedBy(const juce::String& deviceName, const juce::String& channelName, int k) const
    {
        return deviceName.isNotEmpty() && deviceName == name && (transmitNames[k] == channelName || transmitLabels[k] == channelName);
    }

    XBaseDevice* device;
    XConnectivityComponent* component;
    juce::String name;
    juce::StringArray transmitNames;
    juce::StringArray transmitLabels;
    juce::StringArray receiveConnections;
};

namespace
{
void split(const juce::String& connection, juce::String& device, juce::String& channel)
{
    XUtility::XbreakDanteConnectionName(connection, device, channel);
}

void markModified(XIO* a, XIO* b)
{
    for (auto* point : { a, b })
        if (point != nullptr)
            point->XpropagateParentModifiedState(true);
}
} // namespace

juce::Array<XBaseDevice*> XDanteConnectionDetailContainer::xdevices() const
{
    juce::Array<XBaseDevice*> devices;

    for (auto* child : XgetAllChildrenArray())
        if (auto* device = dynamic_cast<XDanteConnectionDetailDevice*>(child))
            devices.add(device);

    return devices;
}

void XDanteConnectionDetailContainer::XobjectInitialize()
{
    XNamedContainer::XobjectInitialize();
    xsetNonEditable(true);
}

void XDanteConnectionDetailContainer::XaddChild(XBaseObject* child)
{
    XNamedContainer::XaddChild(child);

    // Only a connection-detail device takes part in the view; any other child is only held.
    auto* device = dynamic_cast<XDanteConnectionDetailDevice*>(child);

    if (device == nullptr)
        return;

    device->XaddDanteConnectionListener(this);
    // The counts the device reports; only as many channels as its name lists cover are linked.
    XLogger::Xlog(XLOG_ERROR, "Adding Device :" + device->XgetDanteDeviceName() + " numIn:" + juce::String(device->XgetDanteNumOfInput())
                                  + " numOut:" + juce::String(device->XgetDanteNumOfOutput()));
    XreConstructDanteIOConnection(device);
}

void XDanteConnectionDetailContainer::XremoveChild(XBaseObject* child)
{
    // Before the removal, which may delete the device.
    if (auto* detail = dynamic_cast<XDanteConnectionDetailDevice*>(child))
        detail->XremoveDanteConnectionListener(this);
    XNamedContainer::XremoveChild(child);
}

void XDanteConnectionDetailContainer::xlink(const Dante& from, int output, const Dante& to, int input, bool onlyNew)
{
    auto* source = from.output(output);
    auto* destination = to.input(input);

    if (source == nullptr || (onlyNew && source->XcheckLinkAlreadyExists(from.id(), output, to.id(), input)))
        return;

    if (source->XcreateNewOutputLink(from.id(), output, to.id(), input) != nullptr)
        markModified(destination, source);
}

void XDanteConnectionDetailContainer::XreConstructDanteIOConnection(XBaseDevice* device)
{
    if (device == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailContainer::XreConstructDanteIOConnection: Invalid object type passed in!");
        return;
    }

    const Dante self(device);

    for (int j = 0; j < self.receiveConnections.size(); ++j)
        if (auto* point = self.input(j))
            point->XaddConnectionName(self.receiveConnections[j]);

    for (auto* otherDevice : xdevices())
    {
        if (otherDevice == device)
            continue;

        const Dante other(otherDevice);
        juce::String deviceName, channelName;

        for (int j = 0; j < other.receiveConnections.size(); ++j)
        {
            split(other.receiveConnections[j], deviceName, channelName);

            for (int k = 0; k < self.transmitNames.size(); ++k)
                if (self.isNamedBy(deviceName, channelName, k))
                    xlink(self, k, other, j, false);
        }

        for (int j = 0; j < self.receiveConnections.size(); ++j)
        {
            split(self.receiveConnections[j], deviceName, channelName);

            for (int k = 0; k < other.transmitNames.size(); ++k)
                if (other.isNamedBy(deviceName, channelName, k))
                    xlink(other, k, self, j, false);
        }
    }
}

void XDanteConnectionDetailContainer::xreConstructDanteInputConnection(XBaseDevice* device, int index)
{
    if (device == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailContainer::xreConstructDanteInputConnection: Invalid object type passed in!");
        return;
    }

    const Dante self(device);
    auto* point = self.input(index);

    if (point != nullptr)
        point->XclearConnectionName();

    juce::String deviceName, channelName;

    if (index >= 0 && index < self.receiveConnections.size())
        split(self.receiveConnections[index], deviceName, channelName);

    const auto others = xdevices();

    // Drops the links into this input from every other device; with a name, keeps the one it names.
    for (auto* otherDevice : others)
    {
        if (otherDevice == device || point == nullptr)
            continue;

        const Dante other(otherDevice);

        for (int k = 0; k < other.transmitNames.size(); ++k)
        {
            auto* source = other.output(k);
            XLink* link = source != nullptr ? source->XgetOutputLinkToRemoteIOPoint(point) : nullptr;

            if (link == nullptr)
                continue;

            if (other.isNamedBy(deviceName, channelName, k))
                return;

            source->XdeleteOutputLinkFromDataModel(link);
            markModified(point, source);
        }
    }

    if (point == nullptr || deviceName.isEmpty())
        return;

    point->XaddConnectionName(self.receiveConnections[index]);

    for (auto* otherDevice : others)
    {
        const Dante other(otherDevice);

        for (int k = 0; k < other.transmitNames.size(); ++k)
            if (other.isNamedBy(deviceName, channelName, k))
                xlink(other, k, self, index, true);
    }
}

void XDanteConnectionDetailContainer::xreConstructDanteOutputConnection(XBaseDevice* device, int index)
{
    if (device == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailContainer::xreConstructDanteOutputConnection: Invalid object type passed in!");
        return;
    }

    const Dante self(device);

    if (index < 0 || index >= self.transmitNames.size())
        return;

    for (auto* otherDevice : xdevices())
    {
        if (otherDevice == device)
            continue;

        const Dante other(otherDevice);
        juce::String deviceName, channelName;

        for (int j = 0; j < other.receiveConnections.size(); ++j)
        {
            split(other.receiveConnections[j], deviceName, channelName);

            if (self.isNamedBy(deviceName, channelName, index))
                xlink(self, index, other, j, true);
        }
    }
}

XSystemDanteConnectionDetailIO* XDanteConnectionDetailContainer::xgetDanteInputObj(XBaseDevice* device, int index)
{
    if (device == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailContainer::xgetDanteInputIO: Invalid object type passed in!");
        return nullptr;
    }
    auto* component = dynamic_cast<XConnectivityComponent*>(device);
    return component != nullptr ? dynamic_cast<XSystemDanteConnectionDetailIO*>(component->XgetInputPoint(index)) : nullptr;
}

XSystemDanteConnectionDetailIO* XDanteConnectionDetailContainer::xgetDanteOutputObj(XBaseDevice* device, int index)
{
    auto* component = dynamic_cast<XConnectivityComponent*>(device);
    return component != nullptr ? dynamic_cast<XSystemDanteConnectionDetailIO*>(component->XgetOutputPoint(index)) : nullptr;
}

XSystemDanteConnectionDetailLink* XDanteConnectionDetailContainer::xgetDanteInputLinkObj(XBaseDevice* device, int index)
{
    if (device == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailContainer::xgetDanteInputLinkObj: Invalid object type passed in!");
        return nullptr;
    }

    const Dante self(device);
    auto* point = self.input(index);

    if (point == nullptr)
        return nullptr;

    juce::String deviceName, channelName;
    split(self.receiveConnections[index], deviceName, channelName);

    for (auto* otherDevice : xdevices())
    {
        const Dante other(otherDevice);

        for (int k = 0; k < other.transmitNames.size(); ++k)
            if (auto* source = other.output(k); source != nullptr && other.isNamedBy(deviceName, channelName, k))
                for (auto* link : source->XgetOutputLinks())
                    if (auto* detail = dynamic_cast<XSystemDanteConnectionDetailLink*>(link);
                        detail != nullptr && detail->XgetDestinationIOObject() == point)
                        return detail;
    }

    return nullptr;
}

void XDanteConnectionDetailContainer::XdanteConnectionInputModifiedHandler(int changeType, XBaseDevice* device, int channel)
{
    const auto type = static_cast<unsigned int>(changeType);

    if (type > 6)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailContainer::XdanteConnectionInputModifiedHandler: Invalid event type:"
                                      + juce::String(changeType));
        return;
    }

    if (dynamic_cast<XDanteConnectionDetailDevice*>(device) == nullptr)
        return;
    if (type == 3 || type == 6)
        xreConstructDanteInputConnection(device, channel);
    // A confirmation only finds the channel's point: what it should change there is not settled.
    else if (type == 4 || type == 5)
        xgetDanteInputObj(device, channel);
}

void XDanteConnectionDetailContainer::XdanteConnectionOutputModifiedHandler(int changeType, XBaseDevice* device, int channel)
{
    const auto type = static_cast<unsigned int>(changeType);

    if (type < 7 || type > 15)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteConnectionDetailContainer::XdanteConnectionOutputModifiedHandler: Invalid event type:"
                                      + juce::String(changeType));
        return;
    }

    if (dynamic_cast<XDanteConnectionDetailDevice*>(device) == nullptr)
        return;
    if (type == 7)
        xreConstructDanteOutputConnection(device, channel);
    else if (type == 12 || type == 14 || type == 15)
        xgetDanteOutputObj(device, channel);
}
