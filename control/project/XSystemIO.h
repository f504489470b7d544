#pragma once
// The ports and cables of the system wiring diagram: system IO points (audio, logic, control,
// the network kinds, Ethernet, serial, potentiometer, USB and the Dante connection detail) and
// their links. Each kind is its own class so that the factory builds it from its object ID;
// what a kind changes of its base is in model/XIOKind.h.
#include "design/XDeviceHosts.h"

#include "model/XIOKind.h"

#include <type_traits>

/** A port of the system diagram (object 80002); makes system links (90002). */
class XSystemIO : public XIO
{
public:
    XSystemIO() = default;
    ~XSystemIO() override = default;

    OrvaneObjectID XgetLinkObjectID() const override { return 90002; }
};

/** The port kinds: the kind's type, element and cable, and its own cable children.

    Cables: an output or in/out port reads the children named by its cable kind ("SA_LNK" ...;
    an input reads none: cables belong to their source end), each built as its DEF_ID names it,
    a cable of another kind or the cable base too. A child without DEF_ID is skipped; an ID the
    factory builds nothing for, or a cable that cannot be read, fails the load (as it fails a
    module point's); a cable that cannot be taken, and an object of a class that is no link
    (nothing of that class is built), fail it with the refusal line. The cables read before
    stay. */
template <int Type>
class XSystemIOKind : public XIOKind<XSystemIO, Type>
{
public:
    explicit XSystemIOKind(const char* className) : XIOKind<XSystemIO, Type>(className) {}

    bool XloadXML(const juce::XmlElement* element) override
    {
        return XSystemIO::XloadXML(element)
               && this->xloadLinkElements(element, XIO::XgetLinkElementName(this->XgetLinkObjectID()), this->xclassName(),
                                          m_refusal);
    }

protected:
    /** The refusal after "<class>::XloadXML: ". */
    void xsetRefusal(const char* refusal) { m_refusal = refusal; }

private:
    const char* m_refusal = "Error Adding OLD Link.";
};

/** A cable of the system diagram (object 90002) with its documentation texts: cable ID, type,
    length, description and drawing colour (an empty colour is the default). */
class XSystemLink : public XLink
{
public:
    static const juce::String C_cableIDTag;     // " CABLE=\""
    static const juce::String C_cableTypeTag;   // " CABLE_TYPE=\""
    static const juce::String C_cableLengthTag; // " CABLE_LENGTH=\""
    static const juce::String C_cableDescTag;   // " CABLE_DESC=\""
    static const juce::String C_cableColorTag;  // " CABLE_COLOR=\""

    XSystemLink() = default;
    ~XSystemLink() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The link's own properties first; then 34, 38, 39, 40 and 41 set the texts ("DEFAULT" and
        "TransparentBlack" as colour are the empty default). */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** The link's properties, then 34, 38, 39, 40 and 41 with the five texts. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** The record's cable texts (type, ID, length, description) refer to this cable's texts,
        then the link's step counts and lists the record. */
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;

    const juce::String& XgetCableID() const { return m_cableID; }
    const juce::String& XgetCableType() const { return m_cableType; }
    const juce::String& XgetCableLength() const { return m_cableLength; }
    const juce::String& XgetCableDescription() const { return m_cableDescription; }
    const juce::String& XgetCableColourName() const { return m_cableColour; }

private:
    juce::String m_cableID;
    juce::String m_cableType;
    juce::String m_cableLength;
    juce::String m_cableDescription;
    juce::String m_cableColour;
};

class XSystemNetworkAudioIO : public XSystemIOKind<2>, public XDeviceNetworkAudioPoint
{
public:
    static const juce::String C_danteIndexTag; // " DANTE_IDX=\""

    XSystemNetworkAudioIO() : XSystemIOKind("XSystemNetworkAudioIO") {}

