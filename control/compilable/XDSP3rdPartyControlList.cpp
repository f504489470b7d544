#include "compilable/XDSP3rdPartyControlList.h"

#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "identity/XUniqueName.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <cmath>
#include <memory>

const juce::String XDSP3rdPartyConfigData::C_3rdPartyNameTag(" N=\"");
const juce::String XDSP3rdPartyConfigData::C_endQuote("\"");
const int XDSP3rdPartyConfigData::C_typeNameID[4] = { 453, 492, 491, 490 };

const juce::String XDSP3rdPartyControlList::C_maxConfigTag(" MAX_CONFIG=\"");
const juce::String XDSP3rdPartyControlList::C_elementName("DSP_3RDPARTY_LIST");

namespace
{
const juce::String C_configElement("DSP_3RD_PARTY");

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

int32_t keyOf(const XDSPParameterDescription* description)
{
    return description != nullptr ? XDSPParameterDescription::XcomputeParamKey(description->XgetDSPModType(), description->XgetDSPChannelID(),
                                                                                description->XgetDSPAuxID(), description->XgetDSPParamID())
                                  : -1;
}

/** The DSP parameter definition of the module definition for the parameter, or null. */
const XDSPParameterDefinition* parameterOf(const XDSPModuleDefinition* definition, unsigned char param)
{
    return definition != nullptr ? dynamic_cast<const XDSPParameterDefinition*>(definition->XgetParameterDefinition(param)) : nullptr;
}
} // namespace

// ---- one config -----------------------------------------------------------------------------

XDSP3rdPartyConfigData::XDSP3rdPartyConfigData()
{
    XclearCachedData();
}

XDSP3rdPartyConfigData::XDSP3rdPartyConfigData(int32_t key, const juce::String& name) : m_name(name)
{
    XclearCachedData();
    m_description.XdecodeKeyValueToObject(key);
}

XDSP3rdPartyConfigData::XDSP3rdPartyConfigData(const XDSPParameterDescription* description, const juce::String& name)
    : m_name(name)
{
    XclearCachedData();
    m_description.XcopyFromIDObject(description);
}

XDSP3rdPartyConfigData::XDSP3rdPartyConfigData(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                               unsigned char param, const juce::String& name)
    : m_name(name)
{
    XclearCachedData();
    m_description.XsetDSPModType(moduleType);
    m_description.XsetDSPChannelID(channel);
    m_description.XsetDSPAuxID(aux);
    m_description.XsetDSPParamID(param);
}

void XDSP3rdPartyConfigData::XclearCachedData()
{
    m_filled = false;
    m_sequence = 0;
    m_deviceName = m_moduleName = m_parameterName = nullptr;
    m_deviceComponentID = m_moduleComponentID = 0;
    m_channel = m_aux = 0;
    m_dataType = 0;
    m_mainType = true;
    m_maxText.clear();
    m_minText.clear();
    m_maxRaw = m_minRaw = 0;
    m_toggle = m_increment = false;
}

bool XDSP3rdPartyConfigData::XloadDSP3rdPartyXML(const juce::XmlElement* element)
{
    return XloadDSP3rdPartyXMLAttribute(element);
}

bool XDSP3rdPartyConfigData::XloadDSP3rdPartyXMLAttribute(const juce::XmlElement* element)
{
    if (element == nullptr)
        return true;
    m_name = element->getStringAttribute("N");
    m_description.XloadDSPParamDescriptionXMLAttribute(element);
    m_description.XregenerateParamKey();
    return true;
}

bool XDSP3rdPartyConfigData::XupdateDSP3rdPartyXML(juce::FileOutputStream* stream)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_configElement) && m_description.XupdateDSPParamDescriptionXMLAttribute(stream)
           && XupdateDSP3rdPartyXMLAttribute(stream) && XXMLUtility::XappendText(stream, "></" + C_configElement + ">");
}

bool XDSP3rdPartyConfigData::XupdateDSP3rdPartyXMLAttribute(juce::FileOutputStream* stream)
{
    return XXMLUtility::XappendText(stream, C_3rdPartyNameTag + XXMLUtility::XconvertTextForXML(m_name) + C_endQuote);
}

void XDSP3rdPartyConfigData::XcopyFromDSP3rdPartyObject(const XDSP3rdPartyConfigData* other)
{
    if (other == nullptr)
        return;
    m_name = other->m_name;
    m_description.XcopyFromIDObject(&other->m_description);
    m_description.XregenerateParamKey();
}

void XDSP3rdPartyConfigData::XgetParamDesc(unsigned char& moduleType, unsigned char& channel, unsigned char& aux,
                                           unsigned char& param) const
{
    moduleType = m_description.XgetDSPModType();
    channel = m_description.XgetDSPChannelID();
    aux = m_description.XgetDSPAuxID();
    param = m_description.XgetDSPParamID();
}

