#pragma once
// The element behind the response graph of an equaliser or filter module: for each of up to
// ten graph types (one graph binding each) it expands the binding into one parameter identity
// per band and kind, and keeps the last value of every band in raw, display and text form.
#include "elements/XControlBaseComponent.h"

#include "parameter/XControlGraphID.h"

#include <array>
#include <set>

class XDSPOrvaneParameterID;
class XDSPParameterDefinition;
class XDSPProxy;

using OrvaneControlGraphType = int;

/** Told which graph type changed (10: every type). */
class XControlGraphComponentListener
{
public:
    virtual ~XControlGraphComponentListener() = default;
    virtual void XgraphParameterModifiedHandler(XBaseObject* element, OrvaneControlGraphType type) = 0;
};

class XControlGraphComponent : public XControlBaseComponent
{
public:
    static constexpr int C_numOfTypes = XControlGraphID::C_numOfGraphTypes;
    static constexpr int C_numOfKinds = XControlGraphID::C_numOfRoles;
    static constexpr int C_numOfBands = 32;
    /** The graph type a listener is given after a refresh of every value. */
    static constexpr OrvaneControlGraphType C_allGraphTypes = 10;
    /** The kind whose values are binary blocks. */
    static constexpr int C_binaryKind = 11;

    XControlGraphComponent();
    ~XControlGraphComponent() override;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The base's load, then every bound type with a band count is expanded. */
    bool XloadXML(const juce::XmlElement* element) override;

    void XaddParameterModifiedListener(XControlGraphComponentListener* listener);
    void XremoveParameterModifiedListener(XControlGraphComponentListener* listener);

    /** Every bound type takes the count within its own limits; the expansion is rebuilt. */
    void XsetNumberOfFrequencyBand(unsigned char count);
    void XgetAvailableGraphType(bool (&types)[C_numOfTypes]) const;
    void XgetNumberOfEQBand(unsigned char (&counts)[C_numOfTypes]) const;

    // Values of one band; indexes outside their ranges answer 0, an empty text or block.
    double XgetUIValue(int type, int kind, int band) const;
    double XgetUIValueWithCorrectDecimal(int type, int kind, int band) const;
    int XgetUIRawValue(int type, int kind, int band) const;
    juce::MemoryBlock XgetUIValueBinaryData(int type, int kind, int band) const;
    juce::String XgetDisplayString(int type, int kind, int band) const;
    /** The kind definition's raw limits; 0 without a definition. The element's own range
        (without arguments) stays what the control base gives. */
    int XgetUIRawMaxValue(int type, int kind, int band) const;
    int XgetUIRawMinValue(int type, int kind, int band) const;
    int XgetUIRawStep(int type, int kind, int band) const;
    using XControlBaseComponent::XgetUIRawMaxValue;
    using XControlBaseComponent::XgetUIRawMinValue;
    using XControlBaseComponent::XgetUIRawStep;
    int XgetUIRawValueFromUIValue(int type, int kind, double value) const;

    /** The values of every band of one type and kind, in band order; outside the ranges of
        type and kind every entry is 0 (an empty block). */
    template <class T>
    using BandRow = std::array<T, C_numOfBands>;
    BandRow<double> XgetUIValue(int type, int kind) const;
    BandRow<double> XgetUIValueWithCorrectDecimal(int type, int kind) const;
    BandRow<int> XgetUIRawValue(int type, int kind) const;
    BandRow<juce::MemoryBlock> XgetUIValueBinaryData(int type, int kind) const;

    /** Stores a value that arrived for a band; true when it changed. */
    bool XupdateGraphDSPValue(int type, int kind, int band, int raw);
    bool XupdateGraphDSPBinaryValue(int type, int kind, int band, juce::var& value);

    /** The expanded parameters of a type and kind, one per band (null outside the ranges). */
    const std::vector<std::unique_ptr<XDSPOrvaneParameterID>>* XgetExpandedParameters(int type, int kind) const;
    bool XhasExpandedKey(int type, int32_t key) const;

    /** A user edit of one graph point: stored, then sent to its proxy (online) or written into
        the attached module (offline). */
    bool XupdateGraphNetworkDSPValue(int type, int kind, int band, int raw);

