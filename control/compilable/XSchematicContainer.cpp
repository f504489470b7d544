/*
 * Holds a DSP schematic as a container of child blocks plus four separately owned modules (CPU,
 * hardware, system and second-core system), and moves it between memory, XML, JSON and property
 * lists. Each XML load entry point finds the SCHEMATIC node and hands it to XloadXML, which
 * reckons the memory cost before building, loads the children through the base class and then
 * fills the four modules. Saving runs the other way into a temporary file that takes the target's
 * place. MIPS and memory figures are cached in m_figures and recomputed only while
 * m_resourceOutOfDate is set, so a change must raise that flag before asking for them.
 */
#include "compilable/XSchematicContainer.h"


#include "compilable/XAWDSPModuleComponent.h"
#include "compilable/XModulePreset.h"

#include "model/XCardConnectivityComponent.h"
#include "model/XIO.h"
#include "model/XLink.h"
#include "model/XObjectFactory.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/BinaryData.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "image/XDSPOrvaneSchematic.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

const juce::String XSchematicContainer::C_elementName("SCHEMATIC");
const juce::String XSchematicContainer::C_temporaryFileName("temp_Schematic.xml");
// Entry 0 is also the tag that the cost reckoning and the system module loading look for, so the
// children the base class accepts and the components counted before a load stay the same set.
const juce::String XSchematicContainer::C_allowedXMLNode[1] = { "COMPONENT" };

