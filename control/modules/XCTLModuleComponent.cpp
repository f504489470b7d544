/*
 * Gives control blocks their common behaviour: a bound DSP parameter, saving and loading, IO
 * buffer numbers and the steps of a compile. XCTLModuleComponent holds the parameter and the
 * processing flag, and XCTLCompilableComponent adds up to 64 buffer numbers per side. A compile
 * counts modules and pins, places the blocks level by level while buffers are assigned, copies the
 * points' numbers into the block's arrays and writes the parameters to the netlist. At run time
 * those numbers index the engine's arrays directly, so XvalidateIOBuffer has to approve them
 * first. Overrides call their base version for the part it handles.
 */
#include "modules/XCTLModuleComponent.h"

#include "model/XElementAttributes.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "identity/XIOBufferID.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XPropertyData.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "definition/XGenericProtocolDefinition.h"
#include "compilable/XCompilableIO.h"
#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XParameterDefinition.h"
#include "foundation/XUtility.h"
#include "image/XDSPDravikNetlist.h"

#include <ctime>

#include <algorithm>
#include <iterator>

const XXMLUtility::XTag XCTLModuleComponent::C_compileModIDTag(" COMPILED_ID=\"");
const juce::String XCTLModuleComponent::C_elementName("COMPONENT");
bool XCTLModuleComponent::C_updatePending = false;
juce::CriticalSection XCTLModuleComponent::C_updatePendingLock;
const juce::MemoryBlock XCTLModuleComponent::C_emptyMemoryBlock;
const XXMLUtility::XTag XCTLCompilableComponent::C_dynamicIDTag(" DYNAMIC_ID=\"");
const juce::String XCTLCompilableComponent::C_inBufferPrefix(" IN_BUF_");
const juce::String XCTLCompilableComponent::C_outBufferPrefix(" OUT_BUF_");

namespace
{
constexpr int C_buffered = XCTLCompilableComponent::C_bufferedPoints;

/** The buffered points of a side: below the count and below 64. */
int bufferedPoints(int count)
{
    // Also turns a negative count into 0. A count of 70 gives 64, so loops over the result stay
    // inside the buffer arrays.
    return std::clamp(count, 0, C_buffered);
}

/** The names "IN_BUF_0" ... "IN_BUF_63" (and the outputs'), made once: a load asks for them
    for every block; and their tags (" IN_BUF_0=\"" ...), which a save writes for every block. */
struct BufferAttributeNames
{
    juce::Identifier input[C_buffered];
    juce::Identifier output[C_buffered];
    juce::String inputTag[C_buffered];
    juce::String outputTag[C_buffered];

    BufferAttributeNames()
    {
        for (int k = 0; k < C_buffered; ++k)
        {
            input[k] = juce::Identifier("IN_BUF_" + juce::String(k));
            output[k] = juce::Identifier("OUT_BUF_" + juce::String(k));
            // A tag holds all that comes before the number, from the leading space to the opening
            // quote, so a save only has to append number and closing quote.
            inputTag[k] = XCTLCompilableComponent::C_inBufferPrefix + juce::String(k) + XBaseObject::C_equalQuote;
            outputTag[k] = XCTLCompilableComponent::C_outBufferPrefix + juce::String(k) + XBaseObject::C_equalQuote;
        }
    }
};

const BufferAttributeNames& bufferAttributeNames()
{
    // Built at the first call and not at program start, because the constructor uses string
    // constants, one of them from another class, that may not be initialized before this file's
    // own statics.
    static const BufferAttributeNames names;
    return names;
}
} // namespace

// ---- XCTLModuleComponent --------------------------------------------------------------------

namespace
{
juce::int64 monotonicMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are brought to milliseconds with the rest cut off: 12 s and
    // 345678901 ns give 12345. Being monotonic, the clock does not jump when the system time is
    // set.
    return static_cast<juce::int64>(now.tv_sec) * 1000 + static_cast<juce::int64>(now.tv_nsec) / 1000000;
}

// Atomic, so the source can be exchanged while other threads ask for the time.
std::atomic<XCTLModuleComponent::XClockSource> clockSource { &monotonicMilliseconds };

/** The plain component editing attributes: a block has no graph to show. */
constexpr OrvaneObjectID C_editingAttributesID = 231000;

