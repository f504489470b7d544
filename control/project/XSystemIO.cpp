/*
 * Implements the wiring diagram's cables, its network-audio ports and its Dante detail objects,
 * and registers the port and cable classes with the object factory. Cable texts are plain strings
 * that pass through XML, the property list and the bill of materials, and each of these paths lets
 * the base link do its part. A Dante source is looked up from an input port over its cable to the
 * port at the source end, which asks the device that holds it. The Dante detail objects mirror a
 * reported state, so they refuse cloning and tell their views about changes.
 */
#include "project/XSystemIO.h"

#include "design/XBaseDevice.h"

#include "foundation/XCheckedNumber.h"
#include "model/XLink.h"
#include "registry/XPhysicalDevice.h"

#include "model/XObjectFactory.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

void XSystemDanteConnectionDetailIO::XclearConnectionName()
{
    // The name is not stored on the point, so a listener that registers later learns nothing of
    // earlier clears or additions.
    xioListeners().call([](XIOListener& listener) { listener.XconnectionNameClearedHandler(); });
}

void XSystemDanteConnectionDetailIO::XaddConnectionName(const juce::String& name)
{
    xioListeners().call([&name](XIOListener& listener) { listener.XconnectionNameAddedHandler(name); });
}

void XregisterSystemIOObjects()
{
    using F = XObjectFactory;
    // Most cable IDs are the port ID plus 10000, as with audio, 280004 and 290004. USB breaks this
    // with port 280020 and cable 290017, so a cable ID must not be calculated from the port's. The
    // cable IDs here match the template arguments of the link classes in the header.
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

// ---- cables -----------------------------------------------------------------------------------

const juce::String XSystemLink::C_cableIDTag(" CABLE=\"");
// Each tag carries its leading space and opening quote for the writer, while XloadXMLAttribute
// reads the same attribute by its bare name. The two spellings must change together, or saved
// texts are lost on loading.
const juce::String XSystemLink::C_cableTypeTag(" CABLE_TYPE=\"");
const juce::String XSystemLink::C_cableLengthTag(" CABLE_LENGTH=\"");
const juce::String XSystemLink::C_cableDescTag(" CABLE_DESC=\"");
const juce::String XSystemLink::C_cableColorTag(" CABLE_COLOR=\"");
const juce::String XSystemNetworkAudioIO::C_danteIndexTag(" DANTE_IDX=\"");

void XSystemLink::XobjectInitialize()
{
    m_cableID = m_cableType = m_cableLength = m_cableDescription = m_cableColour = {};
    XLink::XobjectInitialize();
}

void XSystemLink::XobjectClone(XBaseObject* target, bool flag)
{
    XLink::XobjectClone(target, flag);

    // A target of another class gives null here, and none of the cable texts are copied.
    auto* other = dynamic_cast<XSystemLink*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XSystemLink::XobjectClone: Invalid object type!");
        return;
    }

    other->m_cableID = m_cableID;
    other->m_cableType = m_cableType;
    other->m_cableLength = m_cableLength;
    other->m_cableDescription = m_cableDescription;
    other->m_cableColour = m_cableColour;
}

bool XSystemLink::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XLink::XloadXMLAttribute(element))
        return false;

    // A missing attribute reads as an empty string, which fits the writer leaving empty texts out:
    // a cleared text stays cleared after saving and loading.
    m_cableID = element->getStringAttribute("CABLE");
    m_cableType = element->getStringAttribute("CABLE_TYPE");
    m_cableLength = element->getStringAttribute("CABLE_LENGTH");
    m_cableDescription = element->getStringAttribute("CABLE_DESC");
    m_cableColour = element->getStringAttribute("CABLE_COLOR");
    return true;
}

