/*
 * Keeps two maps in step: entries holds the live values, and storage holds the persistent ones as
 * they go to the data file. A write is offered to its entry under the object lock; when a
 * persistent entry takes it, record_persistent() copies the entry's value into storage and sets
 * dirty if it differs. run(), on the container's own thread, first fills both maps from the data
 * file, then applies an upgrade backup, and after that wakes at every save_interval to let
 * save_data_file() write a snapshot of storage. Writes made directly on an entry, as the load and
 * reload_data() do, bypass storage, the counters and dirty.
 */
#include "DataModel/DataModelContainer.h"

#include "Utility/Log.h"
#include "Utility/Util.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <unordered_set>

// ---- File operations -----------------------------------------------------------------------

DataFileIo::~DataFileIo() {}

// The mode counts here only when the flags create a file; callers that open something existing
// pass 0.
int DataFileIo::open(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

// May take fewer bytes than asked, as the system call does, so the caller has to loop over the
// rest.
ssize_t DataFileIo::write(int fd, const void* data, size_t count)
{
    return ::write(fd, data, count);
}

int DataFileIo::fsync(int fd)
{
    return ::fsync(fd);
}

int DataFileIo::close(int fd)
{
    return ::close(fd);
}

int DataFileIo::rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

int DataFileIo::unlink(const char* path)
{
    return ::unlink(path);
}

namespace
{
// The static object is built on the first call and lives until the process ends, so a container
// can hold its address without owning it.
DataFileIo& systemFileIo()
{
    static DataFileIo io;
    return io;
}

// The thread is created joinable, because ClearInstance() joins it before it deletes the container
// the thread works on.
orvane_linux::thread_arg fileStorageThreadArg()
{
    orvane_linux::thread_arg arg;
    arg.name = "FileStorage";
    arg.core = 0;
    arg.priority = 15;
    arg.policy = SCHED_RR;
    arg.detached = false;
    arg.stack_size = 16384;
    return arg;
}

// A plain pointer without a lock: the first GetInstance() has to be over before a second thread
// can call it, or two containers could be made.
DataModelContainer* C_instance = nullptr;
} // namespace

// ---- Creation and look-up ------------------------------------------------------------------

DataModelContainer* DataModelContainer::GetInstance()
{
    if (C_instance == nullptr)
        C_instance = new DataModelContainer();
    return C_instance;
}

// Empties the global pointer first, then ends the thread, then deletes. The delete has to come
// last, since run() uses the mutexes and maps of the object until it returns.
void DataModelContainer::ClearInstance()
{
    DataModelContainer* instance = C_instance;
    C_instance = nullptr;
    if (instance == nullptr)
        return;
    if (instance->is_started())
    {
        bool stopped = false;
        {
            // stopping is written under this mutex by stop_persistence(), so it is read under it
            // too. The inner block releases it before stop_persistence() below locks it again; it
            // is not recursive.
            std::lock_guard<std::mutex> lock(instance->stop_mutex);
            stopped = instance->stopping;
        }
        // A thread whose stop was asked for has been joined by its owner.
        if (!stopped)
        {
            // The request must precede the join: run() leaves its loop only when stopping is set,
            // and join() would otherwise wait without end.
            instance->stop_persistence();
            instance->join();
        }
    }
    delete instance;
}

DataModelContainer::DataModelContainer() : orvane_linux::Thread(fileStorageThreadArg()), file_io(&systemFileIo()) {}

DataModelContainer::~DataModelContainer() {}

bool DataModelContainer::create(const std::string& key, const DataModelValue& minimum, const DataModelValue& maximum,
                                const DataModelValue& default_value, DataType data_type, bool persistent,
                                DataCreationMode creation_mode, DataHandlerType handler_type)
{
    // Only running out of memory turns into false; another exception from building the entry
    // reaches the caller, with the lock released by its guard.
    try
    {
        std::lock_guard<std::recursive_mutex> lock(object_mutex);
        if (entries.find(key) != entries.end())
            return true;
        // Builds the entry in place inside the map node, without a temporary to copy or move. The
        // key appears twice because the first tuple makes the map's key and the second holds the
        // arguments of the DataModel constructor.
        entries.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(key, minimum, maximum, default_value, data_type, persistent,
                                              creation_mode, handler_type));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool DataModelContainer::is_exist(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    return entries.find(key) != entries.end();
}

DataHandlerType DataModelContainer::get_handler_type(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    return it == entries.end() ? HANDLER_NONE : it->second.get_handler_type();
}

DataType DataModelContainer::get_data_type(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    return it == entries.end() ? DATA_NONE : it->second.get_data_type();
}

DataCreationMode DataModelContainer::get_data_mode(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    return it == entries.end() ? CREATION_NONE : it->second.get_data_mode();
}

// ---- Reads ---------------------------------------------------------------------------------

DataModelValue DataModelContainer::get_data(const std::string& key)
{
    // A read takes the lock as a write does, since reading a byte queue changes it. The result is
    // returned by value, so nothing the caller holds depends on the entry once the lock is gone.
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return DataModelBlank();
    return it->second.get_data();
}

int DataModelContainer::get_data_to_int(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    return it == entries.end() ? 0 : it->second.get_data_to_int();
}

DataModelULong DataModelContainer::get_data_to_ulong(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return 0;
    // Catches the range error alone. std::invalid_argument is not derived from std::out_of_range,
    // so it passes through to the caller.
    try
    {
        return it->second.get_data_to_ulong();
    }
    catch (const std::out_of_range&)
    {
        return 0;
    }
}

float DataModelContainer::get_data_to_float(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return 0.0f;
    try
    {
        return it->second.get_data_to_float();
    }
    catch (const std::out_of_range&)
    {
        return 0.0f;
    }
}

bool DataModelContainer::get_data_to_bool(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    return it == entries.end() ? false : it->second.get_data_to_bool();
}

std::string DataModelContainer::get_data_to_str(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    return it == entries.end() ? std::string() : it->second.get_data_to_str();
}

// ---- Writes --------------------------------------------------------------------------------

void DataModelContainer::record_persistent(const std::string& key, DataModel& entry)
{
    // Counted before the comparison below, so an equal value counts as well: with 5 persisted,
    // writing 5 and then 7 raises both counters by 2, but only the 7 sets dirty.
    changes.fetch_add(1, std::memory_order_relaxed);
    changes_since_boot.fetch_add(1, std::memory_order_relaxed);

    // The callers already hold the object lock, which keeps the order object lock before storage
    // lock and the entry unchanged by other threads while it is copied.
    std::lock_guard<std::mutex> lock(storage_mutex);
    // A key that was not persisted yet gets an element with a default-constructed value here, and
    // the comparison below then runs against that.
    DataModelValue& persisted = storage.data[key];
    if (entry.get_data_type() == DATA_FILE)
    {
        // The value of a file-backed key is its file's content.
        DataModelValue current = entry.get_data();
        if (!same_type_and_content(persisted, current))
        {
            // current is a local copy of the file's content, so it can be moved; the branch
            // further down must copy, because there it refers to the value inside the entry.
            persisted = std::move(current);
            dirty = true;
        }
        return;
    }
    // The stored value as it is: reading a byte queue through get_data() would take a byte
    // out of it.
    const DataModelValue& current = entry.peek_data();
    if (!same_type_and_content(persisted, current))
    {
        persisted = current;
        dirty = true;
    }
}

// Needs the object lock held by the caller, as the entry is used by reference. An exception from
// the entry ends the call before anything is counted or persisted.
bool DataModelContainer::write_entry(DataModel& entry, const std::string& key, SetDataMode mode,
                                     const DataModelValue& value)
{
    bool accepted = false;
    try
    {
        accepted = entry.set_data(mode, value);
    }
    catch (const std::out_of_range&)
    {
        // A text beyond the int range written to an int-bounded key: dropped.
        return false;
    }
    // Runs after the entry took the value, because record_persistent() reads the value back from
    // the entry instead of using the argument: what is persisted is what the entry holds.
    if (accepted && entry.is_persistant())
        record_persistent(key, entry);
    return accepted;
}

bool DataModelContainer::set_data(SetDataMode mode, const std::string& key, const DataModelValue& value)
{
    // Has to come before the switch to silent: the other way round, a call meant to do nothing
    // would become a silent write while listeners are disabled.
    if (mode == SET_DATA_NONE)
        return false;
    // Relaxed order is enough, since the flag announces no other data; the entries themselves are
    // guarded by the object lock.
    if (!listeners_enabled.load(std::memory_order_relaxed))
        mode = SET_DATA_SILENT;

    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return false;
    return write_entry(it->second, key, mode, value);
}

bool DataModelContainer::append_data(SetDataMode mode, const std::string& key, const std::vector<unsigned char>& bytes)
{
    if (mode == SET_DATA_NONE)
        return false;
    if (!listeners_enabled.load(std::memory_order_relaxed))
        mode = SET_DATA_SILENT;

    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return false;
    DataModel& entry = it->second;
    // The inner minimum keeps the unsigned subtraction from wrapping. With a limit of 100 and 90
    // bytes queued the room is 10, so 10 bytes pass and 11 are dropped; with 120 queued the
    // minimum gives 100 and the room is 0. An empty input passes this test even then.
    if (entry.get_data_type() == DATA_BYTE_QUEUE &&
        bytes.size() > DataModel::C_ByteQueueLimit - std::min(entry.queued_size(), DataModel::C_ByteQueueLimit))
    {
        // The bytes are dropped whole: a cut text would reach the port as a command it is not.
        entry.note_queue_drop(bytes.size());
        return false;
    }
    DataModelValue value;
    if (!it->second.check_data_type(bytes, value))
        return false;
    bool accepted = false;
    try
    {
        accepted = it->second.set_data(mode, value);
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
    // The same step as in write_entry(): the entry's value after the append, not the received
    // bytes, goes to storage.
    if (accepted && it->second.is_persistant())
        record_persistent(key, it->second);
    return accepted;
}

// Unlike a write, a reset of a persistent key leaves the change counters alone and sets dirty
// without comparing, so resetting a key already at its default still leads to a save.
void DataModelContainer::reset_data(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return;
    DataModel& entry = it->second;
    entry.reset_data();
    if (!entry.is_persistant())
        return;
    std::lock_guard<std::mutex> storageLock(storage_mutex);
    // A file-backed key persists its file's content; the other types are peeked at, because
    // get_data() on a byte queue would remove a byte from it.
    storage.data[key] = entry.get_data_type() == DATA_FILE ? entry.get_data() : entry.peek_data();
    dirty = true;
}

// Writes to the entry directly, not through write_entry(): the value is taken as already stored,
// so neither the counters nor storage nor dirty change. A missing key or an out-of-range text is
// ignored.
void DataModelContainer::reload_data(const std::string& key, const DataModelValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return;
    try
    {
        it->second.set_data(SET_DATA_SILENT, value);
    }
    catch (const std::out_of_range&)
    {
    }
}

DataModelListener* DataModelContainer::set_listener(const std::string& key, DataModelListener listener,
                                                    const void* owner)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return nullptr;
    return it->second.add_listener(std::move(listener), owner);
}

std::size_t DataModelContainer::remove_listeners(const void* owner)
{
    // Null is the default owner in set_listener(), so it stands for listeners added without one,
    // and these must stay.
    if (owner == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    std::size_t removed = 0;
    for (auto& entry : entries)
        removed += entry.second.remove_listeners(owner);
    return removed;
}

std::size_t DataModelContainer::listener_count(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    return it == entries.end() ? 0 : it->second.listener_count();
}

// ---- Clearing ------------------------------------------------------------------------------

void DataModelContainer::clear(DataCreationMode mode)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    if (mode == CREATION_NETLIST)
    {
        // Erasing an entry does not touch storage: its persisted value stays there and goes into
        // later saves. erase() returns the next iterator, which is why the loop advances by itself
        // only when the entry is kept.
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->second.get_data_mode() == CREATION_NETLIST)
                it = entries.erase(it);
            else
                ++it;
        }
    }
    else if (mode == CREATION_MODEL_TABLE)
    {
        for (auto& entry : entries)
        {
            // Resets the entry itself instead of calling the container's reset_data(), which would
            // overwrite the persisted value with the default.
            if (entry.second.get_data_mode() == CREATION_MODEL_TABLE)
                entry.second.reset_data();
        }
    }
}

