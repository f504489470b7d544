// Figures of the daemon's hot path: data-model writes and reads, a message through the
// dispatcher to a handler thread and back, and a DSP parameter write from the dispatcher to the
// simulated core that takes it from the command ring.
//
// Everything runs on the host board inside a device root of its own (a temporary folder named
// by DRAVIK_ROOT): the DSP memory is the sparse file $DRAVIK_ROOT/dev/mem, shared with the two
// simulated cores exactly as the daemon shares it with the DSP on the board. Nothing opens a
// port or shared memory of the system.
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgHandler.h"
#include "Dispatch/MsgResponder.h"
#include "Links/SharcInterface.h"
#include "HostBoard.h"
#include "sharc/SimSharcCores.h"
#include "support/FakeDspBoard.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** How many keys the data model holds besides the benchmark's own: a model table and a netlist
    of a mid-sized device, so that a look-up works on a map of a realistic size. */
constexpr int C_FillerKeys = 3000;
/** Persistent keys with text values that a save serialises. */
constexpr int C_StoredKeys = 2000;
/** How long a reply or a core may take before a benchmark gives up with an error. */
constexpr auto C_AnswerLimit = std::chrono::seconds(5);

const std::string C_PlainKey = "/Bench/Mixer/Level";
const std::string C_WatchedKey = "/Bench/Mixer/LevelWatched";
const std::string C_PersistentKey = "/Bench/Mixer/LevelStored";
const std::string C_HandlerKey = "/Bench/Handler/Level";

/** A netlist parameter on core 1: module 12, channel 3, aux 0, parameter 9. */
const std::string C_DspKey = "/DSP/Gain_0/12/5/3/0/9";
constexpr int C_DspModule = 12;
constexpr int C_DspChannel = 3;
constexpr int C_DspAux = 0;
constexpr int C_DspParameter = 9;

std::string storedKey(int i)
{
    return "/Bench/Stored/" + std::to_string(i);
}

/** Where console output goes during set-up: the DSP verification and the thread start write
    their lines there rather than into the figures. */
class ConsoleToFile
{
public:
    explicit ConsoleToFile(const std::string& path)
    {
        std::cout.flush();
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        }
    }
    ~ConsoleToFile()
    {
        std::cout.flush();
        std::fflush(stdout);
        if (saved >= 0)
        {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
    }
    ConsoleToFile(const ConsoleToFile&) = delete;
    ConsoleToFile& operator=(const ConsoleToFile&) = delete;

private:
    int saved = -1;
};

/** A handler thread of the benchmark's own, with the system handler's thread settings and
    loop: wait for a wake-up (or the idle time-out), then work off what is queued and answer
    each message through its reply callback. It only answers, so that the figure is the
    dispatcher's and the queue's. */
class BenchHandler : public MsgHandler
{
public:
    BenchHandler() : MsgHandler(orvane_linux::thread_arg{"BenchSys", 0, 17, SCHED_RR, false, 16384}) {}
    ~BenchHandler() override { stop(); }

    void launch()
    {
        start(nullptr);
        started = true;
    }
    void stop()
    {
        if (!started)
            return;
        stopping = true;
        wakeup();
        join();
        started = false;
    }

    void run() override
    {
        while (!stopping.load())
        {
            wait(8);
            drain([](std::unique_ptr<Msg>& msg) { msg->result = 0; });
        }
    }

private:
    bool started = false;
    std::atomic<bool> stopping{false};
};

BenchHandler* g_handler = nullptr;

/** A front end: dispatches one message at a time and waits for its answer, as a connection
    thread of the daemon does for its client. */
class FrontEnd : public MsgDispatcher, public MsgResponder
{
public:
    void receive_response(std::unique_ptr<Msg>& msg) override
    {
        std::lock_guard<std::mutex> guard(lock);
        arrived = true;
        result = msg->result;
        answered.notify_one();
    }

