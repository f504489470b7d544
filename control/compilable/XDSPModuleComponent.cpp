/*
 * Gives a block of a DSP schematic its band count, validity, IO buffers and third-party control
 * names, and loads, saves and clones them. A band count edited on the property page runs through
 * XupdatePropertyAttributes into xchangeBandCount, which stores it, rebuilds the current values
 * and then tells the resource listeners. The third-party list is created on demand by loading,
 * cloning or setting a name; queries and removals take a null list as no names. IO buffers come
 * from two allocators held in static pointers, so blocks that compile together draw on the same
 * pools.
 */
#include "compilable/XDSPModuleComponent.h"

#include "compilable/XDSPModuleObjects.h"
#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLabelText.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "identity/XIOBufferID.h"
#include "parameter/XPropertyData.h"

#include <cstdlib>

const juce::String XDSPModuleComponent::C_GEQFrequencyLabelString[31] = {
    "20",  "25",  "31.5", "40",   "50",   "63", "80", "100",  "125", "160", "200", "250", "315", "400", "500", "630",
    "800", "1K",  "1.25K", "1.6K", "2K",  "2.5K", "3.15K", "4K", "5K",  "6.3K", "8K", "10K", "12.5K", "16K", "20K"
};
// The tags carry the leading blank and the opening quote, so the value can follow directly. The
// names inside them must stay equal to the ones XloadXMLAttribute reads, or saved values are lost
// on loading.
const juce::String XDSPModuleComponent::C_numFrequencyTag(" NUM_FRQ=\"");
const juce::String XDSPModuleComponent::C_invalidModuleTag(" INVALID=\"");

namespace
{
constexpr int C_audioPointType = 0;
constexpr int C_logicPointType = 1;
constexpr int C_controlPointType = 6;
constexpr int C_dspSchematicContainerBit = 2;
constexpr OrvaneObjectID C_dspEditingAttributesID = 231002;

// Definitions that get entries of their own on the property page.
constexpr unsigned int C_roomCombinerDefinition = 125;
constexpr unsigned int C_firDefinition = 65;
constexpr unsigned int C_coefficientFirDefinition = 66;
constexpr unsigned int C_configurableDefinition = 151;

// Property IDs of the DSP blocks.
constexpr int C_bandCountProperty = 12;
constexpr int C_roomCombinerBandsProperty = 168;
constexpr int C_firBandsProperty = 180;
// XloadPropertyAttributes lists this ID and the next two, but XupdatePropertyAttributes acts on
// the three band counts above; for the others it returns false unless the base class takes them.
constexpr int C_loadCoefficientsProperty = 181;
constexpr int C_coefficientWordsProperty = 182;
constexpr int C_modifyConfigProperty = 211;

constexpr int C_loadCoefficientsLabel = 846;
constexpr int C_modifyConfigLabel = 615;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

// Logic and control points share one pool, so their buffers are numbered together, while an audio
// buffer may have the same number as a logic one. The result is whatever the static pointer holds,
// so it can be null for a valid type as well.
XIOBufferIDCommon* allocatorOf(int ioType)
{
    if (ioType == C_audioPointType)
        return XCompilableComponent::C_audioIOBufferSequencePtr;
    if (ioType == C_logicPointType || ioType == C_controlPointType)
        return XCompilableComponent::C_logicIOBufferSequencePtr;
    return nullptr;
}

// Has to accept the same types as allocatorOf; a type added to one of them needs adding to the
// other.
bool isPointType(int ioType)
{
    return ioType == C_audioPointType || ioType == C_logicPointType || ioType == C_controlPointType;
}

OrvanePropertyID property(int id)
{
    return static_cast<OrvanePropertyID>(id);
}
} // namespace

XDSPModuleComponent::~XDSPModuleComponent()
{
    // Done while the block is still whole: once the base destructor runs, virtual calls no longer
    // reach this class.
    for (int slot = 0; slot < XModulePreset::C_presetSlotCount; ++slot)
        XclearPreset(slot);
    m_3rdPartyList.reset();
    // The array holds bare pointers that the block does not own, so the listeners are forgotten
    // here, not deleted.
    m_resourceListeners.clear();
}

// ---- object ---------------------------------------------------------------------------------

