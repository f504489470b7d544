/*
 * Keeps the list of DSP parameters a control element is bound to, along with what is derived from
 * it: the set of parameter keys and cached pointers to a parameter or its library definition. A
 * binding has one kind at a time, m_controlType, which decides which cache is filled and how raw
 * values are converted. Parameters arrive by adding, merging, initial creation or per-device
 * expansion, and each path renews the proxy key before appending. A separate step resolves project
 * perm IDs to physical device IDs. The remaining methods edit the held parameters in place or
 * answer questions, mostly from the first parameter or the cached definition, with a neutral
 * result when the kind does not fit.
 */
#include "elements/XControlBaseComponent.h"
#include "elements/XControlBaseComponentShared.h"

#include "compilable/XCompilableComponent.h"
#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "definitions/XParameterDefinition.h"
#include "foundation/XLabelText.h"
#include "foundation/XLogger.h"
#include "model/XBaseContainer.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

using xcontrol_element::parameterOfType;

// The per-device expansion swaps these two names when the template's name belongs to the other
// device family.
const juce::String XControlBaseComponent::C_pellanorPresetModuleDefName = "CPU____0";
const juce::String XControlBaseComponent::C_dravikPresetModuleDefName = "DVKCPU_0";

namespace
{
/** "Unknown": what an element shows of a binding it cannot name. */
constexpr auto C_unknownLabel = static_cast<XLabelTextID>(60);

/** The control type a parameter of its own class makes of an empty element; 0 for none. */
int controlTypeOf(const XDSPParameterID* parameter)
{
    // The class alone decides for these two kinds; for a generic parameter the class is not enough
    // and the protocol ID is looked at as well.
    if (dynamic_cast<const XDSPOrvaneParameterID*>(parameter) != nullptr)
        return XControlBaseComponent::C_controlNative;
    if (dynamic_cast<const XDSPCantorelleParameterID*>(parameter) != nullptr)
        return XControlBaseComponent::C_controlCantorelle;

    if (auto* generic = dynamic_cast<const XDSPGenericParameterID*>(parameter))
    {
        // Described protocols and Lua drivers are told apart by the range of their IDs.
        const auto id = generic->XgetProtocolID();
        // Both ranges exclude their lower bound and include their upper one: 2000000 and 3999999
        // give the generic type, 4000000 gives the Lua driver type.
        if (id > 1999999u && id <= 3999999u)
            return XControlBaseComponent::C_controlGeneric;
        if (id > 3999999u && id <= 5999999u)
            return XControlBaseComponent::C_controlLuaDriver;
        // Distinct from 0 on purpose of the callers' tests: a generic parameter with an ID outside
        // both ranges, such as 1999999, is still copied by a merge but leaves the element's
        // control type alone.
        return -1;
    }

    return 0;
}
} // namespace

// ---- binding -----------------------------------------------------------------------------------

XDSPParameterID* XControlBaseComponent::XgetFirstControlParamID() const
{
    // The element keeps ownership. The pointer is valid until the parameter is removed or the list
    // is cleared or expanded.
    return m_parameters.empty() ? nullptr : m_parameters.front().get();
}

XDSPParameterID* XControlBaseComponent::XgetDSPParameter(int index) const
{
    // The range check comes first, so a negative index never reaches the cast to size_t, where it
    // would become a huge position.
    return index >= 0 && index < XgetNumberOfDSPParameters() ? m_parameters[static_cast<size_t>(index)].get() : nullptr;
}

const XControlGraphID* XControlBaseComponent::XgetControlGraph(int slot) const
{
    // Null means either a slot number out of range or a slot that holds no graph.
    return slot >= 0 && slot < C_numOfGraphSlots ? m_graphs[static_cast<size_t>(slot)].get() : nullptr;
}

// Takes ownership of the pointer. The proxy key is not renewed here, so callers do that before
// they append, and they rebuild the caches themselves when they need them.
void XControlBaseComponent::xappendParameter(XDSPParameterID* parameter)
{
    // The key is entered together with the parameter, so that the set keeps covering the whole
    // list. Several parameters may share one key, which is why removal looks for other users
    // before it erases one.
    m_parameterKeys.insert(parameter->XregenerateParamKey());
    m_parameters.emplace_back(parameter);
}

