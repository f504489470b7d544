/*
 * Carries out the queued messages addressed to hardware keys, one cycle at a time, on the
 * handler's own thread. Each cycle waits for messages, then looks up every message's target in a
 * table of factories and lets a freshly made command object process it. An analog write goes to
 * the data model first and from there to the registered board logic, while reads are answered from
 * the model without touching the board. A preset recall is stored and then passed to one listener.
 * The key table, the board pointer and the listener are shared with other threads, each under its
 * own lock or atomic.
 */
#include "Dispatch/HwMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Utility/DaemonInstance.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include <exception>
#include <stdexcept>

namespace
{
const orvane_linux::thread_arg C_HwThreadArg {"CPU", 0, 17, SCHED_RR, false, 16384};

// Parameters of module "DVKANLG0".
enum Analog0Param : int
{
    // These numbers are compared with the parameter that get_target_info finds for a key, so they
    // have gaps and cannot be renumbered freely. Parameters 3 to 6 have no board call in a write:
    // such a value ends in the data model.
    C_ParamPhantom = 0,
    C_ParamMicLevel = 1,
    C_ParamLedSink = 2,
    C_ParamSerialInput = 3,
    C_ParamSerialCompare = 4,
    C_ParamSerialTriggered = 5,
    C_ParamSerialOutput = 6,
    C_ParamUsbEnable = 19,
    C_ParamUsbVolume0 = 20,
    C_ParamUsbMute0 = 21,
    C_ParamUsbDeviceId = 22,
    C_ParamUsbSpeakerBypass = 23,
    C_ParamUsbVolume1 = 24,
    C_ParamUsbMute1 = 25,
    C_ParamUsbHidMute = 26,
    C_ParamUsbName = 28,
    C_ParamUsbIdList = 29
};

// A HID mute written from the network holds the card's own read-back of it for this many
// cycles of the serial-IO task, so that the card cannot undo it before it took effect.
constexpr int C_HidMuteDebounce = 10;

// Null until a board is registered. Not owned here: nothing in this handler deletes it.
std::atomic<IHwBoardLogic*> board_logic {nullptr};
std::mutex recall_mutex;
std::function<void(int)> recall_listener;

// Keeps the lowest eight bits and does not clamp: 256 becomes 0 and -1 becomes 255.
std::uint8_t low8(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}
} // namespace

// ---- Commands -----------------------------------------------------------------------------

void Analog0HwMsg::process(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* model = DataModelContainer::GetInstance();
    const std::string& key = msg->target;

    switch (msg->cmd)
    {
    case DravikCommand_Set:
    case DravikCommand_SetStr:
    {
        // Stored before anything else, because the board calls below read the value back from the
        // model instead of taking it from the message. The store also happens when the key is of
        // another kind or no board is registered.
        model->set_data(msg->mode, key, msg->value);
        const HwTargetInfo info = get_target_info(key);
        if (info.kind == TARGET_OTHER)
            return;
        IHwBoardLogic* board = HwMsgHandler::get_board_logic();
        if (board == nullptr)
            return;
        const int channel = info.ch;
        // Two neighbouring channels share one USB port: channels 4 and 5 both give port 2. Which
        // of the port's two volumes or mutes is meant follows from the parameter number, not from
        // the channel.
        const int port = channel / 2;
        auto value = [&] { return model->get_data_to_int(key); };
        switch (info.param)
        {
        case C_ParamPhantom:
            board->set_phantom(channel, low8(value()));
            break;
        case C_ParamMicLevel:
            board->set_miclevel(channel, value());
            break;
        case C_ParamLedSink:
            board->set_ledsink(channel, low8(value()));
            break;
        case C_ParamUsbEnable:
            board->set_usb_enable(port, value());
            break;
        case C_ParamUsbVolume0:
            board->set_usb_volume(port, 0, value());
            break;
        case C_ParamUsbMute0:
            board->set_usb_mute(port, 0, low8(value()));
            break;
        case C_ParamUsbDeviceId:
            board->set_usb_dev_id(port, value());
            break;
        case C_ParamUsbSpeakerBypass:
            board->set_usb_spkr_bypass(port, low8(value()));
            break;
        case C_ParamUsbVolume1:
            board->set_usb_volume(port, 1, value());
            break;
        case C_ParamUsbMute1:
            board->set_usb_mute(port, 1, low8(value()));
            break;
        case C_ParamUsbHidMute:
            board->set_usb_hid_mute(port, low8(value()), C_HidMuteDebounce);
            break;
        case C_ParamUsbName:
        {
            // The name is stored as hexadecimal text, two digits per character.
            const std::vector<unsigned char> text = DataModelContainer::variant_to_vector(model->get_data(key));
            std::string name;
            // The bound i + 1 drops an unpaired last digit: "41424" yields the two characters of
            // "4142", and empty text yields an empty name.
            for (size_t i = 0; i + 1 < text.size(); i += 2)
                name += static_cast<char>(Util::hextobyte(static_cast<char>(text[i]), static_cast<char>(text[i + 1])));
            board->set_usb_name(port, key, name);
            break;
        }
        case C_ParamUsbIdList:
            board->set_usb_id_list(port, value());
            break;
        default:
            break;
        }
        return;
    }
    case DravikCommand_Get:
        MsgHandler::answer_stored_value(msg);
        return;
    case DravikCommand_GetStr:
    {
        // Only the serial data keys answer a text read; any other leaves the message as it came.
        const HwTargetInfo info = get_target_info(key);
        if (info.kind == TARGET_OTHER)
            return;
        if (info.param == C_ParamSerialInput || info.param == C_ParamSerialOutput)
        {
            // Input and output data are converted to text and returned as the bytes of that text;
            // the compare and triggered values below go back as stored.
            const std::string hex = Util::u8vector_to_binary_str(DataModelContainer::variant_to_vector(model->get_data(key)));
            msg->value = DataModelVector(std::vector<unsigned char>(hex.begin(), hex.end()));
        }
        else if (info.param == C_ParamSerialCompare || info.param == C_ParamSerialTriggered)
            msg->value = DataModelVector(DataModelContainer::variant_to_vector(model->get_data(key)));
        return;
    }
    default:
        return;
    }
}