    /** Dispatches a write of the value and waits for the answer; false when the message was
        not queued or no answer came in time. */
    bool set(const std::string& key, int value, int32_t& answer)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            arrived = false;
        }
        DataModelValue carried(value);
        if (dispatch(SET_DATA_NOTIFY, reply_callback(), DravikCommand_Set, key, carried) != DISPATCH_QUEUED)
            return false;
        std::unique_lock<std::mutex> guard(lock);
        if (!answered.wait_for(guard, C_AnswerLimit, [this] { return arrived; }))
            return false;
        answer = result;
        return true;
    }

private:
    std::mutex lock;
    std::condition_variable answered;
    bool arrived = false;
    int32_t result = -1;
};

/** The device root and everything the benchmarks share. The DSP side (host board, cores,
    netlist, DSP handler) is brought up by the first benchmark that needs it: the verification
    of the netlist takes a few seconds. */
class BenchBoard
{
public:
    BenchBoard()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/dravik_bench_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        rootFolder = juce::File(pattern);
        ::setenv("DRAVIK_ROOT", pattern.c_str(), 1);
        for (const char* sub : {"root", "root/tmp", "root/data"})
            if (!rootFolder.getChildFile(sub).createDirectory())
                throw std::runtime_error("cannot lay out the device root");
        if (::chdir(rootFolder.getChildFile("root").getFullPathName().toRawUTF8()) != 0)
            throw std::runtime_error("cannot change into the device root");
        setupLog = rootFolder.getChildFile("root/tmp/bench-setup.log").getFullPathName().toStdString();

        DataModelContainer* data = DataModelContainer::GetInstance();
        for (int i = 0; i < C_FillerKeys; ++i)
            data->create("/Bench/Filler/Key_" + std::to_string(i), -1000, 1000, 0, DATA_NUMBER, false,
                         CREATION_MODEL_TABLE, HANDLER_HW);
        data->create(C_PlainKey, -1000, 1000, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_HW);
        data->create(C_WatchedKey, -1000, 1000, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_HW);
        data->create(C_PersistentKey, -1000, 1000, 0, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_HW);
        data->create(C_HandlerKey, -1000, 1000, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_SYS);
        // Text values of the length of names and addresses; each written once, so that the
        // persisted set holds them all and a save has them to serialise.
        const std::string text(32, 'x');
        for (int i = 0; i < C_StoredKeys; ++i)
        {
            const std::string key = storedKey(i);
            data->create(key, std::string(), std::string(), std::string(), DATA_STRING, true, CREATION_MODEL_TABLE,
                         HANDLER_SYS);
            data->set_data(SET_DATA_SILENT, key, DataModelValue(text + std::to_string(i)));
        }
        data->set_listener(C_WatchedKey, [this](const std::string&, const DataModelValue&) { ++notifications; });
        data->enable_listeners();

