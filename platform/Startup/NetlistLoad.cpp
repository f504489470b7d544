#include "Startup/NetlistLoad.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Services/CurrentValue.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include "foundation/XUtility.h"

#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

using namespace netlist_file;

namespace
{
const char* const C_CpuModule = "DVKCPU_0";
const char* const C_AnalogModule = "DVKANLG0";
constexpr int C_NumberMin = -2147483647;
constexpr int C_NumberMax = 2147483647;
/** The last serial-card channel whose network output the serial bridge carries. */
constexpr int C_LastSerialOutputChannel = 24;

/** The module table of the file: permanent IDs and placement words, terminator included. */
struct ModuleTable
{
    std::vector<int> ids;
    std::vector<int> placements;

    /** The placement word of the first entry with the module's ID, -1 when the table does not
        list it. The terminating entry is an entry like the others: a record of its ID takes
        the placement word beside it. */
    int placement_of(int id) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return placements[i];
        return -1;
    }
};

// The listeners that tell the update connections at once go through the front end's link as
// it is when the value changes, so keys made before the front end started reach it too.
void tx_value(const std::string& key, const DataModelValue& value)
{
    if (IFrontEndLink* front_end = service_links::front_end())
        front_end->tx_value_listener(key, value);
}

void tx_str_value(const std::string& key, const DataModelValue& value)
{
    if (IFrontEndLink* front_end = service_links::front_end())
        front_end->tx_str_value_listener(key, value);
}

void tx_binary_value(const std::string& key, const DataModelValue& value)
{
    if (IFrontEndLink* front_end = service_links::front_end())
        front_end->tx_binary_value_listener(key, value);
}

/** What one parameter record becomes. */
enum class RecordResult
{
    created,
    skipped,
    /** A command map refused the key: the load ends. */
    refused
};

class RecordLoader
{
public:
    explicit RecordLoader(const ModuleTable& modules)
        : modules(modules), data(DataModelContainer::GetInstance()), dsp(DspMsgHandler::GetInstance()),
          ctl(CtlMsgHandler::GetInstance()), hw(HwMsgHandler::GetInstance()),
          current(DravikNetworkCurrentValue::instance())
    {
    }

    RecordResult load(const std::string& target, const std::string& text)
    {
        const TargetInfo info = get_target_info(target);
        if (info.kind == TARGET_OTHER)
            return RecordResult::skipped;
        // The two hardware modules are recognised by name whatever their kind.
        if (info.module == C_CpuModule)
            return xcpu(target, text);
        if (info.module == C_AnalogModule)
            return xanalog(target, text, info);
        switch (info.kind)
        {
        case TARGET_DSP:
            return xdsp(target, text, info);
        case TARGET_DATA_BLOCK:
        case TARGET_CTL:
            return xtext(target, text, info);
        default:
            return RecordResult::skipped;
        }
    }

private:
    /** The record's data as a number; false, with the console line, when it holds none. */
    static bool xnumber(const std::string& target, const std::string& text, int& number)
    {
        try
        {
            number = std::stoi(text);
            return true;
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("Cannot create data object for", target, ":", e.what());
            return false;
        }
    }

    void xcreate_number(const std::string& key, int value, bool persistent, DataHandlerType handler)
    {
        data->create(key, C_NumberMin, C_NumberMax, value, DATA_NUMBER, persistent, CREATION_NETLIST, handler);
    }

    RecordResult xcpu(const std::string& key, const std::string& text)
    {
        int value = 0;
        if (!xnumber(key, text, value))
            return RecordResult::skipped;
        xcreate_number(key, value, true, HANDLER_HW);
        hw->set_handler(key, &HwMsgHandler::make<Cpu0HwMsg>);
        data->set_listener(key, current.value_listener_function());
        data->set_listener(key, &tx_value);
        return RecordResult::created;
    }