    void XobjectInitialize() override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    /** The point's place among the network-audio points of its side: its Dante channel. */
    bool XisDanteNetworkAudioPoint() const override { return true; }
    void XsetPointDanteIndex(int index) override { m_danteIndex = index; }
    int XgetPointDanteIndex() const override { return m_danteIndex; }
    /** What feeds this input: the Dante device name of the device at the cable's source end and
        that point's label; both empty for an output, an unlinked input or another source. */
    void XgetConnectedDanteSourceInfo(juce::String& deviceName, juce::String& channelName) const override;
    /** This point as a source: its device's Dante device name and the point's label (both empty
        on a box that is no device). */
    void XgetDanteInfo(juce::String& deviceName, juce::String& channelName) const;

private:
    int m_danteIndex = 0;
};

/** A network-logic or network-control port as the end of a network GPIO route. */
template <int Type>
class XSystemNetworkGPIOIO : public XSystemIOKind<Type>, public XDeviceNetworkGPIOPoint
{
public:
    using XSystemIOKind<Type>::XSystemIOKind;

    /** For an input fed by a cable of this kind from a port of this kind: the mapped device ID
        of the source's device and the source's point type index; 0, 0 else. */
    void XgetConnectedNetworkGPIOInfo(unsigned long long& deviceID, int& point) const override;
    /** This port as a source: its device's mapped device ID and its point type index (0, 0 on a
        box that is no device or a device mapped to nothing). */
    void XgetNetworkGPIOInfo(unsigned long long& deviceID, int& point) const;
};

class XSystemNetworkLogicIO : public XSystemNetworkGPIOIO<3>
{
public:
    XSystemNetworkLogicIO() : XSystemNetworkGPIOIO("XSystemNetworkLogicIO") {}
};

class XSystemAudioIO : public XSystemIOKind<4>
{
public:
    XSystemAudioIO() : XSystemIOKind("XSystemAudioIO") {}
};

class XSystemLogicIO : public XSystemIOKind<5>
{
public:
    XSystemLogicIO() : XSystemIOKind("XSystemLogicIO") {}
};

class XSystemNetworkControlIO : public XSystemNetworkGPIOIO<7>
{
public:
    XSystemNetworkControlIO() : XSystemNetworkGPIOIO("XSystemNetworkControlIO") {}
};

class XSystemControlIO : public XSystemIOKind<8>
{
public:
    XSystemControlIO() : XSystemIOKind("XSystemControlIO") {}
};

class XSystemEthernetIO : public XSystemIOKind<9>
{
public:
    XSystemEthernetIO() : XSystemIOKind("XSystemEthernetIO") {}
};

class XSystemRS232IO : public XSystemIOKind<10>
{
public:
    XSystemRS232IO() : XSystemIOKind("XSystemRS232IO") {}
};

class XSystemRS485IO : public XSystemIOKind<11>
{
public:
    XSystemRS485IO() : XSystemIOKind("XSystemRS485IO") {}
};

class XSystemPotIO : public XSystemIOKind<12>
{
public:
    XSystemPotIO() : XSystemIOKind("XSystemPotIO") {}
};

class XSystemDanteConnectionDetailIO : public XSystemIOKind<13>, public XDeviceDanteDetailPoint
{
public:
    XSystemDanteConnectionDetailIO() : XSystemIOKind("XSystemDanteConnectionDetailIO")
    {
        xsetRefusal("Error Adding Link.");
    }

    /** State 0, no highlight, no pending link; then marks itself non-editable. */
    void XobjectInitialize() override;
    /** Refused: the point stands for a live connection, not for something a user copies. */
    void XobjectClone(XBaseObject* target, bool flag) override;

    /** The connection views listen on the point for the names of its connections. */
    void XclearConnectionName() override;
    void XaddConnectionName(const juce::String& name) override;

    void XsetIOConnectionState(int state) { m_state = state; }
    int XgetIOConnectionState() const { return m_state; }
    /** Each posts the data-model update. */
    void XsetPendingLinkIndicator(int x);
    void XclearPendingLinkIndicator() { XsetPendingLinkIndicator(-1); }
    int XgetPendingLinkIndicatorPosX() const { return m_pendingX; }
    /** Posts the data-model update only when the flag changes. */
    void XsetConnectionReadyHighlight(bool highlight);
    bool XisReadyHighlight() const { return m_highlight; }

private:
    int m_state = 0;
    bool m_highlight = false;
    int m_pendingX = -1;
};

