#include "elements/XControlBaseComponent.h"
#include "elements/XControlPresetButtonComponent.h"

#include "compilable/XDSPModuleComponent.h"
#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XParameterDefinition.h"
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XControlGraphID.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include "foundation/XUtility.h"
#include "model/XBaseContainer.h"
#include "parameter/XPropertyData.h"
#include "setting/XSystemSetting.h"
#include "proxies/XDSPOrvaneProxy.h"
#include "proxies/XDSPProxyManager.h"

#include <cstdlib>

namespace
{
const juce::String C_thirdPartyTag = " THIRD_PARTY=\"";
const juce::String C_genericTag = " GENERIC=\"";
const juce::String C_luaDriverTag = " LUA_DRIVER=\"";
const juce::String C_cantorelleTag = " CANTORELLE=\"";
const juce::String C_showUnitTag = " SHOW_UNIT=\"";
const juce::String C_controlMaxTag = " MAX=\"";
const juce::String C_controlMinTag = " MIN=\"";
const juce::String C_controlStepTag = " STEP=\"";
const juce::String C_controlValueTag = " VALUE=\"";
const juce::String C_controlDescTag = " CTRL_DESC=\"";
const juce::String C_nonControllableTag = " NON_CONTROLLABLE=\"";
const juce::String C_onlineDisableTag = " ONLINE_DISABLE=\"";
const juce::String C_useAuxTag = " USE_AUX=\"";
const juce::String C_alwaysOnlineTag = " ALWAYS_ONLINE=\"";
const juce::String C_netDelayTag = " NET_DELAY=\"";
const juce::String C_toAllDevicesTag = " TO_ALL_DEVICES=\"";
const juce::String C_allDeviceIDTag = " ALL_DEVICE_ID=\"";
const juce::String C_allDSPTypeTag = " ALL_DSP_TYPE=\"";

/** "Unknown": what an element shows of a binding it cannot name. */
constexpr auto C_unknownLabel = static_cast<XLabelTextID>(60);

const juce::String C_summaryMaxTag = " D_MAX=\"";
const juce::String C_summaryMinTag = " D_MIN=\"";
const juce::String C_summaryStepTag = " D_STEP=\"";
const juce::String C_summaryUnitTag = " UNIT=\"";
const juce::String C_summaryPrecisionTag = " PRECISION=\"";
const juce::String C_summaryMapTag = " MAP_STR=\"";

const juce::String C_pellanorPresetModuleDefName = "CPU____0";
const juce::String C_dravikPresetModuleDefName = "DVKCPU_0";

bool isTrue(const juce::XmlElement* element, const char* name)
{
    return element->getStringAttribute(name) == XXMLUtility::C_strue;
}

juce::StringArray tokens(const juce::String& text)
{
    juce::StringArray list;
    list.addTokens(text, " \t\r\n", "");
    list.removeEmptyStrings();
    return list;
}

/** An empty parameter of the class a control type binds; null for an unknown type. */
std::unique_ptr<XDSPParameterID> parameterOfType(int controlType)
{
    switch (controlType)
    {
        case XControlBaseComponent::C_controlNative: return std::make_unique<XDSPOrvaneParameterID>();
        case XControlBaseComponent::C_controlThirdParty: return std::make_unique<XDSP3rdPartyParameterID>();
        case XControlBaseComponent::C_controlGeneric:
        case XControlBaseComponent::C_controlLuaDriver: return std::make_unique<XDSPGenericParameterID>();
        case XControlBaseComponent::C_controlCantorelle: return std::make_unique<XDSPCantorelleParameterID>();
        default: return nullptr;
    }
}

/** The control type a parameter of its own class makes of an empty element; 0 for none. */
int controlTypeOf(const XDSPParameterID* parameter)
{
    if (dynamic_cast<const XDSPOrvaneParameterID*>(parameter) != nullptr)
        return XControlBaseComponent::C_controlNative;
    if (dynamic_cast<const XDSPCantorelleParameterID*>(parameter) != nullptr)
        return XControlBaseComponent::C_controlCantorelle;

    if (auto* generic = dynamic_cast<const XDSPGenericParameterID*>(parameter))
    {
        // Described protocols and Lua drivers are told apart by the range of their IDs.
        const auto id = generic->XgetProtocolID();
        if (id > 1999999u && id <= 3999999u)
            return XControlBaseComponent::C_controlGeneric;
        if (id > 3999999u && id <= 5999999u)
            return XControlBaseComponent::C_controlLuaDriver;
        return -1;
    }

    return 0;
}
} // namespace

XControlBaseComponent::XControlBaseComponent() = default;

XControlBaseComponent::~XControlBaseComponent()
{
    xdetachAllDSPProxy();

    if (m_module != nullptr)
    {
        m_module->XremoveComponentDestroyedListener(this);
        m_module->XremoveValueChangedListener(this);
        m_module = nullptr;
    }

    m_lastModule = nullptr;
    xclearParameters();

    for (auto& graph : m_graphs)
        graph.reset();
}

void XControlBaseComponent::XobjectInitialize()
{
    m_onlineMode = true;
    m_uiRawValue = 0;
    m_uiValue = 0.0;
    m_uiValueCorrected = 0.0;
    m_displayString.clear();
    m_dspRawValue = -1;
    m_forcedWrite = false;
    m_netDelay = -1;
    m_subscription = false;
    m_module = nullptr;
    m_lastModule = nullptr;

    xclearParameters();
    m_proxies.clear();

    m_showUnit = true;
    XresetUIRawRange();
    m_rawTarget = -1;
    m_description.clear();
    m_nonControllable = false;
    m_offlineLock = false;
    m_useAux = false;
    m_alwaysOnline = false;
    m_tooltips.clear();
    m_periodicBroadcast = false;
    m_controlType = C_controlNative;
    m_onlineDisabled = false;
    m_toAllDevices = false;
    m_allDeviceIDs.clear();
    m_allDeviceTypes.clear();
    xclearCaches();
    m_online = true;

    for (auto& graph : m_graphs)
        graph.reset();

    XDragableComponent::XobjectInitialize();

    XsetComponentSize(60, 40);
    xsetAllowedContainerMask(XgetAllowedContainerMask() | 0xd8);
}

void XControlBaseComponent::XresetUIRawRange()
{
    m_rawMax = C_rawMaxSentinel;
    m_rawMin = C_rawMinSentinel;
    m_rawStep = C_rawMaxSentinel;
}

void XControlBaseComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDragableComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlBaseComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XobjectClone: Invalid object type!");
        return;
    }

    other->m_periodicBroadcast = m_periodicBroadcast;
    other->m_controlType = m_controlType;
    other->m_onlineDisabled = m_onlineDisabled;
    other->m_showUnit = m_showUnit;
    other->m_rawMax = m_rawMax;
    other->m_rawMin = m_rawMin;
    other->m_rawStep = m_rawStep;
    other->m_rawTarget = m_rawTarget;
    other->m_description = m_description;
    other->m_dspRawValue = m_dspRawValue;
    other->m_nonControllable = m_nonControllable;
    other->m_offlineLock = m_offlineLock;
    other->m_forcedWrite = m_forcedWrite;
    other->m_netDelay = m_netDelay;
    other->m_toAllDevices = m_toAllDevices;
    other->m_allDeviceIDs = m_allDeviceIDs;
    other->m_allDeviceTypes = m_allDeviceTypes;
    other->m_useAux = m_useAux;
    other->m_alwaysOnline = m_alwaysOnline;
    other->m_tooltips = m_tooltips;

    other->xclearParameters();

    for (size_t index = 0; index < m_parameters.size(); ++index)
    {
        const auto* source = m_parameters[index].get();

        if (source == nullptr)
            continue;

        auto copy = parameterOfType(m_controlType);

        if (copy == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XobjectClone: Invalid Control Type");
            return;
        }

        copy->XcopyFromIDObject(source);
        copy->XregenerateProxyKey();
        auto* added = copy.get();
        other->xappendParameter(copy.release());

        if (index == 0)
            other->xobtainDSPParameterCache(added);
    }

    for (size_t slot = 0; slot < m_graphs.size(); ++slot)
        if (m_graphs[slot] != nullptr)
        {
            auto graph = std::make_unique<XControlGraphID>();
            graph->XcopyFromIDObject(m_graphs[slot].get());
            other->m_graphs[slot] = std::move(graph);
        }
}

void XControlBaseComponent::XcloneDynamicDisplayNames(XBaseObject* target)
{
    XDragableComponent::XcloneDynamicDisplayNames(target);
    auto* other = dynamic_cast<XControlBaseComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XcloneDynamicDisplayNames: Invalid object type!");
        return;
    }

    other->m_rawMax = m_rawMax;
    other->m_rawMin = m_rawMin;
    other->m_rawStep = m_rawStep;
}

void XControlBaseComponent::XclearDynamicDisplayNames()
{
    XDragableComponent::XclearDynamicDisplayNames();
    XresetUIRawRange();
    m_rawTarget = -1;
}

// ---- XML -------------------------------------------------------------------------------------

bool XControlBaseComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    if (isTrue(element, "THIRD_PARTY") || isTrue(element, "3RD_PARTY"))
        m_controlType = C_controlThirdParty;
    else if (isTrue(element, "GENERIC"))
        m_controlType = C_controlGeneric;
    else if (isTrue(element, "LUA_DRIVER"))
        m_controlType = C_controlLuaDriver;
    else if (isTrue(element, "CANTORELLE"))
        m_controlType = C_controlCantorelle;
    else
        m_controlType = C_controlNative;

    m_showUnit = element->getStringAttribute("SHOW_UNIT") != XXMLUtility::C_sfalse;
    m_rawMax = element->getIntAttribute("MAX", C_rawMaxSentinel);
    m_rawMin = element->getIntAttribute("MIN", C_rawMinSentinel);
    m_rawStep = element->getIntAttribute("STEP", C_rawMaxSentinel);
    m_rawTarget = element->getIntAttribute("VALUE", -1);
    m_description = element->getStringAttribute("CTRL_DESC");
    m_nonControllable = isTrue(element, "NON_CONTROLLABLE");
    m_onlineDisabled = isTrue(element, "ONLINE_DISABLE");
    m_useAux = isTrue(element, "USE_AUX");
    m_alwaysOnline = isTrue(element, "ALWAYS_ONLINE");
    m_netDelay = element->getIntAttribute("NET_DELAY", -1);
    m_toAllDevices = isTrue(element, "TO_ALL_DEVICES");

    if (m_toAllDevices)
    {
        // The two lists are read as pairs; tokens of the longer one have no partner and go.
        const auto ids = tokens(element->getStringAttribute("ALL_DEVICE_ID"));
        const auto types = tokens(element->getStringAttribute("ALL_DSP_TYPE"));

        for (int i = 0; i < ids.size() && i < types.size(); ++i)
        {
            m_allDeviceIDs.add(static_cast<juce::uint64>(std::strtoull(ids[i].toRawUTF8(), nullptr, 10)));
            m_allDeviceTypes.add(static_cast<OrvaneDSPType>(types[i].getIntValue()));
        }
    }

    if (element->getStringAttribute("MOD_DEF_NAME").isNotEmpty())
    {
        auto parameter = std::make_unique<XDSPOrvaneParameterID>();

        if (! parameter->XloadDSPParamXML(element))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXMLAttribute: Error loading old version parameter ID from XML. "
                                      "XML read aborted!");
            return false;
        }

        parameter->XregenerateProxyKey();
        xappendParameter(parameter.release());
    }

    return true;
}

bool XControlBaseComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXML(element))
        return false;

    if (! xloadParameterChildren(element))
        return false;

    xobtainGenericCache();

    if (! xloadGraphChildren(element))
        return false;

    return xremapAllDSPProxy();
}