        MsgDispatcher::set_handler_source(HANDLER_SYS, [] { return static_cast<MsgHandler*>(g_handler); });
        MsgDispatcher::set_handler_source(HANDLER_DSP,
                                          [] { return static_cast<MsgHandler*>(DspMsgHandler::GetInstance()); });
    }

    ~BenchBoard()
    {
        handler.stop();
        g_handler = nullptr;
        if (dsp != nullptr)
            dsp->stop_thread();
        if (dspTried)
        {
            dravik::host::SimSharcBoard::instance().stop();
            dravik::host::uninstallHostBoard();
        }
        SharcInterface::SetBoardServices(nullptr);
        if (::chdir("/") == 0)
            rootFolder.deleteRecursively();
    }

    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;

    /** The benchmark's own handler thread, started on first use. */
    void handlerReady()
    {
        if (!handlerStarted)
        {
            ConsoleToFile quiet(setupLog);
            g_handler = &handler;
            handler.launch();
            handlerStarted = true;
            handlerRealTime = handler.has_requested_scheduling();
        }
    }

    /** Host board, cores, a verified netlist with one parameter, and the DSP handler's thread;
        null when the cores did not come up. */
    DspMsgHandler* dspReady()
    {
        if (dspTried)
            return dsp;
        dspTried = true;
        ConsoleToFile quiet(setupLog);
        dravik::host::installHostBoard();
        SharcInterface::SetBoardServices(&board);
        nDspBootMode = 0;
        DspMsgHandler* handlerObject = DspMsgHandler::GetInstance();
        if (!handlerObject->is_core_active(0) || !handlerObject->is_core_active(1))
            return nullptr;

        DataModelContainer* data = DataModelContainer::GetInstance();
        for (const char* key : {"/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2", "/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2",
                                "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2"})
            data->create(key, DataModelULong(0), DataModelULong(0xFFFFFFFFu), DataModelULong(0), DATA_NUMBER, false,
                         CREATION_MODEL_TABLE, HANDLER_SYS);
        const uint8_t image1[] = {1, 2, 3, 4};
        const uint8_t image2[] = {5, 6, 7, 8};
        handlerObject->init_netlist(image1, sizeof image1, image2, sizeof image2);
        // What the board logic does for each netlist parameter: register its command, then
        // create its key. Module word: core index in bits 12-15, module in bits 0-11.
        if (!handlerObject->add_to_map(C_DspKey, 5, (0 << 12) | C_DspModule, C_DspChannel, C_DspAux, C_DspParameter))
            return nullptr;
        data->create(C_DspKey, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        if (!handlerObject->verify_netlist())
            return nullptr;
        handlerObject->start(nullptr);
        dspRealTime = handlerObject->has_requested_scheduling();
        dsp = handlerObject;
        return dsp;
    }

    static dravik::host::SimSharcCore& core(int index) { return dravik::host::SimSharcBoard::instance().core(index); }

    std::atomic<long> notifications{0};
    bool handlerRealTime = false;
    bool dspRealTime = false;

private:
    juce::File rootFolder;
    std::string setupLog;
    dravik::test::FakeDspBoard board;
    BenchHandler handler;
    bool handlerStarted = false;
    bool dspTried = false;
    DspMsgHandler* dsp = nullptr;
};

BenchBoard* g_board = nullptr;

/** Per-iteration latencies of a threaded benchmark, reported as worst case and 99th
    percentile next to the mean that the library gives. */
class LatencyRecord
{
public:
    explicit LatencyRecord(size_t expected) { samples.reserve(expected); }
    void add(Clock::duration d) { samples.push_back(std::chrono::duration<double, std::micro>(d).count()); }
    /** Adds the counters; with a threshold, also the share of the iterations that took
        longer. */
    void report(benchmark::State& state, const char* prefix, double slowMicros = 0)
    {
        if (samples.empty())
            return;
        std::sort(samples.begin(), samples.end());
        const size_t p99 = std::min(samples.size() - 1, samples.size() * 99 / 100);
        state.counters[std::string(prefix) + "p99_us"] = samples[p99];
        state.counters[std::string(prefix) + "max_us"] = samples.back();
        if (slowMicros > 0)
            state.counters[std::string(prefix) + "over_" + std::to_string(static_cast<int>(slowMicros)) + "us"] =
                benchmark::Counter(
                    static_cast<double>(samples.end() - std::upper_bound(samples.begin(), samples.end(), slowMicros)),
                    benchmark::Counter::kAvgIterations);
    }

private:
    std::vector<double> samples;
};

// ---- Data model ------------------------------------------------------------------------------

/** set_data, mode 1 (notify), of an int key; the value alternates so that every write is a
    change. Argument 0: no listener on the key; 1: one listener (a counter). */
