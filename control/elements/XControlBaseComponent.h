#pragma once
// The elements a user places on control panels: controls bound to parameters of devices
// (dials, meters, buttons, LEDs, graphs, preset buttons, text boxes, the small and CAN panel
// controls and the wall controller's control) and drawing elements (labels, shapes, images,
// a web browser, page and logout buttons). All can be dragged onto a panel and multiplied by
// an expandable panel.
//
// A control element is written as one "COMPONENT" element: the bases' attributes, then its own
// (control-type marker, range, description, flags, the all-device lists), then one child per
// bound parameter ("DSP_CONTROL", "THIRD_PARTY_CONTROL", "GENERIC_CONTROL",
// "CANTORELLE_CONTROL") and one per graph binding ("GRAPH_CONTROL").
//
// The base's code is kept by concern: XControlBaseComponent.cpp (life cycle, clone),
// XControlBaseComponentXML.cpp (reading and writing the XML), XControlBaseComponentBinding.cpp
// (the parameter list, its caches, retargeting and the project's lists),
// XControlBaseComponentValues.cpp (value forms and conversions), XControlBaseComponentOnline.cpp
// (proxies, the design module, value delivery), XControlBaseComponentPresets.cpp (presets and
// third-party names of the attached module), XControlBaseComponentWeb.cpp (web export) and
// XControlBaseComponentProperties.cpp (property lists).
#include "elements/XDeviceMaps.h"

#include "lua/XLuaDriverPage.h"

#include "modules/XCTLIORangeSource.h"

#include "compilable/XModulePreset.h"

#include "model/OrvaneObjectID.h"
#include "model/XDragableComponent.h"

#include <array>
#include <memory>
#include <set>
#include <vector>

class XCompilableComponent;
class XControlGraphID;
class XDSPModuleComponent;
class XDSPProxy;
class XDSP3rdPartyParameterID;
class XDSPGenericParameterID;
class XParameterDefinition;
class XDSPOrvaneParameterID;
class XDSPParameterDefinition;
class XDSPParameterID;

/** How a small panel controls a parameter: the mini-control type of its DSP parameter
    definition (1 dial, 2 button, 3 dial and button, 0 none). */
using OrvaneDSPParameterMiniControlType = int32_t;

/** Observers of a control element: its online state and its value. */
class XControlComponentListener
{
public:
    virtual ~XControlComponentListener() = default;
    virtual void XcontrolOnlineStatusChangedHandler(XBaseObject* element, bool online) = 0;
    virtual void XcontrolValueUpdatedHandler(XBaseObject* element) = 0;
};

