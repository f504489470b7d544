#pragma once
// Identity of one control of a DSP of the HTTP/JSON family (XML element CANTORELLE_CONTROL).
// Such a device lists its module controls; each is addressed by module instance, module name,
// control handle and offset, and the identity builds from them the path of its read and write
// requests:
//
//   "/dspcName/" instance "/" module name "/" handle "/" offset "/1"
//
// e.g. "/dspcName/0/Gain1/gain/2/1"; the texts go in unchanged. The setters rebuild the path
// at once; an identity read from XML keeps an empty path until a setter,
// XupdateCantorelleControlString or a proxy-key operation rebuilds it.
//
// Keys: the proxy key is the 64-bit hash of the path (juce::String::hashCode64, h = h * 101 +
// code point), the parameter key its 32-bit hash (juce::String::hashCode, h = h * 31 + code
// point) taken from the path as it stands, without rebuilding it. The instance is part of the
// path but not of XisTheSame: one control seen through two instances is the same control.
#include "parameter/XDSPParameterID.h"

class XDSPCantorelleParameterID : public XDSPParameterID, public XDSPCantorelleParameterIDConstants
{
public:
    XDSPCantorelleParameterID() = default;
    XDSPCantorelleParameterID(const XDSPCantorelleParameterID&) = default;
    XDSPCantorelleParameterID& operator=(const XDSPCantorelleParameterID&) = default;
    ~XDSPCantorelleParameterID() override = default;

    /** DESC_NAME, INST and OFFSET (missing: 0), MOD and HANDLE (missing: empty), then the
        module description. The path is not rebuilt. False only for a null element. */
    bool XloadDSPParamXMLAttribute(const juce::XmlElement* element) override;
    /** The whole CANTORELLE_CONTROL element. */
    bool XupdateDSPParamXML(juce::FileOutputStream* stream) override;
    /** INST, MOD, HANDLE and OFFSET each only when not 0 or empty (texts escaped for XML),
        then the module description; false at the first failed write. */
    bool XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream) override;

    /** Same module name, handle, offset and module description; false for another kind. */
    bool XisTheSame(const XDSPParameterID* other) const override;
    bool XisTheSameDevice(const XDSPParameterID* other) const override;
    /** The display name; from an identity of this kind also module name, handle, offset,
        path and module description (not the instance, never the proxy key). */
    void XcopyFromIDObject(const XDSPParameterID* source) override;

    juce::uint64 XgetDevicePhysicalID() const override { return m_module.XgetDevicePhysicalID(); }
    unsigned short XgetDeviceProjectPermID() const override { return m_module.XgetDeviceProjectPermID(); }
    juce::String XgetModuleDefinitionName() const override { return m_module.XgetModuleDefinitionName(); }
    void XsetDevicePhysicalID(juce::uint64 id) override { m_module.XsetDevicePhysicalID(id); }
    void XsetDeviceProjectPermID(unsigned short id) override { m_module.XsetDeviceProjectPermID(id); }

    /** While the key is -1: rebuilds the path and stores its 64-bit hash. The stored key. */
    juce::int64 XgenerateProxyKey() override;
    /** Rebuilds the path and stores its 64-bit hash. */
    juce::int64 XregenerateProxyKey() override;
    int32_t XgenerateParamKey() override;
    int32_t XregenerateParamKey() override;

    /** The request path of the four values, without an identity. */
    static juce::String XgenerateProtocolTargetString(int instance, const juce::String& moduleName,
                                                      const juce::String& handle, int offset);
    void XupdateCantorelleControlString();
    const juce::String& XgetProtocolTargetString() const { return m_targetString; }

    int XgetAWInstance() const { return m_instance; }
    const juce::String& XgetAWModuleName() const { return m_moduleName; }
    const juce::String& XgetAWHandle() const { return m_handle; }
    int XgetAWOffset() const { return m_offset; }

    // A changed value rebuilds the path; an equal one changes nothing. The proxy key is left
    // for the owner to regenerate.
    void XsetAWInstance(int instance);
    void XsetAWModuleName(const juce::String& name);
    void XsetAWHandle(const juce::String& handle);
    void XsetAWOffset(int offset);

    /** The raw value as a decimal number. */
    static juce::String XconvertRawValueToDisplayString(int raw);

private:
    XDSPModuleDescription m_module;
    juce::String m_targetString;
    int m_instance = 0;
    juce::String m_moduleName;
    juce::String m_handle;
    int m_offset = 0;
};