bool XDSP3rdPartyConfigData::XwriteConfigData(unsigned short moduleComponentID, XDSPOrvane3rdPartyControlConfig* image,
                                              const XDSPModuleDefinition* definition)
{
    const auto* parameter = parameterOf(definition, m_description.XgetDSPParamID());
    if (parameter == nullptr)
        return false;

    const auto moduleType = static_cast<std::uint8_t>(parameter->XgetModType());
    const std::uint8_t flags = XDSPOrvane3rdPartyControlConfig::XcomputeConfigFlags(
        parameter->Xget3rdPartyToggle(), parameter->Xget3rdPartyIncrement(), static_cast<std::uint8_t>(parameter->Xget3rdPartyDataType()),
        moduleType);
    const auto stringType = static_cast<std::uint8_t>(parameter->Xget3rdPartyStringType());
    const auto decimals = static_cast<std::uint8_t>(parameter->XgetNumberOfDecimal());
    const int precision = parameter->XgetPrecision();
    const auto multiplier = precision == 0 ? 1 : static_cast<std::int32_t>(std::ceil(std::pow(10.0, precision)));

    if (auto* older = dynamic_cast<XDSPPellanor3rdPartyControlConfig*>(image))
        return older->XwritePellanorNextConfigValue(m_name, flags, stringType, decimals, multiplier, parameter->XgetMinRawValue(),
                                                    parameter->XgetMaxRawValue(), moduleComponentID,
                                                    m_description.XgetDSPChannelID(), m_description.XgetDSPAuxID(),
                                                    m_description.XgetDSPParamID());

    if (auto* platform = dynamic_cast<XDSPDravik3rdPartyControlConfig*>(image))
    {
        const auto processType = parameter->XgetDefaultValueType() != 0 ? DravikProcessType_Binary : DravikProcessType_DSP;
        const juce::String target = XDSPOrvaneParameterID::XgenerateProtocolTargetString(
            processType, definition->XgetDefinitionName(), moduleComponentID, moduleType, m_description.XgetDSPChannelID(),
            m_description.XgetDSPAuxID(), m_description.XgetDSPParamID());
        return platform->XwriteDravikNextConfigValue(m_name, flags, stringType, decimals, multiplier, parameter->XgetMinRawValue(),
                                                     parameter->XgetMaxRawValue(), target);
    }
    return false;
}

// ---- order of the device-wide list ----------------------------------------------------------

int XDSP3rdPartyConfigComparator::compareElements(XDSP3rdPartyConfigData* a, XDSP3rdPartyConfigData* b)
{
    if (a == nullptr || b == nullptr || a->XgetDeviceName() == nullptr || a->XgetModuleName() == nullptr
        || b->XgetDeviceName() == nullptr || b->XgetModuleName() == nullptr)
        return 0;

    if (const int devices = a->XgetDeviceName()->compare(*b->XgetDeviceName()); devices != 0)
        return devices < 0 ? -1 : 1;
    if (const int modules = a->XgetModuleName()->compare(*b->XgetModuleName()); modules != 0)
        return modules < 0 ? -1 : 1;

    const auto order = [](auto left, auto right) { return left < right ? -1 : (left > right ? 1 : 0); };
    if (const int channels = order(a->XgetChannel(), b->XgetChannel()); channels != 0)
        return channels;
    if (const int aux = order(a->XgetAux(), b->XgetAux()); aux != 0)
        return aux;
    return order(a->XgetParamDescription().XgetDSPParamID(), b->XgetParamDescription().XgetDSPParamID());
}

// ---- the list -------------------------------------------------------------------------------

XDSP3rdPartyControlList::~XDSP3rdPartyControlList()
{
    xdeleteAll();
}

void XDSP3rdPartyControlList::xdeleteAll()
{
    for (juce::HashMap<int, XDSP3rdPartyConfigData*>::Iterator it(m_configs); it.next();)
        delete it.getValue();
    m_configs.clear();
}

void XDSP3rdPartyControlList::XobjectInitialize()
{
    XBaseObject::XobjectInitialize();
    m_maxConfig = C_defaultMaxConfig;
}

void XDSP3rdPartyControlList::XobjectClone(XBaseObject* target, bool flag)
{
    XBaseObject::XobjectClone(target, flag);
    auto* list = dynamic_cast<XDSP3rdPartyControlList*>(target);
    if (list == nullptr)
    {
        logError("XDSP3rdPartyControlList::XobjectClone: Invalid object type!");
        return;
    }

    list->m_maxConfig = m_maxConfig;
    for (juce::HashMap<int, XDSP3rdPartyConfigData*>::Iterator it(m_configs); it.next();)
    {
        if (it.getValue() == nullptr)
        {
            logError("XDSP3rdPartyControlList::XobjectClone: Error cloning key: " + juce::String::formatted("%08x", it.getKey()));
            continue;
        }
        list->xcopyConfig(it.getValue());
    }
}

