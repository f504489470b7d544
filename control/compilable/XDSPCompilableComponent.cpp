/*
 * Gives a schematic block its cost on a DSP core and writes it out in compiled form.
 * XcompileInitialization clears the costs and fetches the definition, and XcalculateModuleResource
 * then fills in processing and memory use, each with its share of a device. Blocks join the
 * sequence by hop and have their buffers assigned, the remap calls fill the buffer maps, and
 * XwriteNetlistData uses those maps to write the connection record. Parameters and preset values
 * go through one shared walk, so both come out in the same order. The cached m_definition and
 * m_core steer nearly every step.
 */
#include "compilable/XDSPCompilableComponent.h"

#include "compilable/XCompilableIO.h"
#include "compilable/XDSP3rdPartyControlList.h"
#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "identity/XIOBufferID.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPPellanorNetlist.h"
#include "image/XDSPPellanorPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"

#include <cstdlib>

// Each tag holds a leading blank, the attribute name and the opening quote. The names must stay
// equal to those read in XloadXMLAttribute, or saved values are not found again on load.
const juce::String XDSPCompilableComponent::C_compileCoreTag(" CORE=\"");
const juce::String XDSPCompilableComponent::C_compileMIPSTag(" MIPS=\"");
const juce::String XDSPCompilableComponent::C_compileMemoryTag(" Memory=\"");

// Two rows of 32 entries, one row per device type and one column per channel count starting at 1.
// In row 0, 4 channels read index 3, which is 7175; in row 1 they read index 35, which is 14474.
const std::uint32_t XDSPCompilableComponent::C_roomCombinerMIPs[64] = {
    0,      3515,   5213,   7175,   9401,   11891,  14645,  17663,  20945,  24491,  28301,  32375,  36713,
    41315,  46181,  51311,  57600,  63000,  69000,  75600,  82200,  88800,  96000,  103800, 111000, 118800,
    127200, 135600, 144600, 153600, 162600, 172200,
    0,      12028,  13049,  14474,  16256,  18566,  21113,  24182,  26924,  29768,  32846,  36158,  39704,
    43065,  46586,  50705,  57600,  63000,  69000,  75000,  81600,  88800,  95400,  103200, 110400, 118200,
    126600, 135000, 143400, 152400, 161400, 170400
};
// Laid out like C_roomCombinerMIPs. Both rows hold the same figures, but the second one is still
// needed because the lookup always adds the row offset.
const std::uint32_t XDSPCompilableComponent::C_roomCombinerDM[64] = {
    0,    458,  548,  650,  764,  890,  1028, 1178, 1340, 1514, 1700, 1898, 2108, 2330, 2564, 2810,
    3068, 3338, 3620, 3914, 4220, 4538, 4868, 5210, 5564, 5930, 6308, 6698, 7100, 7514, 7940, 8378,
    0,    458,  548,  650,  764,  890,  1028, 1178, 1340, 1514, 1700, 1898, 2108, 2330, 2564, 2810,
    3068, 3338, 3620, 3914, 4220, 4538, 4868, 5210, 5564, 5930, 6308, 6698, 7100, 7514, 7940, 8378
};
// Two rows of 12 entries, indexed by device type and by band count starting at 1. The value is the
// cost for one channel and gets multiplied by the channel count: row 1 with 3 bands and 2 channels
// gives 2 * 12770 = 25540.
const std::uint32_t XDSPCompilableComponent::C_firMIPs[24] = { 0,     0,     0,     0,     0,     0,      0,      0,
                                                               0,     0,     0,     0,     4578,  8674,   12770,  16866,
                                                               20962, 25058, 33250, 66018, 98786, 131554, 131554, 131554 };
// Same layout as C_firMIPs, used for memory kind 0.
const std::uint32_t XDSPCompilableComponent::C_firDM[24] = { 0,   0,   0,   0,   0,    0,    0,    0,    0,    0,    0,    0,
                                                             147, 275, 403, 531, 659, 787, 1043, 2067, 3091, 4115, 4115, 4115 };
// Same layout as C_firMIPs, used for memory kind 2.
const std::uint32_t XDSPCompilableComponent::C_firPM[24] = { 0,   0,   0,   0,   0,    0,    0,    0,    0,    0,    0,    0,
                                                             134, 262, 390, 518, 646, 774, 1030, 2054, 3078, 4102, 4102, 4102 };

namespace
{
constexpr int C_audioType = 0;
constexpr int C_logicType = 1;
constexpr int C_controlType = 6;
// The order of this list is the order in which XwriteNetlistData visits the points of a
// repetition, so changing it changes the record and the point each index refers to.
constexpr int C_pointTypes[] = { C_audioType, C_logicType, C_controlType };
constexpr int C_inputDirection = 0;
constexpr int C_outputDirection = 1;
// Set on every non-audio buffer word, so audio and logic buffers may share the same numbers: logic
// buffer 5 is written as 0x8005, audio buffer 5 as 5.
constexpr unsigned short C_logicBufferBit = 0x8000;
// Buffer numbers up to and including this one are written as they are; only higher ones are looked
// up in the remap tables.
constexpr unsigned short C_lastUnmappedBuffer = 4095;

constexpr unsigned int C_roomCombinerDefinition = 125;
constexpr unsigned int C_firDefinition = 65;
constexpr unsigned int C_coefficientFirDefinition = 66;
// Must match the row width of the room combiner tables, since the range check against it is what
// keeps a lookup inside its row. C_firMaxBands plays the same part for the FIR tables.
constexpr unsigned int C_roomCombinerMaxChannels = 32;
constexpr unsigned int C_firMaxBands = 12;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

bool isFir(unsigned int id)
{
    return id == C_firDefinition || id == C_coefficientFirDefinition;
}

/** A cost of the model in the 32 bits costs are kept in. */
std::uint32_t costOf(juce::int64 cost)
{
    // The conversion keeps the low 32 bits, so a sum outside that range wraps instead of being
    // clamped.
    return static_cast<std::uint32_t>(cost);
}

int toInteger(const juce::var& value)
{
    return static_cast<int>(value);
}
} // namespace

