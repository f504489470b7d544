#pragma once
// Two TCP servers that bridge a tuning tool on a PC to the acoustic echo canceller on a SHARC
// core: DravikAdiTuning for core 1 on TCP 54321, DravikAdiTuning2 for core 2 on TCP 12345.
// Each serves one client at a time: every chunk the client sends goes to the echo canceller
// of its core as one bulk packet, and the data of the core's reply packets goes back to the
// client. Starting one means creating its singleton and starting its thread.
#include "Utility/Thread.h"

#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <vector>

/** The echo canceller's test-data path of the DSP message handler, for one core. */
class DspAecTuningLink
{
public:
    virtual ~DspAecTuningLink() = default;
    /** Sends the bytes (a whole number of words) as one test-data bulk packet with the value
        word; false when the packet could not be handed to the core. */
    virtual bool adi_aec_test_tx(int core, bool flag, const std::vector<uint8_t>& data, uint32_t value) = 0;
    /** Takes one reply packet into the buffer (0x20000 bytes); the number of reply data bytes,
        which start at word 9, or 0 when there is none. */
    virtual int adi_aec_test_rx(int core, uint32_t* packet) = 0;
    /** Sends the core's reset-tune command without blocking. */
    virtual void adi_aec_reset_tune(int core) = 0;
};

/** The thread record of both tuning servers. */
extern const orvane_linux::thread_arg adituning_thread_arg;

/** One tuning server; the two classes below differ only in core, port and texts. */
class DravikAdiTuningServer : public orvane_linux::Thread
{
public:
    ~DravikAdiTuningServer() override;

    /** The server loop: runs until the process ends (or stop_server is called). */
    void run() override;
    /** Opens the listening socket; 0 when listening, -1 on failure (with a console line). */
    int start_server(uint16_t port);
    /** Sends one chunk to the core, padded with zero bytes to whole words; the packet's value
        word is the chunk's length before padding. */
    bool arm2dsp(std::vector<uint8_t> bytes);
    /** Takes a reply of the core into the buffer; the number of its data bytes, cut to what
        the buffer holds after the packet's header, 0 when none. */
    int dsp2arm(uint32_t* buffer);
    void print_stats() const;

    /** The DSP side the server talks to (the daemon's DSP message handler unless set otherwise);
        set before the thread starts. */
    void set_aec_link(DspAecTuningLink* link) { aec = link; }
    /** Ends the server loop at its next turn and closes its sockets (the loop itself never
        ends on the board). */
    void stop_server();
    /** True once stop_server was called: the owner joins the thread. */
    bool is_stopping() const { return stopping.load(); }

    int get_core_index() const { return core_index; }
    uint16_t get_port() const { return port; }

    /** One DSP-to-ARM bulk packet. */
    static constexpr size_t C_ReplyBufferBytes = 0x20000;
    static constexpr size_t C_ReceiveBufferBytes = 1024;
    /** Reply data starts at word 9 of the packet. */
    static constexpr size_t C_ReplyDataOffset = 36;
    static constexpr size_t C_MaxReplyData = C_ReplyBufferBytes - C_ReplyDataOffset;

protected:
    DravikAdiTuningServer(int core, uint16_t tcp_port, const char* failure_prefix);

private:
    bool serve_client(int client);
    bool drain_replies(int client);
    void reset_tune();

    int listen_socket = -1;
    sockaddr_in server_address{};
    sockaddr_in client_address{};
    socklen_t client_address_length = 0;
    std::vector<uint32_t> reply_buffer;
    uint8_t receive_buffer[C_ReceiveBufferBytes];
    int core_index = -1;

    int bytes_from_client = 0;
    int bytes_to_client = 0;
    int bytes_from_dsp = 0;
    long max_transfer_ns = 0;

    const int configured_core;
    const uint16_t port;
    const char* const prefix;
    DspAecTuningLink* aec = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<int> client_socket{-1};
};

/** Tuning server of core 1 on TCP 54321. */
class DravikAdiTuning : public DravikAdiTuningServer
{
public:
    static DravikAdiTuning* GetInstance();
    /** Deletes the daemon's server (its loop, when it runs, stopped and joined first) and
        closes its socket: the next GetInstance() makes a new one, which can listen on the
        port again. The daemon never does; a test does, so that the next test meets the
        server a new run of the daemon would. */
    static void ClearInstance();

private:
    DravikAdiTuning();
};

/** Tuning server of core 2 on TCP 12345. */
class DravikAdiTuning2 : public DravikAdiTuningServer
{
public:
    static DravikAdiTuning2* GetInstance();
    /** Deletes the daemon's server (its loop, when it runs, stopped and joined first) and
        closes its socket: the next GetInstance() makes a new one, which can listen on the
        port again. The daemon never does; a test does, so that the next test meets the
        server a new run of the daemon would. */
    static void ClearInstance();

private:
    DravikAdiTuning2();
};