bool XSystemLink::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XLink::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const std::pair<const juce::String*, const juce::String*> texts[] = { { &C_cableIDTag, &m_cableID },
                                                                          { &C_cableTypeTag, &m_cableType },
                                                                          { &C_cableLengthTag, &m_cableLength },
                                                                          { &C_cableDescTag, &m_cableDescription },
                                                                          { &C_cableColorTag, &m_cableColour } };

    // Only filled texts are written, in table order. A cable with just the ID C1 gets a CABLE
    // attribute and none of the other four. The first failed append ends the save.
    for (const auto& text : texts)
        if (text.second->isNotEmpty() && ! xappendTagged(stream, *text.first, XXMLUtility::XconvertTextForXML(*text.second)))
            return false;

    return true;
}

bool XSystemLink::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // True means the base link has taken the property, so the cable's own IDs are looked at only
    // when it declines.
    if (XLink::XupdatePropertyAttributes(id, value))
        return true;

    const auto text = value.toString();

    switch (static_cast<int>(id))
    {
        case 34: m_cableID = text; break;
        case 38: m_cableType = text; break;
        case 39: m_cableLength = text; break;
        case 40: m_cableDescription = text; break;
        case 41:
            // Both names for the default colour become the empty string, so the default has one
            // stored form and XupdateXMLAttribute writes no CABLE_COLOR for it.
            m_cableColour = (text == XUtility::C_transparentColourName || text == XUtility::C_defaultColourName) ? juce::String() : text;
            break;
        // Returns before the modified state is touched: an unknown ID changes nothing.
        default: return false;
    }

    // Reached for each of the five texts, also when the new text equals the old one.
    XpropagateParentModifiedState(true);
    return true;
}

bool XSystemLink::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XLink::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // Editable as the link's own properties are.
    const bool editable = flag1;
    // These IDs must stay the same as the cases in XupdatePropertyAttributes, or an edit would
    // land in another text.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(34), editable, juce::var(m_cableID));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(38), editable, juce::var(m_cableType));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(39), editable, juce::var(m_cableLength));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(40), editable, juce::var(m_cableDescription));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(41), editable, juce::var(m_cableColour));
    return true;
}

void XSystemLink::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                               int& primaryCount, int& secondaryCount)
{
    if (record == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XSystemLink::XfillBOMList: null bomData");
        return;
    }

    // References: the list shows the cable as it is when the list is printed.
    record->m_cableText[0] = &m_cableType;
    // The slots run type, ID, length, description, which is not the order of the property IDs. The
    // colour has no slot.
    record->m_cableText[1] = &m_cableID;
    record->m_cableText[2] = &m_cableLength;
    record->m_cableText[3] = &m_cableDescription;
    // Runs last, so the record already carries this cable's texts when the link counts and lists
    // it.
    XLink::XfillBOMList(record, add, added, list, primary, primaryCount, secondaryCount);
}

// ---- network audio ------------------------------------------------------------------------------

bool XgetSystemPointDevice(const XIO& point, unsigned long long& deviceID, juce::String& danteName)
{
    // Cleared first, so the caller gets defined values on each path. The result has three forms:
    // false when no device holds the point, true with 0 and an empty name for an unmapped device,
    // and true with both values for a mapped one.
    deviceID = 0;
    danteName = {};
    auto* device = dynamic_cast<const XBaseDevice*>(point.XgetParent());

    if (device == nullptr)
        return false;

    if (auto* mapped = device->XgetMappedPhysicalDevice())
    {
        deviceID = mapped->XgetDeviceID();
        danteName = mapped->XgetDanteDeviceName();
    }

    return true;
}

bool XgetSystemPointMappedDeviceID(const XIO& point, unsigned long long& deviceID)
{
    auto* device = dynamic_cast<const XBaseDevice*>(point.XgetParent());

    // Reads the ID stored in the design device and does not ask for the physical device, unlike
    // XgetSystemPointDevice above.
    deviceID = device != nullptr ? static_cast<unsigned long long>(device->XgetMappedDeviceID()) : 0;
    return device != nullptr;
}

void XSystemNetworkAudioIO::XobjectInitialize()
{
    m_danteIndex = 0;
    XIOKind::XobjectInitialize();
}

