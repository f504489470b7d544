/*
 * Carries a schematic module through loading, saving, cloning and compiling. A compile first takes
 * the process-wide gate, which guards the two static allocator pointers; each module is then
 * reset, counted in hops, marked ready, given buffers and made to release them, with its own flags
 * recording how far it has come. XassignIOBuffer depends on that order, as it acts only at the hop
 * count found by XcompileObject and only on a module marked ready. Objects made by the factory
 * arrive as base pointers and stay in a temporary owner until a cast proves their class.
 */
#include "compilable/XCompilableComponent.h"

#include "compilable/XCompilableIO.h"
#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "identity/XIOBufferID.h"
#include "model/XComponentEditingAttributes.h"
#include "model/XElementAttributes.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

const XXMLUtility::XTag XCompilableComponent::C_moduleDSPTypeTag(" DSP_TYPE=\"");
const juce::String XCompilableComponent::C_spaceString(" ");
XUniqueAudioIOBufferID* XCompilableComponent::C_audioIOBufferSequencePtr = nullptr;
XUniqueLogicIOBufferID* XCompilableComponent::C_logicIOBufferSequencePtr = nullptr;
XModuleParamCopyBuffer XCompilableComponent::C_globalModuleParamCopyBuffer;

namespace
{
const juce::String C_editingAttributesElement("EDIT_ATTR");
constexpr int C_legacyCurrentValuesID = 70;

/** Whether a compile holds the two shared allocators; the next one waits on the condition. */
struct CompileGate
{
    std::mutex mutex;
    std::condition_variable released;
    bool busy = false;
    // A caller that finds the gate free raises and lowers this too, but without giving up the lock
    // in between, so a reader of the count does not see it.
    int waiting = 0;
};

CompileGate& compileGate()
{
    // C++ builds this once, on the first call, even when several threads arrive together, so the
    // gate does not depend on the order in which static objects are set up.
    static CompileGate gate;
    return gate;
}

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The point at index when it is a connected compilable point. */
XCompilableIO* connectedCompilable(XIO* point)
{
    auto* compilable = XCompilableIO::XcompilablePoint(point);
    return compilable != nullptr && compilable->XisConnected() ? compilable : nullptr;
}
} // namespace

XCompilableComponent::~XCompilableComponent() = default;

// ---- compile environment --------------------------------------------------------------------

void XCompilableComponent::XinitializeCompileEnvironment(XUniqueAudioIOBufferID* audio, XUniqueLogicIOBufferID* logic)
{
    auto& gate = compileGate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    ++gate.waiting;
    // The condition is tested again after each wake, so a spurious wake, or a newcomer that took
    // the gate first, just means more waiting. The wait gives up the mutex, which lets the holder
    // get in to clean up. A thread that holds the gate must not ask for it again, as it would be
    // waiting for itself.
    gate.released.wait(lock, [&] { return ! gate.busy; });
    --gate.waiting;
    gate.busy = true;
    C_audioIOBufferSequencePtr = audio;
    C_logicIOBufferSequencePtr = logic;
}

int XCompilableComponent::XgetWaitingCompileCount()
{
    auto& gate = compileGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    return gate.waiting;
}

void XCompilableComponent::XcleanupCompileEnvironment()
{
    auto& gate = compileGate();
    {
        // The pointers are cleared under the same lock that frees the gate; done later, this could
        // wipe the pointers the next compile has just stored.
        std::lock_guard<std::mutex> lock(gate.mutex);
        C_audioIOBufferSequencePtr = nullptr;
        C_logicIOBufferSequencePtr = nullptr;
        gate.busy = false;
    }
    // Waking one waiter is enough, since only one can take the gate. The lock is already gone
    // here, so the woken thread does not run straight into it.
    gate.released.notify_one();
}

XCompilableComponent::XCompileEnvironment::XCompileEnvironment(XUniqueAudioIOBufferID* audio, XUniqueLogicIOBufferID* logic)
{
    XinitializeCompileEnvironment(audio, logic);
}

XCompilableComponent::XCompileEnvironment::~XCompileEnvironment()
{
    XcleanupCompileEnvironment();
}