void XDSPModuleComponent::XobjectInitialize()
{
    m_valid = true;
    m_3rdPartyList.reset();
    // Has to run before the settings below: the container mask is widened by one bit from the
    // value the base leaves, not replaced, and the band count and tables must not be overwritten
    // by base defaults.
    XCompilableComponent::XobjectInitialize();
    xsetBandCount(0);
    xsetElementNameTables(XIO::C_DSPAllowedInputIO, XIO::C_DSPAllowedOutputIO, XIO::C_DSPAllowedInputOutputIO,
                          XIO::C_DSPTableLength);
    xsetAllowedContainerMask(XgetAllowedContainerMask() | C_dspSchematicContainerBit);

    const auto* definition = XgetModuleDefinition();
    // A single-band definition, an empty list or no definition leaves the count at 0. With a list
    // of 5, 7 and 10 the block starts with 5 bands.
    if (definition != nullptr && definition->XisMultiFrequency() && ! definition->XgetFrequencyList().isEmpty())
        xsetBandCount(definition->XgetFrequencyList().getFirst());
}

void XDSPModuleComponent::XobjectClone(XBaseObject* target, bool flag)
{
    // The base part is copied before the class of the target is checked, so a target of another
    // class is refused here with its base part already changed.
    XCompilableComponent::XobjectClone(target, flag);
    auto* module = dynamic_cast<XDSPModuleComponent*>(target);
    if (module == nullptr)
    {
        logError("XDSPModuleComponent::XobjectClone: Invalid object type!");
        return;
    }

    module->m_valid = m_valid;
    module->xsetBandCount(XgetNumberOfFrequencyBand());
    if (m_3rdPartyList != nullptr)
    {
        // The target creates the list itself, so it is the parent of that list and its own device
        // type sets the limit. Names the target had before are dropped in both branches.
        if (auto* list = module->xcreateEmpty3rdPartyControlConfig())
            m_3rdPartyList->XobjectClone(list, flag);
    }
    else
        module->xclear3rdPartyControlConfig();
}

bool XDSPModuleComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XCompilableComponent::XloadXML(element))
        return false;

    const auto* listElement = element->getChildByName(XDSP3rdPartyControlList::C_elementName);
    // A block without names has no such child; that counts as success and leaves m_3rdPartyList as
    // it is.
    if (listElement == nullptr)
        return true;

    auto* list = xcreateEmpty3rdPartyControlConfig();
    // A list that fails halfway is dropped, so the block ends up with no names rather than some of
    // them. The compilable part stays loaded although the result is false.
    if (list == nullptr || ! list->XloadXML(listElement))
    {
        logError("XDSPModuleComponent->XloadXML: Error loading 3rd Party Config data!");
        xclear3rdPartyControlConfig();
        return false;
    }
    return true;
}

bool XDSPModuleComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XCompilableComponent::XloadXMLAttribute(element))
        return false;
    // Stores the count without xchangeBandCount, so loading neither rebuilds the current values
    // from here nor calls the resource listeners.
    xsetBandCount(XCheckedNumber::XreadIntAttribute(*element, "NUM_FRQ", 0));
    // A missing attribute means valid, which matches the writer: it leaves INVALID out for a valid
    // block.
    m_valid = element->getStringAttribute("INVALID") != "TRUE";
    return true;
}

bool XDSPModuleComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return xupdateComponentElement(stream, flag1, flag2, flag3, m_3rdPartyList.get());
}

bool XDSPModuleComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // The chain stops at the first failed write. A valid block with 10 bands adds NUM_FRQ alone;
    // an invalid one adds INVALID after it.
    return XCompilableComponent::XupdateXMLAttribute(stream, flag2, flag3)
           && xappendNumber(stream, C_numFrequencyTag, XgetNumberOfFrequencyBand())
           && (m_valid || xappendTagged(stream, C_invalidModuleTag, "TRUE"));
}

