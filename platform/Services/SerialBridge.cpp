#include "Services/SerialBridge.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Utility/DaemonInstance.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include <chrono>
#include <memory>

namespace
{
const orvane_linux::thread_arg C_SerialThreadArg{"Serial", 0, 17, SCHED_RR, false, 16384};
} // namespace

namespace
{
DaemonInstance<DravikSerial> g_instance;
} // namespace

DravikSerial* DravikSerial::GetInstance()
{
    return g_instance.get([] { return new DravikSerial(); });
}

void DravikSerial::ClearInstance()
{
    DravikSerial* instance = g_instance.take();
    if (instance == nullptr)
        return;
    if (instance->is_started() && !instance->stopping.load())
        instance->stop();
    delete instance;
}

DravikSerial::DravikSerial() : orvane_linux::Thread(C_SerialThreadArg)
{
    for (auto& buffer : port_buffers)
        buffer.reserve(C_PortBufferSize);
}

DravikSerial::~DravikSerial() = default;

std::string DravikSerial::serial_input_key(int port)
{
    return DravikPlatformLogic::generate_target_string("D_B", "DVKANLG0", 2, 0, port, 0, 3);
}

void DravikSerial::run()
{
    {
        std::lock_guard<std::mutex> lock(pause_mutex);
        paused = false;
        running = true;
    }
    while (!stopping.load())
    {
        {
            std::unique_lock<std::mutex> lock(stop_mutex);
            stop_signal.wait_for(lock, std::chrono::milliseconds(C_PassMs), [this] { return stopping.load(); });
        }
        if (stopping.load())
            break;
        try
        {
            (void)pass();
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("DravikSerial::run: ", e.what());
        }
    }
}

void DravikSerial::stop()
{
    {
        std::lock_guard<std::mutex> lock(stop_mutex);
        stopping.store(true);
    }
    stop_signal.notify_all();
    join();
}

void DravikSerial::pause()
{
    std::lock_guard<std::mutex> lock(pause_mutex);
    paused = true;
}

void DravikSerial::resume()
{
    std::lock_guard<std::mutex> lock(pause_mutex);
    paused = false;
}

void DravikSerial::pause_passes(bool pause)
{
    // The thread clears the pause as it starts: a pause before would not hold.
    std::lock_guard<std::mutex> lock(pause_mutex);
    if (running)
        paused = pause;
}

bool DravikSerial::is_running()
{
    std::lock_guard<std::mutex> lock(pause_mutex);
    return running;
}

bool DravikSerial::is_paused()
{
    std::lock_guard<std::mutex> lock(pause_mutex);
    return paused;
}

void DravikSerial::clear_network_output_keys()
{
    std::lock_guard<std::mutex> lock(keys_mutex);
    output_keys.clear();
}

void DravikSerial::add_network_output_key(const std::string& key)
{
    std::lock_guard<std::mutex> lock(keys_mutex);
    output_keys.push_back(key);
}

std::vector<std::string> DravikSerial::network_output_keys()
{
    std::lock_guard<std::mutex> lock(keys_mutex);
    return output_keys;
}

bool DravikSerial::pass()
{
    // Held for the whole pass: a netlist load that pauses the bridge waits until the pass
    // has ended, and no pass meets half a netlist.
    std::lock_guard<std::mutex> lock(pause_mutex);
    if (paused || !DspMsgHandler::GetInstance()->is_netlist_ok())
        return false;
    network_to_serial();
    collect();
    serial_to_network();
    return true;
}

void DravikSerial::network_to_serial()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    for (const std::string& key : network_output_keys())
    {
        const int channel = DravikPlatformLogic::get_target_info(key).ch;
        const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(data->get_data(key));
        const std::string text(bytes.begin(), bytes.end());
        if (bytes.empty() || text == " ")
            continue;

        const std::string queue_key = DravikPlatformLogic::serial_output_key(channel);
        if (queue_key.empty())
        {
            // A channel beyond the 24 ports names no serial card: the text goes nowhere, and
            // is taken away so that it is not met again in every pass.
            data->reset_data(key);
            continue;
        }
        DebugMsg::print_console("DravikSerial::run => got data from network for channel ", channel,
                                "  outdata=", bytes.size(), "   outstr=", text.size());
        const std::vector<unsigned char> outBytes = Util::binary_str_to_u8vector(text);
        const DataModelValue out{DataModelVector(outBytes)};
        // Added behind what the card has not taken yet: replacing the queue would lose it.
        // A text that converts to no byte at all is the way to empty the queue. A text the
        // full queue cannot take is dropped (the queue says so) and not announced as stored.
        const bool stored = outBytes.empty() ? data->set_data(SET_DATA_SILENT, queue_key, out)
                                             : data->append_data(SET_DATA_SILENT, queue_key, outBytes);
        if (stored)
            if (IFrontEndLink* front_end = service_links::front_end())
                front_end->tx_binary_value_listener(key, out);
        data->reset_data(key);
    }
}

void DravikSerial::collect()
{
    for (auto& buffer : port_buffers)
        buffer.clear();
    const int waiting = num_available();
    for (int i = 0; i < waiting; ++i)
    {
        std::unique_ptr<SerialMsg> message;
        remove_from_queue(message);
        if (!message)
            break;
        if (message->port < 0 || message->port >= C_Ports)
            continue;
        std::vector<std::uint8_t>& buffer = port_buffers[static_cast<size_t>(message->port)];
        if (buffer.size() < C_PortBufferSize)
            buffer.push_back(message->data);
    }
}

void DravikSerial::serial_to_network()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    for (int port = 0; port < C_Ports; ++port)
    {
        const std::vector<std::uint8_t>& buffer = port_buffers[static_cast<size_t>(port)];
        if (!buffer.empty())
            data->set_data(SET_DATA_NOTIFY, serial_input_key(port), DataModelValue(DataModelVector(buffer)));
    }
}
