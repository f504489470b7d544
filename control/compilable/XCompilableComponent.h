#pragma once
// The base of every module that a schematic compiler sequences, DSP and control-logic alike: a
// module connectivity component (points laid out from its definition) that keeps its value
// sets (current values, preset ID 1000, and 200 preset slots), its editing attributes and its
// compile state.
//
// A compile runs in waves: every module's compile initialisation, then XcompileObject on the
// sources and the modules without connected inputs, which spreads along the links (a module
// compiles once every connected input knows its hop count: one more than the highest of
// them); then the modules are placed in the processing order level by level and, level by
// level, take IO buffers (XassignIOBuffer). An output's buffer goes back to its allocator only
// once every link leaving it is released, that is once every destination took its inputs, so
// that later levels reuse the number.
//
// The two buffer allocators belong to the compile under way and are shared by every module of
// the process: a compile holds them through an XCompileEnvironment, and a second compile waits
// until the first let them go.
#include "compilable/XModulePreset.h"
#include "model/XModuleConnectivityComponent.h"

#include "parameter/OrvaneParameterTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class XComponentEditingAttributes;
class XDSPModuleDefinition;

/** What a container that bounds what a load of its modules builds answers a module that has to
    build its current values from its definition while it loads (its element holds none). */
class XCompilableLoadBudget
{
public:
    virtual ~XCompilableLoadBudget() = default;
    /** Whether the module may build values over that many steps of its value walk (each step
        builds at most one value); false ends the module's load, and the container has logged
        why. */
    virtual bool XmayBuildLoadedValues(std::int64_t steps) = 0;
};
class XIOBufferIDCommon;
class XUniqueAudioIOBufferID;
class XUniqueLogicIOBufferID;

class XCompilableComponent : public XModuleConnectivityComponent
{
public:
    static constexpr unsigned short C_noBuffer = 0xFFFF;
    static const XXMLUtility::XTag C_moduleDSPTypeTag; // " DSP_TYPE=\""
    static const juce::String C_spaceString;      // " "

    static XUniqueAudioIOBufferID* C_audioIOBufferSequencePtr;
    static XUniqueLogicIOBufferID* C_logicIOBufferSequencePtr;
    static XModuleParamCopyBuffer C_globalModuleParamCopyBuffer;

    XCompilableComponent() = default;
    ~XCompilableComponent() override;

    XCompilableComponent* XasCompilableComponent() override { return this; }
    /** The object (a point's parent, a link's end) as a compilable module; null for null or
        any other kind. */
    static XCompilableComponent* XcompilableModule(XBaseObject* object)
    {
        auto* component = object != nullptr ? object->XasComponent() : nullptr;
        return component != nullptr ? component->XasCompilableComponent() : nullptr;
    }

    /** No editing attributes, band count 0, DSP type 0, no value sets; then the base. */
    void XobjectInitialize() override;
    /** The base clone, then band count, DSP type, the current values and the presets (the
        compile state, the dynamic ID and the editing attributes stay the target's). */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The channel and aux fields of a value's key are one byte each: the values of group 256
        and beyond have the keys of the groups before, so the value walk goes over 256 groups at
        most (a file may give any count of a group without points). */
    static constexpr int C_maxKeyedGroups = 256;
    /** The steps of the walk that builds the current values for the module's shape:
        (channels + 1) x aux x the definition's parameters, channels and aux as the walk takes
        them; 0 without a definition. */
    std::int64_t XdefaultValueSteps() const;