class XControlBaseComponent : public XDragableComponent,
                              public XComponentDestroyedListener,
                              public XModuleComponentListener,
                              public XLuaDriverUIObject,
                              public XCTLIORangeSource
{
public:
    /** How the element reaches its parameters. */
    enum ControlType
    {
        C_controlNative = 1,
        C_controlThirdParty = 2,
        C_controlGeneric = 3,
        C_controlLuaDriver = 4,
        C_controlCantorelle = 5
    };

    static constexpr int C_rawMaxSentinel = 2147483647;
    static constexpr int C_rawMinSentinel = -2147483647;
    static constexpr int C_numOfGraphSlots = 10;
    /** The older form's loudspeaker graph: three bindings in slots 0, 5 and 6. */
    static constexpr int C_loudspeakerGraphType = 100;
    /** Perm IDs standing for the project's scheduler and controller master devices. */
    static constexpr short C_schedulerMasterPermID = -1;
    static constexpr short C_controllerMasterPermID = -2;
    /** Separator and quote character of the option texts of the wall-controller element. */
    static constexpr const char* C_optionStringTokens = ",";
    static constexpr const char* C_optionStringQuotes = "'";
    /** The option texts and values of an element without a parameter definition. */
    static const juce::StringArray C_emptyStringArray;
    static const juce::Array<int> C_emptyValueArray;
    /** The texts that open the element's attributes when it is written: a blank, the
        attribute name, an equals sign and a double quote. "3RD_PARTY" is the older name of
        "THIRD_PARTY", which the reader accepts and the writer never writes. */
    static const juce::String C_controlThirdPartyTag;
    static const juce::String C_control3rdPartyTag;
    static const juce::String C_controlGenericTag;
    static const juce::String C_controlLuaDriverTag;
    static const juce::String C_controlCantorelleTag;
    static const juce::String C_controlMaxTag;
    static const juce::String C_controlMinTag;
    static const juce::String C_controlStepTag;
    static const juce::String C_controlTargetTag;
    static const juce::String C_nonControlTag;
    static const juce::String C_onlineDisabledTag;
    static const juce::String C_controlUseAuxTag;
    static const juce::String C_controlToAllDeviceTag;
    static const juce::String C_controlDeviceListTag;
    static const juce::String C_controlDSPTypeListTag;
    static const juce::String C_controlNetworkDelayTag;
    static const juce::String C_controlAlwaysOnlineTag;
    static const juce::String C_controlDescriptionTag;
    static const juce::String C_controlShowUnitTag;
    /** The module definition names a parameter sent to all devices takes, by family. */
    static const juce::String C_pellanorPresetModuleDefName;
    static const juce::String C_dravikPresetModuleDefName;

    XControlBaseComponent();
    ~XControlBaseComponent() override;

    void XobjectInitialize() override;
    /** Control settings, parameters (copies of the class the control type names) and graph
        bindings; the target's own parameters go first. Logged and not copied at this level when
        the target is not a control element. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The expandable names and the UI raw range (not the target value). */
    void XcloneDynamicDisplayNames(XBaseObject* target) override;
    /** The expandable names, and the UI raw range and target value back to their sentinels. */
    void XclearDynamicDisplayNames() override;
    bool XloadXML(const juce::XmlElement* element) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The whole "COMPONENT" element with its parameter and graph children. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    // ---- binding ---------------------------------------------------------------------------

    int XgetControlType() const { return m_controlType; }
    bool XisNativeControl() const { return m_controlType == C_controlNative; }
    bool Xis3rdPartyControl() const { return m_controlType == C_controlThirdParty; }
    bool XisCantorelleControl() const { return m_controlType == C_controlCantorelle; }
    bool XisGenericControl() const { return m_controlType == C_controlGeneric; }
    bool XisLuaDriverControl() const { return m_controlType == C_controlLuaDriver; }

    XDSPParameterID* XgetFirstControlParamID() const;
    int XgetNumberOfDSPParameters() const { return static_cast<int>(m_parameters.size()); }
    XDSPParameterID* XgetDSPParameter(int index) const;
    bool XhasParameterKey(int32_t key) const { return m_parameterKeys.count(key) != 0; }
    int XgetNumberOfParameterKeys() const { return static_cast<int>(m_parameterKeys.size()); }
    const XControlGraphID* XgetControlGraph(int slot) const;

    /** Types 1 and 5 only: takes the parameter over, appends it and its key. */
    bool XaddDSPParameter(XDSPParameterID* parameter);
    /** Types 1, 3, 4 and 5: removes every occurrence of the parameter and deletes it; its key
        goes only when no remaining parameter has it. */
    bool XremoveDSPParameter(XDSPParameterID* parameter);
    bool XclearAllDSPControlParameters();
    void XregenerateDSPParamHash();
    /** Copies the other element's parameters that this one lacks (types 1, 3, 4, 5); an empty
        element takes its control type from the first copy. True when something was added. */
    bool XmergeDSPParameters(const XControlBaseComponent* other);
    /** The caches of the first parameter (logged when there is none). */
    void XupdateDSPParameterCache();

    /** The element becomes a third-party, generic-protocol or Lua-driver control with one
        fresh parameter. */
    bool XcreateInitial3rdPartyControlParameter();
    bool XcreateInitialGenericControlParameter();
    bool XcreateInitialLuaDriverControlParameter();
    /** A UI raw limit still at its sentinel takes the first parameter's DSP limit, the step 1. */
    void Xsynchronize3rdPartyParamToControlConfig();
    void XsynchronizeGenericParamToControlConfig();

    bool XisPeriodicBroadcast() const { return m_periodicBroadcast; }
    bool XisControllable() const { return ! m_nonControllable && ! m_offlineLock; }
    bool XisMultiControllable() const { return ! m_nonControllable; }
    bool XisOnlineControlDisabled() const { return m_onlineDisabled; }
    void XsetOnlineControlDisabled(bool disabled) { m_onlineDisabled = disabled; }
    bool XIsUseAux() const { return m_useAux; }
    bool XisAlwaysOnline() const { return m_alwaysOnline; }
    bool XisNonControllable() const { return m_nonControllable; }
    int XgetNetworkDelay() const { return m_netDelay; }
    bool XisOnlineMode() const { return m_onlineMode; }
    bool XisControllingOnlineDevice() const { return m_onlineMode; }
    bool XisOfflineLocked() const { return m_offlineLock; }
    bool Xsupport3rdPartyPeriodicRead() const;
    bool XisSupportPresetSetting() const;
    bool XisBinaryData() const;
    /** Type 1 whose DSP parameter definition has this mini-control type. */
    bool XcheckMiniControlType(OrvaneDSPParameterMiniControlType type) const;
    bool XcheckSimilarParameterID(const XControlBaseComponent* other) const;
    juce::String XgetDSPParameterModDefName() const;
    unsigned char XgetDSPParameterChannelID() const;
    int XgetDSPDeviceType() const;
    int XgetDSPDravikProcessType() const;
    /** Type 1 offline on a design module: the project that holds the module; else null. */
    XComponent* XgetDSPComponentProjectObject() const;

    virtual void XupdateOrvaneDSPParameterDSPDeviceType(OrvaneDSPType type);
    virtual void XsetDSPParameterDeviceProjectID(unsigned short permID);
    virtual void XsetDSPParameterModuleID(unsigned short permID);
    /** Only an element of at most one parameter (logged otherwise). */
    void XsetDSPParameterChannelID(unsigned char channel);
    void XsetDSPParameterAuxID(unsigned char aux);
    void XsetAWDSPParameterModuleName(const juce::String& name);
    void XsetAWDSPParameterOffset(int offset);

    /** The cached definitions of the first parameter (null when none applies). */
    const XParameterDefinition* XgetParameterDefinitionCache() const { return m_definition; }
    const XDSP3rdPartyParameterID* XgetThirdPartyParameterCache() const { return m_thirdPartyCache; }
    const XDSPGenericParameterID* XgetGenericParameterCache() const { return m_genericCache; }

    // ---- values and conversions ----------------------------------------------------------------

    const juce::var& XgetDSPRawValue() const { return m_dspRawValue; }
    int XgetUIRawValue() const { return m_uiRawValue; }
    double XgetUIValue() const { return m_uiValue; }
    double XgetUIValueWithCorrectDecimal() const { return m_uiValueCorrected; }
    virtual juce::String XgetDisplayString();
    const juce::String& XgetObjectToolTips() const { return m_tooltips; }
    bool XgetShowValueUnit() const { return m_showUnit; }

    void XsetUIRawMaxValue(int value);
    void XsetUIRawMinValue(int value);
    void XsetUIRawStep(int value);
    int XgetUIRawStep() const override;
    int XgetDSPMaxValue() const override;
    int XgetDSPMinValue() const override;
    /** The range follows a dynamic input or output count. */
    bool XisRangeFromDynamicCount() const override { return XisDynamicInputMax() || XisDynamicOutputMax(); }
    int XgetPrecision() const;
    int XgetNumOfDecimal() const;
    virtual juce::StringArray XgetParameterStringList();
    juce::Array<int> XgetParameterValueList() const;
    juce::String XgetUIUnitString() const;
    bool XhasLookupTable() const;

    virtual juce::String XgetDSPDisplayStringFromDSPValue(int value);
    virtual juce::String XgetDSPDisplayStirngFromDisplayRawValue(int value);
    double XconvertDSPtoDoubleDisplayValue(int value) const;
    virtual juce::var& XconvertDisplayDoubleToDSPRawValue(double value);
    virtual int XconvertDisplayDoubleToDisplayRawValue(double value);
    virtual int XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(double value);
    double XconvertDisplayRawValueToDisplayDouble(int value) override;
    /** Snaps a UI raw value onto the element's step grid, by the definition or the linear map. */
    int XsnapToStepPosition(int value) const;

    bool XisControlToAllDevices() const { return m_toAllDevices; }
    void XsetControlToAllDevices(bool toAll) { m_toAllDevices = toAll; }
    const juce::Array<juce::uint64>& XgetAllDeviceIDs() const { return m_allDeviceIDs; }
    const juce::Array<OrvaneDSPType>& XgetAllDeviceDSPTypes() const { return m_allDeviceTypes; }

    /** Re-targets every bound parameter to the physical device the maps give for its design
        device. An element sent to all devices with parameters takes its device lists from the
        maps: a native first parameter becomes one native parameter per DSP device, parameters
        of another kind all go to the first device. */
    virtual void XupdateDSPParameterPhysicalDeviceID(const XDeviceMaps& maps);
    /** Type 1: each native parameter of the current DSP family takes the perm and device IDs. */
    void XupdateDravikControlObjectTargetDeviceID(unsigned short permID, juce::int64 deviceID);
    /** A generic first parameter: the element becomes a Lua-driver control of that driver. */
    void XupdateUIObjectLuaDriverID(unsigned int driverID) override;
    /** Key attribute 0 of the first parameter of a Lua-driven element, when it is a text (an
        empty one too): the driver UI object it addresses. */
    bool XgetLuaDriverUIObjectName(juce::String& name) const override;
    /** A generic first parameter whose device is in the map takes the mapped driver ID. */
    void XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& permToDriver);
    /** Appends, when absent, the protocol ID of a generic (Lua-driver) element. */
    void XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids) const;
    void XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) const;
    /** The three lists together, by protocol name: a name not yet listed appends the name, the
        protocol ID and the device parameter of the element's device. */
    void XdetermineGenericProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                   juce::Array<XDeviceGenericParameterID*>& deviceParams) const;
    void XdetermineLuaDriverProtocol(juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                     juce::Array<XDeviceGenericParameterID*>& deviceParams) const;
    /** What the element controls, for its tooltip and the editors: device, module, channel and
        parameter names through the project; "Unknown" outside a project. */
    juce::String XgetFirstControlParamDescriptionName();
    /** Type 1: appends, when absent, the physical device ID of every native parameter. */
    void XdetermineDravikDeviceList(juce::Array<unsigned long long>& ids) const;

    // ---- settings the XML carries -------------------------------------------------------------

    /** With a definition, narrowed to the definition's range. */
    int XgetUIRawMaxValue() const override;
    int XgetUIRawMinValue() const override;
    /** The step as stored (the sentinel included). */
    int XgetUIRawStepValue() const { return m_rawStep; }
    int XgetUIRawTargetValue() const { return m_rawTarget; }
    void XsetUIRawTargetValue(int value) { m_rawTarget = value; }
    void XresetUIRawRange();
    const juce::String& XgetControlDescription() const { return m_description; }
    bool XisShowValueUnit() const { return m_showUnit; }
    bool XisForcedWrite() const { return m_forcedWrite; }
    /** True in offline mode; online: the proxies count as online and online control is not
        disabled. */
    bool XisOnline() const { return ! m_onlineMode || (m_online && ! m_onlineDisabled); }

    // ---- online and offline ----------------------------------------------------------------------

    void XaddControlComponentListener(XControlComponentListener* listener) { m_listeners.addIfNotAlreadyThere(listener); }
    void XremoveControlComponentListener(XControlComponentListener* listener) { m_listeners.removeAllInstancesOf(listener); }

    /** Online mode on the proxies of the listed parameters (retargeted to a device first in
        the second form). */
    void XconnectOnlineDSPProxyMode();
    void XconnectOnlineDSPProxyMode(juce::int64 deviceID, XDeviceGenericParameterID* deviceParameter);
    /** Drops module and proxies and takes the value 0; the mode stays. */
    void XdisconnectOnlineDSPProxyMode();
    /** Offline mode on the module's current values (a non-native element is locked instead). */
    void XconnectOfflineDataValueMode(XCompilableComponent* module);
    void XclearLastOfflineDataValueModule();
    XCompilableComponent* XgetAttachedDSPModule() const { return m_module; }
    int XgetNumberOfAttachedProxies() const { return m_proxies.size(); }
    XDSPProxy* XgetAttachedProxy(int index) const { return m_proxies[index]; }

    /** Sets the element's value and hands it to the proxies (online) or the module (offline).
        True when delivered or unchanged; false for a value type the binding cannot carry. */
    bool XupdateNetworkDSPValue(int value);
    bool XupdateNetworkDSPValue(const juce::String& value);
    bool XupdateNetworkDSPValue(double value);
    bool XupdateNetworkDSPValue(bool value);
    bool XupdateNetworkDSPValue(const juce::MemoryBlock& value);
    void XobtainDSPWriteCommandString(juce::String& out);
    void XobtainDSPReadCommandString(juce::String& out);
    void XsubscribeDravikDSPValueUpdate(bool on);
    virtual void XsynchronizeWithProxyDSPValue();
    virtual void XsynchronizeWithRemoteDSPValue();
    void XforceUpdateDisplayString();

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void XcomponentDestroyedHandler(XBaseObject* component) override;
    void XcurrentValueUpdatedHandler(uint32_t key, bool allValues) override;
    void XnumOfFrequencyBandUpdatedHandler(uint32_t) override {}
    void XmoduleResourceUpdateRequestHandler(XBaseObject*) override {}

    // ---- properties ----------------------------------------------------------------------------

    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    // ---- web export --------------------------------------------------------------------------------

    /** The common part of the element's script object (geometry, parameters, definition, range)
        and the registration of its parameters on this page. */
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& parameterPages, int& pageIndex, int& objectIndex) override;
    /** One web server line per parameter still registered, with every page it is used on. */
    bool XgenerateWebConfigFiles(juce::FileOutputStream* config, XWebParameterPageMap& parameterPages) override;
    /** A parameter's route text (device ID and proxy key), its key in the page map. */
    static juce::String XgetWebRouteText(XDSPParameterID& parameter);

    // ---- presets and third-party names of the attached module --------------------------------

    bool XhasPresetDefined(unsigned short presetID) const;
    bool XsetCurrentValueToPreset(unsigned short presetID);
    bool XremovePresetValue(unsigned short presetID);
    bool Xhas3rdPartyConfigDefined() const;
    bool Xget3rdPartyConfigName(juce::String& name) const;
    bool Xcheck3rdPartyConfigNameRequest(juce::String& name);
    int Xcheck3rdPartyConfigCountRequest();
    bool Xset3rdPartyConfigRequest(juce::String& name);
    bool Xmodify3rdPartyConfigRequest(juce::String& name);
    bool Xremove3rdPartyConfigRequest();
    // What third-party control may do with the parameter, by its definition (type 1 only).
    /** The DSP parameter definition's third-party data type; 0 without one. */
    int Xget3rdPartyConfigDataType() const;
    /** Whether the definition's module type is 1; true without a definition. */
    bool Xget3rdPartyConfigDataReadOnly() const;
    /** The DSP parameter definition's third-party toggle / increment flag; true without one. */
    bool Xget3rdPartyConfigToggleEnabled() const;
    bool Xget3rdPartyConfigIncrementEnabled() const;
    juce::String Xget3rdPartyDravikControlTargetString() const;
    juce::String Xget3rdPartyDravikControlPrecision() const;

