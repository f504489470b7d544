#pragma once
// One entry of the daemon's data model: a key with its bounds, default, data type, write
// rules and change listeners, and the conversions between values, numbers, texts and bytes
// that every user of the data model relies on. The collection of entries, its lock and its
// persistence live in DataModelContainer.
//
// An entry takes no lock of its own: every access goes through the container, which holds
// its object lock around writes, reads and resets.
#include <boost/serialization/access.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/variant.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <ostream>
#include <string>
#include <vector>

/** No value: an empty marker. */
struct DataModelBlank
{
    template <class Archive>
    void serialize(Archive&, const unsigned int)
    {
    }
};

/** A byte sequence. */
struct DataModelVector
{
    DataModelVector() = default;
    explicit DataModelVector(std::vector<unsigned char> bytes) : data(std::move(bytes)) {}

    std::vector<unsigned char> data;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& data;
    }
};

/** Produces the bytes of a computed value when asked (current-value snapshot, preset
    information). Lives for the life of the process. */
class DataModelMemoryHook
{
public:
    virtual ~DataModelMemoryHook() = 0;
    virtual std::vector<unsigned char> GetDataToVectorVisitor() = 0;
};

/** A computed value: the address of its hook (not owned). Never written to the data file. */
struct DataModelMemory
{
    DataModelMemory() = default;
    explicit DataModelMemory(DataModelMemoryHook* h) : hook(h) {}

    DataModelMemoryHook* hook = nullptr;

    template <class Archive>
    void serialize(Archive&, const unsigned int)
    {
    }
};

// Two blanks, two byte sequences or two computed values always count as equal, whatever
// their content: a byte-sequence key therefore never looks "unchanged" by its bytes.
inline bool operator==(const DataModelBlank&, const DataModelBlank&) { return true; }
inline bool operator==(const DataModelVector&, const DataModelVector&) { return true; }
inline bool operator==(const DataModelMemory&, const DataModelMemory&) { return true; }
inline bool operator<(const DataModelBlank&, const DataModelBlank&) { return false; }
inline bool operator<(const DataModelVector&, const DataModelVector&) { return false; }
inline bool operator<(const DataModelMemory&, const DataModelMemory&) { return false; }
// Written to a text stream (console lines, the daemon log) the markers write nothing.
inline std::ostream& operator<<(std::ostream& out, const DataModelBlank&) { return out; }
inline std::ostream& operator<<(std::ostream& out, const DataModelVector&) { return out; }
inline std::ostream& operator<<(std::ostream& out, const DataModelMemory&) { return out; }

/** The board's 32-bit unsigned long. A fixed-width type keeps the data file's layout the same
    on every host. */
using DataModelULong = std::uint32_t;

/** The value of a key. The index of the alternative is what the data file stores:
    0 blank, 1 int, 2 unsigned 32-bit, 3 text, 4 float, 5 bool, 6 byte sequence, 7 computed.
    Build text values from std::string: a string literal would convert to bool. */
using DataModelValue = boost::variant<DataModelBlank, int, DataModelULong, std::string, float, bool,
                                      DataModelVector, DataModelMemory>;

enum DataModelValueIndex : int
{
    VALUE_BLANK = 0,
    VALUE_INT = 1,
    VALUE_ULONG = 2,
    VALUE_STRING = 3,
    VALUE_FLOAT = 4,
    VALUE_BOOL = 5,
    VALUE_VECTOR = 6,
    VALUE_MEMORY = 7
};

/** Whether two values hold the same alternative with the same content: numbers, texts and
    flags by their value, byte sequences by their bytes; two blanks, and two computed values
    (whose bytes are made only when asked), count as the same. The data model's own == counts
    any two byte sequences as equal; a cache that must notice every change of a value compares
    with this instead. */
bool same_type_and_content(const DataModelValue& a, const DataModelValue& b);

/** What a key holds and how received bytes become its value. */
enum DataType : int32_t
{
    DATA_NONE = 0,
    DATA_STRING = 1,
    DATA_NUMBER = 2,
    DATA_BOOL = 3,
    DATA_IPV4 = 4,
    /** The value lives in the file named by the default value's text. */
    DATA_FILE = 5,
    /** Computed by a hook. */
    DATA_MEMORY = 6,
    DATA_BYTES = 7,
    /** First in, first out: a read takes one byte. */
    DATA_BYTE_QUEUE = 8
};

/** Where a key came from. */
enum DataCreationMode : int32_t
{
    CREATION_NONE = 0,
    CREATION_MODEL_TABLE = 1,
    CREATION_NETLIST = 2
};

/** Which handler thread executes commands on the key. */
enum DataHandlerType : int32_t
{
    HANDLER_NONE = 0,
    HANDLER_SYS = 1,
    HANDLER_HW = 2,
    HANDLER_DSP = 3,
    HANDLER_CTL = 4
};

