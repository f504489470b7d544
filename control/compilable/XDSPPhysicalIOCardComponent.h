#pragma once
// The card modules of a DSP schematic: one per IO card fitted in a slot of the device (analog,
// AES/EBU or USB audio, GPIO logic and voltage, relay, serial, Dante, the device's network
// logic and voltage IO, and the action-trigger module). Its points are the card's channels.
//
// The schematic tells a card its slot and channel count (which lays its points out again when
// the count changes), its order among the cards of its kind, the first IO buffer of its kind's
// range and the schematic's hardware, system and CPU modules. A card then names the fixed
// buffer of each of its points (the compile takes the hardware buffers from it), names itself
// from its kind and slot, resets in the system modules the values that presets do not cover
// when it leaves its slot, and hands labels typed on its points to the device.
//
// Saved: slot, channel count, user name and type order. The rest comes from the schematic each
// time it is loaded.
#include "compilable/XDSPCompilableComponent.h"
#include "model/XComponentEditingAttributes.h"

#include <initializer_list>

class XDSPPhysicalIOCardComponent : public XDSPModuleComponent
{
public:
    static const juce::String C_slotNumberTag;    // " Slot=\""
    static const juce::String C_pointsPerCardTag; // " PointsPerCard=\""
    static const juce::String C_typeOrderTag;     // " TypeOrder=\""
    static const juce::String C_nameOverrideTag;  // " NameOverride=\""

    ~XDSPPhysicalIOCardComponent() override = default;

    /** The module's initialisation, then the input flag from the object ID. */
    void XobjectInitialize() override;
    /** The module's clone, then the card's fields; the clone has no system modules. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The module's attributes, then Slot, PointsPerCard, NameOverride and TypeOrder. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XallowDelete() override { return false; }
    bool XallowCopy() override { return false; }
    /** A Dante card's inputs name Dante output channels: present and unique among its audio
        inputs. Then the connectivity check. */
    bool XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* point, XComponent* origin,
                                                     juce::String& label, juce::String& reason) override;
    /** Hands the label to the device's point of the card's kind at the card's position; true. */
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* point, XComponent* origin,
                                                                juce::String& label) override;
    /** (slot - 1) x channels per card. */
    int XgetModuleChannelOffset() override;

    /** Stores the slot; a new channel count becomes the module's input group count and lays
        the points out again. A count the module refuses (logged) leaves the card's count and
        points as they were. The kinds then name the module. */
    virtual void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard);
    /** Resets, in the system modules, the values presets do not cover for the card's channels
        (the kinds that have such values). */
    virtual void XresetSystemModuleParameters() {}
    /** The fixed IO buffer of the point (each kind has its own); 0xFFFF, logged, here. */
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;

    /** The IDs of the cards that bring signals in. */
    static bool XisObjectAnInputCard(OrvaneObjectID id);
    bool XisInputCard() const { return m_inputCard; }
    int XgetIOType() const { return m_ioType; }
    /** 1 source, 0 sink, 99 without a DSP module definition. */
    int XgetIOBehaviour() const;
    unsigned int XgetCardSlotNumber() const { return m_slot; }
    unsigned int XgetNumberOfPointsPerCard() const { return m_pointsPerCard; }
    void XsetInOutIOBufferOffset(unsigned short offset) { m_bufferOffset = offset; }
    unsigned short XgetInOutIOBufferOffset() const { return m_bufferOffset; }
    void XsetCardOrderNumberOfThisType(unsigned int order) { m_typeOrder = order; }
    unsigned int XgetCardOrderNumberOfThisType() const { return m_typeOrder; }
    const juce::String& XgetCardTypeName() const { return m_cardTypeName; }
    const juce::String& XgetCardNameOverride() const { return m_nameOverride; }
    void XsetInputPointLabel(int index, const juce::String& label);
    void XsetOutputPointLabel(int index, const juce::String& label);
    void XsetSystemModules(XDSPCompilableComponent* hardware, XDSPCompilableComponent* system, XDSPCompilableComponent* cpu);
    void XgetSystemModules(XDSPCompilableComponent*& hardware, XDSPCompilableComponent*& system,
                           XDSPCompilableComponent*& cpu) const;