namespace
{
constexpr auto C_schematicTreeItem = static_cast<OrvaneSelectionPanelTreeItems>(2);
constexpr OrvaneObjectID C_editorID = 220001;
// Tested as a bit and not as a value: a paste mask of 6 contains it and passes, a mask of 5 does
// not.
constexpr unsigned int C_pasteMask = 2;
constexpr int C_streamBufferSize = 32768;
constexpr auto C_invalidProjectFileText = static_cast<XLiteralID>(2);

// These tags are both written by XupdateXML and looked up by xsystemModuleFor and xreckonElement.
// A tag changed here changes the file format, and a module saved under the old tag would no longer
// be found.
const juce::String C_cpuTag("CPU_COMP");
const juce::String C_hardwareTag("HW_COMP");
const juce::String C_systemTag("SYS_COMP");
const juce::String C_systemCore2Tag("SYS_COMP_CORE2");

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** A figure as text that reads back to the same double. */
juce::String figureText(double value)
{
    // Seventeen significant digits are enough to restore any IEEE double exactly, at the price of
    // longer text: 0.1 becomes 0.10000000000000001. The longest result, with sign, point and a
    // three-digit exponent, takes 24 characters and fits the buffer with room to spare.
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

/** A token of a figure list read as a double ("inf" included). */
double figureValue(const juce::String& token)
{
    // strtod stops at the first character that does not belong to a number and gives 0.0 when
    // there is none at all, so a malformed token becomes a figure of zero and does not fail the
    // load.
    return std::strtod(token.toRawUTF8(), nullptr);
}
} // namespace

juce::String XSchematicContainer::xsamplingRateName(OrvaneDSPSamplingRate rate)
{
    // The rate can come straight from an XML attribute or a property value, so it is held against
    // the size of the name table before it is used as an index. A rate outside the table yields an
    // empty name.
    constexpr int names = static_cast<int>(std::size(XSystemSetting::C_samplingRateName));
    return rate >= 0 && rate < names ? XSystemSetting::C_samplingRateName[rate] : juce::String();
}

XSchematicContainer::XSchematicContainer()
{
    // The base class keeps the allowed names for its own loading. The four system module elements
    // are not among them, which is why XloadXML walks the element a second time for those.
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
    XoverrideComponentTreeType(C_schematicTreeItem);
    xsetContainerSizeAutoExpandable(true);
    xsetChildPrintable(true);
}

XSchematicContainer::~XSchematicContainer()
{
    // The modules go in this fixed order, whatever the order of their declarations in the class,
    // and while the container itself is still whole.
    m_hardwareModule.reset();
    m_systemModule.reset();
    m_systemModuleCore2.reset();
    m_cpuModule.reset();
}

// ---- platform data --------------------------------------------------------------------------------

void XSchematicContainer::XsetDSPDeviceType(OrvaneDSPType type, unsigned int cores)
{
    m_dspType = type;
    m_cores = cores;

    // The four held modules live in their own pointers and not in the child array, so they need a
    // loop of their own here, as in the other methods that must reach every module. An absent
    // module is null and skipped.
    for (auto* module : { m_hardwareModule.get(), m_systemModule.get(), m_systemModuleCore2.get(), m_cpuModule.get() })
        if (module != nullptr)
            module->XsetDSPDeviceType(type);

    // Children that are not DSP modules, such as drawings, fail the cast and are passed over.
    for (auto* child : XgetAllChildrenArray())
        if (auto* module = dynamic_cast<XDSPModuleComponent*>(child))
            module->XsetDSPDeviceType(type);
}

void XSchematicContainer::XsetDeviceResource(unsigned int mips, const std::array<unsigned int, C_memoryKinds>& memory,
                                             unsigned int maxAudioIO, unsigned int maxNetworkAudioIO,
                                             const juce::Array<OrvaneDSPSamplingRate>& rates)
{
    m_mipsCapacity = mips;
    m_memoryCapacity = memory;
    m_maxAudioIO = maxAudioIO;
    m_maxNetworkAudioIO = maxNetworkAudioIO;
    m_supportedRates = rates;

    // The selected rate must be one the device supports. With rates {2, 3} and a current rate of 0
    // the selection becomes 2. An empty list says nothing about support and leaves the rate alone.
    if (! rates.isEmpty() && ! rates.contains(m_samplingRate))
        m_samplingRate = rates.getFirst();

    xregenerateFigures(true, 0, 0);
}

void XSchematicContainer::XsetHardwareModuleNumberOfIO(unsigned short hw, unsigned short sys, unsigned short cpu,
                                                       unsigned short micPre, unsigned short logicOut)
{
    if (m_hardwareModule != nullptr)
    {
        m_hardwareModule->XsetNumberOfInGroup(hw);
        m_hardwareModule->XsetModuleHardwareChannels(micPre, logicOut);
    }

    // Both system modules get the same count, since the caller passes one figure for the two. A
    // schematic without a second core has a null entry here.
    for (auto* module : { m_systemModule.get(), m_systemModuleCore2.get() })
        if (module != nullptr)
            module->XsetNumberOfInGroup(sys);

    if (m_cpuModule != nullptr)
        m_cpuModule->XsetNumberOfInGroup(cpu);
}

void XSchematicContainer::XsetAvailablePhysicalIO(int ioType, int a, int b)
{
    // The type indexes fixed-size arrays, so a value outside 0 to C_ioTypeCount - 1 is dropped
    // without storing or applying anything.
    if (ioType < 0 || ioType >= C_ioTypeCount)
        return;

    // Row 0 keeps the first figure and row 1 the second. XgetAvailablePhysicalIO reads them back
    // in the same layout, so the two methods must change together.
    m_availableIO[0][static_cast<size_t>(ioType)] = a;
    m_availableIO[1][static_cast<size_t>(ioType)] = b;
    xapplyAvailablePhysicalIO(ioType, a, b);
}

void XSchematicContainer::XgetAvailablePhysicalIO(int ioType, int& a, int& b) const
{
    // Cleared before the range check, so that a caller with an unknown type gets two zeros and not
    // whatever its variables held.
    a = b = 0;

    if (ioType < 0 || ioType >= C_ioTypeCount)
        return;

    a = m_availableIO[0][static_cast<size_t>(ioType)];
    b = m_availableIO[1][static_cast<size_t>(ioType)];
}

void XSchematicContainer::XgetSchematicMicPreModules(juce::String& panelName, XDSPModuleComponent*& micPre,
                                                     XDSPCompilableComponent*& hardware, XDSPCompilableComponent*& system,
                                                     XDSPCompilableComponent*& cpu) const
{
    micPre = nullptr;

    // The search ends at the first IO module with object ID 3, even if the cast then gives null.
    // With no such child micPre stays null, so callers have to test it.
    for (auto* child : XgetAllChildrenArray())
        if (child->XgetObjectID() == 3 && xisDSPIOModule(child))
        {
            micPre = dynamic_cast<XDSPModuleComponent*>(child);
            break;
        }

    // These are borrowed pointers: the container keeps ownership, and a later load or clone into
    // this container can replace the modules behind them.
    hardware = m_hardwareModule.get();
    system = m_systemModule.get();
    cpu = m_cpuModule.get();
    panelName = m_hardwarePanelName;
}

void XSchematicContainer::XgetSchematicMIPsModules(XDSPCompilableComponent*& system, XDSPCompilableComponent*& systemCore2) const
{
    system = m_systemModule.get();
    systemCore2 = m_systemModuleCore2.get();
}

double XSchematicContainer::XgetMemoryFigure(unsigned int core, int kind) const
{
    // The bound is the size of the array, C_maxCores, and not the number of cores in use, so a
    // core the device lacks still reads its stored entry. Anything outside the array reads as 0.0.
    if (core >= C_maxCores || kind < 0 || kind >= C_memoryKinds)
        return 0.0;

    return m_figures.memory[core][static_cast<size_t>(kind)];
}

// ---- resource figures -----------------------------------------------------------------------------

XSchematicCapacity XSchematicContainer::xcapacity() const
{
    // A snapshot by value: an account made from it keeps its limits even if the device data of the
    // container changes afterwards.
    XSchematicCapacity capacity;
    capacity.dspType = m_dspType;
    capacity.cores = m_cores;
    capacity.mips = m_mipsCapacity;
    capacity.memory = m_memoryCapacity;
    capacity.maxAudioIO = m_maxAudioIO;
    capacity.maxNetworkAudioIO = m_maxNetworkAudioIO;
    return capacity;
}

juce::Array<XDSPCompilableComponent*> XSchematicContainer::xdspCompilableChildren() const
{
    // Kept in child order, which decides the order in which the whole-device pass counts. Only the
    // child array is searched, so the four held modules are not in the result.
    juce::Array<XDSPCompilableComponent*> modules;

    for (auto* child : XgetAllChildrenArray())
        if (auto* module = dynamic_cast<XDSPCompilableComponent*>(child))
            modules.add(module);

    return modules;
}

void XSchematicContainer::xreGenerateSchematicResource(bool recalculate, int audioBuffers, int logicBuffers,
                                                       unsigned int& total, std::array<unsigned int, C_memoryKinds>& sums)
{
    // With up-to-date figures the method returns without touching total and sums, so a caller has
    // to initialise both, as xregenerateFigures does.
    if (! m_resourceOutOfDate)
        return;

    const auto children = xdspCompilableChildren();
    auto modules = xresourceModules(children, recalculate);
    XSchematicResourceAccount account(xcapacity(), audioBuffers, logicBuffers);
    account.XaccountWholeDevice(modules, m_figures, total, sums);
    xtakeCoreAssignment(children, modules, false);
    // Lowered last, once the figures are in place. This flag is shared with the multi-core pass:
    // whichever of the two runs first after a change does the work, and the other returns at once
    // until the flag is raised again.
    m_resourceOutOfDate = false;
}

void XSchematicContainer::xreGenerateSchematicMultiCoreResource(bool recalculate, int audioBuffers, int logicBuffers,
                                                                const juce::Array<XDSPCompilableComponent*>& sequence,
                                                                bool& error, juce::String& message)
{
    // An early return leaves error and message as the caller set them, so they must start out as
    // "no error". To force a new assignment the flag has to be raised first.
    if (! m_resourceOutOfDate)
        return;

    // The whole-device pass counts the children in child order, the assignment the sequence in
    // compile order; a module recalculates its figures once, before both.
    if (recalculate)
        for (auto* child : XgetAllChildrenArray())
            xrecalculateModuleResource(child);

    const auto children = xdspCompilableChildren();
    auto counted = xresourceModules(children, false);
    auto modules = xresourceModules(sequence, false);
    XSchematicResourceAccount account(xcapacity(), audioBuffers, logicBuffers);
    account.XassignCores(counted, modules, m_figures, error, message);
    // The children are handled first and the compile sequence second, so for a module that appears
    // in both, the result of the sequence is applied last.
    xtakeCoreAssignment(children, counted, false);
    xtakeCoreAssignment(sequence, modules, true);
    m_resourceOutOfDate = false;
}

void XSchematicContainer::xregenerateFigures(bool recalculate, int audioBuffers, int logicBuffers)
{
    // The totals are needed only to satisfy the signature. Callers of this shortcut read the
    // outcome from m_figures, and they start at zero because the called method may return without
    // writing them.
    unsigned int total = 0;
    std::array<unsigned int, C_memoryKinds> sums {};
    xreGenerateSchematicResource(recalculate, audioBuffers, logicBuffers, total, sums);
}

void XSchematicContainer::XupdateSchematicResource()
{
    // The flag must go up before the call, otherwise the cached figures would be kept. The buffer
    // counts are those last read from the schematic's attributes.
    m_resourceOutOfDate = true;
    xregenerateFigures(true, m_audioIOBuffers, m_logicIOBuffers);
}

// ---- files ----------------------------------------------------------------------------------------

bool XSchematicContainer::XloadSchematicXML(const juce::File& file)
{
    if (! file.existsAsFile())
    {
        logError("XSchematicContainer::XloadSchematicXML: Schematic file does not exists!");
        return false;
    }

    juce::String error;
    const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXMLFile(file, C_maxFileSize, error);
    // The schematic is a direct child of the document's root, not the root itself. A document that
    // could not be parsed and one without that child both end up as null here and are refused with
    // the same message.
    const juce::XmlElement* schematic = root != nullptr ? root->getChildByName(C_elementName) : nullptr;

    if (schematic == nullptr)
    {
        logError("XSchematicContainer::XloadSchematicXML: Schematic Node not found, Invalid XML file!");
        return false;
    }

    // A schematic file may come from elsewhere: the repeats of its value sets are told as a
    // device's buffer tells them.
    const XModulePreset::XReadingPass reading("XSchematicContainer::XloadSchematicXML");
    return XloadXML(schematic);
}

bool XSchematicContainer::XloadSchematicXML(const juce::String& path)
{
    // The type check gets a copy of the path, so the File at the end is built from the caller's
    // own text. The application, version and OEM results are required by the call but not used
    // here.
    juce::String filePath(path);
    juce::String consoleApp;
    juce::String appVersion;
    OrvaneOemID oem {};

    // A wrong document type is shown to the user as a message, whereas the failures inside the
    // File overload go only to the log.
    if (XXMLUtility::XretrieverOrvaneXMLType(filePath, consoleApp, appVersion, oem) != ORVANE_XML_TYPE_SCHEMATIC)
    {
        xshowWarningMessage(XLiteral::XgetString(C_invalidProjectFileText));
        return false;
    }

    return XloadSchematicXML(juce::File(path));
}

bool XSchematicContainer::XloadContainerXMLFromDataBuffer(unsigned char* data, unsigned int size)
{
    if (data == nullptr || size == 0)
    {
        logError("XSchematicContainer->XloadContainerXMLFromDataBuffer: No data.");
        return false;
    }

    // Checked before the bytes are searched or parsed, so an oversized buffer costs no work. The
    // limit is the same one the file loader passes to its parser.
    if (size > C_maxFileSize)
    {
        logError("XSchematicContainer->XloadContainerXMLFromDataBuffer: Cannot Parse XML from buffer. Buffer size:"
                 + juce::String(size) + " *** Error : larger than " + juce::String(C_maxFileSize) + " bytes");
        return false;
    }

    // The buffer comes from a device: it gets the checked parse of every document from
    // outside. Its text ends at the first NUL byte, as the text JUCE's parser reads from it
    // did; what follows (a device may send the document in a zero-filled buffer) is ignored.
    const auto* bytes = reinterpret_cast<const char*>(data);
    // Bounded by size, so a buffer without a terminator is never read past its end. For 100 bytes
    // with a NUL at offset 60 the parser gets 60 bytes; without a NUL it gets all 100.
    const auto* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    juce::String error;
    const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXML(bytes, nul != nullptr ? static_cast<size_t>(nul - bytes) : size, error);

    if (root == nullptr)
    {
        logError("XSchematicContainer->XloadContainerXMLFromDataBuffer: Cannot Parse XML from buffer. Buffer size:"
                 + juce::String(size) + " *** Error : " + error);
        return false;
    }

    const juce::XmlElement* schematic = root->getChildByName(C_elementName);

    if (schematic == nullptr)
    {
        logError("XSchematicContainer->XloadContainerXMLFromDataBuffer: Node NOT found:");
        return false;
    }

    // The device decides how many value sets its modules carry and how often each repeats a
    // key: the repeats of the whole buffer are counted together.
    const XModulePreset::XReadingPass reading("XSchematicContainer->XloadContainerXMLFromDataBuffer");
    return XloadXML(schematic);
}

bool XSchematicContainer::XloadContainerXMLFromResource(const char* name)
{
    int size = 0;
    // A null name and an unknown resource both lead to an empty text. The parser then returns no
    // root element, so both cases leave through the parse error below and need no branch of their
    // own.
    const char* data = name != nullptr ? BinaryData::getNamedResource(name, size) : nullptr;
    const juce::String text = data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
    juce::XmlDocument document(text);
    const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();

    if (root == nullptr)
    {
        logError("XSchematicContainer->XloadContainerXMLFromResource: Cannot Parse XML from resource:" + juce::String(name)
                 + " *** Error : " + document.getLastParseError());
        return false;
    }

    const juce::XmlElement* schematic = root->getChildByName(C_elementName);

    if (schematic == nullptr)
    {
        logError("XSchematicContainer->XloadContainerXMLFromResource: Node NOT found:");
        return false;
    }

    return XloadXML(schematic);
}

namespace
{
// The class families of the modules a DSP schematic is made of: processing blocks, IO modules,
// card modules, trigger-action cards, feedback blocks and definition-driven blocks.
constexpr int C_dspModuleFamilies[] = { 500000, 500001, 500002, 500003, 500007, 500008 };

bool isDSPModuleOrDrawing(OrvaneObjectID id)
{
    // An ID without a factory row, or with a row that builds no class, is neither. For the rest
    // the family code decides, and drawings are accepted by their ID because they lie outside the
    // listed families.
    XObjectFactoryRow row;

    if (! XObjectFactory::XfindRow(id, row) || row.kind != XObjectFactoryRowKind::XbuildsClass)
        return false;

    return std::find(std::begin(C_dspModuleFamilies), std::end(C_dspModuleFamilies), row.familyCode) != std::end(C_dspModuleFamilies)
           || XCompilableLoadReckoning::XisDrawing(id);
}

juce::int64 reckonComponent(const juce::XmlElement& component)
{
    // The same type lookup the container offers for its children is used, so that the estimate
    // follows what would really be created and not merely the number of elements.
    const OrvaneObjectID id = XBaseContainer::XgetChildObjectType(component);

    // Skipped by the reader: nothing of it is built.
    if (id == C_noObjectID)
        return 0;

    return XCompilableLoadReckoning::XreckonComponent(component, isDSPModuleOrDrawing(id));
}
} // namespace

// Adds up the cost of direct COMPONENT children and of those one level down inside the four system
// module elements. Other elements add nothing. An element with three blocks and a CPU element
// holding one component is charged for four. The walk must cover the same elements that XloadXML
// builds from, or part of a load would escape the limit.
juce::int64 XSchematicContainer::xreckonElement(const juce::XmlElement& element)
{
    juce::int64 cost = 0;

    for (const auto* child : element.getChildIterator())
    {
        if (child->hasTagName(C_allowedXMLNode[0]))
            cost += reckonComponent(*child);
        else if (const juce::String& tag = child->getTagName();
                 tag == C_cpuTag || tag == C_hardwareTag || tag == C_systemTag || tag == C_systemCore2Tag)
            for (const auto* component : child->getChildWithTagNameIterator(C_allowedXMLNode[0]))
                cost += reckonComponent(*component);
    }

    return cost;
}

namespace
{
void logLoadRefused(const char* operation)
{
    logError(juce::String("XSchematicContainer::") + operation + ": Schematic not loaded, its components would take more than "
             + juce::String(XSchematicContainer::C_maxLoadCost / (1024 * 1024)) + " MiB");
}
} // namespace

bool XSchematicContainer::xchargeLoad(juce::int64 cost)
{
    // The cost is added even when it is refused, so once the limit is passed further charges in
    // the same load fail too. Reaching the limit exactly is still accepted. Only XloadXML sets the
    // sum back to zero.
    m_loadCost += cost;

    if (m_loadCost <= C_maxLoadCost)
        return true;

    logLoadRefused("XloadXML");
    return false;
}

bool XSchematicContainer::XmayBuildLoadedValues(std::int64_t steps)
{
    // Each step builds a value at most: reckoned as one, before the walk is made.
    return ! m_loading || xchargeLoad(steps * XCompilableLoadReckoning::C_valueCost);
}

bool XSchematicContainer::xacceptLoadedChild(XBaseObject& child)
{
    const auto* component = child.XasConnectivity();

    // A child without connection points has nothing to add here, and outside a load no budget
    // applies.
    if (component == nullptr || ! m_loading)
        return true;

    // The points are charged from the counts the child has after reading, on top of the estimate
    // made from its XML, so a component that turns out larger than its element suggested can still
    // stop the load.
    return xchargeLoad(XCompilableLoadReckoning::XpointsCost(component->XgetNumberOfInputConnection(),
                                                             component->XgetNumberOfOutputConnection()));
}

bool XSchematicContainer::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    // Reckoned whole before anything is built: what a file or a device's buffer asks for is
    // refused before the memory is spent.
    m_loadCost = 0;
    // The setter restores the old value on every return path. A flag left up would make later
    // edits charge against the budget of a finished load.
    const juce::ScopedValueSetter<bool> loading(m_loading, true);

