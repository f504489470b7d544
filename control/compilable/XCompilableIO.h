#pragma once
// The IO points and links of compilable modules: the DSP modules' local audio, logic and
// control points, the control-logic blocks' logic, numeric and byte-stream points, the DSP
// card modules' physical points (which store their links as the local links of their kind),
// and their links. Each kind is its own class so that the factory builds it from its object
// ID; what a kind changes of its base is in model/XIOKind.h.
#include "model/XIOKind.h"

/** A point of a compilable module (objects 80001, 80003); makes plain links. */
class XCompilableIO : public XIO
{
public:
    XCompilableIO() = default;
    ~XCompilableIO() override = default;
};

/** A point of a DSP card module. */
class XDSPPhysicalIO : public XIO
{
public:
    XDSPPhysicalIO() = default;
    ~XDSPPhysicalIO() override = default;
};

/** A link of a compilable module (objects 90001, 90003). */
class XCompilableLink : public XLink
{
public:
    XCompilableLink() = default;
    ~XCompilableLink() override = default;
};

class XLocalAudioIO : public XIOKind<XCompilableIO, 0>
{
public:
    XLocalAudioIO() : XIOKind("XLocalAudioIO") {}
};

class XLocalLogicIO : public XIOKind<XCompilableIO, 1>
{
public:
    XLocalLogicIO() : XIOKind("XLocalLogicIO") {}
};

class XLocalControlIO : public XIOKind<XCompilableIO, 6>
{
public:
    XLocalControlIO() : XIOKind("XLocalControlIO") {}
};

class XDSPPhysicalAudioIO : public XIOKind<XDSPPhysicalIO, 14>
{
public:
    XDSPPhysicalAudioIO() : XIOKind("XDSPPhysicalAudioIO") {}
};

class XDSPPhysicalLogicIO : public XIOKind<XDSPPhysicalIO, 15>
{
public:
    XDSPPhysicalLogicIO() : XIOKind("XDSPPhysicalLogicIO") {}
};

class XDSPPhysicalControlIO : public XIOKind<XDSPPhysicalIO, 16>
{
public:
    XDSPPhysicalControlIO() : XIOKind("XDSPPhysicalControlIO") {}
};

class XCtlLogicIO : public XIOKind<XCompilableIO, 17>
{
public:
    XCtlLogicIO() : XIOKind("XCtlLogicIO") {}
};

class XCtlNumericIO : public XIOKind<XCompilableIO, 18>
{
public:
    XCtlNumericIO() : XIOKind("XCtlNumericIO") {}
};

class XCtlByteStreamIO : public XIOKind<XCompilableIO, 19>
{
public:
    XCtlByteStreamIO() : XIOKind("XCtlByteStreamIO") {}
};

class XLocalAudioLink : public XLinkKind<XCompilableLink, 290000> {};
class XLocalLogicLink : public XLinkKind<XCompilableLink, 290001> {};
class XLocalControlLink : public XLinkKind<XCompilableLink, 290006> {};
class XCtlLogicLink : public XLinkKind<XCompilableLink, 290014> {};
class XCtlNumericLink : public XLinkKind<XCompilableLink, 290015> {};
class XCtlByteStreamLink : public XLinkKind<XCompilableLink, 290016> {};

/** The factory rows of these points and links (80001, 80003, 90001, 90003 and the kinds of
    280000 to 280019 and 290000 to 290016 that live here). The start-up, and a test that
    builds them, calls it first; calling it again changes nothing. */
void XregisterCompilableIOObjects();
