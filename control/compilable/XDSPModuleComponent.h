#pragma once
// The DSP blocks and DSP card modules of a device's DSP schematic. Every one reads its points
// by the DSP element-name tables; each object ID builds the class of its family (the factory
// rows in XCompilableObjects.cpp).
#include "compilable/XCompilableComponent.h"
#include "compilable/XDSP3rdPartyControlList.h"

#include "identity/OrvaneDeviceEnums.h"

#include <memory>

class XUniqueName;

/** The base of every block of a DSP schematic: its frequency bands, whether it suits the
    device's processor and sampling rate, its IO buffers while the schematic compiles, its
    third-party control names and the listeners that recompute the schematic's resources. */
class XDSPModuleComponent : public XCompilableComponent
{
public:
    /** The 31 third-octave labels of graphic equalisers, "20" to "20K". */
    static const juce::String C_GEQFrequencyLabelString[31];
    static const juce::String C_numFrequencyTag;  // " NUM_FRQ=\""
    static const juce::String C_invalidModuleTag; // " INVALID=\""

    XDSPModuleComponent() = default;
    ~XDSPModuleComponent() override;

    /** Valid, no bands, no third-party list; the compilable initialisation; the DSP element-name
        tables; allowed in DSP schematics; the first band count of a multi-band definition. */
    void XobjectInitialize() override;
    /** The compilable clone, then validity, bands and a copy of the third-party list. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The compilable load, then the first DSP_3RDPARTY_LIST child. Numbers are read from
        their leading digits (0 without any), as every attribute of a block is. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The compilable attributes, then NUM_FRQ and INVALID ("TRUE" exactly). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** A "COMPONENT" element with the third-party list after the compilable children. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The connectivity properties, then the band and configuration entries of the definition. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** Band counts (12, 168, 180) rebuild the current values and ask for new resources. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** The DSP module definition's name, or empty. */
    juce::String XgetModuleDefinitionName() const override;
    /** Creates the block's DSP editing attributes (object 231002) the first time. */
    XComponentEditingAttributes* XcreateEditingAttributes() override;

    // Audio points take buffers of the audio allocator, logic and control points of the logic
    // allocator; a released buffer goes back to its allocator for later hop levels. Each getter
    // raises the counter of its kind to the buffer it hands out, 0xFFFF of an exhausted
    // allocator too.
    unsigned short XgetNextIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    void XreleaseIOBuffer(int ioType, unsigned short buffer) override;
    unsigned short XgetEmptyInputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    unsigned short XgetEmptyOutputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    /** Binary values are reached through "/D_B/" targets, the others through "/DSP/". */
    XDravikProcessType XdetermineDravikProcessType(OrvaneValueDataType type) const override;
    /** Physical connection counts and channel offset of the DSP IO modules; -1, -1 and 0 here. */
    virtual int XgetPhysicalInputConnection() { return -1; }
    virtual int XgetPhysicalOutputConnection() { return -1; }
    virtual int XgetModuleChannelOffset() { return 0; }

    // ---- bands, validity, resources ----
    bool XisValidModule() const { return m_valid; }
    void XsetModuleValid(bool valid) { m_valid = valid; }
    /** Whether the definition supports the processor; false also clears the valid flag. False
        without a DSP module definition (the flag then stays). */
    bool XcheckValidModuleForDeviceProcessor(const juce::String& processor);
    bool XcheckValidModuleForDeviceSamplingRate(OrvaneDSPSamplingRate rate);
    void XaddResourceChangedListener(XModuleComponentListener* listener) { m_resourceListeners.addIfNotAlreadyThere(listener); }
    void XremoveResourceChangedListener(XModuleComponentListener* listener) { m_resourceListeners.removeAllInstancesOf(listener); }
    void xinvokeResourceChangedRequest();
    /** Applies the shared copy buffer when it holds values of this block's kind and shape. */
    bool XapplyParamCopyBuffer();
    static void XcleanupGlobalCopyBuffer();

    // ---- third-party control names (forwarded to the block's list) ----
    bool Xhas3rdPartyConfigDefined() const;
    bool Xhas3rdPartyConfigDefined(int key) const;
    bool Xhas3rdPartyConfigDefined(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param) const;
    bool Xget3rdPartyConfigName(int key, juce::String& name) const;
    bool Xget3rdPartyConfigName(const XDSPParameterDescription* description, juce::String& name) const;
    bool Xget3rdPartyConfigName(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                                juce::String& name) const;
    void Xregenerate3rdPartyControlNameChecker(XUniqueName& names) const;
    void XfillModule3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list, int& sequence,
                                              unsigned short deviceComponentID, const juce::String& deviceName);
    void Xcheck3rdPartyControlConfigCount(unsigned int& count) const;
    /** Creates the list when the block has none; true marks the block modified. */
    bool Xset3rdPartyConfig(int key, const juce::String& name, XUniqueName& names, unsigned int& count);
    bool Xset3rdPartyConfig(unsigned int key, const juce::String& name, XUniqueName& names, unsigned int& count);
    bool Xset3rdPartyConfig(const XDSPParameterDescription* description, const juce::String& name, XUniqueName& names,
                            unsigned int& count);
    bool Xset3rdPartyConfig(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                            const juce::String& name, XUniqueName& names, unsigned int& count);
    /** Key -1 (or a null description, or no parameter at all) removes every config. False
        without a list; true marks the block modified. */
    bool Xremove3rdPartyConfig(int key, XUniqueName& names, unsigned int& count);
    bool Xremove3rdPartyConfig(const XDSPParameterDescription* description, XUniqueName& names, unsigned int& count);
    bool Xremove3rdPartyConfig(unsigned char moduleType, unsigned char channel, unsigned char aux, unsigned char param,
                               XUniqueName& names, unsigned int& count);
    bool Xremove3rdPartyConfig(XUniqueName& names, unsigned int& count);
    void XcleanupUnnecessary3rdPartyConfig() { xclear3rdPartyControlConfig(); }
    XDSP3rdPartyControlList* Xget3rdPartyControlList() const { return m_3rdPartyList.get(); }
    // Requests of panel controls bound to one of the block's parameters, answered by the schematic.
    bool Xcheck3rdPartyConfigNameRequest(juce::String& name);
    int Xcheck3rdPartyConfigCountRequest();
    bool Xset3rdPartyConfigRequest(int key, juce::String& name);
    bool Xremove3rdPartyConfigRequest(int key);

protected:
    /** The block's band count, kept in the compilable component's. */
    void xsetBandCount(int bands) { xsetNumberOfFrequencyBand(bands); }
    XDSP3rdPartyControlList* xcreateEmpty3rdPartyControlConfig();
    void xclear3rdPartyControlConfig();

private:
    unsigned short xbuffer(int ioType, XBufferKind kind, unsigned short& highestAudio, unsigned short& highestLogic,
                           const char* method);
    /** Rebuilds the current values for a new band count and asks for new resources. */
    void xchangeBandCount(int bands);
    /** Marks the block modified (for its parent too) after a change through its list. */
    bool xmodified(bool changed);

    std::unique_ptr<XDSP3rdPartyControlList> m_3rdPartyList;
    bool m_valid = true;
    juce::Array<XModuleComponentListener*> m_resourceListeners;
};
