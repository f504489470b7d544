#include "modules/XControlSchematicContainer.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XListAttribute.h"
#include "modules/XCTLIOModules.h"

#include "compilable/XCompilableLoadReckoning.h"
#include "compilable/XModulePreset.h"

#include "model/XLink.h"
#include "model/XObjectFactory.h"

#include "foundation/XDevicePath.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "identity/XIOBufferID.h"
#include "setting/XSystemSetting.h"
#include "parameter/XDSPGenericParameterID.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

const juce::String XControlSchematicContainer::C_allowedXMLNode[1] = { "COMPONENT" };
const juce::String XControlSchematicContainer::C_maxIOBufferTag(" MAX_IO_BUF=\"");
const juce::String XControlSchematicContainer::C_installedDriversTag(" INSTALLED_DRIVERS=\"");
const juce::String XControlSchematicContainer::C_elementName("CTL_SCHEMATIC");
const juce::String XControlSchematicContainer::C_temporaryFileName("temp_ControlSchematic.xml");
const juce::String XControlSchematicContainer::C_devicePath("/root/data/ProjectControlSchematic.xml");

namespace
{
constexpr auto C_controlSchematicTreeItem = static_cast<OrvaneSelectionPanelTreeItems>(3);
constexpr auto C_controlSchematicEditorPanel = static_cast<OrvaneEditingPanelType>(4);
constexpr OrvaneObjectID C_controlSchematicEditorID = 220017;
constexpr unsigned int C_pasteMask = 256;
constexpr int C_streamBufferSize = 32768;
constexpr auto C_invalidProjectFileText = static_cast<XLiteralID>(2);
constexpr auto C_internalErrorText = static_cast<XLiteralID>(71);

/** Whether the factory builds a control-logic block or a drawing for the ID. */
bool isBlockOrDrawing(OrvaneObjectID id)
{
    XObjectFactoryRow row;

    if (! XObjectFactory::XfindRow(id, row) || row.kind != XObjectFactoryRowKind::XbuildsClass)
        return false;

    return (id >= C_firstControlBlockID && id <= C_lastControlBlockID) || XCompilableLoadReckoning::XisDrawing(id);
}

} // namespace

XControlSchematicContainer::XControlSchematicContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
    XoverrideComponentTreeType(C_controlSchematicTreeItem);
    xsetContainerSizeAutoExpandable(true);
}

// ---- loading ------------------------------------------------------------------------------------

bool XControlSchematicContainer::XloadControlSchematicXML(const juce::String& path)
{
    return xloadFile(juce::File(XgetDevicePath(path)), true);
}

bool XControlSchematicContainer::XloadControlSchematicXML(const juce::File& file)
{
    return xloadFile(file, false);
}

void XControlSchematicContainer::xlogLoadFailure(const juce::String& method, const juce::String& cause) const
{
    XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::" + method + ": " + cause);
}

bool XControlSchematicContainer::xloadFile(const juce::File& file, bool checkType)
{
    const juce::String method = "XloadControlSchematicXML";

    // By path the type decides first: a missing file has none, and is refused as any file that
    // is no schematic, with the prompt alone.
    if (! checkType && ! file.existsAsFile())
    {
        xlogLoadFailure(method, "Schematic file does not exists!");
        return false;
    }

    // Parsed once, after libxml2 found it well-formed: the type check and the load read the
    // same document. A file that does not parse, or is larger than any schematic (it is not
    // read at all), has no type and no schematic element.
    juce::String error;
    const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXMLFile(file, C_maxFileSize, error);

    if (checkType)
    {
        juce::String consoleApp;
        juce::String appVersion;
        OrvaneOemID oem {};
        const int type = root != nullptr ? XXMLUtility::XretrieverOrvaneXMLType(root.get(), consoleApp, appVersion, oem) : 0;

        if (type != ORVANE_XML_TYPE_SCHEMATIC)
        {
            xshowWarningMessage(XLiteral::XgetString(C_invalidProjectFileText));
            return false;
        }
    }

    const juce::XmlElement* schematic = root != nullptr ? root->getChildByName(C_elementName) : nullptr;

    if (schematic == nullptr)
    {
        xlogLoadFailure(method, "Schematic Node not found, Invalid XML file!");
        return false;
    }

    // Read into this schematic, beside what it holds; a load that fails keeps what it read
    // before the failure (the engine then drops the schematic). The file decides how many
    // value sets its blocks carry and how often each repeats a key: the repeats of the whole
    // file are counted together.
    const XModulePreset::XReadingPass reading("XControlSchematicContainer::XloadControlSchematicXML");
    return XloadXML(schematic);
}

