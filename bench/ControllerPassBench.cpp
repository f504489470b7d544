// The controller's passes on a generated control schematic of 10,000 blocks, run by the real
// XControllerProcessor on its own thread with its 100 ms cycle: an update is pending in every
// cycle, so a pass runs in every cycle, and every block is evaluated in every pass. The blocks
// form units of ten in a chain: a logic feedback block whose value the unit's one inverter
// turns over in each pass, then that inverter, an AND, logic to number, an add, number to
// bytes, bytes to number, number to logic, an OR that closes the loop and a logic delay beside it:
// logic, numeric, byte-stream, feedback and timing blocks, all of whose inputs change each pass.
// The reports go to ring B through the application's own sender, and a thread drains ring B
// every 250 ms, as the daemon's control handler does between its requests.
//
// What is measured: the work of each cycle on the controller thread (the pass and the sending
// of its reports, without the cycle's 100 ms sleep), and the controller thread's CPU time over
// the run against the wall time.
//   ninja -C <build> dravik_controller_bench && <build>/bench/dravik_controller_bench [--seconds N] [--blocks N]
#include "ChainSchematic.h"
#include "EngineChannelSupport.h"
#include "engine/XControlDevice.h"
#include "engine/XControllerProcessor.h"
#include "foundation/XLogger.h"
#include "generic/XGenericDSPService.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

juce::String points(const std::vector<int>& inputs, const std::vector<int>& outputs)
{
    auto kind = [](int type) { return juce::String(type == 17 ? "CL" : (type == 18 ? "CN" : "CB")); };
    juce::String text;
    for (size_t k = 0; k < inputs.size(); ++k)
        text << "<" << kind(inputs[k]) << "_IN DEF_ID=\"2800" << inputs[k] << "\" IO=\"0\" NU=\"" << (int) k << "\"></"
             << kind(inputs[k]) << "_IN>";
    for (size_t k = 0; k < outputs.size(); ++k)
        text << "<" << kind(outputs[k]) << "_OUT DEF_ID=\"2800" << outputs[k] << "\" IO=\"1\" NU=\"" << (int) k
             << "\"></" << kind(outputs[k]) << "_OUT>";
    return text;
}

/** One block: its inputs read the buffers given, its outputs write the buffers given;
    outputGroup for the combining gates, whose output is a group of its own. */
juce::String block(int objectID, int id, const std::vector<int>& in, int inType, const std::vector<int>& out,
                   int outType, int numIn, bool outputGroup = false, const juce::String& values = {})
{
    // The point counts as the program writes them: a block reads its buffer numbers up to them.
    juce::String attributes;
    if (! in.empty())
        attributes << "NUM_IN_IO=\"" << (int) in.size() << "\" ";
    if (! out.empty())
        attributes << "NUM_OUT_IO=\"" << (int) out.size() << "\" ";
    attributes << "NUM_IN=\"" + juce::String(numIn) + "\"" + (outputGroup ? " NUM_OUT=\"1\"" : "");
    for (size_t k = 0; k < in.size(); ++k)
        attributes << " IN_BUF_" << (int) k << "=\"" << in[k] << "\"";
    for (size_t k = 0; k < out.size(); ++k)
        attributes << " OUT_BUF_" << (int) k << "=\"" << out[k] << "\"";
    return "<COMPONENT DEF_ID=\"" + juce::String(objectID) + "\" COMP_ID=\"" + juce::String(id) + "\" NAME=\"Block "
           + juce::String(id) + "\" X=\"10\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" DYNAMIC_ID=\"" + juce::String(id)
           + "\" COMPILED_ID=\"" + juce::String(id) + "\" " + attributes + ">"
           + points(std::vector<int>(in.size(), inType), std::vector<int>(out.size(), outType)) + values
           + "</COMPONENT>\n";
}

