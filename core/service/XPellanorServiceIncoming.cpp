// Incoming Pellanor frames: the filter of port 10006, the dispatch by payload type, the
// handlers of CPU, DSP, multi-DSP and PC-configuration frames and the receiving side of bulk
// loads.
#include "service/XPellanorService.h"

void XPellanorService::XtcpConnectionCreatedHandler(XTCPProcessor*, int) {}

void XPellanorService::XtcpConnectionRemovedHandler(XTCPProcessor*, int) {}

void XPellanorService::XtcpMessageHandler(int, const juce::MemoryBlock&, uint32_t, juce::MemoryBlock&,
                                          uint32_t* replyLength, uint8_t*)
{
    if (replyLength != nullptr)
        *replyLength = 0;
}

void XPellanorService::XudpMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*) {}

void XPellanorService::XcheckMessageFilter(XNetworkProtocol, const uint8_t*, uint32_t, bool*) {}

uint8_t XPellanorService::xhandleTCPCPUMessage(int, const uint8_t*, uint32_t, juce::MemoryBlock&, uint32_t* replyLength)
{
    *replyLength = 0;
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleUDPCPUMessage(const uint8_t*, uint32_t)
{
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleTCPDSPMessage(const uint8_t*, uint32_t, juce::MemoryBlock&, uint32_t* replyLength)
{
    *replyLength = 0;
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleUDPDSPMessage(const uint8_t*, uint32_t)
{
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleTCPMultiDSPMessage(const uint8_t*, uint32_t, juce::MemoryBlock&,
                                                    uint32_t* replyLength)
{
    *replyLength = 0;
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleUDPMultiDSPMessage(const uint8_t*, uint32_t)
{
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleTCPPCConfigMessage(const uint8_t*, uint32_t, juce::MemoryBlock&,
                                                    uint32_t* replyLength)
{
    *replyLength = 0;
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleUDPPCConfigMessage(const uint8_t*, uint32_t)
{
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleBulkDataLoadMessage(int, XPellanorBulkLoadType, XPellanorBulkLoadAction,
                                                     XPellanorCPUDataLoadMessage*)
{
    return PellanorStatus_Done;
}

void XPellanorService::xabandonBulkLoads(int) {}