bool XControlBaseComponent::xloadParameterChildren(const juce::XmlElement* element)
{
    for (auto* child : element->getChildWithTagNameIterator("DSP_CONTROL"))
    {
        auto parameter = std::make_unique<XDSPOrvaneParameterID>();

        if (! parameter->XloadDSPParamXML(child))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading parameter ID from XML. XML read aborted!");
            return false;
        }

        if (m_toAllDevices && ! m_allDeviceIDs.isEmpty())
        {
            // The one child stands for every listed device.
            xexpandToAllDeviceDSPParameterList(parameter.get());
            continue;
        }

        parameter->XregenerateProxyKey();
        xappendParameter(parameter.release());
    }

    for (const char* tag : { "THIRD_PARTY_CONTROL", "3RD_PARTY_CONTROL" })
        for (auto* child : element->getChildWithTagNameIterator(tag))
        {
            auto parameter = std::make_unique<XDSP3rdPartyParameterID>();

            if (! parameter->XloadDSPParamXML(child))
            {
                XLogger::Xlog(XLOG_ERROR,
                              "XControlBaseComponent->XloadXML: Error loading 3rd party parameter ID from XML. XML read aborted!");
                return false;
            }

            parameter->XregenerateProxyKey();
            xappendParameter(parameter.release());
        }

    for (auto* child : element->getChildWithTagNameIterator("GENERIC_CONTROL"))
    {
        auto parameter = std::make_unique<XDSPGenericParameterID>();

        if (! parameter->XloadDSPParamXML(child))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading generic parameter ID from XML. XML read aborted!");
            return false;
        }

        if (parameter->XgetParameterDescriptionName().isEmpty())
            parameter->XsetParameterDescriptionName(m_description);

        xattachLookupTable(*parameter);
        parameter->XregenerateProxyKey();
        xappendParameter(parameter.release());
    }

    for (auto* child : element->getChildWithTagNameIterator("CANTORELLE_CONTROL"))
    {
        auto parameter = std::make_unique<XDSPCantorelleParameterID>();

        if (! parameter->XloadDSPParamXML(child))
        {
            XLogger::Xlog(XLOG_ERROR,
                          "XControlBaseComponent->XloadXML: Error loading cantorelle parameter ID from XML. XML read aborted!");
            return false;
        }

        parameter->XregenerateProxyKey();
        xappendParameter(parameter.release());
    }

    return true;
}

void XControlBaseComponent::xattachLookupTable(XDSPGenericParameterID& parameter)
{
    // Only described protocols carry value tables; Lua drivers convert in their scripts.
    const auto id = parameter.XgetProtocolID();

    if (id < 2000000u || id > 3999999u)
        return;

    if (auto* protocol = dynamic_cast<XGenericProtocolDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(id)))
        parameter.XsetGenericValueLookupTable(protocol->XgetLookupTable(parameter.XgetWriteMessageID(), parameter.XgetWriteReplyMessageID(),
                                                                        parameter.XgetReadMessageID(), parameter.XgetReadReplyMessageID()));
}

bool XControlBaseComponent::xloadGraphChildren(const juce::XmlElement* element)
{
    for (auto* child : element->getChildWithTagNameIterator("GRAPH_CONTROL"))
    {
        auto graph = std::make_unique<XControlGraphID>();

        if (! graph->XloadControlGraphParamXML(child))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading graph ID from XML. XML read aborted!");
            return false;
        }

        const int slot = graph->XgetGraphType();

        // A graph type outside the slots cannot be kept (nor written back) anywhere.
        if (slot < 0 || slot >= C_numOfGraphSlots || m_graphs[static_cast<size_t>(slot)] != nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Duplicate graph type definition ID:" + juce::String(slot));
            continue;
        }

        m_graphs[static_cast<size_t>(slot)] = std::move(graph);
    }

    return xloadOlderGraphForm(element);
}

bool XControlBaseComponent::xloadOlderGraphForm(const juce::XmlElement* element)
{
    // Older files carry one graph binding in the element's own attributes.
    const int type = element->getIntAttribute("GRAPH_TYPE", -1);
    const auto moduleName = element->getStringAttribute("MOD_DEF_NAME");
    const auto moduleID = static_cast<std::uint16_t>(element->getIntAttribute("DEVICE_PERM_ID", 0));

    if (type == -1)
        return true;

    if (type == C_loudspeakerGraphType)
    {
        constexpr int slots[] = { 0, 5, 6 };

        for (int slot : slots)
            if (m_graphs[static_cast<size_t>(slot)] != nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading Quorrel LoudSpeaker Graph ID: Duplicate ID");
                return false;
            }

        std::array<std::unique_ptr<XControlGraphID>, 3> graphs;

        for (size_t i = 0; i < graphs.size(); ++i)
        {
            graphs[i] = std::make_unique<XControlGraphID>();
            graphs[i]->XsetGraphType(slots[i]);

            if (! graphs[i]->XloadControlGraphParamXML(element))
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading Quorrel LoudSpeaker Graph ID:");
                return false;
            }

            graphs[i]->XsetModuleDefName(moduleName);
            graphs[i]->XsetModuleID(moduleID);
        }

        for (size_t i = 0; i < graphs.size(); ++i)
            m_graphs[static_cast<size_t>(slots[i])] = std::move(graphs[i]);

        return true;
    }

    auto graph = std::make_unique<XControlGraphID>();

    if (! graph->XloadControlGraphParamXML(element))
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading Quorrel graph ID from XML. XML read aborted!");
        return false;
    }

    const int slot = graph->XgetGraphType();

    if (slot < 0 || slot >= C_numOfGraphSlots || m_graphs[static_cast<size_t>(slot)] != nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Duplicate Quorrel graph type definition ID:" + juce::String(slot));
        return true;
    }

    graph->XsetModuleDefName(moduleName);
    graph->XsetModuleID(moduleID);
    m_graphs[static_cast<size_t>(slot)] = std::move(graph);
    return true;
}

bool XControlBaseComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XXMLUtility::XappendText(stream, "\n<COMPONENT") || ! XDragableComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    for (const auto& parameter : m_parameters)
    {
        if (! parameter->XupdateDSPParamXML(stream))
            return false;

        // Sent to all devices, the first parameter stands for all of them.
        if (m_toAllDevices)
            break;
    }

    for (const auto& graph : m_graphs)
        if (graph != nullptr && ! graph->XupdateControlGraphParamXML(stream))
            return false;

    return XXMLUtility::XappendText(stream, "\n</COMPONENT>");
}

bool XControlBaseComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const juce::String* marker = nullptr;

    switch (m_controlType)
    {
        case C_controlThirdParty: marker = &C_thirdPartyTag; break;
        case C_controlGeneric: marker = &C_genericTag; break;
        case C_controlLuaDriver: marker = &C_luaDriverTag; break;
        case C_controlCantorelle: marker = &C_cantorelleTag; break;
        default: break;
    }

    if (marker != nullptr && ! xappendTagged(stream, *marker, XXMLUtility::C_strue))
        return false;

    if (! m_showUnit && ! xappendTagged(stream, C_showUnitTag, XXMLUtility::C_sfalse))
        return false;

    if ((m_rawMax != C_rawMaxSentinel && ! xappendNumber(stream, C_controlMaxTag, m_rawMax))
        || (m_rawMin != C_rawMinSentinel && ! xappendNumber(stream, C_controlMinTag, m_rawMin))
        || (m_rawStep != C_rawMaxSentinel && ! xappendNumber(stream, C_controlStepTag, m_rawStep))
        || (m_rawTarget != -1 && ! xappendNumber(stream, C_controlValueTag, m_rawTarget)))
        return false;

    if (m_description.isNotEmpty() && ! xappendTagged(stream, C_controlDescTag, XXMLUtility::XconvertTextForXML(m_description)))
        return false;

    const std::pair<const juce::String*, bool> flags[] = { { &C_nonControllableTag, m_nonControllable },
                                                           { &C_onlineDisableTag, m_onlineDisabled },
                                                           { &C_useAuxTag, m_useAux },
                                                           { &C_alwaysOnlineTag, m_alwaysOnline } };

    for (const auto& flag : flags)
        if (flag.second && ! xappendTagged(stream, *flag.first, XXMLUtility::C_strue))
            return false;

    if (m_netDelay != -1 && ! xappendNumber(stream, C_netDelayTag, m_netDelay))
        return false;

    if (m_toAllDevices)
    {
        juce::StringArray ids, types;

        for (int i = 0; i < m_allDeviceIDs.size() && i < m_allDeviceTypes.size(); ++i)
        {
            ids.add(juce::String(m_allDeviceIDs[i]));
            types.add(juce::String(static_cast<int>(m_allDeviceTypes[i])));
        }

        if (! xappendTagged(stream, C_toAllDevicesTag, XXMLUtility::C_strue)
            || ! xappendTagged(stream, C_allDeviceIDTag, ids.joinIntoString(" "))
            || ! xappendTagged(stream, C_allDSPTypeTag, types.joinIntoString(" ")))
            return false;
    }

    if (flag2 && (m_controlType == C_controlNative || m_controlType == C_controlCantorelle) && m_definition != nullptr)
        return xupdateDefinitionSummary(stream);

    return true;
}

bool XControlBaseComponent::xupdateDefinitionSummary(juce::FileOutputStream* stream)
{
    // Device files are read where no definition library is at hand: they carry the range,
    // unit and value texts of the parameter themselves.
    const int maximum = XgetUIRawMaxValue();
    const int minimum = XgetUIRawMinValue();
    const int step = XgetUIRawStep();

    if (! xappendNumber(stream, C_summaryMaxTag, maximum) || ! xappendNumber(stream, C_summaryMinTag, minimum)
        || ! xappendNumber(stream, C_summaryStepTag, step)
        || ! xappendTagged(stream, C_summaryUnitTag, XXMLUtility::XconvertTextForXML(XgetUIUnitString()))
        || ! xappendTagged(stream, C_summaryPrecisionTag, juce::String(static_cast<unsigned int>(m_definition->XgetPrecision()))))
        return false;

    if (! m_definition->XisMapString())
        return true;

    if (! xappendTagged(stream, C_summaryMapTag, XXMLUtility::C_strue))
        return false;

    // 64 bits, so that the walk ends at the maximum even next to the 32-bit limit; a step that
    // would never advance gives the minimum's text alone.
    for (juce::int64 n = minimum; n <= maximum; n += step)
    {
        const auto value = static_cast<int>(n);

        if (! xappendTagged(stream, " STR_" + juce::String(value) + "=\"",
                            XXMLUtility::XconvertTextForXML(XgetDSPDisplayStirngFromDisplayRawValue(value))))
            return false;

        if (step <= 0)
            break;
    }

    return true;
}

// ---- binding -----------------------------------------------------------------------------------

XDSPParameterID* XControlBaseComponent::XgetFirstControlParamID() const
{
    return m_parameters.empty() ? nullptr : m_parameters.front().get();
}

XDSPParameterID* XControlBaseComponent::XgetDSPParameter(int index) const
{
    return index >= 0 && index < XgetNumberOfDSPParameters() ? m_parameters[static_cast<size_t>(index)].get() : nullptr;
}

const XControlGraphID* XControlBaseComponent::XgetControlGraph(int slot) const
{
    return slot >= 0 && slot < C_numOfGraphSlots ? m_graphs[static_cast<size_t>(slot)].get() : nullptr;
}

void XControlBaseComponent::xappendParameter(XDSPParameterID* parameter)
{
    m_parameterKeys.insert(parameter->XregenerateParamKey());
    m_parameters.emplace_back(parameter);
}