juce::int64 XControlSchematicContainer::xreckonComponent(const juce::XmlElement& component)
{
    const OrvaneObjectID id = XgetChildObjectType(component);

    // Skipped by the reader: nothing of it is built.
    if (id == C_noObjectID)
        return 0;

    return XCompilableLoadReckoning::XreckonComponent(component, isBlockOrDrawing(id));
}

juce::int64 XControlSchematicContainer::xcountListEntries(const juce::String& list)
{
    juce::int64 entries = 1;

    for (const char* p = list.toRawUTF8(); *p != 0; ++p)
        if (XListAttribute::XisBreak(static_cast<juce::juce_wchar>(*p)))
            ++entries;

    return entries;
}

bool XControlSchematicContainer::xchargeLoad(juce::int64 cost)
{
    m_loadCost += cost;

    if (m_loadCost <= C_maxLoadCost)
        return true;

    xlogLoadFailure("XloadContainerXML", "Schematic not loaded, its components would take more than "
                                             + juce::String(C_maxLoadCost / (1024 * 1024)) + " MiB");
    return false;
}

bool XControlSchematicContainer::XmayBuildLoadedValues(std::int64_t steps)
{
    // Each step builds a value at most: reckoned as one, before the walk is made.
    return ! m_loading || xchargeLoad(steps * XCompilableLoadReckoning::C_valueCost);
}

bool XControlSchematicContainer::xacceptLoadedChild(XBaseObject& child)
{
    // A block lays out up to 256 points on each side from its counts and its definition,
    // whatever elements it has.
    const auto* component = child.XasConnectivity();

    if (component == nullptr)
        return true;

    return xchargeLoad(XCompilableLoadReckoning::XpointsCost(component->XgetNumberOfInputConnection(),
                                                             component->XgetNumberOfOutputConnection()));
}

bool XControlSchematicContainer::XloadContainerXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    // Reckoned whole before anything is built: what a file asks for is refused before the
    // memory is spent. Read with the schematic's attributes, the load starts from what its own
    // list took.
    if (! m_readingDocument)
        m_loadCost = 0;
    const juce::ScopedValueSetter<bool> loading(m_loading, true);
    juce::int64 reckoned = 0;

    for (const auto* component : element->getChildWithTagNameIterator(C_allowedXMLNode[0]))
        reckoned += xreckonComponent(*component);

    return xchargeLoad(reckoned) && XDocumentContainer::XloadContainerXML(element);
}

bool XControlSchematicContainer::xacceptLoadedChildren()
{
    return xdropForeignSourceLinks("XControlSchematicContainer::XloadContainerXML");
}

bool XControlSchematicContainer::XloadXML(const juce::XmlElement* element)
{
    // The load begins here: the attributes, then the components, under one budget.
    m_loadCost = 0;
    const juce::ScopedValueSetter<bool> reading(m_readingDocument, true);
    return XDocumentContainer::XloadXML(element);
}

