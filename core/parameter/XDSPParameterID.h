#pragma once
// Identity of one controllable parameter of a device, and the two value classes that the
// DSP-module kinds embed.
//
// XDSPParameterID is the common base of every kind (own DSP and control modules, Cantorelle
// DSPs, described protocols, raw third-party commands). It answers every virtual operation
// with a neutral value so that a kind overrides only what concerns it, and holds what all
// kinds share: a free display name and the 64-bit proxy key.
//
// The proxy key names a parameter within one device: (device physical ID, proxy key) is
// unique among the parameters the proxies mirror. -1 means "not generated yet"; the key is an
// in-memory key only, never written or sent, and XcopyFromIDObject does not take it over.
//
// Identities are plain values without locks; whoever shares one serialises access.
#include "identity/XIdentityTables.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** Which module on which device: the device's physical (MAC-based) ID, its permanent ID in
    the project, the module's permanent ID in the device's schematic and the name of the
    module's definition. */
class XDSPModuleDescription
{
public:
    /** Longest module name a netlist field holds. */
    static constexpr int C_moduleNameFieldSize = 8;

    bool XloadDSPModuleDescriptionXML(const juce::XmlElement* element);
    /** Reads the current attributes (MN, MID, DEVICE_PHYSICAL_ID, DEVICE_PERM_ID) or, when the
        element carries a non-empty MOD_DEF_NAME, the legacy ones (MOD_DEF_NAME, MOD_ID,
        DEV_ID; no physical ID). Missing numbers read as 0. Always true (false only for a null
        element). */
    bool XloadDSPModuleDescriptionXMLAttribute(const juce::XmlElement* element);
    /** The attributes and ">"; false at the first failed write. */
    bool XupdateDSPModuleDescriptionXML(juce::FileOutputStream* stream) const;
    /** MN always; MID, DEVICE_PHYSICAL_ID and DEVICE_PERM_ID only when not 0. */
    bool XupdateDSPModuleDescriptionXMLAttribute(juce::FileOutputStream* stream) const;

    /** Both names non-empty and equal (case-sensitive). */
    bool XisSimilarModuleType(const XDSPModuleDescription* other) const;
    /** Equal device physical ID and device project perm ID. */
    bool XisTheSameDevice(const XDSPModuleDescription* other) const;
    bool XisTheSameModulePermID(const XDSPModuleDescription* other) const;
    bool XisTheSame(const XDSPModuleDescription* other) const;
    /** Copies all four fields; a null source is ignored. */
    void XcopyFromIDObject(const XDSPModuleDescription* source);

    juce::uint64 XgetDevicePhysicalID() const { return m_devicePhysicalID; }
    unsigned short XgetDeviceProjectPermID() const { return m_deviceProjectPermID; }
    unsigned short XgetModulePermID() const { return m_modulePermID; }
    const juce::String& XgetModuleDefinitionName() const { return m_moduleDefinitionName; }

    void XsetDevicePhysicalID(juce::uint64 id) { m_devicePhysicalID = id; }
    void XsetDeviceProjectPermID(unsigned short id) { m_deviceProjectPermID = id; }
    void XsetModulePermID(unsigned short id) { m_modulePermID = id; }
    void XsetModuleDefinitionName(const juce::String& name) { m_moduleDefinitionName = name; }
    /** Takes a name from a netlist field: the bytes up to the first 0x00 or 0xFF, at most
        C_moduleNameFieldSize of them. Never reads past that many bytes, since a full field
        has no terminator. A null pointer, or bytes that are not valid UTF-8, store the empty
        name. */
    void XsetModuleDefinitionName(const char* name);

private:
    juce::uint64 m_devicePhysicalID = 0;
    unsigned short m_deviceProjectPermID = 0;
    unsigned short m_modulePermID = 0;
    juce::String m_moduleDefinitionName;
};

/** Which parameter of a module: module type, channel, aux and parameter number, and the
    32-bit parameter key packed from them (type in bits 31-24, channel 23-16, aux 15-8,
    parameter 7-0; types of 128 and above give a negative key). */
class XDSPParameterDescription
{
public:
    /** Reads MT, C, A, P, or the legacy MOD_TYPE, CHNL_ID, AUX_ID, PARAM_ID when the element
        carries a non-empty MOD_DEF_NAME; missing ones read as 0, each cut to 8 bits. The
        cached key is left alone. False only for a null element. */
    bool XloadDSPParamDescriptionXMLAttribute(const juce::XmlElement* element);
    /** MT, C, A and P, always, in that order; false at the first failed write. */
    bool XupdateDSPParamDescriptionXMLAttribute(juce::FileOutputStream* stream) const;

    /** Module types 1 and 9 push their values without being asked. */
    bool XisPeriodicBroadcastFromNetwork() const;
    /** Equal module type and equal parameter number. */
    bool XisSimilarModuleParamType(const XDSPParameterDescription* other) const;
    bool XisTheSameChannel(const XDSPParameterDescription* other) const;
    bool XisTheSameAux(const XDSPParameterDescription* other) const;
    bool XisTheSameParamID(const XDSPParameterDescription* other) const;
    bool XisTheSame(const XDSPParameterDescription* other) const;
    /** Copies the four numbers, not the cached key; a null source is ignored. */
    void XcopyFromIDObject(const XDSPParameterDescription* source);

    unsigned char XgetDSPModType() const { return m_moduleType; }
    unsigned char XgetDSPChannelID() const { return m_channelID; }
    unsigned char XgetDSPAuxID() const { return m_auxID; }
    unsigned char XgetDSPParamID() const { return m_paramID; }