void Cpu0HwMsg::process(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* model = DataModelContainer::GetInstance();
    switch (msg->cmd)
    {
    case DravikCommand_Set:
        // Listeners hear of a recall even when the same preset is recalled again.
        model->set_data(SET_DATA_FORCE_NOTIFY, msg->target, msg->value);
        HwMsgHandler::notify_preset_recall(model->get_data_to_int(msg->target));
        return;
    case DravikCommand_Get:
        MsgHandler::answer_stored_value(msg);
        return;
    default:
        return;
    }
}

void System0HwMsg::process(std::unique_ptr<Msg>&)
{
    DebugMsg::print_console("System0HwMsg::process");
}

// ---- Handler ------------------------------------------------------------------------------

HwMsgHandler::HwMsgHandler() : MsgHandler(C_HwThreadArg) {}

HwMsgHandler::~HwMsgHandler() = default;

namespace
{
DaemonInstance<HwMsgHandler> g_instance;
} // namespace

HwMsgHandler* HwMsgHandler::GetInstance()
{
    return g_instance.get([] { return new HwMsgHandler(); });
}

void HwMsgHandler::ClearInstance()
{
    // Taking the instance out passes its ownership to this function, which deletes it below. The
    // thread has to end before that, since it works on the object's members.
    HwMsgHandler* instance = g_instance.take();
    if (instance == nullptr)
        return;
    if (instance->is_started() && !instance->stopping.load())
        instance->stop_thread();
    delete instance;
}

void HwMsgHandler::run()
{
    while (!stopping.load())
        run_cycle(C_QueueWaitMs);
}

void HwMsgHandler::stop_thread()
{
    // The flag is set before the wake-up; the other way round, the thread could wake, find it
    // still clear and wait once more. The join then returns after the current cycle.
    stopping.store(true);
    wakeup();
    join();
}

void HwMsgHandler::run_cycle(int waitMs)
{
    // Waits without the lock, so that keys can be registered or looked up while the queue is idle.
    wait(waitMs);
    // Held until the queue is drained, so that the table cannot change under the iterator. Command
    // code running inside must therefore not call set_handler, clear_handlers or is_valid, which
    // take the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(target_mutex);
    drain([this](std::unique_ptr<Msg>& msg) {
        auto it = target_map.find(msg->target);
        if (it == target_map.end() || it->second == nullptr)
        {
            // Not a key of the loaded netlist (a byte queue of the model table included):
            // dropped without an answer, the data model left as it is.
            msg.reset();
            return;
        }
        std::unique_ptr<IHwMsg> command(it->second());
        // Caught per message, so that one failing command does not keep the messages after it from
        // running.
        try
        {
            command->process(msg);
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("HwMsgHandler::run: ", msg->target, ": ", e.what());
        }
    });
}

void HwMsgHandler::clear_handlers()
{
    // Waits for a running drain to finish. Messages drained between this and the next registration
    // of their key are dropped.
    std::lock_guard<std::mutex> lock(target_mutex);
    target_map.clear();
}

void HwMsgHandler::set_handler(const std::string& key, Factory factory)
{
    std::lock_guard<std::mutex> lock(target_mutex);
    target_map[key] = factory;
}

bool HwMsgHandler::is_valid(const std::string& key)
{
    std::lock_guard<std::mutex> lock(target_mutex);
    return target_map.count(key) != 0;
}

void HwMsgHandler::set_board_logic(IHwBoardLogic* logic)
{
    // A write already in progress goes on with the pointer it loaded, so the previous board object
    // must outlive that write. Null detaches the board, and later writes are only stored.
    board_logic.store(logic);
}

IHwBoardLogic* HwMsgHandler::get_board_logic()
{
    return board_logic.load();
}

void HwMsgHandler::set_preset_recall_listener(std::function<void(int)> listener)
{
    std::lock_guard<std::mutex> lock(recall_mutex);
    recall_listener = std::move(listener);
}

void HwMsgHandler::notify_preset_recall(int preset)
{
    // The listener is copied under the lock and called outside it, so it may itself replace the
    // listener. It runs on the handler thread within the drain, and messages behind the recall
    // wait until it returns.
    std::function<void(int)> listener;
    {
        std::lock_guard<std::mutex> lock(recall_mutex);
        listener = recall_listener;
    }
    if (listener)
        listener(preset);
}