void DataModelContainer::clear(DataHandlerType handler_type)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->second.get_handler_type() == handler_type)
            it = entries.erase(it);
        else
            ++it;
    }
}

void DataModelContainer::remove_data_file()
{
    // Held until the file is deleted, in the order file lock before storage lock, so that a save
    // is either finished before this point or starts after it and finds dirty false.
    std::lock_guard<std::mutex> fileLock(file_mutex);
    std::lock_guard<std::mutex> lock(storage_mutex);
    dirty = false;
    // A fresh map, not clear(): an emptied map keeps its buckets, and the next file would
    // carry a bucket count out of all proportion to its keys, which daemons that still treat
    // that count as a bound refuse.
    storage.data = std::unordered_map<std::string, DataModelValue>();
    // unlink also fails when there is no file, so the error line appears as well when nothing was
    // saved before.
    if (file_io->unlink(C_DataFilePath) != 0)
        DebugMsg::print_console("Error Removing Old Data File");
    else
        DebugMsg::print_console("Old data file removed");
}

// ---- Conversions ---------------------------------------------------------------------------

std::vector<unsigned char> DataModelContainer::variant_to_vector(const DataModelValue& value)
{
    // The visitor picks the conversion by the type the variant holds. No member is used here or in
    // the three functions below, which is why they can be static and need no lock.
    return boost::apply_visitor(GetDataToVectorVisitor(), value);
}