    // The order matters: the short circuit keeps the base class from building anything when the
    // estimate is already too high. Children are loaded before the system modules, so links in the
    // blocks may already be bound to the modules held at this moment, which xreplaceSystemModule
    // has to take care of.
    if (! xchargeLoad(xreckonElement(*element)) || ! XDocumentContainer::XloadXML(element))
        return false;

    // The first COMPONENT inside a system module's element builds that module anew, as the
    // class its DEF_ID names, in place of the one held; those after it load into it.
    bool visited = false;

    for (const auto* child : element->getChildIterator())
    {
        const juce::String tag = child->getTagName();
        // The address of the owning pointer is returned, not the module, because the slot may
        // still be empty or have its content exchanged. Elements with other tags give null and
        // were dealt with by the base class.
        std::unique_ptr<XDSPCompilableComponent>* held = xsystemModuleFor(tag);

        if (held != nullptr)
        {
            bool first = true;
            bool replaced = false;

            for (const auto* component : child->getChildWithTagNameIterator(C_allowedXMLNode[0]))
            {
                bool made = true;

                // True for the first component only. With two components in one element, the first
                // creates the module and reads into it, and the second skips creation and reads
                // into that same module.
                if (std::exchange(first, false))
                {
                    // The unique_ptr owns the object until the cast has shown it to be of the
                    // right class. An object of another class is destroyed when this block ends,
                    // and the held module stays as it was.
                    std::unique_ptr<XBaseObject> object(XBaseObject::XcreateObject(XgetXMLObjectType(component), this, nullptr));
                    auto* module = dynamic_cast<XDSPCompilableComponent*>(object.get());
                    made = module != nullptr;

                    if (made)
                    {
                        object.release();
                        xreplaceSystemModule(*held, module);
                        replaced = true;
                    }
                }

                // The tests run left to right: without a module the slot may be null, so made has
                // to be checked before the pointer is followed. A failed read returns false but
                // leaves the new module in its slot with whatever it had read.
                if (! made || ! (*held)->XloadXML(component)
                    || ! xacceptLoadedChild(**held))
                {
                    const char* which = tag == C_cpuTag        ? "cpu module."
                                        : tag == C_hardwareTag ? "hardward module."
                                        : tag == C_systemTag   ? "system module."
                                                               : "system module core2.";
                    logError(juce::String("XSchematicContainer::XloadXML: Error loading in ") + which);

                    // The cards hold what the elements before this one left; a module this one
                    // replaced has gone, and they learn the one that took its place.
                    if (visited || replaced)
                        xupdateCardSystemModules();

                    return false;
                }
            }
        }

        visited = true;
    }

