#pragma once
// Third-party control names of one DSP block: each binds a name chosen by the user to one
// parameter of the block (by its 32-bit parameter key), so that external control systems reach
// the parameter by that name. A device keeps the names unique over all its blocks (its
// XUniqueName) and counts them against its limit; the block's list checks both whenever a
// name is set. The list is saved in the block's element as DSP_3RDPARTY_LIST and compiled into
// the device's third-party control config image, one record per name.
//
// Walks over the configs follow the iteration order of the JUCE HashMap (slot by slot, newest
// first within a slot): records and elements come out in that order.
#include "model/XBaseObject.h"

#include "parameter/XDSPParameterID.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XDSPModuleDefinition;
class XDSPOrvane3rdPartyControlConfig;
class XUniqueName;

/** One third-party name bound to one parameter, with the presentation data of the device-wide
    list (filled once, from the module and parameter definitions). */
class XDSP3rdPartyConfigData
{
public:
    static const juce::String C_3rdPartyNameTag; // " N=\""
    static const juce::String C_endQuote;        // "\""
    /** Label IDs of the data-type names by THIRD_TYPE: None, Boolean, String, Number. */
    static const int C_typeNameID[4];

    XDSP3rdPartyConfigData();
    XDSP3rdPartyConfigData(int32_t key, const juce::String& name);
    XDSP3rdPartyConfigData(const XDSPParameterDescription* description, const juce::String& name);
    XDSP3rdPartyConfigData(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                           const juce::String& name);

    /** N and the description (MT, C, A, P or the legacy names); always true. */
    bool XloadDSP3rdPartyXML(const juce::XmlElement* element);
    bool XloadDSP3rdPartyXMLAttribute(const juce::XmlElement* element);
    /** The empty DSP_3RD_PARTY element; false at the first failed write. */
    bool XupdateDSP3rdPartyXML(juce::FileOutputStream* stream);
    /** Only the N attribute. */
    bool XupdateDSP3rdPartyXMLAttribute(juce::FileOutputStream* stream);
    /** Name and description of the other; the presentation data stays. */
    void XcopyFromDSP3rdPartyObject(const XDSP3rdPartyConfigData* other);

    const juce::String& Xget3rdPartyName() const { return m_name; }
    void Xset3rdPartyName(const juce::String& name) { m_name = name; }
    void XgetParamDesc(unsigned char& moduleType, unsigned char& channel, unsigned char& aux, unsigned char& param) const;
    const XDSPParameterDescription& XgetParamDescription() const { return m_description; }
    int32_t XgenerateParamKey() { return m_description.XgenerateParamKey(); }
    int32_t XregenerateParamKey() { return m_description.XregenerateParamKey(); }

    /** Writes the config's record into the image of its family; false without a DSP parameter
        definition for the parameter, for an image of neither family or when the image refuses. */
    bool XwriteConfigData(unsigned short moduleComponentID, XDSPOrvane3rdPartyControlConfig* image,
                          const XDSPModuleDefinition* definition);
    /** The presentation data back to its cleared values. */
    void XclearCachedData();

    // ---- presentation data (filled by XDSP3rdPartyControlList::XfillConfigList) ----
    bool XisFilled() const { return m_filled; }
    int XgetSequenceNumber() const { return m_sequence; }
    const juce::String* XgetDeviceName() const { return m_deviceName; }
    const juce::String* XgetModuleName() const { return m_moduleName; }
    unsigned short XgetDeviceComponentID() const { return m_deviceComponentID; }
    unsigned short XgetModuleComponentID() const { return m_moduleComponentID; }
    int XgetChannel() const { return m_channel; }
    int XgetAux() const { return m_aux; }
    const juce::String* XgetParameterName() const { return m_parameterName; }
    std::uint8_t XgetDataType() const { return m_dataType; }
    bool XisMainType() const { return m_mainType; }
    const juce::String& XgetMaxText() const { return m_maxText; }
    const juce::String& XgetMinText() const { return m_minText; }
    int XgetMaxRaw() const { return m_maxRaw; }
    int XgetMinRaw() const { return m_minRaw; }
    bool XisToggle() const { return m_toggle; }
    bool XisIncrement() const { return m_increment; }

private:
    friend class XDSP3rdPartyControlList;