bool XControlSchematicContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDocumentContainer::XloadXMLAttribute(element))
        return false;

    m_maxIOBuffer = XCheckedNumber::XreadIntAttribute(*element, "MAX_IO_BUF", 0);
    m_installedDrivers.clear();

    const juce::String drivers = element->getStringAttribute("INSTALLED_DRIVERS");

    if (drivers.isNotEmpty())
    {
        // An entry per separator and one more, each 4 bytes, and the array grows its room by
        // half again: charged to the load before it is built, as the components' lists are.
        if (m_readingDocument && ! xchargeLoad(xcountListEntries(drivers) * XCompilableLoadReckoning::C_driverEntryCost))
            return false;

        // Every separator ends a token: two in a row give an empty token, which reads as 0.
        // Read in place, without a string per token (some 45 bytes each for a file's list).
        const char* const text = drivers.toRawUTF8();
        const char* tokenStart = text;
        for (const char* p = text;; ++p)
        {
            const char c = *p;
            if (c != 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r')
                continue;
            const juce::String token { juce::CharPointer_UTF8(tokenStart), juce::CharPointer_UTF8(p) };
            m_installedDrivers.add(static_cast<unsigned int>(XCheckedNumber::XreadInt(token)));
            if (c == 0)
                break;
            tokenStart = p + 1;
        }
    }

    return true;
}

// ---- writing ------------------------------------------------------------------------------------

bool XControlSchematicContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDocumentContainer::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    if (! XXMLUtility::XappendNumberAttribute(stream, C_maxIOBufferTag, m_maxIOBuffer))
        return false;

    if (m_installedDrivers.isEmpty())
        return true;

    juce::String drivers;

    for (const unsigned int id : m_installedDrivers)
        drivers << (drivers.isEmpty() ? "" : " ") << juce::String(id);

    return XXMLUtility::XappendText(stream, C_installedDriversTag + drivers + C_endQuote);
}

bool XControlSchematicContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XDocumentContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XControlSchematicContainer::XsaveControlSchematicXML(const juce::String& path, juce::String& hash, bool withValues)
{
    return XsaveControlSchematicXML(juce::File(XgetDevicePath(path)), hash, withValues);
}

bool XControlSchematicContainer::xwriteFile(juce::FileOutputStream& stream, bool withValues)
{
    const auto fail = [](const char* text) {
        XLogger::Xlog(XLOG_ERROR, juce::String("XControlSchematicContainer::XsaveControlSchematicXML: ") + text);
        return false;
    };

    if (! XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SCHEMATIC))
        return fail("Error writing header");

    if (! XupdateXML(&stream, withValues, false, false))
        return fail("Error writing schematic XML");

    if (! XXMLUtility::XwriteXMLFooter(&stream))
        return fail("Error writing footer");

    return true;
}

bool XControlSchematicContainer::XsaveControlSchematicXML(const juce::File& target, juce::String& hash, bool withValues)
{
    const auto fail = [](const char* text) {
        XLogger::Xlog(XLOG_ERROR, juce::String("XControlSchematicContainer::XsaveControlSchematicXML: ") + text);
        return false;
    };

    hash.clear();

    const juce::File temporary(XSystemSetting::XgetInstance()->XgetSettingsFilePath(C_temporaryFileName));

    if (temporary.existsAsFile())
        temporary.deleteFile();

    temporary.create();

    if (! temporary.existsAsFile())
        return fail("Error creating temp file");

    {
        juce::FileOutputStream stream(temporary, C_streamBufferSize);

        if (stream.failedToOpen())
            return false;

        if (! xwriteFile(stream, withValues))
            return false;

        // The stream buffers: a full disk may show only when the last of it goes out, and
        // then only in the size of the file. What is not whole on the disk never replaces the
        // target.
        if (! XUtility::XflushStreamWhole(stream))
            return fail("Error copying temp file");
    }

    if (! xreplaceWhole(temporary, target))
        return fail("Error copying temp file");

    // The flush put the file's bytes on the disk; the folder is synced so that the rename
    // itself survives a power cut.
    XUtility::XsyncToDisk(target.getParentDirectory());

    XpropagateChildModifiedState(false);
    hash = XUtility::XgenerateFileHashCode(target);
    return true;
}

bool XControlSchematicContainer::xreplaceWhole(const juce::File& temporary, const juce::File& target)
{
    return XXMLUtility::XreplaceFile(temporary, target);
}

// ---- compile ------------------------------------------------------------------------------------