void XControlBaseComponent::xclearCaches()
{
    m_definition = nullptr;
    m_thirdPartyCache = nullptr;
    m_genericCache = nullptr;
}

void XControlBaseComponent::xclearParameters()
{
    // The caches point into the list.
    xclearCaches();
    m_parameters.clear();
    m_parameterKeys.clear();
}

XDSPGenericParameterID* XControlBaseComponent::xfirstGeneric() const
{
    return dynamic_cast<XDSPGenericParameterID*>(XgetFirstControlParamID());
}

void XControlBaseComponent::xobtainGenericCache()
{
    if (auto* first = XgetFirstControlParamID())
        xobtainDSPParameterCache(first);
    else
        xclearCaches();
}

const XParameterDefinition* XControlBaseComponent::xobtainDSPParameterCache(XDSPParameterID* parameter)
{
    if (parameter == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining parameter definition");
        m_definition = nullptr;
        return nullptr;
    }

    if (m_controlType == C_controlThirdParty || m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver)
    {
        m_definition = nullptr;
        m_thirdPartyCache = m_controlType == C_controlThirdParty ? dynamic_cast<XDSP3rdPartyParameterID*>(parameter) : nullptr;
        m_genericCache = m_controlType != C_controlThirdParty ? dynamic_cast<XDSPGenericParameterID*>(parameter) : nullptr;

        if (m_thirdPartyCache == nullptr && m_genericCache == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining 3rd party parameter cache");
            return nullptr;
        }

        const int dspRaw = m_thirdPartyCache != nullptr ? m_thirdPartyCache->XconvertUIRawToDSPRaw(m_rawMax, m_rawMin, m_uiRawValue)
                                                        : m_genericCache->XconvertUIRawToDSPRaw(m_rawMax, m_rawMin, m_uiRawValue);
        m_dspRawValue = dspRaw;
        xrefreshFromUIRawValue();
        return nullptr;
    }

    m_thirdPartyCache = nullptr;
    m_genericCache = nullptr;
    auto* module = XDefinitionLibraryManager::XgetInstance()->XgetDefinition(parameter->XgetModuleDefinitionName());

    if (m_controlType == C_controlCantorelle)
    {
        auto* cantorelle = dynamic_cast<XDSPCantorelleParameterID*>(parameter);
        auto* awModule = dynamic_cast<XAWDSPModuleDefinition*>(module);
        m_definition = cantorelle != nullptr && awModule != nullptr ? awModule->XgetParameterDefinition(cantorelle->XgetAWHandle()) : nullptr;

        if (m_definition == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining Cantorelle parameter cache");
            return nullptr;
        }
    }
    else
    {
        m_periodicBroadcast = parameter->XisPeriodicBroadcastFromNetwork();

        if (auto* dspModule = dynamic_cast<XDSPModuleDefinition*>(module))
            m_definition = dspModule->XgetParameterDefinition(parameter->XgetDSPParamID());
        else if (module != nullptr)
            m_definition = nullptr;

        if (m_definition == nullptr)
            return nullptr;
    }

    xrefreshFromDSPRawValue(m_definition->XgetDefaultRawValue());
    return m_definition;
}

void XControlBaseComponent::XupdateDSPParameterCache()
{
    if (m_parameters.empty())
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XupdateDSPParameterCache: Parameter ID not found");
        return;
    }

    xobtainDSPParameterCache(m_parameters.front().get());
}

bool XControlBaseComponent::XaddDSPParameter(XDSPParameterID* parameter)
{
    if (parameter == nullptr || (m_controlType != C_controlNative && m_controlType != C_controlCantorelle))
        return false;

    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    XupdateDSPParameterCache();
    XpropagateParentModifiedState(true);
    return true;
}

bool XControlBaseComponent::XremoveDSPParameter(XDSPParameterID* parameter)
{
    if (parameter == nullptr || m_controlType == C_controlThirdParty)
        return false;

    const auto held = [parameter](const auto& entry) { return entry.get() == parameter; };

    if (std::find_if(m_parameters.begin(), m_parameters.end(), held) == m_parameters.end())
        return false;

    const auto key = parameter->XregenerateParamKey();
    const bool wasFirst = m_parameters.front().get() == parameter;
    m_parameters.erase(std::remove_if(m_parameters.begin(), m_parameters.end(), held), m_parameters.end());

    // Another parameter of the same key still needs it: values of that key still reach it.
    const bool keyStillUsed = std::any_of(m_parameters.begin(), m_parameters.end(),
                                          [key](const auto& entry) { return entry->XgenerateParamKey() == key; });
    if (! keyStillUsed)
        m_parameterKeys.erase(key);

    // The caches must not point at what was just deleted.
    if (wasFirst)
    {
        xclearCaches();
        if (! m_parameters.empty())
            xobtainDSPParameterCache(m_parameters.front().get());
    }

    XpropagateParentModifiedState(true);
    return true;
}

void XControlBaseComponent::xreleaseBinding()
{
    xdetachAllDSPProxy();
    xdetachOfflineDSPModule();
    m_lastModule = nullptr;
}

bool XControlBaseComponent::XclearAllDSPControlParameters()
{
    xreleaseBinding();
    xclearParameters();
    m_toAllDevices = false;
    m_allDeviceIDs.clear();
    m_allDeviceTypes.clear();
    XpropagateParentModifiedState(true);
    return true;
}

void XControlBaseComponent::XregenerateDSPParamHash()
{
    m_parameterKeys.clear();

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            m_parameterKeys.insert(parameter->XregenerateParamKey());
}

bool XControlBaseComponent::XmergeDSPParameters(const XControlBaseComponent* other)
{
    if (other == nullptr || m_controlType == C_controlThirdParty || m_controlType < C_controlNative || m_controlType > C_controlCantorelle)
        return false;

    const size_t existing = m_parameters.size();
    bool added = false;

    for (const auto& source : other->m_parameters)
    {
        if (source == nullptr)
            continue;

        bool present = false;
        for (size_t i = 0; i < existing && ! present; ++i)
            present = m_parameters[i]->XisTheSame(source.get());

        if (present)
            continue;

        std::unique_ptr<XDSPParameterID> copy;

        if (existing > 0)
            copy = parameterOfType(m_controlType);
        else
        {
            const int type = controlTypeOf(source.get());
            if (type == 0)
                continue;
            if (type > 0)
                m_controlType = type;
            copy = dynamic_cast<const XDSPGenericParameterID*>(source.get()) != nullptr ? parameterOfType(C_controlGeneric)
                                                                                      : parameterOfType(type);
        }

        copy->XcopyFromIDObject(source.get());
        // Its proxy key as well: without one it could reach no proxy and never be found again.
        copy->XregenerateProxyKey();
        xappendParameter(copy.release());
        added = true;
    }

    XupdateDSPParameterCache();
    XpropagateParentModifiedState(true);
    return added;
}

bool XControlBaseComponent::XcreateInitial3rdPartyControlParameter()
{
    m_controlType = C_controlThirdParty;
    auto* parameter = new XDSP3rdPartyParameterID();
    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    xobtainDSPParameterCache(parameter);
    return true;
}

bool XControlBaseComponent::XcreateInitialGenericControlParameter()
{
    m_controlType = C_controlGeneric;
    auto* parameter = new XDSPGenericParameterID();
    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    xobtainDSPParameterCache(parameter);
    return true;
}

bool XControlBaseComponent::XcreateInitialLuaDriverControlParameter()
{
    m_controlType = C_controlLuaDriver;
    auto* parameter = new XDSPGenericParameterID();
    // A Lua driver addresses the value by the one key "Default" until the user names another.
    parameter->XclearData();
    parameter->XaddKeyAttr("Default");
    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    xobtainDSPParameterCache(parameter);
    xupdateLuaControlParameterMaxMinFromUI();
    return true;
}

void XControlBaseComponent::Xsynchronize3rdPartyParamToControlConfig()
{
    auto* parameter = m_controlType == C_controlThirdParty ? dynamic_cast<XDSP3rdPartyParameterID*>(XgetFirstControlParamID()) : nullptr;

    if (parameter == nullptr)
        return;

    xtakeSentinelLimits(parameter->XgetDSPMax(), parameter->XgetDSPMin());
}

void XControlBaseComponent::XsynchronizeGenericParamToControlConfig()
{
    auto* parameter = m_controlType == C_controlGeneric ? xfirstGeneric() : nullptr;

    if (parameter == nullptr)
        return;

    xtakeSentinelLimits(parameter->XgetDSPMax(), parameter->XgetDSPMin());
}

void XControlBaseComponent::xtakeSentinelLimits(int dspMax, int dspMin)
{
    bool changed = false;

    if (m_rawMax == C_rawMaxSentinel)
    {
        m_rawMax = dspMax;
        changed = changed || dspMax != C_rawMaxSentinel;
    }
    if (m_rawMin == C_rawMinSentinel)
    {
        m_rawMin = dspMin;
        changed = changed || dspMin != C_rawMinSentinel;
    }
    if (m_rawStep == C_rawMaxSentinel)
    {
        m_rawStep = 1;
        changed = true;
    }

    if (changed)
        XpropagateParentModifiedState(true);
}

void XControlBaseComponent::xremoveToAllDeviceDSPParameterList()
{
    xreleaseBinding();
    xclearParameters();
}

void XControlBaseComponent::xexpandToAllDeviceDSPParameterList(const XDSPOrvaneParameterID* templ)
{
    if (! m_toAllDevices || templ == nullptr || m_allDeviceIDs.isEmpty())
        return;

    // The template may be one of the parameters about to go.
    const XDSPOrvaneParameterID model(*templ);
    xremoveToAllDeviceDSPParameterList();

    for (int i = 0; i < m_allDeviceIDs.size() && i < m_allDeviceTypes.size(); ++i)
    {
        auto* parameter = new XDSPOrvaneParameterID(model);
        parameter->XsetDevicePhysicalID(m_allDeviceIDs[i]);
        parameter->XsetDSPDeviceType(m_allDeviceTypes[i]);

        // The preset module is named differently on the two families.
        const auto name = parameter->XgetModuleDefinitionName();

        if (m_allDeviceTypes[i] == OrvaneDSPType_Dravik && name == C_pellanorPresetModuleDefName)
            parameter->XsetModuleDefinitionName(C_dravikPresetModuleDefName);
        else if (m_allDeviceTypes[i] == OrvaneDSPType_Pellanor && name == C_dravikPresetModuleDefName)
            parameter->XsetModuleDefinitionName(C_pellanorPresetModuleDefName);

        parameter->XregenerateProxyKey();
        xappendParameter(parameter);
    }
}

juce::uint64 XControlBaseComponent::xmappedDeviceID(short permID, const XDeviceMaps& maps)
{
    if (permID == C_controllerMasterPermID || permID == C_schedulerMasterPermID)
    {
        // Outside a project nobody holds the role: perm ID 0, as in a project without one.
        const int option = permID == C_controllerMasterPermID ? 1 : 0;
        auto* project = dynamic_cast<XElementHostProject*>(XgetContainerProject());
        permID = static_cast<short>(project != nullptr ? project->XgetProjectOptionMasterDevicePermID(option) : 0);
    }

    return maps.devices.contains(permID) ? maps.devices[permID] : 0;
}

