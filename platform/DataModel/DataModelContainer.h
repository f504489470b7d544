#pragma once
// The daemon's one key/value store: it owns every DataModel entry by key, serialises access
// to them, counts persistent changes, switches change notification on and off for the whole
// store and, on its own thread ("FileStorage"), loads the values kept from the last run and
// writes changed persistent values back to "./data/dravik_data.bin" at most every 10 seconds.
//
// Locks, always taken in this order when more than one is needed:
//   file lock    - one save or one removal of the data file at a time;
//   object lock  - the set of keys and the entries' values (recursive: a listener, which runs
//                  under it on the writing thread, may look keys up or read values);
//   storage lock - the persisted values and the dirty flag; never held while the data file
//                  is written and flushed, so a writer never waits for the flash.
// The file lock is never taken while the object lock is held by the same thread, except by a
// listener that removes the data file, which is safe because a save never takes the object
// lock.
#include "DataModel/DataModel.h"
#include "DataModel/DataModelArchive.h"
#include "Utility/Thread.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/** The file operations with which the data file is saved and the upgrade backup removed. The
    default calls the system; a test installs one whose steps fail. */
class DataFileIo
{
public:
    virtual ~DataFileIo();
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t count);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
};

class DataModelContainer : public orvane_linux::Thread
{
public:
    static constexpr const char* C_DataFilePath = "./data/dravik_data.bin";
    static constexpr const char* C_DataTempPath = "./data/dravik_data.tmp";
    static constexpr const char* C_DataFolderPath = "./data";
    static constexpr const char* C_BackupFilePath = "./tmp/dravik_backup.dat";
    /** The stored values of keys the model does not have that the load keeps (a key an older
        or newer version had): far more than any version's model holds. The file lies in the
        data folder, which the file commands write, and every element it keeps stays in memory
        and is copied at each save; the rest is dropped with a line that counts it. */
    static constexpr std::size_t C_MaxStoredOtherKeys = 65536;
    /** How often the persistence thread looks for changes to save. */
    static constexpr std::chrono::milliseconds C_SaveInterval{10000};

    /** The one container of the daemon, created on the first call (during the single-threaded
        start-up); its thread is not started. */
    static DataModelContainer* GetInstance();
    /** Deletes the daemon's container (its persistence thread, when it runs, stopped first):
        the next GetInstance() makes an empty one. The daemon never does; a test does, so that
        the next test meets the container a new run of the daemon would. Nothing may use the
        container meanwhile. */
    static void ClearInstance();

    /** An empty container: no keys, nothing persisted, listeners disabled, not loaded. The
        daemon uses GetInstance(); a second object stands for the next run of the daemon. */
    DataModelContainer();
    ~DataModelContainer() override;

    // ---- Creation and look-up ------------------------------------------------------------

    /** Adds an entry; an existing key stays untouched and the call still succeeds. False
        only when the entry cannot be built. */
    bool create(const std::string& key, const DataModelValue& minimum, const DataModelValue& maximum,
                const DataModelValue& default_value, DataType data_type, bool persistent,
                DataCreationMode creation_mode, DataHandlerType handler_type);
    /** The entries, for walking all keys while no other thread creates or erases any
        (start-up). */
    std::unordered_map<std::string, DataModel>& get_data_objects() { return entries; }
    bool is_exist(const std::string& key);
    /** HANDLER_NONE for a missing key. */
    DataHandlerType get_handler_type(const std::string& key);
    /** DATA_NONE for a missing key. */
    DataType get_data_type(const std::string& key);
    /** The creation mode; CREATION_NONE for a missing key. */
    DataCreationMode get_data_mode(const std::string& key);

    // ---- Reads (a missing key gives the neutral result, silently) ------------------------

    /** The entry's get_data(): file content for a file-backed key, one byte taken from a
        byte queue. Blank for a missing key. */
    DataModelValue get_data(const std::string& key);
    /** 0 for a missing key. */
    int get_data_to_int(const std::string& key);
    /** 0 for a missing key and for a number beyond 32 bits; text that is no number throws
        std::invalid_argument. */
    DataModelULong get_data_to_ulong(const std::string& key);
    /** 0 for a missing key and outside the float range; text that is no number throws
        std::invalid_argument. */
    float get_data_to_float(const std::string& key);
    /** False for a missing key. */
    bool get_data_to_bool(const std::string& key);
    /** Empty for a missing key. */
    std::string get_data_to_str(const std::string& key);

    // ---- Writes --------------------------------------------------------------------------