    /** The base chain, then "DSP_TYPE" (0 when absent). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The component with its points, then its "PRESET" children (70 on the older platform
        and 1000 are the current values, 0 to 199 the slots; an ID above 199 other than 1000
        fails the load, with the sets read before it kept) and its "EDIT_ATTR". Without
        current values in the element they are built from the definition. Each value walk of
        the load (the points laid out from the counts refresh the values too) is made only
        once a parent that is an XCompilableLoadBudget allowed its steps (XdefaultValueSteps);
        a refused one fails the load. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The base chain, then "DSP_TYPE". */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The component with its points; with flag1, then the current values, the presets in
        slot order and the editing attributes. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The base layout, then the current values refreshed for the new shape. */
    bool XreConstructIOPointsFromDefinition() override;
    /** True when no loop through this module leads back to start; a check visits a module
        once per token. */
    bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token) override;

    virtual bool XisSource() const { return false; }
    virtual bool XisOutput() const { return false; }
    virtual bool XisFeedback() const { return XisSource() && XisOutput(); }
    virtual juce::String XgetModuleDefinitionName() const { return {}; }
    virtual unsigned int XgetCoreNumber() const { return 0; }
    /** A buffer for a connected output of the type; raises the matching highest counter. */
    virtual unsigned short XgetNextIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) = 0;
    virtual void XreleaseIOBuffer(int ioType, unsigned short buffer) = 0;
    /** The shared buffer of unconnected inputs, of unconnected outputs. */
    virtual unsigned short XgetEmptyInputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) = 0;
    virtual unsigned short XgetEmptyOutputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) = 0;
    virtual OrvaneDSPType XgetDSPDeviceType() const { return m_dspType; }
    virtual XDravikProcessType XdetermineDravikProcessType(OrvaneValueDataType type) const = 0;
    /** One step of hop sequencing: true once this module and every destination compiled. */
    virtual bool XcompileObject();
    /** At the module's own hop level: buffers for its unconnected inputs and all its
        outputs, then the release step. */
    virtual void XassignIOBuffer(int hops, unsigned short& highestAudio, unsigned short& highestLogic);
    /** Gives back every output buffer whose links are all released and releases the links
        that feed this module. */
    virtual void XreleaseAllInputPointIOBuffers();
    virtual XComponentEditingAttributes* XcreateEditingAttributes() { return nullptr; }
    /** The fixed IO buffer a card module gives the point at index (the card modules override
        it); 0xFFFF for every other module, so a link asks any module at its end. */
    virtual unsigned short XgetIOBufferForPhysicalPoint(int /*pointIndex*/) { return C_noBuffer; }

    /** The shared allocators of a compile, held for its life; a second compile waits in its
        constructor until the first one's ended. */
    class XCompileEnvironment
    {
    public:
        XCompileEnvironment(XUniqueAudioIOBufferID* audio, XUniqueLogicIOBufferID* logic);
        ~XCompileEnvironment();
        XCompileEnvironment(const XCompileEnvironment&) = delete;
        XCompileEnvironment& operator=(const XCompileEnvironment&) = delete;
    };
    /** Waits for any compile under way, then stores both allocators. */
    static void XinitializeCompileEnvironment(XUniqueAudioIOBufferID* audio, XUniqueLogicIOBufferID* logic);
    /** How many compiles wait for the allocators now. */
    static int XgetWaitingCompileCount();
    /** Forgets both allocators (they stay the compiler's) and lets a waiting compile go on. */
    static void XcleanupCompileEnvironment();

    bool XhasNoInputConnection() const;
    void XsetComponentDynamicModuleID(unsigned short id) { m_dynamicID = id; }
    unsigned short XgetCompiledDynamicID() const { return m_dynamicID; }
    unsigned short XgetComponentDynamicModuleID() const { return m_dynamicID; }
    void XsetComponentInputHopCount(int index, int hops);
    void XoverwriteComponentOutputHopCount(int hops) { m_outputHops = hops; }
    int XgetComponentOutputHopCount() const { return m_outputHops; }
    void XsetComponentInputIOBuffer(int index, unsigned short buffer);
    void XsetDSPDeviceType(OrvaneDSPType type) { m_dspType = type; }
    int XgetNumberOfFrequencyBand() const { return m_bands; }
    XComponentEditingAttributes* XgetEditingAttributes() const { return m_editingAttributes.get(); }
    /** The module definition, or null (no definition, or one of another class). */
    const XDSPModuleDefinition* XgetModuleDefinition() const;
    juce::String XgetModuleParameterName(unsigned char param) const;
    void XgetModuleParameterRange(unsigned char param, double& maxDisplay, double& minDisplay, int& maxRaw, int& minRaw,
                                  juce::String& unit) const;
    bool XsupportPresetSetting() const;
    bool XsupportExportConfig() const;

    XModulePreset* XgetCurrentValues() const { return m_currentValues.get(); }
    XModulePreset* XgetPreset(int slot) const;

    // ---- current values (defined in XCompilableComponentValues.cpp) ----
    // The module definition gives the values: for each current-value parameter, by its
    // duplication policy, one value for the module (channel 255), per channel, per aux or per
    // channel and aux, over C channels (input groups, at least 1) and A aux (output groups, or
    // else bands, at least 1).

    /** The current value of the key into value; false when the module has none of it. */
    bool XgetCurrentValue(int32_t key, juce::var& value) const;
    bool XgetCurrentValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                          juce::var& value) const;
    /** Sets (or adds) it, tells the value listeners (key, false), marks the module modified;
        false without current values. */
    bool XsetCurrentValue(int32_t key, const juce::var& value);
    bool XsetCurrentValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                          const juce::var& value);
    void XaddValueChangedListener(XModuleComponentListener* listener) { m_valueListeners.addIfNotAlreadyThere(listener); }
    void XremoveValueChangedListener(XModuleComponentListener* listener) { m_valueListeners.removeAllInstancesOf(listener); }
    /** Every current value back to its default (a kind with factory parameters then takes
        those); tells the listeners (0, true). */
    void XapplyDefaultValueToModule();
    /** Every current value from the device's mirror of it (its default without one); tells
        no listener and leaves the modified state alone. Always true. */
    bool XsetCurrentValueFromPhysicalDevice(std::uint64_t deviceID);
    /** The channel's values of parameters without presets (policies 2 and 5, aux 0) back to
        their defaults; tells the listeners (0, true). */
    void XresetNoPresetValueParamToModule(unsigned char channel);

    bool XhasPresetDefined(int slot) const { return XgetPreset(slot) != nullptr; }
    /** The slot holds a preset that holds the key (or the value of the four bytes). */
    bool XhasPresetDefined(int slot, int32_t key) const;
    bool XhasPresetDefined(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param) const;
    /** The value of the key (or of the four bytes) in the slot's preset; false without it. */
    bool XgetPresetValue(int slot, int32_t key, juce::var& value) const;
    bool XgetPresetValue(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                         juce::var& value) const;
    void XclearPreset(int slot);
    /** The target becomes an exact copy of a non-empty source; an empty or missing source
        clears the target. False for a slot outside 0 to 199. */
    bool XcopyPreset(int sourceSlot, int targetSlot);
    /** Recalls the slot into the keys the current values hold; tells the listeners. */
    void XapplyPreset(int slot);
    /** The slot becomes an exact copy of the current values (true without storing when the
        module does not support presets). */
    bool XsetCurrentValueToPreset(int slot);
    /** The one current value of the key (or of the four bytes) into the slot; false when
        there is none. */
    bool XsetCurrentValueToPreset(int slot, int32_t key);
    bool XsetCurrentValueToPreset(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param);
    bool XsetDataValueToPreset(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux,
                               unsigned char param, const juce::var& value);
    bool XremovePresetValues(int slot);
    /** Removes the key (or the value of the four bytes) from the slot; the slot's set goes
        once it is empty. */
    bool XremovePresetValues(int slot, int32_t key);
    bool XremovePresetValues(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param);
    void XfillModulePresetList(juce::Array<XModuleValue*>& list, int slot, const juce::String& ownerName) const;
    /** The global copy buffer takes the current values and this module's kind and shape. */
    bool XsetCurrentValueToParamCopyBuffer() const;
    bool XsameAsGlobalParamCopyBuffer() const;
    /** The number of limited parameters' current values that are 1 (phantom power on). */
    int XcheckNumberOfLimitedPowerDSPParameter() const;

    // ---- parameter file (defined in XCompilableParameterFile.cpp) ----
    // A parameter file (XML type 12) keeps the current values of one block under a
    // "DSP_PARAMETER" element naming the module kind and shape they belong to. Failures come
    // back in error as the user's message; on success error stays as it was.

    /** Writes the current values to target, through "temp_DSPParameter.xml" in the settings
        folder, so that target is only ever replaced by a whole file (after a failure the work
        file may stay there). */
    bool XexportCurrentValueToFile(const juce::File& target, juce::String& error) const;
    /** Replaces the current values from the first "DSP_PARAMETER" of the file that holds a
        readable value set with ID 1000. The whole file is read and checked first: a file of
        another type, another module kind or shape, or without such a set leaves the module
        as it was. */
    bool XimportCurrentValueFromFile(const juce::File& source, juce::String& error);
    /** The same from a file embedded in the program (a module kind's factory parameters). */
    bool XimportCurrentValueFromResource(const juce::String& name, juce::String& error);

    /** Whether the text reads whole as one number: a decimal integer, or else a double. */
    static bool XisNumberText(const juce::String& text, bool integer);

    bool XisReadyForAssignment() const { return m_readyForAssignment; }
    bool XisModuleCompiled() const { return m_moduleCompiled; }

    /** The compile initialisation of the module (not of its points): output hop count -1, input
        hop count 0, the four flags false, inputs resolved for a module without inputs. */
    void XresetCompileState();
    /** Marks the module placed in the processing order. */
    void XmarkReadyForAssignment() { m_readyForAssignment = true; }

    /** Whether a parameter of the duplication policy is written for channel c of 0..channels
        (channels itself being the module-level round) and aux a, and the channel byte it is
        written with. */
    static bool XselectedByDuplicationPolicy(int policy, int c, int channels, int a, unsigned char& channelByte);

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** The pins a module counts at compile: inputs (or outputs when none), outputs (or inputs
        when none), and one. */
    unsigned short xcompilePinCount() const;
    /** The compile initialisation of every point; a point list whose size differs from its
        count is logged with the message and tolerated. False when a point fails. */
    bool xinitializeCompilePoints(const char* inputMessage, const char* outputMessage);

    /** Which buffer of an allocator a module takes. */
    enum class XBufferKind
    {
        Next,
        EmptyInput,
        EmptyOutput
    };
    /** What an exhausted allocator's 0xFFFF does to the highest buffer: a DSP block counts it
        as any number it is handed (the DSP compile then finds the schematic beyond its
        buffers); a control-logic block leaves the highest buffer where it was. */
    enum class XExhaustedBuffer
    {
        RaisesHighest,
        LeavesHighest
    };
    /** That buffer of the allocator, raising highest to it when greater (0xFFFF as exhausted
        says); without an allocator, outside a compile, 0xFFFF (logged) and highest untouched. */
    static unsigned short xtakeBuffer(XIOBufferIDCommon* allocator, XBufferKind kind, unsigned short& highest,
                                      XExhaustedBuffer exhausted);
    void xsetNumberOfFrequencyBand(int bands) { m_bands = bands; }

    /** Builds the current values for the module's shape: missing ones take their defaults,
        and with reset all do; a new shape rebuilds the set, keeping the values it still has,
        and strips the keys it lost from every preset. With fromDevice (and a device ID, and
        no reset) every value takes what the device's mirror of it holds, or its default when
        there is no mirror; no mirror is made. */
    void xreGenerateCurrentValueList(bool reset, bool fromDevice = false, std::uint64_t deviceID = 0);
    /** Tells every value listener, most recent first, then marks the module modified. */
    void xtellValueListeners(uint32_t key, bool all);
    const juce::Array<XModuleComponentListener*>& xgetValueListeners() const { return m_valueListeners; }
    /** The module's editing attributes, made of the object ID through the factory the first
        time (null when the factory makes none of that class). */
    XComponentEditingAttributes* xcreateEditingAttributes(OrvaneObjectID id);
    /** The module as a "COMPONENT" element: its own output, then the child's element (when
        given), then the closing tag; false at the first failed write. */
    bool xupdateComponentElement(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3, XBaseObject* child);
    /** The output hop count of a module whose inputs are resolved: one above the highest. */
    virtual int xcompiledOutputHopCount(int highestInputHops) const { return highestInputHops + 1; }