unsigned short XCompilableComponent::xtakeBuffer(XIOBufferIDCommon* allocator, XBufferKind kind, unsigned short& highest,
                                                 XExhaustedBuffer exhausted)
{
    if (allocator == nullptr)
    {
        logError("XCompilableComponent: IO buffer asked for outside a compile");
        return C_noBuffer;
    }

    const unsigned short buffer = kind == XBufferKind::Next         ? allocator->XgetNextIOBufferID()
                                  : kind == XBufferKind::EmptyInput ? allocator->XgetEmptyInputPinID()
                                                                    : allocator->XgetEmptyOutputPinID();
    // With highest at 12, buffer 15 raises it to 15 and buffer 9 leaves it. An exhausted
    // allocator's 0xFFFF beats every other number, so it lifts highest to 65535 under
    // RaisesHighest and is held back by the first test under LeavesHighest. The caller gets 0xFFFF
    // either way.
    if ((buffer != C_noBuffer || exhausted == XExhaustedBuffer::RaisesHighest) && buffer > highest)
        highest = buffer;
    return buffer;
}

bool XCompilableComponent::XselectedByDuplicationPolicy(int policy, int c, int channels, int a, unsigned char& channelByte)
{
    // With 2 channels, c runs over 0, 1 and 2. Policy 5 selects c 0 and 1 with those numbers as
    // channel bytes, for any aux, while policy 3 selects only c 2, with byte 255. Policies 1 and 2
    // also want aux 0. The byte is set even when the answer is false, and an unknown policy leaves
    // it alone, so it counts only after a true result.
    switch (policy)
    {
    case 1:
        channelByte = 255;
        return c == channels && a == 0;
    case 2:
        channelByte = static_cast<unsigned char>(c);
        return c < channels && a == 0;
    case 3:
        channelByte = 255;
        return c == channels;
    case 4:
        channelByte = 0;
        return c == channels;
    case 5:
        channelByte = static_cast<unsigned char>(c);
        return c < channels;
    default:
        return false;
    }
}

unsigned short XCompilableComponent::xcompilePinCount() const
{
    const int inputs = XgetNumberOfInputConnection();
    const int outputs = XgetNumberOfOutputConnection();
    // An empty side borrows the count of the other: 2 inputs and no outputs give 2 + 2 + 1 = 5, 2
    // inputs and 3 outputs give 6, and a module without either gives 1.
    return static_cast<unsigned short>((inputs != 0 ? inputs : outputs) + (outputs != 0 ? outputs : inputs) + 1);
}

bool XCompilableComponent::xinitializeCompilePoints(const char* inputMessage, const char* outputMessage)
{
    const struct
    {
        int count;
        bool input;
        const char* message;
    } sides[] = { { XgetNumberOfInputConnection(), true, inputMessage }, { XgetNumberOfOutputConnection(), false, outputMessage } };
    for (const auto& side : sides)
    {
        if (side.count == 0)
            continue;
        const auto pointAt = [&](int i) { return side.input ? XgetInputPoint(i) : XgetOutputPoint(i); };
        // Only the ends of the list are probed: for a count of 3, point 2 must exist and point 3
        // must not. A gap in the middle goes unlogged, and the loop below passes over null points.
        if (pointAt(side.count - 1) == nullptr || pointAt(side.count) != nullptr)
            XLogger::Xlog(XLOG_ERROR, side.message);
        for (int i = 0; i < side.count; ++i)
            if (auto* point = XCompilableIO::XcompilablePoint(pointAt(i)); point != nullptr && ! point->XcompileInitialization())
                return false;
    }
    return true;
}

bool XCompilableComponent::XisNumberText(const juce::String& text, bool integer)
{
    const auto bytes = text.trim().toStdString();
    char* end = nullptr;
    if (integer)
        std::strtol(bytes.c_str(), &end, 10);
    else
        std::strtod(bytes.c_str(), &end);
    // The number must use up the whole text: "12a" stops at the letter and fails, and "1.5" passes
    // as a double but not as an integer. Empty text needs its own test, because there the end
    // pointer already stands on the terminator.
    return ! bytes.empty() && end != nullptr && *end == '\0';
}

// ---- object ---------------------------------------------------------------------------------

void XCompilableComponent::XobjectInitialize()
{
    m_editingAttributes.reset();
    m_bands = 0;
    m_dspType = OrvaneDSPType_Pellanor;
    // A recorded shape has at least 1 channel and 1 aux, so -1 can't be mistaken for one.
    m_shapeChannels = m_shapeAux = m_shapeParams = -1;
    m_currentValues.reset();
    for (auto& preset : m_presets)
        preset.reset();
    m_dynamicID = 0;
    XModuleConnectivityComponent::XobjectInitialize();
}