int DataModelContainer::variant_to_int(const DataModelValue& value)
{
    return boost::apply_visitor(GetDataToIntVisitor(), value);
}

DataModelULong DataModelContainer::variant_to_ulong(const DataModelValue& value)
{
    return boost::apply_visitor(GetDataToULongVisitor(), value);
}

std::string DataModelContainer::variant_to_string(const DataModelValue& value)
{
    return boost::apply_visitor(GetDataToStringVisitor(), value);
}

DataModelValue DataModelContainer::vector_to_variant(const std::string& key, const std::vector<unsigned char>& bytes)
{
    // Under the object lock: a byte queue's conversion reads the entry's current content.
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    auto it = entries.find(key);
    if (it == entries.end())
        return DataModelBlank();
    DataModelValue value;
    if (!it->second.check_data_type(bytes, value))
        return DataModelBlank();
    return value;
}

// ---- Diagnostics ---------------------------------------------------------------------------

namespace
{
const char* const C_SecretKey = "/Dev/Password";
} // namespace

void DataModelContainer::list()
{
    list(std::string());
}

void DataModelContainer::list(const std::string& filter)
{
    std::lock_guard<std::recursive_mutex> lock(object_mutex);
    // The count covers the whole store even with a filter: of 200 keys with 3 matching, the line
    // says 200 and three keys follow.
    DebugMsg::print_console("Data objects in Device: ", entries.size());
    for (const auto& entry : entries)
    {
        if (!filter.empty() && entry.first.find(filter) == std::string::npos)
            continue;
        // The console is no place for the device password: a set one is masked, an empty one
        // shows as it is.
        if (entry.first == C_SecretKey)
        {
            DebugMsg::print_console(entry.first, ":", entry.second.get_data_to_str().empty() ? "" : "********");
            continue;
        }
        DebugMsg::print_console(entry.first, ":", entry.second.get_data_to_str());
    }
}