// Drops the pointers without deleting anything: the definition belongs to the library and the
// other two point at parameters owned by the list.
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

// Gives null for an empty list as well as for a first parameter of another class, so callers need
// a single test.
XDSPGenericParameterID* XControlBaseComponent::xfirstGeneric() const
{
    return dynamic_cast<XDSPGenericParameterID*>(XgetFirstControlParamID());
}

// An empty list is a normal case here: the caches are cleared without the error that
// xobtainDSPParameterCache logs for a null parameter.
void XControlBaseComponent::xobtainGenericCache()
{
    if (auto* first = XgetFirstControlParamID())
        xobtainDSPParameterCache(first);
    else
        xclearCaches();
}

// Fills the cache that fits m_controlType, so the type must be set before the call. Third-party,
// generic and Lua driver bindings have no library definition and return null even when they
// succeed; for native and Cantorelle bindings null means that no definition was found.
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
        // At most one of the two parameter caches is set after this, and the definition is null.
        // Both stay null when the parameter's class does not fit the control type, which is the
        // error case below.
        m_definition = nullptr;
        m_thirdPartyCache = m_controlType == C_controlThirdParty ? dynamic_cast<XDSP3rdPartyParameterID*>(parameter) : nullptr;
        m_genericCache = m_controlType != C_controlThirdParty ? dynamic_cast<XDSPGenericParameterID*>(parameter) : nullptr;

        if (m_thirdPartyCache == nullptr && m_genericCache == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining 3rd party parameter cache");
            return nullptr;
        }

        // These kinds start from the user-interface value: the element's own limits and
        // m_uiRawValue give the DSP value, and the refresh follows once it is stored. Native and
        // Cantorelle bindings go the other way, from the definition's default DSP value.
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
        // Both casts must succeed: the handle comes from the Cantorelle parameter and the look-up
        // by handle from its own class of module definition.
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

        // A module of another class clears the definition. When the library returns no module at
        // all, neither branch runs and the definition cached earlier stays in use.
        if (auto* dspModule = dynamic_cast<XDSPModuleDefinition*>(module))
            m_definition = dspModule->XgetParameterDefinition(parameter->XgetDSPParamID());
        else if (module != nullptr)
            m_definition = nullptr;

        if (m_definition == nullptr)
            return nullptr;
    }

    // Reached with a definition in hand for native and Cantorelle bindings alike. The element's
    // value is taken from the definition's default, so rebuilding the cache also refreshes the
    // value.
    xrefreshFromDSPRawValue(m_definition->XgetDefaultRawValue());
    return m_definition;
}

// The first parameter stands for the whole list: definition, limits and default value come from
// it, however many others are bound.
void XControlBaseComponent::XupdateDSPParameterCache()
{
    if (m_parameters.empty())
    {
        XLogger::Xlog(XLOG_ERROR, "XControlBaseComponent::XupdateDSPParameterCache: Parameter ID not found");
        return;
    }

    xobtainDSPParameterCache(m_parameters.front().get());
}

// On true the element owns the parameter; on false it has taken nothing and the caller still owns
// it. Third-party, generic and Lua driver elements are refused, as their single parameter is made
// by the XcreateInitial methods.
bool XControlBaseComponent::XaddDSPParameter(XDSPParameterID* parameter)
{
    if (parameter == nullptr || (m_controlType != C_controlNative && m_controlType != C_controlCantorelle))
        return false;

    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    // Rebuilds from the first parameter, not from the one just added, unless the list was empty
    // before.
    XupdateDSPParameterCache();
    XpropagateParentModifiedState(true);
    return true;
}

// Deletes the parameter when it is found, so the caller's pointer is dead after a true result. A
// pointer that is not in the list changes nothing and returns false.
bool XControlBaseComponent::XremoveDSPParameter(XDSPParameterID* parameter)
{
    if (parameter == nullptr || m_controlType == C_controlThirdParty)
        return false;

    // Compares addresses, not contents: an equal parameter held elsewhere does not count as this
    // one.
    const auto held = [parameter](const auto& entry) { return entry.get() == parameter; };

    if (std::find_if(m_parameters.begin(), m_parameters.end(), held) == m_parameters.end())
        return false;

    // The key and the position have to be read before the erase, which destroys the parameter and
    // moves another one to the front.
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
        // The next parameter takes over as the source of the caches. If none is left, they stay
        // null.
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
    xforgetLastOfflineModule();
}