/** A fresh parameter of the source's kind, or null for a kind a block cannot bind. */
std::unique_ptr<XDSPParameterID> makeParameterLike(const XDSPParameterID* source)
{
    // dynamic_cast of a null pointer gives null, so a null source falls through all three tests
    // and the result is null.
    if (dynamic_cast<const XDSPOrvaneParameterID*>(source) != nullptr)
        return std::make_unique<XDSPOrvaneParameterID>();
    if (dynamic_cast<const XDSP3rdPartyParameterID*>(source) != nullptr)
        return std::make_unique<XDSP3rdPartyParameterID>();
    if (dynamic_cast<const XDSPGenericParameterID*>(source) != nullptr)
        return std::make_unique<XDSPGenericParameterID>();
    return nullptr;
}

std::unique_ptr<XDSPParameterID> copyParameter(const XDSPParameterID* source)
{
    auto copy = makeParameterLike(source);
    if (copy != nullptr)
    {
        copy->XcopyFromIDObject(source);
        // The key is regenerated after the fields have been copied, in the same order as
        // XwriteNetlistParam does it after setting them.
        copy->XregenerateProxyKey();
    }
    return copy;
}
} // namespace

juce::int64 XCTLModuleComponent::XgetNowMilliseconds()
{
    // The first pair of parentheses loads the function pointer, the second calls it.
    return clockSource.load()();
}

void XCTLModuleComponent::XsetClockSource(XClockSource source)
{
    // Passing null restores the monotonic clock, so the stored pointer can be called without a
    // test.
    clockSource.store(source != nullptr ? source : &monotonicMilliseconds);
}

XCTLModuleComponent::~XCTLModuleComponent() = default;

void XCTLModuleComponent::XinitializeProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    // Marks the block as needing a pass, although no input has changed yet.
    m_needsProcessing = true;
}

bool XCTLModuleComponent::XneedToProcessModule(bool*)
{
    // A plain module does not ask for a pass; XCTLCompilableComponent replaces this with a look at
    // its inputs.
    return false;
}

void XCTLModuleComponent::XprocessControlModule(juce::var**, bool*, bool*, int, juce::Array<juce::String*>&,
                                                juce::StringArray&)
{
    // Derived blocks call this at the end of their own pass. They may already hold m_moduleLock,
    // which works because juce::CriticalSection can be entered again by the same thread.
    const juce::ScopedLock lock(m_moduleLock);
    xendPass();
}

void XCTLModuleComponent::XupdateModuleParamFromNetwork(unsigned char, unsigned char, unsigned char, juce::String&)
{
    const juce::ScopedLock lock(m_moduleLock);
    // The value itself is not looked at here: a derived block stores it and then calls this to be
    // marked for processing.
    m_needsProcessing = true;
}

void XCTLModuleComponent::XaddModuleChangeRequestListener(XCTLModuleListener* listener)
{
    if (listener != nullptr)
        m_changeListeners.add(listener); // a second registration is ignored by the list
}

void XCTLModuleComponent::XremoveModuleChangeRequestListener(XCTLModuleListener* listener)
{
    m_changeListeners.remove(listener);
}

void XCTLModuleComponent::xrequestControllerProcessing()
{
    m_changeListeners.call([](XCTLModuleListener& listener) { listener.XrequestControllerProcessing(); });
}

juce::String XCTLModuleComponent::xmakeTarget(unsigned char channel, unsigned char param, unsigned char modType) const
{
    // The aux number is fixed at 0, so a target differs by component, module type, channel and
    // parameter. The script block uses this for its error and debug parameters on channel 255.
    return XDSPOrvaneParameterID::XgenerateProtocolTargetString(DravikProcessType_Control, XgetModuleDefinitionName(),
                                                               XgetComponentID(), modType, channel, 0, param);
}

juce::String XCTLModuleComponent::XgetModuleDefinitionName() const
{
    return XgetModuleDefinition() != nullptr ? XgetObjectDefinitionName() : juce::String();
}

void XCTLModuleComponent::xbind(std::unique_ptr<XDSPParameterID> parameter)
{
    // The former parameter is destroyed by the assignment; null unbinds. Loading and cloning set
    // m_parameter directly instead, so they do not mark the parent as modified through here.
    m_parameter = std::move(parameter);
    XpropagateParentModifiedState(true);
}

bool XCTLModuleComponent::XaddDSPParameter(const XDSPParameterID* source)
{
    // A bound parameter is not replaced: the caller has to clear it first, or the call fails
    // without a change.
    if (m_parameter != nullptr)
        return false;

    // The block keeps a copy of its own, so the source stays with the caller and may be destroyed
    // afterwards.
    auto copy = copyParameter(source);
    if (copy == nullptr)
        return false;

    xbind(std::move(copy));
    return true;
}

