// The DSP schematic compiler: orders the modules by hop level, gives them IO buffers, spreads
// them over the DSP cores, checks the design against the device and drives the module writers
// into the netlist, preset and third-party images. The validation of a schematic runs the same
// steps up to the core assignment.
#include "compilable/XSchematicContainer.h"

#include "compilable/XDSPCompilableComponent.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "identity/XIOBufferID.h"
#include "image/XDSPDravikNetlist.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <vector>

namespace
{
// These IDs select the texts shown to the user, fetched through text(). The log lines are written
// out separately where the errors occur.
constexpr auto C_tooLargeText = static_cast<XLiteralID>(64);
constexpr auto C_parameterCountText = static_cast<XLiteralID>(65);
constexpr auto C_meterCountText = static_cast<XLiteralID>(66);
constexpr auto C_internalErrorText = static_cast<XLiteralID>(71);
constexpr auto C_presetErrorText = static_cast<XLiteralID>(94);
constexpr auto C_configErrorText = static_cast<XLiteralID>(157);
constexpr auto C_reachedMaximumText = static_cast<XLiteralID>(164);
constexpr auto C_mipsOverText = static_cast<XLiteralID>(264);
constexpr auto C_mipsProceedText = static_cast<XLiteralID>(265);
constexpr auto C_memoryOverText = static_cast<XLiteralID>(266);
constexpr auto C_exceedLimitText = static_cast<XLiteralID>(267);
constexpr auto C_mipsCannotLoadText = static_cast<XLiteralID>(268);
constexpr auto C_pinCountText = static_cast<XLiteralID>(399);
constexpr auto C_phantomText = static_cast<XLiteralID>(495);
// Tested for each core after the modules have been written; exactly 1536 pins still pass.
constexpr unsigned int C_pinsPerCore = 1536;

juce::String text(XLiteralID id)
{
    return XLiteral::XgetString(id);
}

void logError(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, line);
}

/** The netlist limits of a DSP type. */
struct XNetlistLimits
{
    // The parameter and meter limits may be reached but not passed, so the highest allowed count
    // is the limit itself.
    std::uint32_t parameters;
    std::uint32_t meters;
    // Unlike the two counts above, this one fails when it is reached: a module writer that returns
    // exactly this value ends the compile.
    std::uint32_t overflow;
    // Subtracted from a buffer number to turn it into a count. With base 4096, number 4100 means
    // 4100 - 4096 + 1 = 5 buffers.
    unsigned short bufferBase;
};

// The last set is for a type that is neither of the two. XcompileSchematic does not get that far
// with such a type, as xstartCompileRun refuses it.
XNetlistLimits limitsFor(OrvaneDSPType type)
{
    if (type == OrvaneDSPType_Pellanor)
        return { 4094, 1024, 4092, 0 };
    if (type == OrvaneDSPType_Dravik)
        return { 16384, 2048, 8188, 4096 };
    return { 4094, 2048, 4092, 0 };
}

// The limit is a percentage of one core. Figures above 100 but within the limit are not refused at
// once; they lead to the question in xpreCompileSchematic.
double mipsLimitFor(OrvaneDSPType type)
{
    if (type == OrvaneDSPType_Pellanor)
        return 120.0;
    if (type == OrvaneDSPType_Dravik)
        return XSystemSetting::XgetInstance()->m_superUser ? 300.0 : 130.0;
    return 100.0;
}

/** The modules sorted by component ID, for the writers that go by it. */
juce::Array<XDSPCompilableComponent*> sortedByComponentID(const juce::Array<XDSPCompilableComponent*>& sequence)
{
    // Sorting works on a copy, because the netlist still needs the hop order of the sequence. The
    // stable sort keeps modules with equal IDs in that order.
    juce::Array<XDSPCompilableComponent*> sorted(sequence);
    std::stable_sort(sorted.begin(), sorted.end(), [](XDSPCompilableComponent* a, XDSPCompilableComponent* b) {
        return a->XgetComponentID() < b->XgetComponentID();
    });
    return sorted;
}
} // namespace

/** The IO-buffer allocators of one compile, with the process-wide compile environment that
    hands them to the modules: made for the DSP type, held until the compile ends. */