private:
    /** An empty set made by the factory with this module as parent, or null. */
    std::unique_ptr<XModulePreset> xnewPreset();
    void xreGenerateNoPresetValueForChannel(unsigned char channel);
    /** Every preset loses the keys the current values do not hold. */
    void xreGeneratePresetValueList();
    /** Deletes the current values with every value they still hold. */
    void xclearModuleCurrentValue();
    /** Creates the slot's empty set (replacing any); logged and null for a slot above 199. */
    XModulePreset* xcreateEmptyPreset(int slot);
    /** The slot's set, created when missing; null (logged) when that fails. */
    XModulePreset* xpresetForStoring(int slot);
    /** The shape of the current values after a load or a layout change. */
    void xtakeCurrentValueShape();
    /** The import steps shared by file and resource, on the document's root element. */
    bool ximportCurrentValueFromDocument(const juce::XmlElement& root, juce::String& error);
    /** The factory parameters of a definition that has them ("DEFINED_PARAM"). */
    void ximportDefinedParameters();

    unsigned short m_dynamicID = 0;
    int m_outputHops = -1;
    int m_highestInputHops = 0;
    bool m_inputHopsResolved = false;
    bool m_moduleCompiled = false;
    bool m_readyForAssignment = false;
    bool m_outputBuffersReleased = false;
    OrvaneDSPType m_dspType = OrvaneDSPType_Pellanor;
    int m_bands = 0;
    std::unique_ptr<XModulePreset> m_currentValues;
    std::array<std::unique_ptr<XModulePreset>, XModulePreset::C_presetSlotCount> m_presets;
    std::unique_ptr<XComponentEditingAttributes> m_editingAttributes;
    int m_shapeChannels = -1;
    int m_shapeAux = -1;
    int m_shapeParams = -1;
    juce::Array<XModuleComponentListener*> m_valueListeners;
    unsigned int m_linkLoopToken = 0xFFFFFFFFu;
    /** The parent's load budget refused a value walk of the load under way. */
    bool m_valuesRefused = false;
};
