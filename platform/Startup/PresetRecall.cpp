// The recall of a preset and the name and presence queries of the presets.
#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "DataModel/PresetFile.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Models/ModelSelect.h"
#include "Services/CurrentValue.h"
#include "Services/DataLoader.h"
#include "Utility/Log.h"

#include "foundation/XUtility.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace
{
/** Where a recall leaves the number of the preset it applied (a key of the netlist). */
const char* const C_RecalledPresetKey = "/DSP/DVKCPU_0/1/7/255/0/0";
/** The preset name a display front panel shows. */
const char* const C_ActivePresetNameKey = "/Dev/ActivePresetName";

/** True while a recall runs: recalls are carried out one at a time, never queued. */
std::atomic<bool> bPresetRecall{false};

/** Quiets the device for a recall and brings it back, whatever way the recall ends: no new
    network or front-panel request is taken and no DSP or controller value is polled in
    between. */
class RecallQuiet
{
public:
    explicit RecallQuiet(bool display)
        : front_end(service_links::front_end()), front_panel(display ? service_links::front_panel() : nullptr),
          dsp(DspMsgHandler::GetInstance()), ctl(CtlMsgHandler::GetInstance())
    {
        if (front_end != nullptr)
            front_end->accept_new_messages(false);
        if (front_panel != nullptr)
            front_panel->accept_new_messages(false);
        dsp->disable_subscription();
        ctl->disable_subscription();
        dsp->wait_for_idle();
        ctl->wait_for_idle();
        HwMsgHandler* hw = HwMsgHandler::GetInstance();
        while (!hw->is_empty() || !dsp->is_empty())
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    ~RecallQuiet()
    {
        dsp->enable_subscription();
        ctl->enable_subscription();
        if (front_end != nullptr)
            front_end->accept_new_messages(true);
        if (front_panel != nullptr)
            front_panel->accept_new_messages(true);
        bPresetRecall.store(false);
    }

    RecallQuiet(const RecallQuiet&) = delete;
    RecallQuiet& operator=(const RecallQuiet&) = delete;

private:
    IFrontEndLink* front_end;
    IFrontPanelLink* front_panel;
    DspMsgHandler* dsp;
    CtlMsgHandler* ctl;
};
} // namespace

bool DravikPlatformLogic::preset_recall(int number, bool keep_mute)
{
    if (number > preset_file::C_LastNumber)
        return false;
    if (is_netlist_loading())
    {
        DebugMsg::print_console("Loading Netlist, cannot recall preset.");
        return false;
    }
    if (bPresetRecall.exchange(true))
        return false;

    const bool display = model_info->frontpanel_type == 1;
    RecallQuiet quiet(display);

    std::vector<uint8_t> file;
    switch (preset_file::read(number, file))
    {
    case preset_file::ReadResult::missing:
        DebugMsg::print_console("Preset ", number, " not found.");
        return false;
    case preset_file::ReadResult::malformed:
        DebugMsg::print_console("Preset ", number, " refused: its file ends within its name.");
        return false;
    case preset_file::ReadResult::ok:
        break;
    }

    // The name field as it stands, NUL padding included: the line and the display key carry
    // all of its bytes.
    const std::string name = preset_file::name_field(file);
    DebugMsg::print_console("Recalling Preset #: ", number + 1, "(", name, ")");

    const bool mute = file[preset_file::C_MuteOffset] != 0 && !keep_mute;
    if (mute)
        device_mute(true);

    // The first record of a key wins; a later one for the same key is dropped.
    DataModelContainer* data = DataModelContainer::GetInstance();
    std::unordered_map<std::string, DataModelValue> values(10);
    values.max_load_factor(1.0f);
    unsigned int position = static_cast<unsigned int>(preset_file::C_HeaderSize);
    const unsigned int size = static_cast<unsigned int>(file.size());
    unsigned char* target = nullptr;
    unsigned char* value = nullptr;
    unsigned int target_length = 0;
    unsigned int value_length = 0;
    while (XUtility::XobtainNextTargetDataPairFromBuffer(file.data(), size, position, target, target_length, value,
                                                         value_length))
    {
        const std::string key(reinterpret_cast<const char*>(target), target_length);
        if (values.count(key) != 0)
            continue;
        // A value its key cannot take becomes a blank value; its handler decides.
        DataModelValue converted = data->vector_to_variant(key, std::vector<unsigned char>(value, value + value_length));
        values.emplace(key, std::move(converted));
    }

    DravikDataLoader::GetInstance()->data_loader(values);
    DravikNetworkCurrentValue::instance().load_from_container();
    if (ITextControlLink* text_control = service_links::text_control())
        text_control->update_all_current_values();

    if (mute)
        device_mute(false);
    if (data->is_exist(C_RecalledPresetKey))
        data->set_data(SET_DATA_NOTIFY, C_RecalledPresetKey, number);
    if (display && data->is_exist(C_ActivePresetNameKey))
        data->set_data(SET_DATA_NOTIFY, C_ActivePresetNameKey, name);
    // The values were applied: whether each was answered is the loader's affair.
    return true;
}

std::string DravikPlatformLogic::get_preset_name(int number)
{
    if (number < 0 || number > preset_file::C_LastNumber)
        return std::string();
    std::vector<uint8_t> file;
    if (preset_file::read(number, file) != preset_file::ReadResult::ok)
        return std::string();
    return preset_file::name_field(file);
}

int DravikPlatformLogic::find_preset_name(const std::string& name)
{
    for (int number = 0; number <= preset_file::C_LastNumber; ++number)
    {
        if (preset_file::name_text(get_preset_name(number)) == name)
            return number;
    }
    return -1;
}

bool DravikPlatformLogic::is_preset_enable(int number)
{
    if (number > preset_file::C_LastNumber)
        return false;
    // A preset is there when its file can be read, whatever it holds (a file too short for
    // its name is refused where the name is read: by the recall and the name look-ups).
    std::vector<uint8_t> file;
    return preset_file::read(number, file) != preset_file::ReadResult::missing;
}
