/*
 * Turns each graph binding of the element into parameter identities, one per kind and band, and
 * keeps the last known value of each cell. The first control parameter serves as the pattern: the
 * expansion copies its device data, while module and parameter IDs come from the binding.
 * Expansion must come before proxy mapping, because a proxy is obtained for each expanded
 * parameter and sits at the same index in its own list. Online, values arrive through the change
 * callback and edits go out through the proxies; offline, the attached module plays both parts.
 * Any rebuild of the expansion first detaches the proxies and clears the numeric values.
 */
#include "elements/XControlGraphComponent.h"

#include "definitions/XParameterDefinition.h"
#include "foundation/XLogger.h"
#include "compilable/XCompilableComponent.h"
#include "compilable/XDSPModuleObjects.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"

#include <algorithm>
#include <cmath>

// The value tables hold a cell for each type, kind and band, so they live in one heap block
// instead of inside the element. The getters dereference m_values without a null check and rely on
// this allocation.
XControlGraphComponent::XControlGraphComponent() : m_values(std::make_unique<BandValues>())
{
}

// The detach has to happen here: once this destructor has finished, a virtual call from a base
// destructor no longer reaches this class's override, and the proxies would keep a listener that
// is gone.
XControlGraphComponent::~XControlGraphComponent()
{
    xdetachAllDSPProxy();
    xclearGraphDSPParameters();
    xclearGraphDSPProxys();
}

// The band is checked against the table size of 32, not against the current band count. Band 20 of
// a graph with 5 bands is therefore a valid index and reads whatever its cell holds. Callers that
// have no band pass 0.
bool XControlGraphComponent::xisValidIndex(int type, int kind, int band)
{
    return type >= 0 && type < C_numOfTypes && kind >= 0 && kind < C_numOfKinds && band >= 0 && band < C_numOfBands;
}

XControlGraphID* XControlGraphComponent::xbinding(int type) const
{
    return const_cast<XControlGraphID*>(XgetControlGraph(type));
}

// Null has two meanings here: the indexes are out of range, or the last expansion found no
// definition for this kind.
const XDSPParameterDefinition* XControlGraphComponent::xdefinition(int type, int kind) const
{
    return xisValidIndex(type, kind, 0) ? m_definitions[type][kind] : nullptr;
}

void XControlGraphComponent::XobjectInitialize()
{
    std::fill(std::begin(m_bandCounts), std::end(m_bandCounts), 0);
    xclearGraphDSPParameters();
    xclearGraphDSPProxys();

    XControlBaseComponent::XobjectInitialize();
    // Set after the base has initialised, so the element starts offline whatever the base did
    // before.
    xsetOnline(false);
}

// The band counts are copied in either case, the expansion is rebuilt only with the flag set. The
// band values themselves are not copied.
void XControlGraphComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlGraphComponent*>(target);

    // The base part has already been cloned at this point; a target of another class only misses
    // the graph data.
    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlGraphComponent::XobjectClone: Invalid object type!");
        return;
    }

    std::copy(std::begin(m_bandCounts), std::end(m_bandCounts), std::begin(other->m_bandCounts));

    if (! flag)
        return;

    // The bindings are read from the target, not from this element, so the base clone has to run
    // first. The target also expands from its own first parameter.
    for (int type = 0; type < C_numOfTypes; ++type)
        if (const auto* binding = other->XgetControlGraph(type); binding != nullptr && binding->XgetNumOfBand() != 0)
            other->xexpandDSPParameterBasedOnBand(type, binding->XgetNumOfBand());
}

bool XControlGraphComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXML(element))
        return false;

    for (int type = 0; type < C_numOfTypes; ++type)
        if (const auto* binding = XgetControlGraph(type); binding != nullptr && binding->XgetNumOfBand() != 0)
        {
            // The document's count as it is; the expansion keeps to the type's maximum.
            m_bandCounts[type] = binding->XgetNumOfBand();
            // The count passed here has no effect on the result: the per-type expansion reads the
            // band count from the binding again.
            xexpandDSPParameterBasedOnBand(type, m_bandCounts[type]);
        }

    // Mapping waits until the loop is done, because each expansion detaches the proxies of every
    // type. Mapping inside the loop would lose the proxies of the types before. The load reports
    // success whatever the mapping returns.
    xremapAllDSPProxy();
    return true;
}

