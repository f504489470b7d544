/*
 * Loads an element from XML and writes it back. Attributes give the control type, limits and
 * flags; child elements then give the parameters and graph bindings, with older forms held in the
 * element's own attributes also accepted. XloadXML reads the parameter children before the graphs
 * and remaps the proxies last, once the parameters are in place. The writer leaves out attributes
 * that hold their default, and the loader restores those same defaults. For device files it can
 * add a summary of the definition's range, unit and value texts.
 */
#include "elements/XControlBaseComponent.h"

#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XParameterDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XControlGraphID.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <cstdlib>

// The writer's tags hold the leading blank, the attribute name and the opening quote, so the value
// follows directly. The loader spells the bare names itself; a rename must be made in both places.
const juce::String XControlBaseComponent::C_controlThirdPartyTag = " THIRD_PARTY=\"";
// The loader accepts this spelling too, but the writer below uses only the THIRD_PARTY one.
const juce::String XControlBaseComponent::C_control3rdPartyTag = " 3RD_PARTY=\"";
const juce::String XControlBaseComponent::C_controlGenericTag = " GENERIC=\"";
const juce::String XControlBaseComponent::C_controlLuaDriverTag = " LUA_DRIVER=\"";
const juce::String XControlBaseComponent::C_controlCantorelleTag = " CANTORELLE=\"";
const juce::String XControlBaseComponent::C_controlShowUnitTag = " SHOW_UNIT=\"";
const juce::String XControlBaseComponent::C_controlMaxTag = " MAX=\"";
const juce::String XControlBaseComponent::C_controlMinTag = " MIN=\"";
const juce::String XControlBaseComponent::C_controlStepTag = " STEP=\"";
const juce::String XControlBaseComponent::C_controlTargetTag = " VALUE=\"";
const juce::String XControlBaseComponent::C_controlDescriptionTag = " CTRL_DESC=\"";
const juce::String XControlBaseComponent::C_nonControlTag = " NON_CONTROLLABLE=\"";
const juce::String XControlBaseComponent::C_onlineDisabledTag = " ONLINE_DISABLE=\"";
const juce::String XControlBaseComponent::C_controlUseAuxTag = " USE_AUX=\"";
const juce::String XControlBaseComponent::C_controlAlwaysOnlineTag = " ALWAYS_ONLINE=\"";
const juce::String XControlBaseComponent::C_controlNetworkDelayTag = " NET_DELAY=\"";
const juce::String XControlBaseComponent::C_controlToAllDeviceTag = " TO_ALL_DEVICES=\"";
const juce::String XControlBaseComponent::C_controlDeviceListTag = " ALL_DEVICE_ID=\"";
const juce::String XControlBaseComponent::C_controlDSPTypeListTag = " ALL_DSP_TYPE=\"";

namespace
{
// These attributes are written by xupdateDefinitionSummary and are not read back by the loader
// here.
const juce::String C_summaryMaxTag = " D_MAX=\"";
const juce::String C_summaryMinTag = " D_MIN=\"";
const juce::String C_summaryStepTag = " D_STEP=\"";
const juce::String C_summaryUnitTag = " UNIT=\"";
const juce::String C_summaryPrecisionTag = " PRECISION=\"";
const juce::String C_summaryMapTag = " MAP_STR=\"";

// Compares the exact text, including case; any other spelling counts as false.
bool isTrue(const juce::XmlElement* element, const char* name)
{
    return element->getStringAttribute(name) == XXMLUtility::C_strue;
}

juce::StringArray tokens(const juce::String& text)
{
    juce::StringArray list;
    list.addTokens(text, " \t\r\n", "");
    // Runs of blanks leave empty tokens, which would shift the pairing of device IDs and types:
    // "12  34" must give two tokens, not three.
    list.removeEmptyStrings();
    return list;
}
} // namespace

// ---- XML -------------------------------------------------------------------------------------