    bool m_filled = false;
    int m_sequence = 0;
    const juce::String* m_deviceName = nullptr;
    const juce::String* m_moduleName = nullptr;
    unsigned short m_deviceComponentID = 0;
    unsigned short m_moduleComponentID = 0;
    int m_channel = 0;
    int m_aux = 0;
    const juce::String* m_parameterName = nullptr;
    std::uint8_t m_dataType = 0;
    bool m_mainType = true;
    juce::String m_maxText;
    juce::String m_minText;
    int m_maxRaw = 0;
    int m_minRaw = 0;
    bool m_toggle = false;
    bool m_increment = false;
    juce::String m_name;
    XDSPParameterDescription m_description;
};

/** Orders the device-wide list: device name, module name, channel, aux, parameter. */
class XDSP3rdPartyConfigComparator
{
public:
    static int compareElements(XDSP3rdPartyConfigData* a, XDSP3rdPartyConfigData* b);
};

/** The third-party names of one DSP block (object 230003), keyed by parameter key. */
class XDSP3rdPartyControlList : public XBaseObject
{
public:
    static const juce::String C_maxConfigTag; // " MAX_CONFIG=\""
    static const juce::String C_elementName;  // "DSP_3RDPARTY_LIST"
    static constexpr unsigned int C_defaultMaxConfig = 100;

    XDSP3rdPartyControlList() = default;
    ~XDSP3rdPartyControlList() override;

    /** The base initialisation; maximum 100 (the owning block then sets its DSP type's). */
    void XobjectInitialize() override;
    /** The target (another list) takes the maximum and a copy of every config; its own stay. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** MAX_CONFIG, then one config per DSP_3RD_PARTY child; a repeated key is logged and
        dropped. Names and the device count are the device's to rebuild. */
    bool XloadXML(const juce::XmlElement* element) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    bool XisEmpty() const { return m_configs.size() == 0; }
    int XgetNumberOfConfig() const { return m_configs.size(); }
    unsigned int XgetMaxNumOfConfig() const { return m_maxConfig; }
    void XsetMaxNumOfConfig(unsigned int maximum) { m_maxConfig = maximum; }

    bool XhasConfigDefined(int32_t key) const;
    bool XhasConfigDefined(const XDSPParameterDescription* description) const;
    bool XhasConfigDefined(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param) const;
    /** True and the name when the parameter has one; else false and an empty name. */
    bool XgetConfigName(int32_t key, juce::String& name) const;
    bool XgetConfigName(const XDSPParameterDescription* description, juce::String& name) const;
    bool XgetConfigName(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                        juce::String& name) const;
    /** Registers every config's name. */
    void Xregenerate3rdPartyControlNameChecker(XUniqueName& names) const;
    /** Numbers every config from sequence on, fills its presentation data once and inserts it
        sorted into list. */
    void XfillConfigList(juce::Array<XDSP3rdPartyConfigData*>& list, int& sequence, unsigned short deviceComponentID,
                         const juce::String& deviceName, unsigned short moduleComponentID, const juce::String& moduleName,
                         const XDSPModuleDefinition* definition);
    /** Names the parameter: a new name must be free in names (case-insensitive) and a new
        config needs count below the maximum; false leaves everything as it was. */
    bool XsetConfigName(int32_t key, const juce::String& name, XUniqueName& names, unsigned int& count);
    bool XsetConfigName(const XDSPParameterDescription* description, const juce::String& name, XUniqueName& names,
                        unsigned int& count);
    bool XsetConfigName(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                        const juce::String& name, XUniqueName& names, unsigned int& count);
    /** Removes the parameter's config, releasing its name and counting it off; false when it
        has none. */
    bool XremoveConfig(int32_t key, XUniqueName& names, unsigned int& count);
    bool XremoveConfig(const XDSPParameterDescription* description, XUniqueName& names, unsigned int& count);
    bool XremoveConfig(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                       XUniqueName& names, unsigned int& count);
    bool XremoveAllConfig(XUniqueName& names, unsigned int& count);
    /** Every config's record in map order; false at the first refused one (the records before
        it stay in the image). */
    bool XwriteConfigData(unsigned short moduleComponentID, XDSPOrvane3rdPartyControlConfig* image,
                          const XDSPModuleDefinition* definition);

private:
    bool xaddConfig(XDSP3rdPartyConfigData* config);
    bool xremoveConfig(XDSP3rdPartyConfigData* config);
    bool xcopyConfig(const XDSP3rdPartyConfigData* config);
    /** A new config made by make, for key, when the name is free and count below the maximum. */
    template <class Make>
    bool xsetConfigName(int32_t key, const juce::String& name, XUniqueName& names, unsigned int& count, Make make);
    void xdeleteAll();

    juce::HashMap<int, XDSP3rdPartyConfigData*> m_configs { 101 };
    unsigned int m_maxConfig = C_defaultMaxConfig;
};
