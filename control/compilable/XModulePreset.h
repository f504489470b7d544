#pragma once
// The value sets of compilable modules. A module keeps its current values (preset ID 1000) and
// up to 200 presets (IDs 0 to 199) as sets of values, each value found by its 32-bit parameter
// key (module type, channel, aux and parameter ID; channel 255 is the module as a whole). A
// set is written as a "PRESET" element with one "DSP_V" child per value, in the order of its
// hash map of 101 slots; readers do not depend on that order.
#include "model/XBaseObject.h"

#include "foundation/OrvaneValueDataType.h"
#include "parameter/XDSPParameterID.h"

#include <juce_core/juce_core.h>

class XDSPModuleDefinition;

/** One parameter value of a module, with the display cache that preset listings fill. */
class XModuleValue
{
public:
    static const juce::String C_presetValueTypeTag; // " VT=\""
    static const juce::String C_presetValueTag;     // " V=\""
    static const juce::String C_endQuote;           // "\""
    static const juce::String C_elementName;        // "DSP_V"

    XModuleValue();
    XModuleValue(int32_t key, const juce::var& value);
    XModuleValue(const XDSPParameterDescription& description, const juce::var& value);
    XModuleValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                 const juce::var& value);

    const juce::var& XgetValue() const { return m_value; }
    /** Stores the var and takes its kind as the value type. */
    void XsetValue(const juce::var& value);
    OrvaneValueDataType XgetValueType() const { return m_valueType; }
    const XDSPParameterDescription& XgetParamDesc() const { return m_description; }
    int32_t XgenerateParamKey() { return m_description.XgenerateParamKey(); }
    int32_t XregenerateParamKey() { return m_description.XregenerateParamKey(); }
    /** Value type, value and the four descriptor bytes; the display cache stays. */
    void XcopyFromDSPValueObject(const XModuleValue& other);
    void XclearCachedData();

    /** Reads the element's attributes (XloadModuleValueXMLAttribute); always true. */
    bool XloadModuleValueXML(const juce::XmlElement* element);
    /** Reads "VT", "V" and the descriptor attributes (the long names under a non-empty
        "MOD_DEF_NAME"); always true. */
    bool XloadModuleValueXMLAttribute(const juce::XmlElement* element);
    /** Writes the "DSP_V" element; "VT" only for a type other than integer. */
    bool XupdateModuleValueXML(juce::FileOutputStream* stream) const;
    /** The value as written: integer, "1"/"0", double text, text, or hexadecimal bytes. */
    juce::String XgetValueText() const;

    // The display cache, filled by a preset listing.
    bool m_cached = false;
    const juce::String* m_ownerName = nullptr;
    const juce::String* m_moduleName = nullptr;
    int m_channel = 0;
    int m_aux = 0;
    const juce::String* m_paramName = nullptr;
    juce::String m_displayText;

private:
    juce::var m_value;
    OrvaneValueDataType m_valueType = OrvaneValueDataTypeInteger;
    XDSPParameterDescription m_description;
};

/** The order of values in preset listings: owner name, module name, channel, aux, parameter. */
class XModuleValueComparator
{
public:
    static int compareElements(const XModuleValue* a, const XModuleValue* b);
};

/** One value set (object 230000). It owns its values. */
class XModulePreset : public XBaseObject
{
public:
    static constexpr unsigned short C_currentValuesID = 1000;
    static constexpr unsigned short C_presetSlotCount = 200;
    static const juce::String C_presetIDTag;  // " ID=\""
    static const juce::String C_elementName;  // "PRESET"

    using ValueMap = juce::HashMap<int32_t, XModuleValue*>;

    XModulePreset();
    ~XModulePreset() override;

    /** Preset ID 0, then the base initialisation. */
    void XobjectInitialize() override;
    /** The base clone, then the preset ID and a copy of every value into the target. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The attributes ("ID", low 16 bits, unchecked), then every "DSP_V" child; a duplicate key
        keeps the first value (the first 16 repeats logged as the adding logs them,
        the rest counted in one line; within a reading pass the count is the pass's). Loading
        never fails on a value: a binary value takes the bytes of the hexadecimal digits its
        text holds. */
    bool XloadXML(const juce::XmlElement* element) override;