// ---- Persistence ---------------------------------------------------------------------------

void DataModelContainer::set_file_io(DataFileIo* io)
{
    // Waits for a save in progress, so one save uses the same object from its open to its rename.
    // The caller must keep the object alive until another one, or null, is set.
    std::lock_guard<std::mutex> fileLock(file_mutex);
    file_io = io != nullptr ? io : &systemFileIo();
}

void DataModelContainer::set_save_interval(std::chrono::milliseconds interval)
{
    // run() reads the interval with this mutex held. Nobody is woken: a wait already begun keeps
    // its old length, so a change from 10000 to 50 ms can take up to 10 seconds to show.
    std::lock_guard<std::mutex> lock(stop_mutex);
    save_interval = interval;
}

void DataModelContainer::stop_persistence()
{
    {
        // Set under the mutex so that the change cannot fall between run()'s test of the flag and
        // its going to sleep, where the notification would be lost until the interval ends.
        std::lock_guard<std::mutex> lock(stop_mutex);
        stopping = true;
    }
    stop_signal.notify_all();
}

bool DataModelContainer::is_dirty()
{
    std::lock_guard<std::mutex> lock(storage_mutex);
    return dirty;
}

void DataModelContainer::run()
{
    try
    {
        load_data_file();
    }
    catch (const std::exception& e)
    {
        DebugMsg::print_console("DataModelContainer::run: loading failed: ", e.what());
        // Set after a failed load too, so that whoever waits for IsLoaded() does not wait for
        // ever.
        loaded.store(true, std::memory_order_release);
    }

    std::unique_lock<std::mutex> lock(stop_mutex);
    while (!stopping)
    {
        // The predicate is tested before sleeping and after each wake-up: a stop asked for during
        // the load ends the wait at once, and a spurious wake-up does not shorten the interval.
        stop_signal.wait_for(lock, save_interval, [this] { return stopping; });
        // Leaves without a last save: changes made since the previous one stay in memory with
        // dirty set, and an owner who wants them on file calls save_data_file().
        if (stopping)
            break;
        // Released for the length of the save, so that stop_persistence() and set_save_interval()
        // do not wait for the medium.
        lock.unlock();
        try
        {
            save_data_file();
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("DataModelContainer::run: saving failed: ", e.what());
        }
        // The loop condition reads stopping and wait_for() needs the lock held, so it is taken
        // back before the next round.
        lock.lock();
    }
}

