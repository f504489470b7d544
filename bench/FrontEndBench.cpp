// Figures of the daemon's two network front ends over loopback: "Set" and "Get" round trips
// per second on the Dravik control port (TCP 19150) and SET and GET lines per second on the
// text control port (TCP 10007), each with one and with 16 client connections at once.
//
// The daemon side runs in this process on the host board, exactly as in the daemon: the
// device-protocol front end started with the protocol service on its ports, the text control
// service, the DSP handler thread and the two simulated DSP cores on the shared memory file
// $DRAVIK_ROOT/dev/mem. Every write goes the whole way: front end, dispatcher, DSP handler,
// command ring, core. After each write phase the cores are checked to hold the last value of
// every connection. The clients are plain sockets, one thread each, one request at a time.
//
// The ports are the device's fixed ones, so run it in a network namespace of its own:
//   tests/support/netns-run.sh <build>/bench/dravik_frontend_bench [--seconds N]
// Nothing leaves loopback; the device's heartbeats go to the loopback broadcast.
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Links/SharcInterface.h"
#include "Dispatch/TimerEventManager.h"
#include "HostBoard.h"
#include "Services/Dravik3rdPartyControl.h"
#include "Services/DravikNetwork.h"
#include "network/XBroadcastAddress.h"
#include "protocol/XDravikMessage.h"
#include "service/XDravikService.h"
#include "sharc/SimSharcCores.h"
#include "support/FakeDspBoard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int C_MaxConnections = 16;
constexpr int C_ControlPort = 19150;
constexpr int C_TextPort = 10007;
constexpr int C_DspModule = 12;
constexpr int C_Aux = 0;
constexpr int C_Parameter = 9;
/** How long a reply may take before a client counts the request as failed and stops. */
constexpr int C_ReplyLimitMs = 40000;

/** The parameter a connection writes: channel i of the gain module on core 1. */
std::string gain_key(int i)
{
    return "/DSP/Gain_0/" + std::to_string(C_DspModule) + "/5/" + std::to_string(i) + "/" + std::to_string(C_Aux) +
           "/" + std::to_string(C_Parameter);
}

std::string object_name(int i)
{
    return "G" + std::to_string(i);
}

void put_be32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

