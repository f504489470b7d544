#include "Services/DspTuning.h"

#include "Dispatch/DspMsgHandler.h"
#include "Utility/DaemonInstance.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

const orvane_linux::thread_arg adituning_thread_arg{"AdiTuning", 0, 17, SCHED_RR, false, 16384};

namespace
{
constexpr uint16_t C_Core1Port = 54321;
constexpr uint16_t C_Core2Port = 12345;
constexpr int C_ListenBacklog = 10;

/** The daemon's DSP message handler, reached only when a server first talks to its core. */
class DspMsgHandlerAecLink : public DspAecTuningLink
{
public:
    bool adi_aec_test_tx(int core, bool flag, const std::vector<uint8_t>& data, uint32_t value) override
    {
        return DspMsgHandler::GetInstance()->adi_aec_test_tx(core, flag, data, value);
    }
    int adi_aec_test_rx(int core, uint32_t* packet) override
    {
        return DspMsgHandler::GetInstance()->adi_aec_test_rx(core, packet);
    }
    void adi_aec_reset_tune(int core) override { DspMsgHandler::GetInstance()->adi_aec_reset_tune(core); }
};

DspAecTuningLink* dsp_handler_link()
{
    static DspMsgHandlerAecLink link;
    return &link;
}
} // namespace

DravikAdiTuningServer::DravikAdiTuningServer(int core, uint16_t tcp_port, const char* failure_prefix)
    : orvane_linux::Thread(adituning_thread_arg),
      reply_buffer(C_ReplyBufferBytes / sizeof(uint32_t), 0),
      receive_buffer{},
      configured_core(core),
      port(tcp_port),
      prefix(failure_prefix),
      aec(dsp_handler_link())
{
}

DravikAdiTuningServer::~DravikAdiTuningServer()
{
    if (listen_socket != -1)
        ::close(listen_socket);
}

int DravikAdiTuningServer::start_server(uint16_t tcp_port)
{
    listen_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_socket == -1)
    {
        std::printf("%ssocket creation\n", prefix);
        std::fflush(stdout);
        return -1;
    }
    std::memset(&server_address, 0, sizeof server_address);
    server_address.sin_family = AF_INET;
    server_address.sin_addr.s_addr = htonl(INADDR_ANY);
    server_address.sin_port = htons(tcp_port);
    if (::bind(listen_socket, reinterpret_cast<sockaddr*>(&server_address), sizeof server_address) != 0)
    {
        std::printf("%sbind to socket\r\n", prefix);
        std::fflush(stdout);
        return -1;
    }
    if (::listen(listen_socket, C_ListenBacklog) != 0)
    {
        std::printf("%slisten to socket\r\n", prefix);
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

void DravikAdiTuningServer::reset_tune()
{
    if (aec != nullptr)
        aec->adi_aec_reset_tune(core_index);
}

bool DravikAdiTuningServer::arm2dsp(std::vector<uint8_t> bytes)
{
    if (aec == nullptr)
        return false;
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return aec->adi_aec_test_tx(core_index, false, bytes, length);
}

int DravikAdiTuningServer::dsp2arm(uint32_t* buffer)
{
    if (aec == nullptr)
        return 0;
    const int count = aec->adi_aec_test_rx(core_index, buffer);
    // The count comes from the DSP: never send more than the packet buffer holds after its
    // header.
    if (count <= 0)
        return 0;
    if (static_cast<size_t>(count) > C_MaxReplyData)
    {
        std::printf("AdiTuning: reply of %d bytes cut to %d\n", count, static_cast<int>(C_MaxReplyData));
        return static_cast<int>(C_MaxReplyData);
    }
    return count;
}

void DravikAdiTuningServer::print_stats() const
{
    std::printf("pc->arm = %d    arm->pc = %d    dsp->arm = %d    max tx/rx time (ns) = %ld\n", bytes_from_client,
                bytes_to_client, bytes_from_dsp, max_transfer_ns);
}

void DravikAdiTuningServer::stop_server()
{
    stopping = true;
    if (listen_socket != -1)
        ::shutdown(listen_socket, SHUT_RDWR);
    const int client = client_socket.load();
    if (client != -1)
        ::shutdown(client, SHUT_RDWR);
}

void DravikAdiTuningServer::run()
{
    core_index = configured_core;
    if (start_server(port) != 0)
        return;
    std::printf("AdiTuning TCP Server running for core %d ... - Test 6\r\n", core_index + 1);
    std::fflush(stdout);

    while (!stopping)
    {
        reset_tune();
        std::memset(&client_address, 0, sizeof client_address);
        client_address_length = sizeof client_address;
        const int client = ::accept4(listen_socket, reinterpret_cast<sockaddr*>(&client_address),
                                     &client_address_length, SOCK_CLOEXEC);
        if (client < 0)
        {
            if (stopping)
                break;
            if (errno != EINTR)
            {
                std::printf("Failed to accept connection (errno=%d)\n", errno);
                std::fflush(stdout);
            }
            continue;
        }
        client_socket = client;
        if (stopping)
            ::shutdown(client, SHUT_RDWR);
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &client_address.sin_addr, address, sizeof address);
        std::printf("Client connected at IP: %s and port: %i\n", address, ntohs(client_address.sin_port));
        std::printf("   rx_buf size = %d                    tx_buf size = %d\n", static_cast<int>(C_ReceiveBufferBytes),
                    static_cast<int>(C_ReplyBufferBytes));
        std::fflush(stdout);
        max_transfer_ns = 0;

        serve_client(client);
        client_socket = -1;
        ::close(client);
    }
}

