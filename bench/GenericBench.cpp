// Throughput of the described-protocol codec and of the incoming-frame path to the service's
// listeners, on a ten-field message with a text and a CRC-16.
#include "generic/XGenericDSPService.h"
#include "generic/XGenericMessage.h"
#include "generic/XGenericProtocolDescription.h"
#include "parameter/XDSPGenericParameterID.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
const char* const C_protocol =
    "<DEFINITION REMOTE_PORT=\"4001\" TRANSPORT=\"0\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"1\">"
    "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Channel\" DEFAULT=\"3\"/>"
    "<KEY_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"3\" NAME=\"Block\" DEFAULT=\"258\"/>"
    "<MSG ID=\"1\" IN_OUT=\"1\">"
    "<FIELD ID=\"0\" DEFINED_V=\"02\" FIELD_D_TYPE=\"0\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
    "<FIELD ID=\"1\" DEFINED_V=\"SET\" FIELD_D_TYPE=\"30\" WIDTH=\"3\" VALIDATE=\"TRUE\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
    "<FIELD ID=\"2\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
    "<FIELD ID=\"3\" IS_KEY=\"TRUE\" PARAM_NUM=\"1\" FIELD_D_TYPE=\"11\" WIDTH=\"2\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
    "<FIELD ID=\"4\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"11\" WIDTH=\"2\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
    "<FIELD ID=\"5\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"16\" WIDTH=\"4\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
    "<FIELD ID=\"6\" DEFINED_V=\"name\" FIELD_D_TYPE=\"30\" WIDTH=\"8\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
    "<FIELD ID=\"7\" DEFINED_V=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
    "<FIELD ID=\"8\" FIELD_D_TYPE=\"100\" CS_TYPE=\"2\" WIDTH=\"2\"/>"
    "<FIELD ID=\"9\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>"
    "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"2 3\" VALUE_FIELD=\"5\"/>"
    "</MSG></DEFINITION>";

std::unique_ptr<XGenericProtocolDescription> protocol()
{
    auto xml = juce::parseXML(juce::String(C_protocol));
    auto description = std::make_unique<XGenericProtocolDescription>();
    description->XloadXML(xml.get());
    return description;
}

std::vector<unsigned char> sampleFrame(const XGenericProtocolDescription& description, XDSPGenericParameterID& key)
{
    XGenericMessage message(description.XgetMessageDefinition(1));
    int sequence = 7;
    message.XloadMessageParamID(&key, nullptr, juce::var(123456), juce::var(), sequence);
    unsigned int length = 0;
    const unsigned char* bytes = message.XgenerateMessageBuffer(length);
    return std::vector<unsigned char>(bytes, bytes + length);
}

void BM_GenericBuild(benchmark::State& state)
{
    auto description = protocol();
    XDSPGenericParameterID key;
    description->XinitializeParameterIDData(&key);
    XGenericMessage message(description->XgetMessageDefinition(1));
    const juce::var value(123456);
    const juce::var noPort;
    int sequence = 0;
    for (auto _ : state)
    {
        unsigned int length = 0;
        message.XloadMessageParamID(&key, nullptr, value, noPort, sequence);
        benchmark::DoNotOptimize(message.XgenerateMessageBuffer(length));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenericBuild);

void BM_GenericDecode(benchmark::State& state)
{
    auto description = protocol();
    XDSPGenericParameterID key;
    description->XinitializeParameterIDData(&key);
    const auto frame = sampleFrame(*description, key);
    auto* messageDescription = description->XgetMessageDefinition(1);
    XGenericMessage message(messageDescription);
    auto* proxy = messageDescription->XgetProxyParamDesc(0);
    juce::var first;
    if (! message.XinterpretMessageBuffer(frame.data(), static_cast<unsigned int>(frame.size()))
        || ! message.XreadMessageProxyParam(proxy, &key, first) || static_cast<int>(first) != 123456)
    {
        state.SkipWithError("the sample frame does not decode");
        return;
    }
    for (auto _ : state)
    {
        juce::var value;
        const bool matched = message.XinterpretMessageBuffer(frame.data(), static_cast<unsigned int>(frame.size()));
        message.XreadMessageProxyParam(proxy, &key, value);
        benchmark::DoNotOptimize(matched);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenericDecode);

class CountingListener : public XGenericDSPServiceListener
{
public:
    void XDSPGenericDataUpdated(XDSPGenericParameterID*, const juce::var& value, bool) override
    {
        total += static_cast<int>(value);
        ++count;
    }
    long long total = 0;
    long long count = 0;
};

/** A frame as a TCP connection hands it over, through the service's target lookup, the
    matching message, the proxy read and the key regeneration to a listener. No sockets: the
    protocol has no start-up messages and the service no clients. */
void BM_GenericIncomingFrame(benchmark::State& state)
{
    auto description = protocol();
    XDSPGenericParameterID key;
    description->XinitializeParameterIDData(&key);
    const auto frame = sampleFrame(*description, key);
    XGenericDSPService service;
    CountingListener listener;
    service.XaddDSPServiceListener(&listener);
    service.XstartService();
    juce::String error;
    if (! service.XregisterGenericProtocolProcessing("127.0.0.1", description.get(), nullptr, error))
    {
        state.SkipWithError("registration failed");
        return;
    }
    const juce::String host("127.0.0.1");
    for (auto _ : state)
        service.XgenericMessageHandler(ControlTransport_TCP, host, 4001, frame.data(),
                                       static_cast<uint32_t>(frame.size()));
    if (listener.count != static_cast<long long>(state.iterations()))
        state.SkipWithError("not every frame reached the listener");
    state.SetItemsProcessed(state.iterations());
    service.XstopService();
}
BENCHMARK(BM_GenericIncomingFrame);
} // namespace
