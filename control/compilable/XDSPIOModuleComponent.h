#pragma once
// The IO modules of a DSP schematic: the blocks that stand for the device's own inputs or
// outputs of one kind (audio, logic, control or Dante). A source module brings the device's
// physical inputs in through its outputs, a sink takes signals out to the device's physical
// outputs through its inputs (the definition says which). The schematic tells each module how
// many physical inputs and outputs the device has for its kind (kept only while the schematic
// lives, never written) and labels its points from the device; a label typed on a point goes
// back to the device's point of that kind and index.
//
// IO modules cannot be deleted or copied: the device's IO is there whatever the design.
#include "compilable/XDSPCompilableComponent.h"
#include "model/XComponentEditingAttributes.h"

class XDSPIOModuleComponent : public XDSPCompilableComponent
{
public:
    ~XDSPIOModuleComponent() override = default;

    /** No physical IO, then the processing block's initialisation. */
    void XobjectInitialize() override;
    /** The block's clone, then both physical counts. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The block's properties; on the older platform without the two group-count choices. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XallowDelete() override { return false; }
    bool XallowCopy() override { return false; }
    /** A Dante module's inputs name Dante output channels: present and unique among the audio
        inputs. Then the connectivity check. */
    bool XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* point, XComponent* origin,
                                                     juce::String& label, juce::String& reason) override;
    /** Hands the label to the device (unless the module is wired to card points); true. */
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* point, XComponent* origin,
                                                                juce::String& label) override;
    int XgetPhysicalInputConnection() override { return m_physicalInputs; }
    int XgetPhysicalOutputConnection() override { return m_physicalOutputs; }

    int XgetIOType() const { return m_ioType; }
    /** 1 source, 0 sink, 99 without a DSP module definition. */
    int XgetIOBehaviour() const;
    void XgetNumberOfPhysicalIO(int& inputs, int& outputs) const;
    int XgetNumberOfPhysicalInput() const { return m_physicalInputs; }
    int XgetNumberOfPhysicalOutput() const { return m_physicalOutputs; }
    /** Store the counts and send the change message. */
    void XsetNumberOfPhysicalIO(int inputs, int outputs);
    void XsetNumberOfPhysicalInput(int inputs);
    void XsetNumberOfPhysicalOutput(int outputs);
    /** Label the point at the index of that side; nothing when there is none. */
    void XsetInputPointLabel(int index, const juce::String& label);
    void XsetOutputPointLabel(int index, const juce::String& label);

protected:
    explicit XDSPIOModuleComponent(int ioType) : m_ioType(ioType) {}

private:
    const int m_ioType;
    int m_physicalInputs = 0;
    int m_physicalOutputs = 0;
};

class XDSPAudioIOModuleComponent : public XDSPIOModuleComponent
{
public:
    XDSPAudioIOModuleComponent() : XDSPIOModuleComponent(4) {}
    ~XDSPAudioIOModuleComponent() override = default;
};

class XDSPLogicIOModuleComponent : public XDSPIOModuleComponent
{
public:
    XDSPLogicIOModuleComponent() : XDSPIOModuleComponent(5) {}
    ~XDSPLogicIOModuleComponent() override = default;
};

class XDSPControlIOModuleComponent : public XDSPIOModuleComponent
{
public:
    XDSPControlIOModuleComponent() : XDSPIOModuleComponent(8) {}
    ~XDSPControlIOModuleComponent() override = default;
};

class XDSPNetworkIOModuleComponent : public XDSPIOModuleComponent
{
public:
    XDSPNetworkIOModuleComponent() : XDSPIOModuleComponent(2) {}
    ~XDSPNetworkIOModuleComponent() override = default;
};
