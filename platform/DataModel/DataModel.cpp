#include "DataModel/DataModel.h"

#include "Utility/Log.h"
#include "Utility/Util.h"
#include "foundation/XDevicePath.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

DataModelMemoryHook::~DataModelMemoryHook() {}

bool same_type_and_content(const DataModelValue& a, const DataModelValue& b)
{
    if (a.which() != b.which())
        return false;
    if (a.which() == VALUE_VECTOR)
        return boost::get<DataModelVector>(a).data == boost::get<DataModelVector>(b).data;
    return a == b;
}

// ---- Conversions ---------------------------------------------------------------------------

std::string GetDataToStringVisitor::operator()(float v) const
{
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
    return std::string(text, static_cast<size_t>(n));
}

namespace
{
int textToInt(const std::string& text)
{
    try
    {
        return std::stoi(text);
    }
    catch (const std::invalid_argument& e)
    {
        DebugMsg::print_console("IAG - GetDataToIntVisitor : ", e.what(), "  str = ", text);
    }
    catch (const std::out_of_range& e)
    {
        DebugMsg::print_console("OFR - GetDataToIntVisitor : ", e.what(), "  str = ", text);
    }
    return -1;
}
} // namespace

int GetDataToIntVisitor::operator()(const DataModelBlank&) const
{
    return textToInt(std::string());
}

int GetDataToIntVisitor::operator()(DataModelULong v) const
{
    if (v <= static_cast<DataModelULong>(INT_MAX))
        return static_cast<int>(v);
    return textToInt(std::to_string(v));
}

int GetDataToIntVisitor::operator()(const std::string& v) const
{
    return textToInt(v);
}

int GetDataToIntVisitor::operator()(float v) const
{
    return textToInt(GetDataToStringVisitor()(v));
}

int GetDataToIntVisitor::operator()(const DataModelVector&) const
{
    return textToInt(std::string());
}

int GetDataToIntVisitor::operator()(const DataModelMemory&) const
{
    return textToInt(std::string());
}

template <>
float GetDataToFloatVisitor::operator()<float>(const float& v) const
{
    // The 9-digit text form reads back to the same float, NaN and infinities included; only
    // a subnormal number makes the text reading fail (out of range), so only it takes the
    // text road.
    if (std::fpclassify(v) != FP_SUBNORMAL)
        return v;
    return std::stof(GetDataToStringVisitor()(v));
}

DataModelULong data_model_stoul(const std::string& text)
{
    // The board's unsigned long has 32 bits: a magnitude beyond them is out of range, and a
    // leading minus sign negates the magnitude modulo 2^32, as strtoul does there.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        throw std::invalid_argument("stoul");
    errno = 0;
    const unsigned long long magnitude = std::strtoull(text.c_str() + i, nullptr, 10);
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull)
        throw std::out_of_range("stoul");
    const DataModelULong m = static_cast<DataModelULong>(magnitude);
    return negative ? static_cast<DataModelULong>(0u - m) : m;
}

std::vector<unsigned char> GetDataToVectorVisitor::operator()(int v) const
{
    return Util::int_to_ascii_vector(v);
}

std::vector<unsigned char> GetDataToVectorVisitor::operator()(DataModelULong v) const
{
    return Util::int_to_ascii_vector(static_cast<int>(v));
}

std::vector<unsigned char> GetDataToVectorVisitor::operator()(const std::string& v) const
{
    return Util::str_to_vector(v);
}

std::vector<unsigned char> GetDataToVectorVisitor::operator()(float v) const
{
    return Util::float_to_ascii_vector(v);
}

std::vector<unsigned char> GetDataToVectorVisitor::operator()(bool v) const
{
    return Util::bool_to_vector(v);
}

std::vector<unsigned char> GetDataToVectorVisitor::operator()(const DataModelMemory& v) const
{
    if (v.hook == nullptr)
        return {};
    return v.hook->GetDataToVectorVisitor();
}

// ---- Range check ---------------------------------------------------------------------------