struct XSchematicContainer::XCompileRun
{
    // The environment gets plain pointers to both allocators. It is declared after them and so is
    // destroyed before them; moving it up would leave it pointing at deleted allocators.
    std::unique_ptr<XUniqueAudioIOBufferID> audio;
    std::unique_ptr<XUniqueLogicIOBufferID> logic;
    std::unique_ptr<XCompilableComponent::XCompileEnvironment> environment;
    // Next free buffer numbers. start sets them from the allocators, and placing the modules
    // raises them.
    unsigned short nextAudio = 0;
    unsigned short nextLogic = 0;
    // Filled by the remapping passes of a multi-core design and then read by the netlist writers.
    XIOBufferMap audioMap { 101 };
    XIOBufferMap logicMap { 101 };
    // What the pre-compile leaves.
    juce::Array<XDSPCompilableComponent*> sequence;
    unsigned short moduleCount = 0;
    unsigned short pinCount = 0;
    // End of the block of buffers that cross between cores. On a single core it simply equals the
    // next free number.
    unsigned short lastInterCoreAudio = 0;
    unsigned short lastInterCoreLogic = 0;
    bool multiCore = false;

    /** False for a DSP type without allocators. */
    bool start(const XSchematicDevice& device, OrvaneDSPType type, bool seedMaps)
    {
        // Here the reserved ranges follow the device's own IO counts, while the other platform
        // starts from a fixed number.
        if (type == OrvaneDSPType_Pellanor)
        {
            audio = std::make_unique<XUniquePellanorAudioIOBufferID>(device.XgetDeviceMaxAudioIO(), device.XgetDeviceMaxNetworkAudioIO(),
                                                                     device.XgetDeviceMaxReservedIO());
            logic = std::make_unique<XUniquePellanorLogicIOBufferID>(device.XgetDeviceMaxLogicIO(), device.XgetDeviceMaxControlIO(),
                                                                     device.XgetDeviceMaxTriggerIO(), 0);
        }
        else if (type == OrvaneDSPType_Dravik)
        {
            // The same 4096 is the bufferBase in limitsFor and underlies the 4095 in the buffer
            // counts of xpreCompileSchematic. These values have to change together.
            audio = std::make_unique<XUniqueDravikAudioIOBufferID>(4096);
            logic = std::make_unique<XUniqueDravikLogicIOBufferID>(4096);
        }
        else
            return false;

        // A second compile, on any thread, waits here until the first one lets the shared
        // allocators go.
        environment = std::make_unique<XCompilableComponent::XCompileEnvironment>(audio.get(), logic.get());
        // Numbering goes on one above the largest number the allocator reports, so that module
        // buffers stay clear of the reserved ones.
        nextAudio = static_cast<unsigned short>(audio->XgetLargestIOBufferID() + 1);
        nextLogic = static_cast<unsigned short>(logic->XgetLargestIOBufferID() + 1);

        // Mapping an empty pin to itself makes a lookup return the same number. Maps of the other
        // platform, and those of a validation, start out empty.
        if (seedMaps && type == OrvaneDSPType_Dravik)
        {
            for (const unsigned short pin : { audio->XgetEmptyInputPinID(), audio->XgetEmptyOutputPinID() })
                audioMap.set(pin, pin);
            for (const unsigned short pin : { logic->XgetEmptyInputPinID(), logic->XgetEmptyOutputPinID() })
                logicMap.set(pin, pin);
        }

        return true;
    }
};

bool XSchematicContainer::xstartCompileRun(XSchematicDevice& device, XCompileRun& run, bool seedMaps, const char* method,
                                           OrvaneResultStatus& status, juce::String& message)
{
    // A refused type stops before any module is touched; the caller gets an error status and a
    // message with a code.
    if (! run.start(device, m_dspType, seedMaps))
    {
        // Only the two platforms have IO-buffer ranges: anything else cannot be compiled.
        logError(juce::String("XSchematicContainer::") + method + ": No IO buffers for DSP type " + juce::String(m_dspType));
        message << text(C_internalErrorText) << "SCH0003" << "\n";
        status = OrvaneResultStatus_Error;
        return false;
    }

    // The card offsets have to be set before xpreCompileSchematic, which initialises and compiles
    // the modules.
    xupdatePhysicalIOCardIOBufferPosition(device.XgetDeviceMaxAudioIO(), device.XgetDeviceMaxNetworkAudioIO(),
                                          device.XgetDeviceMaxLogicIO(), device.XgetDeviceMaxControlIO(),
                                          device.XgetDeviceMaxTriggerIO());
    return true;
}