/** The text control's object file: one object per gain key, whole numbers (scale 1, no decimals). */
void write_text_objects()
{
    std::vector<uint8_t> bytes(2 + 128 * C_MaxConnections, 0);
    bytes[1] = static_cast<uint8_t>(C_MaxConnections);
    for (int i = 0; i < C_MaxConnections; ++i)
    {
        const size_t at = 2 + 128 * static_cast<size_t>(i);
        const std::string name = object_name(i);
        const std::string key = gain_key(i);
        std::copy(name.begin(), name.end(), bytes.begin() + static_cast<long>(at));
        bytes[at + 33] = static_cast<uint8_t>(THIRDPARTY_FORM_SCALED << 2);
        put_be32(bytes, at + 36, 1);
        put_be32(bytes, at + 40, -1000);
        put_be32(bytes, at + 44, 1000);
        std::copy(key.begin(), key.end(), bytes.begin() + static_cast<long>(at + 48));
        std::fill(bytes.begin() + static_cast<long>(at + 112), bytes.begin() + static_cast<long>(at + 128), 0xFF);
    }
    std::ofstream out(Dravik3rdPartyControl::C_ConfigPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/** One client connection: blocking socket, replies read up to their CR. */
class Connection
{
public:
    explicit Connection(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool send_all(const char* bytes, size_t length)
    {
        while (length > 0)
        {
            const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    /** The next reply up to and with its CR; empty on a closed connection or time-out. */
    std::string reply()
    {
        for (;;)
        {
            const size_t cr = buffer.find('\r');
            if (cr != std::string::npos)
            {
                std::string line = buffer.substr(0, cr + 1);
                buffer.erase(0, cr + 1);
                return line;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, C_ReplyLimitMs) <= 0)
                return std::string();
            char chunk[2048];
            const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return std::string();
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    bool ok = false;

private:
    int fd = -1;
    std::string buffer;
};

enum class Port
{
    control,
    text
};
enum class Op
{
    set,
    get
};

/** What one client thread did in the measured window. */
struct Tally
{
    long done = 0;
    long failed = 0;
    int last_value = 0;
    bool wrote = false;
};

/** One request of a client and the check of its reply. */
class Client
{
public:
    Client(Port port, int index) : port(port), index(index), connection(port == Port::control ? C_ControlPort : C_TextPort)
    {
        key = gain_key(index);
    }

    bool connected() const { return connection.ok; }

    bool request(Op op, int value)
    {
        if (port == Port::control)
        {
            const OrvaneDravikCommandID command = op == Op::set ? DravikCommand_Set : DravikCommand_Get;
            frame.XinitializeMessage(command);
            frame.XaddNumericSegment(command, juce::String(key), op == Op::set ? value : 0);
            uint32_t length = 0;
            const char* bytes = frame.XgetOutgoingMessageBuffer(length);
            if (!connection.send_all(bytes, length))
                return false;
            const std::string answer = connection.reply();
            return XDravikMessage::XobtainValidateCommandID(answer.data(), static_cast<uint32_t>(answer.size())) ==
                   DravikCommand_Ok;
        }
        const std::string line = op == Op::set ? "SET " + object_name(index) + " " + std::to_string(value) + "\r"
                                               : "GET " + object_name(index) + "\r";
        if (!connection.send_all(line.data(), line.size()))
            return false;
        const std::string answer = connection.reply();
        return op == Op::set ? answer == "OK\r" : answer.compare(0, object_name(index).size() + 1, object_name(index) + "=") == 0;
    }

private:
    Port port;
    int index;
    std::string key;
    Connection connection;
    XDravikNumericMessage frame;
};

/** The daemon side: device root, host board, cores, netlist keys, DSP handler, front end and
    text control service. */
class Device
{
public:
    Device()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/dravik_frontend_bench_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        root = juce::File(pattern);
        ::setenv("DRAVIK_ROOT", pattern.c_str(), 1);
        ::setenv("DRAVIK_NET_IF", "lo", 1);
        for (const char* sub : {"root", "root/tmp", "root/data"})
            if (!root.getChildFile(sub).createDirectory())
                throw std::runtime_error("cannot lay out the device root");
        if (::chdir(root.getChildFile("root").getFullPathName().toRawUTF8()) != 0)
            throw std::runtime_error("cannot change into the device root");

        dravik::host::installHostBoard();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        SharcInterface::SetBoardServices(&board);
        nDspBootMode = 0;
        MsgDispatcher::set_handler_source(HANDLER_DSP, [] { return static_cast<MsgHandler*>(DspMsgHandler::GetInstance()); });
        dsp = DspMsgHandler::GetInstance();
        if (!dsp->is_core_active(0) || !dsp->is_core_active(1))
            throw std::runtime_error("the simulated cores did not come up");

        DataModelContainer* data = DataModelContainer::GetInstance();
        for (const char* key : {"/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2", "/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2",
                                "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2"})
            data->create(key, DataModelULong(0), DataModelULong(0xFFFFFFFFu), DataModelULong(0), DATA_NUMBER, false,
                         CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create("/Dev/Password", std::string(), std::string(), std::string(), DATA_STRING, true,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        const uint8_t image1[] = {1, 2, 3, 4};
        const uint8_t image2[] = {5, 6, 7, 8};
        dsp->init_netlist(image1, sizeof image1, image2, sizeof image2);
        for (int i = 0; i < C_MaxConnections; ++i)
        {
            // As the netlist loading does: the command first, then the key.
            if (!dsp->add_to_map(gain_key(i), 5, C_DspModule, i, C_Aux, C_Parameter))
                throw std::runtime_error("cannot map a netlist key");
            data->create(gain_key(i), -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        }
        if (!dsp->verify_netlist())
            throw std::runtime_error("the cores did not take the netlist");
        dsp->start(nullptr);

        TimerEventManager::GetInstance()->start(nullptr);
        front = DravikNetwork::GetInstance();
        front->start();
        write_text_objects();
        text.reset(new Dravik3rdPartyControl());
        const std::vector<int> failed = text->start_service();
        if (!failed.empty() || text->init_config() != 1)
            throw std::runtime_error("the text control service did not start");
    }

    ~Device()
    {
        text.reset();
        front->stop();
        dsp->stop_thread();
        dravik::host::SimSharcBoard::instance().stop();
        dravik::host::uninstallHostBoard();
        SharcInterface::SetBoardServices(nullptr);
        if (::chdir("/") == 0)
            root.deleteRecursively();
    }

    /** Whether core 1 holds the value for connection i's parameter (the ring is worked off
        on the core's own thread, so it is given a moment). */
    static bool core_holds(int i, int value)
    {
        const uint64_t packed = sharc::packCommand(C_DspModule, i, C_Aux, C_Parameter);
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        do
        {
            const auto held =
                dravik::host::SimSharcBoard::instance().core(0).parameter(sharc::word0Of(packed), sharc::word1Of(packed));
            if (held && static_cast<int>(*held) == value)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (Clock::now() < deadline);
        return false;
    }

private:
    juce::File root;
    dravik::test::FakeDspBoard board;
    DspMsgHandler* dsp = nullptr;
    DravikNetwork* front = nullptr;
    std::unique_ptr<Dravik3rdPartyControl> text;
};

struct Figure
{
    const char* port;
    const char* op;
    int connections;
    double per_second = 0;
    double mean_us = 0;
    long failed = 0;
    bool cores_hold = true;
};

/** Every client sends requests one after another for the window; all start together. */
Figure measure(Port port, Op op, int connections, double seconds)
{
    Figure figure{port == Port::control ? "control (19150)" : "text (10007)", op == Op::set ? "Set" : "Get",
                  connections};
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < connections; ++i)
    {
        clients.emplace_back(new Client(port, i));
        if (!clients.back()->connected())
            throw std::runtime_error("cannot connect to the device");
    }
    std::vector<Tally> tallies(static_cast<size_t>(connections));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> measuring{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
    {
        threads.emplace_back([&, i] {
            Client& client = *clients[static_cast<size_t>(i)];
            Tally& tally = tallies[static_cast<size_t>(i)];
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            long turn = 0;
            while (!stop.load())
            {
                // A different value every time, inside the keys' range.
                const int value = static_cast<int>((turn++ * 37 + i) % 2000) - 1000;
                const bool ok = client.request(op, value);
                if (op == Op::set && ok)
                {
                    tally.last_value = value;
                    tally.wrote = true;
                }
                if (!measuring.load())
                    continue;
                if (ok)
                    ++tally.done;
                else
                {
                    ++tally.failed;
                    if (tally.failed > 10)
                        break;
                }
            }
        });
    }
    while (ready.load() < connections)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    go = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // warm-up
    measuring = true;
    const auto begun = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - begun).count();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    long done = 0;
    for (const Tally& tally : tallies)
    {
        done += tally.done;
        figure.failed += tally.failed;
    }
    figure.per_second = static_cast<double>(done) / elapsed;
    figure.mean_us = done > 0 ? elapsed * 1e6 * connections / static_cast<double>(done) : 0;
    if (op == Op::set)
        for (int i = 0; i < connections; ++i)
            figure.cores_hold = figure.cores_hold && tallies[static_cast<size_t>(i)].wrote &&
                                Device::core_holds(i, tallies[static_cast<size_t>(i)].last_value);
    return figure;
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(0.5, std::atof(argv[i + 1]));

    // The daemon's console lines (one per write) go to a file, the figures to the terminal.
    std::fflush(stdout);
    const int out = ::dup(STDOUT_FILENO);
    const std::string log = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                            "/dravik_frontend_bench.log";
    const int logfd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logfd >= 0)
    {
        ::dup2(logfd, STDOUT_FILENO);
        ::close(logfd);
    }

    std::vector<Figure> figures;
    try
    {
        Device device;
        for (Port port : {Port::control, Port::text})
            for (int connections : {1, C_MaxConnections})
                for (Op op : {Op::set, Op::get})
                    figures.push_back(measure(port, op, connections, seconds));
    }
    catch (const std::exception& e)
    {
        dprintf(out, "dravik_frontend_bench: %s (console lines in %s)\n", e.what(), log.c_str());
        return 1;
    }

    dprintf(out, "| port | request | connections | requests/s | mean round trip | failed | cores hold the last writes |\n");
    dprintf(out, "|---|---|---|---|---|---|---|\n");
    bool good = true;
    for (const Figure& f : figures)
    {
        const bool isSet = std::strcmp(f.op, "Set") == 0;
        dprintf(out, "| %s | %s | %d | %.0f | %.1f us | %ld | %s |\n", f.port, f.op, f.connections, f.per_second,
                f.mean_us, f.failed, isSet ? (f.cores_hold ? "yes" : "NO") : "-");
        good = good && f.failed == 0 && f.cores_hold;
    }
    return good ? 0 : 2;
}
