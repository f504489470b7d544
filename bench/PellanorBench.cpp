// Segmented transfers of the Pellanor service to the simulated Pellanor device on loopback:
// a 1 MiB image loaded in 4096-byte segments (the zip firmware load) and a 65,536-byte netlist
// read in 1024-byte segments. One TCP exchange per frame on the pooled connection; the figure
// is exchanges per second (begin, segments and end frames). The device listens on the fixed
// port 10001, so run it in a network namespace of its own:
//   ninja -C <build> dravik_pellanor_bench && tests/support/netns-run.sh <build>/bench/dravik_pellanor_bench
#include "PellanorDeviceSim.h"

#include "foundation/XLogger.h"
#include "identity/XPellanorDeviceID.h"
#include "network/XNetworkTimerManager.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "service/XPellanorService.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using dravik::test::PellanorDeviceSim;

namespace
{
/** The service's clients, the own identity and the simulated device. */
struct Bench
{
    Bench()
    {
        XLogger::C_CurrentLogLevel = XLOG_NONE;
        // No tick runs during a measurement: nothing is closed for idleness meanwhile.
        XNetworkTimerManager::XuseExternalTimeOut();
        const unsigned char ownMac[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };
        own.XsetDeviceMac(ownMac);
        XPellanorMessage::XsetSystemDevice(&own);
        sim = std::make_unique<PellanorDeviceSim>("127.0.0.1", PellanorDeviceSim::C_tcpPort, 0);
        sim->keepRecords = false;
        sim->describe(device);
        service.XstartClient();
    }
    ~Bench()
    {
        service.XstopClient();
        XPellanorMessage::XsetSystemDevice(nullptr);
    }

    XPellanorDeviceID own;
    XPellanorDeviceID device;
    std::unique_ptr<PellanorDeviceSim> sim;
    XPellanorService service;
};

std::vector<unsigned char> image(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + i / 4096);
    return bytes;
}

void report(benchmark::State& state, int64_t segments)
{
    // Begin and end are one exchange each besides the segments.
    state.SetItemsProcessed(state.iterations() * (segments + 2));
    state.counters["segments/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * segments), benchmark::Counter::kIsRate);
}

/** A 1 MiB image to the device in 4096-byte segments: 256 segments. */
void BM_PellanorImageLoad4096(benchmark::State& state)
{
    Bench bench;
    if (!bench.sim->listening())
    {
        state.SkipWithError("cannot listen on 127.0.0.1:10001 (run in a network namespace)");
        return;
    }
    const auto bytes = image(1 << 20);
    for (auto _ : state)
        if (!bench.service.XloadZipFirmwareToDevice(&bench.device, bytes.data(), uint32_t(bytes.size()), 4096))
        {
            state.SkipWithError("transfer failed");
            break;
        }
    report(state, (1 << 20) / 4096);
}
BENCHMARK(BM_PellanorImageLoad4096)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

/** A 65,536-byte netlist from the device in 1024-byte segments: 64 segments. */
void BM_PellanorNetlistRead1024(benchmark::State& state)
{
    Bench bench;
    if (!bench.sim->listening())
    {
        state.SkipWithError("cannot listen on 127.0.0.1:10001 (run in a network namespace)");
        return;
    }
    const auto netlist = image(65536);
    bench.sim->setReadImage(PellanorCPU_NetlistReadData, std::vector<uint8_t>(netlist.begin(), netlist.end()));
    std::vector<unsigned char> read(netlist.size());
    for (auto _ : state)
        if (!bench.service.XreadNetlistFromDevice(&bench.device, read.data(), uint32_t(read.size())))
        {
            state.SkipWithError("transfer failed");
            break;
        }
    if (read != netlist)
        state.SkipWithError("netlist read wrongly");
    report(state, 65536 / 1024);
}
BENCHMARK(BM_PellanorNetlistRead1024)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
} // namespace
BENCHMARK_MAIN();
