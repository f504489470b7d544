// The control objects of "./data/dravik_thirdparty", the text forms of their values, the cache
// of current values that the data-model listeners keep, and the push of changed values to the
// connections that subscribed to them.
//
// File (integers big-endian): a 16-bit record count, then 128-byte records:
//   0  33  name, NUL-padded (first byte 0xFF: unused record)
//   33  1  flags (bit 0 TOGGLE, bit 1 INC/DEC, bits 2-3 value form)
//   34  1  name table index     35  1  decimals
//   36  4  scale                40  4  minimum (FALSE)     44  4  maximum (TRUE)
//   48 64  data-model key, NUL-padded                     112 16  reserved
#include "Services/Dravik3rdPartyControl.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgHandler.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
constexpr size_t C_NameOffset = 0;
constexpr size_t C_NameSize = 33;
constexpr size_t C_FlagsOffset = 33;
constexpr size_t C_TableOffset = 34;
constexpr size_t C_DecimalsOffset = 35;
constexpr size_t C_ScaleOffset = 36;
constexpr size_t C_MinimumOffset = 40;
constexpr size_t C_MaximumOffset = 44;
constexpr size_t C_KeyOffset = 48;
constexpr size_t C_KeySize = 64;
constexpr size_t C_HeaderSize = 2;
// The record count is a 16-bit number.
constexpr size_t C_MaxRecords = 65535;
constexpr uint8_t C_UnusedRecord = 0xFF;

const std::map<std::string, int> C_EmptyTable;

int32_t read_be32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

