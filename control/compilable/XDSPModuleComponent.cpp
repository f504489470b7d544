#include "compilable/XDSPModuleComponent.h"

#include "identity/XIOBufferID.h"

void XDSPModuleComponent::XobjectInitialize()
{
    XCompilableComponent::XobjectInitialize();
    xsetElementNameTables(XIO::C_DSPAllowedInputIO, XIO::C_DSPAllowedOutputIO,
                          XIO::C_DSPAllowedInputOutputIO, XIO::C_DSPTableLength);
}

namespace
{
constexpr int C_audioPointType = 0;

XIOBufferIDCommon* allocatorOf(int ioType)
{
    if (ioType == C_audioPointType)
        return XCompilableComponent::C_audioIOBufferSequencePtr;
    return XCompilableComponent::C_logicIOBufferSequencePtr;
}
} // namespace

unsigned short XDSPModuleComponent::xbuffer(int ioType, XBufferKind kind, unsigned short& highestAudio,
                                            unsigned short& highestLogic)
{
    return xtakeBuffer(allocatorOf(ioType), kind, ioType == C_audioPointType ? highestAudio : highestLogic);
}

unsigned short XDSPModuleComponent::XgetNextIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic)
{
    return xbuffer(ioType, XBufferKind::Next, highestAudio, highestLogic);
}

unsigned short XDSPModuleComponent::XgetEmptyInputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic)
{
    return xbuffer(ioType, XBufferKind::EmptyInput, highestAudio, highestLogic);
}

unsigned short XDSPModuleComponent::XgetEmptyOutputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic)
{
    return xbuffer(ioType, XBufferKind::EmptyOutput, highestAudio, highestLogic);
}

void XDSPModuleComponent::XreleaseIOBuffer(int ioType, unsigned short buffer)
{
    if (auto* allocator = allocatorOf(ioType))
        allocator->XreleaseIOBufferID(buffer);
}

XDravikProcessType XDSPModuleComponent::XdetermineDravikProcessType(OrvaneValueDataType type) const
{
    return type == OrvaneValueDataTypeBinary ? DravikProcessType_Binary : DravikProcessType_DSP;
}