bool RangeCheckVisitor::operator()(const DataModelValue& value, const DataModelValue& minimum,
                                   const DataModelValue& maximum) const
{
    const int bounds = minimum.which();
    if (bounds != maximum.which())
        return false;

    switch (value.which())
    {
        case VALUE_BLANK:
        case VALUE_VECTOR:
        case VALUE_MEMORY:
            return bounds == value.which();
        case VALUE_INT:
        {
            if (bounds != VALUE_INT)
                return false;
            const int v = boost::get<int>(value);
            return boost::get<int>(minimum) <= v && v <= boost::get<int>(maximum);
        }
        case VALUE_ULONG:
        {
            if (bounds != VALUE_ULONG)
                return false;
            const DataModelULong v = boost::get<DataModelULong>(value);
            return boost::get<DataModelULong>(minimum) <= v && v <= boost::get<DataModelULong>(maximum);
        }
        case VALUE_FLOAT:
        {
            if (bounds != VALUE_FLOAT)
                return false;
            const float v = boost::get<float>(value);
            return !(v > boost::get<float>(maximum) || v < boost::get<float>(minimum));
        }
        case VALUE_BOOL:
            return bounds == VALUE_BOOL || bounds == VALUE_INT;
        case VALUE_STRING:
        {
            if (bounds == VALUE_STRING)
                return true;
            if (bounds != VALUE_INT)
                return false;
            int v = 0;
            try
            {
                // A number beyond the int range leaves as std::out_of_range, to the caller.
                v = std::stoi(boost::get<std::string>(value));
            }
            catch (const std::invalid_argument& e)
            {
                DebugMsg::print_console("RangeCheckVisitor::operator()<std::string, int, int>  : ", e.what());
                return true;
            }
            return boost::get<int>(minimum) <= v && v <= boost::get<int>(maximum);
        }
        default:
            return false;
    }
}

// ---- Entry ---------------------------------------------------------------------------------

DataModel::DataModel(std::string id_, DataModelValue minimum_, DataModelValue maximum_,
                     DataModelValue default_value_, DataType data_type_, bool persistent_,
                     DataCreationMode creation_mode_, DataHandlerType handler_type_)
    : id(std::move(id_)),
      maximum(std::move(maximum_)),
      minimum(std::move(minimum_)),
      default_value(std::move(default_value_)),
      value(default_value),
      data_type(data_type_),
      persistent(persistent_),
      creation_mode(creation_mode_),
      handler_type(handler_type_)
{
}

std::string DataModel::file_path() const
{
    // The model tables name files relative to the daemon's working folder; an absolute path
    // is one of the board's file system and is found where this machine keeps it.
    std::string path = boost::apply_visitor(GetDataToStringVisitor(), default_value);
    if (!path.empty() && path[0] == '/')
        path = XgetDevicePath(juce::String(path)).toStdString();
    return path;
}

void DataModel::notify()
{
    for (auto& listener : listeners)
        listener.call(id, value);
}

bool DataModel::set_data(SetDataMode mode, const DataModelValue& v)
{
    if (data_type == DATA_FILE)
    {
        // The value lives in the file; bounds, mode and listeners play no part.
        return Util::write_vector_to_file(file_path(), boost::apply_visitor(GetDataToVectorVisitor(), v));
    }

    if (!range_check(v, minimum, maximum))
        return false;

    const bool notifying = mode == SET_DATA_NOTIFY || mode == SET_DATA_FORCE_NOTIFY;

    if (data_type == DATA_BYTE_QUEUE && boost::apply_visitor(GetDataToVectorVisitor(), v).size() > C_ByteQueueLimit)
        return false;

    if (data_type == DATA_BYTES || data_type == DATA_BYTE_QUEUE)
    {
        value = v;
        if (notifying)
            notify();
        return true;
    }

    if (v == value)
    {
        if (mode == SET_DATA_FORCE_NOTIFY)
        {
            value = v;
            notify();
        }
        return true;
    }

    value = v;
    if (notifying)
        notify();
    return true;
}

DataModelValue DataModel::get_data()
{
    if (data_type == DATA_FILE)
    {
        // The file is a peer's upload: one larger than any document is not read into memory.
        DataModelVector content;
        if (Util::load_document_to_vector(file_path(), content.data, "DataModel::get_data") != Util::DocumentRead::loaded)
            return DataModelBlank();
        return content;
    }

    if (data_type == DATA_BYTE_QUEUE)
    {
        DataModelVector* held = boost::get<DataModelVector>(&value);
        if (held == nullptr)
        {
            // Held in another form (a default that is not a byte sequence): its bytes are the
            // queue; the rest becomes a byte sequence once a byte is taken.
            std::vector<unsigned char> bytes = boost::apply_visitor(GetDataToVectorVisitor(), value);
            if (bytes.empty())
                return DataModelVector();
            DataModelVector first(std::vector<unsigned char>(1, bytes.front()));
            value = DataModelVector(std::vector<unsigned char>(bytes.begin() + 1, bytes.end()));
            return first;
        }
        if (held->data.empty())
            return DataModelVector();
        DataModelVector first(std::vector<unsigned char>(1, held->data.front()));
        held->data.erase(held->data.begin());
        return first;
    }

    return value;
}

std::size_t DataModel::queued_size() const
{
    if (data_type != DATA_BYTE_QUEUE)
        return 0;
    if (const DataModelVector* held = boost::get<DataModelVector>(&value))
        return held->data.size();
    return boost::apply_visitor(GetDataToVectorVisitor(), value).size();
}