/** How a write is applied. */
enum SetDataMode : int32_t
{
    /** Not at all. */
    SET_DATA_NONE = 0,
    /** Store, and notify the listeners when the value changed. */
    SET_DATA_NOTIFY = 1,
    /** Store without notifying. */
    SET_DATA_SILENT = 2,
    /** Store and notify even when the value did not change. */
    SET_DATA_FORCE_NOTIFY = 3
};

/** A change listener: key and new value. Runs on the writing thread under the container's
    object lock. */
using DataModelListener = std::function<void(const std::string&, const DataModelValue&)>;

// ---- Conversions of a value --------------------------------------------------------------
// Each conversion goes through the value's text form, exactly as the board's daemon does:
// float 1e10 reads as int 1 (its text is "1e+10"), an unsigned value above the int range reads
// as int -1. Short cuts are taken only where they give the same result without the text.

/** Int and unsigned in decimal, text unchanged, float with 9 significant digits ("%.9g"),
    bool "1" or "0", markers the empty text. */
struct GetDataToStringVisitor : boost::static_visitor<std::string>
{
    std::string operator()(const DataModelBlank&) const { return std::string(); }
    std::string operator()(int v) const { return std::to_string(v); }
    std::string operator()(DataModelULong v) const { return std::to_string(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(float v) const;
    std::string operator()(bool v) const { return v ? "1" : "0"; }
    std::string operator()(const DataModelVector&) const { return std::string(); }
    std::string operator()(const DataModelMemory&) const { return std::string(); }
};

/** The text form read as an int; -1 and a console line when it is no number ("IAG") or out
    of range ("OFR"). */
struct GetDataToIntVisitor : boost::static_visitor<int>
{
    int operator()(const DataModelBlank&) const;
    int operator()(int v) const { return v; }
    int operator()(DataModelULong v) const;
    int operator()(const std::string& v) const;
    int operator()(float v) const;
    int operator()(bool v) const { return v ? 1 : 0; }
    int operator()(const DataModelVector&) const;
    int operator()(const DataModelMemory&) const;
};

/** The text form read as the board's 32-bit unsigned long: throws std::invalid_argument for
    text that is no number and std::out_of_range for a number beyond 32 bits; a negative
    number wraps as strtoul makes it wrap. */
struct GetDataToULongVisitor : boost::static_visitor<DataModelULong>
{
    template <typename T>
    DataModelULong operator()(const T& v) const;
};

/** The text form read as a float: std::invalid_argument / std::out_of_range as std::stof. */
struct GetDataToFloatVisitor : boost::static_visitor<float>
{
    template <typename T>
    float operator()(const T& v) const;
};

/** True exactly when the text form is "1". */
struct GetDataToBooleanVisitor : boost::static_visitor<bool>
{
    bool operator()(const DataModelBlank&) const { return false; }
    bool operator()(int v) const { return v == 1; }
    bool operator()(DataModelULong v) const { return v == 1; }
    bool operator()(const std::string& v) const { return v == "1"; }
    bool operator()(float v) const { return v == 1.0f; }
    bool operator()(bool v) const { return v; }
    bool operator()(const DataModelVector&) const { return false; }
    bool operator()(const DataModelMemory&) const { return false; }
};

/** The value as bytes: numbers as the decimal text of a signed 32-bit int (so unsigned
    4294967295 gives "-1"), text its bytes, float "%f", bool "true"/"false", a byte sequence
    its bytes, a computed value its hook's bytes, blank nothing. */
struct GetDataToVectorVisitor : boost::static_visitor<std::vector<unsigned char>>
{
    std::vector<unsigned char> operator()(const DataModelBlank&) const { return {}; }
    std::vector<unsigned char> operator()(int v) const;
    std::vector<unsigned char> operator()(DataModelULong v) const;
    std::vector<unsigned char> operator()(const std::string& v) const;
    std::vector<unsigned char> operator()(float v) const;
    std::vector<unsigned char> operator()(bool v) const;
    std::vector<unsigned char> operator()(const DataModelVector& v) const { return v.data; }
    std::vector<unsigned char> operator()(const DataModelMemory& v) const;
};

/** The text read as the board's strtoul/stoul reads it into a 32-bit unsigned long. */
DataModelULong data_model_stoul(const std::string& text);

/** Whether a value lies within its bounds. Accepted: blank, text, bool, byte-sequence and
    computed values within bounds of their own kind; int and unsigned within bounds of their
    own kind (signed and unsigned comparison); float unless above the maximum or below the
    minimum (so NaN passes); bool within int bounds; text within int bounds when it reads as an
    int between them (text without a number passes after a console line; a number beyond the
    int range throws std::out_of_range). Everything else is refused. */
struct RangeCheckVisitor
{
    bool operator()(const DataModelValue& value, const DataModelValue& minimum,
                    const DataModelValue& maximum) const;
};

class DataModel
{
public:
    /** The most bytes a byte queue holds. The serial-IO task sends at most 57 bytes of all
        its queues in a 47 ms cycle and the serial bridge adds to them every 100 ms, so this is
        some 280 cycles of sending: only a writer that adds faster than the port sends, as a
        netlist's trigger text that is longer than what goes out between two triggers does,
        fills it. What does not fit is dropped, where the queue would grow without end. */
    static constexpr std::size_t C_ByteQueueLimit = 16 * 1024;
    /** A queue that drops says so at most this often, with the bytes dropped since. */
    static constexpr std::chrono::seconds C_QueueDropLineInterval{10};

    /** The value starts equal to the default. No check is made. */
    DataModel(std::string id, DataModelValue minimum, DataModelValue maximum, DataModelValue default_value,
              DataType data_type, bool persistent, DataCreationMode creation_mode, DataHandlerType handler_type);

    const std::string& get_id() const { return id; }
    bool is_persistant() const { return persistent; }
    DataHandlerType get_handler_type() const { return handler_type; }
    DataType get_data_type() const { return data_type; }
    /** The creation mode. */
    DataCreationMode get_data_mode() const { return creation_mode; }

    /** Writes the value by the rules of the data type and the mode. True for an accepted
        write, also when nothing changed; false when the range check refuses it (or, for a
        file-backed key, when the file cannot be written). */
    bool set_data(SetDataMode mode, const DataModelValue& value);
    /** A copy of the value; a file-backed key reads its file (blank when it cannot be
        opened); a byte queue gives up its first byte (an empty sequence when empty). */
    DataModelValue get_data();
    /** The stored value as it is, without reading a file or taking from a queue. */
    const DataModelValue& peek_data() const { return value; }
    /** The value becomes the default (not for a file-backed key); no listener is called. */
    void reset_data();
    /** Appends a listener; returns the stored function, null when it cannot be stored. An
        owner (any address that stays its own while its listeners live) can take the
        listeners it added away again with remove_listeners; listeners added without one stay
        for the life of the entry. */
    DataModelListener* add_listener(DataModelListener listener, const void* owner = nullptr);
    /** Removes the listeners the owner added (none for a null owner); the number removed.
        Never called from a listener of this entry. */
    std::size_t remove_listeners(const void* owner);
    /** The number of listeners the entry has. */
    std::size_t listener_count() const { return listeners.size(); }
    /** Turns received bytes into a value of the key's data type; false when they do not
        make one. For a byte queue the result is the held bytes followed by the new ones,
        false when together they are more than C_ByteQueueLimit. */
    bool check_data_type(const std::vector<unsigned char>& bytes, DataModelValue& out) const;
    /** The bytes a byte queue holds now (0 for another data type). */
    std::size_t queued_size() const;
    /** Counts bytes a byte queue dropped and prints the console line "Byte queue <key> is
        full: <n> bytes dropped" when none was printed for the last C_QueueDropLineInterval,
        n counting every byte dropped since the previous line. */
    void note_queue_drop(std::size_t bytes);

    int get_data_to_int() const;
    DataModelULong get_data_to_ulong() const;
    float get_data_to_float() const;
    bool get_data_to_bool() const;
    std::string get_data_to_str() const;
    std::vector<unsigned char> get_data_to_vector() const;

private:
    void notify();
    std::string file_path() const;

    std::string id;
    DataModelValue maximum;
    DataModelValue minimum;
    DataModelValue default_value;
    DataModelValue value;
    DataType data_type;
    bool persistent;
    DataCreationMode creation_mode;
    RangeCheckVisitor range_check;
    DataHandlerType handler_type;
    struct OwnedListener
    {
        const void* owner;
        DataModelListener call;
    };
    std::list<OwnedListener> listeners;
    /** Bytes a byte queue dropped since its last line, and when that line was printed. */
    std::size_t dropped_unreported = 0;
    bool drop_reported = false;
    std::chrono::steady_clock::time_point last_drop_line{};
};

// ---- Template definitions ------------------------------------------------------------------

template <typename T>
DataModelULong GetDataToULongVisitor::operator()(const T& v) const
{
    return data_model_stoul(GetDataToStringVisitor()(v));
}
template <>
inline DataModelULong GetDataToULongVisitor::operator()<int>(const int& v) const
{
    return static_cast<DataModelULong>(v);
}
template <>
inline DataModelULong GetDataToULongVisitor::operator()<DataModelULong>(const DataModelULong& v) const
{
    return v;
}
template <>
inline DataModelULong GetDataToULongVisitor::operator()<bool>(const bool& v) const
{
    return v ? 1u : 0u;
}

template <typename T>
float GetDataToFloatVisitor::operator()(const T& v) const
{
    return std::stof(GetDataToStringVisitor()(v));
}
template <>
float GetDataToFloatVisitor::operator()<float>(const float& v) const;
template <>
inline float GetDataToFloatVisitor::operator()<int>(const int& v) const
{
    return static_cast<float>(v);
}
template <>
inline float GetDataToFloatVisitor::operator()<DataModelULong>(const DataModelULong& v) const
{
    return static_cast<float>(v);
}
template <>
inline float GetDataToFloatVisitor::operator()<bool>(const bool& v) const
{
    return v ? 1.0f : 0.0f;
}