    RecordResult xanalog(const std::string& key, const std::string& text, const TargetInfo& info)
    {
        const int param = info.param;
        const bool numbered_io = (param >= 0 && param <= 2) || (param >= 19 && param <= 27) || param == 29;
        const bool bytes_io = param >= 3 && param <= 6;
        const bool plain_number = param >= 7 && param <= 9;
        const bool level_record = param == 28;
        if (numbered_io || plain_number)
        {
            int value = 0;
            if (!xnumber(key, text, value))
                return RecordResult::skipped;
            xcreate_number(key, value, true, HANDLER_HW);
            hw->set_handler(key, &HwMsgHandler::make<Analog0HwMsg>);
            if (numbered_io)
            {
                data->set_listener(key, current.value_listener_function());
                data->set_listener(key, &tx_value);
            }
            return RecordResult::created;
        }
        if (!bytes_io && !level_record)
            return RecordResult::skipped;

        const DataModelValue value = DataModelVector(std::vector<unsigned char>(text.begin(), text.end()));
        const bool persistent = level_record || param == 4 || param == 5;
        data->create(key, DataModelVector(), DataModelVector(), value, DATA_BYTES, persistent, CREATION_NETLIST, HANDLER_HW);
        hw->set_handler(key, &HwMsgHandler::make<Analog0HwMsg>);
        if (level_record)
        {
            data->set_listener(key, current.binary_value_listener_function());
            data->set_listener(key, &tx_binary_value);
        }
        else if (param == 3)
            data->set_listener(key, &tx_binary_value);
        else if (param == 6 && info.ch <= C_LastSerialOutputChannel)
        {
            if (ISerialBridgeLink* serial = service_links::serial_bridge())
                serial->add_network_output_key(key);
        }
        return RecordResult::created;
    }

    RecordResult xdsp(const std::string& key, const std::string& text, const TargetInfo& info)
    {
        int value = 0;
        if (!xnumber(key, text, value))
            return RecordResult::skipped;
        const int placement = modules.placement_of(info.mod);
        if (placement < 0)
        {
            DebugMsg::print_console("No module ", info.mod, " in the netlist's module table: ", key);
            return RecordResult::skipped;
        }
        xcreate_number(key, value, !xread_back_type(info.type), HANDLER_DSP);
        if (!dsp->add_to_map(key, info.type, placement, info.ch, info.aux, info.param))
            return RecordResult::refused;
        data->set_listener(key, current.value_listener_function());
        xwire_by_type(key, info.type, &tx_value, false);
        return RecordResult::created;
    }

    RecordResult xtext(const std::string& key, const std::string& text, const TargetInfo& info)
    {
        const bool control = info.kind == TARGET_CTL;
        int placement = 0;
        if (!control)
        {
            placement = modules.placement_of(info.mod);
            if (placement < 0)
            {
                DebugMsg::print_console("No module ", info.mod, " in the netlist's module table: ", key);
                return RecordResult::skipped;
            }
        }
        data->create(key, std::string(), std::string(), text, DATA_STRING, !xread_back_type(info.type), CREATION_NETLIST,
                     control ? HANDLER_CTL : HANDLER_DSP);
        const bool mapped = control ? ctl->add_to_map(key, info.type, info.mod, info.ch, info.aux, info.param)
                                    : dsp->add_to_map(key, info.type, placement, info.ch, info.aux, info.param);
        if (!mapped)
            return RecordResult::refused;
        data->set_listener(key, current.value_listener_function());
        xwire_by_type(key, info.type, &tx_str_value, control);
        return RecordResult::created;
    }

    /** Types 1 and 9 are values the cores report back: never kept across a restart. */
    static bool xread_back_type(int type) { return type == 1 || type == 9; }

    void xwire_by_type(const std::string& key, int type, void (*tx)(const std::string&, const DataModelValue&),
                       bool control)
    {
        switch (type)
        {
        case 0:
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
            data->set_listener(key, tx);
            break;
        case 5:
        case 9:
            if (control)
                ctl->add_static_subscription(key);
            else
                dsp->add_static_subscription(key);
            data->set_listener(key, tx);
            break;
        default:
            break;
        }
    }

    const ModuleTable& modules;
    DataModelContainer* data;
    DspMsgHandler* dsp;
    CtlMsgHandler* ctl;
    HwMsgHandler* hw;
    DravikNetworkCurrentValue& current;
};

int word_at(const std::vector<uint8_t>& bytes, size_t offset)
{
    return Util::read16(bytes.data() + offset);
}
} // namespace

