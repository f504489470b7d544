#pragma once
// The two computed keys of the data model and the change marks of the netlist values:
// - DravikNetworkCurrentValue answers "/Dev/CurrentValue": every current value of the keys
//   the loaded netlist created, "key:value;" after "key:value;" (text values of control and
//   data-block keys end in a 0 byte), so that a client takes a full snapshot in one read. It
//   also keeps, per key, the "changed" mark that a value listener sets and the "taken" mark
//   of the "Meters" task, through which changes reach the update connections.
// - DravikNetworkPresetInfo answers "/Dev/PresetInfo": the 80-byte header of every stored
//   preset file, in the order the data folder lists them.
//
// Both are process-long objects (instance()), made when the program loads; making them plugs
// them into the model tables' hook slots of the two keys.
//
// Locks: the current-value object guards its maps with a lock of its own, held only for one
// access and never while another lock is taken, so that the value listeners (which run under
// the data model's lock) and the "Meters" task (under the front end's subscription lock) can
// use it in any order.
#include "DataModel/DataModel.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class DravikNetworkCurrentValue : public DataModelMemoryHook
{
public:
    /** The daemon's object, plugged into the slot of "/Dev/CurrentValue" on first use. */
    static DravikNetworkCurrentValue& instance();

    DravikNetworkCurrentValue();
    ~DravikNetworkCurrentValue() override;

    /** Takes the current value of every key the netlist created from the data model, with
        both marks cleared. Keys that the data model no longer has stay. */
    void load_from_container();
    /** Forgets every value, the snapshot and every mark (before a new netlist runs). */
    void clear();

    /** The snapshot bytes, rebuilt only when a value changed since the last build. */
    std::vector<unsigned char> GetDataToVectorVisitor() override;

    // ---- Value listeners of the netlist keys ------------------------------------------------

    /** Stores the value and marks the key changed, unless it holds an equal value of the same
        type already. */
    void value_listener(const std::string& key, const DataModelValue& value);
    /** Stores the value and marks the key changed without comparing (byte values). */
    void binary_value_listener(const std::string& key, const DataModelValue& value);
    /** The two listeners as data-model listeners bound to this object. */
    DataModelListener value_listener_function();
    DataModelListener binary_value_listener_function();

    // ---- Marks of the "Meters" task -------------------------------------------------------

    bool is_changed(const std::string& key);
    bool is_taken(const std::string& key);
    void set_taken(const std::string& key);
    /** The stored value, with the key marked taken in the same step: a change stored after
        it is not marked done with this one. */
    DataModelValue take(const std::string& key);
    /** When the key is marked taken: clears its changed and taken marks. */
    void clear_marks_if_taken(const std::string& key);
    /** The stored value; blank for a key that is not held. */
    DataModelValue value_of(const std::string& key);
    bool holds(const std::string& key);
    size_t size();

    /** Bytes reserved for the snapshot, so that rebuilding it does not reallocate. */
    static constexpr size_t C_SnapshotReserve = 1048576;

private:
    void store(const std::string& key, const DataModelValue& value, bool compare);
    bool maps_equal() const;

    std::mutex lock;
    std::unordered_map<std::string, DataModelValue> values;
    std::unordered_map<std::string, DataModelValue> snapshot;
    std::unordered_map<std::string, bool> changed;
    std::unordered_map<std::string, bool> taken;
    std::vector<unsigned char> bytes;
};

class DravikNetworkPresetInfo : public DataModelMemoryHook
{
public:
    /** The daemon's object, plugged into the slot of "/Dev/PresetInfo" on first use. */
    static DravikNetworkPresetInfo& instance();

    DravikNetworkPresetInfo();
    ~DravikNetworkPresetInfo() override;

    /** The first 80 bytes of every preset file of "./data/", each padded with zero bytes to
        80, in the folder's listing order. */
    std::vector<unsigned char> GetDataToVectorVisitor() override;
    /** Appends the names in "./data/" that contain "dravik_preset_", in listing order. */
    void scan_for_presets(std::vector<std::string>& names);

    static constexpr const char* C_DataFolder = "./data/";
    static constexpr const char* C_PresetNamePart = "dravik_preset_";
    static constexpr size_t C_HeaderBytes = 80;
    /** Enough for the headers of 200 presets. */
    static constexpr size_t C_Reserve = 16000;

private:
    std::mutex lock;
    std::vector<unsigned char> bytes;
};