bool XSchematicContainer::XcompileSchematic(XSchematicDevice* device, XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                            XDSPOrvane3rdPartyControlConfig* config, OrvaneResultStatus& status,
                                            juce::String& message)
{
    // Only the device and the netlist are required here. The preset and config pointers are handed
    // on to the module writers as they are, null included.
    if (device == nullptr || netlist == nullptr)
    {
        logError("XSchematicContainer::XcompileSchematic: Null device or netlist passed in. Abort!");
        message << text(C_internalErrorText) << "SCH0003" << "\n";
        status = OrvaneResultStatus_Error;
        return false;
    }

    // After a failure the images are left as the failure found them, partial data included:
    // the callers take them only on success.
    return xcompile(*device, *netlist, preset, config, status, message);
}

bool XSchematicContainer::xrunPreCompile(XSchematicDevice& device, XCompileRun& run, bool checkLimits, const char* method,
                                         OrvaneResultStatus& status, juce::String& message)
{
    // One flag decides both whether the maps are seeded and whether the limits are tested. The &&
    // keeps the pre-compile from running without allocators.
    return xstartCompileRun(device, run, checkLimits, method, status, message)
           && xpreCompileSchematic(&device, run.sequence, run.moduleCount, run.pinCount, run.nextAudio, run.nextLogic,
                                   run.lastInterCoreAudio, run.lastInterCoreLogic, run.multiCore, run.audioMap, run.logicMap,
                                   checkLimits, status, message);
}

bool XSchematicContainer::xcompile(XSchematicDevice& device, XDSPOrvaneNetlist& netlist, XDSPOrvanePreset* preset,
                                   XDSPOrvane3rdPartyControlConfig* config, OrvaneResultStatus& status, juce::String& message)
{
    // The maps of a compile start with the empty pins, which keep their numbers.
    XCompileRun run;

    // The run is a local object, so the shared allocators stay held through all the writers below
    // and are let go on every return path.
    if (! xrunPreCompile(device, run, true, "XcompileSchematic", status, message))
        return false;

    // The module data of the netlist follow the sequence, while parameters, presets and config
    // follow the component IDs.
    const auto sorted = sortedByComponentID(run.sequence);

    // The stages run in this order and the first failure skips the rest. Status and message then
    // come from the stage that failed.
    if (! xgenerateSchematicNetlist(&device, run.sequence, sorted, &netlist, m_cores, run.nextAudio, run.nextLogic,
                                    run.lastInterCoreAudio, run.lastInterCoreLogic, run.multiCore, run.audioMap, run.logicMap,
                                    status, message)
        || ! xgeneratePresetData(&device, sorted, preset, status, message)
        || ! xgenerate3rdPartyConfigData(&device, sorted, config, status, message))
        return false;

    // The size is settled before the hash is made, and both come after the last writer. Anything
    // written to the netlist later would not be covered by them.
    netlist.XupdateNetlistSize();
    netlist.XgenerateHash();

    if (XSystemSetting::XgetInstance()->m_logDSPDebug)
    {
        // The core count is capped at C_maxCores, the length of the per-core arrays.
        for (unsigned int core = 0; core < std::min(m_cores, C_maxCores); ++core)
            netlist.XdumpDebug(core);
        netlist.XdumpParamSection();
    }

    return true;
}