namespace
{
/** The two allocators of a control schematic's compile, both started at 0 (so the reserved
    buffers are 0 and 1), held by the process-wide compile environment for the life of the
    object: a compile on another thread waits until this one has let them go. */
struct ControlCompileRun
{
    XUniqueDravikAudioIOBufferID audio { 0 };
    XUniqueDravikLogicIOBufferID logic { 0 };
    XCompilableComponent::XCompileEnvironment environment { &audio, &logic };
};
} // namespace

juce::Array<XCTLCompilableComponent*> XControlSchematicContainer::xcompilableBlocks() const
{
    juce::Array<XCTLCompilableComponent*> blocks;

    for (auto* child : XgetAllChildrenArray())
        if (auto* block = dynamic_cast<XCTLCompilableComponent*>(child))
            blocks.add(block);

    return blocks;
}

bool XControlSchematicContainer::xpreCompileSchematic(juce::Array<XCTLCompilableComponent*>& sequence, unsigned short& moduleCount,
                                                      unsigned short& pinCount, unsigned short& spare, unsigned short& highestBuffer,
                                                      OrvaneResultStatus& status, juce::String& message)
{
    const auto blocks = xcompilableBlocks();
    moduleCount = 0;
    pinCount = 0;

    // A block without its definition is not counted; the count then tells the sequence short.
    for (auto* block : blocks)
        block->XcompileInitialization(moduleCount, pinCount);

    for (auto* block : blocks)
        if (block->XisSource() || block->XhasNoInputConnection())
            block->XcompileObject();

    for (auto* block : blocks)
        if (block->XisOutput() && ! block->XisFeedback())
            block->XoverwriteComponentOutputHopCount(moduleCount);

    // Level by level, each level in child order. The blocks are sorted by level once (a
    // counting sort into one array: a chain has as many levels as blocks, and a list per level
    // cost an allocation per block), so a deep schematic is not walked once per level; a block
    // outside 1..count joins no level.
    std::vector<int> levelEnd(static_cast<size_t>(moduleCount) + 2, 0);

    for (auto* block : blocks)
    {
        const int hops = block->XgetComponentOutputHopCount();
        if (hops >= 1 && hops <= moduleCount)
            ++levelEnd[static_cast<size_t>(hops) + 1];
    }
    for (size_t level = 1; level < levelEnd.size(); ++level)
        levelEnd[level] += levelEnd[level - 1];

    std::vector<XCTLCompilableComponent*> byLevel(static_cast<size_t>(levelEnd.back()));
    {
        std::vector<int> next(levelEnd.begin(), levelEnd.end() - 1);
        for (auto* block : blocks)
        {
            const int hops = block->XgetComponentOutputHopCount();
            if (hops >= 1 && hops <= moduleCount)
                byLevel[static_cast<size_t>(next[static_cast<size_t>(hops)]++)] = block;
        }
    }

    highestBuffer = 0;
    int placed = 0;
    sequence.ensureStorageAllocated(sequence.size() + moduleCount);

    // Blocks of level n sit from levelEnd[n] up to levelEnd[n + 1].
    for (int level = 1; level <= moduleCount && placed < moduleCount; ++level)
        for (int i = levelEnd[static_cast<size_t>(level)]; i < levelEnd[static_cast<size_t>(level) + 1]; ++i)
            byLevel[static_cast<size_t>(i)]->XfillInSequenceArray(level, sequence, placed, spare, highestBuffer);

    if (placed == moduleCount && sequence.size() == moduleCount)
        return true;

    XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::xpreCompileSchematic: Invalid Sequence!");
    message << XLiteral::XgetString(C_internalErrorText) << "CTL0002" << "\n";
    status = OrvaneResultStatus_Error;
    return false;
}