    // Every card module is told the system modules after each element; the last telling is the
    // one that stands, so it is told once, after the last element.
    if (visited)
        xupdateCardSystemModules();

    return true;
}

void XSchematicContainer::xreplaceSystemModule(std::unique_ptr<XDSPCompilableComponent>& held, XDSPCompilableComponent* module)
{
    // The old module stays alive until the method returns, because links still point at it while
    // they are being let go of. The slot already holds the new module during that time.
    const std::unique_ptr<XDSPCompilableComponent> old(held.release());
    held.reset(module);

    if (old == nullptr)
        return;

    // A block's link bound to the module that goes (the blocks' links find the held modules
    // when the blocks are read) is let go of at that end only: it stays with its block, as it
    // is when no module was held, and is written back as read. The module's own links go with it.
    for (int i = 0; i < XIO::C_maxPointsPerSide; ++i)
    {
        const XIO* point = old->XgetInputPoint(i);

        if (point == nullptr)
            continue;

        // A copy of the link list is walked, so disconnecting a link cannot disturb the loop. The
        // point's own input link goes in front; it may be null, which the cast below turns into a
        // skip.
        juce::Array<XComponent*> ending(point->XgetInOutDestLinks());
        ending.insert(0, point->XgetInputLink());

        for (auto* component : ending)
            if (auto* link = dynamic_cast<XLink*>(component);
                link != nullptr && link->XgetDestinationComponent() == static_cast<XComponent*>(old.get()))
                link->xdisconnectDestination();
    }

    // Comes after the loop on purpose: by now the links of other blocks no longer end here, so
    // this call does not take them along with the module's own.
    old->XdisconnectComponent();
}