XDSPCompilableComponent::~XDSPCompilableComponent() = default;

// ---- object ---------------------------------------------------------------------------------

void XDSPCompilableComponent::XobjectInitialize()
{
    m_core = 0;
    m_mips = 0;
    m_memory.fill(0);
    m_mipsShare = 0.0;
    m_memoryShare.fill(0.0);
    m_micPreChannels = m_logicOutChannels = 0;
    XDSPModuleComponent::XobjectInitialize();
    // Fetched after the base class has initialized. It may be null here; the const forwarders then
    // answer with neutral values, while xdefinition tries again on the next call.
    m_definition = XgetModuleDefinition();
}

// The base part is cloned before the target type is checked, so a target of the wrong type has
// already received the base data when the error is logged. The core and the shares are copied, but
// the absolute costs in m_mips and m_memory are not.
void XDSPCompilableComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDSPModuleComponent::XobjectClone(target, flag);
    auto* block = dynamic_cast<XDSPCompilableComponent*>(target);
    if (block == nullptr)
    {
        logError("XDSPCompilableComponent::XobjectClone: Invalid object type!");
        return;
    }
    block->m_core = m_core;
    block->m_mipsShare = m_mipsShare;
    block->m_memoryShare = m_memoryShare;
}

bool XDSPCompilableComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDSPModuleComponent::XloadXMLAttribute(element))
        return false;
    // The core is kept zero-based and is not range checked here; XupdateModuleCountAndIOPin does
    // that before using it as an index.
    m_core = XCheckedNumber::XreadIntAttribute(*element, "CORE", 0);
    m_mipsShare = XCheckedNumber::XreadDoubleAttribute(*element, "MIPS", 0.0);
    juce::StringArray tokens;
    tokens.addTokens(element->getStringAttribute("Memory"), true);
    tokens.removeEmptyStrings();
    // Shares are stored by position. With fewer tokens than memory kinds the remaining shares keep
    // their present value, and surplus tokens are ignored.
    for (int k = 0; k < tokens.size() && k < C_memoryTypeCount; ++k)
        m_memoryShare[static_cast<size_t>(k)] = XCheckedNumber::XreadDouble(tokens[k]);
    return true;
}

bool XDSPCompilableComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDSPModuleComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;
    // Builds a blank-separated list in the order of the memory kinds, which is the order the
    // loader assigns them in. The trailing blank does no harm because the loader drops empty
    // tokens.
    juce::String memory;
    for (double share : m_memoryShare)
        memory << juce::String(share) << " ";
    // The chain stops at the first failed write, so later attributes are not appended after an
    // error.
    return xappendTagged(stream, C_compileCoreTag, juce::String(static_cast<unsigned int>(m_core)))
           && xappendTagged(stream, C_compileMIPSTag, juce::String(m_mipsShare)) && xappendTagged(stream, C_compileMemoryTag, memory);
}

bool XDSPCompilableComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDSPModuleComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;
    // Shown counting from 1, while m_core counts from 0: core 0 appears as 1. Code that takes this
    // property back must subtract one.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(60), false, juce::var(m_core + 1));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(61), false, juce::var(m_mipsShare));
    // The memory kinds take consecutive property IDs from 62 upward, so the IDs following 62 must
    // stay reserved for them when a kind is added.
    for (int k = 0; k < C_memoryTypeCount; ++k)
        list.XaddPropertyData(static_cast<OrvanePropertyID>(62 + k), false, juce::var(m_memoryShare[static_cast<size_t>(k)]));
    return true;
}

bool XDSPCompilableComponent::XreConstructIOPointsFromDefinition()
{
    if (! XDSPModuleComponent::XreConstructIOPointsFromDefinition())
        return false;
    // The group counts that drive the cost may differ after the rebuild, so the request is raised
    // once the points are in place, and not at all if the rebuild failed.
    xinvokeResourceChangedRequest();
    return true;
}

bool XDSPCompilableComponent::XisSource() const
{
    return m_definition != nullptr && m_definition->XisSource();
}

bool XDSPCompilableComponent::XisOutput() const
{
    return m_definition != nullptr && m_definition->XisOutput();
}

// ---- definition forwarders --------------------------------------------------------------------

const XDSPModuleDefinition* XDSPCompilableComponent::xdefinition()
{
    // Looks the definition up on first use and keeps it. A failed lookup is not remembered, so
    // callers must still handle null, and the next call tries again.
    if (m_definition == nullptr)
        m_definition = XgetModuleDefinition();
    return m_definition;
}

bool XDSPCompilableComponent::XisSingleMIPs(OrvaneDSPType type) const
{
    return m_definition != nullptr && m_definition->XisSingleMIPs(type);
}

int XDSPCompilableComponent::XgetSingleMIPsGroup(OrvaneDSPType type) const
{
    return m_definition != nullptr ? m_definition->XgetSingleMIPsGroup(type) : 0;
}

int XDSPCompilableComponent::XgetSingleDMGroup(OrvaneDSPType type) const
{
    return m_definition != nullptr ? m_definition->XgetSingleDMGroup(type) : 0;
}

