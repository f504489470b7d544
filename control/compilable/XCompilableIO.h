#pragma once
// The IO points and links of compilable modules: the DSP modules' local audio, logic and
// control points, the control-logic blocks' logic, numeric and byte-stream points, the DSP
// card modules' physical points (which store their links as the local links of their kind),
// and their links. Each kind is its own class so that the factory builds it from its object
// ID; what a kind changes of its base is in model/XIOKind.h.
#include "model/XIOKind.h"

/** A point of a compilable module (objects 80001, 80003); makes plain links. Through a
    compile it carries the hop count (an input: that of the module feeding it; an output: its
    own module's) and the IO buffer it names; none of this is written, cloned or initialised. */
class XCompilableIO : public XIO
{
public:
    static constexpr unsigned short C_noBuffer = 0xFFFF;

    XCompilableIO() = default;
    ~XCompilableIO() override = default;

    XCompilableIO* XasCompilableIO() override { return this; }
    /** The component as a compilable point; null for null or any other kind. */
    static XCompilableIO* XcompilablePoint(XComponent* component)
    {
        return component != nullptr ? component->XasCompilableIO() : nullptr;
    }

    /** Resets the compile fields and those of every output link; false (logged) at the first
        output link that is not a compilable link. */
    bool XcompileInitialization();
    /** Asks each destination module of the output links (once per module in visited) to
        compile; answers whether all did. Once true it asks nobody again. */
    bool XcompileDestinationObject(juce::Array<unsigned short>& visited);
    /** Stores the buffer; an output point hands it to every compilable output link. */
    void XassignPointAndLinkIOBuffer(unsigned short buffer);
    unsigned short XgetPointIOBuffer() const { return m_buffer; }
    /** Inputs only (else logged, -1). */
    int XgetInputHopCount() const;
    /** Inputs only (else logged). */
    void XsetInputHopCount(int hops);
    /** Outputs only (else logged): stores it and sends it over every compilable link. */
    void XsetOutputHopCount(int hops);
    int XgetHopCount() const { return m_hops; }
    bool XisPointIOBufferReleased() const { return m_bufferReleased; }
    void XmarkPointIOBufferReleased() { m_bufferReleased = true; }
    /** Outputs (else logged, true): every compilable output link is released. */
    bool XisAllOutputLinkReleased() const;
    /** An input releases the link feeding it; another point asks its own module to release. */
    void XreleasePointIOBuffer();
    /** Outputs (else logged, false): a destination of a compilable link runs on another core. */
    bool XisConnectedToDifferentCore(unsigned int core) const;

private:
    int m_hops = -1;
    unsigned short m_buffer = C_noBuffer;
    bool m_bufferReleased = true;
    bool m_destinationsCompiled = false;
};

/** A point of a DSP module that connects to a card module: it finds the card's fixed buffer
    across its link. */
class XDSPPhysicalIO : public XIO
{
public:
    XDSPPhysicalIO() = default;
    ~XDSPPhysicalIO() override = default;

    /** An input fed by a compilable link: the buffer the card module at the link's source
        fixes for that point; else 0xFFFF. */
    unsigned short XgetInputLinkPhysicalCardIOBuffer() const;
    /** An output whose first link is a compilable link: the buffer the card module at that
        link's destination fixes for that point; else 0xFFFF. */
    unsigned short XgetOutputLinkPhysicalCardIOBuffer() const;
};

/** A link of a compilable module (objects 90001, 90003): it carries the buffer of its source
    output to its destination input and tells when the destination no longer needs it. */
class XCompilableLink : public XLink
{
public:
    XCompilableLink() = default;
    ~XCompilableLink() override = default;

    XCompilableLink* XasCompilableLink() override { return this; }
    /** The component as a compilable link; null for null or any other kind. */
    static XCompilableLink* XcompilableLink(XComponent* component)
    {
        return component != nullptr ? component->XasCompilableLink() : nullptr;
    }

    /** Marks the link released; true. */
    bool XcompileInitialization();
    /** The destination module's compile; true (logged) when it is not a compilable module. */
    bool XcompileDestinationObject();
    /** The destination module's core; 0 when it is not a compilable module. */
    unsigned int XgetRemoteModuleCoreNumber() const;
    void XsetDestInputHopCount(int hops);
    /** Stores the buffer and gives it to the destination's input point, which then holds it. */
    void XsetLinkIOBuffer(unsigned short buffer);
    /** Marks the link released and lets the source module give back what it can. */
    void XreleaseLinkIOBuffer();
    bool XisLinkIOBufferReleased() const { return m_released; }
    unsigned short XgetLinkIOBuffer() const { return m_buffer; }
    /** The buffer a card module at the source fixes for the source point; 0xFFFF when the
        source is no card module. */
    unsigned short XgetLinkSourcePhysicalCardIOBuffer() const;
    /** The same for the destination and its point. */
    unsigned short XgetLinkDestPhysicalCardIOBuffer() const;

private:
    bool m_released = true;
    unsigned short m_buffer = XCompilableIO::C_noBuffer;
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