protected:
    void xsetForcedWrite(bool forced) { m_forcedWrite = forced; }
    void xsetOnline(bool online) { m_online = online; }
    /** The online state as last stored, whatever the online-disabled flag says. */
    bool xgetStoredOnlineState() const { return m_online; }
    /** Fills the caches from the parameter and refreshes the value forms; answers the
        definition it found (types 1 and 5). */
    const XParameterDefinition* xobtainDSPParameterCache(XDSPParameterID* parameter);
    /** The value forms from a DSP raw value, by whichever binding is cached. */
    void xrefreshFromDSPRawValue(const juce::var& raw);
    virtual void xattachOfflineDSPModule(XCompilableComponent* module);
    virtual void xdetachOfflineDSPModule();
    void xforgetLastOfflineModule();
    virtual void xdetachAllDSPProxy();
    virtual bool xremapAllDSPProxy();
    virtual bool xremapAllDSPProxyToNewDevice(juce::int64 deviceID, XDeviceGenericParameterID* deviceParameter);
    /** A new value from a proxy or the module: stored, refreshed, told. */
    virtual void xupdateObjectDSPValue(juce::var& value);
    void xupdateToolTips();
    bool xapplyProperty(int key, const juce::var& value);
    bool xsetRangeProperty(int key, const juce::var& value);
    juce::String xdeviceName(unsigned short device) const;
    void xattachProxy(XDSPProxy* proxy);
    bool xcountsOnline(const XDSPProxy* proxy, bool online) const;
    juce::String xunitText() const;
    bool xcarriesPlainValues() const;
    XDSPModuleComponent* xconfigModule() const;
    XDSPParameterID* xsingleParameter() const;
    /** The DSP parameter definition of a type-1 element; null for another type or definition. */
    const XDSPParameterDefinition* xnativeDSPDefinition() const;
    void xtellOnlineStatus(bool online);
    void xtellValueUpdated();
    /** Online: every proxy writes the value; offline: the module takes it under every key. */
    bool xdeliverValue();
    /** The value forms from the UI raw value, by the third-party or generic cache. */
    void xrefreshFromUIRawValue();
    /** A Lua-driver element's range copied into its parameter. */
    void xupdateLuaControlParameterMaxMinFromUI();