// The binding is released while the parameters still exist, and the list goes afterwards. The
// all-devices flag and its two device lists are reset too, so a later binding starts without them.
// m_controlType keeps its value.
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

// Rebuilds the key set from scratch. The setters that edit held parameters in place renew proxy
// keys but leave this set as it was, so it has to be rebuilt when an edit changes a parameter's
// key.
void XControlBaseComponent::XregenerateDSPParamHash()
{
    m_parameterKeys.clear();

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            m_parameterKeys.insert(parameter->XregenerateParamKey());
}

// Copies into this element the parameters of the other one that it does not hold yet; the other
// element is left untouched. The result tells whether at least one was added.
bool XControlBaseComponent::XmergeDSPParameters(const XControlBaseComponent* other)
{
    if (other == nullptr || m_controlType == C_controlThirdParty || m_controlType < C_controlNative || m_controlType > C_controlCantorelle)
        return false;

    // The count is fixed before anything is appended, so each source is compared with the
    // parameters held at the start and not with copies made in this call. With 2 held and 3
    // sources of which 1 is already present, the list ends with 4.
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

        // An element that already holds parameters keeps its kind and makes its copies in that
        // kind's class. An empty one takes its kind from what it is given.
        if (existing > 0)
            copy = parameterOfType(m_controlType);
        else
        {
            // Type 0 is a class the element cannot adopt this way, and the source is skipped. A
            // negative type is copied without changing the element's kind.
            const int type = controlTypeOf(source.get());
            if (type == 0)
                continue;
            if (type > 0)
                m_controlType = type;
            // Generic and Lua driver bindings share one parameter class, so a generic source is
            // made as generic whatever its protocol ID says, including -1, for which there is no
            // control type.
            copy = dynamic_cast<const XDSPGenericParameterID*>(source.get()) != nullptr ? parameterOfType(C_controlGeneric)
                                                                                      : parameterOfType(type);
        }

        copy->XcopyFromIDObject(source.get());
        // Its proxy key as well: without one it could reach no proxy and never be found again.
        copy->XregenerateProxyKey();
        // Ownership passes from the local pointer to the list here; copy is empty afterwards.
        xappendParameter(copy.release());
        added = true;
    }

    XupdateDSPParameterCache();
    XpropagateParentModifiedState(true);
    return added;
}

bool XControlBaseComponent::XcreateInitial3rdPartyControlParameter()
{
    // Set before the cache is built, because xobtainDSPParameterCache branches on the control
    // type.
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
    // The type comes first for the cache, as in the other two creators, and the ID data is filled
    // in before the proxy key is made, so that the key reflects it.
    m_controlType = C_controlLuaDriver;
    auto* parameter = new XDSPGenericParameterID();
    // The key a driver's runtime builds for a user-interface value, before the user names it.
    XLuaDeviceDriverDefinition::XinitializeLuaDriverParameterIDData(parameter);
    parameter->XregenerateProxyKey();
    xappendParameter(parameter);
    xobtainDSPParameterCache(parameter);
    // Runs last, once the parameter is in the list and its cache has been obtained.
    xupdateLuaControlParameterMaxMinFromUI();
    return true;
}

// Does nothing for another control type or an empty list. Otherwise the parameter's own DSP limits
// fill in whichever element limits are still unset.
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

// Replaces just the limits that still hold their sentinel, each on its own, so a value set earlier
// survives. With the maximum unset, the minimum at 0 and parameter limits of 100 and -50, the
// result is 100 and 0.
void XControlBaseComponent::xtakeSentinelLimits(int dspMax, int dspMin)
{
    bool changed = false;

    if (m_rawMax == C_rawMaxSentinel)
    {
        m_rawMax = dspMax;
        // A parameter limit that is itself the sentinel leaves the element as it was, so it does
        // not count as a change.
        changed = changed || dspMax != C_rawMaxSentinel;
    }
    if (m_rawMin == C_rawMinSentinel)
    {
        m_rawMin = dspMin;
        changed = changed || dspMin != C_rawMinSentinel;
    }
    // The step has no sentinel of its own and borrows the maximum's. It always becomes 1, since
    // the parameter supplies no step.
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

    // The definition cache stays: it belongs to the library, and the expansion that follows
    // repeats the parameter it was taken from. The other two caches point into the list.
    m_thirdPartyCache = nullptr;
    m_genericCache = nullptr;
    m_parameters.clear();
    m_parameterKeys.clear();
}

