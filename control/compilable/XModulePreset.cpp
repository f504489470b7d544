/*
 * Keeps sets of module parameter values in a hash map from parameter key to an owned value object,
 * and reads, writes, copies and lists them. Loading builds a value from each child element, takes
 * its key from the descriptor and hands it to XaddValue, where the set becomes the owner; saving
 * walks the same map. Setting, copying and applying go through XsetValue, which changes a held
 * object in place or makes a new one. Repeated keys met while loading are counted per set, or in a
 * thread-local record shared by all sets read while an XReadingPass lives.
 */
#include "compilable/XModulePreset.h"

#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XToldRows.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <memory>

const juce::String XModuleValue::C_presetValueTypeTag(" VT=\"");
const juce::String XModuleValue::C_presetValueTag(" V=\"");
const juce::String XModuleValue::C_endQuote("\"");
const juce::String XModuleValue::C_elementName("DSP_V");

const juce::String XModulePreset::C_presetIDTag(" ID=\"");
const juce::String XModulePreset::C_elementName("PRESET");

namespace
{
// These names read back what the tag strings above write, so each name and its tag have to change
// together.
const juce::String C_valueTypeAttribute("VT");
const juce::String C_valueAttribute("V");
const juce::String C_idAttribute("ID");

juce::String keyText(int32_t key)
{
    // The cast gives the format the unsigned type it expects, so negative keys print too: 255
    // becomes 000000ff and -1 becomes ffffffff.
    return juce::String::formatted("%08x", static_cast<unsigned int>(key));
}

/** The reading pass alive on the thread: how deep, who began it, the repeats of its sets. */
struct ReadingPass
{
    int depth = 0;
    const char* reader = nullptr;
    XToldRows repeats;
};
// One record per thread, so loads running on different threads neither share counts nor need a
// lock.
thread_local ReadingPass t_readingPass;

/** One line for the repeats beyond those told, when there are any. */
void logUntoldRepeats(const juce::String& prefix, const XToldRows& repeats)
{
    // With 16 repeats told one by one, 17 repeats end in "1 more DSP value" and 20 in "4 more DSP
    // values"; with 16 or fewer nothing is logged here.
    if (const juce::int64 untold = repeats.XgetUntold(); untold > 0)
        XLogger::Xlog(XLOG_ERROR, prefix + ": " + juce::String(untold) + (untold == 1 ? " more DSP value" : " more DSP values")
                                      + " of a key already held not added");
}
} // namespace

// ---------------------------------------------------------------------------------------------
// XModuleValue

XModuleValue::XModuleValue()
    : m_value(0)
{
}

// The descriptor is rebuilt from the key, so a value made by XModulePreset::XsetValue describes
// the same parameter as the key it is stored under.
XModuleValue::XModuleValue(int32_t key, const juce::var& value)
{
    m_description.XdecodeKeyValueToObject(key);
    XsetValue(value);
}

XModuleValue::XModuleValue(const XDSPParameterDescription& description, const juce::var& value)
{
    m_description.XcopyFromIDObject(&description);
    XsetValue(value);
}

XModuleValue::XModuleValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                           const juce::var& value)
{
    m_description.XsetDSPModType(moduleType);
    m_description.XsetDSPChannelID(channel);
    m_description.XsetDSPAuxID(aux);
    m_description.XsetDSPParamID(param);
    XsetValue(value);
}

void XModuleValue::XsetValue(const juce::var& value)
{
    m_value = value;
    // The type has to follow the var, because XgetValueText and the written element choose their
    // form by the type and not by the var itself.
    m_valueType = XUtility::XdetermineVarDataType(value);
}

void XModuleValue::XcopyFromDSPValueObject(const XModuleValue& other)
{
    m_valueType = other.m_valueType;
    m_value = other.m_value;
    m_description.XcopyFromIDObject(&other.m_description);
    // Done after the descriptor is copied, so that the key is worked out from the new bytes and
    // not from those held before.
    m_description.XregenerateParamKey();
}

void XModuleValue::XclearCachedData()
{
    // The owner, module and parameter names are borrowed pointers. Clearing them before the
    // strings they point to go away keeps a later sort from following them, and the next listing
    // fills the cache afresh.
    m_cached = false;
    m_ownerName = nullptr;
    m_moduleName = nullptr;
    m_channel = 0;
    m_aux = 0;
    m_paramName = nullptr;
    m_displayText.clear();
}