// The one place that maps a tag to its slot. A null result means the tag belongs to no system
// module, not that the module is absent; an absent module gives the address of an empty pointer.
std::unique_ptr<XDSPCompilableComponent>* XSchematicContainer::xsystemModuleFor(const juce::String& tag)
{
    if (tag == C_cpuTag)
        return &m_cpuModule;
    if (tag == C_hardwareTag)
        return &m_hardwareModule;
    if (tag == C_systemTag)
        return &m_systemModule;
    if (tag == C_systemCore2Tag)
        return &m_systemModuleCore2;
    return nullptr;
}

bool XSchematicContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDocumentContainer::XloadXMLAttribute(element))
        return false;

    m_dspType = static_cast<OrvaneDSPType>(XCheckedNumber::XreadIntAttribute(*element, "DSP_TYPE", 0));
    // Stored as read. The loops that index per-core figures limit it with C_maxCores, and new ones
    // have to do the same.
    m_cores = static_cast<unsigned int>(XCheckedNumber::XreadIntAttribute(*element, "NUM_DSP_CORE", 1));
    m_samplingRate = static_cast<OrvaneDSPSamplingRate>(XCheckedNumber::XreadIntAttribute(*element, "SAMPLING_RATE", 0));
    m_audioIOBuffers = XCheckedNumber::XreadIntAttribute(*element, "AUDIO_IO_BUFFER", 0);
    m_logicIOBuffers = XCheckedNumber::XreadIntAttribute(*element, "LOGIC_IO_BUFFER", 0);
    // The default of -1.0 marks the figure as absent. The writer and the property list both test
    // for a value of at least 0.0, so a schematic without it is saved without it.
    m_phantomFigure = XCheckedNumber::XreadDoubleAttribute(*element, "Phatom", -1.0);

    // Only the first C_maxCores tokens are used, so they are found in the attribute's own text: a
    // list of any length costs no memory of its own. A token ends at each blank, and a token of
    // white space alone is skipped, as a split into strings without the empty ones would give.
    const auto readList = [element](const char* name, const std::function<void(unsigned int, double)>& store) {
        const juce::String& text = element->getStringAttribute(name);
        unsigned int core = 0;

        // For "10  20" the first token stores 10 for core 0, the empty token between the two
        // blanks stores nothing and does not advance the core, and the last stores 20 for core 1.
        // A missing attribute reads as empty text and leaves the figures as they were.
        for (auto token = text.getCharPointer(); core < C_maxCores;)
        {
            auto end = token;
            bool blank = true;

            // Only a space ends a token. A tab stays inside it, so in a tab-separated pair the
            // second number is not read: strtod stops at the tab after the first.
            for (; ! end.isEmpty() && *end != ' '; ++end)
                blank = blank && end.isWhitespace();

            if (! blank)
                store(core++, figureValue(juce::String(token, end)));

            if (end.isEmpty())
                break;

            // Steps over the blank that ended the token. The check for the end of the text has to
            // come first, or this would move past the terminator.
            token = ++end;
        }
    };

    readList("MIPS", [this](unsigned int core, double value) { m_figures.mips[core] = value; });

    for (int k = 0; k < C_memoryKinds; ++k)
        readList(("Memory" + juce::String(k + 1)).toRawUTF8(),
                 [this, k](unsigned int core, double value) { m_figures.memory[core][static_cast<size_t>(k)] = value; });

    return true;
}