class XSystemUSBIO : public XSystemIOKind<20>
{
public:
    XSystemUSBIO() : XSystemIOKind("XSystemUSBIO") {}
};

class XSystemNetworkAudioLink : public XLinkKind<XSystemLink, 290002>
{
public:
    /** The Dante source at this cable's source end, when that is a network-audio port. */
    void XgetConnectedDanteSourceInfo(juce::String& deviceName, juce::String& channelName) const;
};

/** A network-logic or network-control cable: what its source port of the same kind offers. */
template <OrvaneObjectID LinkObjectID, class Port>
class XSystemNetworkGPIOLink : public XLinkKind<XSystemLink, LinkObjectID>
{
public:
    void XgetConnectedNetworkGPIOInfo(unsigned long long& deviceID, int& point) const
    {
        deviceID = 0;
        point = 0;

        if (auto* source = dynamic_cast<const Port*>(this->XgetSourceIOObject()))
            source->XgetNetworkGPIOInfo(deviceID, point);
    }
};

class XSystemNetworkLogicLink : public XSystemNetworkGPIOLink<290003, XSystemNetworkLogicIO> {};
class XSystemAudioLink : public XLinkKind<XSystemLink, 290004> {};
class XSystemLogicLink : public XLinkKind<XSystemLink, 290005> {};
class XSystemNetworkControlLink : public XSystemNetworkGPIOLink<290007, XSystemNetworkControlIO> {};
class XSystemControlLink : public XLinkKind<XSystemLink, 290008> {};
class XSystemEthernetLink : public XLinkKind<XSystemLink, 290009> {};
class XSystemRS232Link : public XLinkKind<XSystemLink, 290010> {};
class XSystemRS485Link : public XLinkKind<XSystemLink, 290011> {};
class XSystemPotLink : public XLinkKind<XSystemLink, 290012> {};
class XSystemDanteConnectionDetailLink : public XLinkKind<XSystemLink, 290013>
{
public:
    /** State 0; then marks itself non-editable. */
    void XobjectInitialize() override;
    /** Refused, as for its points. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** Stores the state and always posts the data-model update. */
    void XsetLinkConnectionState(int state);
    int XgetLinkConnectionState() const { return m_state; }

private:
    int m_state = 0;
};
class XSystemUSBLink : public XLinkKind<XSystemLink, 290017> {};

template <int Type>
void XSystemNetworkGPIOIO<Type>::XgetConnectedNetworkGPIOInfo(unsigned long long& deviceID, int& point) const
{
    deviceID = 0;
    point = 0;

    if (this->XgetPointBehavior() != 0)
        return;

    using Link = std::conditional_t<Type == 3, XSystemNetworkLogicLink, XSystemNetworkControlLink>;

    if (auto* link = dynamic_cast<const Link*>(this->XgetInputLink()))
        link->XgetConnectedNetworkGPIOInfo(deviceID, point);
}

/** Whether a design device holds the point; then the ID of the physical device it is mapped to
    (0 when none) and that device's Dante device name. */
bool XgetSystemPointDevice(const XIO& point, unsigned long long& deviceID, juce::String& danteName);
/** Whether a design device holds the point; then its stored mapped device ID, which a push
    routes by whether or not the device is attached at that moment (0 when unmapped). */
bool XgetSystemPointMappedDeviceID(const XIO& point, unsigned long long& deviceID);

template <int Type>
void XSystemNetworkGPIOIO<Type>::XgetNetworkGPIOInfo(unsigned long long& deviceID, int& point) const
{
    point = XgetSystemPointMappedDeviceID(*this, deviceID) ? this->XgetPointTypeIndex() : 0;
}

/** The factory rows of the system points and links (80002, 90002, and the system kinds of
    280002 to 280020 and 290002 to 290017). The start-up, and a test that builds them, calls it
    first; calling it again changes nothing. */
void XregisterSystemIOObjects();