bool XModuleValue::XloadModuleValueXML(const juce::XmlElement* element)
{
    return XloadModuleValueXMLAttribute(element);
}

bool XModuleValue::XloadModuleValueXMLAttribute(const juce::XmlElement* element)
{
    // No element counts as nothing to read: the value stays as it was and the result is still
    // true.
    if (element == nullptr)
        return true;

    // The type must be read before the text, since the next step converts the text by it. A
    // missing attribute reads as 0, the counterpart of the writer leaving it out for integers.
    m_valueType = static_cast<OrvaneValueDataType>(XCheckedNumber::XreadIntAttribute(*element, C_valueTypeAttribute, 0));
    XUtility::XconvertStringToVarDataValue(m_value, m_valueType, element->getStringAttribute(C_valueAttribute));
    m_description.XloadDSPParamDescriptionXMLAttribute(element);
    m_description.XregenerateParamKey();
    return true;
}

juce::String XModuleValue::XgetValueText() const
{
    return XUtility::XconvertVarDataValueToString(m_value, m_valueType);
}

bool XModuleValue::XupdateModuleValueXML(juce::FileOutputStream* stream) const
{
    // The element is written piece by piece and the first failed write ends it with false, so a
    // failure can leave an incomplete element in the stream.
    if (! XXMLUtility::XappendText(stream, "\n<" + C_elementName) || ! m_description.XupdateDSPParamDescriptionXMLAttribute(stream))
        return false;

    if (m_valueType != OrvaneValueDataTypeInteger
        && ! XXMLUtility::XappendText(stream, C_presetValueTypeTag + juce::String(static_cast<int>(m_valueType)) + C_endQuote))
        return false;

    // Text values may hold quotes or angle brackets, so the text is escaped before it goes between
    // the attribute's quotes.
    return XXMLUtility::XappendText(stream, C_presetValueTag + XXMLUtility::XconvertTextForXML(XgetValueText()) + C_endQuote)
           && XXMLUtility::XappendText(stream, "></" + C_elementName + ">");
}

// ---------------------------------------------------------------------------------------------
// XModuleValueComparator

int XModuleValueComparator::compareElements(const XModuleValue* a, const XModuleValue* b)
{
    // The names come from the display cache, so a value that no listing has filled compares as
    // equal to everything. Sorting is only meaningful once both caches are filled.
    if (a == nullptr || b == nullptr || a->m_ownerName == nullptr || b->m_ownerName == nullptr
        || a->m_moduleName == nullptr || b->m_moduleName == nullptr)
        return 0;

    if (const int owner = a->m_ownerName->compare(*b->m_ownerName); owner != 0)
        return owner;
    if (const int module = a->m_moduleName->compare(*b->m_moduleName); module != 0)
        return module;
    if (a->m_channel != b->m_channel)
        return a->m_channel < b->m_channel ? -1 : 1;
    if (a->m_aux != b->m_aux)
        return a->m_aux < b->m_aux ? -1 : 1;

    // The parameter ID decides last: with equal names, channel 1 with parameter 9 comes before
    // channel 2 with parameter 3, because the channel was compared first.
    const int paramA = a->XgetParamDesc().XgetDSPParamID();
    const int paramB = b->XgetParamDesc().XgetDSPParamID();
    return paramA == paramB ? 0 : (paramA < paramB ? -1 : 1);
}

// ---------------------------------------------------------------------------------------------
// XModulePreset

XModulePreset::XModulePreset() = default;

XModulePreset::~XModulePreset()
{
    // The map holds raw pointers and would not delete the values itself.
    XcleanupPresetValues();
}

void XModulePreset::XobjectInitialize()
{
    m_presetID = 0;
    XBaseObject::XobjectInitialize();
}

void XModulePreset::XobjectClone(XBaseObject* target, bool flag)
{
    XBaseObject::XobjectClone(target, flag);

    auto* preset = dynamic_cast<XModulePreset*>(target);
    // The base part has already been cloned by now; a target of another type gets no preset ID and
    // no values.
    if (preset == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XModulePreset::XobjectClone: Invalid object type!");
        return;
    }

    preset->m_presetID = m_presetID;
    // XcopyValue refuses a key the target already holds, so the target keeps its own value there.
    // Only a target that starts empty ends up with exactly this set.
    for (ValueMap::Iterator it(m_values); it.next();)
        preset->XcopyValue(*it.getValue());
}

