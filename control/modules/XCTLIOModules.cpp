#include "modules/XCTLIOModules.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "proxies/XDSPProxy.h"

#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <cmath>
#include <limits>

const juce::String XCTLIOModuleComponent::C_uiMaxTag(" UI_MAX=\"");
const juce::String XCTLIOModuleComponent::C_uiMinTag(" UI_MIN=\"");
const juce::String XCTLIOModuleComponent::C_uiStepTag(" UI_STEP=\"");
const juce::String XCTLIOModuleComponent::C_dspMaxTag(" DSP_MAX=\"");
const juce::String XCTLIOModuleComponent::C_dspMinTag(" DSP_MIN=\"");

void XCTLIOModuleComponent::XobjectInitialize()
{
    m_proxy = nullptr;
    XsetDSPRange(-2147483647, 2147483647, -2147483647.0, 2147483647.0);
    XCTLBlockBase::XobjectInitialize();
}

void XCTLIOModuleComponent::XupdateDSPParameterPhysicalDeviceID(const juce::HashMap<short, long long>& projectToPhysical,
                                                                const juce::HashMap<short, long long>&,
                                                                const juce::HashMap<short, XDeviceGenericParameterID*>& projectToDeviceAttributes)
{
    XDSPParameterID* parameter = XgetDSPParameterID();
    if (parameter == nullptr || parameter->XgetDeviceProjectPermID() == 0)
        return;

    const auto device = static_cast<short>(parameter->XgetDeviceProjectPermID());
    parameter->XsetDevicePhysicalID(projectToPhysical.contains(device) ? static_cast<juce::uint64>(projectToPhysical[device]) : 0);

    if (auto* generic = dynamic_cast<XDSPGenericParameterID*>(parameter))
        if (projectToDeviceAttributes.contains(device) && projectToDeviceAttributes[device] != nullptr)
            generic->XcopyFromDeviceIDObject(projectToDeviceAttributes[device]);

    // The engine finds the proxy by the key the file carries.
    parameter->XregenerateProxyKey();
}

void XCTLIOModuleComponent::XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) const
{
    XdetermineGenericProtocol(ids);
}

void XCTLIOModuleComponent::XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids) const
{
    if (const auto* generic = dynamic_cast<const XDSPGenericParameterID*>(XgetDSPParameterID()))
        ids.addIfNotAlreadyThere(static_cast<OrvaneObjectID>(generic->XgetProtocolID()));
}

void XCTLIOModuleComponent::XdetermineGenericProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                                      juce::Array<XDeviceGenericParameterID*>& devices)
{
    if (auto* generic = dynamic_cast<XDSPGenericParameterID*>(XgetDSPParameterID()))
        XaddGenericDevice(*generic, addresses, ids, devices);
}

void XCTLIOModuleComponent::XaddGenericDevice(XDSPGenericParameterID& parameter, juce::StringArray& addresses,
                                              juce::Array<OrvaneObjectID>& ids,
                                              juce::Array<XDeviceGenericParameterID*>& devices)
{
    if (addresses.contains(parameter.XgetDeviceIPAddress()))
        return;
    addresses.add(parameter.XgetDeviceIPAddress());
    ids.add(static_cast<OrvaneObjectID>(parameter.XgetProtocolID()));
    devices.add(&parameter);
}

void XCTLIOModuleComponent::XdetermineLuaDriverProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                                        juce::Array<XDeviceGenericParameterID*>& devices)
{
    XdetermineGenericProtocol(addresses, ids, devices);
}

void XCTLIOModuleComponent::XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& projectToDriver)
{
    auto* generic = dynamic_cast<XDSPGenericParameterID*>(XgetDSPParameterID());
    if (generic == nullptr)
        return;
    const auto device = static_cast<short>(generic->XgetDeviceProjectPermID());
    if (! projectToDriver.contains(device))
        return;
    bool changed = false;
    generic->XsetProtocolID(static_cast<unsigned int>(projectToDriver[device]), changed);
}

void XCTLIOModuleComponent::XdetermineDravikDeviceList(juce::Array<uint64_t>& deviceIDs) const
{
    if (const auto* orvane = dynamic_cast<const XDSPOrvaneParameterID*>(XgetDSPParameterID()))
        deviceIDs.addIfNotAlreadyThere(static_cast<uint64_t>(orvane->XgetDevicePhysicalID()));
}

bool XCTLIOModuleComponent::XcheckDSPRange(XCTLIORangeSource*)
{
    return false;
}

bool XCTLIOModuleComponent::XupdateDSPRange(XCTLIORangeSource*)
{
    return false;
}

void XCTLIOModuleComponent::XsetDSPRange(int dspMin, int dspMax, double uiMin, double uiMax, double uiStep)
{
    m_dspMin = dspMin;
    m_dspMax = dspMax;
    m_uiMin = uiMin;
    m_uiMax = uiMax;
    m_uiStep = uiStep;
}

void XCTLIOModuleComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XCTLBlockBase::XobjectClone(target, flag);
    auto* module = dynamic_cast<XCTLIOModuleComponent*>(target);
    if (module == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLIOModuleComponent::XobjectClone: Invalid object type!");
        return;
    }
    module->XsetDSPRange(m_dspMin, m_dspMax, m_uiMin, m_uiMax, m_uiStep);
}

bool XCTLIOModuleComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XCTLBlockBase::XloadXMLAttribute(element))
        return false;

    m_uiMax = XCheckedNumber::XreadDoubleAttribute(*element, "UI_MAX", 2147483647.0);
    m_uiMin = XCheckedNumber::XreadDoubleAttribute(*element, "UI_MIN", -2147483647.0);
    m_uiStep = XCheckedNumber::XreadDoubleAttribute(*element, "UI_STEP", 2147483647.0);
    m_dspMax = XCheckedNumber::XreadIntAttribute(*element, "DSP_MAX", 2147483647);
    m_dspMin = XCheckedNumber::XreadIntAttribute(*element, "DSP_MIN", -2147483647);
    return true;
}

bool XCTLIOModuleComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XCTLBlockBase::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    juce::String text;
    text << C_uiMaxTag << juce::String(m_uiMax) << "\"" << C_uiMinTag << juce::String(m_uiMin) << "\"" << C_uiStepTag
         << juce::String(m_uiStep) << "\"" << C_dspMaxTag << m_dspMax << "\"" << C_dspMinTag << m_dspMin << "\"";
    return XXMLUtility::XappendText(stream, text);
}

bool XCTLIOModuleComponent::XneedToProcessModule(bool*)
{
    return true;
}

void XCTLIOModuleComponent::XinitializeProcessControl()
{
    XCTLIOModuleComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_target = xaddTarget(255, 0);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLIOModuleComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_target = nullptr;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLIOModuleComponent::XsetDSPProxy(XDSPProxy* proxy)
{
    const juce::ScopedLock lock(m_moduleLock);
    m_proxy = proxy;
}

void XCTLIOModuleComponent::XsynchronizeWithRemoteDSPValue()
{
    if (m_proxy != nullptr)
        m_proxy->XreadProxyDSPValueFromNetwork();
}

int XCTLIOModuleComponent::XconvertUIToRaw(double value) const
{
    // The default limits span 2^32 - 2: the difference is taken in 64 bits.
    const double dspSpan = static_cast<double>(static_cast<juce::int64>(m_dspMax) - m_dspMin);
    const double uiSpan = m_uiMax - m_uiMin;
    if (uiSpan == 0.0 || ! std::isfinite(uiSpan))
        return m_dspMin;

    const double raw = static_cast<double>(m_dspMin) + std::trunc(dspSpan * (value - m_uiMin) / uiSpan);
    return std::isnan(raw) ? m_dspMin : XsaturatedInt(raw);
}

double XCTLIOModuleComponent::XconvertRawToUI(int raw) const
{
    const juce::int64 dspSpan = static_cast<juce::int64>(m_dspMax) - m_dspMin;
    if (dspSpan == 0)
        return m_uiMin;
    return m_uiMin
           + (m_uiMax - m_uiMin) * static_cast<double>(static_cast<juce::int64>(raw) - m_dspMin) / static_cast<double>(dspSpan);
}

void XCTLIOModuleComponent::xsendToDevice(juce::var value)
{
    if (m_proxy != nullptr && m_proxy->XgetProxyOnlineStatus())
        m_proxy->XupdateNetwork(value, false);
}

void XCTLIOModuleComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_proxy == nullptr || m_target == nullptr)
        return;

    const int in = XgetInputIOBuffer(0);
    if (XgetBufferedInputCount() > 0 && in > 0 && pass.valid[in] && pass.changed[in])
        xwritePath(pass, *pass.values[in]);

    if (m_proxy->XgetProxyValueValidatedState())
        xreadPath(pass, m_proxy->XgetProxyDSPValue());
}

// ---- logic ---------------------------------------------------------------------------------------

void XCTLLogicIOModuleComponent::XinitializeProcessControl()
{
    XCTLIOModuleComponent::XinitializeProcessControl();
    const juce::ScopedLock lock(m_moduleLock);
    m_state = static_cast<bool>(xstartValue(9, 255, 0));
}

bool XCTLLogicIOModuleComponent::XcheckDSPRange(XCTLIORangeSource* control)
{
    // In 64 bits: a minimum at the top of the 32-bit range has no value above it.
    return control != nullptr
           && static_cast<juce::int64>(control->XgetDSPMaxValue()) == static_cast<juce::int64>(control->XgetDSPMinValue()) + 1;
}

bool XCTLLogicIOModuleComponent::XupdateDSPRange(XCTLIORangeSource* control)
{
    if (! XcheckDSPRange(control))
        return false;
    XsetDSPRange(control->XgetDSPMinValue(), control->XgetDSPMaxValue(), control->XgetUIRawMinValue(),
                 control->XgetUIRawMaxValue(), control->XgetUIRawStep());
    return true;
}