bool DravikPlatformLogic::netlist_init(bool power_on)
{
    if (nDspBootMode == C_DspBootOff)
        return false;

    // The file is a peer's upload: it is read only up to the size of a document.
    std::vector<uint8_t> file;
    if (Util::load_document_to_vector(C_Path, file, "DravikPlatformLogic::netlist_init") != Util::DocumentRead::loaded)
        return false;
    // Everything below reads the fixed part of the layout: a shorter file is no netlist.
    if (file.size() < C_RecordOffset)
    {
        DebugMsg::print_console("Netlist refused: ", file.size(), " bytes, shorter than its layout (", C_RecordOffset,
                                " bytes)");
        return false;
    }
    if (word_at(file, C_Image1Offset + C_ImageZeroOffset) != 0 || word_at(file, C_Image2Offset + C_ImageZeroOffset) != 0)
        return false;

    const int modules1 = word_at(file, C_Image1Offset + C_ModuleCountOffset);
    const int modules2 = word_at(file, C_Image2Offset + C_ModuleCountOffset);
    DebugMsg::print_console("# of Modules in Netlist1: ", modules1, "  Netlist2: ", modules2);
    if (modules1 > C_MaxModules || modules2 > C_MaxModules)
        return false;

    const int length1 = word_at(file, C_Image1Offset + C_ImageLengthOffset);
    const int length2 = word_at(file, C_Image2Offset + C_ImageLengthOffset);
    DebugMsg::print_console("Length of Netlist1: ", length1, "  Netlist2: ", length2);
    // An image is sent by its announced length: one longer than its section would carry the
    // next section into the core.
    if (length1 > static_cast<int>(C_ImageSize) || length2 > static_cast<int>(C_ImageSize))
    {
        DebugMsg::print_console("Netlist refused: an image length is beyond its ", C_ImageSize, " bytes");
        return false;
    }

    // From here on the previous netlist's state goes. The subscription lock stays with the
    // load, so that neither the "Meters" task nor a subscription change meets half a netlist.
    IFrontEndLink* front_end = service_links::front_end();
    std::unique_lock<std::mutex> subscriptions;
    if (front_end != nullptr)
    {
        subscriptions = std::unique_lock<std::mutex>(front_end->subscription_mutex());
        front_end->clear_subscriptions();
    }
    DebugMsg::print_console("clear all subscriptions from network services");

    HwMsgHandler::GetInstance()->clear_handlers();
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    dsp->init_netlist(file.data() + C_Image1Offset, length1, file.data() + C_Image2Offset, length2);
    CtlMsgHandler* ctl = CtlMsgHandler::GetInstance();
    ctl->init_config(power_on);
    if (ISerialBridgeLink* serial = service_links::serial_bridge())
        serial->clear_network_output_keys();

    ModuleTable modules;
    for (int i = 0; i < C_ModuleTableEntries; ++i)
    {
        const int id = word_at(file, C_ModuleIdOffset + 2 * static_cast<size_t>(i));
        const int placement = word_at(file, C_PlacementOffset + 2 * static_cast<size_t>(i));
        modules.ids.push_back(id);
        modules.placements.push_back(placement);
        if (id == C_ModuleListEnd)
            break;
        DebugMsg::print_console("Core: ", (placement >> 12) + 1, "  Perm: ", id, "  Dyn: ", placement & 0xFFF);
    }

    std::vector<ActionTrigger> triggers;
    triggers.reserve(C_TriggerCount);
    for (int t = 0; t < C_TriggerCount; ++t)
    {
        const uint8_t* record = file.data() + C_TriggerOffset + C_TriggerSize * static_cast<size_t>(t);
        ActionTrigger trigger;
        trigger.type = record[0];
        trigger.data.assign(record + 1, record + C_TriggerSize);
        triggers.push_back(std::move(trigger));
    }
    set_action_triggers(std::move(triggers));

    RecordLoader loader(modules);
    unsigned int position = static_cast<unsigned int>(C_RecordOffset);
    const unsigned int size = static_cast<unsigned int>(file.size());
    unsigned char* target = nullptr;
    unsigned char* value = nullptr;
    unsigned int target_length = 0;
    unsigned int value_length = 0;
    while (XUtility::XobtainNextTargetDataPairFromBuffer(file.data(), size, position, target, target_length, value,
                                                         value_length))
    {
        if (target_length == 0 || value_length == 0)
            continue;
        const std::string key(reinterpret_cast<const char*>(target), target_length);
        const std::string text(reinterpret_cast<const char*>(value), value_length);
        if (loader.load(key, text) == RecordResult::refused)
            return false;
    }

    if (!dsp->verify_netlist())
        return false;
    if (power_on || ctl->check_state())
    {
        DebugMsg::print_console("netlist_init() completed");
        return true;
    }
    log_inst.print<logging::debug>("<ERROR>: ", "Controller initialization failed.");
    return false;
}