bool XModulePreset::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XBaseObject::XloadXMLAttribute(element))
        return false;
    // Only the low 16 bits are kept: 66536 becomes 1000 and -1 becomes 65535. XsetPresetID is not
    // used, so its range check does not apply to loaded IDs.
    m_presetID = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, C_idAttribute, 0) & 0xFFFF);
    return true;
}

bool XModulePreset::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    if (! XBaseObject::XloadXML(element))
        return false;

    // A set comes from files and devices' buffers of any size, and may name one key any number
    // of times: the first repeats are told as the adding tells them, the rest only counted and
    // told in one line when the set is read, or, within a reading pass, when the pass ends.
    XToldRows own;
    // Taken by reference, so that within a pass the count carries on from one set to the next
    // instead of starting again for each.
    XToldRows& repeats = t_readingPass.depth > 0 ? t_readingPass.repeats : own;

    for (const auto* child : element->getChildWithTagNameIterator(XModuleValue::C_elementName))
    {
        auto value = std::make_unique<XModuleValue>();
        value->XloadModuleValueXML(child);
        // The map is not emptied before loading, so a key held from earlier also counts as a
        // repeat and keeps its earlier value.
        if (m_values.contains(value->XgenerateParamKey()))
        {
            // The call is made only for the line it logs. The refusal leaves ownership with the
            // unique_ptr, which deletes the value at the end of the turn.
            if (repeats.XtellNext())
                XaddValue(value.get()); // refused, with its line
            continue;
        }
        // The key was just found free, so the set accepts the value and becomes its owner; release
        // keeps the unique_ptr from deleting it as well.
        XaddValue(value.release());
    }

    // Within a pass the count belongs to the pass, whose end logs it.
    if (&repeats == &own)
        logUntoldRepeats("XModulePreset::XloadXML: preset " + juce::String(m_presetID), own);
    return true;
}

XModulePreset::XReadingPass::XReadingPass(const char* reader)
{
    // Only the outermost pass finds depth 0 and sets the reader and a fresh count; a nested one
    // just raises the depth, so its own reader name is not used. The pointer is kept, not the
    // text, which therefore has to last until the pass ends.
    if (t_readingPass.depth++ == 0)
    {
        t_readingPass.reader = reader;
        t_readingPass.repeats = {};
    }
}

XModulePreset::XReadingPass::~XReadingPass()
{
    if (--t_readingPass.depth != 0)
        return;

    // Logged before the reset below, which drops both the reader and the count.
    logUntoldRepeats(t_readingPass.reader, t_readingPass.repeats);
    t_readingPass = {};
}

bool XModulePreset::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XBaseObject::XupdateXMLAttribute(stream, flag2, flag3) && xappendNumber(stream, C_presetIDTag, m_presetID);
}

bool XModulePreset::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // The base call writes the attributes and closes the opening tag, so it has to come before the
    // values.
    if (! XXMLUtility::XappendText(stream, "\n<" + C_elementName) || ! XBaseObject::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    for (ValueMap::Iterator it(m_values); it.next();)
        if (! it.getValue()->XupdateModuleValueXML(stream))
            return false;

    return XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

void XModulePreset::XsetPresetID(unsigned short id)
{
    // 0, 199 and 1000 pass, while 200 and 999 are refused.
    if (! XisValidPresetID(id))
    {
        XLogger::Xlog(XLOG_ERROR, "XModulePreset::XsetPresetID: Error Setting preset ID:" + juce::String(id));
        return;
    }
    m_presetID = id;
}

bool XModulePreset::XhasValueDefined(const XDSPParameterDescription& description) const
{
    // The key is generated on a copy, which leaves the caller's description unchanged.
    auto copy = description;
    return XhasValueDefined(copy.XgenerateParamKey());
}

bool XModulePreset::XhasValueDefined(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                     unsigned char param) const
{
    return XhasValueDefined(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param));
}

bool XModulePreset::XgetValue(int32_t key, juce::var& value) const
{
    // For a missing key the map's operator[] returns a default, here null, and adds no entry. The
    // caller's var then stays untouched.
    auto* held = m_values[key];
    if (held == nullptr)
        return false;
    value = held->XgetValue();
    return true;
}

bool XModulePreset::XgetValue(const XDSPParameterDescription& description, juce::var& value) const
{
    auto copy = description;
    return XgetValue(copy.XgenerateParamKey(), value);
}

bool XModulePreset::XgetValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                              juce::var& value) const
{
    return XgetValue(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), value);
}