bool DravikAdiTuningServer::serve_client(int client)
{
    while (!stopping)
    {
        const ssize_t received = ::recv(client, receive_buffer, sizeof receive_buffer, MSG_DONTWAIT);
        if (received > 0)
        {
            bytes_from_client += static_cast<int>(received);
            if (!arm2dsp(std::vector<uint8_t>(receive_buffer, receive_buffer + received)))
            {
                std::printf("arm2dsp failed\r\n");
                std::fflush(stdout);
            }
            continue;
        }
        if (received == 0)
        {
            reset_tune();
            std::printf("End Session\n");
            std::fflush(stdout);
            return true;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
        {
            std::printf("RECV error: %d\n", errno);
            reset_tune();
        }
        drain_replies(client);
    }
    return false;
}

bool DravikAdiTuningServer::drain_replies(int client)
{
    const auto* reply_bytes = reinterpret_cast<const uint8_t*>(reply_buffer.data());
    for (;;)
    {
        const int count = dsp2arm(reply_buffer.data());
        bytes_from_dsp += count;
        if (count == 0)
        {
            std::fflush(stdout);
            return true;
        }
        // A client that went away must not end the daemon with SIGPIPE.
        const ssize_t sent = ::send(client, reply_bytes + C_ReplyDataOffset, static_cast<size_t>(count),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0)
        {
            if (sent < count)
            {
                std::printf("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
                std::printf("Cannot send all at once: txlen = %d    tx = %d\n", count, static_cast<int>(sent));
                std::printf("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
                std::fflush(stdout);
            }
            bytes_to_client += static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        {
            std::printf("SEND error: %d\n", errno);
            reset_tune();
        }
        std::fflush(stdout);
        return sent == 0;
    }
}

DravikAdiTuning::DravikAdiTuning() : DravikAdiTuningServer(0, C_Core1Port, "[DravikAdiTuning::start_server] ") {}

namespace
{
DaemonInstance<DravikAdiTuning> g_tuning;
DaemonInstance<DravikAdiTuning2> g_tuning2;

/** Deletes a server, its loop stopped first when it runs; the destructor closes its socket. */
template <typename Server>
void clear_server(DaemonInstance<Server>& instance)
{
    Server* server = instance.take();
    if (server == nullptr)
        return;
    if (server->is_started() && !server->is_stopping())
    {
        server->stop_server();
        server->join();
    }
    delete server;
}
} // namespace

DravikAdiTuning* DravikAdiTuning::GetInstance()
{
    return g_tuning.get([] { return new DravikAdiTuning(); });
}

void DravikAdiTuning::ClearInstance()
{
    clear_server(g_tuning);
}

DravikAdiTuning2::DravikAdiTuning2() : DravikAdiTuningServer(1, C_Core2Port, "[DravikAdiTuning2::start_server] ") {}

DravikAdiTuning2* DravikAdiTuning2::GetInstance()
{
    return g_tuning2.get([] { return new DravikAdiTuning2(); });
}

void DravikAdiTuning2::ClearInstance()
{
    clear_server(g_tuning2);
}