    // The setters leave the cached key as it is: owners regenerate it after a change.
    void XsetDSPModType(unsigned char value) { m_moduleType = value; }
    void XsetDSPChannelID(unsigned char value) { m_channelID = value; }
    void XsetDSPAuxID(unsigned char value) { m_auxID = value; }
    void XsetDSPParamID(unsigned char value) { m_paramID = value; }

    /** The cached key, computed first while the cache holds -1. The parameter whose four
        numbers are all 255 has the key -1 and is computed on every call, with that result. */
    int32_t XgenerateParamKey();
    /** Computes, caches and returns the key. */
    int32_t XregenerateParamKey();
    /** Sets the four numbers from a key; the cached key is left alone. */
    void XdecodeKeyValueToObject(int32_t key);

    /** The key of four numbers, without an object. */
    static int32_t XcomputeParamKey(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                    unsigned char param);

private:
    unsigned char m_moduleType = 0;
    unsigned char m_channelID = 0;
    unsigned char m_auxID = 0;
    unsigned char m_paramID = 0;
    int32_t m_paramKey = -1;
};

/** Base of every parameter identity. A kind writes one XML element named after itself: "\n<",
    its tag, XupdateDSPParamXML of this base (the kind's attributes, DESC_NAME when the name is
    not empty, ">"), then "\n</", its tag and ">". */
class XDSPParameterID : public XDSPParameterIDConstants
{
public:
    virtual ~XDSPParameterID() = default;

    /** Reads the element through XloadDSPParamXMLAttribute. */
    virtual bool XloadDSPParamXML(const juce::XmlElement* element);
    /** Reads DESC_NAME (missing: empty). Each kind's reader calls this one first. False only
        for a null element. */
    virtual bool XloadDSPParamXMLAttribute(const juce::XmlElement* element);
    /** The kind's attributes, the escaped DESC_NAME when the name is not empty, then ">";
        false at the first failed write. */
    virtual bool XupdateDSPParamXML(juce::FileOutputStream* stream);
    /** The kind's own attributes; the base has none. */
    virtual bool XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream);

    virtual bool XisPeriodicBroadcastFromNetwork() const { return false; }
    virtual bool XneedPeriodicQueryFromNetwork() const { return true; }

    // Comparisons: the base knows no coordinates, so it never claims a match. A kind answers
    // false for a null identity or one of another kind.
    virtual bool XisTheSame(const XDSPParameterID*) const { return false; }
    virtual bool XisSimilarModuleType(const XDSPParameterID*) const { return false; }
    virtual bool XisTheSameDevice(const XDSPParameterID*) const { return false; }
    virtual bool XisTheSameModulePermID(const XDSPParameterID*) const { return false; }
    virtual bool XisSimilarModuleParamType(const XDSPParameterID*) const { return false; }
    virtual bool XisTheSameChannel(const XDSPParameterID*) const { return false; }
    virtual bool XisTheSameAux(const XDSPParameterID*) const { return false; }
    virtual bool XisTheSameParamID(const XDSPParameterID*) const { return false; }

    /** Copies the display name (a kind adds its own fields); never the proxy key. A null
        source is ignored. */
    virtual void XcopyFromIDObject(const XDSPParameterID* source);

    virtual juce::uint64 XgetDevicePhysicalID() const { return 0; }
    virtual unsigned short XgetDeviceProjectPermID() const { return 0; }
    virtual unsigned short XgetModulePermID() const { return 0; }
    virtual juce::String XgetModuleDefinitionName() const { return {}; }
    virtual unsigned char XgetDSPModType() const { return 0; }
    virtual unsigned char XgetDSPChannelID() const { return 0; }
    virtual unsigned char XgetDSPAuxID() const { return 0; }
    virtual unsigned char XgetDSPParamID() const { return 0; }

    virtual void XsetDevicePhysicalID(juce::uint64) {}
    virtual void XsetDeviceProjectPermID(unsigned short) {}
    virtual void XsetModulePermID(unsigned short) {}
    virtual void XsetModuleDefinitionName(const juce::String&) {}
    virtual void XsetModuleDefinitionName(const char*) {}
    virtual void XsetDSPModType(unsigned char) {}
    virtual void XsetDSPChannelID(unsigned char) {}
    virtual void XsetDSPAuxID(unsigned char) {}
    virtual void XsetDSPParamID(unsigned char) {}

    /** The proxy key, generated first while it is -1 (the base only answers what it holds). */
    virtual juce::int64 XgenerateProxyKey() { return m_proxyKey; }
    virtual int32_t XgenerateParamKey() { return 0; }
    /** Generates the proxy key anew from the kind's fields. */
    virtual juce::int64 XregenerateProxyKey() { return m_proxyKey; }
    virtual int32_t XregenerateParamKey() { return 0; }

    const juce::String& XgetParameterDescriptionName() const { return m_parameterDescriptionName; }
    void XsetParameterDescriptionName(const juce::String& name) { m_parameterDescriptionName = name; }

protected:
    XDSPParameterID() = default;
    XDSPParameterID(const XDSPParameterID&) = default;
    XDSPParameterID& operator=(const XDSPParameterID&) = default;

    /** Writes the element frame around XupdateDSPParamXML: "\n<" tag ... "\n</" tag ">". */
    bool xwriteElement(juce::FileOutputStream* stream, const char* tag);

    juce::int64 m_proxyKey = -1;

private:
    juce::String m_parameterDescriptionName;
};
