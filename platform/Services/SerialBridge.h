#pragma once
// The serial bridge: bytes between the serial cards of the board (card type 10, port n = slot
// n, 0 to 23) and the network, every 100 ms while a netlist runs and the bridge is not paused.
//
// Network to card: network clients write hexadecimal text into the netlist's serial-output
// keys ("/D_B/DVKANLG0/2/0/<port>/0/6"); each pass turns the text into bytes, makes them the
// content of the port's serial-output queue (from which the serial-IO task sends them),
// announces them to the network as the key's value and resets the key.
// Card to network: the serial-IO task queues every received byte with its port; each pass
// takes them and stores each port's bytes of the pass as one value of its serial-input key
// ("/D_B/DVKANLG0/2/0/<port>/0/3"), whose listeners tell subscribed clients.
//
// The netlist loading tells the bridge its serial-output keys through ISerialBridgeLink, and the
// netlist commands pause the bridge while a netlist loads and resume it after; the start-up
// plugs the link in before the power-on netlist loading.
#include "Dispatch/Queue.h"
#include "Dispatch/ServiceLinks.h"
#include "Utility/Thread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/** One byte received from a serial card, with its port (the card's slot, 0 to 23). */
struct SerialMsg
{
    SerialMsg() = default;
    SerialMsg(int port_number, std::uint8_t byte) : port(port_number), data(byte) {}
    int port = 0;
    std::uint8_t data = 0;
};

class DravikSerial : public orvane_linux::Thread, public Queue<SerialMsg, 1024>, public ISerialBridgeLink
{
public:
    static constexpr int C_PassMs = 100;
    static constexpr int C_Ports = 24;
    /** Bytes one port publishes per pass; more are dropped. */
    static constexpr size_t C_PortBufferSize = 1024;

    /** The daemon's bridge, created on first use. */
    static DravikSerial* GetInstance();
    /** Deletes the daemon's bridge (its thread, when it runs, stopped first): the next
        GetInstance() makes a new one. The daemon never does; a test does, so that the next test
        meets it as a new run of the daemon would. Nothing may use it meanwhile. */
    static void ClearInstance();

    /** A bridge with no keys (thread "Serial", core 0, priority 17, SCHED_RR, 16 KiB stack).
        The daemon uses GetInstance. */
    DravikSerial();
    ~DravikSerial() override;

    /** The bridge thread: sleeps 100 ms before every pass, until stop(). */
    void run() override;
    /** Ends run() and waits for the thread (the daemon never does). */
    void stop();

    /** One pass; nothing while paused or while no netlist runs (then false). */
    bool pass();

    /** Both wait for a pass under way to end. */
    void pause();
    void resume();
    bool is_paused();

    // ---- ISerialBridgeLink: the netlist loading's list of serial-output keys ---------------
    void clear_network_output_keys() override;
    void add_network_output_key(const std::string& key) override;
    /** Pauses or resumes once the thread runs its passes; nothing before. */
    void pause_passes(bool pause) override;
    /** True once the thread has begun its passes. */
    bool is_running();
    std::vector<std::string> network_output_keys();

    /** "/D_B/DVKANLG0/2/0/<port>/0/3": what a port received in the last pass that received. */
    static std::string serial_input_key(int port);

private:
    void network_to_serial();
    void collect();
    void serial_to_network();

    std::array<std::vector<std::uint8_t>, C_Ports> port_buffers;

    std::mutex pause_mutex;
    bool paused = false;
    bool running = false;

    std::mutex keys_mutex;
    std::vector<std::string> output_keys;

    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    std::atomic<bool> stopping{false};
};