void XCTLModuleComponent::XclearDSPParameter()
{
    xbind(nullptr);
}

juce::String XCTLModuleComponent::XgetDSPParameterDescriptionName() const
{
    return m_parameter != nullptr ? m_parameter->XgetParameterDescriptionName() : juce::String();
}

bool XCTLModuleComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XCompilableComponent::XloadXML(element))
        return false;

    struct Kind
    {
        const char* tag;
        std::unique_ptr<XDSPParameterID> (*make)();
        const char* error;
    };
    // Two tags lead to the same third-party kind, so files with either spelling load.
    static const Kind kinds[] = {
        { "DSP_CONTROL", [] { return std::unique_ptr<XDSPParameterID>(new XDSPOrvaneParameterID()); },
          "XCTLModuleComponent->XloadXML: Error loading parameter ID from XML. XML read aborted!" },
        { "THIRD_PARTY_CONTROL", [] { return std::unique_ptr<XDSPParameterID>(new XDSP3rdPartyParameterID()); },
          "XCTLModuleComponent->XloadXML: Error loading 3rd party parameter ID from XML. XML read aborted!" },
        { "3RD_PARTY_CONTROL", [] { return std::unique_ptr<XDSPParameterID>(new XDSP3rdPartyParameterID()); },
          "XCTLModuleComponent->XloadXML: Error loading 3rd party parameter ID from XML. XML read aborted!" },
        { "GENERIC_CONTROL", [] { return std::unique_ptr<XDSPParameterID>(new XDSPGenericParameterID()); },
          "XCTLModuleComponent->XloadXML: Error loading generic parameter ID from XML. XML read aborted!" },
    };

    // The walk follows the order of the table, not that of the document, and a later hit replaces
    // an earlier one. An element with both a DSP_CONTROL and a GENERIC_CONTROL child ends up with
    // the generic parameter.
    for (const auto& kind : kinds)
        for (auto* child : element->getChildWithTagNameIterator(kind.tag))
        {
            // Loaded into a local object first, so a child that fails to load does not replace the
            // parameter held so far.
            auto parameter = kind.make();
            if (! parameter->XloadDSPParamXML(child))
            {
                XLogger::Xlog(XLOG_ERROR, kind.error);
                return false;
            }

            // A generic parameter takes its value table from its protocol's definition, chosen by
            // the four message IDs just loaded. If the library does not have the protocol, the
            // parameter is still bound, without that table being set.
            if (auto* generic = dynamic_cast<XDSPGenericParameterID*>(parameter.get()))
                if (auto* protocol = dynamic_cast<XGenericProtocolDefinition*>(
                        XDefinitionLibraryManager::XgetInstance()->XgetDefinition(generic->XgetProtocolID())))
                    generic->XsetGenericValueLookupTable(
                        protocol->XgetLookupTable(generic->XgetWriteMessageID(), generic->XgetWriteReplyMessageID(),
                                                  generic->XgetReadMessageID(), generic->XgetReadReplyMessageID()));

            m_parameter = std::move(parameter);
        }

    return true;
}

void XCTLModuleComponent::XobjectInitialize()
{
    m_compiledID = 0;
    XCompilableComponent::XobjectInitialize();
    xsetElementNameTables(XIO::C_CTLAllowedInputIO, XIO::C_CTLAllowedOutputIO, XIO::C_CTLAllowedInputOutputIO,
                          XIO::C_CTLTableLength);
    // The bit is added to the mask that the base initialization left, so containers allowed there
    // remain allowed.
    xsetAllowedContainerMask(XgetAllowedContainerMask() | C_controlSchematicContainerBit);
}

void XCTLModuleComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XCompilableComponent::XobjectClone(target, flag);

    auto* module = dynamic_cast<XCTLModuleComponent*>(target);
    if (module == nullptr)
    {
        // The base part has already been copied at this point; only the members of this class are
        // left out.
        XLogger::Xlog(XLOG_ERROR, "XCTLModuleComponent::XobjectClone: Invalid object type!");
        return;
    }

    module->m_compiledID = m_compiledID;
    // The clone gets a parameter object of its own. Sharing is ruled out, as each module owns its
    // parameter through a unique_ptr.
    if (m_parameter != nullptr)
        module->m_parameter = copyParameter(m_parameter.get());
}