void XControlGraphComponent::XaddParameterModifiedListener(XControlGraphComponentListener* listener)
{
    m_graphListeners.add(listener);
}

void XControlGraphComponent::XremoveParameterModifiedListener(XControlGraphComponentListener* listener)
{
    m_graphListeners.remove(listener);
}

// One requested count can end up different per type. With limits of 1 and 8 for one type and 1 and
// 16 for another, a request for 12 stores 8 and 12. Types without a binding keep their old count.
void XControlGraphComponent::XsetNumberOfFrequencyBand(unsigned char count)
{
    // The expansion is rebuilt: no proxy may keep the element registered meanwhile.
    xdetachAllDSPProxy();

    for (int type = 0; type < C_numOfTypes; ++type)
        if (auto* binding = xbinding(type))
        {
            const auto clamped = static_cast<unsigned char>(
                juce::jlimit<int>(XControlGraphID::C_minNumOfBand[type], XControlGraphID::C_maxNumOfBand[type], count));
            // The stored count and the binding's count must change together: XgetNumberOfEQBand
            // answers from the first, the expansion works from the second.
            m_bandCounts[type] = clamped;
            binding->XsetNumOfBand(clamped);
        }

    xexpandDSPParameterBasedOnBand(count);
    // Called last, so that whoever reacts to it finds the new expansion in place.
    XinvokeDataModelUpdatedCallback();
}

void XControlGraphComponent::XgetAvailableGraphType(bool (&types)[C_numOfTypes]) const
{
    for (int type = 0; type < C_numOfTypes; ++type)
        types[type] = XgetControlGraph(type) != nullptr;
}

// After a load these are the counts as the document gave them, which can be larger than the number
// of bands really expanded.
void XControlGraphComponent::XgetNumberOfEQBand(unsigned char (&counts)[C_numOfTypes]) const
{
    std::copy(std::begin(m_bandCounts), std::end(m_bandCounts), std::begin(counts));
}

double XControlGraphComponent::XgetUIValue(int type, int kind, int band) const
{
    return xisValidIndex(type, kind, band) ? m_values->ui[type][kind][band] : 0.0;
}

double XControlGraphComponent::XgetUIValueWithCorrectDecimal(int type, int kind, int band) const
{
    return xisValidIndex(type, kind, band) ? m_values->uiCorrected[type][kind][band] : 0.0;
}

int XControlGraphComponent::XgetUIRawValue(int type, int kind, int band) const
{
    return xisValidIndex(type, kind, band) ? m_values->raw[type][kind][band] : 0;
}

// The block is returned by value, so the caller's copy is not touched by later updates.
juce::MemoryBlock XControlGraphComponent::XgetUIValueBinaryData(int type, int kind, int band) const
{
    return xisValidIndex(type, kind, band) ? m_values->binary[type][kind][band] : juce::MemoryBlock();
}

juce::String XControlGraphComponent::XgetDisplayString(int type, int kind, int band) const
{
    return xisValidIndex(type, kind, band) ? m_values->text[type][kind][band] : juce::String();
}

namespace
{
// A plain array cannot be returned from a function, so the row is copied into a std::array. The
// result is a snapshot and has all 32 entries, including those past the current band count.
template <class T, size_t N>
std::array<T, N> rowOf(const T (&bands)[N])
{
    std::array<T, N> row;
    std::copy(std::begin(bands), std::end(bands), row.begin());
    return row;
}
} // namespace

XControlGraphComponent::BandRow<double> XControlGraphComponent::XgetUIValue(int type, int kind) const
{
    // The empty braces matter: they zero the entries, where a plain declaration of the array would
    // leave the numbers undefined.
    return xisValidIndex(type, kind, 0) ? rowOf(m_values->ui[type][kind]) : BandRow<double> {};
}

XControlGraphComponent::BandRow<double> XControlGraphComponent::XgetUIValueWithCorrectDecimal(int type, int kind) const
{
    return xisValidIndex(type, kind, 0) ? rowOf(m_values->uiCorrected[type][kind]) : BandRow<double> {};
}