// Returns null when there is no definition, unlike the neighbouring forwarders that answer 0, so
// the result has to be checked before it is indexed.
const int* XDSPCompilableComponent::XgetSingleDMBase(OrvaneDSPType type) const
{
    return m_definition != nullptr ? m_definition->XgetSingleDMBase(type).data() : nullptr;
}

int XDSPCompilableComponent::XgetModulePerCoreLimit(OrvaneDSPType type) const
{
    return m_definition != nullptr ? m_definition->XgetPerCoreLimitCount(type) : 0;
}

bool XDSPCompilableComponent::XisLimitedObject() const
{
    return m_definition != nullptr && m_definition->XisLimitedInstanceObject();
}

// Sets the channel limits that XwriteNetlistParam applies to hardware parameters. Both are 0 after
// XobjectInitialize, which leaves all microphone preamp, logic output and USB control parameters
// out of the netlist, so this has to be called before that one.
void XDSPCompilableComponent::XsetModuleHardwareChannels(unsigned short micPreChannels, unsigned short logicOutChannels)
{
    m_micPreChannels = micPreChannels;
    m_logicOutChannels = logicOutChannels;
}

// ---- resources ------------------------------------------------------------------------------

void XDSPCompilableComponent::XcalculateModuleResource(unsigned int deviceMIPS, const std::uint32_t* deviceMemory,
                                                       OrvaneDSPSamplingRate rate)
{
    const auto* definition = xdefinition();
    if (definition == nullptr)
    {
        logError("XDSPCompilableComponent::XcalculateModuleResource: Connot obtain module definition!");
        return;
    }

    const OrvaneDSPType type = XgetDSPDeviceType();
    // The device type doubles as the row number of the cost tables, so a type added to this test
    // also needs its own row in each of them.
    const bool knownType = type == OrvaneDSPType_Pellanor || type == OrvaneDSPType_Dravik;
    const unsigned int id = definition->XgetDefinitionID();
    const auto bands = static_cast<juce::int64>(XgetNumberOfFrequencyBand());
    // Held in 64 bits so that the products below do not overflow 32 bits before the range checks
    // see them.
    auto channels = static_cast<juce::int64>(static_cast<unsigned int>(XgetNumberOfInGroup()));
    // Unless the definition counts channels only, the cost grows with inputs, outputs and bands
    // together: 4 in groups, 2 out groups and 3 bands count as 4 * 2 * 3 = 24 channels, otherwise
    // as 4. Counts of 0 or 1 are skipped so that a dimension the block does not have cannot turn
    // the product into zero.
    if (! definition->XisCalculateChannelOnly(type))
    {
        if (XgetNumberOfOutGroup() > 1)
            channels *= XgetNumberOfOutGroup();
        if (bands > 1)
            channels *= bands;
    }
    // A block with one channel and at most one band is costed from the definition even if it is
    // marked as hardcoded, so the tables are not consulted for it.
    const bool single = channels < 2 && bands < 2;
    // Rate 1 doubles and rate 2 quadruples the cost; any other value leaves it unscaled.
    const int rateFactor = rate == 1 ? 2 : (rate == 2 ? 4 : 1);
    const auto typeIndex = static_cast<size_t>(knownType ? type : 0);

    // A table lookup outside its range leaves the cost as it was (rate scaling included).
    const auto roomCombinerEntry = [&](const std::uint32_t* table, std::uint32_t& cost) {
        if (! knownType || channels < 1 || channels > C_roomCombinerMaxChannels)
        {
            logError("XDSPCompilableComponent::XcalculateModuleResource: Room combiner exceed number of channels :!"
                     + juce::String(channels));
            return false;
        }
        cost = table[typeIndex * 32 + static_cast<size_t>(channels) - 1];
        return true;
    };
    // Checks the band count only, because the channel count is a factor here and not an index. On
    // failure the cost is left untouched and false tells the caller to skip scaling and rounding.
    const auto firEntry = [&](const std::uint32_t* table, std::uint32_t& cost) {
        if (! knownType || bands < 1 || bands > C_firMaxBands)
        {
            logError("XDSPCompilableComponent::XcalculateModuleResource: FIR exceed number of Frequency Band :!" + juce::String(bands));
            return false;
        }
        cost = static_cast<std::uint32_t>(channels * table[typeIndex * 12 + static_cast<size_t>(bands) - 1]);
        return true;
    };

    // Becomes false when no new figure was found. The old m_mips already contains its rate factor,
    // so multiplying it again would inflate it on each call.
    bool mipsChanged = true;
    std::uint32_t mips = m_mips;
    if (single)
        mips = static_cast<std::uint32_t>(definition->XgetMIPsBase(type) + definition->XgetMIPs1Channel(type));
    else if (definition->XisMIPSHardcode(type))
    {
        // A hardcoded definition that is neither a room combiner nor a FIR has no table, so its
        // processing cost stays at what m_mips held before.
        if (id == C_roomCombinerDefinition)
            mipsChanged = roomCombinerEntry(C_roomCombinerMIPs, mips);
        else if (isFir(id))
            mipsChanged = firEntry(C_firMIPs, mips);
        else
            mipsChanged = false;
    }
    else
        mips = costOf(definition->XgetMIPsBase(type) + definition->XgetMIPs1Channel(type)
                      + (channels - 1) * definition->XgetMIPsAddChannel(type));
    if (mipsChanged)
        m_mips = mips * static_cast<std::uint32_t>(rateFactor);
    // The share is a percentage: 57600 on a device offering 230400 gives 25. A device figure of 0
    // leaves the previous share in place and avoids a division by zero.
    if (deviceMIPS != 0)
        m_mipsShare = static_cast<double>(m_mips) / static_cast<double>(deviceMIPS) * 100.0;

    // Only kinds 0 and 2 have tables. Unlike the processing cost, a hardcoded definition without a
    // matching table falls back to the linear model here, so its memory is still computed.
    for (int k = 0; k < C_memoryTypeCount; ++k)
    {
        auto& cost = m_memory[static_cast<size_t>(k)];
        std::uint32_t value = cost;
        bool changed = true;
        const auto modelled = [&] {
            return costOf(definition->XgetMemBase(type, k) + definition->XgetMem1Channel(type, k)
                          + (channels - 1) * definition->XgetMemAddChannel(type, k));
        };
        if (single)
            value = static_cast<std::uint32_t>(definition->XgetMemBase(type, k) + definition->XgetMem1Channel(type, k));
        else if (definition->XisDMHardcode(type) && k == 0 && id == C_roomCombinerDefinition)
            changed = roomCombinerEntry(C_roomCombinerDM, value);
        else if (definition->XisDMHardcode(type) && k == 0 && isFir(id))
            changed = firEntry(C_firDM, value);
        else if (definition->XisDMHardcode(type) && k == 2 && isFir(id))
            changed = firEntry(C_firPM, value);
        else
            value = modelled();

        if (changed)
        {
            // Kind 6 is the only memory kind that grows with the sampling rate. The scaling comes
            // before the rounding, so the rounded figure is the one that is stored.
            if (k == 6)
                value *= static_cast<std::uint32_t>(rateFactor);
            // Memory is counted in even amounts: one FIR channel with 3 bands in row 1 reads 403
            // from C_firDM and is stored as 404.
            if (value % 2 != 0)
                ++value;
            cost = value;
        }
        // Uses the stored cost, so after a failed lookup the share is still worked out, from the
        // earlier figure. A null array or a zero entry leaves the share unchanged.
        if (deviceMemory != nullptr && deviceMemory[k] != 0)
            m_memoryShare[static_cast<size_t>(k)] = static_cast<double>(cost) / static_cast<double>(deviceMemory[k]) * 100.0;
    }
}