bool XCTLModuleComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XCompilableComponent::XloadXMLAttribute(element))
        return false;

    static const juce::Identifier compiledID("COMPILED_ID");
    // A missing attribute counts as 0. The cast keeps the low 16 bits.
    m_compiledID = static_cast<unsigned short>(XElementAttributes(*element).XgetInt(compiledID, 0));
    return true;
}

bool XCTLModuleComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    // XwriteOut stands first so that it runs even when gathering failed; success needs both.
    return writer.XwriteOut() && gathered;
}

bool XCTLModuleComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    // The base adds its attributes first, so they come before those of the derived classes in the
    // element.
    if (! XCompilableComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;
    writer.XaddNumberAttribute(C_compileModIDTag, m_compiledID);
    return true;
}

bool XCTLModuleComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // The chain stops at the first write that fails. Its order is the order in the file: opening
    // tag, base content, bound parameter, closing tag.
    return XXMLUtility::XappendElementStart(stream, C_elementName) && XCompilableComponent::XupdateXML(stream, flag1, flag2, flag3)
           && (m_parameter == nullptr || m_parameter->XupdateDSPParamXML(stream))
           && XXMLUtility::XappendText(stream, XXMLUtility::C_snewline) && XXMLUtility::XappendElementEnd(stream, C_elementName);
}

namespace
{
/** Control-logic points only: logic, numeric and byte stream. */
bool isControlPointType(int ioType, const char* method)
{
    // Types 17, 18 and 19 pass; for others the name of the calling method goes into the log, and
    // the callers that hand out buffers then answer 0, the number of an unconnected point.
    if (ioType == 17 || ioType == 18 || ioType == 19)
        return true;
    XLogger::Xlog(XLOG_ERROR, juce::String("XCTLCompilableComponent::") + method + ": Invalid point type!");
    return false;
}
} // namespace

// An exhausted allocator hands out 0xFFFF and leaves the highest buffer where it was: the point
// then carries a number beyond "MAX_IO_BUF", and the engine refuses the schematic at its start
// instead of running outputs that all write that one buffer.
unsigned short XCTLCompilableComponent::XgetNextIOBuffer(int ioType, unsigned short&, unsigned short& highestLogic)
{
    // All three kinds of point draw from the one logic sequence, which is why the second argument
    // has no name and stays untouched.
    return isControlPointType(ioType, "XgetNextIOBuffer")
               ? xtakeBuffer(C_logicIOBufferSequencePtr, XBufferKind::Next, highestLogic, XExhaustedBuffer::LeavesHighest)
               : 0;
}

unsigned short XCTLCompilableComponent::XgetEmptyInputIOBuffer(int ioType, unsigned short&, unsigned short& highestLogic)
{
    return isControlPointType(ioType, "XgetEmptyInputIOBuffer")
               ? xtakeBuffer(C_logicIOBufferSequencePtr, XBufferKind::EmptyInput, highestLogic, XExhaustedBuffer::LeavesHighest)
               : 0;
}

unsigned short XCTLCompilableComponent::XgetEmptyOutputIOBuffer(int ioType, unsigned short&, unsigned short& highestLogic)
{
    return isControlPointType(ioType, "XgetEmptyOutputIOBuffer")
               ? xtakeBuffer(C_logicIOBufferSequencePtr, XBufferKind::EmptyOutput, highestLogic, XExhaustedBuffer::LeavesHighest)
               : 0;
}

// Nothing is released, so that no buffer number is shared by two writers in one schematic.
void XCTLCompilableComponent::XreleaseIOBuffer(int ioType, unsigned short)
{
    // The call serves the type check and its log entry alone; the result is of no use here.
    isControlPointType(ioType, "XreleaseIOBuffer");
}

XDravikProcessType XCTLModuleComponent::XdetermineDravikProcessType(OrvaneValueDataType) const
{
    // The data type makes no difference: a control block is run by the control process.
    return DravikProcessType_Control;
}

XComponentEditingAttributes* XCTLModuleComponent::XcreateEditingAttributes()
{
    return xcreateEditingAttributes(C_editingAttributesID);
}

// ---- XCTLCompilableComponent ----------------------------------------------------------------

void XCTLCompilableComponent::XobjectInitialize()
{
    // Zero stands for an unconnected point, so a block has usable numbers before it is loaded or
    // compiled.
    std::fill(std::begin(m_inputBuffers), std::end(m_inputBuffers), 0);
    std::fill(std::begin(m_outputBuffers), std::end(m_outputBuffers), 0);
    XCTLModuleComponent::XobjectInitialize();
}

void XCTLCompilableComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XCTLModuleComponent::XobjectClone(target, flag);

    auto* module = dynamic_cast<XCTLCompilableComponent*>(target);

    if (module == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLCompilableComponent::XobjectClone: Invalid object type!");
        return;
    }

    // One count, that of the larger side, serves both arrays. With 3 inputs and 5 outputs, five
    // numbers of each are copied; the extra input numbers do no harm, as they lie inside the 64
    // places.
    const int count = bufferedPoints(std::max(XgetNumberOfInputConnection(), XgetNumberOfOutputConnection()));
    std::copy_n(m_inputBuffers, count, module->m_inputBuffers);
    std::copy_n(m_outputBuffers, count, module->m_outputBuffers);
}

bool XCTLCompilableComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    // The base has to come first: the loops below rely on the connection counts it has read.
    if (! XCTLModuleComponent::XloadXMLAttribute(element))
        return false;

    static const juce::Identifier dynamicID("DYNAMIC_ID");
    const XElementAttributes attributes(*element);
    XsetComponentDynamicModuleID(static_cast<unsigned short>(attributes.XgetInt(dynamicID, 0)));

    // The buffer numbers of as many points as "NUM_IN_IO" and "NUM_OUT_IO" give, read before
    // the points are: a point the counts leave out stays on buffer 0 (unconnected).
    const auto& names = bufferAttributeNames();

    for (int k = 0; k < bufferedPoints(XgetNumberOfInputConnection()); ++k)
        m_inputBuffers[k] = attributes.XgetInt(names.input[k], 0);

    for (int k = 0; k < bufferedPoints(XgetNumberOfOutputConnection()); ++k)
        m_outputBuffers[k] = attributes.XgetInt(names.output[k], 0);

    return true;
}

bool XCTLCompilableComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XCTLModuleComponent::XloadXML(element))
        return false;

    // Blocks that depend on a buffer for each point are refused here, since points from the 65th
    // on would have none. Other blocks load, and their further points stay without a buffer.
    if (xneedsEveryPointBuffered()
        && (XgetNumberOfInputConnection() > C_buffered || XgetNumberOfOutputConnection() > C_buffered))
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLCompilableComponent::XloadXML: " + XgetComponentName() + " needs more than "
                                      + juce::String(C_buffered) + " IO buffers on one side. XML read aborted!");
        return false;
    }

    return true;
}

bool XCTLCompilableComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    return writer.XwriteOut() && gathered;
}

bool XCTLCompilableComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XCTLModuleComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    writer.XaddNumberAttribute(C_dynamicIDTag, XgetComponentDynamicModuleID());

    const auto& names = bufferAttributeNames();
    // Both sides are put into one table so that inputs and outputs go through the same loop; the
    // inputs are written first.
    const struct
    {
        const juce::String* tags;
        const int* buffers;
        int count;
    } sides[] = { { names.inputTag, m_inputBuffers, XgetNumberOfInputConnection() },
                  { names.outputTag, m_outputBuffers, XgetNumberOfOutputConnection() } };

    // Zeros are left out of the file. That loses nothing, because XloadXMLAttribute reads a
    // missing attribute as 0.
    for (const auto& side : sides)
        for (int k = 0; k < bufferedPoints(side.count); ++k)
            writer.XaddNonZeroNumberAttribute(side.tags[k], side.buffers[k]);

    return true;
}

// Accepts numbers from 0 to count - 1: with a count of 100, buffer 99 passes and buffer 100 is
// refused. XneedToProcessModule and the passes index their arrays with these numbers unchecked, so
// this test has to come before them.
bool XCTLCompilableComponent::XvalidateIOBuffer(int count) const
{
    const struct
    {
        const int* buffers;
        int points;
        const char* text;
    } sides[] = { { m_inputBuffers, XgetNumberOfInputConnection(), "XCTLCompilableComponent::XvalidateIOBuffer : Invalid input buffer at point " },
                  { m_outputBuffers, XgetNumberOfOutputConnection(), "XCTLCompilableComponent::XvalidateIOBuffer : Invalid output buffer at point " } };

    // Beyond the points held too: the numbers are read up to the counts the element gives,
    // and a block's fixed pins use theirs whether or not the element held the point.
    for (const auto& side : sides)
        for (int k = 0; k < C_buffered; ++k)
            if ((k < bufferedPoints(side.points) || side.buffers[k] != 0) && (side.buffers[k] < 0 || side.buffers[k] >= count))
            {
                // The first bad point ends the check and is logged by its index, which starts at
                // 0.
                XLogger::Xlog(XLOG_ERROR, juce::String(side.text) + juce::String(k));
                return false;
            }

    return true;
}