bool XControlSchematicContainer::XcompileSchematic(const juce::String& path, const XDeviceIDMap& deviceIDs,
                                                   const XDeviceIDMap& dspDeviceIDs, const XDeviceParameterMap& parameters,
                                                   const XDeviceTypeMap&, juce::String& hash, OrvaneResultStatus& status,
                                                   juce::String& message)
{
    hash.clear();
    ControlCompileRun run;
    juce::Array<XCTLCompilableComponent*> sequence;
    unsigned short moduleCount = 0, pinCount = 0, spare = 0, highestBuffer = 0;

    if (! xpreCompileSchematic(sequence, moduleCount, pinCount, spare, highestBuffer, status, message))
        return false;

    for (auto* block : sequence)
        if (auto* io = dynamic_cast<XCTLIOModuleComponent*>(block))
            io->XupdateDSPParameterPhysicalDeviceID(deviceIDs, dspDeviceIDs, parameters);

    int nextDynamicID = 0;

    for (auto* block : sequence)
        if (! block->XupdateNetlistData(nextDynamicID))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::XsaveCompiledSchematic: Netlist generation error");
            message << "Error generating project controller data" << "\n";
            status = OrvaneResultStatus_Error;
            return false;
        }

    m_maxIOBuffer = highestBuffer;

    juce::Array<OrvaneObjectID> drivers;
    XdetermineLuaDriverProtocol(drivers);
    XclearLocallyInstalledLuaDriverID();

    for (const auto id : drivers)
        XaddLocallyInstalledLuaDriverID(static_cast<unsigned int>(id));

    // The path is the design side's own (the settings folder), not one of the device's.
    return XsaveControlSchematicXML(juce::File(path), hash, true);
}

bool XControlSchematicContainer::XvalidateSchematic(OrvaneResultStatus& status, juce::String& message)
{
    ControlCompileRun run;
    juce::Array<XCTLCompilableComponent*> sequence;
    unsigned short moduleCount = 0, pinCount = 0, spare = 0, highestBuffer = 0;
    return xpreCompileSchematic(sequence, moduleCount, pinCount, spare, highestBuffer, status, message);
}

juce::Array<XCTLIOModuleComponent*> XControlSchematicContainer::xioModules() const
{
    juce::Array<XCTLIOModuleComponent*> modules;
    for (auto* child : XgetAllChildrenArray())
        if (auto* io = dynamic_cast<XCTLIOModuleComponent*>(child))
            modules.add(io);
    return modules;
}

void XControlSchematicContainer::XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) const
{
    for (const auto* io : xioModules())
        io->XdetermineLuaDriverProtocol(ids);
}

void XControlSchematicContainer::XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& protocolIDs) const
{
    for (const auto* io : xioModules())
        io->XdetermineGenericProtocol(protocolIDs);
}

void XControlSchematicContainer::XdetermineGenericProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                                           juce::Array<XDeviceGenericParameterID*>& devices)
{
    for (auto* io : xioModules())
        io->XdetermineGenericProtocol(addresses, ids, devices);
}

void XControlSchematicContainer::XdetermineLuaDriverProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                                             juce::Array<XDeviceGenericParameterID*>& devices)
{
    for (auto* io : xioModules())
        io->XdetermineLuaDriverProtocol(addresses, ids, devices);
}

void XControlSchematicContainer::XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& projectToDriver)
{
    for (auto* io : xioModules())
        io->XupdateUIObjectLuaDriverIDFromDeviceID(projectToDriver);
}

bool XControlSchematicContainer::XsetCurrentValueFromPhysicalDevice(unsigned long long deviceID)
{
    for (auto* block : xcompilableBlocks())
        if (! block->XsetCurrentValueFromPhysicalDevice(static_cast<std::uint64_t>(deviceID)))
            return false;
    return true;
}

// ---- the blocks ---------------------------------------------------------------------------------

void XControlSchematicContainer::XaddChild(XBaseObject* child)
{
    if (auto* module = dynamic_cast<XCTLCompilableComponent*>(child))
        module->XsetDSPDeviceType(OrvaneDSPType_Dravik);

    XDocumentContainer::XaddChild(child);
}