// The memory array may be null when only the processing cost is wanted; otherwise it must have
// room for C_memoryTypeCount entries.
void XDSPCompilableComponent::XgetModuleResource(std::uint32_t& mips, std::uint32_t* memory) const
{
    mips = m_mips;
    if (memory != nullptr)
        for (int k = 0; k < C_memoryTypeCount; ++k)
            memory[k] = m_memory[static_cast<size_t>(k)];
}

double XDSPCompilableComponent::XgetMemoryShare(int kind) const
{
    return kind >= 0 && kind < C_memoryTypeCount ? m_memoryShare[static_cast<size_t>(kind)] : 0.0;
}

// ---- compile --------------------------------------------------------------------------------

bool XDSPCompilableComponent::xinitializeCompile()
{
    XresetCompileState();
    // Costs start from zero because a failed table lookup keeps the previous value, and a figure
    // from an earlier compile would otherwise survive. XcalculateModuleResource therefore has to
    // run after this step, not before it.
    m_mips = 0;
    m_memory.fill(0);
    m_mipsShare = 0.0;
    m_memoryShare.fill(0.0);

    return xinitializeCompilePoints("XDSPCompilableComponent::XcompileInitialization: Input point array size invalid",
                                    "XDSPCompilableComponent::XcompileInitialization: Output point array size invalid");
}

bool XDSPCompilableComponent::XcompileInitialization(unsigned short& moduleCount, unsigned short& ioPinCount)
{
    // Fetched afresh instead of through xdefinition, so that a compile does not work with a
    // definition cached earlier.
    m_definition = XgetModuleDefinition();
    if (m_definition == nullptr)
    {
        logError("XDSPCompilableComponent::XcompileInitialization: Connot obtain module definition!");
        return false;
    }
    // Both counters belong to the caller and add up over the blocks. They have already been
    // advanced when the point initialization below fails, so after a false result the totals
    // include this block.
    ++moduleCount;
    ioPinCount = static_cast<unsigned short>(ioPinCount + xcompilePinCount());
    return xinitializeCompile();
}

bool XDSPCompilableComponent::XupdateModuleCountAndIOPin(unsigned short* moduleCount, unsigned short* ioPinCount)
{
    // The core comes from the schematic file; the counts exist only for the cores a netlist has.
    if (m_core < 0 || m_core >= static_cast<int>(XDSPOrvaneNetlist::C_maxCoreSlots))
    {
        logError("XDSPCompilableComponent::XupdateModuleCountAndIOPin: Invalid core number:" + juce::String(m_core));
        return false;
    }
    const auto core = static_cast<size_t>(m_core);
    // Both arrays are indexed by core and need C_maxCoreSlots entries. The totals per core go up
    // by one module and by the pins of this block.
    ++moduleCount[core];
    ioPinCount[core] = static_cast<unsigned short>(ioPinCount[core] + xcompilePinCount());
    return true;
}

void XDSPCompilableComponent::XfillInSequenceArray(int hop, juce::Array<XDSPCompilableComponent*>& sequence, int& sequenced,
                                                   unsigned short& highestAudio, unsigned short& highestLogic)
{
    // A block joins only in the pass whose hop equals its own output hop count, so the sequence is
    // ordered by the order in which the caller passes the hops.
    if (XgetComponentOutputHopCount() != hop)
        return;
    ++sequenced;
    // The block is marked and listed before its buffers are assigned. The two highest buffer
    // numbers are passed on by reference, so blocks handled later continue from what this one
    // left.
    XmarkReadyForAssignment();
    sequence.add(this);
    XassignIOBuffer(hop, highestAudio, highestLogic);
}