    /** Writes the value (SET_DATA_NONE does nothing; while listeners are disabled every
        write is silent). A persistent key counts a change for every accepted write and marks
        the persisted values dirty when its value differs from the one persisted. A missing
        key, or a text beyond the int range for an int-bounded key, is dropped silently. True
        when the key took the value. */
    bool set_data(SetDataMode mode, const std::string& key, const DataModelValue& value);
    /** Converts received bytes for the key (its check_data_type) and writes the result, as
        one step under the object lock: bytes for a byte queue are appended to its content,
        and a writer on another thread cannot slip in between and lose them. Bytes that would
        take a byte queue beyond DataModel::C_ByteQueueLimit are dropped whole, with a console
        line at most every DataModel::C_QueueDropLineInterval. False when the key is missing,
        the bytes do not convert or fit, or the write is refused. */
    bool append_data(SetDataMode mode, const std::string& key, const std::vector<unsigned char>& bytes);
    /** The entry goes back to its default without notification; a persistent key persists
        the default. */
    void reset_data(const std::string& key);
    /** A silent write of a stored value (start-up load). */
    void reload_data(const std::string& key, const DataModelValue& value);
    /** Adds a listener to the key; null for a missing key. Each call adds one more. A listener
        added with an owner is taken away again by remove_listeners of that owner. */
    DataModelListener* set_listener(const std::string& key, DataModelListener listener, const void* owner = nullptr);
    /** Takes every listener that the owner added away from every key (none for a null owner),
        so that a service that registers its listeners anew on each reload of its
        configuration leaves none of the earlier load behind on the keys that outlive it; the
        number removed. Not called from a listener. */
    std::size_t remove_listeners(const void* owner);
    /** The number of listeners of the key, 0 for a missing key (diagnostics). */
    std::size_t listener_count(const std::string& key);
    void enable_listeners() { listeners_enabled.store(true); }
    void disable_listeners() { listeners_enabled.store(false); }

    // ---- Clearing ------------------------------------------------------------------------

    /** CREATION_NETLIST erases those entries; CREATION_MODEL_TABLE resets them to their
        defaults (no listener, persisted values untouched). */
    void clear(DataCreationMode mode);
    /** Erases every entry of the handler type. */
    void clear(DataHandlerType handler_type);
    /** Forgets every persisted value and deletes the data file; the entries keep their
        values. A save in progress finishes first, so it cannot bring the file back. */
    void remove_data_file();

    // ---- Counters and state --------------------------------------------------------------

    int32_t get_num_of_change() const { return changes.load(std::memory_order_relaxed); }
    int32_t get_num_of_change_since_boot() const { return changes_since_boot.load(std::memory_order_relaxed); }
    void reset_num_of_change() { changes.store(0, std::memory_order_relaxed); }
    /** True once the start-up load (data file and upgrade backup) is complete. */
    bool IsLoaded() const { return loaded.load(std::memory_order_acquire); }

    // ---- Conversions without a key (no lock: listeners may use them) ----------------------

    static std::vector<unsigned char> variant_to_vector(const DataModelValue& value);
    static int variant_to_int(const DataModelValue& value);
    static DataModelULong variant_to_ulong(const DataModelValue& value);
    static std::string variant_to_string(const DataModelValue& value);
    /** The key's conversion of received bytes; blank when it fails or the key is missing. */
    DataModelValue vector_to_variant(const std::string& key, const std::vector<unsigned char>& bytes);

    // ---- Diagnostics ---------------------------------------------------------------------

    /** Console lines: the number of entries, then "key:value" for each. */
    void list();
    /** The same for the keys that contain the filter text. */
    void list(const std::string& filter);

    // ---- Persistence ---------------------------------------------------------------------

    /** The persistence thread: load, then save every interval for the life of the process
        (or until stop_persistence()). */
    void run() override;
    /** The start-up load: the data file's values applied silently (a value the entry now
        refuses, or a key it no longer has, stays persisted but is not applied), then the
        upgrade backup applied, saved and removed; then loaded is set. */
    void load_data_file();
    /** One save: when the persisted values are dirty, writes them to a temporary file,
        flushes it to the medium, renames it over the data file and flushes the folder.
        Returns true when saved or when nothing was dirty. A failure leaves the previous data
        file as it was and the values dirty, so the next save retries. */
    bool save_data_file();
    /** True while persisted values wait for a save. */
    bool is_dirty();
    /** The file operations used by the saver; null restores the system's. Not owned. */
    void set_file_io(DataFileIo* io);
    /** The time between two looks for changes (C_SaveInterval by default). */
    void set_save_interval(std::chrono::milliseconds interval);
    /** Ends run() at its next wake-up; the owner then joins the thread. The daemon itself
        never stops the thread. */
    void stop_persistence();

private:
    bool write_entry(DataModel& entry, const std::string& key, SetDataMode mode, const DataModelValue& value);
    void record_persistent(const std::string& key, DataModel& entry);
    void apply_backup();
    bool write_data_file(const std::string& bytes);
    void neutralise_backup();

    std::unordered_map<std::string, DataModel> entries;
    std::recursive_mutex object_mutex;
    DataFileStorage storage;
    bool dirty = false;
    std::mutex storage_mutex;
    std::mutex file_mutex;
    std::atomic<bool> loaded{false};
    std::atomic<bool> listeners_enabled{false};
    std::atomic<int32_t> changes{0};
    std::atomic<int32_t> changes_since_boot{0};

    DataFileIo* file_io;
    std::chrono::milliseconds save_interval{C_SaveInterval};
    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    bool stopping = false;
};