bool XCTLCompilableComponent::XneedToProcessModule(bool* changed)
{
    // A block that was just initialized or got a new parameter has to run even if no input
    // changed.
    if (XisProcessingNeeded())
        return true;

    // The flags belong to buffers, so a point is looked up through its buffer number. Points past
    // the 64 buffered ones cannot wake the block.
    for (int k = 0; k < XgetBufferedInputCount(); ++k)
        if (changed[m_inputBuffers[k]])
            return true;

    return false;
}

bool XCTLCompilableComponent::XisSource() const
{
    const auto* definition = XgetModuleDefinition();
    // Without a definition the block counts as no source, so callers need no test of their own.
    return definition != nullptr && definition->XisSource();
}

bool XCTLCompilableComponent::XisOutput() const
{
    const auto* definition = XgetModuleDefinition();
    return definition != nullptr && definition->XisOutput();
}

bool XCTLCompilableComponent::XcompileInitialization(unsigned short& moduleCount, unsigned short& pinCount)
{
    // Tested before the counters are touched, so a block that cannot be compiled adds nothing to
    // the module and pin totals.
    if (XgetModuleDefinition() == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLCompilableComponent::XcompileInitialization: Connot obtain module definition!");
        return false;
    }
    XupdateModuleCountAndIOPin(moduleCount, pinCount);
    // Compile marks of an earlier run are cleared here, ahead of the ordering steps that set them
    // again, such as XmarkReadyForAssignment.
    XresetCompileState();
    return xinitializeCompilePoints("XCTLCompilableComponent::XcompileInitialization: Input point array size invalid",
                                    "XCTLCompilableComponent::XcompileInitialization: Output point array size invalid");
}

bool XCTLCompilableComponent::XupdateModuleCountAndIOPin(unsigned short& moduleCount, unsigned short& pinCount)
{
    ++moduleCount;
    pinCount = static_cast<unsigned short>(pinCount + xcompilePinCount());
    return true;
}

void XCTLCompilableComponent::XfillInSequenceArray(int level, juce::Array<XCTLCompilableComponent*>& sequence, int& placed,
                                                   unsigned short& ignored, unsigned short& maxBuffer)
{
    // Called once per level for the blocks; those of another hop count wait for their own level.
    // The sequence thereby becomes sorted by level without a sort.
    if (XgetComponentOutputHopCount() != level)
        return;
    // Lets the caller see how many blocks have found their place so far.
    ++placed;
    XmarkReadyForAssignment();
    sequence.add(this);
    // Buffers are assigned in the same step as the place in the sequence, so their numbers follow
    // the order of processing.
    XassignIOBuffer(level, ignored, maxBuffer);
}

bool XCTLCompilableComponent::XupdateNetlistData(int& nextDynamicID)
{
    // The number after this one is left in nextDynamicID for the next block, so IDs follow the
    // order in which the blocks are called.
    XsetComponentDynamicModuleID(static_cast<unsigned short>(nextDynamicID++));
    // Takes over the numbers the points received during the compile. A point that is missing or
    // not compilable leaves the number in the array as it is.
    for (int k = 0; k < XgetBufferedInputCount(); ++k)
        if (auto* point = XCompilableIO::XcompilablePoint(XgetInputPoint(k)))
            m_inputBuffers[k] = point->XgetPointIOBuffer();
    for (int k = 0; k < XgetBufferedOutputCount(); ++k)
        if (auto* point = XCompilableIO::XcompilablePoint(XgetOutputPoint(k)))
            m_outputBuffers[k] = point->XgetPointIOBuffer();
    return true;
}