bool XSchematicContainer::xpreCompileSchematic(XSchematicDevice* device, juce::Array<XDSPCompilableComponent*>& sequence,
                                               unsigned short& moduleCount, unsigned short& pinCount, unsigned short& nextAudio,
                                               unsigned short& nextLogic, unsigned short& lastInterCoreAudio,
                                               unsigned short& lastInterCoreLogic, bool& multiCore, XIOBufferMap& audioMap,
                                               XIOBufferMap& logicMap, bool checkLimits, OrvaneResultStatus& status,
                                               juce::String& message)
{
    if (device == nullptr)
    {
        logError("XSchematicContainer::xpreCompileSchematic: Null device passed in. Abort!");
        message << text(C_internalErrorText) << "SCH0001" << "\n";
        status = OrvaneResultStatus_Error;
        return false;
    }

    // Chosen once for the whole check; it is compared with the busiest core, not with a sum over
    // the cores.
    const double mipsLimit = mipsLimitFor(m_dspType);
    // The starting numbers are kept because a multi-core design is numbered a second time from
    // here, after the first numbering has moved the counters on.
    const unsigned short startAudio = nextAudio;
    const unsigned short startLogic = nextLogic;
    const auto modules = xdspCompilableChildren();
    moduleCount = 0;
    pinCount = 0;

    // Each module adds itself to the counts. All of them must be counted before the next steps,
    // which use moduleCount as the highest hop level.
    for (auto* module : modules)
        module->XcompileInitialization(moduleCount, pinCount);

    // Compilation is started only at the modules that wait for no input.
    for (auto* module : modules)
        if (module->XisSource() || module->XhasNoInputConnection())
            module->XcompileObject();

    // This must follow the compile step, whose hop counts it replaces. It passes moduleCount, the
    // last level that is visited, so that these modules come after those they depend on.
    for (auto* module : modules)
        if (module->XisFeedback() || module->XisOutput())
            module->XoverwriteComponentOutputHopCount(moduleCount);

    // Level by level, each level in child order. The modules are grouped by level once, so a
    // deep schematic is not walked once per level.
    std::vector<juce::Array<XDSPCompilableComponent*>> levels(static_cast<size_t>(moduleCount) + 1);

    // With 5 modules, a feedback block at hop 5 is entered in levels 1 and 5, while one already at
    // hop 1 is entered once. A hop count outside 1 to moduleCount is entered nowhere by this test,
    // and the sequence check below catches the gap.
    for (auto* module : modules)
    {
        const int hops = module->XgetComponentOutputHopCount();
        // A feedback block takes its place twice: its source half at the first level, its
        // sink half at its own.
        if (module->XisFeedback() && hops != 1 && moduleCount >= 1)
            levels[1].add(module);
        if (hops >= 1 && hops <= moduleCount)
            levels[static_cast<size_t>(hops)].add(module);
    }

    // Raised by XfillInSequenceArray as modules take their place. Once it reaches moduleCount, the
    // remaining levels are not visited.
    int placed = 0;

    for (int level = 1; level <= moduleCount && placed < moduleCount; ++level)
        for (auto* module : levels[static_cast<size_t>(level)])
            module->XfillInSequenceArray(level, sequence, placed, nextAudio, nextLogic);

    // The counters must not end below the device's own IO range. With 64 audio and 32 network
    // channels the floor is 97, even if the modules used fewer buffers.
    const auto audioFloor = static_cast<unsigned short>(device->XgetDeviceMaxAudioIO() + device->XgetDeviceMaxNetworkAudioIO() + 1);
    const auto logicFloor = static_cast<unsigned short>(device->XgetDeviceMaxLogicIO() + device->XgetDeviceMaxControlIO()
                                                        + device->XgetDeviceMaxTriggerIO() + 1);
    nextAudio = std::max(nextAudio, audioFloor);
    nextLogic = std::max(nextLogic, logicFloor);

    // Both the counter and the array have to agree with the module count, or a module was missed
    // or placed too often. A schematic without modules passes, as all three are 0.
    if (placed != moduleCount || sequence.size() != moduleCount)
    {
        logError("XSchematicContainer::xpreCompileSchematic: Invalid Sequence!");
        message << text(C_internalErrorText) << "SCH0002" << "\n";
        status = OrvaneResultStatus_Error;
        return false;
    }

    xsetSystemModuleDynamicIDs();

    // Both branches count from the platform's first buffer number to the next free one, inclusive:
    // 100 gives 101 where numbering starts at 0, and 4196 gives 101 where it starts at 4096.
    if (m_dspType == OrvaneDSPType_Pellanor)
    {
        m_audioIOBuffers = nextAudio + 1;
        m_logicIOBuffers = nextLogic + 1;
    }
    else
    {
        m_audioIOBuffers = nextAudio - 4095;
        m_logicIOBuffers = nextLogic - 4095;
    }

    bool coreError = false;
    // Marked out of date so that the core assignment is worked out again with the buffer counts
    // just found.
    m_resourceOutOfDate = true;
    // An error found here is only remembered in coreError. The limit checks come first, so their
    // more specific messages take precedence.
    xreGenerateSchematicMultiCoreResource(true, m_audioIOBuffers, m_logicIOBuffers, sequence, coreError, message);

    multiCore = false;
    // These values stand for a single-core design; the branch below replaces them when there is
    // more than one core.
    lastInterCoreAudio = nextAudio;
    lastInterCoreLogic = nextLogic;
    const unsigned int cores = std::min(m_cores, C_maxCores);

    // Buffers are renumbered in two full passes, first those that cross between cores, then all
    // others. That gives the crossing ones a single unbroken block at the start, so the passes
    // cannot be merged into one loop.
    if (m_cores > 1)
    {
        multiCore = true;
        unsigned short runningAudio = startAudio;
        unsigned short runningLogic = startLogic;

        for (auto* module : sequence)
            module->XreMapInterCoreIOBuffers(audioMap, runningAudio, logicMap, runningLogic);

        // If the first pass runs from 4100 to 4110, the last crossing buffer is 4109 and the MIPS
        // charge below counts 4109 - 4100 + 1 = 10 of them. Without any crossing buffer this is
        // one below the start, and the charge is 0. It must be read before the second pass moves
        // the counter on.
        lastInterCoreAudio = static_cast<unsigned short>(runningAudio - 1);
        lastInterCoreLogic = static_cast<unsigned short>(runningLogic - 1);

        for (auto* module : sequence)
            module->XreMapOtherIOBuffers(audioMap, runningAudio, logicMap, runningLogic);

        // Every buffer that crosses to the other core costs both cores its transfer. A device
        // without a MIPS capacity gets no MIPS figure, as the per-core assignment computes none:
        // dividing by it would make both figures infinite and fail every design.
        if (m_mipsCapacity != 0)
            for (unsigned int core = 0; core < cores; ++core)
                m_figures.mips[core] += (static_cast<double>(lastInterCoreAudio) - startAudio + 1.0) * 300.0 / m_mipsCapacity * 100.0;
    }

    // Each core has to fit by itself, so the largest figure of any core is tested for MIPS and for
    // each kind of memory.
    double largestMIPS = 0.0;
    std::array<double, C_memoryKinds> largestMemory {};

    for (unsigned int core = 0; core < cores; ++core)
    {
        largestMIPS = std::max(largestMIPS, m_figures.mips[core]);
        for (int k = 0; k < C_memoryKinds; ++k)
            largestMemory[static_cast<size_t>(k)] = std::max(largestMemory[static_cast<size_t>(k)], m_figures.memory[core][static_cast<size_t>(k)]);
    }

    // A validation works out the same figures but is not refused over them.
    if (checkLimits)
    {
        // Only a figure above the limit is refused; with a limit of 130, exactly 130 goes on to
        // the question below.
        if (largestMIPS > mipsLimit)
        {
            xshowWarningMessage(text(C_mipsOverText) + juce::String(largestMIPS) + "%\n\n" + text(C_mipsCannotLoadText));
            status = OrvaneResultStatus_Error;
            // The message is replaced here, not extended, so earlier text in it is lost. The
            // figures themselves go into the warning.
            message = text(C_exceedLimitText);
            return false;
        }

        // The question is the user's; this system answers no, so such a design stops here.
        if (largestMIPS > 100.0 && ! xshowYesNoMessage(text(C_mipsProceedText)))
        {
            status = OrvaneResultStatus_Error;
            message = text(C_exceedLimitText);
            return false;
        }

        // Memory has no margin like that of MIPS: anything above 100 percent on any core is
        // refused.
        if (std::any_of(largestMemory.begin(), largestMemory.end(), [](double figure) { return figure > 100.0; }))
        {
            // The names must stand in the same order as the memory kinds in m_figures. Each name
            // after the first begins with the percent sign of the figure before it, as in "Data
            // Mem A 101.5% : Data Mem B 20", and the last sign is added after the loop.
            static const char* const names[C_memoryKinds] = { "Data Mem A ", "% : Data Mem B ", "% : Program Mem A ", "% : Program Mem B ",
                                                              "% : Instruction Mem A ", "% : Instruction Mem B ", "% : External Mem " };
            juce::String warning = text(C_memoryOverText);
            for (int k = 0; k < C_memoryKinds; ++k)
                warning << names[k] << juce::String(largestMemory[static_cast<size_t>(k)]);
            xshowWarningMessage(warning + "%\n\n" + text(C_mipsCannotLoadText));
            status = OrvaneResultStatus_Error;
            message = text(C_exceedLimitText);
            return false;
        }
    }

    // Tested in a validation as well. No text is added here, because the core assignment was given
    // the message to fill.
    if (coreError)
    {
        status = OrvaneResultStatus_Error;
        return false;
    }

    // The value -1 stands for a device without a phantom budget, to tell it from a device that
    // uses 0 percent.
    m_phantomFigure = -1.0;
    const int inUse = XcheckNumberOfLimitedPowerDSPParameter();
    const std::uint16_t budget = device->XgetDeviceMaxPhantom();

    // The test also keeps the division below from a zero budget.
    if (budget > 0)
    {
        // With 6 in use and a budget of 4 the figure is 150, which gives a warning.
        m_phantomFigure = inUse * 100.0 / budget;

        if (m_phantomFigure > 100.0)
        {
            // Going over this budget does not stop the compile: the status becomes a warning while
            // the method still returns true. Callers have to look at both.
            status = OrvaneResultStatus_Warning;
            xshowWarningMessage("Device " + device->XgetDeviceDisplayName() + "\n" + text(C_phantomText));
        }
    }

    return true;
}