// Replaces the whole list with one copy of the template per device. Repeating it does not multiply
// entries: with 3 devices the first run gives 3 parameters, and a second run, starting from the
// first of them, gives 3 again.
void XControlBaseComponent::xexpandToAllDeviceDSPParameterList(const XDSPOrvaneParameterID* templ)
{
    if (! m_toAllDevices || templ == nullptr || m_allDeviceIDs.isEmpty())
        return;

    // The template may be one of the parameters about to go.
    const XDSPOrvaneParameterID model(*templ);
    xremoveToAllDeviceDSPParameterList();

    // The two lists are read in step, index by index, so the loop stops at the end of the shorter
    // one.
    for (int i = 0; i < m_allDeviceIDs.size() && i < m_allDeviceTypes.size(); ++i)
    {
        auto* parameter = new XDSPOrvaneParameterID(model);
        parameter->XsetDevicePhysicalID(m_allDeviceIDs[i]);
        parameter->XsetDSPDeviceType(m_allDeviceTypes[i]);

        // The preset module is named differently on the two families.
        const auto name = parameter->XgetModuleDefinitionName();

        // The name is changed only when it is the other family's preset name: a template named
        // CPU____0 becomes DVKCPU_0 on a Dravik device, and any other module name is kept.
        if (m_allDeviceTypes[i] == OrvaneDSPType_Dravik && name == C_pellanorPresetModuleDefName)
            parameter->XsetModuleDefinitionName(C_dravikPresetModuleDefName);
        else if (m_allDeviceTypes[i] == OrvaneDSPType_Pellanor && name == C_dravikPresetModuleDefName)
            parameter->XsetModuleDefinitionName(C_pellanorPresetModuleDefName);

        // Made last, after device ID, device type and module name have their final values for this
        // copy.
        parameter->XregenerateProxyKey();
        xappendParameter(parameter);
    }
}

// Two reserved perm IDs stand for roles, not devices, and are first replaced by the device that
// holds the role in the project. If the project names perm ID 7 as controller master, that role is
// looked up as 7. A device missing from the map gives 0.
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

// Turns project perm IDs into physical device IDs. An all-devices element takes its devices from
// the map of all devices; any other element resolves each parameter by its own perm ID.
void XControlBaseComponent::XupdateDSPParameterPhysicalDeviceID(const XDeviceMaps& maps)
{
    const auto copyDeviceParameter = [&maps](XDSPParameterID* parameter) {
        auto* generic = dynamic_cast<XDSPGenericParameterID*>(parameter);
        const auto perm = static_cast<short>(parameter->XgetDeviceProjectPermID());

        // Generic parameters also take over data kept for their device. Perm ID 0 means no device,
        // and a map entry may be present yet null, so both are tested.
        if (generic != nullptr && perm != 0 && maps.deviceParameters.contains(perm) && maps.deviceParameters[perm] != nullptr)
            generic->XcopyFromDeviceIDObject(maps.deviceParameters[perm]);
    };

    if (m_toAllDevices)
    {
        // The lists are taken anew for the parameters that go to the devices: an element with
        // none keeps them as they are.
        if (m_parameters.empty())
            return;

        m_allDeviceIDs.clear();
        m_allDeviceTypes.clear();

        // Ascending component IDs, so that the expansion is the same on every compile.
        juce::Array<short> perms;

        for (juce::HashMap<short, juce::uint64>::Iterator i(maps.allDevices); i.next();)
            perms.add(i.getKey());

        // A hash map has no useful order of its own. Devices entered as 7, 3, 5 are expanded as 3,
        // 5, 7.
        perms.sort();

        for (const auto perm : perms)
        {
            // ID and type are added as a pair, which keeps both lists the same length. A device
            // without a known type counts as Pellanor.
            m_allDeviceIDs.add(maps.allDevices[perm]);
            m_allDeviceTypes.add(maps.dspTypes.contains(perm) ? maps.dspTypes[perm] : OrvaneDSPType_Pellanor);
        }

        if (m_allDeviceIDs.isEmpty())
            return;

        // A native first parameter becomes one copy per device; otherwise every parameter goes
        // to the first device.
        if (auto* native = dynamic_cast<XDSPOrvaneParameterID*>(XgetFirstControlParamID()))
        {
            // The expansion deletes the parameter that native points to, and renews the proxy keys
            // itself, so nothing may follow but the return.
            xexpandToAllDeviceDSPParameterList(native);
            return;
        }

        for (const auto& parameter : m_parameters)
        {
            if (parameter == nullptr)
                continue;

            // The proxy key is renewed after both the physical ID and the device data have been
            // written, so it is made from the final values.
            parameter->XsetDevicePhysicalID(m_allDeviceIDs.getFirst());
            copyDeviceParameter(parameter.get());
            parameter->XregenerateProxyKey();
        }

        return;
    }

    for (const auto& parameter : m_parameters)
    {
        const auto perm = static_cast<short>(parameter->XgetDeviceProjectPermID());

        // A parameter not tied to a project device keeps its physical ID and proxy key.
        if (perm == 0)
            continue;

        parameter->XsetDevicePhysicalID(xmappedDeviceID(perm, maps));
        copyDeviceParameter(parameter.get());
        parameter->XregenerateProxyKey();
    }
}

