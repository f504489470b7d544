#pragma once
// Identity of a parameter of a DSP module or control-logic module on one of the system's own
// devices (XML element DSP_CONTROL).
//
// On current-family devices (DSP type 1) the parameter is addressed by its protocol target
// string, the key under which the daemon's data model keeps the value and the target of the
// Dravik read, write, subscribe and update messages:
//
//   tag name "/" modulePermID "/" moduleType "/" channel "/" aux "/" param
//
// with the tag "/DSP/" (DSP parameter), "/CTL/" (control-logic parameter) or "/D_B/" (byte
// data), the module definition name unchanged and the numbers in unsigned decimal, e.g.
// "/DSP/DVKSYS10/3/1/0/0/9". The string follows the fields lazily: setters leave it stale
// until XupdateOrvaneControlString, a proxy-key generation or the XML reader runs.
//
// The proxy key is the 64-bit string hash of the target string (juce::String::hashCode64,
// the hash the Dravik codec hands out for a received target) for every DSP type but 0; for
// the older family (type 0) it is the 32-bit hash of name and module perm ID in the upper
// word plus the sign-extended parameter key.
#include "parameter/OrvaneParameterTypes.h"
#include "parameter/XDSPParameterID.h"

class XDSPOrvaneParameterID : public XDSPParameterID, public XDSPOrvaneParameterIDConstants
{
public:
    XDSPOrvaneParameterID() = default;
    XDSPOrvaneParameterID(const XDSPOrvaneParameterID&) = default;
    XDSPOrvaneParameterID& operator=(const XDSPOrvaneParameterID&) = default;
    ~XDSPOrvaneParameterID() override = default;

    // ---- XML ------------------------------------------------------------------------------