bool XDSPModuleComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    // Names XModuleConnectivityComponent directly, so an override in XCompilableComponent would be
    // passed over; the update method does the same and the two should stay in step.
    if (! XModuleConnectivityComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const auto* definition = XgetModuleDefinition();
    // Definition ID 0 is treated like no definition: the connectivity properties are the whole
    // page, and that is a success.
    if (definition == nullptr || definition->XgetDefinitionID() == 0)
        return true;

    const bool editable = flag1 && flag2 && XisEditable();
    const unsigned int id = definition->XgetDefinitionID();
    const juce::var bands(XgetNumberOfFrequencyBand());
    if (! definition->XisMultiFrequency())
    {
        // The value is a caption for the entry, not data of the block.
        if (id == C_configurableDefinition)
            list.XaddPropertyData(property(C_modifyConfigProperty), editable,
                                  juce::var(XLabelText::XgetLabel(static_cast<XLabelTextID>(C_modifyConfigLabel))));
        return true;
    }

    if (id == C_firDefinition || id == C_coefficientFirDefinition)
    {
        // Added without options, so the page gets no list of choices for it, unlike the band
        // counts at the end of this method.
        list.XaddPropertyData(property(C_firBandsProperty), editable, bands);
        if (id == C_coefficientFirDefinition)
        {
            list.XaddPropertyData(property(C_loadCoefficientsProperty), editable,
                                  juce::var(XLabelText::XgetLabel(static_cast<XLabelTextID>(C_loadCoefficientsLabel))));
            juce::var coefficients;
            int words = 0;
            // The size is shown in words of 4 bytes: 1024 bytes give 256, and 1026 bytes give 256
            // too, since the division drops the rest. Without a binary value the entry shows 0.
            if (XgetCurrentValue(0, 255, 0, 6, coefficients) && coefficients.isBinaryData())
                words = static_cast<int>(coefficients.getBinaryData()->getSize() / 4);
            list.XaddPropertyData(property(C_coefficientWordsProperty), false, juce::var(words));
        }
        return true;
    }

    // The room combiner differs from the other blocks in the property ID alone;
    // XupdatePropertyAttributes treats both IDs alike. The entry is added first because the
    // options are then attached to it by that ID.
    const int bandProperty = id == C_roomCombinerDefinition ? C_roomCombinerBandsProperty : C_bandCountProperty;
    list.XaddPropertyData(property(bandProperty), editable, bands);
    list.XsetPropertyOptions(property(bandProperty), definition->XgetPossibleFrequencyStrings(), definition->XgetFrequencyList());
    return true;
}

bool XDSPModuleComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // True means that the base class has dealt with the ID. An ID it declines is tested here, and
    // false then tells the caller that neither took it.
    if (XModuleConnectivityComponent::XupdatePropertyAttributes(id, value))
        return true;

    const int number = static_cast<int>(id);
    if (number != C_bandCountProperty && number != C_roomCombinerBandsProperty && number != C_firBandsProperty)
        return false;

    // Runs before the listeners below are called, so they are given the new count and find the
    // current values already rebuilt.
    xchangeBandCount(static_cast<int>(value));
    if (number == C_firBandsProperty)
    {
        // As every listener of the block: the most recently registered first.
        const auto& listeners = xgetValueListeners();
        for (int i = listeners.size(); --i >= 0;)
            if (auto* listener = listeners[i])
                listener->XnumOfFrequencyBandUpdatedHandler(static_cast<uint32_t>(XgetNumberOfFrequencyBand()));
    }
    // Reached for each accepted band property, even when the new count equals the old one.
    XpropagateParentModifiedState(true);
    return true;
}

void XDSPModuleComponent::xchangeBandCount(int bands)
{
    // The order matters: the rebuild is not given the count, so it must find the new one already
    // stored, and the listeners that recompute resources must see both the count and the values in
    // their new state.
    xsetBandCount(bands);
    xreGenerateCurrentValueList(false);
    xinvokeResourceChangedRequest();
}

juce::String XDSPModuleComponent::XgetModuleDefinitionName() const
{
    const auto* definition = XgetModuleDefinition();
    return definition != nullptr ? definition->XgetDefinitionName() : juce::String();
}

XComponentEditingAttributes* XDSPModuleComponent::XcreateEditingAttributes()
{
    return xcreateEditingAttributes(C_dspEditingAttributesID);
}

// ---- IO buffers -----------------------------------------------------------------------------

