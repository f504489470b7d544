/*
 * Adds up module figures into per-core percentages and spreads the modules over the cores. The
 * constructor fixes the capacity, the IO reserve and the load factor, which the passes then only
 * read. XassignCores first runs XaccountWholeDevice for the average load and the total memory
 * need, then walks the compile order. In both passes each module goes through the limit check, the
 * working out of its needs and the registration in Groups, in that order, because each step relies
 * on what earlier modules left there. Results go back through the caller's vectors and figures.
 */
#include "compilable/XSchematicResource.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int C_kinds = XSchematicResourceModule::C_memoryKinds;
constexpr unsigned int C_bufferBytes = 64;
constexpr auto C_tooManyText = static_cast<XLiteralID>(356);
constexpr auto C_reduceTypeText = static_cast<XLiteralID>(357);
} // namespace

XSchematicResourceAccount::XSchematicResourceAccount(const XSchematicCapacity& capacity, int audioBuffers, int logicBuffers)
    : m_capacity(capacity), m_factor(XgetBaseLoadFactor(capacity.dspType))
{
    // The figures and the closed flags have C_maxCores entries, so a higher core count would index
    // past them.
    m_capacity.cores = std::min(m_capacity.cores, C_maxCores);
    // A known buffer count wins over the device maxima: 3 buffers reserve 192, while a count of 0
    // with maxima of 16 and 32 reserves 64 x 48 = 3072.
    m_reserve = audioBuffers >= 1 ? C_bufferBytes * static_cast<unsigned int>(audioBuffers)
                                  : C_bufferBytes * (capacity.maxAudioIO + capacity.maxNetworkAudioIO);

    // Each logic buffer adds 1, not 64. The test also keeps a negative count from wrapping round
    // in the cast.
    if (logicBuffers > 0)
        m_reserve += static_cast<unsigned int>(logicBuffers);
}

double XSchematicResourceAccount::XgetBaseLoadFactor(OrvaneDSPType type)
{
    // The factors are single-precision constants of the platform figures: as doubles they are
    // 0.12999999523162842 and 0.15000000596046448.
    if (type == OrvaneDSPType_Pellanor)
        return static_cast<double>(0.13f);
    if (type == OrvaneDSPType_Dravik)
        return static_cast<double>(0.15f);
    return 0.0;
}

// kind is an index from 0 to 6 and is not checked. Only kind 0 loses the reserve.
unsigned int XSchematicResourceAccount::XgetUsableCapacity(int kind) const
{
    const unsigned int capacity = m_capacity.memory[static_cast<size_t>(kind)];

    if (kind != 0)
        return capacity;

    // IO buffers beyond the whole of data memory A leave nothing for the modules; the
    // difference must not wrap round to a capacity of some four thousand million.
    return capacity > m_reserve ? capacity - m_reserve : 0u;
}

double XSchematicResourceAccount::XgetMemoryFigure(int kind, double used, unsigned int shares) const
{
    const unsigned int usable = XgetUsableCapacity(kind);

    // Handled apart because 0 / 0 would give a NaN, which compares false against every limit.
    if (usable == 0)
        return used > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;

    // The arithmetic is in doubles from the first step, so nothing is cut off: 300 used over 2
    // shares of 1000 usable gives 15.
    return used * 100.0 / shares / usable;
}

// Only reads the groups; xassignObjectPerCoreLimit enters the module afterwards. A MIPS group
// already entered costs 0.
void XSchematicResourceAccount::xobtainComponentResource(const XSchematicResourceModule& module, const Groups& groups,
                                                         unsigned int& mips, std::array<unsigned int, C_kinds>& needs)
{
    mips = module.mips;
    needs = module.memory;

    if (module.singleMIPs && module.mipsGroup != 0 && groups.mips.contains(module.mipsGroup))
        mips = 0;

    if (module.hasSharedDataMemory && module.dataMemoryGroup != 0)
    {
        const bool counted = groups.dataMemory.contains(module.dataMemoryGroup);

        // A shared figure replaces the module's own, and kinds without one keep their own. With
        // own needs of 100 and 40 and shared figures of 60 and 0, the first member needs 60 and
        // 40, the next one 0 and 40.
        for (int k = 0; k < C_kinds; ++k)
            if (module.sharedDataMemory[static_cast<size_t>(k)] != 0)
                needs[static_cast<size_t>(k)] = counted ? 0u : module.sharedDataMemory[static_cast<size_t>(k)];
    }
}