bool XModulePreset::XsetValue(int32_t key, const juce::var& value)
{
    // A held object is changed in place, so pointers from XgetValueObject stay valid. Its display
    // cache is not refreshed by this.
    if (auto* held = m_values[key])
        held->XsetValue(value);
    else
        m_values.set(key, new XModuleValue(key, value));
    return true;
}

bool XModulePreset::XsetValue(const XDSPParameterDescription& description, const juce::var& value)
{
    auto copy = description;
    return XsetValue(copy.XgenerateParamKey(), value);
}

bool XModulePreset::XsetValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                              const juce::var& value)
{
    return XsetValue(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), value);
}

bool XModulePreset::XaddValue(XModuleValue* value)
{
    // On false the caller still owns the value and must delete it or keep it; on true the set
    // deletes it later.
    if (value == nullptr || m_values.contains(value->XgenerateParamKey()))
    {
        XLogger::Xlog(XLOG_ERROR, "XModulePreset::XaddValue: Error adding DSP value to preset");
        return false;
    }
    m_values.set(value->XgenerateParamKey(), value);
    return true;
}

bool XModulePreset::XcopyValue(const XModuleValue& value)
{
    auto* copy = new XModuleValue();
    copy->XcopyFromDSPValueObject(value);
    if (XaddValue(copy))
        return true;
    // A refused copy still belongs to this method, so it is deleted here.
    delete copy;
    return false;
}

bool XModulePreset::XremoveValue(XModuleValue* value)
{
    if (value == nullptr || ! m_values.contains(value->XgenerateParamKey()))
    {
        XLogger::Xlog(XLOG_ERROR, "XModulePreset::XremoveValue: Error removing DSP value to preset");
        return false;
    }
    // The key is taken first because value may be the held object itself, which is gone after the
    // delete. The object found under the key is the one deleted, so a caller passing the held
    // pointer must not use it afterwards.
    const int32_t key = value->XgenerateParamKey();
    delete m_values[key];
    m_values.remove(key);
    return true;
}

bool XModulePreset::XremoveValue(int32_t key)
{
    auto* held = m_values[key];
    if (held == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XModulePreset::XremoveValue: Error removing DSP value from preset");
        return false;
    }
    m_values.remove(key);
    delete held;
    return true;
}

bool XModulePreset::XremoveValue(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param)
{
    return XremoveValue(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param));
}

XModuleValue* XModulePreset::XdetachValue(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                          unsigned char param)
{
    // Unlike XremoveValue, this only takes the entry out of the map; the caller then has to delete
    // the object.
    const int32_t key = XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param);
    auto* held = m_values[key];
    if (held != nullptr)
        m_values.remove(key);
    return held;
}

void XModulePreset::XcleanupPresetValues()
{
    // Deleting the objects does not change the map's entries, so the walk can go on; the clear
    // afterwards drops the pointers, which no longer lead to anything.
    for (ValueMap::Iterator it(m_values); it.next();)
        delete it.getValue();
    m_values.clear();
}

juce::Array<int32_t> XModulePreset::XgetKeys() const
{
    juce::Array<int32_t> keys;
    for (ValueMap::Iterator it(m_values); it.next();)
        keys.add(it.getKey());
    return keys;
}

// Values under shared keys are not changed: a set with keys 1, 2 and 3 cleaned against one with 2,
// 3 and 4 keeps 2 and 3, and 4 is not added.
void XModulePreset::XcleanupPresetValueSet(const XModulePreset& other)
{
    // The keys are taken first so that the removals do not disturb the walk.
    for (const int32_t key : XgetKeys())
        if (! other.XhasValueDefined(key))
            XremoveValue(key);
}

void XModulePreset::XapplyPreset(XModulePreset& target) const
{
    for (ValueMap::Iterator it(m_values); it.next();)
    {
        // The target never gains a key here. Applying keys 2 and 3 to a target holding 1 and 2
        // writes 2, logs 3 and leaves 1 alone.
        if (target.XhasValueDefined(it.getKey()))
            target.XsetValue(it.getKey(), it.getValue()->XgetValue());
        else
            XLogger::Xlog(XLOG_ERROR, "XModulePreset::XapplyPreset: Error applying preset value key:" + keyText(it.getKey()));
    }
}

void XModulePreset::XcopyPreset(const XModulePreset& source)
{
    if (&source == this)
        return;
    // Surplus keys go first, then each source value is set or added: a set with 1 and 2 copied
    // from one with 2 and 3 loses 1, takes the new 2 and gains 3. The preset ID is not copied.
    XcleanupPresetValueSet(source);
    for (ValueMap::Iterator it(source.m_values); it.next();)
        XsetValue(it.getKey(), it.getValue()->XgetValue());
}