void XSchematicContainer::xsetSystemModuleDynamicIDs()
{
    // Selects the ID set of the platform. A 0 in the table means that the module gets no ID there,
    // which is the case for the second system module on this platform.
    const bool older = m_dspType == OrvaneDSPType_Pellanor;
    const std::pair<XDSPCompilableComponent*, unsigned short> ids[] = { { m_hardwareModule.get(), older ? 513 : 1025 },
                                                                        { m_systemModule.get(), older ? 511 : 1023 },
                                                                        { m_systemModuleCore2.get(), older ? 0 : 5119 },
                                                                        { m_cpuModule.get(), older ? 514 : 1026 } };

    // Both tests are needed: a module may be absent from the schematic, and an ID of 0 must not be
    // assigned.
    for (const auto& id : ids)
        if (id.first != nullptr && id.second != 0)
            id.first->XsetComponentDynamicModuleID(id.second);
}

// One fixed order, CPU, hardware, system, then second system module, with absent ones left out.
// The parameter, preset and config writers all use it, so a change of order affects all three
// outputs.
juce::Array<XDSPCompilableComponent*> XSchematicContainer::xsystemModulesInWriteOrder() const
{
    juce::Array<XDSPCompilableComponent*> modules;

    for (auto* module : { m_cpuModule.get(), m_hardwareModule.get(), m_systemModule.get(), m_systemModuleCore2.get() })
        if (module != nullptr)
            modules.add(module);

    return modules;
}

