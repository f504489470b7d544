#pragma once
// The processing block of a DSP schematic: what it costs the device's DSP (MIPS and seven
// kinds of memory, from its definition's cost model or the fixed tables of the room-combiner
// and FIR blocks), the core it runs on, and what it writes when the schematic compiles: its
// module record in the netlist section of its core, its parameter entries, its values in each
// preset and its third-party control names.
//
// The schematic compile calls, in this order: XcompileInitialization on every block;
// XcompileObject from the sources; XfillInSequenceArray for hop 1, 2, ...; on two-core devices
// XreMapInterCoreIOBuffers over the sequence, then XreMapOtherIOBuffers; then per block
// XupdateModuleCountAndIOPin and XwriteNetlistData; then per block XwriteNetlistParam,
// XwritePresetData and Xwrite3rdPartyControlConfigData.
#include "compilable/XDSPModuleComponent.h"

#include <array>
#include <cstdint>
#include <functional>

class XDSPModuleDefinition;
class XDSPParameterDefinition;
class XDSPOrvane3rdPartyControlConfig;
class XDSPOrvaneNetlist;
class XDSPOrvanePreset;

/** Renumbering of IO buffers on two-core devices: old number to new number. */
using XIOBufferMap = juce::HashMap<unsigned short, unsigned short>;

class XDSPCompilableComponent : public XDSPModuleComponent
{
public:
    static constexpr int C_memoryTypeCount = 7;
    static const juce::String C_compileCoreTag;   // " CORE=\""
    static const juce::String C_compileMIPSTag;   // " MIPS=\""
    static const juce::String C_compileMemoryTag; // " Memory=\""

    // Costs that no cost model gives, by DSP type (0 or 1): entry type x 32 + channels - 1 of the
    // room combiner, entry type x 12 + bands - 1 of the FIR blocks.
    static const std::uint32_t C_roomCombinerMIPs[64];
    static const std::uint32_t C_roomCombinerDM[64];
    static const std::uint32_t C_firMIPs[24];
    static const std::uint32_t C_firDM[24];
    static const std::uint32_t C_firPM[24];

    XDSPCompilableComponent() = default;
    ~XDSPCompilableComponent() override;

    /** Core 0, no costs, no shares, no hardware channels; the DSP module initialisation; the
        definition cached. */
    void XobjectInitialize() override;
    /** The DSP module clone, then core and shares (the costs come with the next calculation). */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The DSP module attributes, then CORE, MIPS and Memory (seven shares; missing ones stay). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The DSP module properties, then core (60, from 1), MIPS share (61) and memory shares
        (62 to 68), all read-only. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** The compilable layout; on success the resource listeners are told. */
    bool XreConstructIOPointsFromDefinition() override;
    bool XisSource() const override;
    bool XisOutput() const override;
    unsigned int XgetCoreNumber() const override { return static_cast<unsigned int>(m_core); }

    // ---- compile steps (see the order above) ----
    /** Counts the block into the device's modules and IO pins and resets its compile state. */
    virtual bool XcompileInitialization(unsigned short& moduleCount, unsigned short& ioPinCount);
    /** Counts the block into its core's modules and IO pins. */
    virtual bool XupdateModuleCountAndIOPin(unsigned short* moduleCount, unsigned short* ioPinCount);
    /** At the block's hop: placed in the sequence and given its buffers. */
    virtual void XfillInSequenceArray(int hop, juce::Array<XDSPCompilableComponent*>& sequence, int& sequenced,
                                      unsigned short& highestAudio, unsigned short& highestLogic);
    /** Appends the block's module record to its core's section; the section's write position
        after it (0 without a netlist). */
    virtual std::uint32_t XwriteNetlistData(XDSPOrvaneNetlist* netlist, bool remap, XIOBufferMap& audioMap, XIOBufferMap& logicMap);
    /** Gives the buffers of outputs that lead to another core the next new numbers. */
    virtual void XreMapInterCoreIOBuffers(XIOBufferMap& audioMap, unsigned short& nextAudio, XIOBufferMap& logicMap,
                                          unsigned short& nextLogic);
    /** Gives the buffers of every other connected output the next new numbers. */
    virtual void XreMapOtherIOBuffers(XIOBufferMap& audioMap, unsigned short& nextAudio, XIOBufferMap& logicMap,
                                      unsigned short& nextLogic);