bool XControlBaseComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    // The first marker that is true wins, and an element without one is native. The writer relies
    // on this and writes no marker for native controls.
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

    // Units are shown unless the attribute says false outright, so a missing attribute means true.
    m_showUnit = element->getStringAttribute("SHOW_UNIT") != XXMLUtility::C_sfalse;
    // The defaults from here on are the values that XupdateXMLAttribute skips. Change one side
    // only and an unset value would come back as a set one.
    m_rawMax = XCheckedNumber::XreadIntAttribute(*element, "MAX", C_rawMaxSentinel);
    m_rawMin = XCheckedNumber::XreadIntAttribute(*element, "MIN", C_rawMinSentinel);
    m_rawStep = XCheckedNumber::XreadIntAttribute(*element, "STEP", C_rawMaxSentinel);
    m_rawTarget = XCheckedNumber::XreadIntAttribute(*element, "VALUE", -1);
    m_description = element->getStringAttribute("CTRL_DESC");
    m_nonControllable = isTrue(element, "NON_CONTROLLABLE");
    m_onlineDisabled = isTrue(element, "ONLINE_DISABLE");
    m_useAux = isTrue(element, "USE_AUX");
    m_alwaysOnline = isTrue(element, "ALWAYS_ONLINE");
    m_netDelay = XCheckedNumber::XreadIntAttribute(*element, "NET_DELAY", -1);
    m_toAllDevices = isTrue(element, "TO_ALL_DEVICES");

    if (m_toAllDevices)
    {
        // The two lists are read as pairs; tokens of the longer one have no partner and go.
        const auto ids = tokens(element->getStringAttribute("ALL_DEVICE_ID"));
        // IDs "11 12 13" with types "1 2" give two pairs, and 13 is dropped.
        const auto types = tokens(element->getStringAttribute("ALL_DSP_TYPE"));

        for (int i = 0; i < ids.size() && i < types.size(); ++i)
        {
            // Read as unsigned 64-bit decimal, the form in which the writer prints the IDs.
            m_allDeviceIDs.add(static_cast<juce::uint64>(std::strtoull(ids[i].toRawUTF8(), nullptr, 10)));
            m_allDeviceTypes.add(static_cast<OrvaneDSPType>(XCheckedNumber::XreadInt(types[i])));
        }
    }

    // The older form: a module name in the element's own attributes means that they also describe
    // one parameter.
    if (element->getStringAttribute("MOD_DEF_NAME").isNotEmpty())
    {
        auto parameter = std::make_unique<XDSPOrvaneParameterID>();

        if (! parameter->XloadDSPParamXML(element))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXMLAttribute: Error loading old version parameter ID from XML. "
                                      "XML read aborted!");
            return false;
        }

        // The definition comes from this parameter for now; XloadXML replaces it if parameter
        // children follow.
        xobtainDSPParameterCache(parameter.get());
        parameter->XregenerateProxyKey();
        // Ownership goes to the element with release, so the pointer must not be used through the
        // unique_ptr afterwards.
        xappendParameter(parameter.release());
    }

    return true;
}

bool XControlBaseComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXML(element))
        return false;

    // Filled by xloadParameterChildren: whether a child was spread over the device list, and the
    // first parameter appended the ordinary way.
    bool expanded = false;
    XDSPParameterID* firstChild = nullptr;

    if (! xloadParameterChildren(element, expanded, firstChild))
        return false;

    // The definition is the first child's, also beside a parameter of the older form held in the
    // element's own attributes; without children it stays the one that parameter gave (obtained
    // once, with the attributes: obtaining it again would log its failure twice).
    if (! expanded && firstChild != nullptr)
        xobtainDSPParameterCache(firstChild);

    if (! xloadGraphChildren(element))
        return false;

    // Comes last because it works on the complete parameter list.
    return xremapAllDSPProxy();
}

// Reads the children tag by tag, not in document order: DSP_CONTROL, both third-party spellings,
// GENERIC_CONTROL, then CANTORELLE_CONTROL. So firstChild, and with it the definition, follows
// that order. A child that fails to load ends the read, while parameters appended before it stay
// in the element.
bool XControlBaseComponent::xloadParameterChildren(const juce::XmlElement* element, bool& expanded, XDSPParameterID*& firstChild)
{
    // The proxy key is renewed before the parameter joins the list, and the element owns it from
    // then on.
    const auto append = [this, &firstChild](XDSPParameterID* parameter) {
        if (firstChild == nullptr)
            firstChild = parameter;
        parameter->XregenerateProxyKey();
        xappendParameter(parameter);
    };

    for (auto* child : element->getChildWithTagNameIterator("DSP_CONTROL"))
    {
        auto parameter = std::make_unique<XDSPOrvaneParameterID>();

        if (! parameter->XloadDSPParamXML(child))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading parameter ID from XML. XML read aborted!");
            return false;
        }

        // The flag alone is not enough: with an empty device list the child is kept as an ordinary
        // parameter, since there is nothing to spread it over.
        if (m_toAllDevices && ! m_allDeviceIDs.isEmpty())
        {
            // The one child stands for every listed device. Its definition is the element's:
            // the copies of the other family name their preset module otherwise.
            if (! expanded)
                xobtainDSPParameterCache(parameter.get());
            expanded = true;
            // The child is only a pattern here and is freed at the end of this pass. It is not
            // reported as firstChild, so its definition is not obtained a second time by the
            // caller.
            xexpandToAllDeviceDSPParameterList(parameter.get());
            continue;
        }

        append(parameter.release());
    }

    // Both spellings are accepted, and children with the first one are appended ahead of those
    // with the second.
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

            append(parameter.release());
        }

    for (auto* child : element->getChildWithTagNameIterator("GENERIC_CONTROL"))
    {
        auto parameter = std::make_unique<XDSPGenericParameterID>();

        if (! parameter->XloadDSPParamXML(child))
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading generic parameter ID from XML. XML read aborted!");
            return false;
        }

        // The element's description fills in only for a parameter without a name of its own. It
        // comes from the attributes, which therefore have to be read before the children.
        if (parameter->XgetParameterDescriptionName().isEmpty())
            parameter->XsetParameterDescriptionName(m_description);

        // Attached before the append, so the parameter already has its table when the element
        // takes it over.
        xattachLookupTable(*parameter);
        append(parameter.release());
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

        append(parameter.release());
    }

    return true;
}

