#include "modules/XCTLModuleComponent.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "identity/XIOBufferID.h"

#include <algorithm>
#include <iterator>

const juce::String XCTLModuleComponent::C_compileModIDTag(" COMPILED_ID=\"");
const juce::String XCTLModuleComponent::C_elementName("COMPONENT");
const juce::String XCTLCompilableComponent::C_dynamicIDTag(" DYNAMIC_ID=\"");
const juce::String XCTLCompilableComponent::C_inBufferPrefix(" IN_BUF_");
const juce::String XCTLCompilableComponent::C_outBufferPrefix(" OUT_BUF_");

namespace
{
constexpr int C_buffered = XCTLCompilableComponent::C_bufferedPoints;

/** The buffered points of a side: below the count and below 64. */
int bufferedPoints(int count)
{
    return std::clamp(count, 0, C_buffered);
}

/** The names "IN_BUF_0" ... "IN_BUF_63" (and the outputs'), made once: a load asks for them
    for every block. */
struct BufferAttributeNames
{
    juce::Identifier input[C_buffered];
    juce::Identifier output[C_buffered];

    BufferAttributeNames()
    {
        for (int k = 0; k < C_buffered; ++k)
        {
            input[k] = juce::Identifier("IN_BUF_" + juce::String(k));
            output[k] = juce::Identifier("OUT_BUF_" + juce::String(k));
        }
    }
};

const BufferAttributeNames& bufferAttributeNames()
{
    static const BufferAttributeNames names;
    return names;
}
} // namespace

// ---- XCTLModuleComponent --------------------------------------------------------------------

void XCTLModuleComponent::XobjectInitialize()
{
    m_compiledID = 0;
    // A block runs on the engine, not on a DSP: the control schematic file has no DSP type.
    // It carries the values the file gave the block, no defaults made up on loading. Set
    // first, since the initialisation may lay the points out.
    xsetControlSchematicFormat(true);
    XCompilableComponent::XobjectInitialize();
    xsetElementNameTables(XIO::C_CTLAllowedInputIO, XIO::C_CTLAllowedOutputIO, XIO::C_CTLAllowedInputOutputIO,
                          XIO::C_CTLTableLength);
}

void XCTLModuleComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XCompilableComponent::XobjectClone(target, flag);

    if (auto* module = dynamic_cast<XCTLModuleComponent*>(target))
        module->m_compiledID = m_compiledID;
}

bool XCTLModuleComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XCompilableComponent::XloadXMLAttribute(element))
        return false;

    m_compiledID = static_cast<unsigned short>(element->getIntAttribute("COMPILED_ID", 0));
    return true;
}

bool XCTLModuleComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XCompilableComponent::XupdateXMLAttribute(stream, flag2, flag3)
           && XXMLUtility::XappendNumberAttribute(stream, C_compileModIDTag, m_compiledID);
}

bool XCTLModuleComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XCompilableComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

unsigned short XCTLModuleComponent::XgetNextIOBuffer(int, unsigned short&, unsigned short& highestLogic)
{
    return xtakeBuffer(C_logicIOBufferSequencePtr, XBufferKind::Next, highestLogic);
}

unsigned short XCTLModuleComponent::XgetEmptyInputIOBuffer(int, unsigned short&, unsigned short& highestLogic)
{
    return xtakeBuffer(C_logicIOBufferSequencePtr, XBufferKind::EmptyInput, highestLogic);
}

unsigned short XCTLModuleComponent::XgetEmptyOutputIOBuffer(int, unsigned short&, unsigned short& highestLogic)
{
    return xtakeBuffer(C_logicIOBufferSequencePtr, XBufferKind::EmptyOutput, highestLogic);
}

void XCTLModuleComponent::XreleaseIOBuffer(int, unsigned short) {}

XDravikProcessType XCTLModuleComponent::XdetermineDravikProcessType(OrvaneValueDataType) const
{
    return DravikProcessType_Control;
}

