#include "elements/XControlBaseComponent.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XControlGraphID.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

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

/** A copy of the parameter in its own class; null for a class the elements do not bind. */
std::unique_ptr<XDSPParameterID> copyOf(const XDSPParameterID* source)
{
    std::unique_ptr<XDSPParameterID> copy;

    if (dynamic_cast<const XDSPOrvaneParameterID*>(source) != nullptr)
        copy = std::make_unique<XDSPOrvaneParameterID>();
    else if (dynamic_cast<const XDSPGenericParameterID*>(source) != nullptr)
        copy = std::make_unique<XDSPGenericParameterID>();
    else if (dynamic_cast<const XDSP3rdPartyParameterID*>(source) != nullptr)
        copy = std::make_unique<XDSP3rdPartyParameterID>();
    else if (dynamic_cast<const XDSPCantorelleParameterID*>(source) != nullptr)
        copy = std::make_unique<XDSPCantorelleParameterID>();

    if (copy != nullptr)
        copy->XcopyFromIDObject(source);

    return copy;
}
} // namespace

XControlBaseComponent::XControlBaseComponent() = default;
XControlBaseComponent::~XControlBaseComponent() = default;

void XControlBaseComponent::XobjectInitialize()
{
    XDragableComponent::XobjectInitialize();
    m_controlType = C_controlNative;
    m_showUnit = true;
    XresetUIRawRange();
    m_rawTarget = -1;
    m_netDelay = -1;
    m_forcedWrite = false;
    m_online = true;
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

    other->m_controlType = m_controlType;
    other->m_showUnit = m_showUnit;
    other->m_rawMax = m_rawMax;
    other->m_rawMin = m_rawMin;
    other->m_rawStep = m_rawStep;
    other->m_rawTarget = m_rawTarget;
    other->m_description = m_description;
    other->m_nonControllable = m_nonControllable;
    other->m_onlineDisabled = m_onlineDisabled;
    other->m_useAux = m_useAux;
    other->m_alwaysOnline = m_alwaysOnline;
    other->m_netDelay = m_netDelay;
    other->m_toAllDevices = m_toAllDevices;
    other->m_allDeviceIDs = m_allDeviceIDs;
    other->m_allDeviceTypes = m_allDeviceTypes;
    other->m_forcedWrite = m_forcedWrite;

    other->m_parameters.clear();
    other->m_parameterKeys.clear();
    other->m_genericCache = nullptr;

    for (const auto& parameter : m_parameters)
        if (auto copy = copyOf(parameter.get()))
            other->xappendParameter(copy.release());

    other->xobtainGenericCache();

    for (int slot = 0; slot < C_numOfGraphSlots; ++slot)
        other->m_graphs[static_cast<size_t>(slot)] =
            m_graphs[static_cast<size_t>(slot)] ? std::make_unique<XControlGraphID>(*m_graphs[static_cast<size_t>(slot)]) : nullptr;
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
    return xloadGraphChildren(element);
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

XDSPGenericParameterID* XControlBaseComponent::xfirstGeneric() const
{
    return dynamic_cast<XDSPGenericParameterID*>(XgetFirstControlParamID());
}

void XControlBaseComponent::xobtainGenericCache()
{
    const bool generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver;
    m_genericCache = generic ? xfirstGeneric() : nullptr;
}

bool XControlBaseComponent::XaddDSPParameter(XDSPParameterID* parameter)
{
    if (parameter == nullptr || (m_controlType != C_controlNative && m_controlType != C_controlCantorelle))
        return false;

    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    xobtainGenericCache();
    XpropagateParentModifiedState(true);
    return true;
}

bool XControlBaseComponent::XremoveDSPParameter(XDSPParameterID* parameter)
{
    if (parameter == nullptr || m_controlType == C_controlThirdParty)
        return false;

    const auto found = std::find_if(m_parameters.begin(), m_parameters.end(), [parameter](const auto& held) { return held.get() == parameter; });

    if (found == m_parameters.end())
        return false;

    // The key goes even when another parameter has the same one: the set is rebuilt on demand.
    m_parameterKeys.erase(parameter->XregenerateParamKey());
    m_parameters.erase(found);
    xobtainGenericCache();
    XpropagateParentModifiedState(true);
    return true;
}

bool XControlBaseComponent::XclearAllDSPControlParameters()
{
    m_parameters.clear();
    m_parameterKeys.clear();
    m_genericCache = nullptr;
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
        m_parameterKeys.insert(parameter->XregenerateParamKey());
}

bool XControlBaseComponent::XcreateInitialGenericControlParameter()
{
    m_controlType = C_controlGeneric;
    auto* parameter = new XDSPGenericParameterID();
    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    xobtainGenericCache();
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
    xobtainGenericCache();
    return true;
}

void XControlBaseComponent::xremoveToAllDeviceDSPParameterList()
{
    m_parameters.clear();
    m_parameterKeys.clear();
    m_genericCache = nullptr;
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