bool XDSP3rdPartyControlList::XloadXML(const juce::XmlElement* element)
{
    if (! XBaseObject::XloadXML(element))
        return false;

    for (const auto* child : element->getChildWithTagNameIterator(C_configElement))
    {
        auto config = std::make_unique<XDSP3rdPartyConfigData>();
        config->XloadDSP3rdPartyXML(child);
        if (xaddConfig(config.get()))
            config.release();
    }
    return true;
}

bool XDSP3rdPartyControlList::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XBaseObject::XloadXMLAttribute(element))
        return false;
    m_maxConfig = static_cast<unsigned int>(XCheckedNumber::XreadIntAttribute(*element, "MAX_CONFIG", static_cast<int>(C_defaultMaxConfig)));
    return true;
}

bool XDSP3rdPartyControlList::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XXMLUtility::XappendText(stream, "\n<" + C_elementName) || ! XBaseObject::XupdateXML(stream, flag1, flag2, flag3))
        return false;
    for (juce::HashMap<int, XDSP3rdPartyConfigData*>::Iterator it(m_configs); it.next();)
        if (it.getValue() != nullptr && ! it.getValue()->XupdateDSP3rdPartyXML(stream))
            return false;
    return XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XDSP3rdPartyControlList::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XBaseObject::XupdateXMLAttribute(stream, flag2, flag3)
           && XXMLUtility::XappendText(stream, C_maxConfigTag + juce::String(m_maxConfig) + XBaseObject::C_endQuote);
}

bool XDSP3rdPartyControlList::XhasConfigDefined(int32_t key) const
{
    return m_configs.contains(key);
}

bool XDSP3rdPartyControlList::XhasConfigDefined(const XDSPParameterDescription* description) const
{
    return description != nullptr && XhasConfigDefined(keyOf(description));
}

bool XDSP3rdPartyControlList::XhasConfigDefined(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                                unsigned char param) const
{
    return XhasConfigDefined(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param));
}

bool XDSP3rdPartyControlList::XgetConfigName(int32_t key, juce::String& name) const
{
    const auto* config = m_configs.contains(key) ? m_configs[key] : nullptr;
    if (config == nullptr)
    {
        name.clear();
        return false;
    }
    name = config->Xget3rdPartyName();
    return true;
}

bool XDSP3rdPartyControlList::XgetConfigName(const XDSPParameterDescription* description, juce::String& name) const
{
    return XgetConfigName(keyOf(description), name);
}

bool XDSP3rdPartyControlList::XgetConfigName(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                             unsigned char param, juce::String& name) const
{
    return XgetConfigName(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), name);
}

void XDSP3rdPartyControlList::Xregenerate3rdPartyControlNameChecker(XUniqueName& names) const
{
    for (juce::HashMap<int, XDSP3rdPartyConfigData*>::Iterator it(m_configs); it.next();)
        if (it.getValue() != nullptr)
            names.XaddName(it.getValue()->Xget3rdPartyName());
}

void XDSP3rdPartyControlList::XfillConfigList(juce::Array<XDSP3rdPartyConfigData*>& list, int& sequence,
                                              unsigned short deviceComponentID, const juce::String& deviceName,
                                              unsigned short moduleComponentID, const juce::String& moduleName,
                                              const XDSPModuleDefinition* definition)
{
    XDSP3rdPartyConfigComparator comparator;
    for (juce::HashMap<int, XDSP3rdPartyConfigData*>::Iterator it(m_configs); it.next();)
    {
        auto* config = it.getValue();
        if (config == nullptr)
            continue;

        config->m_sequence = ++sequence;
        if (! config->m_filled)
        {
            config->m_filled = true;
            config->m_deviceName = &deviceName;
            config->m_moduleName = &moduleName;
            config->m_deviceComponentID = deviceComponentID;
            config->m_moduleComponentID = moduleComponentID;
            const auto& description = config->m_description;
            config->m_channel = description.XgetDSPChannelID();
            config->m_mainType = description.XgetDSPModType() == 1;
            if (const auto* parameter = parameterOf(definition, description.XgetDSPParamID()))
            {
                config->m_aux = definition->XisUseAux() ? description.XgetDSPAuxID() : -1;
                config->m_parameterName = &parameter->XgetDefinitionName();
                config->m_dataType = static_cast<std::uint8_t>(parameter->Xget3rdPartyDataType());
                config->m_maxText = parameter->XgetMaxString();
                config->m_minText = parameter->XgetMinString();
                config->m_maxRaw = parameter->XgetMaxRawValue();
                config->m_minRaw = parameter->XgetMinRawValue();
                config->m_toggle = parameter->Xget3rdPartyToggle();
                config->m_increment = parameter->Xget3rdPartyIncrement();
            }
        }
        list.addSorted(comparator, config);
    }
}