XControlGraphComponent::BandRow<int> XControlGraphComponent::XgetUIRawValue(int type, int kind) const
{
    return xisValidIndex(type, kind, 0) ? rowOf(m_values->raw[type][kind]) : BandRow<int> {};
}

XControlGraphComponent::BandRow<juce::MemoryBlock> XControlGraphComponent::XgetUIValueBinaryData(int type, int kind) const
{
    return xisValidIndex(type, kind, 0) ? rowOf(m_values->binary[type][kind]) : BandRow<juce::MemoryBlock> {};
}

// The band is ignored, since the limits belong to the definition that all bands of a kind share.
int XControlGraphComponent::XgetUIRawMaxValue(int type, int kind, int) const
{
    const auto* definition = xdefinition(type, kind);
    return definition != nullptr ? definition->XgetMaxRawValue() : 0;
}

int XControlGraphComponent::XgetUIRawMinValue(int type, int kind, int) const
{
    const auto* definition = xdefinition(type, kind);
    return definition != nullptr ? definition->XgetMinRawValue() : 0;
}

int XControlGraphComponent::XgetUIRawStep(int type, int kind, int) const
{
    const auto* definition = xdefinition(type, kind);
    return definition != nullptr ? definition->XgetStepRawValue() : 0;
}

// With a definition, the value is converted first and then held within the raw limits, so an entry
// beyond the range gives the nearest limit instead of being refused.
int XControlGraphComponent::XgetUIRawValueFromUIValue(int type, int kind, double value) const
{
    const auto* definition = xdefinition(type, kind);

    if (definition == nullptr)
    {
        // Half away from zero, held within 32 bits.
        const double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
        // NaN has to leave before the cast, because converting it to int is undefined behaviour.
        // Infinities are handled by the limits below.
        if (std::isnan(rounded))
            return 0;
        return static_cast<int>(juce::jlimit<double>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), rounded));
    }

    return juce::jlimit(definition->XgetMinRawValue(), definition->XgetMaxRawValue(), definition->XconvertDoubleToRawValue(value));
}

// Derives the display forms from the raw cell, so the raw value must be written before the call.
// The indexes are not checked here; callers have validated them. Without a definition the display
// cells stay as they were.
void XControlGraphComponent::xstoreDisplay(int type, int kind, int band)
{
    const auto* definition = m_definitions[type][kind];

    if (definition == nullptr)
        return;

    const int raw = m_values->raw[type][kind][band];
    m_values->ui[type][kind][band] = definition->XconvertDSPtoDoubleDisplayValue(raw);
    m_values->uiCorrected[type][kind][band] = definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(raw);
    m_values->text[type][kind][band] = definition->XconvertRawValueToDisplayString(raw) + definition->XgetUnitString();
}

// Only stores; nothing is sent and no listener is told. The false for an unchanged value is what
// lets callers skip the notification.
bool XControlGraphComponent::XupdateGraphDSPValue(int type, int kind, int band, int raw)
{
    if (! xisValidIndex(type, kind, band) || m_values->raw[type][kind][band] == raw)
        return false;

    m_values->raw[type][kind][band] = raw;
    xstoreDisplay(type, kind, band);
    return true;
}

bool XControlGraphComponent::XupdateGraphDSPBinaryValue(int type, int kind, int band, juce::var& value)
{
    // The pointer is null when the var holds something other than binary data, and such a value is
    // refused below.
    const auto* block = value.getBinaryData();

    if (! xisValidIndex(type, kind, band) || block == nullptr || *block == m_values->binary[type][kind][band])
        return false;

    m_values->binary[type][kind][band] = *block;

    // A block has no numeric or text form, so the display cells of the band are emptied.
    if (m_definitions[type][kind] != nullptr)
    {
        m_values->ui[type][kind][band] = 0.0;
        m_values->uiCorrected[type][kind][band] = 0.0;
        m_values->text[type][kind][band] = {};
    }

    return true;
}

// The pointer leads to the element's own list. The next expansion destroys the parameters in it,
// so callers must not hold on to them across a change of the band count.
const std::vector<std::unique_ptr<XDSPOrvaneParameterID>>* XControlGraphComponent::XgetExpandedParameters(int type, int kind) const
{
    return xisValidIndex(type, kind, 0) ? &m_expanded[type][kind] : nullptr;
}

