#pragma once
// The resource accounting of a DSP schematic: how the figures of its modules add up to the
// per-core MIPS and memory percentages, and how a compile spreads the modules over the cores
// and numbers them (core c takes the dynamic IDs c x 4096 + 0, 1, 2, ... in compile order).
//
// The schematic hands each module in as an XSchematicResourceModule (its figures as the module
// worked them out, its sharing groups and per-core limit), runs a pass and writes the core
// numbers and dynamic IDs back to the modules. The passes know nothing of modules otherwise,
// so that the arithmetic stands on its own.
//
// Modules that share one block of processing (a MIPS group) or of data memory (a data-memory
// group) count it once per core; a type with a per-core object limit moves on to the next core
// once the limit is used up. All counting is in unsigned 32-bit integers, the percentages in
// double precision.
#include "model/OrvaneObjectID.h"

#include "parameter/OrvaneParameterTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <unordered_map>
#include <vector>

/** One module as the accounting sees it. */
struct XSchematicResourceModule
{
    static constexpr int C_memoryKinds = 7;

    unsigned int mips = 0;
    std::array<unsigned int, C_memoryKinds> memory {};
    /** Processing shared within the MIPS group (0: no group). */
    bool singleMIPs = false;
    int mipsGroup = 0;
    /** A shared data-memory block and its group (0: no group). */
    bool hasSharedDataMemory = false;
    std::array<unsigned int, C_memoryKinds> sharedDataMemory {};
    int dataMemoryGroup = 0;
    /** A per-core object limit of the type (0: none). */
    bool limited = false;
    unsigned int perCoreLimit = 0;
    OrvaneObjectID objectID = C_noObjectID;
    bool output = false;
    bool feedback = false;
    /** The definition's description, for the text of a used-up limit. */
    juce::String description;

    // Set by the passes.
    unsigned int core = 0;
    unsigned short dynamicID = 0;
};

/** The platform a schematic accounts against. */
struct XSchematicCapacity
{
    OrvaneDSPType dspType = OrvaneDSPType_Pellanor;
    /** Cores accounted: the schematic's core count, at most two. */
    unsigned int cores = 1;
    /** Capacity of one core. */
    unsigned int mips = 0;
    std::array<unsigned int, XSchematicResourceModule::C_memoryKinds> memory {};
    unsigned int maxAudioIO = 0;
    unsigned int maxNetworkAudioIO = 0;
};

/** The per-core figures, in percent of one core's capacity. */
struct XSchematicFigures
{
    std::array<double, 2> mips {};
    std::array<std::array<double, XSchematicResourceModule::C_memoryKinds>, 2> memory {};
};

class XSchematicResourceAccount
{
public:
    static constexpr unsigned int C_maxCores = 2;
    static constexpr unsigned short C_coreIDStride = 4096;

    explicit XSchematicResourceAccount(const XSchematicCapacity& capacity, int audioBuffers, int logicBuffers);

    /** The base load factor of the platform: 0.13 for the older, 0.15 for the current one
        (single-precision constants), 0 for others. */
    static double XgetBaseLoadFactor(OrvaneDSPType type);
    /** The part of data memory A the IO buffers take. */
    unsigned int XgetReserve() const { return m_reserve; }
    /** What the modules may use of a memory kind: data memory A less the reserve, the others
        whole. A reserve that swallows data memory A leaves nothing usable (0), never a
        wrapped-around number. */
    unsigned int XgetUsableCapacity(int kind) const;
    /** Percentage of a memory kind: used x 100 / shares / usable. With nothing usable, any use
        at all is over every limit (infinite) and none is 0. */
    double XgetMemoryFigure(int kind, double used, unsigned int shares = 1) const;

    /** The whole-device figures: every module counted on one core after another, both cores
        given the same share. Sets every module's core to 0; the figures of core c are set only
        where the capacity is not 0. total and sums receive the whole-device needs. */
    void XaccountWholeDevice(std::vector<XSchematicResourceModule>& modules, XSchematicFigures& figures,
                             unsigned int& total, std::array<unsigned int, XSchematicResourceModule::C_memoryKinds>& sums);
    /** The per-core assignment of a compile: first the whole-device pass over the children
        (each module once, in child order), which gives the average load per core and the
        memory still to be placed; then the modules in compile order (a feedback block twice)
        are spread over the cores. Every figure is recomputed (a core that takes nothing keeps
        the bare load factor as its MIPS figure when the capacity is 0). error is set, with
        message, when a limited type is still used up on the last core; the module is placed
        there all the same. children and modules may be the same vector. */
    void XassignCores(std::vector<XSchematicResourceModule>& children, std::vector<XSchematicResourceModule>& modules,
                      XSchematicFigures& figures, bool& error, juce::String& message);

private:
    struct Groups
    {
        juce::Array<int> mips;
        juce::Array<int> dataMemory;
        std::unordered_map<OrvaneObjectID, unsigned int> limits;
        void clear()
        {
            mips.clearQuick();
            dataMemory.clearQuick();
            limits.clear();
        }
    };

    /** One module's needs as they count against the groups of the current core. */
    static void xobtainComponentResource(const XSchematicResourceModule& module, const Groups& groups, unsigned int& mips,
                                         std::array<unsigned int, XSchematicResourceModule::C_memoryKinds>& needs);
    static bool xcheckOverObjectPerCoreLimit(const XSchematicResourceModule& module, const Groups& groups);
    static void xassignObjectPerCoreLimit(const XSchematicResourceModule& module, Groups& groups);
    /** Closes a core with its load and memory use. */
    void xcloseCore(XSchematicFigures& figures, unsigned int core, unsigned int load,
                    const std::array<unsigned int, XSchematicResourceModule::C_memoryKinds>& used) const;

    XSchematicCapacity m_capacity;
    unsigned int m_reserve = 0;
    double m_factor = 0.0;
};