// Hands out new numbers in order of first appearance. A buffer that is already mapped keeps its
// number and uses up none: with next at 10, the buffers 5000, 5001, 5000 map to 10, 11 and 10, and
// next ends at 12.
void XDSPCompilableComponent::xmapBuffer(XIOBufferMap& map, unsigned short& next, unsigned short buffer)
{
    if (map.contains(buffer))
        return;
    map.set(buffer, next);
    ++next;
}

void XDSPCompilableComponent::xremapOutputs(bool otherCoresOnly, XIOBufferMap& audioMap, unsigned short& nextAudio,
                                            XIOBufferMap& logicMap, unsigned short& nextLogic, const char* method)
{
    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
    {
        auto* point = XCompilableIO::XcompilablePoint(XgetOutputPoint(i));
        if (point == nullptr || ! point->XisConnected())
            continue;
        // Restricts the pass to outputs that lead to another core. The unrestricted pass visits
        // those outputs as well, but xmapBuffer skips what is already mapped, so running the
        // inter-core pass first gives the shared buffers the lowest consecutive numbers.
        if (otherCoresOnly && ! point->XisConnectedToDifferentCore(XgetCoreNumber()))
            continue;
        const int type = point->XgetPointType();
        if (type == C_audioType)
            xmapBuffer(audioMap, nextAudio, point->XgetPointIOBuffer());
        else if (type == C_logicType || type == C_controlType)
            xmapBuffer(logicMap, nextLogic, point->XgetPointIOBuffer());
        else
            logError(juce::String("XDSPCompilableComponent::") + method + ": Invalid point type!");
    }
}

void XDSPCompilableComponent::XreMapInterCoreIOBuffers(XIOBufferMap& audioMap, unsigned short& nextAudio, XIOBufferMap& logicMap,
                                                       unsigned short& nextLogic)
{
    xremapOutputs(true, audioMap, nextAudio, logicMap, nextLogic, "XreMapInterCoreIOBuffers");
}

void XDSPCompilableComponent::XreMapOtherIOBuffers(XIOBufferMap& audioMap, unsigned short& nextAudio, XIOBufferMap& logicMap,
                                                   unsigned short& nextLogic)
{
    xremapOutputs(false, audioMap, nextAudio, logicMap, nextLogic, "XreMapOtherIOBuffers");
}

std::uint32_t XDSPCompilableComponent::xfinishRecord(XDSPOrvaneNetlist* netlist, unsigned int core)
{
    // Pads the record with one zero entry when its end is not on a multiple of 4. The position
    // returned is taken after the padding, so it includes it.
    if (netlist->XgetNetlistPos(core) % 4 != 0)
        netlist->XwriteBinaryDataArray(core, 0);
    return netlist->XgetNetlistPos(core);
}

bool XDSPCompilableComponent::xwriteBufferWord(XDSPOrvaneNetlist* netlist, XIO* point, int type, bool input, bool remap,
                                               XIOBufferMap& audioMap, XIOBufferMap& logicMap)
{
    auto* compilable = XCompilableIO::XcompilablePoint(point);
    // The point must exist and have the type the definition expects at this place. A mismatch
    // means that the running index and the point list no longer agree; nothing is written for it.
    if (compilable == nullptr || compilable->XgetPointType() != type)
    {
        logError(juce::String("XDSPCompilableComponent::XwriteNetlistData: unmatch ") + (input ? "Input" : "Output")
                 + " point type:" + juce::String(type));
        return false;
    }
    unsigned short buffer = compilable->XgetPointIOBuffer();
    // The lookup uses the plain buffer number, so it has to come before the logic bit is set. A
    // logic buffer 5000 mapped to 12 is written as 0x800C.
    if (remap && buffer > C_lastUnmappedBuffer)
        buffer = type == C_audioType ? audioMap[buffer] : logicMap[buffer];
    if (type != C_audioType)
        buffer = static_cast<unsigned short>(buffer | C_logicBufferBit);
    return netlist->XwriteBinaryDataArray(static_cast<unsigned int>(m_core), buffer);
}