protected:
    explicit XDSPPhysicalIOCardComponent(int ioType) : m_ioType(ioType) {}

    /** The card type name by the input flag. */
    void xsetCardTypeName(const juce::String& input, const juce::String& output);
    void xsetCardTypeName(const juce::String& name) { m_cardTypeName = name; }
    /** Offset + (slot - 1) x step + point, in 16 bits. */
    unsigned short xslotBuffer(unsigned int step, int pointIndex) const;
    /** Offset + point, in 16 bits. */
    unsigned short xfixedBuffer(int pointIndex) const;
    /** Resets the card's channels (the values presets do not cover), channel by channel on
        each module given that is there, in the order given. */
    void xresetCardChannels(std::initializer_list<XDSPCompilableComponent*> modules) const;
    XDSPCompilableComponent* xhardwareModule() const { return m_hardware; }
    XDSPCompilableComponent* xsystemModule() const { return m_system; }
    XDSPCompilableComponent* xcpuModule() const { return m_cpu; }

private:
    const int m_ioType;
    unsigned int m_slot = 0;
    unsigned short m_bufferOffset = 0;
    unsigned int m_typeOrder = 0;
    unsigned int m_pointsPerCard = 0;
    juce::String m_cardTypeName;
    juce::String m_nameOverride;
    bool m_inputCard = false;
    XDSPCompilableComponent* m_hardware = nullptr;
    XDSPCompilableComponent* m_system = nullptr;
    XDSPCompilableComponent* m_cpu = nullptr;
};

/** Analog, AES/EBU or USB audio, by the definition: 65527/65526 analog, 65515/65514 AES/EBU,
    65513/65512 USB. */
class XDSPAudioPhysicalIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPAudioPhysicalIOCardComponent() : XDSPPhysicalIOCardComponent(4) {}
    ~XDSPAudioPhysicalIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    /** An input card: its channels on the hardware and then the system module. */
    void XresetSystemModuleParameters() override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
    /** 0 analog, 1 AES/EBU, 2 USB. */
    int XgetAudioCardType() const { return m_audioCardType; }

private:
    int m_audioCardType = 0;
};

class XDSPControlPhysicalIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPControlPhysicalIOCardComponent() : XDSPPhysicalIOCardComponent(8) {}
    ~XDSPControlPhysicalIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
};

class XDSPLogicPhysicalIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPLogicPhysicalIOCardComponent() : XDSPPhysicalIOCardComponent(5) {}
    ~XDSPLogicPhysicalIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    /** An output card: its channels on the hardware module. */
    void XresetSystemModuleParameters() override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
};

/** Four buffers per slot whatever its channel count. */
class XDSPRelayPhysicalOutputCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPRelayPhysicalOutputCardComponent() : XDSPPhysicalIOCardComponent(5) {}
    ~XDSPRelayPhysicalOutputCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
};

/** Four buffers per slot whatever its channel count; its channel offset is its slot - 1. */
class XDSPSerialPhysicalIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPSerialPhysicalIOCardComponent() : XDSPPhysicalIOCardComponent(7) {}
    ~XDSPSerialPhysicalIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
    int XgetModuleChannelOffset() override;
};

/** The cards below ignore their slot: point p has buffer offset + p and channel offset 0. */
class XDSPNetworkPhysicalIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPNetworkPhysicalIOCardComponent() : XDSPPhysicalIOCardComponent(2) {}
    ~XDSPNetworkPhysicalIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
    int XgetModuleChannelOffset() override { return 0; }
};

class XDSPNetworkLogicPhysicalIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPNetworkLogicPhysicalIOCardComponent() : XDSPPhysicalIOCardComponent(3) {}
    ~XDSPNetworkLogicPhysicalIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
    int XgetModuleChannelOffset() override { return 0; }
};

class XDSPNetworkControlPhysicalIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    XDSPNetworkControlPhysicalIOCardComponent() : XDSPPhysicalIOCardComponent(7) {}
    ~XDSPNetworkControlPhysicalIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
    int XgetModuleChannelOffset() override { return 0; }
};

/** The action-trigger module: its channels are the CPU module's 64 trigger channels. */
class XDSPTriggerActionIOCardComponent : public XDSPPhysicalIOCardComponent
{
public:
    static constexpr int C_triggerChannels = 64;

    XDSPTriggerActionIOCardComponent() : XDSPPhysicalIOCardComponent(5) {}
    ~XDSPTriggerActionIOCardComponent() override = default;
    void XobjectInitialize() override;
    void XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard) override;
    /** An output card with a CPU module: channels 0 to 63 on the CPU module. */
    void XresetSystemModuleParameters() override;
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override;
    int XgetModuleChannelOffset() override { return 0; }
    /** The layout; then the CPU module's channels beyond the new channel count are reset. */
    bool XreConstructIOPointsFromDefinition() override;
    /** Trigger channels carry no names: nothing is checked or handed over. */
    bool XtriggerConnectivityComponentCheckLabelName(bool, XComponent*, XComponent*, juce::String&, juce::String&) override
    {
        return true;
    }
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent*, XComponent*, juce::String&) override
    {
        return true;
    }
};