bool XCTLCompilableComponent::XwriteNetlistParam(unsigned int& parameterCount, unsigned int& meterCount, XDSPOrvaneNetlist* netlist)
{
    // Definition and netlist type are both tested before anything is written, so this failure
    // leaves the counters and the netlist unchanged.
    const auto* definition = XgetModuleDefinition();
    auto* platform = dynamic_cast<XDSPDravikNetlist*>(netlist);
    if (definition == nullptr || platform == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLCompilableComponent::XwriteNetlistParam: Cannot obtain Module Definition. Netlist build failed");
        return false;
    }

    // A group without points may be counted in the millions by the file: beyond 256 groups the
    // one-byte keys would only repeat those written before, so the walk covers what the value
    // walk covers.
    const int channels = std::min(std::max(1, XgetNumberOfInGroup()), C_maxKeyedGroups);
    // At least one turn is made: a block with 0 groups still has its parameters written, with aux
    // 0.
    const int aux = std::min(std::max(1, XgetNumberOfOutGroup()), C_maxKeyedGroups);
    // One key object serves all parameters: the fields set here hold for the whole block, the
    // others are set anew for each parameter.
    XDSPOrvaneParameterID key;
    key.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    key.XsetDravikProcessorType(DravikProcessType_Control);
    key.XsetModulePermID(XgetComponentID());
    key.XsetModuleDefinitionName(definition->XgetDefinitionName());

    // The loop makes one turn more than there are channels: with 2 channels i is 0, 1 and 2.
    // XselectedByDuplicationPolicy decides for each turn whether the parameter is written and
    // fills in the channel to use.
    for (int i = 0; i <= channels; ++i)
        for (int j = 0; j < aux; ++j)
            for (auto param : definition->XgetParameterIDList())
            {
                const auto* parameter = dynamic_cast<const XCTLParameterDefinition*>(definition->XgetParameterDefinition(param));
                if (parameter == nullptr)
                {
                    // An ID without a control parameter definition is logged and passed over; the
                    // netlist is still built from the rest.
                    XLogger::Xlog(XLOG_ERROR, "XCTLCompilableComponent::XwriteNetlistParam: Not able to locate parameter Definition for ID:"
                                                  + juce::String(static_cast<int>(param)));
                    continue;
                }
                unsigned char channel = 0;
                if (! parameter->XisCurrentValueParameter()
                    || ! XselectedByDuplicationPolicy(parameter->XgetDuplicationPolicy(), i, channels, j, channel))
                    continue;

                // The count before this parameter must exceed the limit: 16385 fit.
                if (parameterCount > C_parameterLimit)
                    return false;
                ++parameterCount;

                const auto modType = static_cast<unsigned char>(parameter->XgetModType());
                juce::var value;
                // The definition's default stands in when the block has no current value, so each
                // selected parameter gets an entry.
                if (! XgetCurrentValue(modType, channel, static_cast<unsigned char>(j), param, value))
                    value = parameter->XgetDefaultRawValue();
                juce::String text = XUtility::XconvertVarDataValueToString(value, parameter->XgetDefaultValueType());
                // An empty text is written as a single space, so the entry does not end up without
                // a value.
                if (text.isEmpty())
                    text = " ";

                key.XsetDSPModType(modType);
                key.XsetDSPChannelID(channel);
                key.XsetDSPAuxID(static_cast<unsigned char>(j));
                key.XsetDSPParamID(param);
                // The order matters: the fields come first, then the key and the control string
                // made from them, and the target is read last. Read earlier, it would still name
                // the previous parameter.
                key.XregenerateProxyKey();
                key.XupdateOrvaneControlString();
                if (! platform->XwriteParameterTarget(key.XgetProtocolTargetString(), text))
                    return false;

                // Parameters of these three module types count against the meter limit as well as
                // the parameter limit. As above, the test precedes the increment, so one more than
                // C_meterLimit fits.
                if (modType == 1 || modType == 5 || modType == 9)
                {
                    if (meterCount > C_meterLimit)
                        return false;
                    ++meterCount;
                }
            }
    return true;
}

int XCTLCompilableComponent::XgetBufferedInputCount() const
{
    return bufferedPoints(XgetNumberOfInputConnection());
}

int XCTLCompilableComponent::XgetBufferedOutputCount() const
{
    return bufferedPoints(XgetNumberOfOutputConnection());
}

int XCTLCompilableComponent::XgetInputIOBuffer(int index) const
{
    // An index outside the 64 places gives 0, the number of an unconnected point, instead of
    // reading past the array.
    return index >= 0 && index < C_buffered ? m_inputBuffers[index] : 0;
}

int XCTLCompilableComponent::XgetOutputIOBuffer(int index) const
{
    return index >= 0 && index < C_buffered ? m_outputBuffers[index] : 0;
}

