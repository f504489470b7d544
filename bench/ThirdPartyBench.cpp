// The third-party command path of a proxy: preparing a write (template copy, value placed,
// checksum refreshed) and interpreting a read reply (checksum and template check, value taken
// out), for the value formats the devices use most.
#include "parameter/XDSP3rdPartyParameterID.h"

#include <benchmark/benchmark.h>

namespace
{
/** Commands with start byte, CR and a 2-byte checksum of type 2 at the same place in each:
    02 "SET GAIN " value(6) checksum(2) CR, and the reply 02 "VAL GAIN " value(6) checksum(2) CR. */
void setUp(XDSP3rdPartyParameterID& id, Orvane3rdPartyValueFormat format, int valueLength)
{
    bool changed = false;
    id.XsetReadEnable(true, changed);
    id.XsetStartBytesCustom(0x02, changed);
    id.XsetStartByteType(Orvane3rdPartyStart_Custom, changed);
    id.XsetEndByteType(Orvane3rdPartyEnd_CR, changed);
    id.XsetCheckSumType(Orvane3rdPartyCheckSum_ExcludeStart, changed);
    id.XsetNumOfDecimal(format == Orvane3rdPartyValue_Decimal ? 2 : 0, changed);
    id.XsetWriteRawString("SET GAIN 000000..", changed);
    id.XsetReadRawString("GET GAIN ......", changed);
    id.XsetReadResultRawString("VAL GAIN 000000..", changed);
    id.XsetCheckSumPos(17, 2, changed);
    id.XsetValueFormat(format, changed);
    id.XsetWriteValuePos(11, valueLength, changed);
    id.XsetReadResultValuePos(11, valueLength, changed);
    // Rebuild the templates with the checksum position in place.
    id.XsetEndByteType(Orvane3rdPartyEnd_None, changed);
    id.XsetEndByteType(Orvane3rdPartyEnd_CR, changed);
}

void BM_ThirdPartyPrepareWrite(benchmark::State& state)
{
    const auto format = static_cast<Orvane3rdPartyValueFormat>(state.range(0));
    XDSP3rdPartyParameterID id;
    setUp(id, format, format == Orvane3rdPartyValue_Decimal ? 6 : format == Orvane3rdPartyValue_Binary32 ? 4 : 3);
    juce::MemoryBlock out;
    int value = 0;
    for (auto _ : state)
    {
        const bool ok = id.XprepareWriteString(out, value);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.getData());
        value = (value + 7) % 100000;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ThirdPartyInterpretReply(benchmark::State& state)
{
    const auto format = static_cast<Orvane3rdPartyValueFormat>(state.range(0));
    XDSP3rdPartyParameterID id;
    const int length = format == Orvane3rdPartyValue_Decimal ? 6 : format == Orvane3rdPartyValue_Binary32 ? 4 : 3;
    setUp(id, format, length);
    // A device's reply: the reply template with a value and its checksum, high byte first.
    juce::MemoryBlock reply(id.XgetReadResultBuffer());
    auto* bytes = static_cast<uint8_t*>(reply.getData());
    const char* digits = format == Orvane3rdPartyValue_Decimal ? "012.34" : "\x01\x02\x03\x04";
    for (int i = 0; i < length; ++i)
        bytes[10 + i] = static_cast<uint8_t>(digits[i % 6]);
    uint32_t sum = 0;
    for (size_t i = 1; i + 3 < reply.getSize(); ++i)
        sum += bytes[i];
    bytes[reply.getSize() - 3] = static_cast<uint8_t>(sum >> 8);
    bytes[reply.getSize() - 2] = static_cast<uint8_t>(sum);
    int value = 0;
    if (!id.XinterpretReadResultString(reply, value))
    {
        state.SkipWithError("the reply does not match its template");
        return;
    }
    for (auto _ : state)
    {
        const bool ok = id.XinterpretReadResultString(reply, value);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_ThirdPartyPrepareWrite)->Arg(Orvane3rdPartyValue_Decimal)->Arg(Orvane3rdPartyValue_Binary32)
    ->Arg(Orvane3rdPartyValue_Base96);
BENCHMARK(BM_ThirdPartyInterpretReply)->Arg(Orvane3rdPartyValue_Decimal)->Arg(Orvane3rdPartyValue_Binary32)
    ->Arg(Orvane3rdPartyValue_Base96);