void XControlBaseComponent::xattachLookupTable(XDSPGenericParameterID& parameter)
{
    // Only described protocols carry value tables; Lua drivers convert in their scripts.
    const auto id = parameter.XgetProtocolID();

    // Both ends of the range belong to it; a parameter with any other protocol ID is left without
    // a table.
    if (id < 2000000u || id > 3999999u)
        return;

    // The cast gives null both for a missing definition and for one of another kind, and the
    // parameter then stays without a table. The four message IDs together select the table.
    if (auto* protocol = dynamic_cast<XGenericProtocolDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(id)))
        parameter.XsetGenericValueLookupTable(protocol->XgetLookupTable(parameter.XgetWriteMessageID(), parameter.XgetWriteReplyMessageID(),
                                                                        parameter.XgetReadMessageID(), parameter.XgetReadReplyMessageID()));
}

// Puts each graph into the slot of its type. A graph that cannot be read ends the load, whereas
// one with an unusable or occupied slot is logged and skipped, so the first of two equal types
// stays.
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

    // Read last, so that graphs from child elements already hold their slots and the older form
    // cannot replace them.
    return xloadOlderGraphForm(element);
}

bool XControlBaseComponent::xloadOlderGraphForm(const juce::XmlElement* element)
{
    // Older files carry one graph binding in the element's own attributes.
    const int type = XCheckedNumber::XreadIntAttribute(*element, "GRAPH_TYPE", -1);
    const auto moduleName = element->getStringAttribute("MOD_DEF_NAME");
    const auto moduleID = static_cast<std::uint16_t>(XCheckedNumber::XreadIntAttribute(*element, "DEVICE_PERM_ID", 0));

    // No graph type among the attributes is the normal case and counts as success.
    if (type == -1)
        return true;

    // One loudspeaker binding of the older form stands for three graphs, in slots 0, 5 and 6;
    // m_graphs must therefore have at least seven slots.
    if (type == C_loudspeakerGraphType)
    {
        constexpr int slots[] = { 0, 5, 6 };

        // All three slots are tested before anything is built. Unlike a single graph, an occupied
        // slot here fails the whole load.
        for (int slot : slots)
            if (m_graphs[static_cast<size_t>(slot)] != nullptr)
            {
                XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->XloadXML: Error loading Quorrel LoudSpeaker Graph ID: Duplicate ID");
                return false;
            }

        // The graphs are collected locally and moved over only when all three have loaded, so a
        // failure midway leaves m_graphs as it was.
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

            // Set after the load, so the module name and ID from the element's attributes have the
            // last word.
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

    // The slot is tested before it is used as an index. A clash is logged but still returns true,
    // so the element loads with the graph it already has.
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

// Writes the element with its parameters and then its graphs, and stops at the first failed write,
// which leaves the output incomplete. The opening tag is begun here and continued by the base, so
// the order of the two calls matters.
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

    // Empty slots write nothing; the others come out in slot order.
    for (const auto& graph : m_graphs)
        if (graph != nullptr && ! graph->XupdateControlGraphParamXML(stream))
            return false;

    return XXMLUtility::XappendText(stream, "\n</COMPONENT>");
}

bool XControlBaseComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // Stays null for a native control, which the loader recognises by the missing marker.
    const juce::String* marker = nullptr;

    switch (m_controlType)
    {
        case C_controlThirdParty: marker = &C_controlThirdPartyTag; break;
        case C_controlGeneric: marker = &C_controlGenericTag; break;
        case C_controlLuaDriver: marker = &C_controlLuaDriverTag; break;
        case C_controlCantorelle: marker = &C_controlCantorelleTag; break;
        default: break;
    }

    if (marker != nullptr && ! xappendTagged(stream, *marker, XXMLUtility::C_strue))
        return false;

    if (! m_showUnit && ! xappendTagged(stream, C_controlShowUnitTag, XXMLUtility::C_sfalse))
        return false;

    // Each pair writes only a value that was set, and the first failed write ends the chain. An
    // element with only MAX set therefore writes no MIN, STEP or VALUE.
    if ((m_rawMax != C_rawMaxSentinel && ! xappendNumber(stream, C_controlMaxTag, m_rawMax))
        || (m_rawMin != C_rawMinSentinel && ! xappendNumber(stream, C_controlMinTag, m_rawMin))
        || (m_rawStep != C_rawMaxSentinel && ! xappendNumber(stream, C_controlStepTag, m_rawStep))
        || (m_rawTarget != -1 && ! xappendNumber(stream, C_controlTargetTag, m_rawTarget)))
        return false;

    if (m_description.isNotEmpty() && ! xappendTagged(stream, C_controlDescriptionTag, XXMLUtility::XconvertTextForXML(m_description)))
        return false;

    const std::pair<const juce::String*, bool> flags[] = { { &C_nonControlTag, m_nonControllable },
                                                           { &C_onlineDisabledTag, m_onlineDisabled },
                                                           { &C_controlUseAuxTag, m_useAux },
                                                           { &C_controlAlwaysOnlineTag, m_alwaysOnline } };

    // A false flag is not written, as the loader takes a missing one for false.
    for (const auto& flag : flags)
        if (flag.second && ! xappendTagged(stream, *flag.first, XXMLUtility::C_strue))
            return false;

    if (m_netDelay != -1 && ! xappendNumber(stream, C_controlNetworkDelayTag, m_netDelay))
        return false;

    if (m_toAllDevices)
    {
        juce::StringArray ids, types;

        // Stops at the shorter list, so that both attributes hold the same number of tokens and
        // pair up again when loaded.
        for (int i = 0; i < m_allDeviceIDs.size() && i < m_allDeviceTypes.size(); ++i)
        {
            ids.add(juce::String(m_allDeviceIDs[i]));
            types.add(juce::String(static_cast<int>(m_allDeviceTypes[i])));
        }

        if (! xappendTagged(stream, C_controlToAllDeviceTag, XXMLUtility::C_strue)
            || ! xappendTagged(stream, C_controlDeviceListTag, ids.joinIntoString(" "))
            || ! xappendTagged(stream, C_controlDSPTypeListTag, types.joinIntoString(" ")))
            return false;
    }

    // The summary consists of attributes too, so it has to be written while the opening tag is
    // still open. It needs a definition, and the test for one here is what
    // xupdateDefinitionSummary relies on.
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
    // The effective values are written, already narrowed by the definition: a sentinel step
    // appears as the definition's own step.
    const int step = XgetUIRawStep();

    if (! xappendNumber(stream, C_summaryMaxTag, maximum) || ! xappendNumber(stream, C_summaryMinTag, minimum)
        || ! xappendNumber(stream, C_summaryStepTag, step)
        || ! xappendTagged(stream, C_summaryUnitTag, XXMLUtility::XconvertTextForXML(XgetUIUnitString()))
        || ! xappendTagged(stream, C_summaryPrecisionTag, juce::String(static_cast<unsigned int>(m_definition->XgetPrecision()))))
        return false;

    // Without value texts the range, unit and precision are the whole summary.
    if (! m_definition->XisMapString())
        return true;

    if (! xappendTagged(stream, C_summaryMapTag, XXMLUtility::C_strue))
        return false;

    // 64 bits, so that the walk ends at the maximum even next to the 32-bit limit; a step that
    // would never advance gives the minimum's text alone.
    for (juce::int64 n = minimum; n <= maximum; n += step)
    {
        // This narrowing loses nothing, since n lies between two int limits here.
        const auto value = static_cast<int>(n);

        // The value is part of the attribute name, so each one must occur only once in the walk.
        // The text is escaped because names may hold characters that XML reserves.
        if (! xappendTagged(stream, " STR_" + juce::String(value) + "=\"",
                            XXMLUtility::XconvertTextForXML(XgetDSPDisplayStirngFromDisplayRawValue(value))))
            return false;

        if (step <= 0)
            break;
    }

    return true;
}