private:
    void xappendParameter(XDSPParameterID* parameter);
    void xclearParameters();
    void xclearCaches();
    /** Proxies and module let go, the last module forgotten. */
    void xreleaseBinding();
    void xtakeSentinelLimits(int dspMax, int dspMin);
    bool xupdateDefinitionSummary(juce::FileOutputStream* stream);
    void xattachLookupTable(XDSPGenericParameterID& parameter);
    void xdetermineProtocol(int type, juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                            juce::Array<XDeviceGenericParameterID*>& deviceParams) const;
    static juce::String xprotocolName(const XDSPGenericParameterID& parameter);
    void xobtainGenericCache();
    /** Reads the parameter children; sets expanded when a native child was expanded to all
        devices (the cache is then that child's, taken before the expansion), and firstChild to
        the first parameter appended from a child otherwise. */
    bool xloadParameterChildren(const juce::XmlElement* element, bool& expanded, XDSPParameterID*& firstChild);
    bool xloadGraphChildren(const juce::XmlElement* element);
    bool xloadOlderGraphForm(const juce::XmlElement* element);
    void xexpandToAllDeviceDSPParameterList(const XDSPOrvaneParameterID* templ);
    void xremoveToAllDeviceDSPParameterList();
    XDSPGenericParameterID* xfirstGeneric() const;
    juce::uint64 xmappedDeviceID(short permID, const XDeviceMaps& maps);

    int m_controlType = C_controlNative;
    bool m_showUnit = true;
    int m_rawMax = C_rawMaxSentinel;
    int m_rawMin = C_rawMinSentinel;
    int m_rawStep = C_rawMaxSentinel;
    int m_rawTarget = -1;
    juce::String m_description;
    bool m_nonControllable = false;
    bool m_onlineDisabled = false;
    bool m_useAux = false;
    bool m_alwaysOnline = false;
    int m_netDelay = -1;
    bool m_toAllDevices = false;
    juce::Array<juce::uint64> m_allDeviceIDs;
    juce::Array<OrvaneDSPType> m_allDeviceTypes;
    bool m_forcedWrite = false;
    bool m_online = true;
    bool m_onlineMode = true;
    bool m_subscription = false;
    bool m_periodicBroadcast = false;
    bool m_offlineLock = false;
    juce::var m_dspRawValue { -1 };
    int m_uiRawValue = 0;
    double m_uiValue = 0.0;
    double m_uiValueCorrected = 0.0;
    juce::String m_displayString;
    juce::String m_tooltips;
    XCompilableComponent* m_module = nullptr;
    XCompilableComponent* m_lastModule = nullptr;
    juce::Array<XDSPProxy*> m_proxies;
    juce::Array<XControlComponentListener*> m_listeners;

    std::vector<std::unique_ptr<XDSPParameterID>> m_parameters;
    std::set<int32_t> m_parameterKeys;
    /** The first parameter when it is generic and the element is a generic or Lua control. */
    XDSPGenericParameterID* m_genericCache = nullptr;
    XDSP3rdPartyParameterID* m_thirdPartyCache = nullptr;
    const XParameterDefinition* m_definition = nullptr;
    std::array<std::unique_ptr<XControlGraphID>, C_numOfGraphSlots> m_graphs;
};

