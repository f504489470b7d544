#include "project/XSystemIO.h"

#include "design/XBaseDevice.h"

#include "model/XLink.h"
#include "model/XObjectFactory.h"

void XSystemDanteConnectionDetailIO::XclearConnectionName()
{
    xioListeners().call([](XIOListener& listener) { listener.XconnectionNameClearedHandler(); });
}

void XSystemDanteConnectionDetailIO::XaddConnectionName(const juce::String& name)
{
    xioListeners().call([&name](XIOListener& listener) { listener.XconnectionNameAddedHandler(name); });
}

void XregisterSystemIOObjects()
{
    using F = XObjectFactory;
    F::XaddRows({
        F::XclassRow<XSystemIO>(80002, 80002, 501101),
        F::XclassRow<XSystemLink>(90002, 90002, 501201),
        F::XclassRow<XSystemNetworkAudioIO>(280002, 280002, 501105),
        F::XclassRow<XSystemNetworkLogicIO>(280003, 280003, 501106),
        F::XclassRow<XSystemAudioIO>(280004, 280004, 501102),
        F::XclassRow<XSystemLogicIO>(280005, 280005, 501103),
        F::XclassRow<XSystemNetworkControlIO>(280007, 280007, 501107),
        F::XclassRow<XSystemControlIO>(280008, 280008, 501104),
        F::XclassRow<XSystemEthernetIO>(280009, 280009, 501111),
        F::XclassRow<XSystemRS232IO>(280010, 280010, 501108),
        F::XclassRow<XSystemRS485IO>(280011, 280011, 501109),
        F::XclassRow<XSystemPotIO>(280012, 280012, 501110),
        F::XclassRow<XSystemDanteConnectionDetailIO>(280013, 280013, 501112),
        F::XclassRow<XSystemUSBIO>(280020, 280020, 501116),
        F::XclassRow<XSystemNetworkAudioLink>(290002, 290002, 501205),
        F::XclassRow<XSystemNetworkLogicLink>(290003, 290003, 501206),
        F::XclassRow<XSystemAudioLink>(290004, 290004, 501202),
        F::XclassRow<XSystemLogicLink>(290005, 290005, 501203),
        F::XclassRow<XSystemNetworkControlLink>(290007, 290007, 501207),
        F::XclassRow<XSystemControlLink>(290008, 290008, 501204),
        F::XclassRow<XSystemEthernetLink>(290009, 290009, 501211),
        F::XclassRow<XSystemRS232Link>(290010, 290010, 501208),
        F::XclassRow<XSystemRS485Link>(290011, 290011, 501209),
        F::XclassRow<XSystemPotLink>(290012, 290012, 501210),
        F::XclassRow<XSystemDanteConnectionDetailLink>(290013, 290013, 501212),
        F::XclassRow<XSystemUSBLink>(290017, 290017, 501213),
    });
}

void XSystemNetworkAudioIO::XgetConnectedDanteSourceInfo(juce::String& deviceName, juce::String& label) const
{
    deviceName.clear();
    label.clear();

    const XComponent* linkComponent = XgetInputLink();
    if (linkComponent == nullptr && ! XgetOutputLinks().isEmpty())
        linkComponent = XgetOutputLinks().getFirst();
    const auto* link = dynamic_cast<const XLink*>(linkComponent);
    if (link == nullptr)
        return;

    const bool fromSource = linkComponent == XgetInputLink();
    const XIO* other = fromSource ? link->XgetSourceIOObject() : link->XgetDestinationIOObject();
    const auto* device = dynamic_cast<const XBaseDevice*>(fromSource ? link->XgetSourceComponent() : link->XgetDestinationComponent());
    if (other == nullptr || other == this || ! other->XisDanteNetworkAudioPoint() || device == nullptr)
        return;

    deviceName = device->XgetDanteDeviceName();
    label = other->XgetPointLabel();
}