bool XControlGraphComponent::XhasExpandedKey(int type, int32_t key) const
{
    return type >= 0 && type < C_numOfTypes && m_expandedKeys[type].count(key) != 0;
}

void XControlGraphComponent::xclearGraphDSPParameters(int type)
{
    for (int kind = 0; kind < C_numOfKinds; ++kind)
    {
        for (int band = 0; band < C_numOfBands; ++band)
        {
            m_values->raw[type][kind][band] = 0;
            m_values->ui[type][kind][band] = 0.0;
            m_values->uiCorrected[type][kind][band] = 0.0;
            m_values->text[type][kind][band] = {};
        }

        m_expanded[type][kind].clear();
        // The definitions are borrowed pointers, so they are dropped here and not deleted.
        m_definitions[type][kind] = nullptr;
    }

    m_expandedKeys[type].clear();
}

void XControlGraphComponent::xclearGraphDSPParameters()
{
    for (int type = 0; type < C_numOfTypes; ++type)
        xclearGraphDSPParameters(type);
}

void XControlGraphComponent::xclearGraphDSPProxys(int type)
{
    for (auto& proxies : m_proxies[type])
        proxies.clear();
}

void XControlGraphComponent::xclearGraphDSPProxys()
{
    for (int type = 0; type < C_numOfTypes; ++type)
        xclearGraphDSPProxys(type);
}

// The first parameter is the pattern for the expansion. Checking it before anything is cleared
// means that an element without one keeps its present state.
bool XControlGraphComponent::xcheckPattern() const
{
    if (XgetNumberOfDSPParameters() > 0 && XgetDSPParameter(0) != nullptr)
        return true;

    XLogger::Xlog(XLOG_ERROR, "XControlGraphComponent::xexpandDSPParameterBasedOnBand: NO Control Parameter detected! ignore "
                              "controlling of graph");
    return false;
}

// Although one type is rebuilt, the detach empties the proxy lists of every type. Expansion
// attaches no proxies itself, so xmapProxies has to run before values can flow online again.
void XControlGraphComponent::xexpandDSPParameterBasedOnBand(int type, unsigned char)
{
    if (! xcheckPattern())
        return;

    // Proxies of the old expansion let go of the element before their lists are emptied.
    xdetachAllDSPProxy();
    xclearGraphDSPParameters(type);
    xclearGraphDSPProxys(type);
    xexpandType(type);
}

void XControlGraphComponent::xexpandDSPParameterBasedOnBand(unsigned char)
{
    if (! xcheckPattern())
        return;

    xdetachAllDSPProxy();
    xclearGraphDSPParameters();
    xclearGraphDSPProxys();

    for (int type = 0; type < C_numOfTypes; ++type)
        xexpandType(type);
}