// Points the native parameters whose device type is Dravik at one device; Pellanor parameters in
// the same list stay where they are.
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

// The control type changes before the caches are rebuilt, so that the rebuild takes the Lua driver
// path. An element whose first parameter is not generic is left alone.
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

// False means that the name was not read: the element is not a Lua driver control, its first
// parameter is not generic, or the key attribute at index 0 could not be read.
bool XControlBaseComponent::XgetLuaDriverUIObjectName(juce::String& name) const
{
    auto* generic = dynamic_cast<XDSPGenericParameterID*>(XgetFirstControlParamID());
    return XisLuaDriverControl() && generic != nullptr && generic->XreadKeyAttr(0, name);
}

// Finds the driver through the device the first parameter belongs to. A perm ID without an entry
// keeps its protocol ID, and the control type and caches are not touched.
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

// Reads the cached parameter, so the caches must have been obtained beforehand. Several elements
// can share one array, as an ID already in it is not added again.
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

    // Takes the physical ID of each native parameter without looking at its device type;
    // duplicates are left out.
    for (const auto& parameter : m_parameters)
        if (dynamic_cast<const XDSPOrvaneParameterID*>(parameter.get()) != nullptr)
            ids.addIfNotAlreadyThere(parameter->XgetDevicePhysicalID());
}

bool XControlBaseComponent::Xsupport3rdPartyPeriodicRead() const
{
    // The periodic-read flag ("PERIODIC_READ"), not the reading of a value at all ("READ_ENABLE").
    if (m_controlType == C_controlThirdParty)
        if (auto* parameter = dynamic_cast<const XDSP3rdPartyParameterID*>(XgetFirstControlParamID()))
            return parameter->m_periodicRead;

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

const XDSPParameterDefinition* XControlBaseComponent::xnativeDSPDefinition() const
{
    // Null when the binding is not native, when no definition is cached, or when the cached one is
    // of another class.
    return m_controlType == C_controlNative ? dynamic_cast<const XDSPParameterDefinition*>(m_definition) : nullptr;
}

bool XControlBaseComponent::XcheckMiniControlType(OrvaneDSPParameterMiniControlType type) const
{
    const auto* definition = xnativeDSPDefinition();
    return definition != nullptr && definition->XgetMiniControlType() == type;
}

// An element without parameters counts as similar to anything, as does a null other; the
// parameters are compared only when both sides have one.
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
    // Channel IDs count from 0, so 0 is returned both for the first channel and for an element
    // without parameters.
    return first != nullptr ? first->XgetDSPChannelID() : 0;
}

int XControlBaseComponent::XgetDSPDeviceType() const
{
    const auto* native = m_controlType == C_controlNative ? dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID()) : nullptr;
    // 2 is the answer for an element whose first parameter is not native; the processor type below
    // uses 3 in the same way.
    return native != nullptr ? static_cast<int>(native->XgetDSPDeviceType()) : 2;
}

int XControlBaseComponent::XgetDSPDravikProcessType() const
{
    const auto* native = m_controlType == C_controlNative ? dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID()) : nullptr;
    return native != nullptr ? static_cast<int>(native->XgetDravikProcessorType()) : 3;
}

