#include "proxies/XDSP3rdPartyProxy.h"

#include "foundation/XLogger.h"
#include "service/X3rdPartyService.h"

void XDSP3rdPartyProxy::XinitializeDSPProxyObject(XDSPParameterID* id)
{
    XDSPProxy::XinitializeDSPProxyObject(id);
    auto* key = xtakeKeyCopy<XDSP3rdPartyParameterID>(
        id, "XDSP3rdPartyProxy->XinitializeDSPProxyObject: Invalid DSP 3rd party Parameter.");
    if (key != nullptr && !key->XgetReadEnable())
        XsetProxyValueValidated(); // nothing to confirm: the device cannot be asked
}

bool XDSP3rdPartyProxy::xDSPWrite()
{
    return xpacedWrite([this](const juce::var& value) {
        auto* key = xkey();
        if (key == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XDSP3rdPartyProxy->xDSPWrite: Null parameter ID.");
            return SendResult::NotSent;
        }
        const int number = static_cast<int>(value);
        juce::MemoryBlock command;
        key->XprepareWriteString(command, number);
        const juce::ScopedLock sending(m_sendLock);
        if (!X3rdPartyService::XgetInstance()->XsendDSPWriteCommand(key, command, number))
        {
            XLogger::Xlog(XLOG_ERROR, "XDSP3rdPartyProxy->xDSPWrite: Error sending DSP write command");
            return SendResult::Failed;
        }
        return SendResult::Sent;
    });
}

bool XDSP3rdPartyProxy::xDSPRead()
{
    auto* key = xkey();
    if (key == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSP3rdPartyProxy->xDSPRead: Null parameter ID.");
        return false;
    }
    if (!key->XgetReadEnable())
    {
        XsetProxyValueValidated();
        return true;
    }
    int number = 0;
    {
        const juce::ScopedLock sending(m_sendLock);
        juce::MemoryBlock command(key->XgetReadBuffer());
        if (!X3rdPartyService::XgetInstance()->XsendDSPReadCommand(key, command, number))
        {
            XLogger::Xlog(XLOG_ERROR, "XDSP3rdPartyProxy->xDSPRead: Error sending DSP read command");
            return false;
        }
    }
    juce::var value(number);
    xfinishRead(value, false); // the raw commands say nothing about the device being online
    return true;
}

// ---- Test thread --------------------------------------------------------------------------------

XDSP3rdPartyTestProcessor::XDSP3rdPartyTestProcessor(Orvane3rdPartyTestType type, XDSP3rdPartyParameterID* key)
    : juce::Thread("3rdPartyTest_Processor"), m_type(type), m_key(key)
{
}

XDSP3rdPartyTestProcessor::~XDSP3rdPartyTestProcessor()
{
    stopThread(10000);
}

void XDSP3rdPartyTestProcessor::run()
{
    if (m_key == nullptr)
        return;
    auto* service = X3rdPartyService::XgetInstance();
    juce::MemoryBlock command;
    switch (m_type)
    {
        case Orvane3rdPartyTest_Read:
        {
            m_key->XclearWriteTestBuffer();
            m_key->XclearReadTestBuffer();
            m_key->XprepareReadString(command);
            int value = 0;
            service->XsendDSPTestReadCommand(m_key, command, value);
            break;
        }
        case Orvane3rdPartyTest_Write:
            m_key->XclearWriteTestBuffer();
            m_key->XclearReadTestBuffer();
            m_key->XprepareWriteString(command);
            service->XsendDSPTestWriteCommand(m_key, command, 0);
            break;
        default:
            m_key->XsetTCPConnectinTestState(service->XtestTCPConnection(m_key) ? Orvane3rdPartyTCPTest_Passed
                                                                                : Orvane3rdPartyTCPTest_Failed);
            break;
    }
}
