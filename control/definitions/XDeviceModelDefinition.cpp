/*
 * Reads device models and processors from their XML elements into plain fields, and keeps a second
 * index of the models by boot ID beside the base library. Both loads run the base load first and
 * go on only when it gives an ID. A model enters the index in xaddDefinition and leaves it in
 * xremoveDefinition or XcleanupLibraries, all under the library's recursive lock. The index owns
 * nothing, so an entry must be gone before its model is.
 */
#include "definitions/XDeviceModelDefinition.h"

#include "definitions/XDefinitionLookup.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"

#include <algorithm>
#include <limits>

namespace
{
/** The white-space separated tokens of a text; runs of blanks, tabs and line breaks make no
    empty tokens, so that every later value keeps its place. */
juce::StringArray whiteSpaceTokens(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, " \t\r\n", "");
    tokens.removeEmptyStrings();
    return tokens;
}
} // namespace

const juce::String XDeviceModelDefinition::C_modelTypeNames[C_modelTypeCount] = {
    "T_1", "T_2", "T_3", "T_4", "T_5", "T_6", "T_7", "T_8", "T_9", "T_10", "T_11", "T_12", "T_13", "T_14", "T_15", "T_16"
};

unsigned int XDeviceModelDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XManufacturerDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    m_expectedCPUFW = element->getStringAttribute("CPU_FW");
    m_expectedAnalogFW = element->getStringAttribute("ANALOG_FW");
    m_expectedPanelFW = element->getStringAttribute("PANEL_FW");
    m_bootID = XDefinitionLookup::XparseBootID(element->getStringAttribute("BOOT_ID"));
    m_proxyObjectID = xreadInteger(element, "PROXY_ID", 0);
    m_networkViewObjectID = xreadInteger(element, "NV_GUI", 0);
    // A missing T_n leaves no gap in the list: on a fresh object with only T_1 and T_3 set, T_3
    // stands at index 1. A position therefore does not tell the n it came from.
    for (const auto& typeName : C_modelTypeNames)
    {
        const juce::String type = element->getStringAttribute(typeName);
        if (type.isNotEmpty())
            m_modelTypes.add(type);
    }
    for (int type = 0; type < C_boardTypeCount; ++type)
        m_boardObjectIDs[static_cast<size_t>(type)] = xreadInteger(element, "IO_BOARD_T_" + juce::String(type), 0);
    return id;
}

std::int32_t XDeviceModelDefinition::XgetBoardObjectIDFromType(OrvaneDravikDeviceIOBoardType type) const
{
    // The range is tested before the cast to size_t, which would turn a negative type into a huge
    // index.
    if (type < 0 || type >= C_boardTypeCount)
        return 9999999;
    return m_boardObjectIDs[static_cast<size_t>(type)];
}

// ---- Model library ---------------------------------------------------------------------------

XDeviceModelDefinition* XDeviceModelDefinitionLibrary::XgetDeviceModelDefinition(std::uint16_t bootID) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // The map is keyed by the signed form of the boot ID, so a look-up has to cast as the add
    // does: 0xC001 is stored and searched as -16383.
    const auto found = m_byBootID.find(static_cast<std::int16_t>(bootID));
    return found != m_byBootID.end() ? found->second : nullptr;
}

void XDeviceModelDefinitionLibrary::XcleanupLibraries()
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // Emptied first, so that the map holds no pointer to a model while the base clears its own
    // records.
    m_byBootID.clear();
    XObjectDefinitionLibrary::XcleanupLibraries();
}

bool XDeviceModelDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XDeviceModelDefinition>(element, "XDeviceModelDefinitionLibrary");
}

bool XDeviceModelDefinitionLibrary::xaddDefinition(XObjectDefinition* definition)
{
    // Held over the base add and the map entry together, so that no other thread taking this lock
    // meets a model between the two steps.
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // Only a model the library took enters the boot-ID map: one refused for its ID is deleted
    // by the loader, and the map must not keep a pointer to it.
    if (! XObjectDefinitionLibrary::xaddDefinition(definition))
        return false;
    auto* model = dynamic_cast<XDeviceModelDefinition*>(definition);
    // A definition of another kind has no boot ID to enter, yet the base library holds it, so the
    // add counts as done.
    if (model == nullptr)
        return true;
    const auto bootID = static_cast<std::int16_t>(model->XgetModelBootID());
    // emplace leaves an entry that exists alone. Of two models with boot ID 0x6001 the first stays
    // in the map; the second is only logged, and the result is still true because the base library
    // took it.
    if (! m_byBootID.emplace(bootID, model).second)
        XLogger::Xlog(XLOG_ERROR, "XDeviceModelDefinitionLibrary::xloadComponentDefinition: try to add in duplicate boot ID="
                                      + juce::String(model->XgetModelBootID()));
    return true;
}