std::string read_text(const uint8_t* p, size_t size)
{
    size_t length = 0;
    while (length < size && p[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

// What the cache keeps of a key's value, read without changing the key: a byte queue gives its
// content as it is (the plain read takes the byte the serial-IO task is to send next, and the
// cache reads at every load, refresh and failed request). A file-backed key is not read at all:
// its value is a whole file, an upload as large as the document limit, and no text of an object
// shows any of it (a byte sequence reads as no number whatever it holds), so the cache keeps an
// empty byte sequence in its place. A missing key gives the blank value.
DataModelValue read_for_cache(DataModelContainer* data, const std::string& key)
{
    if (data->get_data_type(key) == DATA_FILE)
        return DataModelVector();
    return MsgHandler::stored_value(key);
}
} // namespace

const std::map<std::string, int> Dravik3rdPartyFilterTypeMap = {
    {"None", 0}, {"Butterworth", 1}, {"LR", 2}, {"Bessel", 3}};
const std::map<std::string, int> Dravik3rdPartyFilterSlopeMap = {
    {"6db/Oct", 0},  {"12db/Oct", 1}, {"18db/Oct", 2}, {"24db/Oct", 3},
    {"30db/Oct", 4}, {"36db/Oct", 5}, {"42db/Oct", 6}, {"48db/Oct", 7}};
const std::map<std::string, int> Dravik3rdPartyAfsSensitivityMap = {
    {"Very Low", 0}, {"Low", 1}, {"Medium", 2}, {"High", 3}, {"Very High", 4}};
const std::map<std::string, int> Dravik3rdPartyAfsTypeMap = {{"Dynamic", 0}, {"Fixed", 1}};
const std::map<std::string, int> Dravik3rdPartyControlRampTypeMap = {{"Linear", 0}, {"Log", 1}, {"Audio", 2}};

const std::map<std::string, int>& Dravik3rdPartyDataStringTable(int index)
{
    switch (index)
    {
    case 1:
        return Dravik3rdPartyFilterTypeMap;
    case 2:
        return Dravik3rdPartyFilterSlopeMap;
    case 3:
        return Dravik3rdPartyAfsSensitivityMap;
    case 4:
        return Dravik3rdPartyAfsTypeMap;
    case 5:
        return Dravik3rdPartyControlRampTypeMap;
    default:
        return C_EmptyTable;
    }
}

// ---- Text forms ------------------------------------------------------------------------------

std::string Dravik3rdPartyControl::value_text(const Dravik3rdPartyControlDetails& details, int raw)
{
    switch (details.value_form())
    {
    case THIRDPARTY_FORM_BOOLEAN:
        // The maximum is compared first, so an object whose bounds are equal reads TRUE.
        if (raw == details.maximum)
            return "TRUE";
        if (raw == details.minimum)
            return "FALSE";
        return std::string();
    case THIRDPARTY_FORM_NAMED:
        for (const auto& entry : Dravik3rdPartyDataStringTable(details.table_index))
            if (entry.second == raw)
                return entry.first;
        return std::string();
    case THIRDPARTY_FORM_SCALED:
    {
        // Rounded to one decimal in single precision first, then shown with the object's
        // number of decimals: 12345 at scale 100 with 2 decimals reads "123.50".
        const float shown = std::roundf(static_cast<float>(raw) / static_cast<float>(details.scale) * 10.0f) / 10.0f;
        const int decimals = details.decimals;
        const int needed = std::snprintf(nullptr, 0, "%.*f", decimals, static_cast<double>(shown));
        if (needed <= 0)
            return std::string();
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, static_cast<double>(shown));
        return std::string(buffer.data(), static_cast<size_t>(needed));
    }
    default:
        return std::string();
    }
}

std::string Dravik3rdPartyControl::push_line(const std::string& name, const std::string& text)
{
    return "#" + name + "=" + text + "\r";
}

// ---- Loading -----------------------------------------------------------------------------------

int Dravik3rdPartyControl::init_config()
{
    auto loaded = std::make_shared<Config>();
    std::vector<uint8_t> bytes;
    int result = 0;
    // The file is a peer's upload; its layout holds at most 65535 records, so a longer file is
    // not read into memory. It then counts as a file that cannot be read: no objects, and the
    // configuration is done, so that the next upload and netlist run load theirs.
    const Util::DocumentRead read = Util::load_document_to_vector(C_ConfigPath, bytes, "Dravik3rdPartyControl::init_config",
                                                                  C_HeaderSize + C_MaxRecords * C_RecordSize);
    if (read != Util::DocumentRead::loaded || bytes.size() < C_HeaderSize)
        DebugMsg::print_console("Cannot open 3rd party config file.");
    else
    {
        const size_t count = static_cast<size_t>(bytes[0]) << 8 | bytes[1];
        if (count == 0)
            DebugMsg::print_console("Nothing in 3rd party config file.");
        else
        {
            DebugMsg::print_console("# of 3rd party controls = ", count);
            for (size_t i = 0; i < count; ++i)
            {
                const size_t offset = C_HeaderSize + C_RecordSize * i;
                // A count larger than the file holds stops at the last whole record.
                if (offset + C_RecordSize > bytes.size())
                    break;
                const uint8_t* record = bytes.data() + offset;
                if (record[C_NameOffset] == C_UnusedRecord)
                    continue;
                Dravik3rdPartyControlDetails details;
                details.name = read_text(record + C_NameOffset, C_NameSize);
                details.flags = record[C_FlagsOffset];
                details.table_index = record[C_TableOffset];
                details.decimals = record[C_DecimalsOffset];
                details.scale = read_be32(record + C_ScaleOffset);
                details.minimum = read_be32(record + C_MinimumOffset);
                details.maximum = read_be32(record + C_MaximumOffset);
                details.key = read_text(record + C_KeyOffset, C_KeySize);
                // The first record of a name, and of a key, wins.
                loaded->name_to_key.emplace(details.name, details.key);
                loaded->key_to_name.emplace(details.key, details.name);
                loaded->controls.emplace(details.name, details);
            }
            result = 1;
        }
    }

    {
        // Every connection's state ends with the configuration it was built on.
        std::lock_guard<std::mutex> subscriptions(subscription_mutex);
        std::lock_guard<std::mutex> groups(group_mutex);
        std::lock_guard<std::mutex> values(values_mutex);
        group_map.clear();
        subscription_map.clear();
        login_map.clear();
        current_values.clear();
        push_interval.store(C_DefaultPushInterval);
        std::lock_guard<std::mutex> configLock(config_mutex);
        config = loaded;
    }

    // The data model is read without the values lock: its listeners take that lock while the
    // data model holds its own.
    DataModelContainer* data = DataModelContainer::GetInstance();
    // The listeners of the earlier load go first. The keys of the model table outlive every
    // netlist run, and each run reloads the objects: without this every reload would add one
    // more listener per object to those keys, and each change of such a key would call them
    // all under the data model's lock.
    data->remove_listeners(listener_link.get());
    std::vector<std::pair<std::string, SharedValue>> initial;
    std::map<std::string, SharedValue> by_key;
    for (const auto& entry : loaded->name_to_key)
    {
        std::shared_ptr<ListenerLink> link = listener_link;
        data->set_listener(
            entry.second,
            [link](const std::string& key, const DataModelValue& value) {
                std::lock_guard<std::mutex> guard(link->mutex);
                if (link->owner != nullptr)
                    link->owner->current_value_listener(key, value);
            },
            listener_link.get());
        SharedValue& value = by_key[entry.second];
        if (!value)
            value = share(read_for_cache(data, entry.second));
        initial.emplace_back(entry.first, value);
    }
    {
        std::lock_guard<std::mutex> values(values_mutex);
        // A change that a listener has reported since the install is newer than the value
        // read here, so it stays.
        for (auto& entry : initial)
            current_values.emplace(entry.first, CachedValue{std::move(entry.second), false});
    }
    configured.store(true);
    return result;
}

size_t Dravik3rdPartyControl::control_count()
{
    return config_snapshot()->controls.size();
}

bool Dravik3rdPartyControl::get_control(const std::string& name, Dravik3rdPartyControlDetails& details)
{
    const std::shared_ptr<const Config> current = config_snapshot();
    const auto it = current->controls.find(name);
    if (it == current->controls.end())
        return false;
    details = it->second;
    return true;
}

// ---- Current values ----------------------------------------------------------------------------

void Dravik3rdPartyControl::current_value_listener(const std::string& key, const DataModelValue& value)
{
    {
        std::lock_guard<std::mutex> values(values_mutex);
        const std::shared_ptr<const Config> current = config_snapshot();
        const auto name = current->key_to_name.find(key);
        if (name == current->key_to_name.end())
            return;
        CachedValue& cached = current_values[name->second];
        if (same_type_and_content(*cached.value, value))
            return;
        cached.value = share(value);
        cached.changed = true;
    }
}

void Dravik3rdPartyControl::update_all_current_values()
{
    const std::shared_ptr<const Config> current = config_snapshot();
    DataModelContainer* data = DataModelContainer::GetInstance();
    std::vector<std::pair<std::string, SharedValue>> fresh;
    std::map<std::string, SharedValue> by_key;
    for (const auto& entry : current->name_to_key)
    {
        SharedValue& value = by_key[entry.second];
        if (!value)
            value = share(read_for_cache(data, entry.second));
        fresh.emplace_back(entry.first, value);
    }

    std::lock_guard<std::mutex> values(values_mutex);
    for (auto& entry : fresh)
    {
        const auto cached = current_values.find(entry.first);
        if (cached == current_values.end() || same_type_and_content(*cached->second.value, *entry.second))
            continue;
        cached->second.value = std::move(entry.second);
        cached->second.changed = true;
    }
}

void Dravik3rdPartyControl::reread_cached_value(const std::string& name, const std::string& key)
{
    SharedValue value = share(read_for_cache(DataModelContainer::GetInstance(), key));
    std::lock_guard<std::mutex> values(values_mutex);
    const auto cached = current_values.find(name);
    if (cached == current_values.end() || same_type_and_content(*cached->second.value, *value))
        return;
    cached->second.value = std::move(value);
    cached->second.changed = true;
}

// ---- Sending -----------------------------------------------------------------------------------

void Dravik3rdPartyControl::tx_control_value(bool broadcast, int connID, const std::string& name,
                                             const DataModelValue& value)
{
    Dravik3rdPartyControlDetails details;
    if (!get_control(name, details))
        return;
    const std::string line = push_line(name, value_text(details, DataModelContainer::variant_to_int(value)));
    if (broadcast)
        transport->broadcast(line);
    else
        transport->send_to_connection(connID, line);
}

void Dravik3rdPartyControl::send_all(const std::vector<Outgoing>& lines)
{
    for (const Outgoing& line : lines)
        tx_control_value(line.broadcast, line.conn_id, line.name, *line.value);
}

void Dravik3rdPartyControl::push_changed_values()
{
    std::vector<Outgoing> outgoing;
    {
        std::lock_guard<std::mutex> subscriptions(subscription_mutex);
        std::lock_guard<std::mutex> values(values_mutex);
        for (const auto& connection : subscription_map)
        {
            for (const auto& subscription : connection.second)
            {
                const auto cached = current_values.find(subscription.first);
                if (cached == current_values.end() || !cached->second.changed)
                    continue;
                const bool tcp = subscription.second == "TCP";
                if (!tcp && subscription.second != "UDP")
                    continue;
                outgoing.push_back(Outgoing{!tcp, connection.first, subscription.first, cached->second.value});
            }
        }
        for (auto& cached : current_values)
            cached.second.changed = false;
    }
    // Sent once the locks are released: a send waits for the service, which calls the session
    // start and end under its own lock, and for a slow client.
    send_all(outgoing);
}

void Dravik3rdPartyControl::run()
{
    std::unique_lock<std::mutex> lock(loop_mutex);
    while (!loop_stopping)
    {
        // One interval, at least the floor, then a push of what changed in it; a stop cuts
        // the sleep short.
        const uint32_t interval = std::max(push_interval.load(), C_MinPushInterval);
        loop_signal.wait_for(lock, std::chrono::milliseconds(interval), [this] { return loop_stopping; });
        if (loop_stopping)
            break;
        lock.unlock();
        push_changed_values();
        lock.lock();
    }
}

void Dravik3rdPartyControl::stop_thread()
{
    {
        std::lock_guard<std::mutex> lock(loop_mutex);
        loop_stopping = true;
    }
    loop_signal.notify_all();
    if (thread_started)
    {
        join();
        thread_started = false;
    }
}