constexpr int C_blocksPerUnit = 10;
const char* const C_onOff = "<PRESET DEF_ID=\"230000\" ID=\"1000\"><DSP_V MT=\"0\" C=\"255\" A=\"0\" P=\"2\" VT=\"2\" "
                            "V=\"50\"/><DSP_V MT=\"0\" C=\"255\" A=\"0\" P=\"3\" VT=\"2\" V=\"0\"/></PRESET>";
const char* const C_threshold = "<PRESET DEF_ID=\"230000\" ID=\"1000\"><DSP_V MT=\"0\" C=\"255\" A=\"0\" P=\"2\" VT=\"0\" "
                                "V=\"2\"/><DSP_V MT=\"0\" C=\"255\" A=\"0\" P=\"3\" VT=\"2\" V=\"2.5\"/></PRESET>";
constexpr int C_buffersPerUnit = 11;

/** The schematic text of units of ten blocks; the highest buffer number through maxBuffer. */
juce::String schematicOf(int units, int& maxBuffer)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n"
                        "<ORVANE_HEADER XML_TYPE=\"1\" XML_APP_VERSION=\"1.0.0\" XML_OEM_ID=\"0\"></ORVANE_HEADER>\n";
    maxBuffer = units * C_buffersPerUnit;
    text << "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Bench\" MAX_IO_BUF=\"" << maxBuffer << "\">\n";
    for (int u = 0; u < units; ++u)
    {
        const int b = u * C_buffersPerUnit;
        const int id = u * C_blocksPerUnit + 1;
        text << block(800600, id, {b + 10}, 17, {b + 1}, 17, 1);          // feedback
        text << block(800102, id + 1, {b + 1}, 17, {b + 2}, 17, 1);       // NOT
        text << block(800100, id + 2, {b + 2, b + 2}, 17, {b + 3}, 17, 2, true); // AND
        // Logic to number: "on" 50, "off" 0 (their sum fits the signed byte); number to logic: above 2.5.
        text << block(800501, id + 3, {b + 3}, 17, {b + 4}, 18, 1, false, C_onOff);
        text << block(800304, id + 4, {b + 4, b + 4}, 18, {b + 5}, 18, 2); // add
        text << block(800504, id + 5, {b + 5}, 18, {b + 6}, 19, 1);       // number to bytes
        text << block(800507, id + 6, {b + 6}, 19, {b + 7}, 18, 1);       // bytes to number
        text << block(800503, id + 7, {b + 7}, 18, {b + 8}, 17, 1, false, C_threshold);
        text << block(800101, id + 8, {b + 8, b + 8}, 17, {b + 10}, 17, 2, true); // OR, back to the feedback
        text << block(800104, id + 9, {b + 8}, 17, {b + 9}, 17, 1);       // logic delay
    }
    return text + "</CTL_SCHEMATIC>\n</ORVANE>\n";
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char** argv)
{
    int seconds = 30;
    int blocks = 10000;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--blocks") == 0)
            blocks = std::max(C_blocksPerUnit, std::atoi(argv[i + 1]));
    }
    const int units = blocks / C_blocksPerUnit;

    juce::TemporaryFile folder("ControllerPassBench");
    folder.getFile().createDirectory();
    ::setenv("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    ::setenv("DRAVIK_ROOT", folder.getFile().getFullPathName().toRawUTF8(), 1);
    XLogger::C_CurrentLogLevel = XLOG_NONE;
    juce::MessageManager::getInstance();
    dravik::schematic::ScopedControlEngineObjects objects;
    if (!objects.libraryLoaded)
    {
        std::fprintf(stderr, "the control-block library did not load\n");
        return 1;
    }
    int maxBuffer = 0;
    const juce::File schematic = folder.getFile().getChildFile("ProjectControlSchematic.xml");
    schematic.replaceWithText(schematicOf(units, maxBuffer));

    dravik::test::DaemonSideSegment segment;
    if (!segment.ok())
    {
        std::fprintf(stderr, "no control channel segment\n");
        return 1;
    }
    auto application = std::make_unique<XControlDevice>(segment.segmentName());

    // The daemon's side: ring B drained every 250 ms, frame by frame.
    std::atomic<bool> draining { true };
    std::atomic<long> frames { 0 };
    std::thread drainer([&] {
        while (draining.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const std::vector<uint8_t> bytes = segment.takeRingB();
            for (size_t at = 0; at + 4 <= bytes.size();)
            {
                const uint32_t n = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16)
                                   | (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
                at += 4 + n;
                frames.fetch_add(1);
            }
        }
    });

    XControllerProcessor processor;
    const auto loadStart = Clock::now();
    if (!processor.XstartProcess(schematic.getFullPathName()) || !processor.XrunProcess())
    {
        std::fprintf(stderr, "the schematic did not start\n");
        draining = false;
        drainer.join();
        return 1;
    }
    const double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();
    processor.XaddParameterListener(application.get());

    // The cycle's sleep, then an update pending for the next cycle; the time between two
    // sleeps is the cycle's work.
    std::mutex mutex;
    std::vector<double> workMs;
    double threadCpuStart = -1.0;
    double threadCpuEnd = 0.0;
    Clock::time_point workStart;
    bool started = false;
    const bool trace = std::getenv("CONTROLLER_BENCH_TRACE") != nullptr;
    processor.XsetCycleWait([&](juce::Thread& thread) {
        const auto now = Clock::now();
        if (trace && processor.XgetCycleCount() < 6)
            for (int b = 1; b <= C_buffersPerUnit; ++b)
                std::printf("cycle %d buffer %d valid %d value %s\n", processor.XgetCycleCount(), b,
                            processor.XisValid(b) ? 1 : 0, processor.XgetValue(b)->toString().toRawUTF8());
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (started)
                workMs.push_back(std::chrono::duration<double, std::milli>(now - workStart).count());
            const double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            if (threadCpuStart < 0)
                threadCpuStart = cpu;
            threadCpuEnd = cpu;
        }
        thread.wait(100);
        processor.XrequestControllerProcessing();
        std::lock_guard<std::mutex> lock(mutex);
        workStart = Clock::now();
        started = true;
    });
    const auto runStart = Clock::now();
    processor.startThread();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    processor.signalThreadShouldExit();
    processor.notify();
    processor.stopThread(10000);
    const double wall = std::chrono::duration<double>(Clock::now() - runStart).count();
    const int passes = processor.XgetPassCount();
    const int cycles = processor.XgetCycleCount();
    processor.XremoveParameterListener(application.get());
    processor.XstopProcess();
    draining = false;
    drainer.join();
    XGenericDSPService::XgetInstance()->XstopService();
    XGenericDSPService::XgetInstance()->stopThread(5000);
    XGenericDSPService::XgetInstance()->XstopClient();

    std::vector<double> sorted;
    double cpu = 0.0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        sorted = workMs;
        cpu = threadCpuEnd - threadCpuStart;
    }
    if (sorted.size() < 2)
    {
        std::fprintf(stderr, "too few cycles\n");
        return 1;
    }
    // The first cycle's work includes the start-up delay and the first pass over unset values.
    const double first = sorted.front();
    sorted.erase(sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    const double max = sorted.back();
    const long over = std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms >= 100.0; });
    std::printf("blocks %d, buffers %d, load and bind %.0f ms\n", units * C_blocksPerUnit, maxBuffer, loadMs);
    std::printf("cycles %d, passes %d in %.1f s; reports taken from ring B: %ld frames\n", cycles, passes, wall,
                frames.load());
    std::printf("cycle work (pass and reports): first %.2f ms, median %.2f ms, p99 %.2f ms, max %.2f ms, %ld of %zu "
                "at or over 100 ms\n",
                first, median, p99, max, over, sorted.size());
    std::printf("controller thread CPU: %.2f s over %.1f s wall = %.1f %% of one core\n", cpu, wall,
                100.0 * cpu / wall);
    return 0;
}