    /** DESC_NAME, DSP_TYPE and DVK_PROC_T (missing: 0), the module and parameter descriptions,
        then the target string is brought up to date. False only for a null element. */
    bool XloadDSPParamXMLAttribute(const juce::XmlElement* element) override;
    /** The whole DSP_CONTROL element. */
    bool XupdateDSPParamXML(juce::FileOutputStream* stream) override;
    /** DVK_PROC_T when not 0, DSP_TYPE always, then the module and parameter description
        attributes. */
    bool XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream) override;

    // ---- Behaviour on the network -----------------------------------------------------------

    /** Module type 1 pushes its values. */
    bool XisPeriodicBroadcastFromNetwork() const override;
    bool XneedPeriodicQueryFromNetwork() const override;
    /** Current-family parameters of module type 1 or 9: the proxies subscribe to their
        pushed updates. */
    bool XsupportUpdateSubscription() const;

    // ---- Comparisons (false for null and for identities of another kind) --------------------

    /** Equal DSP and process type, the same module (non-empty equal names, device, perm ID)
        and the same parameter. */
    bool XisTheSame(const XDSPParameterID* other) const override;
    bool XisSimilarModuleType(const XDSPParameterID* other) const override;
    bool XisTheSameDevice(const XDSPParameterID* other) const override;
    bool XisTheSameModulePermID(const XDSPParameterID* other) const override;
    /** Equal module type and parameter number in modules of the same definition. */
    bool XisSimilarModuleParamType(const XDSPParameterID* other) const override;
    bool XisTheSameChannel(const XDSPParameterID* other) const override;
    bool XisTheSameAux(const XDSPParameterID* other) const override;
    bool XisTheSameParamID(const XDSPParameterID* other) const override;

    /** The display name; from an identity of this kind also every field and the target
        string as built. Never the proxy key: the owner regenerates it. */
    void XcopyFromIDObject(const XDSPParameterID* source) override;

    // ---- Coordinates ----------------------------------------------------------------------
    // The setters only store: neither the target string nor the keys follow until they are
    // brought up to date.

    juce::uint64 XgetDevicePhysicalID() const override { return m_module.XgetDevicePhysicalID(); }
    unsigned short XgetDeviceProjectPermID() const override { return m_module.XgetDeviceProjectPermID(); }
    unsigned short XgetModulePermID() const override { return m_module.XgetModulePermID(); }
    juce::String XgetModuleDefinitionName() const override { return m_module.XgetModuleDefinitionName(); }
    unsigned char XgetDSPModType() const override { return m_parameter.XgetDSPModType(); }
    unsigned char XgetDSPChannelID() const override { return m_parameter.XgetDSPChannelID(); }
    unsigned char XgetDSPAuxID() const override { return m_parameter.XgetDSPAuxID(); }
    unsigned char XgetDSPParamID() const override { return m_parameter.XgetDSPParamID(); }

    void XsetDevicePhysicalID(juce::uint64 id) override { m_module.XsetDevicePhysicalID(id); }
    void XsetDeviceProjectPermID(unsigned short id) override { m_module.XsetDeviceProjectPermID(id); }
    void XsetModulePermID(unsigned short id) override { m_module.XsetModulePermID(id); }
    void XsetModuleDefinitionName(const juce::String& name) override { m_module.XsetModuleDefinitionName(name); }
    /** At most the 8 bytes of a netlist field (see XDSPModuleDescription). */
    void XsetModuleDefinitionName(const char* name) override { m_module.XsetModuleDefinitionName(name); }
    void XsetDSPModType(unsigned char value) override { m_parameter.XsetDSPModType(value); }
    void XsetDSPChannelID(unsigned char value) override { m_parameter.XsetDSPChannelID(value); }
    void XsetDSPAuxID(unsigned char value) override { m_parameter.XsetDSPAuxID(value); }
    void XsetDSPParamID(unsigned char value) override { m_parameter.XsetDSPParamID(value); }

    OrvaneDSPType XgetDSPDeviceType() const { return m_dspType; }
    /** Stores the type (a change marks the target string for rebuilding), then regenerates
        the proxy key. */
    void XsetDSPDeviceType(OrvaneDSPType type);
    XDravikProcessType XgetDravikProcessorType() const { return m_processType; }
    /** As XsetDSPDeviceType, for the process type. */
    void XsetDravikProcessorType(XDravikProcessType type);

    // ---- Keys -----------------------------------------------------------------------------

    /** The stored proxy key, generated first while it is -1. */
    juce::int64 XgenerateProxyKey() override;
    juce::int64 XregenerateProxyKey() override;
    int32_t XgenerateParamKey() override { return m_parameter.XgenerateParamKey(); }
    int32_t XregenerateParamKey() override { return m_parameter.XregenerateParamKey(); }

    // ---- Target strings -------------------------------------------------------------------

    /** A target string from its fields, without an identity. Process types other than 1 and
        2 take the "/DSP/" tag. */
    static juce::String XgenerateProtocolTargetString(XDravikProcessType processType, const juce::String& moduleName,
                                                      unsigned short modulePermID, unsigned char moduleType,
                                                      unsigned char channel, unsigned char aux, unsigned char param);

    /** The stored target string, as last built (not rebuilt on reading). */
    const juce::String& XgetProtocolTargetString() const { return m_protocolTargetString; }

    /** For DSP type 1 only: rebuilds the target string when it is marked for rebuilding or
        when a field it is built from has changed since. Other types keep what they hold. */
    void XupdateOrvaneControlString();

    /** Reads a target string into a DSP-type-1 identity: process type from the tag, then the
        module name (the text up to the next "/", possibly empty), module perm ID, module type,
        channel and aux (each up to the next "/") and the param (the rest). Numbers are the
        leading decimal integer of their field as juce::String::getIntValue reads it (blanks
        skipped, an optional sign, digits; none reads 0). The stored target becomes the
        canonical form of what was read; the proxy key is left for the owner to regenerate.
        False, with the identity unchanged, for any other DSP type, an unknown tag, a missing
        "/" after the name, perm ID, type, channel or aux, nothing after the fifth "/", or a
        number that does not fit its field (a perm ID above 65535, a byte above 255, a
        negative number): cut to the field's width it would name another parameter. */
    bool XdecodeParameterFromControlString(const juce::String& target);
    /** The same for target bytes as a frame carries them (UTF-8, not terminated). A NUL
        inside the bytes, or bytes that are not valid UTF-8, make them no target. */
    bool XdecodeParameterFromControlString(const char* target, uint32_t length);

    /** Logs the identity's fields on one line at level ERROR, for field debugging. */
    void XdumpParameterID() const;

private:
    /** The proxy key from the current fields; regenerate recomputes the parameter key too. */
    juce::int64 xcomputeProxyKey(bool recomputeParamKey);

    XDSPModuleDescription m_module;
    XDSPParameterDescription m_parameter;
    OrvaneDSPType m_dspType = OrvaneDSPType_Pellanor;
    XDravikProcessType m_processType = DravikProcessType_DSP;
    juce::String m_protocolTargetString;
    bool m_rebuildTargetString = true;

    // The fields the target string was last built from. The process type is among them so
    // that an identity reloaded with another process type does not keep the old tag.
    XDravikProcessType m_builtProcessType = DravikProcessType_DSP;
    juce::String m_builtModuleName;
    unsigned short m_builtModulePermID = 0;
    unsigned char m_builtModuleType = 0;
    unsigned char m_builtChannelID = 0;
    unsigned char m_builtAuxID = 0;
    unsigned char m_builtParamID = 0;
};
