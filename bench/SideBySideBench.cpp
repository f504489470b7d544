// The daemon's request path against a general-purpose key/value server, measured side by side
// in one run with one client: requests per second on the text control port (TCP 10007) and on
// the Dravik control port (TCP 19150) of a real DravikDsp, and on a Redis server answering the
// same number of inline commands, with 1 and with 16 connections.
//
// The program starts both servers itself: redis-server (Debian's package) on a free loopback
// port, without persistence, and DravikDsp with boot option 0 on the simulated board in a
// temporary device root, with a netlist of 16 gain parameters on DSP core 1 and one text
// control object per parameter. The daemon's ports are the device's fixed ones, so the whole
// program runs in a network namespace of its own:
//
//   ninja -C build dravik_sidebyside_bench DravikDsp
//   tests/support/netns-run.sh build/bench/dravik_sidebyside_bench [--seconds 2] [--rounds 5]
//       [--only <part of a workload's name>] [--daemon <another build of DravikDsp>]
//
// --daemon starts the given program instead of the daemon of this build (an older build for an
// A/B comparison, or a wrapper that runs the daemon under a profiler); it is started in the
// device root's "root" folder with the same arguments and environment.
//
// The client is the same for both servers: one thread and one blocking socket (TCP_NODELAY)
// per connection, one request at a time; connection i reads and writes its own key. In every
// round each workload is measured against Redis and against the daemon one right after the
// other (the order alternating from round to round), so that both see the same load of the
// machine; the ratio of a round is the daemon's rate over Redis's. The table gives the median
// of the rounds and their range.
//
// Every reply is checked; a write to the daemon counts only when answered "Ok"/"OK", which it
// is once the DSP handler has put the command into the core's ring. At the end every written
// key is subscribed, so that the DSP handler reads it back from the core, and its value read
// again: a write that never reached the core would have been replaced by the core's value.
// The program exits with 2 on any failed request or lost write. Nothing leaves loopback.
#include "Startup/NetlistLoad.h"
#include "protocol/XDravikMessage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef DRAVIK_DSP_BINARY
#error "DRAVIK_DSP_BINARY names the daemon to start"
#endif