    /** The value sets of one document from outside are read in one pass (a load): a document
        may hold any number of small sets, each repeating a key. While a pass is alive on the
        thread, the first 16 repeats of all its sets log the adding's line, the others are
        counted, and the count is logged in one line when the outermost pass ends. Outside a
        pass each set counts its own repeats. */
    class XReadingPass
    {
    public:
        /** reader: who reads, the start of the counting line. */
        explicit XReadingPass(const char* reader);
        ~XReadingPass();
        XReadingPass(const XReadingPass&) = delete;
        XReadingPass& operator=(const XReadingPass&) = delete;
    };
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<PRESET", the attributes, ">", every value, "\n</PRESET>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** " DEF_ID=\"230000\"", then " ID=\"<preset ID>\"". */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    unsigned short XgetPresetID() const { return m_presetID; }
    /** Accepts 0 to 199 and 1000; any other ID is logged and leaves the ID as it was. */
    void XsetPresetID(unsigned short id);
    static bool XisValidPresetID(int id) { return (id >= 0 && id < C_presetSlotCount) || id == C_currentValuesID; }

    bool XisEmpty() const { return m_values.size() == 0; }
    int XgetNumberOfValues() const { return m_values.size(); }

    bool XhasValueDefined(int32_t key) const { return m_values.contains(key); }
    bool XhasValueDefined(const XDSPParameterDescription& description) const;
    bool XhasValueDefined(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param) const;

    bool XgetValue(int32_t key, juce::var& value) const;
    bool XgetValue(const XDSPParameterDescription& description, juce::var& value) const;
    bool XgetValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                   juce::var& value) const;
    /** The held value object of a key, or null; it stays the set's. */
    XModuleValue* XgetValueObject(int32_t key) const { return m_values[key]; }

    /** The held value takes the var (and its type), or a new value is added; always true. */
    bool XsetValue(int32_t key, const juce::var& value);
    bool XsetValue(const XDSPParameterDescription& description, const juce::var& value);
    bool XsetValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                   const juce::var& value);

    /** Takes the value; refused (logged, still the caller's) when null or its key is held. */
    bool XaddValue(XModuleValue* value);
    /** Adds a copy of the value's type, value and descriptor. */
    bool XcopyValue(const XModuleValue& value);
    bool XremoveValue(XModuleValue* value);
    bool XremoveValue(int32_t key);
    bool XremoveValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param);
    /** Hands the held value to the caller; null (silently) when not held. */
    XModuleValue* XdetachValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param);
    void XcleanupPresetValues();
    /** Deletes every value whose key the other set does not hold. */
    void XcleanupPresetValueSet(const XModulePreset& other);
    /** Writes this set's values into the keys the target holds; the others are logged. */
    void XapplyPreset(XModulePreset& target) const;
    /** Makes this set hold exactly the source's keys with the source's values. */
    void XcopyPreset(const XModulePreset& source);
    /** Fills display caches and inserts the listable values into the sorted list. */
    void XfillPresetList(juce::Array<XModuleValue*>& list, const juce::String& ownerName, const juce::String& moduleName,
                         const XDSPModuleDefinition* definition) const;
    int XcheckNumberOfParametersWithValue1(unsigned char param) const;
    void XdumpValues() const;

    /** The keys of the set, in map order. */
    juce::Array<int32_t> XgetKeys() const;
    const ValueMap& XgetValues() const { return m_values; }

private:
    unsigned short m_presetID = 0;
    ValueMap m_values { 101 };
};

/** The value set that copy and paste of module parameters go through; it remembers the kind
    of module it was taken from. */
class XModuleParamCopyBuffer : public XModulePreset
{
public:
    XModuleParamCopyBuffer() = default;
    XModuleParamCopyBuffer(const juce::String& name, int inGroups, int outGroups, int bands);
    ~XModuleParamCopyBuffer() override = default;

    void XsetBufferInfo(const juce::String& name, int inGroups, int outGroups, int bands);
    void XgetBufferInfo(juce::String& name, int& inGroups, int& outGroups, int& bands) const;

private:
    juce::String m_moduleDefinitionName;
    int m_inGroups = 0;
    int m_outGroups = 0;
    int m_bands = 0;
};

/** Told of a module's value changes and of a DSP module's band and resource changes. */
class XModuleComponentListener
{
public:
    virtual ~XModuleComponentListener() = default;
    /** (key, false) after one current value was set; (0, true) after all changed. */
    virtual void XcurrentValueUpdatedHandler(uint32_t key, bool allValues) = 0;
    virtual void XnumOfFrequencyBandUpdatedHandler(uint32_t bands) = 0;
    virtual void XmoduleResourceUpdateRequestHandler(XBaseObject* module) = 0;
};