// Builds the parameters of one type. It appends to the lists, so they must have been cleared
// before, and it reads the pattern without a null check, which xcheckPattern has to have covered.
void XControlGraphComponent::xexpandType(int type)
{
    const XDSPParameterID* pattern = XgetDSPParameter(0);
    const auto* native = dynamic_cast<const XDSPOrvaneParameterID*>(pattern);
    // When the pattern is of another parameter class, device and processor type fall back to their
    // value-initialised state.
    const OrvaneDSPType dspType = native != nullptr ? native->XgetDSPDeviceType() : OrvaneDSPType {};
    const XDravikProcessType processType = native != nullptr ? native->XgetDravikProcessorType() : XDravikProcessType {};
    const XControlGraphID* binding = XgetControlGraph(type);

    if (binding == nullptr)
        return;

    // The band limits and the table of used kinds are indexed by type, so a binding that sits in
    // the wrong slot would be expanded by another type's rules. It is left unexpanded instead.
    if (binding->XgetGraphType() != type)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlGraphComponent->xexpandDSPParameterBasedOnBand: Invalid mismatch graphType:"
                                      + juce::String(binding->XgetGraphType()));
        return;
    }

    // This is where a count taken unclamped from a document is held back: a binding that says 20
    // with a maximum of 16 expands 16 bands.
    const int bands = juce::jmin<int>(binding->XgetNumOfBand(), XControlGraphID::C_maxNumOfBand[type]);

    for (int kind = 0; kind < C_numOfKinds; ++kind)
    {
        // A kind that the type does not use, or whose parameter ID is negative, keeps an empty
        // list and a null definition.
        if (! XControlGraphID::C_graphTypeValueParam[type][kind] || binding->XgetParamID(kind) < 0)
            continue;

        for (int band = 0; band < bands; ++band)
        {
            auto parameter = std::make_unique<XDSPOrvaneParameterID>();
            parameter->XsetDevicePhysicalID(pattern->XgetDevicePhysicalID());
            parameter->XsetDeviceProjectPermID(pattern->XgetDeviceProjectPermID());
            parameter->XsetModulePermID(binding->XgetModuleID());
            parameter->XsetModuleDefinitionName(binding->XgetModuleDefName());
            parameter->XsetDSPModType(pattern->XgetDSPModType());
            parameter->XsetDSPChannelID(255);
            // The last two types address one value per kind: every band shares aux 0.
            parameter->XsetDSPAuxID(static_cast<unsigned char>(type == 8 || type == 9 ? 0 : band));
            // The low byte of the binding's ID is used: 0x0105 gives 5.
            parameter->XsetDSPParamID(static_cast<unsigned char>(binding->XgetParamID(kind) & 0xff));
            parameter->XsetDSPDeviceType(dspType);
            parameter->XsetDravikProcessorType(processType);
            // The key is made after the fields above are set. For types 8 and 9 the bands have
            // identical fields, so the set ends up with a single key for the whole kind.
            m_expandedKeys[type].insert(parameter->XregenerateParamKey());

            // One lookup per kind is enough, as the bands differ at most in their aux ID. The cast
            // gives null when nothing suitable is found.
            if (band == 0)
                m_definitions[type][kind] = dynamic_cast<const XDSPParameterDefinition*>(xobtainDSPParameterCache(parameter.get()));

            // The position in the list is the band number; the value tables and proxy lists are
            // addressed with the same index.
            m_expanded[type][kind].push_back(std::move(parameter));
        }
    }
}

// The base updates the element's own parameters, the loop does the same for the expanded ones. A
// parameter with project ID 0 keeps its physical ID, and a project ID missing from the map gets 0.
// The lookup key is a short, so ID 40000 is looked up as -25536.
void XControlGraphComponent::XupdateDSPParameterPhysicalDeviceID(const XDeviceMaps& maps)
{
    XControlBaseComponent::XupdateDSPParameterPhysicalDeviceID(maps);

    for (auto& kinds : m_expanded)
        for (auto& parameters : kinds)
            for (auto& parameter : parameters)
                if (const auto project = parameter->XgetDeviceProjectPermID(); project != 0)
                    parameter->XsetDevicePhysicalID(maps.devices.contains(static_cast<short>(project))
                                                        ? maps.devices[static_cast<short>(project)]
                                                        : 0);
}

void XControlGraphComponent::XupdateOrvaneDSPParameterDSPDeviceType(OrvaneDSPType type)
{
    XControlBaseComponent::XupdateOrvaneDSPParameterDSPDeviceType(type);

    for (auto& kinds : m_expanded)
        for (auto& parameters : kinds)
            for (auto& parameter : parameters)
                parameter->XsetDSPDeviceType(type);
}

// The expanded parameters are separate objects, so the base's change to the pattern does not reach
// them until the next expansion; the loop brings them in line at once.
void XControlGraphComponent::XsetDSPParameterDeviceProjectID(unsigned short permID)
{
    XControlBaseComponent::XsetDSPParameterDeviceProjectID(permID);

    for (auto& kinds : m_expanded)
        for (auto& parameters : kinds)
            for (auto& parameter : parameters)
                parameter->XsetDeviceProjectPermID(permID);
}