namespace
{
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int C_MaxConnections = 16;
constexpr int C_ControlPort = 19150;
constexpr int C_UpdatePort = 19151;
constexpr int C_TextPort = 10007;
constexpr int C_GainModule = 12;
/** How long one reply may take before the request counts as failed. */
constexpr int C_ReplyLimitMs = 20000;

std::string gain_key(int i)
{
    return "/DSP/Gain_0/" + std::to_string(C_GainModule) + "/0/" + std::to_string(i) + "/0/9";
}

std::string object_name(int i)
{
    return "G" + std::to_string(i);
}

void put16(Bytes& bytes, size_t at, int value)
{
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

void put32(Bytes& bytes, size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

/** A netlist file with one gain module on core 1 and C_MaxConnections parameters of it. */
Bytes netlist_bytes()
{
    using namespace netlist_file;
    Bytes file(C_RecordOffset, 0);
    const Bytes images[2] = {{0, 1, 0xAA, 0xBB, 1, 2, 3, 4}, {0, 0, 0xCC, 0xDD, 5, 6, 7, 8}};
    for (int core = 0; core < 2; ++core)
    {
        const size_t at = core == 0 ? C_Image1Offset : C_Image2Offset;
        std::copy(images[core].begin(), images[core].end(), file.begin() + static_cast<long>(at));
        put16(file, at + C_ImageLengthOffset, static_cast<int>(images[core].size()));
    }
    for (int i = 0; i < C_ModuleTableEntries; ++i)
    {
        put16(file, C_ModuleIdOffset + 2 * static_cast<size_t>(i), i == 0 ? C_GainModule : C_ModuleListEnd);
        put16(file, C_PlacementOffset + 2 * static_cast<size_t>(i), i == 0 ? 0x005 : 0xFFFF);
    }
    std::fill(file.begin() + C_TriggerOffset, file.begin() + C_RecordOffset, 0xFF);
    std::string records;
    for (int i = 0; i < C_MaxConnections; ++i)
        records += gain_key(i) + ":0;";
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

/** The text control's objects: one per gain key, whole numbers (scaled form, scale 1). */
Bytes text_objects_bytes()
{
    Bytes bytes(2 + 128 * C_MaxConnections, 0);
    put16(bytes, 0, C_MaxConnections);
    for (int i = 0; i < C_MaxConnections; ++i)
    {
        const size_t at = 2 + 128 * static_cast<size_t>(i);
        const std::string name = object_name(i);
        const std::string key = gain_key(i);
        std::copy(name.begin(), name.end(), bytes.begin() + static_cast<long>(at));
        bytes[at + 33] = static_cast<uint8_t>(3 << 2);
        put32(bytes, at + 36, 1);
        put32(bytes, at + 40, -1000);
        put32(bytes, at + 44, 1000);
        std::copy(key.begin(), key.end(), bytes.begin() + static_cast<long>(at + 48));
        std::fill(bytes.begin() + static_cast<long>(at + 112), bytes.begin() + static_cast<long>(at + 128), 0xFF);
    }
    return bytes;
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** A loopback port that nothing listens on now. */
int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

/** A child process with standard output and error in a file; killed when the object goes. */
class Child
{
public:
    Child(const std::vector<std::string>& args, const std::string& folder, const std::string& log,
          const std::vector<std::pair<std::string, std::string>>& environment)
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0)
            throw std::runtime_error("cannot open " + log);
        pid = ::fork();
        if (pid == 0)
        {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            for (const auto& variable : environment)
                ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
            if (::chdir(folder.c_str()) != 0)
                ::_exit(126);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
        if (pid < 0)
            throw std::runtime_error("cannot start " + args[0]);
    }
    ~Child()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const
    {
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
    }
    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
};

/** Checks the condition every 10 ms until it holds or the limit has passed. */
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!condition())
    {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/** One client connection: a blocking socket with a receive time limit. */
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
        ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval limit{C_ReplyLimitMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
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
    bool send_all(const std::string& bytes) { return send_all(bytes.data(), bytes.size()); }

    /** Bytes up to and with the first `end`; empty on a closed connection or time-out. */
    std::string line(char end)
    {
        for (;;)
        {
            const size_t at = buffer.find(end);
            if (at != std::string::npos)
            {
                std::string text = buffer.substr(0, at + 1);
                buffer.erase(0, at + 1);
                return text;
            }
            if (!fill())
                return std::string();
        }
    }

    /** One reply of the key/value server: a line, or a bulk string "$n\r\n" with its n bytes
        and CR LF; empty on a closed connection or time-out. */
    std::string resp()
    {
        std::string head = line('\n');
        if (head.size() < 2 || head[0] != '$' || head[1] == '-')
            return head;
        const size_t length = std::strtoul(head.c_str() + 1, nullptr, 10) + 2;
        while (buffer.size() < length)
            if (!fill())
                return std::string();
        head += buffer.substr(0, length);
        buffer.erase(0, length);
        return head;
    }

    bool ok = false;

private:
    bool fill()
    {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int fd = -1;
    std::string buffer;
};

std::string dravik_frame(OrvaneDravikCommandID command, const std::string& key, int value)
{
    XDravikNumericMessage message;
    message.XinitializeMessage(command);
    message.XaddNumericSegment(command, juce::String(key), value);
    uint32_t length = 0;
    const char* bytes = message.XgetOutgoingMessageBuffer(length);
    return std::string(bytes, length);
}

/** The first segment's data of a reply to a numeric request; empty when it is no "Ok". */
std::string dravik_reply_value(const std::string& reply, OrvaneDravikCommandID /*request*/)
{
    if (XDravikMessage::XobtainValidateCommandID(reply.data(), static_cast<uint32_t>(reply.size())) != DravikCommand_Ok)
        return std::string();
    XDravikNumericMessage reader;
    if (!reader.XinterpretMessageBuffer(reply.data(), static_cast<uint32_t>(reply.size())))
        return std::string();
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    if (!reader.XinterpretNextSegment(target, targetLength, data, dataLength) || data == nullptr)
        return std::string();
    return std::string(data, dataLength);
}

bool dravik_ok(const std::string& reply)
{
    return XDravikMessage::XobtainValidateCommandID(reply.data(), static_cast<uint32_t>(reply.size())) == DravikCommand_Ok;
}

/** One kind of request, in its daemon form and in its key/value server form. */
struct Workload
{
    const char* name;
    const char* redis_form;
    int port;
    bool write;
    /** One request of connection i with a value on its connection; true when answered as
        expected. */
    std::function<bool(Connection&, int, int)> daemon;
    std::function<bool(Connection&, int, int)> redis;
};

std::vector<Workload> workloads()
{
    const auto redis_get = [](Connection& c, int i, int) {
        return c.send_all("GET k" + std::to_string(i) + "\r\n") && c.resp().rfind("$", 0) == 0;
    };
    const auto redis_set = [](Connection& c, int i, int value) {
        return c.send_all("SET k" + std::to_string(i) + " " + std::to_string(value) + "\r\n") && c.resp() == "+OK\r\n";
    };
    std::vector<Workload> all;
    all.push_back({"text HEARTBEAT", "PING", C_TextPort, false,
                   [](Connection& c, int, int) { return c.send_all("HEARTBEAT\r") && c.line('\r') == "OK\r"; },
                   [](Connection& c, int, int) { return c.send_all("PING\r\n") && c.resp() == "+PONG\r\n"; }});
    all.push_back({"text GET (DSP key)", "GET", C_TextPort, false,
                   [](Connection& c, int i, int) {
                       return c.send_all("GET " + object_name(i) + "\r") &&
                              c.line('\r').rfind(object_name(i) + "=", 0) == 0;
                   },
                   redis_get});
    all.push_back({"text SET (DSP key)", "SET", C_TextPort, true,
                   [](Connection& c, int i, int value) {
                       return c.send_all("SET " + object_name(i) + " " + std::to_string(value) + "\r") &&
                              c.line('\r') == "OK\r";
                   },
                   redis_set});
    all.push_back({"control Get /Sys/Dhcp", "GET", C_ControlPort, false,
                   [](Connection& c, int, int) {
                       return c.send_all(dravik_frame(DravikCommand_Get, "/Sys/Dhcp", 0)) &&
                              !dravik_reply_value(c.line('\r'), DravikCommand_Get).empty();
                   },
                   redis_get});
    all.push_back({"control Set /Dev/Mute", "SET", C_ControlPort, false,
                   [](Connection& c, int, int) {
                       return c.send_all(dravik_frame(DravikCommand_Set, "/Dev/Mute", 0)) && dravik_ok(c.line('\r'));
                   },
                   redis_set});
    all.push_back({"control Get (DSP key)", "GET", C_ControlPort, false,
                   [](Connection& c, int i, int) {
                       return c.send_all(dravik_frame(DravikCommand_Get, gain_key(i), 0)) &&
                              !dravik_reply_value(c.line('\r'), DravikCommand_Get).empty();
                   },
                   redis_get});
    all.push_back({"control Set (DSP key)", "SET", C_ControlPort, true,
                   [](Connection& c, int i, int value) {
                       return c.send_all(dravik_frame(DravikCommand_Set, gain_key(i), value)) && dravik_ok(c.line('\r'));
                   },
                   redis_set});
    return all;
}

/** What one window gave: requests per second, failures, and the last value each connection
    wrote successfully (INT32_MIN: none). */
struct Window
{
    double per_second = 0;
    /** Time from a request's first byte sent to its reply read, in microseconds: the median
        and the 99th percentile over every request of the window. */
    double p50_us = 0;
    double p99_us = 0;
    long failed = 0;
    std::vector<int> last_written;
};

/** Every connection sends requests one after another for the window; all start together after
    a warm-up of a quarter of the window. */
Window measure(const std::function<bool(Connection&, int, int)>& request, int port, int connections, double seconds)
{
    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < connections; ++i)
    {
        clients.emplace_back(new Connection(port));
        if (!clients.back()->ok)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    Window window;
    window.last_written.assign(static_cast<size_t>(connections), INT32_MIN);
    std::vector<long> done(static_cast<size_t>(connections), 0);
    std::vector<long> failed(static_cast<size_t>(connections), 0);
    std::vector<std::vector<float>> latencies(static_cast<size_t>(connections));
    for (auto& each : latencies)
        each.reserve(1 << 18);
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> measuring{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
        threads.emplace_back([&, i] {
            const auto at = static_cast<size_t>(i);
            while (!go.load())
                std::this_thread::yield();
            long turn = 0;
            while (!stop.load())
            {
                // A different value every time, inside the keys' range.
                const int value = static_cast<int>((turn++ * 37 + i) % 2000) - 1000;
                const auto sent = Clock::now();
                const bool ok = request(*clients[at], i, value);
                const auto answered = Clock::now();
                if (ok)
                    window.last_written[at] = value;
                if (!ok)
                {
                    ++failed[at];
                    // A connection whose reply went missing is out of step: it stops.
                    break;
                }
                if (measuring.load())
                {
                    ++done[at];
                    latencies[at].push_back(std::chrono::duration<float, std::micro>(answered - sent).count());
                }
            }
        });
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 4));
    measuring = true;
    const auto begun = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - begun).count();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    long total = 0;
    for (int i = 0; i < connections; ++i)
    {
        total += done[static_cast<size_t>(i)];
        window.failed += failed[static_cast<size_t>(i)];
    }
    window.per_second = static_cast<double>(total) / elapsed;
    std::vector<float> all;
    for (const auto& each : latencies)
        all.insert(all.end(), each.begin(), each.end());
    if (!all.empty())
    {
        const auto at = [&all](double share) {
            auto nth = all.begin() + static_cast<long>(share * static_cast<double>(all.size() - 1));
            std::nth_element(all.begin(), nth, all.end());
            return static_cast<double>(*nth);
        };
        window.p50_us = at(0.50);
        window.p99_us = at(0.99);
    }
    return window;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

std::string range_text(const std::vector<double>& values, const char* format)
{
    char text[64];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::snprintf(text, sizeof text, format, *low, *high);
    return text;
}

double load_average()
{
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 2.0;
    int rounds = 5;
    std::string only;
    std::string daemon_binary = DRAVIK_DSP_BINARY;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(0.5, std::atof(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--daemon") == 0)
            daemon_binary = argv[i + 1];
    }
    ::signal(SIGPIPE, SIG_IGN);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/dravik_sidebyside_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string root = pattern;
    int status = 0;
    try
    {
        for (const char* folder : {"/root", "/root/tmp", "/root/data", "/etc", "/dev"})
            ::mkdir((root + folder).c_str(), 0755);
        write_file(root + "/root/data/dravik_netlist", netlist_bytes());
        write_file(root + "/root/data/dravik_thirdparty", text_objects_bytes());

        const int redis_port = free_port();
        Child redis({"redis-server", "--port", std::to_string(redis_port), "--bind", "127.0.0.1", "--save", "",
                     "--appendonly", "no", "--daemonize", "no"},
                    root, root + "/redis.log", {});
        const std::string console = root + "/daemon.log";
        Child daemon({daemon_binary, "0"}, root + "/root", console,
                     {{"DRAVIK_ROOT", root}, {"HOME", root}, {"DRAVIK_BOARD", "sim"}, {"DRAVIK_MAC", "02-11-22-33-44-55"},
                      {"DRAVIK_NET_IF", "lo"}});
        if (!wait_until([&] { return Connection(redis_port).ok; }, std::chrono::seconds(20)))
            throw std::runtime_error("redis-server did not start (is the package installed?): " +
                                     read_file(root + "/redis.log"));
        if (!wait_until([&] { return read_file(console).find("Device unmuted") != std::string::npos; },
                        std::chrono::seconds(90)))
            throw std::runtime_error("the daemon did not finish its start: " + read_file(console).substr(0, 4000));
        if (!wait_until([&] { return Connection(C_TextPort).ok && Connection(C_ControlPort).ok; }, std::chrono::seconds(30)))
            throw std::runtime_error("the daemon's ports did not open");

        std::printf("%s pid %d, redis-server pid %d on port %d; %d rounds of %.1f s per figure; load "
                    "average %.1f at the start\n",
                    daemon_binary.c_str(), daemon.id(), static_cast<int>(redis.id()), redis_port, rounds, seconds, load_average());
        std::printf("| workload | Redis | connections | Redis requests/s (range) | daemon requests/s (range) | "
                    "daemon / Redis (range) | Redis p50 / p99 µs | daemon p50 / p99 µs |\n|---|---|---|---|---|---|---|---|\n");
        std::fflush(stdout);

        std::vector<int> last_written(C_MaxConnections, INT32_MIN);
        for (const Workload& workload : workloads())
            for (int connections : {1, C_MaxConnections})
            {
                if (!only.empty() && std::string(workload.name).find(only) == std::string::npos)
                    continue;
                std::vector<double> redis_rates;
                std::vector<double> daemon_rates;
                std::vector<double> ratios;
                std::vector<double> redis_p50, redis_p99, daemon_p50, daemon_p99;
                for (int round = 0; round < rounds; ++round)
                {
                    Window r;
                    Window d;
                    if (round % 2 == 0)
                    {
                        r = measure(workload.redis, redis_port, connections, seconds);
                        d = measure(workload.daemon, workload.port, connections, seconds);
                    }
                    else
                    {
                        d = measure(workload.daemon, workload.port, connections, seconds);
                        r = measure(workload.redis, redis_port, connections, seconds);
                    }
                    if (r.failed != 0 || d.failed != 0)
                    {
                        std::printf("%s, %d connections: %ld failed requests to Redis, %ld to the daemon\n",
                                    workload.name, connections, r.failed, d.failed);
                        status = 2;
                    }
                    if (workload.write)
                        for (size_t i = 0; i < d.last_written.size(); ++i)
                            if (d.last_written[i] != INT32_MIN)
                                last_written[i] = d.last_written[i];
                    redis_rates.push_back(r.per_second);
                    daemon_rates.push_back(d.per_second);
                    ratios.push_back(r.per_second > 0 ? d.per_second / r.per_second : 0);
                    redis_p50.push_back(r.p50_us);
                    redis_p99.push_back(r.p99_us);
                    daemon_p50.push_back(d.p50_us);
                    daemon_p99.push_back(d.p99_us);
                }
                std::printf("| %s | %s | %d | %.0f (%s) | %.0f (%s) | %.2f (%s) | %.0f / %.0f | %.0f / %.0f |\n", workload.name,
                            workload.redis_form, connections, median(redis_rates),
                            range_text(redis_rates, "%.0f-%.0f").c_str(), median(daemon_rates),
                            range_text(daemon_rates, "%.0f-%.0f").c_str(), median(ratios),
                            range_text(ratios, "%.2f-%.2f").c_str(), median(redis_p50), median(redis_p99),
                            median(daemon_p50), median(daemon_p99));
                std::fflush(stdout);
            }

        // The writes reached the core: with every written key subscribed, the DSP handler reads
        // them back from the core and stores what the core holds.
        Connection updates(C_UpdatePort);
        Connection control(C_ControlPort);
        for (int i = 0; i < C_MaxConnections; ++i)
            if (last_written[static_cast<size_t>(i)] != INT32_MIN)
                updates.send_all(dravik_frame(DravikCommand_Subscribe, gain_key(i), 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int lost = 0;
        for (int i = 0; i < C_MaxConnections; ++i)
        {
            const int wrote = last_written[static_cast<size_t>(i)];
            if (wrote == INT32_MIN)
                continue;
            control.send_all(dravik_frame(DravikCommand_Get, gain_key(i), 0));
            const std::string held = dravik_reply_value(control.line('\r'), DravikCommand_Get);
            if (held != std::to_string(wrote))
            {
                std::printf("%s: wrote %d, the core holds \"%s\"\n", gain_key(i).c_str(), wrote, held.c_str());
                ++lost;
            }
        }
        std::printf("Writes checked on the core: %s; load average %.1f at the end\n",
                    lost == 0 ? "all held" : "SOME LOST", load_average());
        if (lost != 0 || !daemon.running())
            status = 2;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "dravik_sidebyside_bench: %s\n", e.what());
        status = 1;
    }
    if (!juce::File(root).deleteRecursively())
        std::fprintf(stderr, "could not remove %s\n", root.c_str());
    return status;
}