    /** The block's parameter entries; false when a count passes its limit or a write fails. */
    bool XwriteNetlistParam(std::uint32_t& parameterCount, std::uint32_t& meterCount, XDSPOrvaneNetlist* netlist);
    /** The block's values of the preset. */
    bool XwritePresetData(int presetID, XDSPOrvanePreset* preset);
    /** The block's third-party control records; true at once without any. */
    bool Xwrite3rdPartyControlConfigData(XDSPOrvane3rdPartyControlConfig* image);

    // ---- definition and placement ----
    const XDSPModuleDefinition* XgetDSPModuleDefinition() const { return m_definition; }
    bool XisSingleMIPs(OrvaneDSPType type) const;
    int XgetSingleMIPsGroup(OrvaneDSPType type) const;
    int XgetSingleDMGroup(OrvaneDSPType type) const;
    /** The definition's seven single-memory bases, or null. */
    const int* XgetSingleDMBase(OrvaneDSPType type) const;
    int XgetModulePerCoreLimit(OrvaneDSPType type) const;
    /** Whether the definition limits the number of instances (the parameters of kind LIMIT). */
    bool XisLimitedObject() const;
    int XgetDSPCore() const { return m_core; }
    void XsetDSPCore(unsigned int core) { m_core = static_cast<int>(core); }
    void XsetModuleHardwareChannels(unsigned short micPreChannels, unsigned short logicOutChannels);

    // ---- resources ----
    /** The block's costs under its DSP type and the rate, and its shares of the device. */
    void XcalculateModuleResource(unsigned int deviceMIPS, const std::uint32_t* deviceMemory, OrvaneDSPSamplingRate rate);
    /** Copies the costs out (memory: seven values). */
    void XgetModuleResource(std::uint32_t& mips, std::uint32_t* memory) const;
    double XgetMIPSShare() const { return m_mipsShare; }
    double XgetMemoryShare(int kind) const;

protected:
    /** The definition, looked up again when the cache is empty. */
    const XDSPModuleDefinition* xdefinition();
    /** The compile initialisation of the block and its points (without counting). */
    bool xinitializeCompile();
    /** Points + 1 as the core headers count them: inputs (or outputs when none) + outputs (or
        inputs when none) + 1. */
    /** Pads the core's section to a multiple of 4 bytes and answers the write position. */
    static std::uint32_t xfinishRecord(XDSPOrvaneNetlist* netlist, unsigned int core);
    /** Renumbers the point's buffer in map when it is not yet a key. */
    static void xmapBuffer(XIOBufferMap& map, unsigned short& next, unsigned short buffer);

private:
    /** How a block's parameters are laid out for writing: channels 0 to channels (the last
        standing for the block as a whole), aux values 0 to aux - 1, and the platform's limits. */
    struct ParameterShape
    {
        int channels = 0;
        int aux = 1;
        std::uint32_t parameterLimit = 4094;
        std::uint32_t meterLimit = 1024;
    };
    /** Sees one parameter entry; false ends the walk. */
    using ParameterVisitor = std::function<bool(const XDSPParameterDefinition& parameter, unsigned char param, int channel,
                                                unsigned char channelByte, unsigned char auxByte)>;
    /** Every current-value parameter entry of the definition, channel by channel, aux by aux,
        in the definition's order, as its duplication policy places it; false when visit ends it. */
    bool xwalkParameters(const XDSPModuleDefinition& definition, const ParameterShape& shape, const char* method,
                         const ParameterVisitor& visit) const;
    /** The layout by DSP type: the older platform counts the physical connections of IO modules. */
    ParameterShape xparameterShape();
    void xremapOutputs(bool otherCoresOnly, XIOBufferMap& audioMap, unsigned short& nextAudio, XIOBufferMap& logicMap,
                       unsigned short& nextLogic, const char* method);
    bool xwriteBufferWord(XDSPOrvaneNetlist* netlist, XIO* point, int type, bool input, bool remap, XIOBufferMap& audioMap,
                          XIOBufferMap& logicMap);
    bool xwriteHardwareWord(XDSPOrvaneNetlist* netlist, int type, bool input, int pointIndex, int repetition);