void XCTLCompilableComponent::XsetInputIOBuffer(int index, int buffer)
{
    // An index outside the array is ignored without a message. The buffer number is stored
    // unchecked; XvalidateIOBuffer judges it later.
    if (index >= 0 && index < C_buffered)
        m_inputBuffers[index] = buffer;
}

void XCTLCompilableComponent::XsetOutputIOBuffer(int index, int buffer)
{
    if (index >= 0 && index < C_buffered)
        m_outputBuffers[index] = buffer;
}

int XCTLComponentDynamicIDComparator::compareElements(XCTLCompilableComponent* a, XCTLCompilableComponent* b)
{
    if (a == nullptr || b == nullptr)
        return 0;

    const int first = a->XgetComponentDynamicModuleID();
    const int second = b->XgetComponentDynamicModuleID();
    // Negative puts a first, positive puts b first. IDs 3 and 7 give -1, so a sort runs upwards by
    // dynamic ID.
    return first < second ? -1 : (second < first ? 1 : 0);
}

// ---- the bases of particular blocks ------------------------------------------------------------

void XCTLCompilableUserDefinedComponent::XobjectInitialize()
{
    XCTLCompilableComponent::XobjectInitialize();
    xsetUserDefinedPoints(true);
}

namespace
{
/** The user point-count properties: ID, input or output, IO type. */
struct UserPointProperty
{
    int id;
    bool input;
    int type;
};
// Each IO type has two properties, the even-numbered ones for outputs. Both property methods below
// walk this table, so an entry added here is listed and can be changed at once.
constexpr UserPointProperty C_userPointProperties[] = { { 193, true, 17 },  { 194, false, 17 }, { 195, true, 18 },
                                                        { 196, false, 18 }, { 197, true, 19 },  { 198, false, 19 } };
} // namespace

bool XCTLCompilableUserDefinedComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XCTLCompilableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const auto inGroups = static_cast<OrvanePropertyID>(10);
    const auto* groups = list.XgetPropertyDataObject(inGroups);
    // Read before the removal below, since the group object belongs to the list and may be gone
    // afterwards. Without a group property, the flags and the block's own state decide.
    const bool editable = groups != nullptr ? groups->XisEditable() : (flag1 && flag2 && XisEditable());
    list.XremovePropertyData(inGroups);
    list.XremovePropertyData(static_cast<OrvanePropertyID>(11));
    for (const auto& property : C_userPointProperties)
    {
        const int count = property.input ? XgetNumberOfUserInputs(property.type) : XgetNumberOfUserOutputs(property.type);
        // The value is a selection that starts at 1, not the count: no pins appear as 1, three
        // pins as 4. XupdatePropertyAttributes takes the 1 off again.
        list.XaddPropertyData(static_cast<OrvanePropertyID>(property.id), editable, juce::var(count + 1));
    }
    return true;
}

int XCTLCompilableComponent::xintOf(const juce::var& value)
{
    return XCheckedNumber::XintOf(value);
}

bool XCTLCompilableUserDefinedComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // Properties the base knows end here; the table is searched only for those it did not take.
    if (XCTLCompilableComponent::XupdatePropertyAttributes(id, value))
        return true;

    for (const auto& property : C_userPointProperties)
        if (property.id == static_cast<int>(id))
        {
            const int count = property.input ? XgetNumberOfUserInputs(property.type) : XgetNumberOfUserOutputs(property.type);
            const int selection = xintOf(value);
            // Choosing the present count again, or a value below 1, changes nothing and gives
            // false. With three pins that is 4; a choice of 6 sets five pins.
            if (selection == count + 1 || selection < 1)
                return false;
            if (property.input)
                XsetNumberOfUserInputs(property.type, selection - 1);
            else
                XsetNumberOfUserOutputs(property.type, selection - 1);
            // The points are rebuilt after the new count is stored, because the rebuild has to
            // find it; the parent is marked as modified last.
            XreConstructIOPointsFromDefinition();
            XpropagateParentModifiedState(true);
            return true;
        }
    return false;
}

bool XCTLFeedbackModuleComponent::XcheckLinkLoop(XComponent*, bool, unsigned int)
{
    // Answers true without following any link, so a feedback block does not take part in the
    // search for loops.
    return true;
}

bool XCTLFeedbackModuleComponent::XneedToProcessModule(bool*)
{
    // Overrides the input check of the compilable blocks: a changed input alone does not make a
    // feedback block ask for a pass.
    return false;
}