bool XControlSchematicContainer::XgetIOBufferCount(int& count) const
{
    if (m_maxIOBuffer < 0 || m_maxIOBuffer > C_highestIOBuffer)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::XgetIOBufferCount: Invalid MAX_IO_BUF :" + juce::String(m_maxIOBuffer)
                                      + ", buffers go from 0 to " + juce::String(C_highestIOBuffer));
        count = 0;
        return false;
    }
    count = m_maxIOBuffer + 1;
    return true;
}

void XControlSchematicContainer::XgenerateSortedProcessingModules(juce::Array<XCTLCompilableComponent*>& modules) const
{
    // A sorted insertion per block, not a sort: blocks of equal dynamic IDs come out in the
    // order the insertion gives them (four of one ID as the first, fourth, third and second).
    // A compiled file's IDs are distinct, 0 to n - 1: the order is then the compile's sequence.
    XCTLComponentDynamicIDComparator comparator;

    for (auto* child : XgetAllChildrenArray())
        if (auto* module = dynamic_cast<XCTLCompilableComponent*>(child))
            modules.addSorted(comparator, module);
}

void XControlSchematicContainer::XgetListOfLocallyInstalledLuaDriverID(juce::Array<unsigned int>& ids) const
{
    // Each ID once, where it first stands: the file's list can hold millions, and looking each
    // up in the list so far cost the square of their number at every start. A schematic uses
    // a few drivers; millions of distinct ones would have the engine probe as many files and
    // keep gigabytes of lines about the missing ones, at every start.
    std::unordered_set<unsigned int> listed(ids.begin(), ids.end());
    int added = 0;

    for (const unsigned int id : m_installedDrivers)
    {
        if (listed.count(id) != 0)
            continue;

        if (added == C_maxListedDrivers)
        {
            XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::XgetListOfLocallyInstalledLuaDriverID: More than "
                                          + juce::String(C_maxListedDrivers) + " Lua drivers named, the others are left out");
            return;
        }

        listed.insert(id);
        ids.add(id);
        ++added;
    }
}

bool XControlSchematicContainer::XgenerateNetlistParam(unsigned int& parameterCount, unsigned int& meterCount, int parameterLimit,
                                                       int meterLimit, XDSPOrvaneNetlist* netlist, OrvaneResultStatus& status,
                                                       juce::String& message)
{
    const auto literal = [](int id) { return XLiteral::XgetString(static_cast<XLiteralID>(id)); };
    for (auto* child : XgetAllChildrenArray())
    {
        auto* block = dynamic_cast<XCTLCompilableComponent*>(child);
        if (block == nullptr || block->XwriteNetlistParam(parameterCount, meterCount, netlist))
            continue;
        if (parameterCount > static_cast<unsigned int>(parameterLimit))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::XgenerateNetlistParam: Parameter count exceed system limit. Count is:"
                                          + juce::String(parameterCount));
            message += literal(65) + juce::String(parameterCount) + "\n" + literal(164) + juce::String(parameterLimit) + "\n";
        }
        else if (meterCount > static_cast<unsigned int>(meterLimit))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::XgenerateNetlistParam: Meter count exceed system limit. Count is:"
                                          + juce::String(meterCount));
            message += literal(66) + juce::String(meterCount) + "\n" + literal(164) + juce::String(meterLimit) + "\n";
        }
        else
        {
            XLogger::Xlog(XLOG_ERROR, "XControlSchematicContainer::XgenerateNetlistParam: Unknown compile error!");
            message += literal(71) + "SCH0006\n";
        }
        status = OrvaneResultStatus_Error;
        return false;
    }
    return true;
}

bool XControlSchematicContainer::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type,
                                                     juce::Array<XBaseObject*>& editors)
{
    type = C_controlSchematicEditorPanel;
    XBaseObject* editor = XBaseObject::XcreateObject(C_controlSchematicEditorID, object, static_cast<XBaseObject*>(this));

    if (editor == nullptr)
        return false;

    editors.add(editor);
    return true;
}

bool XControlSchematicContainer::XallowComponentPaste(unsigned int mask)
{
    return (mask & C_pasteMask) != 0;
}