bool XDSPCompilableComponent::xwriteHardwareWord(XDSPOrvaneNetlist* netlist, int type, bool input, int pointIndex, int repetition)
{
    // Relies on m_definition being set. XwriteNetlistData makes sure of it by calling xdefinition
    // and entering its point loop only with a definition.
    const auto* definition = m_definition;
    const bool audio = type == C_audioType;
    const auto flagged = [&](unsigned short word) { return audio ? word : static_cast<unsigned short>(word | C_logicBufferBit); };
    unsigned short word = 0;

    switch (XgetDSPDeviceType())
    {
    case OrvaneDSPType_Pellanor:
    {
        // An input point of the block is fed by a hardware output, an output point feeds a
        // hardware input.
        auto* audioIDs = C_audioIOBufferSequencePtr;
        auto* logicIDs = C_logicIOBufferSequencePtr;
        // The definition chooses between network and analog IDs for audio, while logic has a
        // single pair of sequences. Without an allocator the word is C_noBuffer, written without
        // the logic bit.
        if (audio && audioIDs != nullptr)
            word = input ? (definition->XisNetworkIO() ? audioIDs->XgetNextNetworkOutputID() : audioIDs->XgetNextAnalogOutputID())
                         : (definition->XisNetworkIO() ? audioIDs->XgetNextNetworkInputID() : audioIDs->XgetNextAnalogInputID());
        else if (! audio && logicIDs != nullptr)
            word = flagged(input ? logicIDs->XgetNextLogicOutputID() : logicIDs->XgetNextLogicInputID());
        else
            word = XCompilableIO::C_noBuffer;
        break;
    }
    case OrvaneDSPType_Dravik:
        // These words are computed from the repetition and not taken from an allocator: repetition
        // 2 gives 322 for a control point and 66 for any other type. The logic bit is not added
        // here.
        if (definition->XisXIONetworkIO())
            word = static_cast<unsigned short>(repetition + (type == C_controlType ? 320 : 64));
        else
        {
            unsigned short card = XCompilableIO::C_noBuffer;
            // Looks across the block: for an input point the output point with the same index is
            // asked for its linked card buffer, and the other way round for an output point.
            if (input)
            {
                if (auto* other = dynamic_cast<XDSPPhysicalIO*>(XgetOutputPoint(pointIndex)); other != nullptr && other->XisConnected())
                    card = other->XgetOutputLinkPhysicalCardIOBuffer();
            }
            else if (auto* other = dynamic_cast<XDSPPhysicalIO*>(XgetInputPoint(pointIndex)); other != nullptr && other->XisConnected())
                card = other->XgetInputLinkPhysicalCardIOBuffer();
            // With nothing linked on the other side, the word names an empty pin from the
            // allocator for the signal type, so the place in the record is still filled.
            if (card == XCompilableIO::C_noBuffer)
            {
                XIOBufferIDCommon* allocator = audio ? static_cast<XIOBufferIDCommon*>(C_audioIOBufferSequencePtr)
                                                     : static_cast<XIOBufferIDCommon*>(C_logicIOBufferSequencePtr);
                if (allocator != nullptr)
                    card = input ? allocator->XgetEmptyOutputPinID() : allocator->XgetEmptyInputPinID();
            }
            word = flagged(card);
        }
        break;
    default:
        logError("XDSPCompilableComponent::XwriteNetlistData: Invalid DSP device Type:" + juce::String(static_cast<int>(XgetDSPDeviceType())));
        return false;
    }
    return netlist->XwriteBinaryDataArray(static_cast<unsigned int>(m_core), word);
}

std::uint32_t XDSPCompilableComponent::XwriteNetlistData(XDSPOrvaneNetlist* netlist, bool remap, XIOBufferMap& audioMap,
                                                         XIOBufferMap& logicMap)
{
    if (netlist == nullptr)
    {
        logError("XDSPCompilableComponent::XwriteNetlistData: null netlist parameter");
        return 0;
    }
    const auto* definition = xdefinition();
    const auto core = static_cast<unsigned int>(m_core);
    const int inputs = XgetNumberOfInputConnection();
    const int outputs = XgetNumberOfOutputConnection();
    const bool physical = definition != nullptr && definition->XisPhysicalIO();
    const bool source = definition != nullptr && definition->XisSource();
    const bool output = definition != nullptr && definition->XisOutput();

    // Every record opens with four words: definition ID, input count, output count and band count.
    // A missing definition is written as ID 0 with no point words after the header.
    netlist->XwriteBinaryDataArray(core, static_cast<std::uint16_t>(definition != nullptr ? definition->XgetDefinitionID() : 0));
    // A physical source takes its signals from hardware, and each of its outputs gets a hardware
    // word as its counterpart. The output count therefore stands in for the inputs: no inputs and
    // 8 outputs are written as 8 and 8. The next line mirrors this for physical outputs.
    netlist->XwriteBinaryDataArray(core, static_cast<std::uint16_t>(source && physical ? outputs : inputs));
    netlist->XwriteBinaryDataArray(core, static_cast<std::uint16_t>(output && physical ? inputs : outputs));
    netlist->XwriteBinaryDataArray(core, static_cast<std::uint16_t>(XgetNumberOfFrequencyBand()));

    if (definition != nullptr)
    {
        // Both indexes run on through all groups, repetitions and types and are never reset. The
        // nesting of the loops must therefore follow the order in which the points were created.
        int inputIndex = 0;
        int outputIndex = 0;
        for (int group = 0; group < 4; ++group)
        {
            if (! definition->XgroupHasPoint(group))
                continue;
            // Group 1 repeats per in group and group 2 per out group, while the other two appear
            // once. A block with 4 in groups thus writes the points of group 1 four times, each
            // time with the next point indexes.
            const int repeats = group == 1 ? XgetNumberOfInGroup() : (group == 2 ? XgetNumberOfOutGroup() : 1);
            const bool hardware = group == 1 && physical;
            for (int repetition = 0; repetition < repeats; ++repetition)
            {
                for (int type : C_pointTypes)
                    if (definition->XtypeHasPoint(type))
                        for (int n = definition->XgetDimension(group, type, C_inputDirection); n > 0; --n, ++inputIndex)
                        {
                            xwriteBufferWord(netlist, XgetInputPoint(inputIndex), type, true, remap, audioMap, logicMap);
                            if (hardware)
                                xwriteHardwareWord(netlist, type, true, inputIndex, repetition);
                        }
                for (int type : C_pointTypes)
                    if (definition->XtypeHasPoint(type))
                        for (int n = definition->XgetDimension(group, type, C_outputDirection); n > 0; --n, ++outputIndex)
                        {
                            // For outputs the hardware word comes before the buffer word, for
                            // inputs after it. Either way the pair reads in signal direction, from
                            // where the signal comes from to where it goes.
                            if (hardware)
                                xwriteHardwareWord(netlist, type, false, outputIndex, repetition);
                            xwriteBufferWord(netlist, XgetOutputPoint(outputIndex), type, false, remap, audioMap, logicMap);
                        }
            }
        }
    }
    return xfinishRecord(netlist, core);
}

// ---- parameters, presets, third-party names -------------------------------------------------