unsigned short XDSPModuleComponent::xbuffer(int ioType, XBufferKind kind, unsigned short& highestAudio,
                                            unsigned short& highestLogic, const char* method)
{
    // Checked before a counter is touched: a wrong type gives 0, leaves both counters alone and
    // logs the name of the public getter that was called.
    if (! isPointType(ioType))
    {
        logError(juce::String("XDSPModuleComponent::") + method + ": Invalid point type!");
        return 0;
    }
    // Only the counter of the point's own pool is passed on. If an audio point is given buffer 9
    // while highestAudio is 7, highestAudio becomes 9 and highestLogic stays; a control point
    // moves highestLogic.
    return xtakeBuffer(allocatorOf(ioType), kind, ioType == C_audioPointType ? highestAudio : highestLogic,
                       XExhaustedBuffer::RaisesHighest);
}

unsigned short XDSPModuleComponent::XgetNextIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic)
{
    return xbuffer(ioType, XBufferKind::Next, highestAudio, highestLogic, "XgetNextIOBuffer");
}

unsigned short XDSPModuleComponent::XgetEmptyInputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic)
{
    return xbuffer(ioType, XBufferKind::EmptyInput, highestAudio, highestLogic, "XgetEmptyInputIOBuffer");
}

unsigned short XDSPModuleComponent::XgetEmptyOutputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic)
{
    return xbuffer(ioType, XBufferKind::EmptyOutput, highestAudio, highestLogic, "XgetEmptyOutputIOBuffer");
}

void XDSPModuleComponent::XreleaseIOBuffer(int ioType, unsigned short buffer)
{
    if (! isPointType(ioType))
    {
        logError("XDSPModuleComponent::XreleaseIOBuffer: Invalid point type!");
        return;
    }
    // The type must be the one the buffer was taken with, since the number does not tell its pool:
    // buffer 5 released as logic goes to the logic allocator even if it came from the audio one.
    if (auto* allocator = allocatorOf(ioType))
        allocator->XreleaseIOBufferID(buffer);
}

XDravikProcessType XDSPModuleComponent::XdetermineDravikProcessType(OrvaneValueDataType type) const
{
    return type == OrvaneValueDataTypeBinary ? DravikProcessType_Binary : DravikProcessType_DSP;
}

// ---- validity, resources, copy buffer ---------------------------------------------------------

bool XDSPModuleComponent::XcheckValidModuleForDeviceProcessor(const juce::String& processor)
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr)
        return false;
    const bool supported = definition->XisModuleSupportByProcessor(processor);
    // The check can clear the flag but does not set it again. A block once found unsuitable stays
    // invalid until XsetModuleValid, an initialisation, a load or a clone into it says otherwise.
    if (! supported)
        m_valid = false;
    return supported;
}

bool XDSPModuleComponent::XcheckValidModuleForDeviceSamplingRate(OrvaneDSPSamplingRate rate)
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr)
        return false;
    const bool supported = definition->XisModuleSupportSamplingRate(rate);
    // Shares the flag with the processor check: a block that failed there and passes here returns
    // true, yet XisValidModule stays false.
    if (! supported)
        m_valid = false;
    return supported;
}

// Counting down lets a listener remove itself during its call, as the entries still to come keep
// their index. juce::Array returns null for an index past its end, so the null test also covers a
// call that removes several.
void XDSPModuleComponent::xinvokeResourceChangedRequest()
{
    // The most recently registered first, as the value listeners are told.
    for (int i = m_resourceListeners.size(); --i >= 0;)
        if (auto* listener = m_resourceListeners[i])
            listener->XmoduleResourceUpdateRequestHandler(this);
}

bool XDSPModuleComponent::XapplyParamCopyBuffer()
{
    // The match is tested first because the buffer is applied to the value list alone, without
    // this block or its definition to compare with.
    if (! XsameAsGlobalParamCopyBuffer() || XgetCurrentValues() == nullptr)
        return false;
    C_globalModuleParamCopyBuffer.XapplyPreset(*XgetCurrentValues());
    // Told after the values are in place, so a listener that reads them back gets the new ones.
    xtellValueListeners(0, true);
    return true;
}

void XDSPModuleComponent::XcleanupGlobalCopyBuffer()
{
    // The buffer is static: emptying it takes the copied values away from every block, not just
    // from one.
    C_globalModuleParamCopyBuffer.XcleanupPresetValues();
}

// ---- third-party control names --------------------------------------------------------------