bool XSchematicResourceAccount::xcheckOverObjectPerCoreLimit(const XSchematicResourceModule& module, const Groups& groups)
{
    if (! module.limited || module.perCoreLimit == 0)
        return false;

    // A type not yet met on this core has no entry and so is not over its limit; only an entry
    // counted down to 0 is.
    const auto found = groups.limits.find(module.objectID);
    return found != groups.limits.end() && found->second == 0;
}

// Counts the remaining places of a type down. A limit of 3 leaves 2, 1 and 0; on the fourth module
// the check returns true, the caller clears the groups and the count starts again at 2.
void XSchematicResourceAccount::xassignObjectPerCoreLimit(const XSchematicResourceModule& module, Groups& groups)
{
    if (module.limited && module.perCoreLimit != 0)
    {
        const auto found = groups.limits.find(module.objectID);
        const unsigned int remaining = found != groups.limits.end() ? found->second : module.perCoreLimit;

        if (remaining != 0)
            groups.limits[module.objectID] = remaining - 1;
        else
        {
            XLogger::Xlog(XLOG_ERROR, "XSchematicContainer::xassignObjectPerCoreLimit: ***** Should not hit this case. Program error!");
            groups.limits[module.objectID] = module.perCoreLimit - 1;
        }
    }

    if (module.singleMIPs && module.mipsGroup != 0)
        groups.mips.addIfNotAlreadyThere(module.mipsGroup);

    if (module.dataMemoryGroup != 0 && module.hasSharedDataMemory && module.sharedDataMemory[0] != 0)
        groups.dataMemory.addIfNotAlreadyThere(module.dataMemoryGroup);
}

void XSchematicResourceAccount::XaccountWholeDevice(std::vector<XSchematicResourceModule>& modules, XSchematicFigures& figures,
                                                    unsigned int& total, std::array<unsigned int, C_kinds>& sums)
{
    const unsigned int cores = m_capacity.cores;
    const unsigned int capacity = m_capacity.mips;
    // The cast cuts off the fraction: 2 cores of 1000 with the single-precision 0.13 start at 259,
    // not 260.
    total = static_cast<unsigned int>(static_cast<double>(cores) * capacity * m_factor);
    sums.fill(0);
    Groups groups;

    for (auto& module : modules)
    {
        // A used-up limit is treated like the start of another core: all groups are forgotten, so
        // shared blocks are counted again from here on.
        if (xcheckOverObjectPerCoreLimit(module, groups))
            groups.clear();

        unsigned int mips = 0;
        std::array<unsigned int, C_kinds> needs {};
        xobtainComponentResource(module, groups, mips, needs);
        total += mips;

        for (int k = 0; k < C_kinds; ++k)
            sums[static_cast<size_t>(k)] += needs[static_cast<size_t>(k)];

        xassignObjectPerCoreLimit(module, groups);
        module.core = 0;
    }

    for (unsigned int c = 0; c < cores; ++c)
    {
        // Every core gets the same share: a total of 859 over 2 cores of 1000 gives 42.95 each. A
        // capacity of 0 is skipped to avoid the division and leaves the caller's figure alone.
        if (capacity != 0)
            figures.mips[c] = static_cast<double>(total) * 100.0 / cores / capacity;

        for (int k = 0; k < C_kinds; ++k)
            if (m_capacity.memory[static_cast<size_t>(k)] != 0)
                figures.memory[c][static_cast<size_t>(k)] = XgetMemoryFigure(k, sums[static_cast<size_t>(k)], cores);
    }
}

// Turns the load and memory of one core into percentages of that core alone, so no shares are
// passed on.
void XSchematicResourceAccount::xcloseCore(XSchematicFigures& figures, unsigned int core, unsigned int load,
                                           const std::array<unsigned int, C_kinds>& used) const
{
    if (core >= C_maxCores)
        return;

    if (m_capacity.mips != 0)
        figures.mips[core] = static_cast<double>(load) * 100.0 / m_capacity.mips;

    for (int k = 0; k < C_kinds; ++k)
        if (m_capacity.memory[static_cast<size_t>(k)] != 0)
            figures.memory[core][static_cast<size_t>(k)] = XgetMemoryFigure(k, used[static_cast<size_t>(k)]);
}

