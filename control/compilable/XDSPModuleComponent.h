#pragma once
// The DSP blocks and DSP card modules of a device's DSP schematic. Every one reads its points
// by the DSP element-name tables; each object ID builds the class of its family (the factory
// rows in XCompilableObjects.cpp).
#include "compilable/XCompilableComponent.h"

class XDSPModuleComponent : public XCompilableComponent
{
public:
    XDSPModuleComponent() = default;
    ~XDSPModuleComponent() override = default;

    /** The compilable initialisation, then the DSP element-name tables (length 9). */
    void XobjectInitialize() override;

    // Audio points take buffers of the audio allocator, logic and control points of the logic
    // allocator; a released buffer goes back to its allocator for later hop levels.
    unsigned short XgetNextIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    void XreleaseIOBuffer(int ioType, unsigned short buffer) override;
    unsigned short XgetEmptyInputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    unsigned short XgetEmptyOutputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    /** Binary values are reached through "/D_B/" targets, the others through "/DSP/". */
    XDravikProcessType XdetermineDravikProcessType(OrvaneValueDataType type) const override;

private:
    unsigned short xbuffer(int ioType, XBufferKind kind, unsigned short& highestAudio, unsigned short& highestLogic);
};

/** A processing block of the DSP library (and the two blocks that count as card modules). */
class XDSPCompilableComponent : public XDSPModuleComponent {};
/** The block that turns a trigger into actions. */
class XDSPActionTriggerCompilableComponent : public XDSPModuleComponent {};
class XDSPAudioIOModuleComponent : public XDSPModuleComponent {};
class XDSPNetworkIOModuleComponent : public XDSPModuleComponent {};
class XDSPLogicIOModuleComponent : public XDSPModuleComponent {};
class XDSPControlIOModuleComponent : public XDSPModuleComponent {};
/** A block whose processing is described by its definition. */
class XAWDSPModuleComponent : public XDSPModuleComponent {};
/** The feedback block, the one way a DSP schematic may close a loop. */
class XDSPFeedbackModuleComponent : public XDSPModuleComponent {};

// The modules that stand for the cards of a device in its DSP schematic.
class XDSPRelayPhysicalOutputCardComponent : public XDSPModuleComponent {};
class XDSPSerialPhysicalIOCardComponent : public XDSPModuleComponent {};
class XDSPNetworkControlPhysicalIOCardComponent : public XDSPModuleComponent {};
class XDSPNetworkLogicPhysicalIOCardComponent : public XDSPModuleComponent {};
class XDSPAudioPhysicalIOCardComponent : public XDSPModuleComponent {};
class XDSPTriggerActionIOCardComponent : public XDSPModuleComponent {};
class XDSPControlPhysicalIOCardComponent : public XDSPModuleComponent {};
class XDSPLogicPhysicalIOCardComponent : public XDSPModuleComponent {};
class XDSPNetworkPhysicalIOCardComponent : public XDSPModuleComponent {};