// Writes the module data in hop order, then the parameters of the system modules, the action
// triggers and the sorted modules, and last the headers. The headers need the counts that the
// earlier steps collect.
bool XSchematicContainer::xgenerateSchematicNetlist(XSchematicDevice*, const juce::Array<XDSPCompilableComponent*>& sequence,
                                                    const juce::Array<XDSPCompilableComponent*>& sorted, XDSPOrvaneNetlist* netlist,
                                                    unsigned int cores, unsigned short nextAudio, unsigned short nextLogic,
                                                    unsigned short lastInterCoreAudio, unsigned short, bool multiCore,
                                                    XIOBufferMap& audioMap, XIOBufferMap& logicMap, OrvaneResultStatus& status,
                                                    juce::String& message)
{
    const XNetlistLimits limits = limitsFor(m_dspType);
    // Modules and pins are counted for each core separately, while parameters and meters are
    // running totals over the whole design.
    unsigned short coreModules[C_maxCores] = {};
    unsigned short corePins[C_maxCores] = {};
    std::uint32_t parameters = 0;
    std::uint32_t meters = 0;

    // Logs one text, adds another for the user and returns false, so that a caller can leave with
    // a single return statement.
    const auto fail = [&](const juce::String& line, const juce::String& userText) {
        logError("XSchematicContainer::xgenerateSchematicNetlist: " + line);
        message << userText;
        status = OrvaneResultStatus_Error;
        return false;
    };

    for (auto* module : sequence)
    {
        // The per-core counts are brought up to date here because the pin check and the headers
        // below depend on them.
        module->XupdateModuleCountAndIOPin(coreModules, corePins);

        if (module->XwriteNetlistData(netlist, multiCore, audioMap, logicMap) >= limits.overflow)
            return fail("Netlist overflow", text(C_tooLargeText) + "\n");
    }

    // A parameter writer reports only that it failed, so the cause is read from the totals: too
    // many parameters first, then too many meters. If neither is over its limit, the given code
    // goes into an internal error message.
    const auto parameterFailure = [&](const char* code) {
        if (parameters > limits.parameters)
            return fail("Parameter count exceed system limit. Count is:" + juce::String(parameters),
                        text(C_parameterCountText) + juce::String(parameters) + "\n" + text(C_reachedMaximumText)
                            + juce::String(limits.parameters) + "\n");
        if (meters > limits.meters)
            return fail("Meter count exceed system limit. Count is:" + juce::String(meters),
                        text(C_meterCountText) + juce::String(meters) + "\n" + text(C_reachedMaximumText)
                            + juce::String(limits.meters) + "\n");
        return fail("Unknown compile error!", text(C_internalErrorText) + code + "\n");
    };

    // The system modules are written before all others and count towards the same totals.
    for (auto* module : xsystemModulesInWriteOrder())
        if (! module->XwriteNetlistParam(parameters, meters, netlist))
            return parameterFailure("SCH0005");

    // Applies to one platform, and there only if the CPU module is of the trigger class; otherwise
    // the step is skipped without an error.
    if (m_dspType == OrvaneDSPType_Dravik)
        if (auto* trigger = dynamic_cast<XDSPActionTriggerCompilableComponent*>(m_cpuModule.get()))
            if (! trigger->XwriteActionTriggerParam(netlist))
                return fail("error generating action trigger parameter!", text(C_internalErrorText) + "SCH0008\n");

    // The totals go on from the system modules, so a design can reach the limit here although its
    // own modules alone would fit.
    for (auto* module : sorted)
        if (! module->XwriteNetlistParam(parameters, meters, netlist))
            return parameterFailure("SCH0006");

    const unsigned int used = std::min(cores, C_maxCores);

    // All cores are checked before the first header is written.
    for (unsigned int core = 0; core < used; ++core)
        if (corePins[core] > C_pinsPerCore)
            return fail("Maximum # of IO pin has reached per core limit!", text(C_pinCountText) + juce::String(corePins[core]) + "\n"
                                                                                + text(C_reachedMaximumText) + juce::String(C_pinsPerCore) + "\n");

    for (unsigned int core = 0; core < used; ++core)
    {
        netlist->XsetHeaderNumOfModule(core, coreModules[core]);
        // The buffer counts are the same for every core, while module and pin counts are its own.
        // With base 4096, a next number of 4196 is written as 101, the same figure as
        // m_audioIOBuffers.
        netlist->XsetHeaderNumOfAudioIOBuffer(core, static_cast<std::uint16_t>(nextAudio - limits.bufferBase + 1));
        netlist->XsetHeaderNumOfLogicIOBuffer(core, static_cast<std::uint16_t>(nextLogic - limits.bufferBase + 1));
        netlist->XsetHeaderNumOfIOPin(core, corePins[core]);
        netlist->XsetHeaderNumOfEQ(core, 0);
        netlist->XsetHeaderNumOfBand(core, 0);
        // On a single core the last inter-core number equals the next free one, so this field then
        // repeats the full audio buffer count.
        netlist->XsetHeaderNumOfInterCoreAudioBuffer(core, static_cast<std::uint16_t>(lastInterCoreAudio - limits.bufferBase + 1));
        netlist->XsetHeaderNumOfIIR(core, 0);
        netlist->XsetHeaderNumOfFIR(core, 0);
        netlist->XsetHeaderSamplingRate(core, static_cast<std::uint8_t>(m_samplingRate));
    }

    return true;
}