XDSPCompilableComponent::ParameterShape XDSPCompilableComponent::xparameterShape()
{
    ParameterShape shape;
    const int inGroups = std::max(1, XgetNumberOfInGroup());
    switch (XgetDSPDeviceType())
    {
    case OrvaneDSPType_Pellanor:
    {
        const int physicalIn = XgetPhysicalInputConnection();
        const int physicalOut = XgetPhysicalOutputConnection();
        // A physical count is used only if it is positive and differs from the number of
        // connections, with inputs taking precedence over outputs. With 8 physical inputs and 16
        // input connections the block has 8 channels; if both are 8, the in groups decide.
        if (physicalIn > 0 && physicalIn != XgetNumberOfInputConnection())
            shape.channels = physicalIn;
        else if (physicalOut > 0 && physicalOut != XgetNumberOfOutputConnection())
            shape.channels = physicalOut;
        else
            shape.channels = inGroups;
        break;
    }
    case OrvaneDSPType_Dravik:
        shape.channels = inGroups;
        shape.parameterLimit = 16384;
        shape.meterLimit = 2048;
        break;
    default:
        // The walk still makes one pass with no channels, because its channel loop includes the
        // upper bound.
        shape.channels = 0;
        break;
    }
    // Out groups take priority; without any, the bands serve as the second dimension. The result
    // is at least 1, so the inner loop of the walk runs at least once.
    shape.aux = XgetNumberOfOutGroup() >= 1 ? XgetNumberOfOutGroup() : std::max(1, XgetNumberOfFrequencyBand());
    return shape;
}

bool XDSPCompilableComponent::xwalkParameters(const XDSPModuleDefinition& definition, const ParameterShape& shape,
                                              const char* method, const ParameterVisitor& visit) const
{
    // A group without points may be counted in the millions by the file: beyond 256 groups the
    // one-byte keys would only repeat those named before, so the walk covers what the value
    // walk covers.
    const int channels = std::min(shape.channels, C_maxKeyedGroups);
    const int aux = std::min(shape.aux, C_maxKeyedGroups);
    // The bound is inclusive, so 4 channels give passes 0 to 4. The duplication policy decides
    // which passes a parameter takes part in and supplies the channel byte that is written. The
    // nesting of channel, aux and parameter fixes the order of the output for netlist and preset
    // alike.
    for (int c = 0; c <= channels; ++c)
        for (int a = 0; a < aux; ++a)
            for (auto param : definition.XgetParameterIDList())
            {
                const auto* parameter = dynamic_cast<const XDSPParameterDefinition*>(definition.XgetParameterDefinition(param));
                if (parameter == nullptr)
                {
                    logError(juce::String("XDSPCompilableComponent::") + method + ": Not able to locate parameter Definition for ID:"
                             + juce::String(static_cast<int>(param)));
                    // An ID without a usable definition is logged and passed over; only a visitor
                    // returning false ends the walk and makes it fail.
                    continue;
                }
                unsigned char channelByte = 0;
                if (! parameter->XisCurrentValueParameter()
                    || ! XselectedByDuplicationPolicy(parameter->XgetDuplicationPolicy(), c, channels, a, channelByte))
                    continue;
                if (! visit(*parameter, param, c, channelByte, static_cast<unsigned char>(a)))
                    return false;
            }
    return true;
}