void XControlGraphComponent::XsetDSPParameterModuleID(unsigned short permID)
{
    XControlBaseComponent::XsetDSPParameterModuleID(permID);

    for (auto& kinds : m_expanded)
        for (auto& parameters : kinds)
            for (auto& parameter : parameters)
            {
                parameter->XsetModulePermID(permID);
                parameter->XregenerateProxyKey();
            }

    // The expansion takes the module ID from the binding and not from the pattern. Without this
    // step the next rebuild would bring the old ID back.
    for (int type = 0; type < C_numOfTypes; ++type)
        if (auto* binding = xbinding(type))
            binding->XsetModuleID(permID);
}

void XControlGraphComponent::xtellGraphListeners(OrvaneControlGraphType type)
{
    m_graphListeners.call([this, type](XControlGraphComponentListener& listener) { listener.XgraphParameterModifiedHandler(this, type); });
}

// The value is taken as a copy because the binary update wants a modifiable reference. Kinds other
// than the binary one are converted to int.
bool XControlGraphComponent::xstoreValue(int type, int kind, int band, juce::var value)
{
    if (kind == C_binaryKind)
        return XupdateGraphDSPBinaryValue(type, kind, band, value);

    return XupdateGraphDSPValue(type, kind, band, static_cast<int>(value));
}

// False means only that the indexes are invalid. An unchanged value answers true without being
// sent, unless writing is forced. Graph listeners are not told from here.
bool XControlGraphComponent::XupdateGraphNetworkDSPValue(int type, int kind, int band, int raw)
{
    if (! xisValidIndex(type, kind, band))
        return false;

    if (m_values->raw[type][kind][band] == raw && ! XisForcedWrite())
        return true;

    // Stored before sending: if a proxy then reports the same value, the comparison in
    // XupdateGraphDSPValue finds no change and the listeners are not called for the element's own
    // edit.
    m_values->raw[type][kind][band] = raw;
    xstoreDisplay(type, kind, band);

    const auto& parameters = m_expanded[type][kind];
    const auto& proxies = m_proxies[type][kind];

    if (XisOnlineMode())
    {
        // The proxy list can be shorter than the band number, for instance empty after a detach;
        // the value is then stored but not sent.
        if (band < static_cast<int>(proxies.size()) && proxies[static_cast<size_t>(band)] != nullptr)
        {
            juce::var value(raw);
            proxies[static_cast<size_t>(band)]->XupdateNetwork(value, XisForcedWrite());
        }
    }
    else if (auto* module = XgetAttachedDSPModule(); module != nullptr && band < static_cast<int>(parameters.size()))
    {
        module->XsetCurrentValue(parameters[static_cast<size_t>(band)]->XgenerateParamKey(), juce::var(raw));
    }
    else
    {
        XLogger::Xlog(XLOG_ERROR, "XControlGraphComponent->XupdateNetworkDSPValue: Error DSP module object null under offline edit mode");
    }

    return true;
}

// Undoes the steps of xmapProxies entry by entry. A proxy that stands in the lists several times
// has its reference released as often as it was taken.
void XControlGraphComponent::xdetachAllDSPProxy()
{
    for (auto& kinds : m_proxies)
        for (auto& proxies : kinds)
        {
            for (auto* proxy : proxies)
                if (proxy != nullptr)
                {
                    proxy->removeChangeListener(this);
                    proxy->removeActionListener(this);
                    // The reference is given up last, after the final use of the proxy here.
                    proxy->XremoveReference();
                }
            // With the lists emptied, a second call finds nothing and releases nothing twice.
            proxies.clear();
        }
}

// A proxy counts as online only when its value has been validated too. With no proxies at all the
// answer is true.
bool XControlGraphComponent::xallProxiesOnline() const
{
    for (const auto& kinds : m_proxies)
        for (const auto& proxies : kinds)
            for (const auto* proxy : proxies)
                if (proxy != nullptr && ! (proxy->XgetProxyOnlineStatus() && proxy->XgetProxyValueValidatedState()))
                    return false;
    return true;
}