bool XSchematicContainer::xgeneratePresetData(XSchematicDevice*, const juce::Array<XDSPCompilableComponent*>& sorted,
                                              XDSPOrvanePreset* preset, OrvaneResultStatus& status, juce::String& message)
{
    // A container project of another class, or none at all, gives no preset names. That counts as
    // success with nothing written, not as an error.
    auto* project = dynamic_cast<XSchematicProject*>(XgetContainerProject());
    const juce::StringArray* names = project != nullptr ? project->XgetProjectPresetNames() : nullptr;

    if (names == nullptr)
        return true;

    const auto fail = [&](const char* line) {
        logError(juce::String("XSchematicContainer::xgeneratePresetData: ") + line);
        message << text(C_presetErrorText);
        status = OrvaneResultStatus_Error;
        return false;
    };

    const int presets = m_dspType == OrvaneDSPType_Pellanor ? 70 : 200;

    // The loop ends at the platform's number of presets or at the end of the name list, whichever
    // comes first.
    for (int p = 0; p < presets && p < names->size(); ++p)
    {
        const juce::String& name = (*names)[p];

        // An empty name marks a preset that is not in use. The index is not closed up: if presets
        // 0 and 2 have names, they are still written as 0 and 2.
        if (name.isEmpty())
            continue;

        // The device design enabled the preset's segment with its name and mute action before
        // the compile; the values are written into it as it stands.
        for (auto* module : xsystemModulesInWriteOrder())
            if (! module->XwritePresetData(p, preset))
                return fail("Error generating system module preset");

        // The first module that fails ends the whole stage, so later presets are not written
        // either.
        for (auto* module : sorted)
            if (! module->XwritePresetData(p, preset))
                return fail("Error generating DSP  module preset");
    }

    return true;
}