XComponent* XControlBaseComponent::XgetDSPComponentProjectObject() const
{
    // Only an own-family element edits a design module's values, and only offline.
    return m_controlType == C_controlNative && ! m_onlineMode && m_module != nullptr ? m_module->XgetContainerProject() : nullptr;
}

void XControlBaseComponent::XupdateOrvaneDSPParameterDSPDeviceType(OrvaneDSPType type)
{
    if (m_controlType != C_controlNative)
        return;

    for (const auto& parameter : m_parameters)
        if (auto* native = dynamic_cast<XDSPOrvaneParameterID*>(parameter.get()))
            native->XsetDSPDeviceType(type);
}

// Stores the perm ID alone. The physical ID and proxy key follow when
// XupdateDSPParameterPhysicalDeviceID resolves it.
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

// Works on a single parameter: with two or more it logs an error and changes nothing, and with
// none it returns quietly. The auxiliary ID setter keeps the same rule.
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
    // Selects by parameter class instead of control type, so parameters of other classes are
    // passed over.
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

// ---- what the project lists and shows --------------------------------------------------------

juce::String XControlBaseComponent::xprotocolName(const XDSPGenericParameterID& parameter)
{
    // The parameter carries only the protocol's ID; its name is the definition's: a Lua
    // driver's is kept in the driver library, which a look-up by ID does not search.
    auto* libraries = XDefinitionLibraryManager::XgetInstance();
    const auto id = parameter.XgetProtocolID();
    auto* definition = controlTypeOf(&parameter) == C_controlLuaDriver ? libraries->XgetLuaDriverLibrary().XgetDefinition(id)
                                                                       : libraries->XgetDefinition(id);
    if (definition != nullptr)
        return definition->XgetDefinitionName();

    // Used when the library holds no definition for the ID, so that the protocol still has
    // something to be listed by.
    return parameter.XgetParameterDescriptionName();
}

// Appends to three lists in step, so one index describes the same protocol in each of them.
void XControlBaseComponent::xdetermineProtocol(int type, juce::StringArray& names, juce::Array<OrvaneObjectID>& ids,
                                               juce::Array<XDeviceGenericParameterID*>& deviceParams) const
{
    if (m_controlType != type || m_genericCache == nullptr)
        return;

    const auto name = xprotocolName(*m_genericCache);

    // Entries are told apart by name and not by ID: a second protocol with a name already listed
    // adds nothing to any of the lists.
    if (names.contains(name))
        return;

    names.add(name);
    ids.add(static_cast<OrvaneObjectID>(m_genericCache->XgetProtocolID()));
    // The list receives a pointer into this element's parameter, not a copy, so it must not be
    // used after that parameter is gone.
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

    // Handled before the project is looked up, because a third-party description comes from the
    // parameter alone.
    if (m_controlType == C_controlThirdParty)
        return dynamic_cast<XDSP3rdPartyParameterID*>(first) != nullptr ? first->XgetParameterDescriptionName() : unknown;

    auto* projectComponent = XgetContainerProject();
    auto* project = dynamic_cast<XElementHostProject*>(projectComponent);
    auto* container = dynamic_cast<XBaseContainer*>(projectComponent);

    // The same object is needed in both roles: as a container it names the device, as a project it
    // names the module and the parameter.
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

    // The class of the first parameter must agree with the control type; otherwise the element is
    // shown as unknown.
    if (! native && ! cantorelle)
        return unknown;

    const auto module = first->XgetModulePermID();
    const auto moduleName = project->XgetProjectDeviceModuleName(device, module);
    const auto parameterName = project->XgetProjectDeviceModuleParamName(device, module, first->XgetDSPParamID());

    if (cantorelle)
        return deviceName + "\n" + moduleName + " - " + parameterName;

    // Channel and aux IDs count from 0 and are shown from 1. Device Amp, module EQ, channel 0, aux
    // 1 and parameter Gain give three lines: Amp, then EQ, then Ch: 1 Aux: 2 - Gain.
    return deviceName + "\n" + moduleName + "\nCh: " + juce::String(first->XgetDSPChannelID() + 1) + " Aux: "
           + juce::String(first->XgetDSPAuxID() + 1) + " - " + parameterName;
}