void XDeviceModelDefinitionLibrary::xremoveDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    if (auto* model = dynamic_cast<XDeviceModelDefinition*>(definition); model != nullptr)
    {
        const auto found = m_byBootID.find(static_cast<std::int16_t>(model->XgetModelBootID()));
        // The pointer is compared as well as the key: removing a later model with the same boot ID
        // must not take the entry from the model that holds it.
        if (found != m_byBootID.end() && found->second == model)
            m_byBootID.erase(found);
    }
    // Left to the end, so that nothing here touches the definition after the base has let it go.
    XObjectDefinitionLibrary::xremoveDefinition(definition);
}

// ---- Processor -------------------------------------------------------------------------------

namespace
{
/** A memory budget: an unsigned 32-bit number in decimal. Digits beyond its range hold it at
    its largest value; a negative number is its two's complement, as the 32-bit reading of the
    other fields gives it. */
std::uint32_t xparseBudget(const juce::String& text)
{
    // The sign test looks at the first character only, so leading blanks have to go before it.
    const juce::String trimmed = text.trimStart();
    // "-1" becomes 0xFFFFFFFF, and "-5000000000" is held at the smallest int, which gives
    // 0x80000000.
    if (trimmed.startsWithChar('-'))
        return static_cast<std::uint32_t>(static_cast<int>(
            std::max<juce::int64>(XCheckedNumber::XreadInt64(trimmed), std::numeric_limits<int>::min())));
    // The limit is applied in 64 bits before the cast: 5000000000 becomes 0xFFFFFFFF, where a
    // plain cast would wrap it to 705032704.
    return static_cast<std::uint32_t>(std::min<juce::uint64>(XCheckedNumber::XreadUnsigned64(trimmed), 0xFFFFFFFFu));
}
} // namespace

unsigned int XDeviceProcessorDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XObjectDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    // One core is also what a device definition answers when it has no processor linked.
    m_dspCores = xreadInteger(element, "NUM_OF_DSP_CORE", 1);
    m_mips = xreadInteger(element, "MAX_MIPS", 0);

    const juce::StringArray memory = whiteSpaceTokens(element->getStringAttribute("MAX_MEM"));
    // A shorter list leaves the remaining budgets as they were, 0 on a fresh object; entries past
    // the seventh are ignored.
    for (int i = 0; i < memory.size() && i < C_memoryCount; ++i)
        m_memory[static_cast<size_t>(i)] = xparseBudget(memory[i]);

    const auto read16 = [element](const char* name) { return static_cast<std::uint16_t>(xreadInteger(element, name, 0)); };
    m_maxAudioIO = read16("MAX_AUDIO_IO");
    m_maxNetworkIO = read16("MAX_NETWORK_IO");
    m_maxReservedIO = read16("MAX_RESERVED_IO");
    m_maxLogicIO = read16("MAX_LOGIC_IO");
    m_maxControlIO = read16("MAX_CONTROL_IO");
    m_maxTriggerIO = read16("MAX_TRIGGER_IO");
    m_hwModuleID = read16("HW_MOD_ID");
    m_hwModuleDefinition = read16("HW_MOD_DEF");
    m_sysModuleID = read16("SYS_MOD_ID");
    m_sysModuleDefinition = read16("SYS_MOD_DEF");
    m_cpuModuleID = read16("CPU_MOD_ID");
    m_cpuModuleDefinition = read16("CPU_MOD_DEF");

    // Each integer is cast as it stands, with no check that it matches an enumerator.
    for (const auto& rate : whiteSpaceTokens(element->getStringAttribute("SAMPLE_RATES")))
        m_samplingRates.add(static_cast<OrvaneDSPSamplingRate>(xparseInteger(rate)));
    return id;
}

bool XDeviceProcessorDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XDeviceProcessorDefinition>(element, "XDeviceProcessorDefinitionLibrary");
}