void DataModelContainer::load_data_file()
{
    bool read = false;
    {
        // Every key the model has is taken; of the others only so many.
        std::unordered_set<std::string> known;
        {
            // The keys are copied so that the object lock can be dropped before the file is read;
            // the filter below then works on the copy.
            std::lock_guard<std::recursive_mutex> lock(object_mutex);
            known.reserve(entries.size());
            for (const auto& entry : entries)
                known.insert(entry.first);
        }
        DataFileStorage::Keep keep;
        keep.known = [&known](const std::string& key) { return known.count(key) != 0; };
        keep.others = C_MaxStoredOtherKeys;
        std::lock_guard<std::mutex> lock(storage_mutex);
        read = storage.read_from_file(C_DataFilePath, keep);
        if (keep.dropped > 0)
            DebugMsg::print_console("Data file: ", keep.dropped,
                                    " stored values of keys this model does not have dropped, ",
                                    C_MaxStoredOtherKeys, " kept");
    }
    // A file that is missing or damaged applies nothing, and the entries keep the values they
    // have.
    if (read)
    {
        // A stored value the entry now refuses stays persisted but is not applied; so does
        // a key the model no longer has.
        std::lock_guard<std::recursive_mutex> lock(object_mutex);
        // Taken after the object lock, as in record_persistent(); the reverse order could deadlock
        // with a persistent write. A write that comes between the two blocks is recorded in
        // storage, so the loop applies that newer value.
        std::lock_guard<std::mutex> storageLock(storage_mutex);
        for (const auto& element : storage.data)
        {
            auto it = entries.find(element.first);
            if (it == entries.end())
                continue;
            try
            {
                // Goes to the entry, not through the container's set_data(): that would reach
                // record_persistent(), which locks the storage mutex already held here and could
                // change the map being walked.
                it->second.set_data(SET_DATA_SILENT, element.second);
            }
            catch (const std::out_of_range&)
            {
            }
        }
    }

    // Comes after the data file's values, so that for a key in both the backup wins.
    apply_backup();
    // Release order pairs with the acquire in IsLoaded(): a thread that sees true also sees what
    // the load wrote before it.
    loaded.store(true, std::memory_order_release);
}

void DataModelContainer::apply_backup()
{
    std::ifstream in(C_BackupFilePath);
    if (!in.is_open())
        return;
    // The backup lies in the temporary folder, which the file commands write: one larger than
    // any document is not read, and stays as it is.
    if (Util::document_too_large(C_BackupFilePath, "DataModelContainer::apply_backup"))
        return;
    std::string keyLine;
    std::string valueLine;
    // Lines come in pairs, the key and then its value. The lines A, 1, B set A to 1 and stop at B,
    // which has no value line.
    while (std::getline(in, keyLine))
    {
        if (!std::getline(in, valueLine))
            break;
        // The value is handed over as text. This is the container's own write, so a persistent key
        // lands in storage and sets dirty, which the save below relies on.
        set_data(SET_DATA_SILENT, keyLine, DataModelValue(valueLine));
    }
    in.close();

    // The backup goes only once its values are in the data file: a power cut before that
    // would otherwise lose them. If they cannot be saved now, the backup stays and is applied
    // again at the next start, which is then still right.
    if (!save_data_file())
    {
        DebugMsg::print_console("Backup data file kept: its values are not saved yet");
        return;
    }
    // Also reached when nothing was dirty, for which save_data_file() returns true: a backup that
    // brought no change is used up as well.
    neutralise_backup();
}