bool XSchematicContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDocumentContainer::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // Brings stale figures up to date before they are written, without asking the modules to
    // recalculate. If the flag is down, the figures go out as they are, including those read from
    // a file.
    xregenerateFigures(false, m_audioIOBuffers, m_logicIOBuffers);
    // The count written to NUM_DSP_CORE is the stored one, while the lists are cut to the size of
    // the figure arrays.
    const unsigned int cores = std::min(m_cores, C_maxCores);

    // Builds the blank-separated form that XloadXMLAttribute splits again: figures 1 and 2.5 on
    // two cores give "1 2.5". With no cores the text is empty.
    const auto list = [cores](const std::function<double(unsigned int)>& figure) {
        juce::String text;

        for (unsigned int c = 0; c < cores; ++c)
            text << (c == 0 ? "" : " ") << figureText(figure(c));

        return text;
    };

    if (! xappendAttribute(stream, "DSP_TYPE", juce::String(static_cast<int>(m_dspType)))
        || ! xappendAttribute(stream, "NUM_DSP_CORE", juce::String(m_cores))
        || ! xappendAttribute(stream, "SAMPLING_RATE", juce::String(static_cast<int>(m_samplingRate)))
        || ! xappendAttribute(stream, "MIPS", list([this](unsigned int c) { return m_figures.mips[c]; })))
        return false;

    for (int k = 0; k < C_memoryKinds; ++k)
        if (! xappendAttribute(stream, "Memory" + juce::String(k + 1),
                               list([this, k](unsigned int c) { return m_figures.memory[c][static_cast<size_t>(k)]; })))
            return false;

    if (! xappendAttribute(stream, "AUDIO_IO_BUFFER", juce::String(m_audioIOBuffers))
        || ! xappendAttribute(stream, "LOGIC_IO_BUFFER", juce::String(m_logicIOBuffers)))
        return false;

    if (m_phantomFigure >= 0.0 && ! xappendAttribute(stream, "Phatom", figureText(m_phantomFigure)))
        return false;

    // The file signature goes into the FILE_HASH slot later; this writer leaves it blank.
    return xappendAttribute(stream, "MODEL", "Generic") && xappendAttribute(stream, "FILE_HASH", juce::String::repeatedString(" ", 32));
}

bool XSchematicContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // The opening tag is left without its closing bracket, because the attributes still have to be
    // placed inside it.
    if (! XXMLUtility::XappendText(stream, "\n<" + C_elementName) || ! XDocumentContainer::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    const std::pair<const juce::String*, XDSPCompilableComponent*> modules[] = { { &C_cpuTag, m_cpuModule.get() },
                                                                            { &C_hardwareTag, m_hardwareModule.get() },
                                                                            { &C_systemTag, m_systemModule.get() },
                                                                            { &C_systemCore2Tag, m_systemModuleCore2.get() } };

    // Each module is wrapped in its own tag, so that loading can tell the four apart although all
    // of them contain a COMPONENT. An absent module writes no element. The first failed write
    // stops the chain and the whole save.
    for (const auto& module : modules)
        if (module.second != nullptr
            && (! XXMLUtility::XappendText(stream, "\n<" + *module.first + ">") || ! module.second->XupdateXML(stream, flag1, flag2, flag3)
                || ! XXMLUtility::XappendText(stream, "\n</" + *module.first + ">")))
            return false;

    return XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XSchematicContainer::xwriteFile(juce::FileOutputStream& stream, bool withValues)
{
    // Header, content and footer must go out in this order, and each failure is logged with its
    // own stage so that the log shows how far the save came.
    if (! XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SCHEMATIC))
    {
        logError("XSchematicContainer::XsaveSchematicXML: Error writing header");
        return false;
    }

    if (! XupdateXML(&stream, withValues, false, false))
    {
        logError("XSchematicContainer::XsaveSchematicXML: Error writing schematic XML");
        return false;
    }

    if (! XXMLUtility::XwriteXMLFooter(&stream))
    {
        logError("XSchematicContainer::XsaveSchematicXML: Error writing footer");
        return false;
    }

    // The stream buffers: a full disk shows only once the buffer goes out. A write the system
    // cut short leaves no error in the stream's status, only a file shorter than what was
    // written to it.
    stream.flush();

    if (stream.getStatus().failed() || stream.getFile().getSize() != stream.getPosition())
    {
        logError("XSchematicContainer::XsaveSchematicXML: Error writing schematic XML");
        return false;
    }

    return true;
}

