#pragma once
// The IO modules: one parameter of a device joined to the schematic through the parameter's
// proxy. A changed input is converted to the device's raw value and written through the proxy
// (which coalesces, paces and drops values equal to what it holds); in every pass the proxy's
// value is converted back and put on the output, so that changes made on the device by anyone
// reach the schematic. Every value put on the output is reported under the module's target.
//
// The range maps UI values (the schematic's) onto raw device values: "UI_MIN".."UI_MAX" onto
// "DSP_MIN".."DSP_MAX". The defaults span the whole 32-bit range, so differences are taken in
// 64 bits; a range of no width maps everything to its low end.
#include "modules/XCTLBlockBase.h"
#include "modules/XCTLIORangeSource.h"

class XDSPProxy;
class XDeviceGenericParameterID;
class XDSPGenericParameterID;

class XCTLIOModuleComponent : public XCTLBlockBase
{
public:
    static const juce::String C_uiMaxTag;  // " UI_MAX=\""
    static const juce::String C_uiMinTag;  // " UI_MIN=\""
    static const juce::String C_uiStepTag; // " UI_STEP=\""
    static const juce::String C_dspMaxTag; // " DSP_MAX=\""
    static const juce::String C_dspMinTag; // " DSP_MIN=\""

    ~XCTLIOModuleComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** Always: the device side can change at any time. */
    bool XneedToProcessModule(bool* changed) override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

    /** Set by the controller when it binds the schematic; not owned. */
    void XsetDSPProxy(XDSPProxy* proxy);
    XDSPProxy* XgetDSPProxy() const { return m_proxy; }
    /** Asks the proxy to read its value from the device. */
    void XsynchronizeWithRemoteDSPValue();

    void XsetDSPRange(int dspMin, int dspMax, double uiMin, double uiMax, double uiStep = 2147483647.0);
    int XgetDSPMax() const { return m_dspMax; }
    int XgetDSPMin() const { return m_dspMin; }
    double XgetUIMax() const { return m_uiMax; }
    double XgetUIMin() const { return m_uiMin; }
    double XgetUIStep() const { return m_uiStep; }

    /** Design side, while the schematic compiles: the bound parameter goes to the physical
        device its project device maps to (0 when unmapped), and a parameter of a described
        protocol takes that device's address and attributes. Maps keyed by the device's
        component ID; the second is not consulted. */
    void XupdateDSPParameterPhysicalDeviceID(const juce::HashMap<short, long long>& projectToPhysical,
                                             const juce::HashMap<short, long long>& ignored,
                                             const juce::HashMap<short, XDeviceGenericParameterID*>& projectToDeviceAttributes);
    /** The protocol ID of a bound described-protocol parameter, unless ids holds it: for a
        parameter served by a Lua driver that is the driver's ID. The module does not tell a
        described protocol from a driver, so both names do the same. */
    void XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) const;
    void XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids) const;
    /** The device of a bound described-protocol parameter, unless addresses holds its IP
        address already (the first module of a device wins): its address, its protocol (or
        driver) ID and its device attributes, at matching positions of the three lists. */
    void XdetermineGenericProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                   juce::Array<XDeviceGenericParameterID*>& devices);
    void XdetermineLuaDriverProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                     juce::Array<XDeviceGenericParameterID*>& devices);
    /** The same for one described-protocol parameter, bound or not. */
    static void XaddGenericDevice(XDSPGenericParameterID& parameter, juce::StringArray& addresses,
                                  juce::Array<OrvaneObjectID>& ids, juce::Array<XDeviceGenericParameterID*>& devices);
    /** A bound described-protocol parameter whose device's component ID the map holds takes
        the mapped driver ID as its protocol ID. */
    void XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& projectToDriver);
    /** The physical device of a bound own-family parameter, unless the list holds it: the
        devices the engine follows through the Dravik service. */
    void XdetermineDravikDeviceList(juce::Array<uint64_t>& deviceIDs) const;

    /** Design side, when a panel control is wired to the module: whether the control's range
        suits the module, and the module's range taken from it. Here: false, nothing taken; each
        kind has its own rule. */
    virtual bool XcheckDSPRange(XCTLIORangeSource* control);
    virtual bool XupdateDSPRange(XCTLIORangeSource* control);

    /** The raw device value of a UI value: truncated toward zero, kept within 32 bits. */
    int XconvertUIToRaw(double value) const;
    double XconvertRawToUI(int raw) const;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    /** The leaf's paths; the proxy is set and the module lock held. */
    virtual void xwritePath(XCTLPassBuffers& pass, const juce::var& input) = 0;
    virtual void xreadPath(XCTLPassBuffers& pass, const juce::var& device) = 0;
    /** Writes the raw value through the proxy, unless it is offline. */
    void xsendToDevice(juce::var value);

    juce::String* m_target = nullptr;

private:
    XDSPProxy* m_proxy = nullptr;
    int m_dspMax = 2147483647;
    int m_dspMin = -2147483647;
    double m_uiMax = 2147483647.0;
    double m_uiMin = -2147483647.0;
    double m_uiStep = 2147483647.0;
};

/** A logic parameter: DSP_MAX is "on", DSP_MIN "off". */
class XCTLLogicIOModuleComponent : public XCTLBlockComponent<800000, XCTLIOModuleComponent>
{
public:
    void XinitializeProcessControl() override;
    /** A control whose DSP range holds exactly two values, "off" and the one above it. */
    bool XcheckDSPRange(XCTLIORangeSource* control) override;
    /** For such a control: its raw display range and step as the UI range, and its DSP range. */
    bool XupdateDSPRange(XCTLIORangeSource* control) override;

protected:
    void xwritePath(XCTLPassBuffers& pass, const juce::var& input) override;
    void xreadPath(XCTLPassBuffers& pass, const juce::var& device) override;

private:
    bool m_state = false;
};

/** A numeric parameter over the module's range. */
class XCTLNumericIOModuleComponent : public XCTLBlockComponent<800001, XCTLIOModuleComponent>
{
public:
    void XinitializeProcessControl() override;
    /** Any control. */
    bool XcheckDSPRange(XCTLIORangeSource* control) override;
    /** The control's displayed range and step as the UI range; its DSP range, except that a
        range following a dynamic count ends at the displayed maximum. */
    bool XupdateDSPRange(XCTLIORangeSource* control) override;

protected:
    void xwritePath(XCTLPassBuffers& pass, const juce::var& input) override;
    void xreadPath(XCTLPassBuffers& pass, const juce::var& device) override;

private:
    double m_value = 0.0;
};

/** A byte-stream parameter. */
class XCTLBinaryIOModuleComponent : public XCTLBlockComponent<800006, XCTLIOModuleComponent>
{
public:
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    /** Any control; a byte stream has no range to take. */
    bool XcheckDSPRange(XCTLIORangeSource* control) override;
    bool XupdateDSPRange(XCTLIORangeSource* control) override;

protected:
    void xwritePath(XCTLPassBuffers& pass, const juce::var& input) override;
    void xreadPath(XCTLPassBuffers& pass, const juce::var& device) override;

private:
    juce::MemoryBlock m_data;
};