template <class Make>
bool XDSP3rdPartyControlList::xsetConfigName(int32_t key, const juce::String& name, XUniqueName& names, unsigned int& count, Make make)
{
    if (m_configs.contains(key))
    {
        auto* config = m_configs[key];
        if (config->Xget3rdPartyName() == name)
            return true;
        if (names.XisNameUsed(name))
            return false;
        names.XreleaseName(config->Xget3rdPartyName());
        names.XaddName(name);
        config->Xset3rdPartyName(name);
        return true;
    }

    if (names.XisNameUsed(name) || count >= m_maxConfig)
        return false;
    std::unique_ptr<XDSP3rdPartyConfigData> config(make());
    if (! xaddConfig(config.get()))
        return false;
    config.release();
    names.XaddName(name);
    ++count;
    return true;
}

bool XDSP3rdPartyControlList::XsetConfigName(int32_t key, const juce::String& name, XUniqueName& names, unsigned int& count)
{
    return xsetConfigName(key, name, names, count, [&] { return new XDSP3rdPartyConfigData(key, name); });
}

bool XDSP3rdPartyControlList::XsetConfigName(const XDSPParameterDescription* description, const juce::String& name,
                                             XUniqueName& names, unsigned int& count)
{
    if (description == nullptr)
        return false;
    return xsetConfigName(keyOf(description), name, names, count, [&] { return new XDSP3rdPartyConfigData(description, name); });
}

bool XDSP3rdPartyControlList::XsetConfigName(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                             unsigned char param, const juce::String& name, XUniqueName& names,
                                             unsigned int& count)
{
    return xsetConfigName(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), name, names, count,
                          [&] { return new XDSP3rdPartyConfigData(moduleType, channel, aux, param, name); });
}

bool XDSP3rdPartyControlList::XremoveConfig(int32_t key, XUniqueName& names, unsigned int& count)
{
    if (! m_configs.contains(key))
        return false;
    std::unique_ptr<XDSP3rdPartyConfigData> config(m_configs[key]);
    m_configs.remove(key);
    if (config != nullptr)
        names.XreleaseName(config->Xget3rdPartyName());
    if (count > 0)
        --count;
    return true;
}

bool XDSP3rdPartyControlList::XremoveConfig(const XDSPParameterDescription* description, XUniqueName& names, unsigned int& count)
{
    return description != nullptr && XremoveConfig(keyOf(description), names, count);
}

bool XDSP3rdPartyControlList::XremoveConfig(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                            unsigned char param, XUniqueName& names, unsigned int& count)
{
    return XremoveConfig(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), names, count);
}

bool XDSP3rdPartyControlList::XremoveAllConfig(XUniqueName& names, unsigned int& count)
{
    for (juce::HashMap<int, XDSP3rdPartyConfigData*>::Iterator it(m_configs); it.next();)
    {
        if (it.getValue() != nullptr)
            names.XreleaseName(it.getValue()->Xget3rdPartyName());
        if (count > 0)
            --count;
    }
    xdeleteAll();
    return true;
}

bool XDSP3rdPartyControlList::XwriteConfigData(unsigned short moduleComponentID, XDSPOrvane3rdPartyControlConfig* image,
                                               const XDSPModuleDefinition* definition)
{
    for (juce::HashMap<int, XDSP3rdPartyConfigData*>::Iterator it(m_configs); it.next();)
        if (it.getValue() == nullptr || ! it.getValue()->XwriteConfigData(moduleComponentID, image, definition))
            return false;
    return true;
}

bool XDSP3rdPartyControlList::xaddConfig(XDSP3rdPartyConfigData* config)
{
    if (config == nullptr || m_configs.contains(config->XgenerateParamKey()))
    {
        logError("XDSP3rdPartyControlList::xaddConfig: Error adding 3rd party config to list");
        return false;
    }
    m_configs.set(config->XgenerateParamKey(), config);
    return true;
}

bool XDSP3rdPartyControlList::xremoveConfig(XDSP3rdPartyConfigData* config)
{
    if (config == nullptr || ! m_configs.containsValue(config))
    {
        logError("XDSP3rdPartyControlList::xremoveConfig: Error removing 3rd party config from list");
        return false;
    }
    m_configs.removeValue(config);
    delete config;
    return true;
}

bool XDSP3rdPartyControlList::xcopyConfig(const XDSP3rdPartyConfigData* config)
{
    auto copy = std::make_unique<XDSP3rdPartyConfigData>();
    copy->XcopyFromDSP3rdPartyObject(config);
    if (! xaddConfig(copy.get()))
        return false;
    copy.release();
    return true;
}