bool XDSPCompilableComponent::XwriteNetlistParam(std::uint32_t& parameterCount, std::uint32_t& meterCount, XDSPOrvaneNetlist* netlist)
{
    const auto* definition = xdefinition();
    if (definition == nullptr || netlist == nullptr)
    {
        logError("XDSPCompilableComponent::XwriteNetlistParam: Cannot obtain Module Definition. Netlist build failed");
        return false;
    }

    const ParameterShape shape = xparameterShape();

    const OrvaneDSPType type = XgetDSPDeviceType();
    auto* older = type == OrvaneDSPType_Pellanor ? dynamic_cast<XDSPPellanorNetlist*>(netlist) : nullptr;
    auto* platform = type == OrvaneDSPType_Dravik ? dynamic_cast<XDSPDravikNetlist*>(netlist) : nullptr;
    XDSPOrvaneParameterID target;
    // Only the Dravik branch below uses this object. It is created once and refilled for each
    // parameter.
    target.XsetDSPDeviceType(OrvaneDSPType_Dravik);

    const bool walked = xwalkParameters(*definition, shape, "XwriteNetlistParam",
        [&](const XDSPParameterDefinition& parameter, unsigned char param, int c, unsigned char channelByte, unsigned char auxByte) {
            // Hardware parameters exist only on the channels the hardware has.
            if ((parameter.XisHWMicPreParameter() && c >= m_micPreChannels)
                || (parameter.XisHWLogicOutParameter() && c >= m_logicOutChannels)
                || (parameter.XisHWUSBControlParameter() && (c >= m_micPreChannels || c % 2 != 0)))
                return true;

            // The limit is passed by one on purpose: the count before this parameter must exceed
            // it (16385 entries fit on the current platform); the schematic reports the count.
            if (parameterCount++ > shape.parameterLimit)
                return false;

            const auto moduleType = static_cast<unsigned char>(parameter.XgetModType());
            juce::var value;
            // A parameter that was never given a value is written with its default, so it still
            // gets an entry.
            if (! XgetCurrentValue(moduleType, channelByte, auxByte, param, value))
                value = parameter.XgetDefaultRawValue();

            bool written = false;
            if (older != nullptr)
                written = older->XwriteModuleNumber(XgetComponentID()) && older->XwriteModTye(moduleType)
                          && older->XwriteChannelNumber(channelByte) && older->XwriteAuxNumber(auxByte)
                          && older->XwriteParamNumber(param) && older->XwriteDefaultValue(toInteger(value));
            else if (platform != nullptr)
            {
                const auto valueType = parameter.XgetDefaultValueType();
                target.XsetDravikProcessorType(valueType == OrvaneValueDataTypeBinary ? DravikProcessType_Binary : DravikProcessType_DSP);
                target.XsetModulePermID(XgetComponentID());
                target.XsetDSPModType(moduleType);
                target.XsetDSPChannelID(channelByte);
                target.XsetDSPAuxID(auxByte);
                target.XsetDSPParamID(param);
                target.XsetModuleDefinitionName(definition->XgetDefinitionName());
                // The key and the control string are rebuilt after all setters and before the
                // target string is read; otherwise the entry would carry the address of the
                // parameter handled before it.
                target.XregenerateProxyKey();
                target.XupdateOrvaneControlString();
                if (valueType == OrvaneValueDataTypeInteger)
                    written = platform->XwriteParameterTarget(target.XgetProtocolTargetString(), toInteger(value));
                else
                {
                    juce::String text = XUtility::XconvertVarDataValueToString(value, valueType);
                    // An empty text is replaced by one blank, so the target is never written with
                    // an empty value.
                    if (text.isEmpty())
                        text = " ";
                    written = platform->XwriteParameterTarget(target.XgetProtocolTargetString(), text);
                }
            }
            else
                logError("XDSPCompilableComponent::XwriteNetlistParam: Cannot determine what netlist to write to");
            if (! written)
                return false;

            // Only module types 1, 5 and 9 count as meters. The entry has been written by the time
            // this test runs, and the count before it is compared: with a limit of 2048, 2049
            // meters pass and the next one makes the build fail.
            return ! ((moduleType == 1 || moduleType == 5 || moduleType == 9) && meterCount++ > shape.meterLimit);
        });
    if (! walked)
        return false;

    // The IDs follow the parameters and are written only after a complete walk. The module name is
    // added for the Pellanor netlist alone, since Dravik entries already carry the definition name
    // in their target.
    if (! netlist->XwritePermID(XgetComponentID()) || ! netlist->XwriteDynamicID(XgetCompiledDynamicID())
        || (older != nullptr && ! older->XwriteModuleName(definition->XgetDefinitionName())))
    {
        logError("XDSPCompilableComponent::XwriteNetlistParam: Cannot write module ID or name. Netlist build failed");
        return false;
    }
    return true;
}

bool XDSPCompilableComponent::XwritePresetData(int presetID, XDSPOrvanePreset* preset)
{
    const auto* definition = xdefinition();
    if (definition == nullptr || preset == nullptr)
    {
        logError("XDSPCompilableComponent::XwritePresetData: Cannot obtain Module Definition. Preset build failed");
        return false;
    }

    const ParameterShape shape = xparameterShape();

    const OrvaneDSPType type = XgetDSPDeviceType();
    auto* older = type == OrvaneDSPType_Pellanor ? dynamic_cast<XDSPPellanorPreset*>(preset) : nullptr;
    auto* platform = type == OrvaneDSPType_Dravik ? dynamic_cast<XDSPDravikPreset*>(preset) : nullptr;
    const auto id = static_cast<std::uint16_t>(presetID);
    const XModulePreset* values = XgetPreset(presetID);
    XDSPOrvaneParameterID target;
    target.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    // The module ID and the definition name are the same for every parameter, so they are set once
    // ahead of the walk.
    target.XsetModulePermID(XgetComponentID());
    target.XsetModuleDefinitionName(definition->XgetDefinitionName());

    return xwalkParameters(*definition, shape, "XwritePresetData",
        [&](const XDSPParameterDefinition& parameter, unsigned char param, int, unsigned char channelByte, unsigned char auxByte) {
            if (! parameter.XsupportPresetSetting())
                return true;
            const auto moduleType = static_cast<unsigned char>(parameter.XgetModType());
            juce::var value;
            const bool present = values != nullptr && values->XgetValue(moduleType, channelByte, auxByte, param, value);
            // A Pellanor preset value is written without any parameter key, so its position is
            // what identifies it. A parameter absent from the preset gets a disabled entry instead
            // of being skipped, which would shift all values after it.
            if (older != nullptr)
                return present ? older->XwriteNextPresetValue(id, toInteger(value)) : older->XwriteNextDisabledPresetValue(id);
            // Dravik entries name their target, so an absent value can simply be left out. A
            // preset with no values for this block writes nothing and still counts as success.
            if (platform == nullptr || ! present)
                return true;
            target.XsetDSPModType(moduleType);
            target.XsetDSPChannelID(channelByte);
            target.XsetDSPAuxID(auxByte);
            target.XsetDSPParamID(param);
            target.XregenerateProxyKey();
            target.XupdateOrvaneControlString();
            return platform->XwriteNextPresetValue(id, target.XgetProtocolTargetString(), toInteger(value));
        });
}

bool XDSPCompilableComponent::Xwrite3rdPartyControlConfigData(XDSPOrvane3rdPartyControlConfig* image)
{
    // Tested before the pointers, so a block without such a configuration succeeds even when no
    // image is passed.
    if (! Xhas3rdPartyConfigDefined())
        return true;
    const auto* definition = xdefinition();
    auto* list = Xget3rdPartyControlList();
    if (definition == nullptr || list == nullptr || image == nullptr)
    {
        logError("XDSPCompilableComponent::Xwrite3rdPartyControlConfigData: Cannot obtain Module Definition. 3rd party control "
                 "config build failed");
        return false;
    }
    return list->XwriteConfigData(XgetComponentID(), image, definition);
}