    /** The graph range and the magnitude and phase switches the attached module keeps in its
        editing attributes (maximum, minimum, show magnitude, show phase; switches 0 is off).
        Without module, or with editing attributes of another kind, the outputs stay as given. */
    void XgetGraphEditingAttributes(double& maximum, double& minimum, int& showMagnitude, int& showPhase) const;
    /** Stores them in the attached module, whose editing attributes are made when it has none;
        a change marks the module's parent modified. Nothing without module. */
    void XsetGraphEditingAttributes(double maximum, double minimum, int showMagnitude, int showPhase);

    /** Online: a proxy's value or state changed (no source: every value is read again). */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    /** Offline: the module reports a value (or every value). */
    void XcurrentValueUpdatedHandler(uint32_t key, bool allValues) override;
    void XnumOfFrequencyBandUpdatedHandler(uint32_t count) override;
    void XsynchronizeWithProxyDSPValue() override;
    void XsynchronizeWithRemoteDSPValue() override;

    void XupdateDSPParameterPhysicalDeviceID(const XDeviceMaps& maps) override;
    void XupdateOrvaneDSPParameterDSPDeviceType(OrvaneDSPType type) override;
    void XsetDSPParameterDeviceProjectID(unsigned short permID) override;
    void XsetDSPParameterModuleID(unsigned short permID) override;

protected:
    /** The graph's own proxies, one per expanded parameter; the base's list is not used. */
    void xdetachAllDSPProxy() override;
    bool xremapAllDSPProxy() override;
    bool xremapAllDSPProxyToNewDevice(juce::int64 deviceID, XDeviceGenericParameterID* deviceParameter) override;

private:
    struct BandValues
    {
        int raw[C_numOfTypes][C_numOfKinds][C_numOfBands] {};
        juce::MemoryBlock binary[C_numOfTypes][C_numOfKinds][C_numOfBands];
        double ui[C_numOfTypes][C_numOfKinds][C_numOfBands] {};
        double uiCorrected[C_numOfTypes][C_numOfKinds][C_numOfBands] {};
        juce::String text[C_numOfTypes][C_numOfKinds][C_numOfBands];
    };

    static bool xisValidIndex(int type, int kind, int band);
    /** The binding in the slot of the type; the element owns it, so it may change its count. */
    XControlGraphID* xbinding(int type) const;
    const XDSPParameterDefinition* xdefinition(int type, int kind) const;
    void xclearGraphDSPParameters();
    void xclearGraphDSPParameters(int type);
    /** Empties the graph proxy lists of every type (of one type) without detaching: only
        where no proxy is attached any more. */
    void xclearGraphDSPProxys();
    void xclearGraphDSPProxys(int type);
    /** False (logged) when the element has no parameter to take the device from. */
    bool xcheckPattern() const;
    void xexpandDSPParameterBasedOnBand(unsigned char count);
    void xexpandDSPParameterBasedOnBand(int type, unsigned char count);
    void xexpandType(int type);
    void xstoreDisplay(int type, int kind, int band);
    /** Attaches a proxy for every expanded parameter (first on the device given, when one is). */
    bool xmapProxies(const juce::int64* deviceID);
    bool xallProxiesOnline() const;
    /** Stores a proxy's or the module's value for a band; true when it changed. */
    bool xstoreValue(int type, int kind, int band, juce::var value);
    void xtellGraphListeners(OrvaneControlGraphType type);

    unsigned char m_bandCounts[C_numOfTypes] {};
    std::unique_ptr<BandValues> m_values;
    std::vector<std::unique_ptr<XDSPOrvaneParameterID>> m_expanded[C_numOfTypes][C_numOfKinds];
    std::set<int32_t> m_expandedKeys[C_numOfTypes];
    const XDSPParameterDefinition* m_definitions[C_numOfTypes][C_numOfKinds] {};
    std::vector<XDSPProxy*> m_proxies[C_numOfTypes][C_numOfKinds];
    juce::ListenerList<XControlGraphComponentListener> m_graphListeners;
};