bool XSystemNetworkAudioIO::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XIOKind::XloadXMLAttribute(element))
        return false;

    // The default of 0 mirrors the writer, which leaves the attribute out for index 0.
    m_danteIndex = XCheckedNumber::XreadIntAttribute(*element, "DANTE_IDX", 0);
    return true;
}

bool XSystemNetworkAudioIO::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XIOKind::XupdateXMLAttribute(stream, flag2, flag3) && (m_danteIndex == 0 || xappendNumber(stream, C_danteIndexTag, m_danteIndex));
}

void XSystemNetworkAudioIO::XgetConnectedDanteSourceInfo(juce::String& deviceName, juce::String& channelName) const
{
    deviceName = channelName = {};

    // Behaviour 0 is an input; other points have no feeding cable to follow and keep the empty
    // results.
    if (XgetPointBehavior() != 0)
        return;

    // An unlinked input and a cable of another kind both fail the cast, so neither needs a check
    // of its own.
    if (auto* link = dynamic_cast<const XSystemNetworkAudioLink*>(XgetInputLink()))
        link->XgetConnectedDanteSourceInfo(deviceName, channelName);
}

void XSystemNetworkAudioIO::XgetDanteInfo(juce::String& deviceName, juce::String& channelName) const
{
    unsigned long long deviceID = 0;

    // The device ID is fetched only because the helper returns it. On an unmapped device the
    // helper still says true, so the channel name is the label while the device name stays empty.
    if (XgetSystemPointDevice(*this, deviceID, deviceName))
        channelName = XgetPointLabel();
    else
        deviceName = channelName = {};
}

void XSystemNetworkAudioLink::XgetConnectedDanteSourceInfo(juce::String& deviceName, juce::String& channelName) const
{
    deviceName = channelName = {};

    // A source port of another kind leaves both names empty, as cleared above.
    if (auto* source = dynamic_cast<const XSystemNetworkAudioIO*>(XgetSourceIOObject()))
        source->XgetDanteInfo(deviceName, channelName);
}

// ---- Dante connection detail --------------------------------------------------------------------

void XSystemDanteConnectionDetailIO::XobjectInitialize()
{
    m_state = 0;
    m_highlight = false;
    // -1 stands for no pending link, the value XclearPendingLinkIndicator also sets.
    m_pendingX = -1;
    XIOKind::XobjectInitialize();
    // The point stands for a connection the Dante network reports, not for something drawn.
    xsetNonEditable(true);
}

void XSystemDanteConnectionDetailIO::XobjectClone(XBaseObject*, bool)
{
    // The base clone is not called either, so the target stays as it was.
    XLogger::Xlog(XLOG_ERROR, "XSystemDanteConnectionDetailIO::XobjectClone: Does NOT support object clone for Dante Connection Detail IO!");
}

void XSystemDanteConnectionDetailIO::XsetPendingLinkIndicator(int x)
{
    // Posts the update even for an unchanged position, unlike the highlight below.
    m_pendingX = x;
    XinvokeDataModelUpdatedCallback();
}

void XSystemDanteConnectionDetailIO::XsetConnectionReadyHighlight(bool highlight)
{
    // A repeated value ends here, which spares the views a needless update.
    if (highlight == m_highlight)
        return;

    m_highlight = highlight;
    XinvokeDataModelUpdatedCallback();
}

void XSystemDanteConnectionDetailLink::XobjectInitialize()
{
    m_state = 0;
    XLinkKind::XobjectInitialize();
    // Set after the base initialisation, so nothing done there can overwrite it.
    xsetNonEditable(true);
}

void XSystemDanteConnectionDetailLink::XobjectClone(XBaseObject*, bool)
{
    XLogger::Xlog(XLOG_ERROR,
                  "XSystemDanteConnectionDetailLink::XobjectClone: Does NOT support object clone for Dante Connection Detail Link!");
}

void XSystemDanteConnectionDetailLink::XsetLinkConnectionState(int state)
{
    // The port's XsetIOConnectionState only stores its state; here the views are told as well.
    m_state = state;
    XinvokeDataModelUpdatedCallback();
}
