#include "Services/CurrentValue.h"

#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Models/ModelMemoryHooks.h"
#include "Utility/Log.h"

#include <dirent.h>

#include <cerrno>
#include <fstream>
#include <new>

namespace
{
// Both objects are made when the program loads, so that the two keys answer from the start
// whichever service reads them first. Each is a function-local object: nothing here depends
// on the order in which the static objects of other files are made.
const bool C_HooksPlugged = (DravikNetworkCurrentValue::instance(), DravikNetworkPresetInfo::instance(), true);
} // namespace

// ---- Current values ---------------------------------------------------------------------------

DravikNetworkCurrentValue& DravikNetworkCurrentValue::instance()
{
    static DravikNetworkCurrentValue object;
    static const bool plugged = (model_hooks::current_value().install(&object), true);
    (void)plugged;
    return object;
}

DravikNetworkCurrentValue::DravikNetworkCurrentValue() : values(10)
{
    try
    {
        bytes.reserve(C_SnapshotReserve);
    }
    catch (const std::bad_alloc&)
    {
        DebugMsg::print_console("Not enough memory for current value.");
    }
}

DravikNetworkCurrentValue::~DravikNetworkCurrentValue() = default;

void DravikNetworkCurrentValue::load_from_container()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    // The key set is walked while nobody creates or erases keys (start, netlist run, preset
    // recall); each value is read under the container's lock.
    std::vector<std::string> keys;
    for (const auto& entry : data->get_data_objects())
        if (entry.second.get_data_mode() == CREATION_NETLIST)
            keys.push_back(entry.first);

    for (const std::string& key : keys)
    {
        const DataModelValue value = data->get_data(key);
        std::lock_guard<std::mutex> guard(lock);
        values[key] = value;
        changed[key] = false;
        taken[key] = false;
    }
}

void DravikNetworkCurrentValue::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    values.clear();
    snapshot.clear();
    changed.clear();
    taken.clear();
    // The bytes of the old snapshot too: with no value left, the empty maps would otherwise
    // count as unchanged and a read would still answer the old netlist's values.
    bytes.clear();
}

bool DravikNetworkCurrentValue::maps_equal() const
{
    if (values.size() != snapshot.size())
        return false;
    for (const auto& pair : values)
    {
        auto other = snapshot.find(pair.first);
        if (other == snapshot.end() || !same_type_and_content(pair.second, other->second))
            return false;
    }
    return true;
}

std::vector<unsigned char> DravikNetworkCurrentValue::GetDataToVectorVisitor()
{
    std::lock_guard<std::mutex> guard(lock);
    if (maps_equal())
    {
        DebugMsg::print_console("current value unordered_map not changed.");
        return bytes;
    }
    snapshot = values;
    bytes.clear();
    for (const auto& pair : values)
    {
        bytes.insert(bytes.end(), pair.first.begin(), pair.first.end());
        bytes.push_back(':');
        const std::vector<unsigned char> value = DataModelContainer::variant_to_vector(pair.second);
        bytes.insert(bytes.end(), value.begin(), value.end());
        const int kind = get_target_info(pair.first).kind;
        if ((kind == TARGET_CTL || kind == TARGET_DATA_BLOCK) && (value.empty() || value.back() != 0))
            bytes.push_back(0);
        bytes.push_back(';');
    }
    return bytes;
}

void DravikNetworkCurrentValue::store(const std::string& key, const DataModelValue& value, bool compare)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        auto held = values.find(key);
        if (held != values.end())
        {
            if (compare && same_type_and_content(held->second, value))
                return;
            held->second = value;
        }
        else
            values.emplace(key, value);
        changed[key] = true;
        // A value that changes again after the "Meters" pass took the key must not be marked
        // done with the change that pass took: it goes out in the next pass.
        taken[key] = false;
    }
}

void DravikNetworkCurrentValue::value_listener(const std::string& key, const DataModelValue& value)
{
    store(key, value, true);
}

void DravikNetworkCurrentValue::binary_value_listener(const std::string& key, const DataModelValue& value)
{
    store(key, value, false);
}

DataModelListener DravikNetworkCurrentValue::value_listener_function()
{
    return [this](const std::string& key, const DataModelValue& value) { value_listener(key, value); };
}

DataModelListener DravikNetworkCurrentValue::binary_value_listener_function()
{
    return [this](const std::string& key, const DataModelValue& value) { binary_value_listener(key, value); };
}

bool DravikNetworkCurrentValue::is_changed(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    auto mark = changed.find(key);
    return mark != changed.end() && mark->second;
}

bool DravikNetworkCurrentValue::is_taken(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    auto mark = taken.find(key);
    return mark != taken.end() && mark->second;
}

void DravikNetworkCurrentValue::set_taken(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    taken[key] = true;
}

DataModelValue DravikNetworkCurrentValue::take(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    taken[key] = true;
    auto held = values.find(key);
    return held != values.end() ? held->second : DataModelValue();
}

void DravikNetworkCurrentValue::clear_marks_if_taken(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    auto mark = taken.find(key);
    if (mark == taken.end() || !mark->second)
        return;
    mark->second = false;
    changed[key] = false;
}

DataModelValue DravikNetworkCurrentValue::value_of(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    auto held = values.find(key);
    return held != values.end() ? held->second : DataModelValue();
}

bool DravikNetworkCurrentValue::holds(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock);
    return values.count(key) != 0;
}

size_t DravikNetworkCurrentValue::size()
{
    std::lock_guard<std::mutex> guard(lock);
    return values.size();
}

// ---- Preset headers ----------------------------------------------------------------------------

DravikNetworkPresetInfo& DravikNetworkPresetInfo::instance()
{
    static DravikNetworkPresetInfo object;
    static const bool plugged = (model_hooks::preset_info().install(&object), true);
    (void)plugged;
    return object;
}

DravikNetworkPresetInfo::DravikNetworkPresetInfo()
{
    try
    {
        bytes.reserve(C_Reserve);
    }
    catch (const std::bad_alloc&)
    {
        DebugMsg::print_console("Not enough memory for preset info.");
    }
}

DravikNetworkPresetInfo::~DravikNetworkPresetInfo() = default;

void DravikNetworkPresetInfo::scan_for_presets(std::vector<std::string>& names)
{
    DIR* folder = ::opendir(C_DataFolder);
    if (folder == nullptr)
    {
        DebugMsg::print_console("Error(", errno, ") opening ", C_DataFolder);
        return;
    }
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name.find(C_PresetNamePart) != std::string::npos)
            names.push_back(name);
    }
    ::closedir(folder);
}

std::vector<unsigned char> DravikNetworkPresetInfo::GetDataToVectorVisitor()
{
    std::vector<std::string> names;
    scan_for_presets(names);

    std::lock_guard<std::mutex> guard(lock);
    bytes.clear();
    for (const std::string& name : names)
    {
        std::ifstream file(std::string(C_DataFolder) + name, std::ios::binary);
        if (!file)
            continue;
        char header[C_HeaderBytes] = {};
        file.read(header, static_cast<std::streamsize>(C_HeaderBytes));
        // A short file still gives a whole header: what it holds, then zero bytes.
        bytes.insert(bytes.end(), header, header + C_HeaderBytes);
    }
    return bytes;
}
