#pragma once
// The Dante connection view: Dante connection-detail devices of the design and the audio routes
// between them as cables from transmit channels to receive channels. A receive channel names its source as
// "channel@device"; every such name that matches a transmit channel (by name or label) of
// another device in the view becomes a link between the two devices' connection-detail points.
// The view rebuilds a device's links when the device is added and follows the devices' change
// events to add and drop links as routes change. A device's Dante data are those of the
// physical device it is mapped to.
#include "design/XDanteDevice.h"

#include "model/XNamedContainer.h"

class XBaseDevice;
class XConnectivityComponent;
class XSystemDanteConnectionDetailIO;
class XSystemDanteConnectionDetailLink;

class XDanteConnectionDetailContainer : public XNamedContainer, public XDanteConnectionListener
{
public:
    /** A view shows what the devices report: nobody edits it. */
    XDanteConnectionDetailContainer() { xsetNonEditable(true); }
    ~XDanteConnectionDetailContainer() override = default;

    /** The named container's initialisation; the view stays non-editable. */
    void XobjectInitialize() override;

    /** A connection-detail device also gets its links to the others already here and tells the
        view of its channel changes while the view holds it; any other child is only held. */
    void XaddChild(XBaseObject* child) override;
    void XremoveChild(XBaseObject* child) override;
    using XNamedContainer::XremoveChild;

    /** What a device tells: change types 0 to 6 concern receive channels (3 and 6: its
        connection changed, plain and confirmed), 7 to 15 transmit channels (7: its name changed).
        A device that is not a connection-detail device changes nothing. */
    void XdanteConnectionInputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice* device, int channel) override
    {
        XdanteConnectionInputModifiedHandler(static_cast<int>(change), device, channel);
    }
    void XdanteConnectionOutputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice* device, int channel) override
    {
        XdanteConnectionOutputModifiedHandler(static_cast<int>(change), device, channel);
    }
    void XdanteConnectionInputModifiedHandler(int changeType, XBaseDevice* device, int channel);
    void XdanteConnectionOutputModifiedHandler(int changeType, XBaseDevice* device, int channel);

    /** Names every input's connection on its point and links the device to the others. */
    void XreConstructDanteIOConnection(XBaseDevice* device);
    /** The link that feeds input index of the device from the output its name names, or null. */
    XSystemDanteConnectionDetailLink* XgetDanteInputLink(XBaseDevice* device, int index) { return xgetDanteInputLinkObj(device, index); }

    /** The device's input (output) point of that index when it is a connection-detail point,
        else null; a null device is logged (inputs) and gives null. */
    XSystemDanteConnectionDetailIO* xgetDanteInputObj(XBaseDevice* device, int index);
    XSystemDanteConnectionDetailIO* xgetDanteOutputObj(XBaseDevice* device, int index);
    XSystemDanteConnectionDetailLink* xgetDanteInputLinkObj(XBaseDevice* device, int index);

private:
    struct Dante;

    void xreConstructDanteInputConnection(XBaseDevice* device, int index);
    void xreConstructDanteOutputConnection(XBaseDevice* device, int index);
    juce::Array<XBaseDevice*> xdevices() const;
    void xlink(const Dante& from, int output, const Dante& to, int input, bool onlyNew);
};
