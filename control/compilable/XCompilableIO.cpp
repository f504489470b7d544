/*
 * Registers the factory rows for the points and links of compilable modules, and carries out the
 * compile steps on them. A module's output point sends its hop count and IO buffer over its links
 * to the input points of the destination modules; a release travels the other way, from an input
 * over its link to the source module. XcompileInitialization belongs at the start, because it
 * clears the values and flags the other steps leave behind. The physical points keep no compile
 * state: they look up the buffer a card module fixes at the far end of a link.
 */
#include "compilable/XCompilableIO.h"

#include "compilable/XCompilableComponent.h"
#include "foundation/XLogger.h"

#include "model/XObjectFactory.h"

void XregisterCompilableIOObjects()
{
    using F = XObjectFactory;
    // A point's ID is 280000 plus the kind number in its class's template argument:
    // XLocalControlIO is kind 6, so 280006. Links don't share that number throughout:
    // control-logic points are 280017 to 280019, their links 290014 to 290016. Each link ID here
    // repeats the one in its XLinkKind argument, so change both together.
    F::XaddRows({
        F::XclassRow<XCompilableIO>(80001, 80001, 500101),
        F::XclassRow<XCompilableIO>(80003, 80003, 500150),
        F::XclassRow<XCompilableLink>(90001, 90001, 500201),
        F::XclassRow<XCompilableLink>(90003, 90003, 500250),
        F::XclassRow<XLocalAudioIO>(280000, 280000, 500102),
        F::XclassRow<XLocalLogicIO>(280001, 280001, 500103),
        F::XclassRow<XLocalControlIO>(280006, 280006, 500104),
        F::XclassRow<XDSPPhysicalAudioIO>(280014, 280014, 501113),
        F::XclassRow<XDSPPhysicalLogicIO>(280015, 280015, 501114),
        F::XclassRow<XDSPPhysicalControlIO>(280016, 280016, 501115),
        F::XclassRow<XCtlLogicIO>(280017, 280017, 500151),
        F::XclassRow<XCtlNumericIO>(280018, 280018, 500152),
        F::XclassRow<XCtlByteStreamIO>(280019, 280019, 500153),
        F::XclassRow<XLocalAudioLink>(290000, 290000, 500202),
        F::XclassRow<XLocalLogicLink>(290001, 290001, 500203),
        F::XclassRow<XLocalControlLink>(290006, 290006, 500204),
        F::XclassRow<XCtlLogicLink>(290014, 290014, 500251),
        F::XclassRow<XCtlNumericLink>(290015, 290015, 500252),
        F::XclassRow<XCtlByteStreamLink>(290016, 290016, 500253),
    });
}

// ---- compile steps of points ----------------------------------------------------------------

