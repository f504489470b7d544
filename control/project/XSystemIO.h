#pragma once
// The ports and cables of the system wiring diagram: system IO points (audio, logic, control,
// the network kinds, Ethernet, serial, potentiometer, USB and the Dante connection detail) and
// their links. Each kind is its own class so that the factory builds it from its object ID;
// what a kind changes of its base is in model/XIOKind.h.
#include "design/XDeviceHosts.h"

#include "model/XIOKind.h"

/** A port of the system diagram (object 80002); makes system links (90002). */
class XSystemIO : public XIO
{
public:
    XSystemIO() = default;
    ~XSystemIO() override = default;

    OrvaneObjectID XgetLinkObjectID() const override { return 90002; }
};

/** A cable of the system diagram (object 90002). */
class XSystemLink : public XLink
{
public:
    XSystemLink() = default;
    ~XSystemLink() override = default;
};

class XSystemNetworkAudioIO : public XIOKind<XSystemIO, 2>, public XDeviceNetworkAudioPoint
{
public:
    XSystemNetworkAudioIO() : XIOKind("XSystemNetworkAudioIO") {}

    /** The point's place among the network-audio points of its side: its Dante channel. */
    bool XisDanteNetworkAudioPoint() const override { return true; }
    void XsetPointDanteIndex(int index) override { m_danteIndex = index; }
    int XgetPointDanteIndex() const override { return m_danteIndex; }
    /** The Dante name of the device at the other end of the point's link (its source for an
        input, the first destination for an output) and that point's label; both empty when
        the other end is no network-audio point of a design device. */
    void XgetConnectedDanteSourceInfo(juce::String& deviceName, juce::String& label) const override;

private:
    int m_danteIndex = 0;
};

class XSystemNetworkLogicIO : public XIOKind<XSystemIO, 3>
{
public:
    XSystemNetworkLogicIO() : XIOKind("XSystemNetworkLogicIO") {}
};

class XSystemAudioIO : public XIOKind<XSystemIO, 4>
{
public:
    XSystemAudioIO() : XIOKind("XSystemAudioIO") {}
};

class XSystemLogicIO : public XIOKind<XSystemIO, 5>
{
public:
    XSystemLogicIO() : XIOKind("XSystemLogicIO") {}
};

class XSystemNetworkControlIO : public XIOKind<XSystemIO, 7>
{
public:
    XSystemNetworkControlIO() : XIOKind("XSystemNetworkControlIO") {}
};

class XSystemControlIO : public XIOKind<XSystemIO, 8>
{
public:
    XSystemControlIO() : XIOKind("XSystemControlIO") {}
};

class XSystemEthernetIO : public XIOKind<XSystemIO, 9>
{
public:
    XSystemEthernetIO() : XIOKind("XSystemEthernetIO") {}
};

class XSystemRS232IO : public XIOKind<XSystemIO, 10>
{
public:
    XSystemRS232IO() : XIOKind("XSystemRS232IO") {}
};

class XSystemRS485IO : public XIOKind<XSystemIO, 11>
{
public:
    XSystemRS485IO() : XIOKind("XSystemRS485IO") {}
};

class XSystemPotIO : public XIOKind<XSystemIO, 12>
{
public:
    XSystemPotIO() : XIOKind("XSystemPotIO") {}
};

class XSystemDanteConnectionDetailIO : public XIOKind<XSystemIO, 13>, public XDeviceDanteDetailPoint
{
public:
    XSystemDanteConnectionDetailIO() : XIOKind("XSystemDanteConnectionDetailIO") {}

    /** The connection views listen on the point for the names of its connections. */
    void XclearConnectionName() override;
    void XaddConnectionName(const juce::String& name) override;
};

class XSystemUSBIO : public XIOKind<XSystemIO, 20>
{
public:
    XSystemUSBIO() : XIOKind("XSystemUSBIO") {}
};

class XSystemNetworkAudioLink : public XLinkKind<XSystemLink, 290002> {};
class XSystemNetworkLogicLink : public XLinkKind<XSystemLink, 290003> {};
class XSystemAudioLink : public XLinkKind<XSystemLink, 290004> {};
class XSystemLogicLink : public XLinkKind<XSystemLink, 290005> {};
class XSystemNetworkControlLink : public XLinkKind<XSystemLink, 290007> {};
class XSystemControlLink : public XLinkKind<XSystemLink, 290008> {};
class XSystemEthernetLink : public XLinkKind<XSystemLink, 290009> {};
class XSystemRS232Link : public XLinkKind<XSystemLink, 290010> {};
class XSystemRS485Link : public XLinkKind<XSystemLink, 290011> {};
class XSystemPotLink : public XLinkKind<XSystemLink, 290012> {};
class XSystemDanteConnectionDetailLink : public XLinkKind<XSystemLink, 290013> {};
class XSystemUSBLink : public XLinkKind<XSystemLink, 290017> {};

/** The factory rows of the system points and links (80002, 90002, and the system kinds of
    280002 to 280020 and 290002 to 290017). The start-up, and a test that builds them, calls it
    first; calling it again changes nothing. */
void XregisterSystemIOObjects();