XDSP3rdPartyControlList* XDSPModuleComponent::xcreateEmpty3rdPartyControlConfig()
{
    // The old list goes first, so a failure below leaves the block without one. A pointer obtained
    // earlier from Xget3rdPartyControlList dangles after this call.
    m_3rdPartyList.reset();
    std::unique_ptr<XBaseObject> made(XcreateObject(230003, this, nullptr));
    auto* list = dynamic_cast<XDSP3rdPartyControlList*>(made.get());
    if (list == nullptr)
        return nullptr;
    // Until the cast has succeeded the first pointer stays the owner, so an object of another
    // class is deleted on return. Releasing before the reset keeps the list from having two
    // owners.
    made.release();
    m_3rdPartyList.reset(list);
    // The limit is fixed by the device type at the moment of creation: 100 configs for Pellanor,
    // 1000 for the others.
    list->XsetMaxNumOfConfig(XgetDSPDeviceType() != OrvaneDSPType_Pellanor ? 1000u : 100u);
    return list;
}

void XDSPModuleComponent::xclear3rdPartyControlConfig()
{
    m_3rdPartyList.reset();
}

bool XDSPModuleComponent::xmodified(bool changed)
{
    // Hands its argument back, so callers can wrap a list operation in it; a refused or
    // ineffective change leaves the modified state alone.
    if (changed)
        XpropagateParentModifiedState(true);
    return changed;
}

bool XDSPModuleComponent::Xhas3rdPartyConfigDefined() const
{
    // A list stays in place after its last name is removed, so its existence alone does not mean
    // that names are defined.
    return m_3rdPartyList != nullptr && ! m_3rdPartyList->XisEmpty();
}

bool XDSPModuleComponent::Xhas3rdPartyConfigDefined(int key) const
{
    return m_3rdPartyList != nullptr && m_3rdPartyList->XhasConfigDefined(key);
}

bool XDSPModuleComponent::Xhas3rdPartyConfigDefined(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                                    unsigned char param) const
{
    return m_3rdPartyList != nullptr && m_3rdPartyList->XhasConfigDefined(moduleType, channel, aux, param);
}

bool XDSPModuleComponent::Xget3rdPartyConfigName(int key, juce::String& name) const
{
    // Without a list the caller gets an empty name, not the text it passed in.
    name.clear();
    return m_3rdPartyList != nullptr && m_3rdPartyList->XgetConfigName(key, name);
}

bool XDSPModuleComponent::Xget3rdPartyConfigName(const XDSPParameterDescription* description, juce::String& name) const
{
    name.clear();
    return m_3rdPartyList != nullptr && m_3rdPartyList->XgetConfigName(description, name);
}

bool XDSPModuleComponent::Xget3rdPartyConfigName(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                                 unsigned char param, juce::String& name) const
{
    name.clear();
    return m_3rdPartyList != nullptr && m_3rdPartyList->XgetConfigName(moduleType, channel, aux, param, name);
}

void XDSPModuleComponent::Xregenerate3rdPartyControlNameChecker(XUniqueName& names) const
{
    if (m_3rdPartyList != nullptr)
        m_3rdPartyList->Xregenerate3rdPartyControlNameChecker(names);
}

void XDSPModuleComponent::XfillModule3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list, int& sequence,
                                                               unsigned short deviceComponentID, const juce::String& deviceName)
{
    // The block adds its own ID, name and definition to the device's. The sequence goes on by
    // reference, so one numbering can run through several blocks.
    if (m_3rdPartyList != nullptr)
        m_3rdPartyList->XfillConfigList(list, sequence, deviceComponentID, deviceName, XgetComponentID(), XgetComponentName(),
                                        XgetModuleDefinition());
}

void XDSPModuleComponent::Xcheck3rdPartyControlConfigCount(unsigned int& count) const
{
    // Adds to the caller's value instead of setting it: blocks with 2, 0 and 5 configs take a
    // count that starts at 0 to 7.
    if (m_3rdPartyList != nullptr)
        count += static_cast<unsigned int>(m_3rdPartyList->XgetNumberOfConfig());
}