    const XDSPModuleDefinition* m_definition = nullptr;
    unsigned short m_micPreChannels = 0;
    unsigned short m_logicOutChannels = 0;
    int m_core = 0;
    std::uint32_t m_mips = 0;
    std::array<std::uint32_t, C_memoryTypeCount> m_memory {};
    double m_mipsShare = 0.0;
    std::array<double, C_memoryTypeCount> m_memoryShare {};
};

/** The block whose per-channel settings become the preset action triggers of a platform
    netlist: on channel i the values of module type 7, aux 0, parameter 7 (trigger type) and 8
    (trigger value). */
class XDSPActionTriggerCompilableComponent : public XDSPCompilableComponent
{
public:
    ~XDSPActionTriggerCompilableComponent() override = default;

    /** Slot i takes the trigger of channel i when its type is 1; false for any other netlist
        than a platform one, or when the netlist refuses a slot. */
    bool XwriteActionTriggerParam(XDSPOrvaneNetlist* netlist);
};

/** The feedback block, the one way a DSP schematic may close a loop. It stands twice in the
    processing order: its source half at hop 1 reads channel i from number 128 + i, its sink
    half at the last hop writes channel i to it. Its records go to core 0 (source half) and
    core 1 (sink half). */
class XDSPFeedbackModuleComponent : public XDSPCompilableComponent
{
public:
    static constexpr unsigned short C_feedbackModuleType = 150;
    static constexpr unsigned short C_firstFeedbackChannel = 128;

    ~XDSPFeedbackModuleComponent() override = default;

    /** A loop through a feedback block is no loop. */
    bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token) override;
    /** Hop sequencing with output hop count 1 whatever its inputs. */
    bool XcompileObject() override;
    /** Hop 1: buffers for the outputs; its own hop: the empty buffer for unconnected inputs. */
    void XassignIOBuffer(int hops, unsigned short& highestAudio, unsigned short& highestLogic) override;
    /** Nothing: the block keeps its buffers until the compile ends. */
    void XreleaseAllInputPointIOBuffers() override {}
    /** Both halves count: two modules. */
    bool XcompileInitialization(unsigned short& moduleCount, unsigned short& ioPinCount) override;
    /** Counts the next half into its core (0, then 1). */
    bool XupdateModuleCountAndIOPin(unsigned short* moduleCount, unsigned short* ioPinCount) override;
    /** At hop 1 (the source half) and at its own hop (the sink half). */
    void XfillInSequenceArray(int hop, juce::Array<XDSPCompilableComponent*>& sequence, int& sequenced,
                              unsigned short& highestAudio, unsigned short& highestLogic) override;
    /** Writes the next half's record (source half first). */
    std::uint32_t XwriteNetlistData(XDSPOrvaneNetlist* netlist, bool remap, XIOBufferMap& audioMap, XIOBufferMap& logicMap) override;
    /** Every connected output's buffer gets the next audio number. */
    void XreMapInterCoreIOBuffers(XIOBufferMap& audioMap, unsigned short& nextAudio, XIOBufferMap& logicMap,
                                  unsigned short& nextLogic) override;
    void XreMapOtherIOBuffers(XIOBufferMap&, unsigned short&, XIOBufferMap&, unsigned short&) override {}

protected:
    int xcompiledOutputHopCount(int) const override { return 1; }

private:
    bool m_countFirstHalf = true;
    bool m_writeFirstHalf = true;
};