void BM_DataModelSetNotify(benchmark::State& state)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    const bool watched = state.range(0) != 0;
    const std::string& key = watched ? C_WatchedKey : C_PlainKey;
    // A known start, so that the first write of every run is a change as well.
    int value = 1;
    data->set_data(SET_DATA_SILENT, key, DataModelValue(value));
    const long before = g_board->notifications.load();
    for (auto _ : state)
    {
        value ^= 3; // 1, 2, 1, ...
        data->set_data(SET_DATA_NOTIFY, key, DataModelValue(value));
    }
    const long notified = g_board->notifications.load() - before;
    if (watched && notified != static_cast<long>(state.iterations()))
        state.SkipWithError("the listener did not see every change");
    if (data->get_data_to_int(key) != value)
        state.SkipWithError("the key does not hold the last value written");
}
BENCHMARK(BM_DataModelSetNotify)->Arg(0)->Arg(1);

/** The same write to a persistent key: the change is also counted and compared with the
    persisted value, under the storage lock. */
void BM_DataModelSetPersistent(benchmark::State& state)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    int value = 1;
    data->set_data(SET_DATA_SILENT, C_PersistentKey, DataModelValue(value));
    for (auto _ : state)
    {
        value ^= 3;
        data->set_data(SET_DATA_NOTIFY, C_PersistentKey, DataModelValue(value));
    }
    if (!data->is_dirty())
        state.SkipWithError("the persistent write was not recorded");
}
BENCHMARK(BM_DataModelSetPersistent);

/** get_data of an int key (the value as stored). */
void BM_DataModelGet(benchmark::State& state)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    data->set_data(SET_DATA_SILENT, C_PlainKey, DataModelValue(-7));
    for (auto _ : state)
    {
        DataModelValue v = data->get_data(C_PlainKey);
        benchmark::DoNotOptimize(v);
    }
    if (!(data->get_data(C_PlainKey) == DataModelValue(-7)))
        state.SkipWithError("the key does not read back its value");
}
BENCHMARK(BM_DataModelGet);

/** get_data_to_int of the same key: the conversion that the handlers use to send a value. */
void BM_DataModelGetToInt(benchmark::State& state)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    data->set_data(SET_DATA_SILENT, C_PlainKey, DataModelValue(-7));
    for (auto _ : state)
        benchmark::DoNotOptimize(data->get_data_to_int(C_PlainKey));
    if (data->get_data_to_int(C_PlainKey) != -7)
        state.SkipWithError("the key does not read back its value");
}
BENCHMARK(BM_DataModelGetToInt);

// ---- Dispatcher and handler thread -----------------------------------------------------------

/** What runs beside the round trips of BM_MsgRoundTrip. */
enum Background : int
{
    BACKGROUND_NONE = 0,
    /** Saves of the data file, one after the other, each with a changed value. */
    BACKGROUND_SAVES = 1,
    /** A writer of persistent keys, one write every 200 µs (a poller or a client). */
    BACKGROUND_WRITER = 2,
    BACKGROUND_SAVES_AND_WRITER = 3,
};

/** A Msg dispatched (Set of an int key, mode 1) to the benchmark's handler thread and answered
    through its reply callback, the front end waiting on a condition variable. */
