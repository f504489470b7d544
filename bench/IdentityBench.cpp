// Copies of a device identity as the DSP parameter proxies make them: every parameter read or
// write copies the identity of its device (XDSPProxy::XcopyDeviceIdentity), and a preset recall
// writes dozens of parameters at once from the proxies' worker threads, while the network
// services read the same device's name.
#include "identity/XDravikDeviceID.h"
#include "proxies/XDSPProxy.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** Parameter writes of one preset recall, each making one identity copy. */
constexpr int C_recallWrites = 64;

/** A device as the registry knows it after a while: texts filled, cards in slots, a hash for
    every one of the 200 presets. */
const XDravikDeviceID& device()
{
    static const std::unique_ptr<XDravikDeviceID> id = [] {
        auto d = std::make_unique<XDravikDeviceID>();
        const unsigned char mac[6] = { 0x00, 0x1D, 0xC1, 0x10, 0x20, 0x30 };
        const unsigned char ip[4] = { 192, 168, 10, 50 };
        const unsigned char mask[4] = { 255, 255, 255, 0 };
        d->XsetDeviceID(0x001DC1102030ULL);
        d->XsetDeviceName(juce::String("Stage Left Processor"));
        d->XsetDeviceModelName(juce::String("DVK-1616"));
        d->XsetDeviceVersion(juce::String("4.1.2"));
        d->XsetDeviceMac(mac);
        d->XsetDeviceIP(ip);
        d->XsetDeviceSubnetMask(mask);
        d->XsetDeviceSerialNumber("SN-0042");
        d->XsetDeviceMainBoardVersion("6.1-2.3");
        d->XsetDeviceTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
        d->XsetDeviceNetlistHash("0123456789abcdef0123456789abcdef");
        d->XsetDeviceSchematicHash("fedcba9876543210fedcba9876543210");
        d->XsetSchedulerHash("00112233445566778899aabbccddeeff");
        d->XsetControllerHash("ffeeddccbbaa99887766554433221100");
        for (unsigned int slot = 0; slot < 8; ++slot)
        {
            d->XsetCardID(slot, 1001 + static_cast<int>(slot));
            d->XsetCardVersion(slot, "1." + juce::String(slot));
        }
        for (unsigned short preset = 0; preset < XDeviceID::C_maxPresetHashes; ++preset)
            d->XsetDevicePresetHash(preset, juce::String::toHexString(0x1000 + preset).paddedLeft('0', 32));
        return d;
    }();
    return *id;
}

/** One identity copy, as one parameter write makes it. */
void BM_IdentityCopy(benchmark::State& state)
{
    const auto& source = device();
    for (auto _ : state)
    {
        auto copy = XDSPProxy::XcopyDeviceIdentity(&source);
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdentityCopy);

/** A recall's worth of parameter writes (64 identity copies of the same device) shared out
    over the benchmark's threads; one iteration is the whole recall. */
void BM_RecallIdentityCopies(benchmark::State& state)
{
    const auto& source = device();
    const int share = C_recallWrites / state.threads();
    for (auto _ : state)
        for (int i = 0; i < share; ++i)
        {
            auto copy = XDSPProxy::XcopyDeviceIdentity(&source);
            benchmark::DoNotOptimize(copy.get());
        }
    state.SetItemsProcessed(state.iterations() * share);
}
BENCHMARK(BM_RecallIdentityCopies)->ThreadRange(1, 8)->UseRealTime();

/** A service thread's read of the device name while N worker threads copy the identity
    without pause (one recall after the other). */
void BM_DeviceNameWhileCopying(benchmark::State& state)
{
    const auto& source = device();
    std::atomic<bool> stop { false };
    std::vector<std::thread> copiers;
    for (int t = 0; t < state.range(0); ++t)
        copiers.emplace_back([&] {
            while (! stop.load(std::memory_order_relaxed))
            {
                auto copy = XDSPProxy::XcopyDeviceIdentity(&source);
                benchmark::DoNotOptimize(copy.get());
            }
        });
    for (auto _ : state)
    {
        auto name = source.XgetDeviceName();
        benchmark::DoNotOptimize(name);
    }
    stop = true;
    for (auto& c : copiers)
        c.join();
}
BENCHMARK(BM_DeviceNameWhileCopying)->ArgName("copiers")->Arg(0)->Arg(4)->Arg(8)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