void XControlBaseComponent::XupdateDSPParameterPhysicalDeviceID(const XDeviceMaps& maps)
{
    const auto copyDeviceParameter = [&maps](XDSPParameterID* parameter) {
        auto* generic = dynamic_cast<XDSPGenericParameterID*>(parameter);
        const auto perm = static_cast<short>(parameter->XgetDeviceProjectPermID());

        if (generic != nullptr && perm != 0 && maps.deviceParameters.contains(perm) && maps.deviceParameters[perm] != nullptr)
            generic->XcopyFromDeviceIDObject(maps.deviceParameters[perm]);
    };

    if (m_toAllDevices)
    {
        m_allDeviceIDs.clear();
        m_allDeviceTypes.clear();

        // Ascending component IDs, so that the expansion is the same on every compile.
        juce::Array<short> perms;

        for (juce::HashMap<short, juce::uint64>::Iterator i(maps.allDevices); i.next();)
            perms.add(i.getKey());

        perms.sort();

        for (const auto perm : perms)
        {
            m_allDeviceIDs.add(maps.allDevices[perm]);
            m_allDeviceTypes.add(maps.dspTypes.contains(perm) ? maps.dspTypes[perm] : OrvaneDSPType_Pellanor);
        }

        auto* first = XgetFirstControlParamID();

        if (first == nullptr || m_allDeviceIDs.isEmpty())
            return;

        first->XsetDevicePhysicalID(m_allDeviceIDs.getFirst());
        copyDeviceParameter(first);

        if (auto* native = dynamic_cast<XDSPOrvaneParameterID*>(first))
            xexpandToAllDeviceDSPParameterList(native);

        return;
    }

    for (const auto& parameter : m_parameters)
    {
        const auto perm = static_cast<short>(parameter->XgetDeviceProjectPermID());

        if (perm == 0)
            continue;

        parameter->XsetDevicePhysicalID(xmappedDeviceID(perm, maps));
        copyDeviceParameter(parameter.get());
        parameter->XregenerateProxyKey();
    }
}

void XControlBaseComponent::XupdateDravikControlObjectTargetDeviceID(unsigned short permID, juce::int64 deviceID)
{
    if (m_controlType != C_controlNative)
        return;

    for (const auto& parameter : m_parameters)
        if (auto* native = dynamic_cast<XDSPOrvaneParameterID*>(parameter.get()); native != nullptr && native->XgetDSPDeviceType() == OrvaneDSPType_Dravik)
        {
            native->XsetDeviceProjectPermID(permID);
            native->XsetDevicePhysicalID(static_cast<juce::uint64>(deviceID));
            native->XregenerateProxyKey();
        }
}

void XControlBaseComponent::XupdateUIObjectLuaDriverID(unsigned int driverID)
{
    if (auto* generic = xfirstGeneric())
    {
        m_controlType = C_controlLuaDriver;
        bool changed = false;
        generic->XsetProtocolID(driverID, changed);
        xobtainGenericCache();
    }
}

bool XControlBaseComponent::XgetLuaDriverUIObjectName(juce::String& name) const
{
    auto* generic = dynamic_cast<XDSPGenericParameterID*>(XgetFirstControlParamID());
    return XisLuaDriverControl() && generic != nullptr && generic->XreadKeyAttr(0, name) && name.isNotEmpty();
}

void XControlBaseComponent::XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& permToDriver)
{
    auto* generic = xfirstGeneric();

    if (generic == nullptr)
        return;

    const auto perm = static_cast<short>(generic->XgetDeviceProjectPermID());

    if (permToDriver.contains(perm))
    {
        bool changed = false;
        generic->XsetProtocolID(static_cast<unsigned int>(permToDriver[perm]), changed);
    }
}

void XControlBaseComponent::XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids) const
{
    if (m_controlType == C_controlGeneric && m_genericCache != nullptr)
        ids.addIfNotAlreadyThere(static_cast<OrvaneObjectID>(m_genericCache->XgetProtocolID()));
}

void XControlBaseComponent::XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) const
{
    if (m_controlType == C_controlLuaDriver && m_genericCache != nullptr)
        ids.addIfNotAlreadyThere(static_cast<OrvaneObjectID>(m_genericCache->XgetProtocolID()));
}

void XControlBaseComponent::XdetermineDravikDeviceList(juce::Array<unsigned long long>& ids) const
{
    if (m_controlType != C_controlNative)
        return;

    for (const auto& parameter : m_parameters)
        if (dynamic_cast<const XDSPOrvaneParameterID*>(parameter.get()) != nullptr)
            ids.addIfNotAlreadyThere(parameter->XgetDevicePhysicalID());
}

bool XControlBaseComponent::Xsupport3rdPartyPeriodicRead() const
{
    if (m_controlType == C_controlThirdParty)
        if (auto* parameter = dynamic_cast<const XDSP3rdPartyParameterID*>(XgetFirstControlParamID()))
            return parameter->XgetReadEnable();

    if (m_controlType == C_controlGeneric)
        if (auto* parameter = xfirstGeneric())
            return parameter->XisPeriodicRead();

    return false;
}

bool XControlBaseComponent::XisSupportPresetSetting() const
{
    return m_controlType == C_controlNative && m_definition != nullptr && m_definition->XsupportPresetSetting();
}

bool XControlBaseComponent::XisBinaryData() const
{
    return m_controlType == C_controlNative && m_definition != nullptr && m_definition->XgetDefaultValueType() == OrvaneValueDataTypeBinary;
}

bool XControlBaseComponent::XcheckSimilarParameterID(const XControlBaseComponent* other) const
{
    const auto* mine = XgetFirstControlParamID();
    const auto* theirs = other != nullptr ? other->XgetFirstControlParamID() : nullptr;
    return mine == nullptr || theirs == nullptr || mine->XisSimilarModuleParamType(theirs);
}

juce::String XControlBaseComponent::XgetDSPParameterModDefName() const
{
    const auto* first = XgetFirstControlParamID();
    return first != nullptr ? first->XgetModuleDefinitionName() : juce::String();
}

unsigned char XControlBaseComponent::XgetDSPParameterChannelID() const
{
    const auto* first = XgetFirstControlParamID();
    return first != nullptr ? first->XgetDSPChannelID() : 0;
}

int XControlBaseComponent::XgetDSPDeviceType() const
{
    const auto* native = m_controlType == C_controlNative ? dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID()) : nullptr;
    return native != nullptr ? static_cast<int>(native->XgetDSPDeviceType()) : 2;
}

int XControlBaseComponent::XgetDSPDravikProcessType() const
{
    const auto* native = m_controlType == C_controlNative ? dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID()) : nullptr;
    return native != nullptr ? static_cast<int>(native->XgetDravikProcessorType()) : 3;
}

void XControlBaseComponent::XupdateOrvaneDSPParameterDSPDeviceType(OrvaneDSPType type)
{
    if (m_controlType != C_controlNative)
        return;

    for (const auto& parameter : m_parameters)
        if (auto* native = dynamic_cast<XDSPOrvaneParameterID*>(parameter.get()))
            native->XsetDSPDeviceType(type);
}

void XControlBaseComponent::XsetDSPParameterDeviceProjectID(unsigned short permID)
{
    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            parameter->XsetDeviceProjectPermID(permID);
}

void XControlBaseComponent::XsetDSPParameterModuleID(unsigned short permID)
{
    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
        {
            parameter->XsetModulePermID(permID);
            parameter->XregenerateProxyKey();
        }
}

void XControlBaseComponent::XsetDSPParameterChannelID(unsigned char channel)
{
    if (m_parameters.size() > 1)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XsetDSPParameterChannelID: Cannot setup Channel ID for multiple DSP paremeter");
        return;
    }

    if (auto* first = XgetFirstControlParamID())
    {
        first->XsetDSPChannelID(channel);
        first->XregenerateProxyKey();
    }
}

void XControlBaseComponent::XsetDSPParameterAuxID(unsigned char aux)
{
    if (m_parameters.size() > 1)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XsetDSPParameterAuxID: Cannot setup Aux ID for multiple DSP paremeter");
        return;
    }

    if (auto* first = XgetFirstControlParamID())
    {
        first->XsetDSPAuxID(aux);
        first->XregenerateProxyKey();
    }
}

void XControlBaseComponent::XsetAWDSPParameterModuleName(const juce::String& name)
{
    for (const auto& parameter : m_parameters)
        if (auto* cantorelle = dynamic_cast<XDSPCantorelleParameterID*>(parameter.get()))
            cantorelle->XsetAWModuleName(name);
}

void XControlBaseComponent::XsetAWDSPParameterOffset(int offset)
{
    for (const auto& parameter : m_parameters)
        if (auto* cantorelle = dynamic_cast<XDSPCantorelleParameterID*>(parameter.get()))
            cantorelle->XsetAWOffset(offset);
}

// ---- values and conversions --------------------------------------------------------------------
// The element converts nothing itself: the definition (own-family and Cantorelle parameters),
// the third-party parameter or the generic parameter does, in that order.

namespace
{
/** The third-party or generic parameter behind a linear map, as one interface. */
template <class Parameter, class Result>
Result byLinear(const XDSP3rdPartyParameterID* third, const XDSPGenericParameterID* generic, Result fallback, Parameter&& call)
{
    if (third != nullptr)
        return call(*third);
    if (generic != nullptr)
        return call(*generic);
    return fallback;
}
} // namespace

void XControlBaseComponent::xrefreshFromDSPRawValue(const juce::var& raw)
{
    m_dspRawValue = raw;

    if (m_definition != nullptr)
    {
        const int value = static_cast<int>(raw);
        m_uiRawValue = value;
        m_uiValue = m_definition->XconvertDSPtoDoubleDisplayValue(value);
        m_uiValueCorrected = m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(value);
        m_displayString = m_definition->XconvertRawValueToDisplayString(value);

        if (m_showUnit)
            m_displayString << m_definition->XgetUnitString();
        return;
    }

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third == nullptr && generic == nullptr)
        return;

    const int dspRaw = static_cast<int>(raw);
    m_uiRawValue = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertDSPRawToUIRaw(m_rawMax, m_rawMin, dspRaw); });
    xrefreshFromUIRawValue();
}

void XControlBaseComponent::xrefreshFromUIRawValue()
{
    const auto* third = m_thirdPartyCache;
    const auto* generic = m_genericCache;

    if (third == nullptr && generic == nullptr)
        return;

    m_uiValue = byLinear(third, generic, 0.0, [&](const auto& p) { return p.XconvertUIRawToUIDouble(m_uiRawValue); });
    m_uiValueCorrected = m_uiValue;
    m_displayString = byLinear(third, generic, juce::String(), [&](const auto& p) { return p.XconvertUIRawToUIString(m_uiRawValue); });

    if (m_showUnit)
        m_displayString << byLinear(third, generic, juce::String(), [](const auto& p) { return p.XgetDisplayUnit(); });
}

juce::String XControlBaseComponent::XgetDisplayString()
{
    return m_displayString;
}

int XControlBaseComponent::XgetUIRawMaxValue() const
{
    return m_definition != nullptr ? std::min(m_definition->XgetMaxRawValue(), m_rawMax) : m_rawMax;
}

int XControlBaseComponent::XgetUIRawMinValue() const
{
    return m_definition != nullptr ? std::max(m_definition->XgetMinRawValue(), m_rawMin) : m_rawMin;
}

namespace
{
int effectiveStep(const XParameterDefinition* definition, int step)
{
    if (definition == nullptr)
        return step;

    const int own = definition->XgetStepRawValue();
    return step == XControlBaseComponent::C_rawMaxSentinel || step <= own ? own : step;
}
} // namespace

int XControlBaseComponent::XgetUIRawStep() const
{
    return effectiveStep(m_definition, m_rawStep);
}

void XControlBaseComponent::XsetUIRawMaxValue(int value)
{
    m_rawMax = m_definition != nullptr ? std::min(m_definition->XgetMaxRawValue(), value) : value;
}

void XControlBaseComponent::XsetUIRawMinValue(int value)
{
    m_rawMin = m_definition != nullptr ? std::max(m_definition->XgetMinRawValue(), value) : value;
}

void XControlBaseComponent::XsetUIRawStep(int value)
{
    m_rawStep = effectiveStep(m_definition, value);
}