std::unique_ptr<XModulePreset> XCompilableComponent::xnewPreset()
{
    // The temporary owner deletes an object that turns out to be of another class. It must let go
    // before the typed pointer takes over, or the set would be deleted twice.
    std::unique_ptr<XBaseObject> made(XcreateObject(230000, this, nullptr));
    auto* preset = dynamic_cast<XModulePreset*>(made.get());
    if (preset == nullptr)
        return nullptr;
    made.release();
    return std::unique_ptr<XModulePreset>(preset);
}

namespace
{
/** A copy of source as the target module's set (null without a source). */
std::unique_ptr<XModulePreset> clonedPreset(const XModulePreset* source, std::unique_ptr<XModulePreset> copy)
{
    if (source == nullptr)
        return nullptr;
    // XobjectClone is not a const method, hence the cast. A null copy, from a factory that made
    // nothing, is handed back as null.
    if (copy != nullptr)
        const_cast<XModulePreset*>(source)->XobjectClone(copy.get(), false);
    return copy;
}
} // namespace

void XCompilableComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XModuleConnectivityComponent::XobjectClone(target, flag);

    // The base part of the target is already cloned at this point; only the fields below are
    // withheld from a target of another class.
    auto* module = dynamic_cast<XCompilableComponent*>(target);
    if (module == nullptr)
    {
        logError("XCompilableComponent::XobjectClone: Invalid object type!");
        return;
    }

    module->m_bands = m_bands;
    module->m_dspType = m_dspType;
    // The target's own xnewPreset makes the copies, so their parent is the target and not this
    // module.
    module->m_currentValues = clonedPreset(m_currentValues.get(), module->xnewPreset());
    // A slot that is empty here is emptied in the target as well, and no set is built for it.
    for (size_t slot = 0; slot < m_presets.size(); ++slot)
        module->m_presets[slot] = m_presets[slot] != nullptr ? clonedPreset(m_presets[slot].get(), module->xnewPreset()) : nullptr;
}

bool XCompilableComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XModuleConnectivityComponent::XloadXMLAttribute(element))
        return false;
    static const juce::Identifier dspType("DSP_TYPE");
    m_dspType = static_cast<OrvaneDSPType>(XElementAttributes(*element).XgetInt(dspType, 0));
    return true;
}

bool XCompilableComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    // What was gathered is written out even when gathering failed; either failure makes the result
    // false.
    return writer.XwriteOut() && gathered;
}

bool XCompilableComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XModuleConnectivityComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;
    writer.XaddNumberAttribute(C_moduleDSPTypeTag, static_cast<int>(m_dspType));
    return true;
}

bool XCompilableComponent::XloadXML(const juce::XmlElement* element)
{
    // The points laid out from the element's counts refresh the values too: a walk the
    // parent's load budget refuses ends the load, there or once the value sets are read.
    m_valuesRefused = false;
    if (element == nullptr || ! XModuleConnectivityComponent::XloadXML(element) || m_valuesRefused)
        return false;

    // The value sets in document order; one with an ID the module has no slot for ends the load
    // where it stands, with the attributes, the points and the sets before it taken.
    for (const auto* child : element->getChildWithTagNameIterator(XModulePreset::C_elementName))
    {
        auto preset = xnewPreset();
        if (preset == nullptr || ! preset->XloadXML(child))
        {
            logError("XCompilableComponent->XloadXML: Error loading Preset data!");
            return false;
        }

        const int id = preset->XgetPresetID();
        // The ID 70 has two meanings: with device type OrvaneDSPType_Pellanor it is the current
        // values, with another type it is preset slot 70. Renumbering the set to the current ID
        // means that a later save no longer depends on this distinction. When an ID occurs twice,
        // the later set replaces the earlier one.
        if ((XgetDSPDeviceType() == OrvaneDSPType_Pellanor && id == C_legacyCurrentValuesID) || id == XModulePreset::C_currentValuesID)
        {
            preset->XsetPresetID(XModulePreset::C_currentValuesID);
            m_currentValues = std::move(preset);
        }
        else if (id >= XModulePreset::C_presetSlotCount)
        {
            logError("XCompilableComponent->XloadXML: Invalid Preset id:" + juce::String(id));
            return false;
        }
        else
            m_presets[static_cast<size_t>(id)] = std::move(preset);
    }

    // An existing set is kept as it is and only its shape is recorded; no missing values are added
    // here. Without a set, the reset argument asks for defaults throughout.
    if (m_currentValues != nullptr)
        xtakeCurrentValueShape();
    else
        xreGenerateCurrentValueList(true);

    // The value walk returns nothing, so a refusal comes back only through this flag. Without the
    // test, a load whose values were never built would be reported as successful.
    if (m_valuesRefused)
        return false;

    for (const auto* child : element->getChildWithTagNameIterator(C_editingAttributesElement))
    {
        std::unique_ptr<XBaseObject> made(XcreateObject(XgetXMLObjectType(child), this, nullptr));
        auto* attributes = dynamic_cast<XComponentEditingAttributes*>(made.get());
        if (attributes == nullptr || ! attributes->XloadXMLAttribute(child))
        {
            logError("XCompilableComponent->XloadXML: Error loading Editing Attriubte!");
            // This also drops attributes taken from an earlier element of the same load, while the
            // value sets read before stay in place.
            m_editingAttributes.reset();
            return false;
        }
        made.release();
        // With several such elements the last one wins, as each deletes the attributes before it.
        m_editingAttributes.reset(attributes);
    }
    return true;
}