namespace
{
// A null answer means the neighbour is not a compilable module; each caller handles that case
// itself.
XCompilableComponent* compilableOf(XBaseObject* object)
{
    return XCompilableComponent::XcompilableModule(object);
}

void logError(const char* text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

bool XCompilableIO::XcompileInitialization()
{
    m_hops = -1;
    m_buffer = C_noBuffer;
    m_bufferReleased = true;
    m_destinationsCompiled = false;

    for (auto* entry : XgetOutputLinks())
    {
        auto* link = XCompilableLink::XcompilableLink(entry);
        if (link == nullptr)
        {
            // Stops at once, so the links after this one keep the state they had before.
            logError("XCompilableIO::XcompileInitialization: Error initialize link object");
            return false;
        }
        link->XcompileInitialization();
    }
    return true;
}

bool XCompilableIO::XcompileDestinationObject(juce::Array<unsigned short>& visited)
{
    if (m_destinationsCompiled)
        return true;

    // Set before the walk, not after it: if the modules form a loop and the compile comes back to
    // this point, it returns true at once instead of recursing without end. A failing destination
    // sets it back to false, so a later call walks the links again.
    m_destinationsCompiled = true;
    for (auto* entry : XgetOutputLinks())
        if (auto* link = XCompilableLink::XcompilableLink(entry))
        {
            // Two links to one module share its ID, so the module is asked once. A module skipped
            // here does not affect the answer.
            if (visited.contains(link->XgetDestCompID()))
                continue;
            visited.add(link->XgetDestCompID());
            if (! link->XcompileDestinationObject())
                m_destinationsCompiled = false;
        }
    return m_destinationsCompiled;
}

void XCompilableIO::XassignPointAndLinkIOBuffer(unsigned short buffer)
{
    // With buffer 5 and three links, the point and all three links store 5, and each link to a
    // compilable module counts as unreleased until XreleaseLinkIOBuffer runs on it. An input point
    // only records the number.
    m_buffer = buffer;
    m_bufferReleased = false;

    if (XgetPointBehavior() != OrvaneIOBehavior_Output)
        return;
    for (auto* entry : XgetOutputLinks())
        if (auto* link = XCompilableLink::XcompilableLink(entry))
            link->XsetLinkIOBuffer(buffer);
}

int XCompilableIO::XgetInputHopCount() const
{
    if (XgetPointBehavior() != OrvaneIOBehavior_Input)
    {
        logError("XCompilableIO::XgetInputHopCount: Invalid IO point behaviour!");
        // The same -1 that a fresh compile leaves in m_hops, so the result alone does not tell a
        // misuse from a count not yet set.
        return -1;
    }
    return m_hops;
}

void XCompilableIO::XsetInputHopCount(int hops)
{
    if (XgetPointBehavior() != OrvaneIOBehavior_Input)
    {
        logError("XCompilableIO::XsetInputHopCount: Invalid IO point behaviour!");
        return;
    }
    m_hops = hops;
}

// The count goes out unchanged: 3 here arrives as 3 at each destination input. Nothing is added
// for the link.
void XCompilableIO::XsetOutputHopCount(int hops)
{
    if (XgetPointBehavior() != OrvaneIOBehavior_Output)
    {
        logError("XCompilableIO::XsetOutputHopCount: Invalid IO point behaviour!");
        return;
    }
    m_hops = hops;
    for (auto* entry : XgetOutputLinks())
        if (auto* link = XCompilableLink::XcompilableLink(entry))
            link->XsetDestInputHopCount(hops);
}

bool XCompilableIO::XisAllOutputLinkReleased() const
{
    if (XgetPointBehavior() != OrvaneIOBehavior_Output)
    {
        logError("XCompilableIO::XisAllOutputLinkReleased: Invalid IO point behaviour!");
        return true;
    }
    // An output without links counts as released, and so does a link that is not compilable.
    for (auto* entry : XgetOutputLinks())
        if (auto* link = XCompilableLink::XcompilableLink(entry); link != nullptr && ! link->XisLinkIOBufferReleased())
            return false;
    return true;
}

// Leaves this point's own m_bufferReleased alone; XmarkPointIOBufferReleased sets that. An input
// without a compilable link releases nothing.
void XCompilableIO::XreleasePointIOBuffer()
{
    if (XgetPointBehavior() == OrvaneIOBehavior_Input)
    {
        if (auto* link = XCompilableLink::XcompilableLink(XgetInputLink()))
            link->XreleaseLinkIOBuffer();
        return;
    }
    if (auto* module = compilableOf(XgetParent()))
        module->XreleaseAllInputPointIOBuffers();
}

bool XCompilableIO::XisConnectedToDifferentCore(unsigned int core) const
{
    if (XgetPointBehavior() != OrvaneIOBehavior_Output)
    {
        logError("XCompilableIO::XisConnectedToDifferentCore: Invalid IO point behaviour!");
        return false;
    }
    // One link to another core is enough. A destination that is not a compilable module reports
    // core 0, so it counts as different for each core but 0.
    for (auto* entry : XgetOutputLinks())
        if (auto* link = XCompilableLink::XcompilableLink(entry); link != nullptr && link->XgetRemoteModuleCoreNumber() != core)
            return true;
    return false;
}

// ---- compile steps of links -----------------------------------------------------------------

bool XCompilableLink::XcompileInitialization()
{
    m_released = true;
    return true;
}

bool XCompilableLink::XcompileDestinationObject()
{
    auto* destination = compilableOf(XgetDestinationComponent());
    if (destination == nullptr)
    {
        logError("XCompilableLink::XcompileDestinationObject: Non compilable destionation object");
        // True, so that a destination with nothing to compile does not make the point's
        // XcompileDestinationObject fail.
        return true;
    }
    return destination->XcompileObject();
}

unsigned int XCompilableLink::XgetRemoteModuleCoreNumber() const
{
    auto* destination = compilableOf(XgetDestinationComponent());
    return destination != nullptr ? destination->XgetCoreNumber() : 0;
}

void XCompilableLink::XsetDestInputHopCount(int hops)
{
    auto* destination = compilableOf(XgetDestinationComponent());
    if (destination == nullptr)
    {
        logError("XCompilableLink::XsetDestInputHopCount: Cannot locate destination object");
        return;
    }
    // The index picks the input point on the destination module; the module stores the count, the
    // link keeps none.
    destination->XsetComponentInputHopCount(XgetDestIndex(), hops);
}

void XCompilableLink::XsetLinkIOBuffer(unsigned short buffer)
{
    m_buffer = buffer;
    auto* destination = compilableOf(XgetDestinationComponent());
    if (destination == nullptr)
    {
        logError("XCompilableLink::XsetLinkIOBuffer: Cannot locate destination object");
        // The link has stored the buffer but is not marked as in use. After XcompileInitialization
        // it therefore still counts as released and does not hold back its source output, which no
        // destination could release.
        return;
    }
    destination->XsetComponentInputIOBuffer(XgetDestIndex(), buffer);
    m_released = false;
}

unsigned short XCompilableLink::XgetLinkSourcePhysicalCardIOBuffer() const
{
    auto* source = compilableOf(XgetSourceComponent());
    return source != nullptr ? source->XgetIOBufferForPhysicalPoint(XgetSourceIndex()) : XCompilableIO::C_noBuffer;
}

unsigned short XCompilableLink::XgetLinkDestPhysicalCardIOBuffer() const
{
    auto* destination = compilableOf(XgetDestinationComponent());
    return destination != nullptr ? destination->XgetIOBufferForPhysicalPoint(XgetDestIndex()) : XCompilableIO::C_noBuffer;
}

void XCompilableLink::XreleaseLinkIOBuffer()
{
    // Marked before the source module is called, so that a check of XisAllOutputLinkReleased
    // during that call already counts this link as released.
    m_released = true;
    if (auto* source = compilableOf(XgetSourceComponent()))
        source->XreleaseAllInputPointIOBuffers();
}

// ---- physical points ------------------------------------------------------------------------

unsigned short XDSPPhysicalIO::XgetInputLinkPhysicalCardIOBuffer() const
{
    if (XgetPointBehavior() != OrvaneIOBehavior_Input)
        return XCompilableIO::C_noBuffer;
    auto* link = XCompilableLink::XcompilableLink(XgetInputLink());
    return link != nullptr ? link->XgetLinkSourcePhysicalCardIOBuffer() : XCompilableIO::C_noBuffer;
}

// The mirror of the input lookup: here the card is at the destination, so the link asks that end.
// Further links of the output are not looked at.
unsigned short XDSPPhysicalIO::XgetOutputLinkPhysicalCardIOBuffer() const
{
    if (XgetPointBehavior() != OrvaneIOBehavior_Output || XgetOutputLinks().isEmpty())
        return XCompilableIO::C_noBuffer;
    auto* link = XCompilableLink::XcompilableLink(XgetOutputLinks().getFirst());
    return link != nullptr ? link->XgetLinkDestPhysicalCardIOBuffer() : XCompilableIO::C_noBuffer;
}