int XControlBaseComponent::XgetDSPMaxValue() const
{
    if (m_definition != nullptr)
        return m_definition->XgetMaxRawValue();
    if (m_controlType == C_controlThirdParty && m_thirdPartyCache != nullptr)
        return m_thirdPartyCache->XgetDSPMax();
    if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
        return m_genericCache->XgetDSPMax();
    return m_rawMax;
}

int XControlBaseComponent::XgetDSPMinValue() const
{
    if (m_definition != nullptr)
        return m_definition->XgetMinRawValue();
    if (m_controlType == C_controlThirdParty && m_thirdPartyCache != nullptr)
        return m_thirdPartyCache->XgetDSPMin();
    if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
        return m_genericCache->XgetDSPMin();
    return m_rawMin;
}

int XControlBaseComponent::XgetPrecision() const
{
    return m_definition != nullptr ? m_definition->XgetPrecision() : 0;
}

int XControlBaseComponent::XgetNumOfDecimal() const
{
    if (m_definition != nullptr)
    {
        // The decimals the step can still change: step 1 at precision 2 shows 2, step 10 one.
        const int precision = m_definition->XgetPrecision();
        const juce::int64 step = m_definition->XgetStepRawValue();
        juce::int64 power = 1;

        for (int j = 0; j <= precision; ++j, power *= 10)
            if (step < power)
                return precision - j + 1;

        return 0;
    }

    if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
        return m_genericCache->XgetNumOfDecimal();

    return 0;
}

juce::StringArray XControlBaseComponent::XgetParameterStringList()
{
    return m_definition != nullptr ? m_definition->XgetParameterStringList() : juce::StringArray();
}

juce::Array<int> XControlBaseComponent::XgetParameterValueList() const
{
    return m_definition != nullptr ? m_definition->XgetPerameterValueList() : juce::Array<int>();
}

juce::String XControlBaseComponent::XgetUIUnitString() const
{
    return m_definition != nullptr ? m_definition->XgetUnitString() : juce::String();
}

bool XControlBaseComponent::XhasLookupTable() const
{
    return m_controlType == C_controlGeneric && m_genericCache != nullptr && m_genericCache->XhasLookupTable();
}

juce::String XControlBaseComponent::XgetDSPDisplayStringFromDSPValue(int value)
{
    if (m_definition != nullptr)
    {
        const auto& names = XgetDynamicDisplayNames();

        if (XhasDynamicDisplayNames() && value >= 0 && value < names.size() && names[value].isNotEmpty())
            return names[value];

        return m_definition->XconvertRawValueToDisplayString(value) + m_definition->XgetUnitString();
    }

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, juce::String(), [&](const auto& p) { return p.XconvertDSPRawToUIString(m_rawMax, m_rawMin, value); });
}

juce::String XControlBaseComponent::XgetDSPDisplayStirngFromDisplayRawValue(int value)
{
    if (m_definition != nullptr)
        return XgetDSPDisplayStringFromDSPValue(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, juce::String(), [&](const auto& p) { return p.XconvertUIRawToUIString(value); });
}

double XControlBaseComponent::XconvertDSPtoDoubleDisplayValue(int value) const
{
    if (m_definition != nullptr)
        return m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, m_uiValue, [&](const auto& p) { return p.XconvertDSPRawToUIDouble(m_rawMax, m_rawMin, value); });
}

juce::var& XControlBaseComponent::XconvertDisplayDoubleToDSPRawValue(double value)
{
    if (m_definition != nullptr)
    {
        const int raw = m_definition->XconvertDoubleToRawValue(value);

        if (raw >= XgetUIRawMinValue() && raw <= XgetUIRawMaxValue())
            m_dspRawValue = raw;

        return m_dspRawValue;
    }

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third != nullptr || generic != nullptr)
        m_dspRawValue = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertUIDoubleToDSPRaw(m_rawMax, m_rawMin, value); });

    return m_dspRawValue;
}

int XControlBaseComponent::XconvertDisplayDoubleToDisplayRawValue(double value)
{
    if (m_definition != nullptr)
    {
        const int raw = m_definition->XconvertDoubleToRawValue(value);
        return raw >= XgetUIRawMinValue() && raw <= XgetUIRawMaxValue() ? raw : m_uiRawValue;
    }

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third == nullptr && generic == nullptr)
        return m_uiRawValue;

    const int raw = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertUIDoubleToUIRaw(value); });
    return raw >= m_rawMin && raw <= m_rawMax ? raw : m_uiRawValue;
}

int XControlBaseComponent::XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(double value)
{
    if (m_definition != nullptr)
        return m_definition->XconvertDoubleToRawValue(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, m_uiRawValue, [&](const auto& p) { return p.XconvertUIDoubleToUIRaw(value); });
}

double XControlBaseComponent::XconvertDisplayRawValueToDisplayDouble(int value)
{
    if (m_definition != nullptr)
        return m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, 0.0, [&](const auto& p) { return p.XconvertUIRawToUIDouble(value); });
}

int XControlBaseComponent::XsnapToStepPosition(int value) const
{
    if (m_definition != nullptr)
        return m_definition->XsnapDSPtoStepPosition(value, m_rawMax, m_rawMin, m_rawStep);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third != nullptr)
        return XDSP3rdPartyParameterID::XsnapDSPtoStepPosition(value, m_rawMax, m_rawMin, m_rawStep);
    if (generic != nullptr)
        return generic->XsnapDSPtoStepPosition(value, m_rawMax, m_rawMin, m_rawStep);
    return value;
}

void XControlBaseComponent::xupdateLuaControlParameterMaxMinFromUI()
{
    auto* parameter = m_controlType == C_controlLuaDriver ? xfirstGeneric() : nullptr;

    if (parameter == nullptr)
        return;

    bool maxChanged = false, minChanged = false;
    parameter->XsetDSPMax(m_rawMax, maxChanged);
    parameter->XsetDSPMin(m_rawMin, minChanged);

    if (maxChanged || minChanged)
        XpropagateParentModifiedState(true);
}

// ---- what the project lists and shows --------------------------------------------------------

juce::String XControlBaseComponent::xprotocolName(const XDSPGenericParameterID& parameter)
{
    // The parameter carries only the protocol's ID; its name is the definition's.
    if (auto* definition = XDefinitionLibraryManager::XgetInstance()->XgetDefinition(parameter.XgetProtocolID()))
        return definition->XgetDefinitionName();

    return parameter.XgetParameterDescriptionName();
}

void XControlBaseComponent::xdetermineProtocol(int type, juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                               juce::Array<XDeviceGenericParameterID*>& deviceParams) const
{
    if (m_controlType != type || m_genericCache == nullptr)
        return;

    const auto name = xprotocolName(*m_genericCache);

    if (names.contains(name))
        return;

    names.add(name);
    ids.add(static_cast<OrvaneObjectID>(m_genericCache->XgetProtocolID()));
    deviceParams.add(static_cast<XDeviceGenericParameterID*>(m_genericCache));
}

void XControlBaseComponent::XdetermineGenericProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                                      juce::Array<XDeviceGenericParameterID*>& deviceParams) const
{
    xdetermineProtocol(C_controlGeneric, names, ids, deviceParams);
}

void XControlBaseComponent::XdetermineLuaDriverProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                                        juce::Array<XDeviceGenericParameterID*>& deviceParams) const
{
    xdetermineProtocol(C_controlLuaDriver, names, ids, deviceParams);
}

juce::String XControlBaseComponent::XgetFirstControlParamDescriptionName()
{
    const juce::String unknown = XLabelText::XgetLabel(C_unknownLabel);
    auto* first = XgetFirstControlParamID();

    if (first == nullptr)
        return unknown;

    if (m_controlType == C_controlThirdParty)
        return dynamic_cast<XDSP3rdPartyParameterID*>(first) != nullptr ? first->XgetParameterDescriptionName() : unknown;

    auto* projectComponent = XgetContainerProject();
    auto* project = dynamic_cast<XElementHostProject*>(projectComponent);
    auto* container = dynamic_cast<XBaseContainer*>(projectComponent);

    if (project == nullptr || container == nullptr)
        return unknown;

    const auto device = first->XgetDeviceProjectPermID();
    const juce::String deviceName = device == 0 ? unknown : container->XgetChildComponentName(device);

    if (m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver)
    {
        auto* generic = dynamic_cast<XDSPGenericParameterID*>(first);
        return generic != nullptr ? deviceName + "\n" + xprotocolName(*generic) : unknown;
    }

    const bool native = m_controlType == C_controlNative && dynamic_cast<XDSPOrvaneParameterID*>(first) != nullptr;
    const bool cantorelle = m_controlType == C_controlCantorelle && dynamic_cast<XDSPCantorelleParameterID*>(first) != nullptr;

    if (! native && ! cantorelle)
        return unknown;

    const auto module = first->XgetModulePermID();
    const auto moduleName = project->XgetProjectDeviceModuleName(device, module);
    const auto parameterName = project->XgetProjectDeviceModuleParamName(device, module, first->XgetDSPParamID());

    if (cantorelle)
        return deviceName + "\n" + moduleName + " - " + parameterName;

    return deviceName + "\n" + moduleName + "\nCh: " + juce::String(first->XgetDSPChannelID() + 1) + " Aux: "
           + juce::String(first->XgetDSPAuxID() + 1) + " - " + parameterName;
}

// ---- online and offline --------------------------------------------------------------------------
// Online the element works on one parameter proxy per parameter, holding a reference on each;
// offline on a design module's current values. Everything runs on the message thread: proxies
// report through asynchronous change messages.

void XControlBaseComponent::xtellOnlineStatus(bool online)
{
    // A copy: a listener may remove itself while it is told.
    const auto listeners = m_listeners;

    for (auto* listener : listeners)
        if (m_listeners.contains(listener))
            listener->XcontrolOnlineStatusChangedHandler(this, online);
}

void XControlBaseComponent::xtellValueUpdated()
{
    const auto listeners = m_listeners;

    for (auto* listener : listeners)
        if (m_listeners.contains(listener))
            listener->XcontrolValueUpdatedHandler(this);
}

void XControlBaseComponent::XconnectOnlineDSPProxyMode()
{
    m_onlineMode = true;
    xdetachOfflineDSPModule();
    xdetachAllDSPProxy();
    xremapAllDSPProxy();
    xupdateToolTips();
    xtellOnlineStatus(m_online && ! m_onlineDisabled);
}

void XControlBaseComponent::XconnectOnlineDSPProxyMode(juce::int64 deviceID, XDeviceGenericParameterID* deviceParameter)
{
    m_onlineMode = true;
    xdetachOfflineDSPModule();
    xremapAllDSPProxyToNewDevice(deviceID, deviceParameter);
    xupdateToolTips();
    xtellOnlineStatus(m_online && ! m_onlineDisabled);
}

void XControlBaseComponent::XdisconnectOnlineDSPProxyMode()
{
    xdetachOfflineDSPModule();
    xdetachAllDSPProxy();
    juce::var zero(0);
    xupdateObjectDSPValue(zero);
}

void XControlBaseComponent::XconnectOfflineDataValueMode(XCompilableComponent* module)
{
    xdetachAllDSPProxy();
    m_onlineMode = false;
    xattachOfflineDSPModule(module);
    XcurrentValueUpdatedHandler(0, true);
    xupdateToolTips();
    xtellOnlineStatus(true);
}

void XControlBaseComponent::XclearLastOfflineDataValueModule()
{
    if (m_controlType == C_controlNative)
        m_lastModule = nullptr;
}