void XCompilableComponent::xtakeCurrentValueShape()
{
    // With 2 input groups, no output groups and 3 bands the shape is 2 channels by 3 aux; with
    // none of these it is 1 by 1. The band count matters only when there are no output groups.
    // Without a module definition the parameter count keeps its former value.
    m_shapeChannels = std::max(1, XgetNumberOfInGroup());
    m_shapeAux = std::max(1, XgetNumberOfOutGroup() > 0 ? XgetNumberOfOutGroup() : m_bands);
    if (const auto* definition = XgetModuleDefinition())
        m_shapeParams = definition->XgetParameterIDList().size();
}

bool XCompilableComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XModuleConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;
    if (! flag1)
        return true;

    if (m_currentValues != nullptr && ! m_currentValues->XupdateXML(stream, flag1, flag2, flag3))
        return false;
    // Most blocks hold few presets or none: eight empty slots are passed over in one test.
    constexpr size_t C_group = 8;
    // The tests and the inner loop below go through 8 slots at a time, so a slot count that is no
    // multiple of 8 would send the last group past the end of the array. The present 200 slots
    // make 25 groups.
    static_assert(std::tuple_size<decltype(m_presets)>::value % C_group == 0, "whole groups of slots");
    for (size_t first = 0; first < m_presets.size(); first += C_group)
    {
        const auto* slot = &m_presets[first];
        if (slot[0] == nullptr && slot[1] == nullptr && slot[2] == nullptr && slot[3] == nullptr && slot[4] == nullptr
            && slot[5] == nullptr && slot[6] == nullptr && slot[7] == nullptr)
            continue;
        for (size_t i = first; i < first + C_group; ++i)
            if (m_presets[i] != nullptr && ! m_presets[i]->XupdateXML(stream, flag1, flag2, flag3))
                return false;
    }
    return m_editingAttributes == nullptr || m_editingAttributes->XupdateXML(stream, flag1, flag2, flag3);
}

bool XCompilableComponent::XreConstructIOPointsFromDefinition()
{
    if (! XModuleConnectivityComponent::XreConstructIOPointsFromDefinition())
        return false;
    // The refresh without reset keeps the values that still fit. It comes before the factory
    // parameters so that the set already has the new shape when they are imported. Neither step
    // reports back, so only the base layout decides the result.
    xreGenerateCurrentValueList(false);
    ximportDefinedParameters();
    return true;
}

bool XCompilableComponent::XcheckLinkLoop(XComponent* start, bool flag, unsigned int token)
{
    return xcheckLinkLoopThroughOutputs(start, flag, token, m_linkLoopToken);
}

bool XCompilableComponent::xupdateComponentElement(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3,
                                                   XBaseObject* child)
{
    // The class name before XupdateXML matters: derived overrides of XupdateXML call this method,
    // so a virtual call would come straight back here without end. The chain stops at the first
    // failed write, which can leave the element unclosed in the stream.
    return XXMLUtility::XappendText(stream, "\n<COMPONENT") && XCompilableComponent::XupdateXML(stream, flag1, flag2, flag3)
           && (child == nullptr || child->XupdateXML(stream, flag1, flag2, flag3))
           && XXMLUtility::XappendText(stream, "\n</COMPONENT>");
}