// Rebuilds the proxy lists from the expanded parameters. If a proxy cannot be had, the mapping
// stops with false; those attached so far stay listed and are released by the next detach.
bool XControlGraphComponent::xmapProxies(const juce::int64* deviceID)
{
    xdetachAllDSPProxy();

    for (int type = 0; type < C_numOfTypes; ++type)
        for (int kind = 0; kind < C_numOfKinds; ++kind)
            for (auto& parameter : m_expanded[type][kind])
            {
                if (deviceID != nullptr)
                {
                    // The new device must be set before the lookup below, which reads the physical
                    // ID from the parameter.
                    parameter->XsetDevicePhysicalID(static_cast<juce::uint64>(*deviceID));
                    parameter->XregenerateParamKey();
                }

                auto* proxy = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(parameter->XgetDevicePhysicalID()),
                                                                                  parameter.get());
                if (proxy == nullptr)
                {
                    XLogger::Xlog(XLOG_ERROR, "XControlGraphComponent::xremapAllDSPProxy: Cannot obtain DSP Proxy");
                    return false;
                }

                proxy->addChangeListener(this);
                proxy->addActionListener(this);
                proxy->XaddReference();
                // Appending in parameter order keeps proxy and parameter of a band at the same
                // index.
                m_proxies[type][kind].push_back(proxy);
            }

    // The values are fetched before the online state is announced, so whoever reacts to the
    // announcement can already read them.
    XsynchronizeWithProxyDSPValue();
    const bool online = xallProxiesOnline();
    xsetOnline(online);
    xtellOnlineStatus(online);
    return true;
}

bool XControlGraphComponent::xremapAllDSPProxy()
{
    return xmapProxies(nullptr);
}

bool XControlGraphComponent::xremapAllDSPProxyToNewDevice(juce::int64 deviceID, XDeviceGenericParameterID*)
{
    return xmapProxies(&deviceID);
}

void XControlGraphComponent::XsynchronizeWithProxyDSPValue()
{
    // A null source makes the callback skip the single-proxy part and read every value.
    changeListenerCallback(nullptr);
}

void XControlGraphComponent::XsynchronizeWithRemoteDSPValue()
{
    if (XgetControlType() != C_controlNative)
        return;

    // Proxies whose value is already validated are passed over, as are those that are offline, so
    // only the values still outstanding are requested.
    for (auto& kinds : m_proxies)
        for (auto& proxies : kinds)
            for (auto* proxy : proxies)
                if (proxy != nullptr && proxy->XgetProxyOnlineStatus() && ! proxy->XgetProxyValueValidatedState())
                    proxy->XreadProxyDSPValueFromNetwork();
}

// Works in two steps: the online state is brought up to date first, then the value. A report from
// one proxy stores one value; a call without a source refreshes them all.
void XControlGraphComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (! XisOnlineMode())
    {
        XLogger::Xlog(XLOG_ERROR, "XControlGraphComponent::changeListenerCallback: Received DSP proxy update while NOT in online mode!");
        return;
    }

    auto* proxy = dynamic_cast<XDSPProxy*>(source);

    if (proxy != nullptr)
    {
        // The stored state is compared, not what the online-disabled flag makes of it: with
        // the flag set every report would otherwise store the state and notify again.
        bool online = proxy->XgetProxyOnlineStatus() && proxy->XgetProxyValueValidatedState();

        // Going offline takes one proxy, going online takes all. With three proxies, one failing
        // report switches the element off at once, and when that proxy recovers the other two are
        // checked before it is switched on again.
        if (online && ! xgetStoredOnlineState())
            online = xallProxiesOnline();

        if (online != xgetStoredOnlineState())
        {
            xsetOnline(online);
            xtellOnlineStatus(online);
        }
    }

    if (proxy != nullptr && proxy->XgetProxyDSPParameter() != nullptr)
    {
        const int32_t key = proxy->XgetProxyDSPParameter()->XgenerateParamKey();

        for (int type = 0; type < C_numOfTypes; ++type)
        {
            // The key set rules a type out cheaply before its lists are searched.
            if (m_expandedKeys[type].count(key) == 0)
                continue;

            for (int kind = 0; kind < C_numOfKinds; ++kind)
                for (size_t band = 0; band < m_expanded[type][kind].size(); ++band)
                    if (m_expanded[type][kind][band]->XgenerateParamKey() == key)
                    {
                        // Only the first band that carries the key takes the value.
                        if (xstoreValue(type, kind, static_cast<int>(band), proxy->XgetProxyDSPValue()))
                            xtellGraphListeners(type);
                        return;
                    }
        }
        // A report whose key matches no band ends here and does not set off a full refresh.
        return;
    }

    // Both list sizes bound the loop, because after an incomplete mapping there can be fewer
    // proxies than parameters.
    for (int type = 0; type < C_numOfTypes; ++type)
        for (int kind = 0; kind < C_numOfKinds; ++kind)
            for (size_t band = 0; band < m_expanded[type][kind].size() && band < m_proxies[type][kind].size(); ++band)
                if (auto* bandProxy = m_proxies[type][kind][band])
                    xstoreValue(type, kind, static_cast<int>(band), bandProxy->XgetProxyDSPValue());

    // One call stands for the whole refresh, and it is made even when no value differed.
    xtellGraphListeners(C_allGraphTypes);
}