// ---- XCTLCompilableComponent ----------------------------------------------------------------

void XCTLCompilableComponent::XobjectInitialize()
{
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

    const int count = bufferedPoints(std::max(XgetNumberOfInputConnection(), XgetNumberOfOutputConnection()));
    std::copy_n(m_inputBuffers, count, module->m_inputBuffers);
    std::copy_n(m_outputBuffers, count, module->m_outputBuffers);
}

bool XCTLCompilableComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XCTLModuleComponent::XloadXMLAttribute(element))
        return false;

    XsetComponentDynamicModuleID(static_cast<unsigned short>(element->getIntAttribute("DYNAMIC_ID", 0)));
    return true;
}

bool XCTLCompilableComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XCTLModuleComponent::XloadXML(element))
        return false;

    // Read once the points are: their number is that of the points the block has, not what
    // "NUM_IN_IO" and "NUM_OUT_IO" claim (a file may leave them out).
    const auto& names = bufferAttributeNames();

    for (int k = 0; k < bufferedPoints(XgetNumberOfInputConnection()); ++k)
        m_inputBuffers[k] = element->getIntAttribute(names.input[k], 0);

    for (int k = 0; k < bufferedPoints(XgetNumberOfOutputConnection()); ++k)
        m_outputBuffers[k] = element->getIntAttribute(names.output[k], 0);

    return true;
}

bool XCTLCompilableComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XCTLModuleComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    juce::String text = C_dynamicIDTag + juce::String(XgetComponentDynamicModuleID()) + C_endQuote;

    const struct
    {
        const juce::String& prefix;
        const int* buffers;
        int count;
    } sides[] = { { C_inBufferPrefix, m_inputBuffers, XgetNumberOfInputConnection() },
                  { C_outBufferPrefix, m_outputBuffers, XgetNumberOfOutputConnection() } };

    for (const auto& side : sides)
        for (int k = 0; k < bufferedPoints(side.count); ++k)
            if (side.buffers[k] != 0)
                text << side.prefix << k << C_equalQuote << side.buffers[k] << C_endQuote;

    return XXMLUtility::XappendText(stream, text);
}

bool XCTLCompilableComponent::XvalidateIOBuffer(int count) const
{
    const struct
    {
        const int* buffers;
        int points;
        const char* text;
    } sides[] = { { m_inputBuffers, XgetNumberOfInputConnection(), "XCTLCompilableComponent::XvalidateIOBuffer : Invalid input buffer at point " },
                  { m_outputBuffers, XgetNumberOfOutputConnection(), "XCTLCompilableComponent::XvalidateIOBuffer : Invalid output buffer at point " } };

    for (const auto& side : sides)
        for (int k = 0; k < bufferedPoints(side.points); ++k)
            if (side.buffers[k] < 0 || side.buffers[k] >= count)
            {
                XLogger::Xlog(XLOG_ERROR, juce::String(side.text) + juce::String(k));
                return false;
            }

    return true;
}

int XCTLCompilableComponent::XgetInputIOBuffer(int index) const
{
    return index >= 0 && index < C_buffered ? m_inputBuffers[index] : 0;
}

int XCTLCompilableComponent::XgetOutputIOBuffer(int index) const
{
    return index >= 0 && index < C_buffered ? m_outputBuffers[index] : 0;
}

void XCTLCompilableComponent::XsetInputIOBuffer(int index, int buffer)
{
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
    return first < second ? -1 : (second < first ? 1 : 0);
}

// ---- the bases of particular blocks ------------------------------------------------------------

void XCTLCompilableUserDefinedComponent::XobjectInitialize()
{
    XCTLCompilableComponent::XobjectInitialize();
    xsetUserDefinedPoints(true);
}

bool XCTLFeedbackModuleComponent::XcheckLinkLoop(XComponent*, bool, unsigned int)
{
    return true;
}