void XModulePreset::XfillPresetList(juce::Array<XModuleValue*>& list, const juce::String& ownerName,
                                    const juce::String& moduleName, const XDSPModuleDefinition* definition) const
{
    if (definition == nullptr)
        return;

    XModuleValueComparator comparator;
    for (ValueMap::Iterator it(m_values); it.next();)
    {
        auto* value = it.getValue();
        // The definition is looked up by parameter ID alone; a value whose parameter it does not
        // know is neither cached nor listed.
        const auto* parameter =
            dynamic_cast<const XDSPParameterDefinition*>(definition->XgetParameterDefinition(value->XgetParamDesc().XgetDSPParamID()));
        if (parameter == nullptr)
            continue;

        // A filled cache is used as it is, so after a value or name changes XclearCachedData has
        // to run before the next listing. The addresses of ownerName and moduleName are kept, so
        // both strings must outlive the cache.
        if (! value->m_cached)
        {
            value->m_cached = true;
            value->m_ownerName = &ownerName;
            value->m_moduleName = &moduleName;
            value->m_channel = value->XgetParamDesc().XgetDSPChannelID();
            // Where the module has no use for aux, -1 stands in for it, so such values all tie on
            // aux and sort by parameter.
            value->m_aux = definition->XisUseAux() ? value->XgetParamDesc().XgetDSPAuxID() : -1;
            value->m_paramName = &parameter->XgetDefinitionName();
            value->m_displayText = parameter->XconvertRawValueToDisplayString(static_cast<int>(value->XgetValue()))
                                   + parameter->XgetUnitString();
        }

        // The cache must be filled by now, because the comparator sorts by it. The list gets
        // borrowed pointers, which become invalid once the set deletes the values.
        if (parameter->XgetModType() != 1 && parameter->XsupportPresetSetting())
            list.addSorted(comparator, value);
    }
}

int XModulePreset::XcheckNumberOfParametersWithValue1(unsigned char param) const
{
    int count = 0;
    // Channel, aux and module type are not looked at, so the same parameter set to 1 on three
    // channels counts as 3. The cast to int makes a true count as 1, and a double of 1.5 too.
    for (ValueMap::Iterator it(m_values); it.next();)
        if (it.getValue()->XgetParamDesc().XgetDSPParamID() == param && static_cast<int>(it.getValue()->XgetValue()) == 1)
            ++count;
    return count;
}

void XModulePreset::XdumpValues() const
{
    int item = 0;
    // Items are numbered from 1 in map order, so an item number does not identify a value from one
    // dump to another; the key does.
    for (ValueMap::Iterator it(m_values); it.next();)
    {
        const auto* value = it.getValue();
        const auto& desc = value->XgetParamDesc();
        XLogger::Xlog(XLOG_ERROR, "Preset Dump : Item " + juce::String(++item) + " Key:" + keyText(it.getKey())
                                      + " ModType:" + juce::String(desc.XgetDSPModType()) + " Channel:"
                                      + juce::String(desc.XgetDSPChannelID()) + " Aux:" + juce::String(desc.XgetDSPAuxID())
                                      + " Param:" + juce::String(desc.XgetDSPParamID()) + " Value Type:"
                                      + juce::String(static_cast<int>(value->XgetValueType())) + " Value:" + value->XgetValueText());
    }
}

// ---------------------------------------------------------------------------------------------
// XModuleParamCopyBuffer

XModuleParamCopyBuffer::XModuleParamCopyBuffer(const juce::String& name, int inGroups, int outGroups, int bands)
{
    XsetBufferInfo(name, inGroups, outGroups, bands);
}

void XModuleParamCopyBuffer::XsetBufferInfo(const juce::String& name, int inGroups, int outGroups, int bands)
{
    // Only the record of where the values came from changes; the values held stay, so filling or
    // emptying the buffer is a separate step.
    m_moduleDefinitionName = name;
    m_inGroups = inGroups;
    m_outGroups = outGroups;
    m_bands = bands;
}

void XModuleParamCopyBuffer::XgetBufferInfo(juce::String& name, int& inGroups, int& outGroups, int& bands) const
{
    // Gives back what was last set; a buffer built without arguments yields an empty name and
    // three zeros.
    name = m_moduleDefinitionName;
    inGroups = m_inGroups;
    outGroups = m_outGroups;
    bands = m_bands;
}