XComponentEditingAttributes* XCompilableComponent::xcreateEditingAttributes(OrvaneObjectID id)
{
    // The ID counts only for the first successful call; later calls return the same object
    // whatever ID they pass. When the factory gives nothing usable the member stays null, and the
    // next call tries again.
    if (m_editingAttributes == nullptr)
    {
        std::unique_ptr<XBaseObject> made(XcreateObject(id, this, nullptr));
        if (auto* attributes = dynamic_cast<XComponentEditingAttributes*>(made.get()))
        {
            made.release();
            m_editingAttributes.reset(attributes);
        }
    }
    return m_editingAttributes.get();
}

// ---- definition -----------------------------------------------------------------------------

const XDSPModuleDefinition* XCompilableComponent::XgetModuleDefinition() const
{
    return dynamic_cast<const XDSPModuleDefinition*>(XgetObjectDefinitionCache());
}

juce::String XCompilableComponent::XgetModuleParameterName(unsigned char param) const
{
    const auto* definition = XgetModuleDefinition();
    const auto* parameter = definition != nullptr ? definition->XgetParameterDefinition(param) : nullptr;
    return parameter != nullptr ? parameter->XgetDefinitionName() : juce::String();
}

void XCompilableComponent::XgetModuleParameterRange(unsigned char param, double& maxDisplay, double& minDisplay, int& maxRaw,
                                                    int& minRaw, juce::String& unit) const
{
    const auto* definition = XgetModuleDefinition();
    // A missing definition, an unknown parameter and a parameter definition of another class all
    // end up as null here, and the caller gets zeros and an empty unit.
    const auto* parameter =
        dynamic_cast<const XDSPParameterDefinition*>(definition != nullptr ? definition->XgetParameterDefinition(param) : nullptr);
    if (parameter == nullptr)
    {
        maxDisplay = minDisplay = 0.0;
        maxRaw = minRaw = 0;
        unit.clear();
        return;
    }
    maxDisplay = parameter->XgetMaxUIValue();
    minDisplay = parameter->XgetMinUIValue();
    maxRaw = parameter->XgetMaxRawValue();
    minRaw = parameter->XgetMinRawValue();
    unit = parameter->XgetUnitString();
}

bool XCompilableComponent::XsupportPresetSetting() const
{
    const auto* definition = XgetModuleDefinition();
    return definition != nullptr && definition->XsupportPresetSetting();
}

bool XCompilableComponent::XsupportExportConfig() const
{
    const auto* definition = XgetModuleDefinition();
    return definition != nullptr && definition->XsupportExportConfig();
}

XModulePreset* XCompilableComponent::XgetPreset(int slot) const
{
    return slot >= 0 && slot < XModulePreset::C_presetSlotCount ? m_presets[static_cast<size_t>(slot)].get() : nullptr;
}


// ---- compile --------------------------------------------------------------------------------

void XCompilableComponent::XresetCompileState()
{
    // No hop level from 0 up equals -1, so XassignIOBuffer passes over a module that has not been
    // compiled.
    m_outputHops = -1;
    m_highestInputHops = 0;
    m_inputHopsResolved = XgetNumberOfInputConnection() == 0;
    m_moduleCompiled = false;
    m_readyForAssignment = false;
    m_outputBuffersReleased = false;
}

bool XCompilableComponent::XhasNoInputConnection() const
{
    // An input connected through a point that is not a compilable one does not count as connected
    // here.
    for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
        if (connectedCompilable(XgetInputPoint(i)) != nullptr)
            return false;
    return true;
}

bool XCompilableComponent::XcompileObject()
{
    if (m_moduleCompiled)
        return true;

    // A source ignores its inputs and counts from 0, so its hop count never waits for another
    // module, even when links lead back to it.
    if (XisSource())
    {
        m_inputHopsResolved = true;
        m_highestInputHops = 0;
    }
    else if (! m_inputHopsResolved)
    {
        m_highestInputHops = 0;
        // Assumed resolved until an input proves otherwise. Inputs with hop counts 0 and 2 give a
        // highest of 2, and so 3 for the outputs unless a module overrides that step. One negative
        // count means a feeding module is not done: the search stops, and a later call starts
        // again from 0.
        m_inputHopsResolved = true;
        for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
            if (auto* point = connectedCompilable(XgetInputPoint(i)))
            {
                const int hops = point->XgetInputHopCount();
                if (hops < 0)
                {
                    m_inputHopsResolved = false;
                    break;
                }
                m_highestInputHops = std::max(m_highestInputHops, hops);
            }
    }

    if (! m_inputHopsResolved)
        return false;

    m_outputHops = xcompiledOutputHopCount(m_highestInputHops);
    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (auto* point = connectedCompilable(XgetOutputPoint(i)))
            point->XsetOutputHopCount(m_outputHops);

    // Set before the spread, so that a path leading back to this module returns at the top of the
    // method instead of recursing endlessly. The loop takes it back when a destination is not
    // compiled yet, which lets a later call try again; it still goes on to the remaining outputs.
    m_moduleCompiled = true;
    juce::Array<unsigned short> visited;
    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (auto* point = connectedCompilable(XgetOutputPoint(i)); point != nullptr && ! point->XcompileDestinationObject(visited))
            m_moduleCompiled = false;
    return m_moduleCompiled;
}