void BM_MsgRoundTrip(benchmark::State& state)
{
    g_board->handlerReady();
    const int background = static_cast<int>(state.range(0));
    DataModelContainer* data = DataModelContainer::GetInstance();
    std::atomic<bool> running{true};
    std::atomic<long> saves{0};
    std::atomic<long> saveMicros{0};
    std::atomic<long> writes{0};
    std::atomic<long> writerMaxMicros{0};
    std::vector<std::thread> helpers;
    if (background & BACKGROUND_SAVES)
        helpers.emplace_back([&] {
            int n = 0;
            while (running.load())
            {
                data->set_data(SET_DATA_SILENT, storedKey(0), DataModelValue(std::to_string(++n)));
                const auto start = Clock::now();
                if (!data->save_data_file())
                    break;
                saveMicros += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
                ++saves;
            }
        });
    if (background & BACKGROUND_WRITER)
        helpers.emplace_back([&] {
            int n = 0;
            while (running.load())
            {
                ++n;
                const std::string key = storedKey(1 + n % (C_StoredKeys - 1));
                const DataModelValue text(std::to_string(n));
                const auto start = Clock::now();
                data->set_data(SET_DATA_SILENT, key, text);
                const long took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
                if (took > writerMaxMicros.load())
                    writerMaxMicros = took;
                ++writes;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    // The background is under way before the first round trip: the library's first runs are
    // only a few iterations long.
    const auto deadline = Clock::now() + C_AnswerLimit;
    while (((background & BACKGROUND_SAVES) && saves.load() == 0) || ((background & BACKGROUND_WRITER) && writes.load() == 0))
    {
        if (Clock::now() > deadline)
        {
            state.SkipWithError("the background did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    FrontEnd front;
    LatencyRecord latency(1 << 16);
    const long savesBefore = saves.load();
    const long writesBefore = writes.load();
    const auto loopStart = Clock::now();
    int value = 1;
    for (auto _ : state)
    {
        value ^= 3;
        int32_t answer = -1;
        const auto start = Clock::now();
        if (!front.set(C_HandlerKey, value, answer) || answer != 0)
        {
            state.SkipWithError("no answer from the handler thread");
            break;
        }
        latency.add(Clock::now() - start);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - loopStart).count();
    const long savesDuring = saves.load() - savesBefore;
    const long writesDuring = writes.load() - writesBefore;
    running = false;
    for (auto& t : helpers)
        t.join();

    latency.report(state, "", 200);
    if (background & BACKGROUND_SAVES)
    {
        state.counters["saves_per_s"] = static_cast<double>(savesDuring) / seconds;
        state.counters["save_us"] = static_cast<double>(saveMicros.load()) / static_cast<double>(std::max(1L, saves.load()));
    }
    if (background & BACKGROUND_WRITER)
    {
        state.counters["writes_per_s"] = static_cast<double>(writesDuring) / seconds;
        state.counters["writer_max_us"] = static_cast<double>(writerMaxMicros.load());
    }
    state.SetLabel(g_board->handlerRealTime ? "handler real-time" : "handler default scheduling");
}
BENCHMARK(BM_MsgRoundTrip)
    ->ArgName("background")
    ->Arg(BACKGROUND_NONE)
    ->Arg(BACKGROUND_SAVES)
    ->Arg(BACKGROUND_WRITER)
    ->Arg(BACKGROUND_SAVES_AND_WRITER)
    ->UseRealTime();

// ---- DSP -------------------------------------------------------------------------------------

/** A Set of a netlist key dispatched to the DSP handler, which stores the value and writes the
    command into core 1's ring; the iteration ends when the simulated core has taken the
    command from the ring. The counter reply_us is the part up to the handler's answer (the
    command is in the ring by then). */
void BM_DspKeyWrite(benchmark::State& state)
{
    DspMsgHandler* dsp = g_board->dspReady();
    if (dsp == nullptr)
    {
        state.SkipWithError("the simulated cores or the netlist did not come up");
        return;
    }
    auto& core = BenchBoard::core(0);
    size_t taken = core.commandCount();
    const int errorsBefore = dsp->get_write_err_count();
    FrontEnd front;
    LatencyRecord replies(1 << 16);
    LatencyRecord whole(1 << 16);
    double replySum = 0;
    int value = 1;
    for (auto _ : state)
    {
        value ^= 3;
        int32_t answer = -1;
        const auto start = Clock::now();
        if (!front.set(C_DspKey, value, answer) || answer != DSP_MSG_DONE)
        {
            state.SkipWithError("the DSP handler did not carry the write out");
            break;
        }
        const auto replied = Clock::now();
        if (!core.waitForCommands(++taken, 5000))
        {
            state.SkipWithError("the core did not take the command from the ring");
            break;
        }
        const auto consumed = Clock::now();
        replies.add(replied - start);
        whole.add(consumed - start);
        replySum += std::chrono::duration<double, std::micro>(replied - start).count();
    }
    state.counters["reply_us"] = benchmark::Counter(replySum, benchmark::Counter::kAvgIterations);
    replies.report(state, "reply_");
    whole.report(state, "");
    if (dsp->get_write_err_count() != errorsBefore)
        state.SkipWithError("a write did not reach the ring");
    // The last command the core took is the last write, with its value and the write flag.
    const auto commands = core.commandsTaken();
    const uint64_t packed = sharc::packCommand(C_DspModule, C_DspChannel, C_DspAux, C_DspParameter);
    if (state.iterations() > 0 &&
        (commands.empty() || commands.back().word0 != sharc::word0Of(packed) ||
         commands.back().word1 != (sharc::word1Of(packed) | sharc::C_WriteFlag) ||
         commands.back().value != static_cast<uint32_t>(value)))
        state.SkipWithError("the core took another command than the last write");
    state.SetLabel(g_board->dspRealTime ? "DSP thread real-time" : "DSP thread default scheduling");
}
BENCHMARK(BM_DspKeyWrite)->UseRealTime();

/** SharcInterface::write of one command into core 1's ring, not blocking. The ring is left to
    drain (timing paused) after every half ring, so that no write finds it full; the core takes
    commands meanwhile as it does on the board. */
void BM_SharcRingWrite(benchmark::State& state)
{
    DspMsgHandler* dsp = g_board->dspReady();
    if (dsp == nullptr)
    {
        state.SkipWithError("the simulated cores or the netlist did not come up");
        return;
    }
    auto& core = BenchBoard::core(0);
    const uint64_t packed = sharc::packCommand(C_DspModule, C_DspChannel, C_DspAux, C_DspParameter);
    comm_cmd_struct command;
    command.word0 = sharc::word0Of(packed);
    command.word1 = sharc::word1Of(packed) | sharc::C_WriteFlag;
    size_t written = core.commandCount();
    uint32_t inBatch = 0;
    for (auto _ : state)
    {
        if (inBatch == sharc::C_RingSlots / 2)
        {
            state.PauseTiming();
            const bool drained = core.waitForCommands(written, 5000);
            state.ResumeTiming();
            if (!drained)
            {
                state.SkipWithError("the core did not drain the ring");
                break;
            }
            inBatch = 0;
        }
        command.value = static_cast<uint32_t>(written);
        if (!dsp->write(0, false, command))
        {
            state.SkipWithError("the ring was full");
            break;
        }
        ++written;
        ++inBatch;
    }
    if (!core.waitForCommands(written, 5000))
        state.SkipWithError("the core did not take every command");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharcRingWrite)->UseRealTime();

/** The same write, blocking, without pauses: the ring fills and the writer waits for the core,
    so the figure is the rate the simulated core takes commands at, not the daemon's cost. */
void BM_SharcRingWriteBlocking(benchmark::State& state)
{
    DspMsgHandler* dsp = g_board->dspReady();
    if (dsp == nullptr)
    {
        state.SkipWithError("the simulated cores or the netlist did not come up");
        return;
    }
    auto& core = BenchBoard::core(0);
    const uint64_t packed = sharc::packCommand(C_DspModule, C_DspChannel, C_DspAux, C_DspParameter);
    comm_cmd_struct command;
    command.word0 = sharc::word0Of(packed);
    command.word1 = sharc::word1Of(packed) | sharc::C_WriteFlag;
    size_t written = core.commandCount();
    for (auto _ : state)
    {
        command.value = static_cast<uint32_t>(written);
        if (!dsp->write(0, true, command))
        {
            state.SkipWithError("a blocking write timed out");
            break;
        }
        ++written;
    }
    if (!core.waitForCommands(written, 5000))
        state.SkipWithError("the core did not take every command");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharcRingWriteBlocking)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try
    {
        BenchBoard board;
        g_board = &board;
        benchmark::RunSpecifiedBenchmarks();
        g_board = nullptr;
    }
    catch (const std::exception& e)
    {
        std::cerr << "dravik_daemon_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