void XSchematicResourceAccount::XassignCores(std::vector<XSchematicResourceModule>& children,
                                             std::vector<XSchematicResourceModule>& modules, XSchematicFigures& figures,
                                             bool& error, juce::String& message)
{
    // The average and what is still to be placed come from every module counted once, in
    // child order: the compile sequence holds a feedback block twice.
    unsigned int total = 0;
    std::array<unsigned int, C_kinds> rest {};
    XaccountWholeDevice(children, figures, total, rest);

    const unsigned int capacity = m_capacity.mips;
    // Signed, so that a schematic without a core has no last core rather than one at 2^32 - 1.
    const int cores = static_cast<int>(m_capacity.cores);
    // Must be read before the loop below overwrites figures.mips[0]. The fraction is dropped:
    // 42.95 percent of 1000 becomes 429.
    const auto average = static_cast<unsigned int>(figures.mips[0] * capacity / 100.0);
    const auto base = static_cast<unsigned int>(capacity * m_factor);
    std::array<bool, C_maxCores> closed {};

    for (int c = 0; c < cores; ++c)
    {
        figures.mips[static_cast<size_t>(c)] = m_factor;
        figures.memory[static_cast<size_t>(c)].fill(0.0);
    }

    error = false;
    message.clear();

    int core = 0;
    unsigned short dynamicID = 0;
    unsigned int load = base;
    std::array<unsigned int, C_kinds> used {};
    Groups groups;

    const auto close = [&](int index, unsigned int coreLoad, const std::array<unsigned int, C_kinds>& coreUsed) {
        xcloseCore(figures, static_cast<unsigned int>(index), coreLoad, coreUsed);
        closed[static_cast<size_t>(index)] = true;
    };

    for (auto& module : modules)
    {
        bool next = false;

        if (xcheckOverObjectPerCoreLimit(module, groups))
        {
            next = true;
            groups.clear();

            // Raised when there is no core left to move to. With 2 cores and a limit of 4, the
            // ninth module of a type comes here at the earliest. The pass goes on, and a later
            // case replaces the message.
            if (core == cores - 1)
            {
                error = true;
                message = XLiteral::XgetString(C_tooManyText) + module.description + XLiteral::XgetString(C_reduceTypeText);
            }
        }

        unsigned int mips = 0;
        std::array<unsigned int, C_kinds> needs {};
        xobtainComponentResource(module, groups, mips, needs);

        if (! next)
        {
            // Past the average, a module that costs MIPS prefers the next core. With an average of
            // 429 and a load of 450, even one of 20 moves if the memory test agrees.
            if (mips != 0 && load > average)
            {
                // Move on only when what is still to be placed fits, with a tenth to spare, into
                // the cores that remain.
                next = true;
                // The rest still includes this module. With one core left and 600 usable, a rest
                // of 500 passes as 550, while 560 becomes 616 and keeps the module here.
                for (int k = 0; k < C_kinds; ++k)
                    if (rest[static_cast<size_t>(k)] * 1.1 > static_cast<double>(XgetUsableCapacity(k)) * (cores - core - 1))
                    {
                        next = false;
                        break;
                    }
            }
            else
                next = capacity > average && mips + load > capacity && core < cores;
        }

        // Memory can force the move even when the test above decided to stay. Reaching the usable
        // capacity exactly already counts as full.
        for (int k = 0; k < C_kinds && ! next; ++k)
            if (m_capacity.memory[static_cast<size_t>(k)] != 0)
                next = used[static_cast<size_t>(k)] + needs[static_cast<size_t>(k)] >= XgetUsableCapacity(k);

        // An output module moves on without any shortage, whereas a feedback module stays on the
        // current core even when next is set. On the last core everything stays.
        if ((module.output || next) && ! module.feedback && core < cores - 1)
        {
            // Closed before this module is added, so its load belongs only to the new core.
            close(core, load, used);
            ++core;
            // The IDs restart with the core: the first module on core 1 gets 4096, the following
            // one 4097.
            dynamicID = static_cast<unsigned short>(core * C_coreIDStride);
            load = base + mips;
            used = needs;

            for (int k = 0; k < C_kinds; ++k)
                rest[static_cast<size_t>(k)] -= needs[static_cast<size_t>(k)];

            groups.clear();

            while (module.output && core != cores - 1)
            {
                close(core, base, {});
                ++core;
                dynamicID = static_cast<unsigned short>(core * C_coreIDStride);
            }
        }
        else
        {
            load += mips;

            for (int k = 0; k < C_kinds; ++k)
            {
                used[static_cast<size_t>(k)] += needs[static_cast<size_t>(k)];
                rest[static_cast<size_t>(k)] -= needs[static_cast<size_t>(k)];
            }
        }

        // Entered after the move, so that the module counts against the core it was placed on.
        xassignObjectPerCoreLimit(module, groups);
        module.core = static_cast<unsigned int>(core);
        module.dynamicID = dynamicID++;
    }

    // The loop closes a core only when leaving it, so the last one used is closed here. Without
    // modules, core 0 still gets its base load; with no cores at all, nothing is closed.
    if (core < cores && ! closed[static_cast<size_t>(core)])
        close(core, load, used);
}