void DataModelContainer::neutralise_backup()
{
    // The lock guards file_io. save_data_file() has released it by now, and has to, since this
    // mutex is not recursive.
    std::lock_guard<std::mutex> fileLock(file_mutex);
    if (file_io->unlink(C_BackupFilePath) == 0)
    {
        DebugMsg::print_console("Backup data file removed");
        return;
    }
    // A backup that stays would be applied again at every start and undo every change made
    // since the upgrade. Emptied, it applies nothing.
    const int fd = file_io->open(C_BackupFilePath, O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
    // The open itself empties the file through O_TRUNC. Without O_CREAT it fails when the file is
    // gone and does not make a new one.
    if (fd >= 0 && file_io->close(fd) == 0)
    {
        DebugMsg::print_console("Backup data file emptied: it could not be removed");
        return;
    }
    DebugMsg::print_console("Error Removing Backup Data File: ", std::strerror(errno));
}

bool DataModelContainer::save_data_file()
{
    // Held for the whole save: two saves at once would write to the same temporary file.
    std::lock_guard<std::mutex> fileLock(file_mutex);
    // Only a copy is taken under the storage lock: a persistent write waits for that lock
    // while it holds the data model's, and with it every dispatch and read of the daemon.
    DataFileStorage snapshot;
    {
        std::lock_guard<std::mutex> lock(storage_mutex);
        if (!dirty)
            return true;
        snapshot = storage;
        // Changes made while the file is written mark it dirty again for the next save.
        dirty = false;
    }
    std::string bytes;
    if (!snapshot.write_to(bytes))
    {
        DebugMsg::print_console("DataModelContainer::save_data_file: the values cannot be serialised");
        std::lock_guard<std::mutex> lock(storage_mutex);
        // Set again because the flag was cleared when the snapshot was taken. storage is by then
        // as new as the snapshot or newer, so the next save loses nothing.
        dirty = true;
        return false;
    }

    if (write_data_file(bytes))
        return true;

    std::lock_guard<std::mutex> lock(storage_mutex);
    dirty = true;
    return false;
}

namespace
{
// Reads errno, so it must be called right after the failed step, before a close or unlink that may
// overwrite it.
void reportSaveFailure(const char* step)
{
    DebugMsg::print_console("DataModelContainer::save_data_file: ", step, " failed: ", std::strerror(errno));
}
} // namespace

bool DataModelContainer::write_data_file(const std::string& bytes)
{
    DataFileIo& io = *file_io;

    // An existing folder is the normal case and not an error. Only the last path part is created.
    if (::mkdir(C_DataFolderPath, 0755) != 0 && errno != EEXIST)
    {
        reportSaveFailure("creating the data folder");
        return false;
    }

    // O_TRUNC discards what an interrupted save may have left under this name.
    const int fd = io.open(C_DataTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        reportSaveFailure("creating the temporary file");
        return false;
    }

    // Until the rename the data file stays untouched; every failure up to there leaves it
    // as it was and removes the unfinished temporary file.
    const char* failedStep = nullptr;
    size_t written = 0;
    // Goes on after short writes: of 1000 bytes, a first call that takes 600 leaves the second to
    // start at offset 600 with 400. A signal that interrupts the call repeats it with nothing
    // lost.
    while (written < bytes.size())
    {
        const ssize_t n = io.write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A return of 0 sets no errno, so one is put in for the report, which would otherwise
            // show a stale reason.
            if (n == 0)
                errno = EIO;
            failedStep = "writing the temporary file";
            break;
        }
        written += static_cast<size_t>(n);
    }
    // The content must be on the medium before the rename; otherwise a power cut could leave the
    // final name on a file whose content is incomplete.
    if (failedStep == nullptr && io.fsync(fd) != 0)
        failedStep = "flushing the temporary file";
    if (failedStep != nullptr)
    {
        // Reported before the clean-up, which may change errno.
        reportSaveFailure(failedStep);
        io.close(fd);
        io.unlink(C_DataTempPath);
        return false;
    }
    // A late write error can show up at close, so the file is not used then. The descriptor is not
    // closed a second time, as its number may already belong to another file.
    if (io.close(fd) != 0)
    {
        reportSaveFailure("closing the temporary file");
        io.unlink(C_DataTempPath);
        return false;
    }
    // Replaces the old file in one step: whoever opens the path gets the old content or the new,
    // not a mixture.
    if (io.rename(C_DataTempPath, C_DataFilePath) != 0)
    {
        reportSaveFailure("renaming the temporary file");
        io.unlink(C_DataTempPath);
        return false;
    }

    // The new name must reach the medium too, or a power cut could bring back the old file.
    const int folder = io.open(C_DataFolderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    // From here on the new file is already in place. False only makes the caller set dirty again,
    // so the next save writes the values once more and repeats the folder flush.
    if (folder < 0)
    {
        reportSaveFailure("opening the data folder");
        return false;
    }
    const bool synced = io.fsync(folder) == 0;
    if (!synced)
        reportSaveFailure("flushing the data folder");
    // The result does not matter: the folder was opened for reading, so no written data hangs on
    // this close.
    io.close(folder);
    return synced;
}