void DataModel::note_queue_drop(std::size_t bytes)
{
    dropped_unreported += bytes;
    const auto now = std::chrono::steady_clock::now();
    if (drop_reported && now - last_drop_line < C_QueueDropLineInterval)
        return;
    DebugMsg::print_console("Byte queue ", id, " is full: ", dropped_unreported, " bytes dropped");
    dropped_unreported = 0;
    drop_reported = true;
    last_drop_line = now;
}

void DataModel::reset_data()
{
    if (data_type == DATA_FILE)
        return;
    value = default_value;
}

DataModelListener* DataModel::add_listener(DataModelListener listener, const void* owner)
{
    try
    {
        listeners.push_back(OwnedListener{owner, std::move(listener)});
        return &listeners.back().call;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::size_t DataModel::remove_listeners(const void* owner)
{
    if (owner == nullptr)
        return 0;
    const std::size_t before = listeners.size();
    listeners.remove_if([owner](const OwnedListener& listener) { return listener.owner == owner; });
    return before - listeners.size();
}

namespace
{
bool isNumberText(const std::vector<unsigned char>& bytes, bool& hasPoint)
{
    hasPoint = false;
    size_t i = 0;
    if (!bytes.empty() && (bytes[0] == '-' || bytes[0] == '+'))
        i = 1;
    for (; i < bytes.size(); ++i)
    {
        const unsigned char c = bytes[i];
        if (c == '.')
        {
            if (hasPoint)
                return false;
            hasPoint = true;
        }
        else if (c < '0' || c > '9')
        {
            return false;
        }
    }
    return true;
}

bool textEquals(const std::vector<unsigned char>& bytes, const char* text)
{
    const std::string s(bytes.begin(), bytes.end());
    return s == text;
}
} // namespace

bool DataModel::check_data_type(const std::vector<unsigned char>& bytes, DataModelValue& out) const
{
    switch (data_type)
    {
        case DATA_NONE:
            out = DataModelBlank();
            return true;
        case DATA_STRING:
            out = std::string(bytes.begin(), bytes.end());
            return true;
        case DATA_NUMBER:
        {
            bool hasPoint = false;
            if (!isNumberText(bytes, hasPoint))
                return false;
            if (hasPoint)
            {
                float f = 0.0f;
                if (!Util::ascii_vector_to_float(bytes, f))
                    return false;
                out = f;
                return true;
            }
            int n = 0;
            if (!Util::ascii_vector_to_int(bytes, n))
                return false;
            out = n;
            return true;
        }
        case DATA_BOOL:
        {
            if (bytes.size() == 1)
            {
                const unsigned char c = bytes[0];
                if (c == 0 || c == '0')
                    out = false;
                else if (c == 1 || c == '1')
                    out = true;
                else
                    return false;
                return true;
            }
            if (textEquals(bytes, "true") || textEquals(bytes, "TRUE"))
                out = true;
            else if (textEquals(bytes, "false") || textEquals(bytes, "FALSE"))
                out = false;
            else
                return false;
            return true;
        }
        case DATA_IPV4:
        {
            const std::string text(bytes.begin(), bytes.end());
            in_addr address;
            // A byte 0 inside the bytes would cut the text short for inet_pton: refuse it.
            if (text.find('\0') != std::string::npos || ::inet_pton(AF_INET, text.c_str(), &address) != 1)
                return false;
            out = text;
            return true;
        }
        case DATA_FILE:
        case DATA_BYTES:
            out = DataModelVector(bytes);
            return true;
        case DATA_BYTE_QUEUE:
        {
            DataModelVector queued(boost::apply_visitor(GetDataToVectorVisitor(), value));
            if (bytes.size() > C_ByteQueueLimit - std::min(queued.data.size(), C_ByteQueueLimit))
                return false;
            queued.data.insert(queued.data.end(), bytes.begin(), bytes.end());
            out = std::move(queued);
            return true;
        }
        default:
            return false;
    }
}

int DataModel::get_data_to_int() const
{
    return boost::apply_visitor(GetDataToIntVisitor(), value);
}

DataModelULong DataModel::get_data_to_ulong() const
{
    return boost::apply_visitor(GetDataToULongVisitor(), value);
}

float DataModel::get_data_to_float() const
{
    return boost::apply_visitor(GetDataToFloatVisitor(), value);
}

bool DataModel::get_data_to_bool() const
{
    return boost::apply_visitor(GetDataToBooleanVisitor(), value);
}

std::string DataModel::get_data_to_str() const
{
    return boost::apply_visitor(GetDataToStringVisitor(), value);
}

std::vector<unsigned char> DataModel::get_data_to_vector() const
{
    return boost::apply_visitor(GetDataToVectorVisitor(), value);
}