bool XSchematicContainer::XsaveSchematicXML(const juce::File& target, bool withValues)
{
    const juce::File work(XSystemSetting::XgetInstance()->XgetSettingsFilePath(C_temporaryFileName));

    // A juce::FileOutputStream opened on an existing file appends to it, so a work file left from
    // an earlier save has to go first or the new document would follow the old one.
    if (work.existsAsFile())
        work.deleteFile();

    work.create();

    if (! work.existsAsFile())
    {
        logError("XSchematicContainer::XsaveSchematicXML: Error creating temp file");
        return false;
    }

    {
        // The inner block closes the stream before the file is renamed or copied. Both early
        // returns leave the target exactly as it was, since nothing has touched it yet.
        juce::FileOutputStream stream(work, C_streamBufferSize);

        if (stream.failedToOpen())
            return false;

        if (! xwriteFile(stream, withValues))
            return false;
    }

    // The target is replaced in one step: renamed over when the work file lies on the same file
    // system, else copied beside the target first. It is never deleted before the new one is
    // whole.
    bool moved = std::rename(work.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! moved)
    {
        // A sibling lies in the target's own directory, so the second rename does not have to
        // cross file systems, which is what can make the first one fail.
        const juce::File beside = target.getSiblingFile(C_temporaryFileName);
        moved = work.copyFileTo(beside)
                && std::rename(beside.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

        // After a successful rename the sibling no longer exists under this name, so only a failed
        // attempt has to remove it. The work file was merely copied and is removed in both cases.
        if (! moved)
            beside.deleteFile();
        work.deleteFile();
    }

    if (! moved)
    {
        logError("XSchematicContainer::XsaveSchematicXML: Error copying temp file");
        return false;
    }

    // The modified state is cleared only once the target is in place, so after a failed save the
    // schematic still counts as changed.
    XpropagateChildModifiedState(false);
    return true;
}

bool XSchematicContainer::XsaveSchematicXML(const juce::String& path, bool withValues)
{
    return XsaveSchematicXML(juce::File(path), withValues);
}

// ---- properties -----------------------------------------------------------------------------------

bool XSchematicContainer::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDocumentContainer::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = flag1 && flag2 && XisEditable();
    // Refreshes the figures before they are shown, again without a recalculation by the modules;
    // figures that are not out of date are shown from the cache.
    xregenerateFigures(false, m_audioIOBuffers, m_logicIOBuffers);

    for (unsigned int core = 0; core < std::min(m_cores, C_maxCores); ++core)
    {
        // Each figure has two consecutive IDs, one per core: MIPS takes 44 and 45, memory kind 0
        // takes 46 and 47, kind 1 takes 48 and 49. The spacing of two leaves no room for a third
        // core.
        list.XaddPropertyData(static_cast<OrvanePropertyID>(44 + core), editable, juce::var(m_figures.mips[core]));

        for (int k = 0; k < C_memoryKinds; ++k)
            list.XaddPropertyData(static_cast<OrvanePropertyID>(46 + 2 * k + static_cast<int>(core)), editable,
                                  juce::var(m_figures.memory[core][static_cast<size_t>(k)]));
    }

    if (m_phantomFigure >= 0.0)
        list.XaddPropertyData(static_cast<OrvanePropertyID>(210), editable, juce::var(m_phantomFigure));

    if (! m_supportedRates.isEmpty())
    {
        juce::StringArray texts;
        juce::Array<int> values;

        for (const auto rate : m_supportedRates)
        {
            texts.add(xsamplingRateName(rate));
            // Option values are the rate plus one, so rate 0 is offered as 1.
            // XupdatePropertyAttributes subtracts the one again, and both sides must keep the same
            // offset.
            values.add(static_cast<int>(rate) + 1);
        }

        const auto id = static_cast<OrvanePropertyID>(43);
        list.XaddPropertyData(id, editable, juce::var(static_cast<int>(m_samplingRate) + 1));
        // The options are attached by ID, so the property has to be in the list before this call.
        list.XsetPropertyOptions(id, texts, values);
    }

    // For this device type the card that contains the schematic adds its own settings to the same
    // list. A schematic with another kind of parent, or with none, shows just its own.
    if (m_dspType == OrvaneDSPType_Dravik)
        if (auto* parent = dynamic_cast<XCardConnectivityComponent*>(XgetParent()))
            parent->XloadIOCardConfigPropertyAttributes(list, flag1, flag2);

    return true;
}

bool XSchematicContainer::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // The base class gets the first chance. If it takes the ID, the method ends here and the
    // propagation at the bottom is not reached.
    if (XDocumentContainer::XupdatePropertyAttributes(id, value))
        return true;

    bool updated = false;

    if (id == 43)
    {
        const int option = static_cast<int>(value);

        // Choosing the current rate again counts as no change: with rate 2 an option of 3 returns
        // false, recalculates nothing and does not mark the schematic as modified.
        if (option != static_cast<int>(m_samplingRate) + 1)
        {
            m_samplingRate = static_cast<OrvaneDSPSamplingRate>(option - 1);
            // Raised before the call because the rate enters the modules' figures; without it the
            // old figures would be kept.
            m_resourceOutOfDate = true;
            xregenerateFigures(true, m_audioIOBuffers, m_logicIOBuffers);
            updated = true;
        }
    }
    else if (m_dspType == OrvaneDSPType_Dravik)
    {
        if (auto* parent = dynamic_cast<XCardConnectivityComponent*>(XgetParent()))
            updated = parent->XupdateIOCardConfigPropertyAttributes(id, value);
    }

    if (updated)
        XpropagateParentModifiedState(true);

    return updated;
}

// ---- children -------------------------------------------------------------------------------------

bool XSchematicContainer::XcontainerClone(XBaseContainer* target)
{
    if (! XDocumentContainer::XcontainerClone(target))
        return false;

    auto* schematic = dynamic_cast<XSchematicContainer*>(target);

    // A target that is a container but not a schematic has nowhere to put the four modules, so the
    // base class copy counts as the complete result.
    if (schematic == nullptr)
        return true;

    schematic->m_dspType = m_dspType;

    const std::pair<XDSPCompilableComponent*, std::unique_ptr<XDSPCompilableComponent>*> modules[] = {
        { m_hardwareModule.get(), &schematic->m_hardwareModule },
        { m_systemModule.get(), &schematic->m_systemModule },
        { m_systemModuleCore2.get(), &schematic->m_systemModuleCore2 },
        { m_cpuModule.get(), &schematic->m_cpuModule }
    };

    // A module missing in the source is skipped, so the target keeps the one it has in that slot.
    // The same happens when the factory cannot make an object of the right class; neither case
    // makes the clone fail.
    for (const auto& module : modules)
    {
        if (module.first == nullptr)
            continue;

        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(module.first->XgetObjectID(), schematic, nullptr));

        if (auto* copy = dynamic_cast<XDSPCompilableComponent*>(made.get()))
        {
            made.release();
            module.first->XobjectClone(copy, true);
            // The copy is filled before it enters the slot, and it goes through the replacing
            // method so that links ending at the target's former module are released properly.
            schematic->xreplaceSystemModule(*module.second, copy);
        }
    }

    // Once for all four slots, after the last exchange. Without it the target's cards could go on
    // referring to modules that were just destroyed.
    schematic->xupdateCardSystemModules();
    return true;
}

bool XSchematicContainer::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    type = OrvaneEditingPanelType_None;

    // The editor is handed out as a raw pointer in the list, and the return value says whether one
    // was added. The panel type stays at None in either case.
    if (auto* editor = XBaseObject::XcreateObject(C_editorID, object, this))
    {
        editors.add(editor);
        return true;
    }

    return false;
}

bool XSchematicContainer::XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child)
{
    if (! XgetAllChildrenArray().contains(child))
    {
        logError("XSchematicContainer->XcreateObjectEditorForChild: Child not found!");
        return false;
    }

    std::unique_ptr<XBaseObject> editor(XBaseObject::XcreateObject(C_editorID, object, this));
    return editor != nullptr;
}