void XCTLLogicIOModuleComponent::xwritePath(XCTLPassBuffers& pass, const juce::var& input)
{
    const bool s = static_cast<bool>(input);
    if (s != m_state)
    {
        m_state = s;
        xwrite(pass, 0, m_state);
        xreport(pass, m_target, m_state);
    }
    xsendToDevice(m_state ? XgetDSPMax() : XgetDSPMin());
}

void XCTLLogicIOModuleComponent::xreadPath(XCTLPassBuffers& pass, const juce::var& device)
{
    const bool old = m_state;
    m_state = xintOf(device) != XgetDSPMin();
    const bool wasValid = xoutputValid(pass, 0);
    if (! wasValid || m_state != old)
    {
        xwrite(pass, 0, m_state);
        xreport(pass, m_target, m_state);
    }
    // A device value other than the two ends is normalised to "on".
    xsendToDevice(m_state ? XgetDSPMax() : XgetDSPMin());
}

// ---- numeric -------------------------------------------------------------------------------------

void XCTLNumericIOModuleComponent::XinitializeProcessControl()
{
    XCTLIOModuleComponent::XinitializeProcessControl();
    const juce::ScopedLock lock(m_moduleLock);
    const auto start = xstartValue(9, 255, 0);
    m_value = start.isVoid() ? 0.0 : XCheckedNumber::XdoubleOf(start);
}

bool XCTLNumericIOModuleComponent::XcheckDSPRange(XCTLIORangeSource* control)
{
    return control != nullptr;
}

bool XCTLNumericIOModuleComponent::XupdateDSPRange(XCTLIORangeSource* control)
{
    if (control == nullptr)
        return false;
    const double uiMax = control->XconvertDisplayRawValueToDisplayDouble(control->XgetUIRawMaxValue());
    const double uiMin = control->XconvertDisplayRawValueToDisplayDouble(control->XgetUIRawMinValue());
    const double uiStep = control->XconvertDisplayRawValueToDisplayDouble(control->XgetUIRawStep());
    // A range that follows a dynamic count (a channel selector) sends the count itself.
    const int dspMax = control->XisRangeFromDynamicCount() ? XsaturatedInt(uiMax) : control->XgetDSPMaxValue();
    XsetDSPRange(control->XgetDSPMinValue(), dspMax, uiMin, uiMax, uiStep);
    return true;
}

void XCTLNumericIOModuleComponent::xwritePath(XCTLPassBuffers& pass, const juce::var& input)
{
    const double x = XCheckedNumber::XdoubleOf(input);
    if (x != m_value)
    {
        m_value = x;
        xwrite(pass, 0, m_value);
        xreport(pass, m_target, m_value);
    }
    xsendToDevice(XconvertUIToRaw(m_value));
}

void XCTLNumericIOModuleComponent::xreadPath(XCTLPassBuffers& pass, const juce::var& device)
{
    const double old = m_value;
    m_value = XconvertRawToUI(xintOf(device));
    if (! xoutputValid(pass, 0) || m_value != old)
    {
        xwrite(pass, 0, m_value);
        xreport(pass, m_target, m_value);
    }
    // Nothing is written back: the conversion truncates, so the device value read back and
    // written again would walk down one step in every pass.
}

// ---- byte stream ---------------------------------------------------------------------------------

void XCTLBinaryIOModuleComponent::XinitializeProcessControl()
{
    XCTLIOModuleComponent::XinitializeProcessControl();
    const juce::ScopedLock lock(m_moduleLock);
    m_data.reset();
}

void XCTLBinaryIOModuleComponent::XcleanupProcessControl()
{
    XCTLIOModuleComponent::XcleanupProcessControl();
    const juce::ScopedLock lock(m_moduleLock);
    m_data.reset();
}

bool XCTLBinaryIOModuleComponent::XcheckDSPRange(XCTLIORangeSource* control)
{
    return control != nullptr;
}

bool XCTLBinaryIOModuleComponent::XupdateDSPRange(XCTLIORangeSource* control)
{
    return control != nullptr;
}

void XCTLBinaryIOModuleComponent::xwritePath(XCTLPassBuffers& pass, const juce::var& input)
{
    const auto* block = input.getBinaryData();
    if (block == nullptr)
        return;

    m_data = *block;
    xreport(pass, m_target, XUtility::XconvertVarDataValueToString(input, OrvaneValueDataTypeBinary));
    xwrite(pass, 0, m_data);
    xsendToDevice(m_data);
}

void XCTLBinaryIOModuleComponent::xreadPath(XCTLPassBuffers& pass, const juce::var& device)
{
    const auto* block = device.getBinaryData();
    if (block == nullptr)
        return;

    const bool differs = *block != m_data;
    m_data = *block;
    if (! xoutputValid(pass, 0) || differs)
    {
        xwrite(pass, 0, m_data);
        xreport(pass, m_target, XUtility::XconvertVarDataValueToString(*pass.values[XgetOutputIOBuffer(0)], OrvaneValueDataTypeBinary));
    }
}