namespace
{
/** The connected compilable input at index, or null after logging what is wrong. */
XCompilableIO* checkedInput(const XConnectivityComponent& module, int index, const char* method)
{
    if (index >= module.XgetNumberOfInputConnection())
    {
        logError(juce::String("XCompilableComponent::") + method + ": Invalid Input point index!");
        return nullptr;
    }
    // A negative index passes the test above and is treated as a null point, so it gets the second
    // message.
    auto* point = connectedCompilable(index >= 0 ? module.XgetInputPoint(index) : nullptr);
    if (point == nullptr)
        logError(juce::String("XCompilableComponent::") + method + ": Invalid Input point or non connected input point!");
    return point;
}
} // namespace

void XCompilableComponent::XsetComponentInputHopCount(int index, int hops)
{
    if (auto* point = checkedInput(*this, index, "XsetComponentInputHopCount"))
        point->XsetInputHopCount(hops);
}

void XCompilableComponent::XsetComponentInputIOBuffer(int index, unsigned short buffer)
{
    if (auto* point = checkedInput(*this, index, "XsetComponentInputIOBuffer"))
        point->XassignPointAndLinkIOBuffer(buffer);
}

void XCompilableComponent::XassignIOBuffer(int hops, unsigned short& highestAudio, unsigned short& highestLogic)
{
    // This test comes before the readiness test, so a module of another level returns quietly and
    // the error is logged only for a module whose turn it is.
    if (hops != m_outputHops)
        return;
    if (! m_readyForAssignment)
    {
        logError("XCompilableComponent::XassignIOBuffer: Module not ready for assignment");
        return;
    }

    // Connected inputs are passed over because their buffer comes to them through the link.
    for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
        if (auto* point = XCompilableIO::XcompilablePoint(XgetInputPoint(i)); point != nullptr && ! point->XisConnected())
            point->XassignPointAndLinkIOBuffer(XgetEmptyInputIOBuffer(point->XgetPointType(), highestAudio, highestLogic));

    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (auto* point = XCompilableIO::XcompilablePoint(XgetOutputPoint(i)))
        {
            const int type = point->XgetPointType();
            point->XassignPointAndLinkIOBuffer(point->XisConnected() ? XgetNextIOBuffer(type, highestAudio, highestLogic)
                                                                     : XgetEmptyOutputIOBuffer(type, highestAudio, highestLogic));
            // A newly assigned output has a buffer to give back. If the flag stayed set, the
            // release step below would return at once and do nothing.
            m_outputBuffersReleased = false;
        }

    // The inputs are let go only after the outputs have their buffers, so no output can be handed
    // the number of a buffer this module is still reading.
    XreleaseAllInputPointIOBuffers();
}

void XCompilableComponent::XreleaseAllInputPointIOBuffers()
{
    if (m_outputBuffersReleased)
        return;
    // Assumed finished until an output proves otherwise. One output with an unreleased link clears
    // the flag, so a later call looks again; once it stays set, further calls return at once.
    m_outputBuffersReleased = true;

    // Unconnected outputs are left out, since the buffer they carry is shared and not theirs to
    // return. The mark on each point keeps a repeated call from giving the same number back twice,
    // when it may already belong to another output.
    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (auto* point = connectedCompilable(XgetOutputPoint(i)); point != nullptr && ! point->XisPointIOBufferReleased())
        {
            if (point->XisAllOutputLinkReleased())
            {
                XreleaseIOBuffer(point->XgetPointType(), point->XgetPointIOBuffer());
                point->XmarkPointIOBufferReleased();
            }
            else
                m_outputBuffersReleased = false;
        }

    // This runs on each call that gets past the flag, so the inputs are gone through again for as
    // long as an output is still waiting for its links.
    for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
        if (auto* point = connectedCompilable(XgetInputPoint(i)))
        {
            point->XmarkPointIOBufferReleased();
            point->XreleasePointIOBuffer();
        }
}