// The offline counterpart of the change callback. With allValues set the key is ignored and every
// band of the bound types is read; otherwise the search ends at the first band with the key for
// which the module has a value.
void XControlGraphComponent::XcurrentValueUpdatedHandler(uint32_t key, bool allValues)
{
    auto* module = XgetAttachedDSPModule();

    if (XisOnlineMode() || module == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlGraphComponent::XcurrentValueUpdatedHandler: Received data update while NOT in offline mode!");
        return;
    }

    // Keys are kept as signed 32-bit numbers, so 0xFFFFFFFF has to be compared as -1.
    const auto wanted = static_cast<int32_t>(key);

    for (int type = 0; type < C_numOfTypes; ++type)
    {
        if (XgetControlGraph(type) == nullptr || ! (allValues || m_expandedKeys[type].count(wanted) != 0))
            continue;

        for (int kind = 0; kind < C_numOfKinds; ++kind)
            for (size_t band = 0; band < m_expanded[type][kind].size(); ++band)
            {
                const int32_t bandKey = m_expanded[type][kind][band]->XgenerateParamKey();

                if (! allValues && bandKey != wanted)
                    continue;

                juce::var value;

                // A band the module has no value for keeps what it holds.
                if (! module->XgetCurrentValue(bandKey, value))
                    continue;

                const bool changed = xstoreValue(type, kind, static_cast<int>(band), value);

                if (! allValues)
                {
                    if (changed)
                        xtellGraphListeners(type);
                    return;
                }
            }
    }

    if (allValues)
        xtellGraphListeners(C_allGraphTypes);
}

void XControlGraphComponent::XnumOfFrequencyBandUpdatedHandler(uint32_t count)
{
    // The low byte is the count, so 260 would be taken as 4. The bands come first because the
    // rebuild clears the numeric values, which the next call then reads from the module.
    XsetNumberOfFrequencyBand(static_cast<unsigned char>(count & 0xff));
    XcurrentValueUpdatedHandler(0, true);
}

// ---- Graph editing attributes ---------------------------------------------------------------

void XControlGraphComponent::XgetGraphEditingAttributes(double& maximum, double& minimum, int& showMagnitude,
                                                        int& showPhase) const
{
    auto* module = XgetAttachedDSPModule();
    if (module == nullptr)
        return;
    // The cast gives null both for missing attributes and for those of another class, which leaves
    // the caller's variables untouched.
    if (auto* attributes = dynamic_cast<const XDSPComponentEditingAttributes*>(module->XgetEditingAttributes()))
        attributes->XgetGraphAttributes(maximum, minimum, showMagnitude, showPhase);
}

void XControlGraphComponent::XsetGraphEditingAttributes(double maximum, double minimum, int showMagnitude, int showPhase)
{
    auto* module = XgetAttachedDSPModule();
    if (module == nullptr)
        return;
    auto* editing = module->XgetEditingAttributes();
    if (editing == nullptr)
        editing = module->XcreateEditingAttributes();
    // Existing attributes of another class are not replaced; the call then stores nothing.
    auto* attributes = dynamic_cast<XDSPComponentEditingAttributes*>(editing);
    if (attributes == nullptr)
        return;
    // Storing values that are already there does not mark anything as modified.
    if (attributes->XsetGraphAttributes(maximum, minimum, showMagnitude, showPhase))
        module->XpropagateParentModifiedState(true);
}
