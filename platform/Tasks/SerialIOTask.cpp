#include "Tasks/SerialIOTask.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Services/FrontPanel.h"
#include "Services/SerialBridge.h"
#include "Utility/Log.h"

#include "board/XMicroFirmware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace dravik::micro;

// ---- Stream parser ----------------------------------------------------------------------------

SerialStreamParser::SerialStreamParser(FrontPanelSink front_panel, SerialSink serial)
    : to_front_panel(std::move(front_panel)), to_serial(std::move(serial))
{
}

void SerialStreamParser::feed(const std::uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        take(bytes[i]);
}

void SerialStreamParser::take(std::uint8_t byte)
{
    std::memmove(window.data(), window.data() + 1, window.size() - 1);
    window.back() = static_cast<char>(byte);
    if (std::memcmp(window.data(), C_streamSyncMarker, C_streamSyncMarkerLength) == 0)
    {
        state = STATE_CHANNEL;
        return;
    }

    switch (state)
    {
    case STATE_CHANNEL:
        channel = byte;
        if (channel <= C_streamMaxChannel)
            state = STATE_LENGTH_HIGH;
        break;
    case STATE_LENGTH_HIGH:
        length_high = byte;
        state = STATE_LENGTH_LOW;
        break;
    case STATE_LENGTH_LOW:
        length_low = byte;
        remaining = length_high * 256 + length_low;
        // An empty record is complete as it stands: the byte after it is the next record's
        // channel, not data of a record that never ends.
        if (channel > C_streamMaxChannel || remaining > C_MaxRecordLength || remaining == 0)
            state = STATE_CHANNEL;
        else
            state = STATE_DATA;
        break;
    case STATE_DATA:
        --remaining;
        if (channel == C_streamChannelFrontPanel)
        {
            if (to_front_panel)
                to_front_panel(byte);
        }
        else if (to_serial)
            to_serial(channel - 1, byte);
        if (remaining <= 0)
            state = STATE_CHANNEL;
        break;
    default:
        state = STATE_CHANNEL;
        break;
    }
}

// ---- Task ---------------------------------------------------------------------------------------

DravikSerialIOTimerEvent::DravikSerialIOTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                                   std::uint32_t interval_ms, bool once)
    : DravikSerialIOTimerEvent(io_steps::installed_board_logic(), arg, name, interval_ms, once)
{
}

DravikSerialIOTimerEvent::DravikSerialIOTimerEvent(DravikPlatformLogic* board, const orvane_linux::thread_arg& arg,
                                                   const std::string& name, std::uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), logic(board), slot_types(io_steps::slot_types_of(board)),
      receive_buffer(C_ReceiveBufferSize),
      parser([this](std::uint8_t byte) { queue_front_panel_byte(byte); },
             [this](int port, std::uint8_t byte) { queue_serial_byte(port, byte); }),
      group_sender(io_steps::default_group_sender())
{
}

DravikSerialIOTimerEvent::~DravikSerialIOTimerEvent() = default;

void DravikSerialIOTimerEvent::run()
{
    run_each_wakeup("DravikSerialIOTimerEvent::run", [this] { cycle(); });
}

void DravikSerialIOTimerEvent::cycle()
{
    if (logic == nullptr)
        return;
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    if (dsp->is_netlist_ok() && dsp->is_subscription_enable())
    {
        read_usb();
        read_gpio();
        write_gpio(gpio_cursor);
        rw_network_gpio();
        do_preset_trigger();
    }
    read_serial();
    write_serial();
}

int DravikSerialIOTimerEvent::slot_count() const
{
    return std::min(static_cast<int>(slot_types.size()), C_MaxSlots);
}

void DravikSerialIOTimerEvent::read_serial()
{
    if (logic == nullptr)
        return;
    const int count = logic->read_serial_buffer(receive_buffer.data());
    if (count == 0 || count == -2)
        return;
    if (count < 0)
    {
        std::printf("Error!  %d\r\n", count);
        std::fflush(stdout);
        return;
    }
    parser.feed(receive_buffer.data(), std::min(count, C_ReceiveBufferSize));
}

void DravikSerialIOTimerEvent::queue_front_panel_byte(std::uint8_t byte)
{
    Queue<unsigned char, 1024>* queue = front_panel_queue != nullptr ? front_panel_queue : DravikFrontpanel::GetInstance();
    std::unique_ptr<unsigned char> element(new unsigned char(byte));
    // A full queue refuses the byte, which is then freed with the pointer.
    queue->add_to_queue(element);
}

void DravikSerialIOTimerEvent::queue_serial_byte(int port, std::uint8_t byte)
{
    Queue<SerialMsg, 1024>* queue = serial_queue != nullptr ? serial_queue : DravikSerial::GetInstance();
    std::unique_ptr<SerialMsg> element(new SerialMsg(port, byte));
    queue->add_to_queue(element);
}

void DravikSerialIOTimerEvent::write_serial()
{
    if (logic == nullptr)
        return;
    DataModelContainer* data = DataModelContainer::GetInstance();
    int taken = 0;
    const int slots = slot_count();
    for (int slot = nLastSlot; slot < slots; ++slot)
    {
        if (slot_types[static_cast<size_t>(slot)] != io_steps::C_CardSerial)
            continue;
        if (taken >= C_SerialOutputBudget)
        {
            nLastSlot = slot;
            return;
        }
        const std::string key = DravikPlatformLogic::serial_output_key(slot);
        std::vector<std::uint8_t> bytes;
        while (taken < C_SerialOutputBudget)
        {
            const std::vector<unsigned char> one = DataModelContainer::variant_to_vector(data->get_data(key));
            if (one.empty())
                break;
            bytes.push_back(one.front());
            ++taken;
        }
        if (!bytes.empty())
            logic->write_serial_buffer(slot, bytes);
        if (taken >= C_SerialOutputBudget)
        {
            // This slot may hold more: it is served first in the next cycle.
            nLastSlot = slot;
            return;
        }
    }
    nLastSlot = 0;
}