bool XSchematicContainer::XallowComponentPaste(unsigned int mask)
{
    return (mask & C_pasteMask) != 0;
}

XBaseObject* XSchematicContainer::XgetChildComponent(unsigned short id)
{
    // Ordinary children take precedence: IDs 1 to 4 reach the held modules only if the base class
    // finds no child under that ID.
    if (auto* child = XDocumentContainer::XgetChildComponent(id))
        return child;

    switch (id)
    {
        case 1: return m_cpuModule.get();
        case 2: return m_hardwareModule.get();
        case 3: return m_systemModule.get();
        case 4: return m_systemModuleCore2.get();
        default: return nullptr;
    }
}

juce::String XSchematicContainer::XgetChildComponentName(unsigned short id)
{
    // Asks the base class with the same precedence as XgetChildComponent, so name and object for
    // one ID always belong together. An ID that matches nothing gives an empty name.
    if (XDocumentContainer::XgetChildComponent(id) != nullptr)
        return XDocumentContainer::XgetChildComponentName(id);

    if (auto* module = dynamic_cast<XDSPCompilableComponent*>(XgetChildComponent(id)))
        return module->XgetComponentName();

    return {};
}

bool XSchematicContainer::XpropagateChildModifiedState(bool state)
{
    XDocumentContainer::XpropagateChildModifiedState(state);

    // The base class knows only the child array, so the held modules are told here. Otherwise they
    // would still count as modified after a save.
    for (auto* module : { m_hardwareModule.get(), m_systemModule.get(), m_systemModuleCore2.get(), m_cpuModule.get() })
        if (module != nullptr)
            module->XpropagateChildModifiedState(state);

    return true;
}

void XSchematicContainer::XcurrentValueUpdatedHandler(uint32_t, bool)
{
}

void XSchematicContainer::XnumOfFrequencyBandUpdatedHandler(uint32_t)
{
}

// ---- JSON module list -----------------------------------------------------------------------------

bool XSchematicContainer::XloadContainerAWJsonFromDataBuffer(const unsigned char* data, unsigned int size)
{
    // The size limit also keeps the conversion to int below within range. Unlike the XML loaders,
    // this method refuses such input without a log entry.
    if (data == nullptr || size == 0 || size > C_maxFileSize)
        return false;

    // The text arrives escaped and has to be unescaped as a whole before it is JSON that the
    // parser can accept.
    const juce::String text = XUtility::XunescapeString(juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    juce::var list;

    if (XCheckedNumber::XparseJSON(text, list).failed())
        return false;

    // Valid JSON that is not an array contains no modules: the load succeeds and adds nothing.
    if (! list.isArray())
        return true;

    // The members of the control list, as the schematic names them.
    using Keys = XDSPOrvaneSchematic;
    // Shared by the count and the loop, so the number that is checked is also the number of
    // modules the loop tries to build. Entries lacking either member are skipped in both.
    const auto buildsModule = [](const juce::var& entry) {
        return entry.hasProperty(Keys::C_modNameTag) && entry.hasProperty(Keys::C_classIDTag);
    };

    // Every entry with a name and a class builds a module: a list from a device may hold as
    // many as its size takes, so they are reckoned before any is built, against the bound of
    // the schematic's other loads.
    const juce::int64 modules = std::count_if(list.getArray()->begin(), list.getArray()->end(), buildsModule);

    // Dividing the limit avoids a product that could overflow. With a limit of 1000 and a cost of
    // 300 per module, the quotient is 3: three modules pass and four are refused.
    if (modules > C_maxLoadCost / XCompilableLoadReckoning::C_componentCost)
    {
        logLoadRefused("XloadContainerAWJsonFromDataBuffer");
        return false;
    }

    // The drawing is sized once the modules are in, not after each one (which went over all
    // modules held, for each module added).
    const XScopedResizeDeferral resize(*this);

    // Each entry is added as it is read: an entry that cannot be made ends the load with false
    // and leaves the modules added before it.
    int y = 10;

    for (const auto& entry : *list.getArray())
    {
        if (! buildsModule(entry))
            continue;

        // The class is given as hexadecimal text, of which only the low 16 bits select the object:
        // "10012" is 0x10012, the mask leaves 0x0012, and the ID is 18.
        const auto id = static_cast<OrvaneObjectID>(entry.getProperty(Keys::C_classIDTag, {}).toString().getHexValue32() & 0xFFFF);
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, this, nullptr));
        auto* module = dynamic_cast<XAWDSPModuleComponent*>(made.get());

        if (module == nullptr)
            return false;

        int channels = 0;
        const juce::var controls = entry.getProperty(Keys::C_ctrlListTag, {});

        // Looks for the control whose name is the module's own channel parameter. The size is read
        // as hexadecimal text, so "10" means 16 channels. If several controls match, the last one
        // counts; if none does, the count is 0.
        if (controls.isArray())
            for (const auto& control : *controls.getArray())
                if (control.hasProperty(Keys::C_ctrlNameTag) && control.hasProperty(Keys::C_ctrlSizeTag)
                    && control.getProperty(Keys::C_ctrlNameTag, {}).toString() == module->XgetChannelParameterName())
                    channels = control.getProperty(Keys::C_ctrlSizeTag, {}).toString().getHexValue32();

        // The count is stored as it stands: it builds no points and no buffers.
        module->XsetComponentPosition(10, y);
        module->XsetComponentSize(100, 60);
        module->XsetName(entry.getProperty(Keys::C_modNameTag, {}).toString());
        module->XsetNumberOfChannel(channels);
        // Ownership passes from the local pointer to the container at this point. Every earlier
        // exit from the loop still destroys the module through the unique_ptr.
        made.release();
        XaddChild(module);
        // Modules are stacked in one column at 10, 80, 150 and so on. With a height of 60 that
        // leaves a gap of 10 between neighbours. Skipped entries do not advance the position, so
        // the column has no holes.
        y += 70;
    }

    return true;
}