void XControlBaseComponent::xattachOfflineDSPModule(XCompilableComponent* module)
{
    if (m_controlType != C_controlNative)
    {
        // Only own-family parameters have values in a design module.
        m_offlineLock = true;
        XinvokeDataModelUpdatedCallback();
        return;
    }

    auto* target = module != nullptr ? module : m_lastModule;

    if (target == m_module)
        return;

    xdetachOfflineDSPModule();

    if (target == nullptr)
        return;

    m_module = target;
    m_lastModule = target;
    target->XaddComponentDestroyedListener(this);
    target->XaddValueChangedListener(this);
}

void XControlBaseComponent::xdetachOfflineDSPModule()
{
    if (m_controlType != C_controlNative)
    {
        m_offlineLock = false;
        XinvokeDataModelUpdatedCallback();
        return;
    }

    if (m_module == nullptr)
        return;

    m_module->XremoveComponentDestroyedListener(this);
    m_module->XremoveValueChangedListener(this);
    m_module = nullptr;
}

void XControlBaseComponent::xdetachAllDSPProxy()
{
    for (auto* proxy : m_proxies)
    {
        proxy->removeChangeListener(this);
        proxy->removeActionListener(this);
        proxy->XremoveReference();
    }

    m_proxies.clear();
}

bool XControlBaseComponent::xremapAllDSPProxy()
{
    xdetachAllDSPProxy();

    if (m_parameters.empty())
        return true;

    bool online = ! m_toAllDevices;

    if (m_definition != nullptr && ! m_definition->XisCurrentValueParameter())
        online = false;
    else
        for (const auto& parameter : m_parameters)
        {
            auto* proxy = parameter != nullptr
                              ? XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(parameter->XgetDevicePhysicalID()),
                                                                                    parameter.get())
                              : nullptr;

            if (proxy == nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::xremapAllDSPProxy: Cannot obtain DSP Proxy");
                return false;
            }

            xattachProxy(proxy);
            online = xcountsOnline(proxy, online);
        }

    m_online = online;
    xtellOnlineStatus(online && ! m_onlineDisabled);
    return true;
}

void XControlBaseComponent::xattachProxy(XDSPProxy* proxy)
{
    proxy->addChangeListener(this);
    proxy->addActionListener(this);
    proxy->XaddReference();
    m_proxies.add(proxy);
    XsynchronizeWithProxyDSPValue();
}

bool XControlBaseComponent::xcountsOnline(const XDSPProxy* proxy, bool online) const
{
    // Sent to all devices, one device online is enough; otherwise every proxy must be online
    // and hold a value the device confirmed.
    if (m_toAllDevices)
        return online || proxy->XgetProxyOnlineStatus();

    if (! m_alwaysOnline && (! proxy->XgetProxyOnlineStatus() || ! proxy->XgetProxyValueValidatedState()))
        return false;

    return online;
}

bool XControlBaseComponent::xremapAllDSPProxyToNewDevice(juce::int64 deviceID, XDeviceGenericParameterID* deviceParameter)
{
    xdetachAllDSPProxy();

    if (m_parameters.empty())
        return true;

    bool online = ! m_toAllDevices;

    if (m_definition != nullptr && ! m_definition->XisCurrentValueParameter())
        online = false;
    else
        for (const auto& parameter : m_parameters)
        {
            if (parameter == nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::xremapAllDSPProxyToNewDevice: Cannot obtain DSP Parameter");
                return false;
            }

            if (auto* generic = dynamic_cast<XDSPGenericParameterID*>(parameter.get()); generic != nullptr && deviceParameter != nullptr)
                generic->XcopyFromDeviceIDObject(deviceParameter);

            parameter->XsetDevicePhysicalID(static_cast<juce::uint64>(deviceID));
            parameter->XregenerateProxyKey();
            auto* proxy = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(deviceID, parameter.get());

            if (proxy == nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::xremapAllDSPProxyToNewDevice: Cannot obtain DSP Proxy");
                return false;
            }

            xattachProxy(proxy);
            online = xcountsOnline(proxy, online);
        }

    m_online = online;
    xtellOnlineStatus(online && ! m_onlineDisabled);
    return true;
}

void XControlBaseComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (! m_onlineMode)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::changeListenerCallback: Received DSP proxy update while NOT in online mode!");
        return;
    }

    auto* proxy = dynamic_cast<XDSPProxy*>(source);

    if (proxy == nullptr || ! m_proxies.contains(proxy))
        return;

    bool online = m_alwaysOnline || (proxy->XgetProxyOnlineStatus() && proxy->XgetProxyValueValidatedState());

    if (m_toAllDevices)
    {
        online = false;

        for (auto* each : m_proxies)
        {
            proxy = each;

            if (each->XgetProxyOnlineStatus())
            {
                online = true;
                break;
            }
        }
    }
    else if (! m_alwaysOnline && online && online != m_online && m_proxies.size() > 1)
    {
        for (auto* each : m_proxies)
        {
            proxy = each;

            if (! each->XgetProxyOnlineStatus() || ! each->XgetProxyValueValidatedState())
            {
                online = false;
                break;
            }
        }
    }

    if (online != m_online)
    {
        m_online = online;
        xtellOnlineStatus(online && ! m_onlineDisabled);
    }

    auto value = proxy->XgetProxyDSPValue();
    xupdateObjectDSPValue(value);
}

void XControlBaseComponent::XsynchronizeWithProxyDSPValue()
{
    if (! m_proxies.isEmpty())
        changeListenerCallback(m_proxies.getFirst());
}

void XControlBaseComponent::XsynchronizeWithRemoteDSPValue()
{
    if (m_proxies.isEmpty())
        return;

    auto* first = XgetFirstControlParamID();
    bool read = false;

    if (m_controlType == C_controlThirdParty)
    {
        auto* third = dynamic_cast<XDSP3rdPartyParameterID*>(first);
        read = third != nullptr && third->XgetReadEnable();
    }
    else if (m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver)
    {
        auto* generic = dynamic_cast<XDSPGenericParameterID*>(first);
        read = generic != nullptr && generic->XgetReadMessageID() != 0;
    }
    else
        read = m_proxies.getFirst()->XgetProxyOnlineStatus();

    if (read)
        m_proxies.getFirst()->XreadProxyDSPValueFromNetwork();
}

namespace
{
bool sameValue(const juce::var& a, const juce::var& b)
{
    if (a.isBinaryData() || b.isBinaryData())
        return a.isBinaryData() && b.isBinaryData() && *a.getBinaryData() == *b.getBinaryData();

    return a.isString() == b.isString() && a == b;
}
} // namespace

void XControlBaseComponent::xupdateObjectDSPValue(juce::var& value)
{
    if (sameValue(value, m_dspRawValue))
        return;

    if (m_definition != nullptr)
        xrefreshFromDSPRawValue(value);
    else if ((m_controlType == C_controlThirdParty && m_thirdPartyCache != nullptr)
             || ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr))
        xrefreshFromDSPRawValue(value);

    xtellValueUpdated();
}

void XControlBaseComponent::XforceUpdateDisplayString()
{
    const auto raw = m_dspRawValue;
    xrefreshFromDSPRawValue(raw);
    xtellValueUpdated();
}

void XControlBaseComponent::XcurrentValueUpdatedHandler(uint32_t key, bool allValues)
{
    if (m_onlineMode)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XcurrentValueUpdatedHandler: Received data update while NOT in offline mode!");
        return;
    }

    if (m_controlType != C_controlNative)
    {
        juce::var zero(0);
        xupdateObjectDSPValue(zero);
        return;
    }

    if (! allValues && ! m_parameterKeys.count(static_cast<int32_t>(key)))
        return;

    juce::var value;
    auto* first = XgetFirstControlParamID();

    if (first != nullptr && m_module != nullptr && m_module->XgetCurrentValue(first->XgenerateParamKey(), value))
        xupdateObjectDSPValue(value);
    else
        XLogger::Xlog(XLOG_WARNING, "XControlBaseComponent::XcurrentValueUpdatedHandler: Not able to obtain DSP value from module object");
}

void XControlBaseComponent::XcomponentDestroyedHandler(XBaseObject* component)
{
    if (component == m_module)
        m_module = nullptr;
    if (component == m_lastModule)
        m_lastModule = nullptr;
}

bool XControlBaseComponent::xdeliverValue()
{
    if (m_onlineMode)
    {
        for (auto* proxy : m_proxies)
        {
            auto value = m_dspRawValue;
            proxy->XupdateNetwork(value, m_forcedWrite, m_netDelay);
        }

        return true;
    }

    if (m_module == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Error DSP module object null under offline edit mode");
        return true;
    }

    // The module keeps what the element shows in its own scale.
    const juce::var value = m_dspRawValue.isInt() || m_dspRawValue.isInt64() ? juce::var(m_uiRawValue) : m_dspRawValue;

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            m_module->XsetCurrentValue(parameter->XgenerateParamKey(), value);

    return true;
}

bool XControlBaseComponent::XupdateNetworkDSPValue(int value)
{
    value = XsnapToStepPosition(value);

    if (! m_forcedWrite && value == m_uiRawValue)
        return true;

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (m_definition != nullptr)
        xrefreshFromDSPRawValue(value);
    else if (third != nullptr || generic != nullptr)
    {
        m_uiRawValue = value;
        m_dspRawValue = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertUIRawToDSPRaw(m_rawMax, m_rawMin, value); });
        xrefreshFromUIRawValue();
    }
    else
    {
        m_uiRawValue = value;
        m_dspRawValue = value;
    }

    return xdeliverValue();
}

juce::String XControlBaseComponent::xunitText() const
{
    if (! m_showUnit)
        return {};
    if (m_definition != nullptr)
        return m_definition->XgetUnitString();
    return m_genericCache != nullptr ? m_genericCache->XgetDisplayUnit() : juce::String();
}

bool XControlBaseComponent::xcarriesPlainValues() const
{
    return ((m_controlType == C_controlNative || m_controlType == C_controlCantorelle) && m_definition != nullptr)
           || ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr);
}

bool XControlBaseComponent::XupdateNetworkDSPValue(const juce::String& value)
{
    if (! m_forcedWrite && m_dspRawValue.toString() == value)
        return true;

    if (! xcarriesPlainValues())
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: String type not supported other than Generic parameter");
        return false;
    }

    m_uiRawValue = 0;
    m_dspRawValue = value;
    m_uiValue = m_uiValueCorrected = 0.0;
    m_displayString = value + xunitText();
    return xdeliverValue();
}

bool XControlBaseComponent::XupdateNetworkDSPValue(double value)
{
    if (! m_forcedWrite && static_cast<double>(m_dspRawValue) == value)
        return true;

    if (! xcarriesPlainValues())
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Double type not supported other than Generic parameter");
        return false;
    }

    m_uiRawValue = static_cast<int>(value);
    m_dspRawValue = value;
    m_uiValue = m_uiValueCorrected = value;
    m_displayString = m_dspRawValue.toString() + xunitText();
    return xdeliverValue();
}

bool XControlBaseComponent::XupdateNetworkDSPValue(bool value)
{
    if (! m_forcedWrite && static_cast<bool>(m_dspRawValue) == value)
        return true;

    const int raw = value ? 1 : 0;

    if ((m_controlType == C_controlNative || m_controlType == C_controlCantorelle) && m_definition != nullptr)
    {
        m_uiRawValue = raw;
        m_dspRawValue = value;
        m_uiValue = m_definition->XconvertDSPtoDoubleDisplayValue(raw);
        m_uiValueCorrected = m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(raw);
        m_displayString = m_definition->XconvertRawValueToDisplayString(raw) + xunitText();
    }
    else if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
    {
        m_uiRawValue = raw;
        m_dspRawValue = value;
        m_uiValue = m_uiValueCorrected = m_genericCache->XconvertUIRawToUIDouble(raw);
        m_displayString = m_genericCache->XconvertUIRawToUIString(raw) + xunitText();
    }
    else
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Boolean type not supported other than Generic parameter");
        return false;
    }

    return xdeliverValue();
}