bool XDSPModuleComponent::Xset3rdPartyConfig(int key, const juce::String& name, XUniqueName& names, unsigned int& count)
{
    // The list is created before the name is judged, so a refused name can leave an empty list
    // behind; Xhas3rdPartyConfigDefined accounts for that.
    auto* list = m_3rdPartyList != nullptr ? m_3rdPartyList.get() : xcreateEmpty3rdPartyControlConfig();
    return list != nullptr && xmodified(list->XsetConfigName(key, name, names, count));
}

bool XDSPModuleComponent::Xset3rdPartyConfig(unsigned int key, const juce::String& name, XUniqueName& names, unsigned int& count)
{
    // Keys above 2147483647 reach the list as negative numbers.
    return Xset3rdPartyConfig(static_cast<int>(key), name, names, count);
}

bool XDSPModuleComponent::Xset3rdPartyConfig(const XDSPParameterDescription* description, const juce::String& name,
                                             XUniqueName& names, unsigned int& count)
{
    auto* list = m_3rdPartyList != nullptr ? m_3rdPartyList.get() : xcreateEmpty3rdPartyControlConfig();
    return list != nullptr && xmodified(list->XsetConfigName(description, name, names, count));
}

bool XDSPModuleComponent::Xset3rdPartyConfig(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                             unsigned char param, const juce::String& name, XUniqueName& names,
                                             unsigned int& count)
{
    auto* list = m_3rdPartyList != nullptr ? m_3rdPartyList.get() : xcreateEmpty3rdPartyControlConfig();
    return list != nullptr && xmodified(list->XsetConfigName(moduleType, channel, aux, param, name, names, count));
}

bool XDSPModuleComponent::Xremove3rdPartyConfig(int key, XUniqueName& names, unsigned int& count)
{
    if (m_3rdPartyList == nullptr)
        return false;
    // Both branches work through the list, which gets the name checker and the count to keep them
    // in step. xclear3rdPartyControlConfig drops the list without touching either and without
    // marking the block modified.
    return xmodified(key == -1 ? m_3rdPartyList->XremoveAllConfig(names, count) : m_3rdPartyList->XremoveConfig(key, names, count));
}

bool XDSPModuleComponent::Xremove3rdPartyConfig(const XDSPParameterDescription* description, XUniqueName& names,
                                                unsigned int& count)
{
    if (m_3rdPartyList == nullptr)
        return false;
    // Null means all here, so a caller whose description comes from a lookup that can fail has to
    // test it first, or every name of the block goes.
    return xmodified(description == nullptr ? m_3rdPartyList->XremoveAllConfig(names, count)
                                            : m_3rdPartyList->XremoveConfig(description, names, count));
}

bool XDSPModuleComponent::Xremove3rdPartyConfig(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                                unsigned char param, XUniqueName& names, unsigned int& count)
{
    // No combination of the four bytes stands for all configs in this overload; they are passed on
    // as they are.
    return m_3rdPartyList != nullptr && xmodified(m_3rdPartyList->XremoveConfig(moduleType, channel, aux, param, names, count));
}

bool XDSPModuleComponent::Xremove3rdPartyConfig(XUniqueName& names, unsigned int& count)
{
    return m_3rdPartyList != nullptr && xmodified(m_3rdPartyList->XremoveAllConfig(names, count));
}

bool XDSPModuleComponent::Xcheck3rdPartyConfigNameRequest(juce::String& name)
{
    // The request methods do not touch m_3rdPartyList themselves: they pass the question up
    // through the parents and return the answer.
    return XpropagateParentCheck3rdPartyControlConfigNameRequest(0, name);
}

int XDSPModuleComponent::Xcheck3rdPartyConfigCountRequest()
{
    return XpropagateParentCheck3rdPartyControlConfigCountRequest(0);
}

bool XDSPModuleComponent::Xset3rdPartyConfigRequest(int key, juce::String& name)
{
    // The component ID goes along because the key alone does not say which block it belongs to.
    return XpropagateParentSet3rdPartyControlConfigRequest(key, 0, XgetComponentID(), name);
}

bool XDSPModuleComponent::Xremove3rdPartyConfigRequest(int key)
{
    // A key of -1 is passed up unchanged; the meaning it has in Xremove3rdPartyConfig is not
    // applied at this point.
    return XpropagateParentRemove3rdPartyControlConfigRequest(key, 0, XgetComponentID());
}