bool XSchematicContainer::xgenerate3rdPartyConfigData(XSchematicDevice*, const juce::Array<XDSPCompilableComponent*>& sorted,
                                                      XDSPOrvane3rdPartyControlConfig* config, OrvaneResultStatus& status,
                                                      juce::String& message)
{
    const auto fail = [&](const char* line) {
        logError(juce::String("XSchematicContainer::xgenerate3rdPartyConfigData: ") + line);
        message << text(C_configErrorText);
        status = OrvaneResultStatus_Error;
        return false;
    };

    // Unlike the presets, this stage does not depend on a project and runs in each compile that
    // gets this far. System modules come first here too.
    for (auto* module : xsystemModulesInWriteOrder())
        if (! module->Xwrite3rdPartyControlConfigData(config))
            return fail("Error generating system module config");

    for (auto* module : sorted)
        if (! module->Xwrite3rdPartyControlConfigData(config))
            return fail("Error generating DSP  module config");

    return true;
}

int XSchematicContainer::XcheckNumberOfLimitedPowerDSPParameter() const
{
    // Without a hardware module nothing counts as in use, so a device with a budget shows 0
    // percent.
    return m_hardwareModule != nullptr ? m_hardwareModule->XcheckNumberOfLimitedPowerDSPParameter() : 0;
}

// ---- validation -----------------------------------------------------------------------------------

bool XSchematicContainer::XvalidateSchematic(XSchematicDevice* device, OrvaneResultStatus& status, juce::String& message)
{
    if (device == nullptr)
    {
        logError("XSchematicContainer::XvalidateSchematic: Null device passed in. Abort!");
        message << text(C_internalErrorText) << "SCH0004" << "\n";
        status = OrvaneResultStatus_Error;
        return false;
    }

    // No limits are tested and the maps are not seeded: nothing is written.
    XCompileRun run;
    // Validation takes the same shared allocators as a compile and can therefore wait for one to
    // finish. It also changes the modules' hop counts and buffers and the figures of the
    // schematic, and it can return true with a warning status.
    return xrunPreCompile(*device, run, false, "XvalidateSchematic", status, message);
}