bool XControlBaseComponent::XupdateNetworkDSPValue(const juce::MemoryBlock& value)
{
    if (! m_forcedWrite && m_dspRawValue.isBinaryData() && *m_dspRawValue.getBinaryData() == value)
        return true;

    if ((m_controlType != C_controlNative && m_controlType != C_controlCantorelle) || m_definition == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XupdateNetworkDSPValue: Binary type not supported other than own DSP parameter");
        return false;
    }

    m_uiRawValue = 0;
    m_dspRawValue = value;
    m_uiValue = m_uiValueCorrected = 0.0;
    m_displayString = XUtility::XconvertMemoryBlockToDisplayString(value);
    return xdeliverValue();
}

void XControlBaseComponent::XobtainDSPWriteCommandString(juce::String& out)
{
    if (! m_proxies.isEmpty())
        m_proxies.getFirst()->XobtainDSPWriteCommandString(m_dspRawValue, out);
}

void XControlBaseComponent::XobtainDSPReadCommandString(juce::String& out)
{
    if (! m_proxies.isEmpty())
        m_proxies.getFirst()->XobtainDSPReadCommandString(out);
}

void XControlBaseComponent::XsubscribeDravikDSPValueUpdate(bool on)
{
    if (! m_periodicBroadcast || on == m_subscription || ! m_onlineMode)
        return;

    bool any = false;

    for (auto* proxy : m_proxies)
        if (auto* own = dynamic_cast<XDSPOrvaneProxy*>(proxy))
        {
            own->XsubscribeDSPNetworkUpdate(on);
            any = true;
        }

    if (any)
        m_subscription = on;
}

void XControlBaseComponent::xupdateToolTips()
{
    if (m_tooltips.isNotEmpty() || m_controlType != C_controlNative || m_parameters.size() != 1)
        return;

    auto* native = dynamic_cast<XDSPOrvaneParameterID*>(m_parameters.front().get());
    auto* project = dynamic_cast<XElementHostProject*>(XgetContainerProject());

    if (native == nullptr || project == nullptr)
        return;

    const auto name = project->XgetProjectDeviceModuleParamName(native->XgetDeviceProjectPermID(), native->XgetModulePermID(),
                                                                native->XgetDSPParamID());
    const int channel = native->XgetDSPChannelID();
    const int aux = native->XgetDSPAuxID();

    if (m_useAux && channel != 255 && aux != 255)
        m_tooltips = "In " + juce::String(channel + 1) + " Out " + juce::String(aux + 1) + " " + name;
    else if (channel != 255)
        m_tooltips = "Ch " + juce::String(channel + 1) + " " + name;
    else if (aux == 255 || (! XIsControlPerOutputChannel() && ! XIsControlPerFrequencyChannel()))
        m_tooltips = name;
    else
        m_tooltips = "Band " + juce::String(aux + 1) + " " + name;
}

// ---- presets and third-party names of the attached module ----------------------------------------

bool XControlBaseComponent::XhasPresetDefined(unsigned short presetID) const
{
    if (m_controlType != C_controlNative || m_onlineMode || m_module == nullptr)
        return false;

    return std::any_of(m_parameters.begin(), m_parameters.end(), [this, presetID](const auto& parameter) {
        return parameter != nullptr && m_module->XhasPresetDefined(presetID, parameter->XgenerateParamKey());
    });
}

bool XControlBaseComponent::XsetCurrentValueToPreset(unsigned short presetID)
{
    if (m_controlType != C_controlNative || m_onlineMode || m_module == nullptr)
        return false;

    if (! XisSupportPresetSetting())
        return true;

    bool all = true;

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            all = m_module->XsetCurrentValueToPreset(presetID, parameter->XgenerateParamKey()) && all;

    return all;
}

bool XControlBaseComponent::XremovePresetValue(unsigned short presetID)
{
    if (m_controlType != C_controlNative || m_onlineMode || m_module == nullptr)
        return false;

    bool all = true;

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            all = m_module->XremovePresetValues(presetID, parameter->XgenerateParamKey()) && all;

    return all;
}

XDSPModuleComponent* XControlBaseComponent::xconfigModule() const
{
    return m_controlType == C_controlNative ? dynamic_cast<XDSPModuleComponent*>(m_module) : nullptr;
}

XDSPParameterID* XControlBaseComponent::xsingleParameter() const
{
    return m_controlType == C_controlNative && m_parameters.size() == 1 ? m_parameters.front().get() : nullptr;
}

bool XControlBaseComponent::Xhas3rdPartyConfigDefined() const
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();
    return module != nullptr && parameter != nullptr && ! m_onlineMode && module->Xhas3rdPartyConfigDefined(parameter->XgenerateParamKey());
}

bool XControlBaseComponent::Xget3rdPartyConfigName(juce::String& name) const
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();

    if (module != nullptr && parameter != nullptr && ! m_onlineMode && module->Xget3rdPartyConfigName(parameter->XgenerateParamKey(), name))
        return true;

    name.clear();
    return false;
}

bool XControlBaseComponent::Xcheck3rdPartyConfigNameRequest(juce::String& name)
{
    auto* module = xconfigModule();
    return module != nullptr && module->Xcheck3rdPartyConfigNameRequest(name);
}

int XControlBaseComponent::Xcheck3rdPartyConfigCountRequest()
{
    auto* module = xconfigModule();
    return module != nullptr ? module->Xcheck3rdPartyConfigCountRequest() : 0;
}

bool XControlBaseComponent::Xset3rdPartyConfigRequest(juce::String& name)
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();
    return module != nullptr && parameter != nullptr && module->Xset3rdPartyConfigRequest(parameter->XgenerateParamKey(), name);
}

bool XControlBaseComponent::Xmodify3rdPartyConfigRequest(juce::String& name)
{
    return Xset3rdPartyConfigRequest(name);
}

bool XControlBaseComponent::Xremove3rdPartyConfigRequest()
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();
    return module != nullptr && parameter != nullptr && module->Xremove3rdPartyConfigRequest(parameter->XgenerateParamKey());
}

juce::String XControlBaseComponent::Xget3rdPartyDravikControlTargetString() const
{
    auto* native = dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID());
    return native != nullptr ? native->XgetProtocolTargetString() : juce::String();
}

juce::String XControlBaseComponent::Xget3rdPartyDravikControlPrecision() const
{
    if (dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID()) == nullptr)
        return {};

    static const char* const texts[] = { "No decimal (value x 1)", "1 decimal place (value x 10)", "2 decimal places (value x 100)",
                                         "3 decimal places (value x 1000)", "4 decimal places (value x 10000)" };
    const int precision = XgetPrecision();
    return precision >= 0 && precision <= 4 ? juce::String(texts[precision]) : juce::String();
}

// ---- web export ------------------------------------------------------------------------------------

juce::String XControlBaseComponent::XgetWebRouteText(XDSPParameterID& parameter)
{
    return juce::String(parameter.XgetDevicePhysicalID()) + ":" + juce::String(parameter.XgenerateProxyKey());
}

namespace
{
juce::String deviceHex(juce::uint64 id)
{
    return juce::String::formatted("%012llX", static_cast<unsigned long long>(id));
}
} // namespace

bool XControlBaseComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                               XWebParameterPageMap& parameterPages, int& pageIndex, int& objectIndex)
{
    if (! XDragableComponent::XgenerateWebFiles(page, script, parameterPages, pageIndex, objectIndex))
        return false;

    const auto count = m_parameters.size();
    juce::String text = "numParam:" + juce::String(static_cast<int>(count)) + ",\n";

    if (count > 0)
    {
        const auto line = [this](const char* name, const std::function<juce::String(XDSPParameterID&)>& value) {
            juce::StringArray values;
            for (const auto& parameter : m_parameters)
                values.add(value(*parameter));
            return juce::String(name) + values.joinIntoString(", ") + "],\n";
        };

        text << line("device:[", [](XDSPParameterID& p) { return "0x" + deviceHex(p.XgetDevicePhysicalID()); })
             << line("modName:[", [](XDSPParameterID& p) { return "\"" + XescapeForScript(p.XgetModuleDefinitionName()) + "\""; })
             << line("modType:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPModType()); })
             << line("modNum:[", [](XDSPParameterID& p) { return juce::String(p.XgetModulePermID()); })
             << line("channel:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPChannelID()); })
             << line("aux:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPAuxID()); })
             << line("param:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPParamID()); });
    }

    if (auto* definition = dynamic_cast<const XDSPParameterDefinition*>(m_definition))
    {
        text << "max:" << definition->XgetMaxRawValue() << ", min:" << definition->XgetMinRawValue() << ", step:"
             << definition->XgetStepRawValue() << ",\n";

        if (definition->XisMapString())
        {
            // With names of an expanded panel, one name per value of the element's range.
            const int names = XhasDynamicDisplayNames() ? std::max(0, XgetUIRawMaxValue() - XgetUIRawMinValue() + 1) : 0;
            juce::StringArray texts;

            if (names < 1)
                for (juce::int64 raw = definition->XgetMinRawValue(); raw <= definition->XgetMaxRawValue(); ++raw)
                    texts.add(definition->XconvertRawValueToDisplayString(static_cast<int>(raw)));
            else
                for (int i = 0; i < names && i < XgetDynamicDisplayNames().size(); ++i)
                    texts.add(XgetDynamicDisplayNames()[i]);

            juce::StringArray quoted;
            for (const auto& each : texts)
                quoted.add("\"" + XescapeForScript(each) + "\"");

            text << "mapStr:true, str:[" << quoted.joinIntoString(", ") << "],\n";
        }
    }

    text << "nonControl:" << (m_nonControllable ? "true," : "false,") << "\n";
    text << "uimax:" << XgetUIRawMaxValue() << ", uimin:" << XgetUIRawMinValue() << ", uistep:" << XgetUIRawStep() << ", unit:\""
         << XescapeForScript(XgetUIUnitString()) << "\", showunit:" << (m_showUnit ? "true" : "false")
         << ", precision:" << XgetPrecision();

    if (! XXMLUtility::XappendText(script, text))
        return false;

    for (const auto& parameter : m_parameters)
    {
        const juce::String key = XgetWebRouteText(*parameter);

        if (! parameterPages.contains(key))
        {
            auto* pages = new juce::HashMap<int, int>(101);
            pages->set(pageIndex, pageIndex);
            parameterPages.set(key, pages);
        }
        else if (auto* pages = parameterPages[key]; pages != nullptr && ! pages->contains(pageIndex))
            pages->set(pageIndex, pageIndex);
    }

    return true;
}

bool XControlBaseComponent::XgenerateWebConfigFiles(juce::FileOutputStream* config, XWebParameterPageMap& parameterPages)
{
    for (const auto& parameter : m_parameters)
    {
        const juce::String key = XgetWebRouteText(*parameter);

        if (! parameterPages.contains(key))
            continue;

        std::unique_ptr<juce::HashMap<int, int>> pages(parameterPages[key]);
        parameterPages.remove(key);
        juce::Array<int> indices;

        if (pages != nullptr)
            for (juce::HashMap<int, int>::Iterator i(*pages); i.next();)
                indices.add(i.getKey());

        indices.sort();
        juce::StringArray list;
        for (const int index : indices)
            list.add(juce::String(index));

        // The web server's own configuration: names are written as the device file has them.
        const juce::String line = "<DSP DEV=\"0x" + deviceHex(parameter->XgetDevicePhysicalID()) + "\" NAME=\""
                                  + parameter->XgetModuleDefinitionName() + "\" MT=\"" + juce::String(parameter->XgetDSPModType())
                                  + "\" MOD=\"" + juce::String(parameter->XgetModulePermID()) + "\" CH=\""
                                  + juce::String(parameter->XgetDSPChannelID()) + "\" AUX=\"" + juce::String(parameter->XgetDSPAuxID())
                                  + "\" PARAM=\"" + juce::String(parameter->XgetDSPParamID()) + "\" PAGE=\"" + list.joinIntoString(", ")
                                  + "\" ></DSP>\n";

        if (! XXMLUtility::XappendText(config, line))
            return false;
    }

    return true;
}

// ---- properties ----------------------------------------------------------------------------------

namespace
{
void add(XPropertyDataList& list, int key, bool readOnly, const juce::var& value)
{
    list.XaddPropertyData(static_cast<OrvanePropertyID>(key), ! readOnly, value);
}

bool superUser()
{
    return XSystemSetting::XgetInstance()->m_superUser;
}

void warn(int literal)
{
    XComponent::xshowWarningMessage(XLiteral::XgetString(static_cast<XLiteralID>(literal)));
}
} // namespace

juce::String XControlBaseComponent::xdeviceName(unsigned short device) const
{
    auto* container = dynamic_cast<XBaseContainer*>(const_cast<XControlBaseComponent*>(this)->XgetContainerProject());
    return container != nullptr && device != 0 ? container->XgetChildComponentName(device) : juce::String();
}

bool XControlBaseComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    const bool callerLocked = ! (flag1 && flag2);
    const bool locked = callerLocked || ! XisEditable();

    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    auto* first = XgetFirstControlParamID();
    auto* project = dynamic_cast<XElementHostProject*>(XgetContainerProject());
    const auto count = m_parameters.size();

    const auto parameterTexts = [this](bool native) {
        juce::Array<juce::var> texts;
        auto* host = dynamic_cast<XElementHostProject*>(XgetContainerProject());

        for (const auto& parameter : m_parameters)
        {
            const auto device = parameter->XgetDeviceProjectPermID();

            if (native && dynamic_cast<XDSPOrvaneParameterID*>(parameter.get()) != nullptr)
            {
                const auto module = parameter->XgetModulePermID();
                const auto moduleName = host != nullptr ? host->XgetProjectDeviceModuleName(device, module) : juce::String();
                texts.add(xdeviceName(device) + "\n  " + moduleName + " (" + juce::String(module) + "): Ch "
                          + juce::String(parameter->XgetDSPChannelID() + 1) + " Aux " + juce::String(parameter->XgetDSPAuxID() + 1));
            }
            else if (! native && dynamic_cast<XDSPGenericParameterID*>(parameter.get()) != nullptr)
                texts.add(xdeviceName(device) + "\n  " + parameter->XgetParameterDescriptionName());
        }

        return juce::var(texts);
    };

    switch (m_controlType)
    {
        case C_controlThirdParty:
            if (auto* third = dynamic_cast<XDSP3rdPartyParameterID*>(first))
            {
                add(list, 144, locked, third->XgetNumOfDecimal() + 1);
                add(list, 145, locked, third->XgetDisplayUnit());
                add(list, 138, locked, third->XgetParameterDescriptionName());
                add(list, 139, locked, third->m_deviceIP);
                add(list, 140, locked, static_cast<int>(third->m_port));
                add(list, 141, locked, third->m_transport + 1);
                if (third->m_transport == 0)
                    add(list, 142, locked, third->m_keepConnection);
                add(list, 143, locked, third->m_periodicRead);
            }
            break;

        case C_controlGeneric:
        case C_controlLuaDriver:
        {
            auto* generic = dynamic_cast<XDSPGenericParameterID*>(first);
            const bool lua = m_controlType == C_controlLuaDriver;

            if (count == 1 && generic != nullptr && lua)
            {
                juce::String objectName;
                if (! generic->XreadKeyAttr(0, objectName))
                    objectName = "Unknown object name";

                add(list, 144, locked, generic->XgetNumOfDecimal() + 1);
                add(list, 145, locked, generic->XgetDisplayUnit());
                add(list, 163, locked, m_description);
                add(list, 161, locked, m_nonControllable);
                add(list, 202, locked, objectName);
                if (project != nullptr)
                    add(list, 13, true, xdeviceName(generic->XgetDeviceProjectPermID()));
            }
            else if (count == 1 && generic != nullptr && project != nullptr)
            {
                add(list, 144, ! superUser(), generic->XgetNumOfDecimal() + 1);
                add(list, 145, ! superUser(), generic->XgetDisplayUnit());
                add(list, 13, true, xdeviceName(generic->XgetDeviceProjectPermID()));
                add(list, 163, ! superUser(), m_description);

                if (superUser())
                {
                    add(list, 139, locked, generic->XgetDeviceIPAddress());
                    add(list, 143, locked, generic->XisPeriodicRead());
                    add(list, 160, locked, m_netDelay);
                    add(list, 161, locked, m_nonControllable);
                }
            }
            else if (count > 1 && generic != nullptr && project != nullptr)
            {
                const bool readOnly = lua ? locked : ! superUser();
                add(list, 144, readOnly, generic->XgetNumOfDecimal() + 1);
                add(list, 145, readOnly, generic->XgetDisplayUnit());
                add(list, 19, false, parameterTexts(false));
            }
            break;
        }

        case C_controlNative:
            if (project != nullptr && dynamic_cast<XDSPOrvaneParameterID*>(first) != nullptr)
            {
                const auto device = first->XgetDeviceProjectPermID();
                const auto module = first->XgetModulePermID();
                const auto parameterText = project->XgetProjectDeviceModuleParamName(device, module, first->XgetDSPParamID()) + " ("
                                           + juce::String(first->XgetDSPParamID()) + ")";

                if (dynamic_cast<XControlPresetButtonComponent*>(this) != nullptr)
                {
                    add(list, 16, true, static_cast<int>(first->XgetDSPModType()));
                    add(list, 15, true, parameterText);
                    add(list, 13, true, xdeviceName(device));
                    add(list, 14, true, project->XgetProjectDeviceModuleName(device, module) + " (" + juce::String(module) + ")");
                    add(list, 17, true, first->XgetDSPChannelID() + 1);
                    add(list, 18, true, first->XgetDSPAuxID() + 1);
                }
                else
                {
                    if (superUser())
                        add(list, 161, locked, m_nonControllable);
                    add(list, 16, true, static_cast<int>(first->XgetDSPModType()));
                    add(list, 15, true, parameterText);
                    add(list, 19, false, parameterTexts(true));
                }
            }
            break;

        default: break;
    }

    add(list, 95, callerLocked, m_showUnit);
    add(list, 23, callerLocked, XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawMaxValue()));
    add(list, 24, callerLocked, XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawMinValue()));
    add(list, 25, callerLocked, XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawStep()));
    return true;
}

bool XControlBaseComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (! xapplyProperty(static_cast<int>(id), value))
        return false;

    XpropagateParentModifiedState(true);
    return true;
}

bool XControlBaseComponent::xsetRangeProperty(int key, const juce::var& value)
{
    const auto text = value.toString();

    if (! XUtility::XisDoubleNumberString(text))
        return false;

    const int raw = XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(text.getDoubleValue());

    if (key == 25)
    {
        if (raw == m_rawStep)
            return false;
        m_rawStep = raw;
        return true;
    }

    int& target = key == 23 ? m_rawMax : m_rawMin;

    if (raw == target)
        return false;

    if (key == 23 ? raw <= m_rawMin : raw >= m_rawMax)
    {
        warn(key == 23 ? 145 : 146);
        return false;
    }

    target = raw;
    xupdateLuaControlParameterMaxMinFromUI();
    return true;
}

bool XControlBaseComponent::xapplyProperty(int key, const juce::var& value)
{
    auto* first = XgetFirstControlParamID();
    auto* third = m_controlType == C_controlThirdParty ? dynamic_cast<XDSP3rdPartyParameterID*>(first) : nullptr;
    auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? dynamic_cast<XDSPGenericParameterID*>(first)
                                                                                               : nullptr;
    bool changed = false;

    switch (key)
    {
        case 19:
        {
            const int index = static_cast<int>(value);

            if (m_parameters.size() <= 1 || index < 0 || index >= XgetNumberOfDSPParameters())
                return false;

            if (! XremoveDSPParameter(m_parameters[static_cast<size_t>(index)].get()))
            {
                warn(63);
                return false;
            }

            XupdateDSPParameterCache();
            return true;
        }

        case 23:
        case 24:
        case 25: return xsetRangeProperty(key, value);

        case 95:
            if (static_cast<bool>(value) == m_showUnit)
                return false;
            m_showUnit = static_cast<bool>(value);
            XforceUpdateDisplayString();
            return true;

        case 138:
            if (third == nullptr)
                return false;
            third->XsetParameterDescriptionName(value.toString());
            return true;

        case 139:
        {
            if (third == nullptr && generic == nullptr)
                return false;

            const auto address = value.toString();

            if (XUtility::XconvertStringToIPAddress(address) == 0)
            {
                warn(53);
                return false;
            }

            if (third != nullptr)
                third->m_deviceIP = address;
            else
                generic->XsetDeviceIPAddress(address);
            return true;
        }

        case 140:
        {
            if (third == nullptr)
                return false;

            const int port = static_cast<int>(value);

            if (port == static_cast<int>(third->m_port))
                return false;

            if (port < 1 || port > 65535)
            {
                warn(143);
                return false;
            }

            third->m_port = static_cast<uint32_t>(port);
            return true;
        }

        case 141:
            if (third == nullptr || static_cast<int>(value) == third->m_transport + 1)
                return false;
            third->m_transport = static_cast<int>(value) - 1;
            return true;

        case 142:
            if (third == nullptr || static_cast<bool>(value) == third->m_keepConnection)
                return false;
            third->m_keepConnection = static_cast<bool>(value);
            return true;

        case 143:
            if (third != nullptr)
            {
                if (static_cast<bool>(value) == third->m_periodicRead)
                    return false;
                third->m_periodicRead = static_cast<bool>(value);
                return true;
            }
            if (generic != nullptr && m_controlType == C_controlGeneric)
            {
                if (static_cast<bool>(value) == generic->XisPeriodicRead())
                    return false;
                generic->XsetPeriodicRead(static_cast<bool>(value));
                return true;
            }
            return false;

        case 144:
            if (third != nullptr)
                return third->XsetNumOfDecimal(static_cast<int>(value) - 1, changed);
            if (generic != nullptr)
                return generic->XsetNumOfDecimal(static_cast<int>(value) - 1, changed);
            return false;

        case 145:
            if (third != nullptr)
            {
                third->XsetDisplayUnit(value.toString(), changed);
                m_displayString = third->XconvertUIRawToUIString(m_uiRawValue) + (m_showUnit ? third->XgetDisplayUnit() : juce::String());
                return true;
            }
            if (generic != nullptr)
            {
                generic->XsetDisplayUnit(value.toString(), changed);
                m_displayString = generic->XconvertUIRawToUIString(m_uiRawValue) + (m_showUnit ? generic->XgetDisplayUnit() : juce::String());
                return true;
            }
            return false;

        case 160:
            if (static_cast<int>(value) == m_netDelay)
                return false;
            m_netDelay = static_cast<int>(value);
            return true;

        case 161:
            if (static_cast<bool>(value) == m_nonControllable)
                return false;
            m_nonControllable = static_cast<bool>(value);
            return true;

        case 163:
            if (m_controlType != C_controlGeneric && m_controlType != C_controlLuaDriver)
                return false;
            m_description = value.toString();
            return true;

        case 202:
            return m_controlType == C_controlLuaDriver && generic != nullptr && generic->XreplaceKeyAttr(0u, value.toString());

        default: return false;
    }
}
