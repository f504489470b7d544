#include "Dispatch/SysCommand.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgHandler.h"

#include <cctype>

// ---- Commands ------------------------------------------------------------------------------

void ISysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (!msg)
        return;
    if (msg->is_read())
        answer_read(msg);
    else
        act(msg);
}

void ISysMsg::answer_read(std::unique_ptr<Msg>& msg)
{
    MsgHandler::answer_stored_value(msg);
}

// ---- Values -------------------------------------------------------------------------------

namespace
{
bool all_digits(const std::string& text, size_t from, size_t count)
{
    if (from + count > text.size())
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

int number_at(const std::string& text, size_t from, size_t count)
{
    return std::stoi(text.substr(from, count));
}

std::string value_text(const DataModelValue& value)
{
    if (value.which() == VALUE_VECTOR)
    {
        const auto& bytes = boost::get<DataModelVector>(value).data;
        return std::string(bytes.begin(), bytes.end());
    }
    if (value.which() == VALUE_MEMORY)
        return std::string();
    return DataModelContainer::variant_to_string(value);
}
} // namespace

bool is_valid_ipv4_text(const std::string& text)
{
    size_t pos = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
        {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        size_t digits = 0;
        while (pos + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[pos + digits])))
            ++digits;
        if (digits == 0 || digits > 3 || number_at(text, pos, digits) > 255)
            return false;
        pos += digits;
    }
    return pos == text.size();
}

bool is_valid_clock_text(const std::string& text)
{
    // YYYY-MM-DD hh:mm:ss
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return false;
    if (!all_digits(text, 0, 4) || !all_digits(text, 5, 2) || !all_digits(text, 8, 2) || !all_digits(text, 11, 2) ||
        !all_digits(text, 14, 2) || !all_digits(text, 17, 2))
        return false;
    const int month = number_at(text, 5, 2);
    const int day = number_at(text, 8, 2);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && number_at(text, 11, 2) <= 23 &&
           number_at(text, 14, 2) <= 59 && number_at(text, 17, 2) <= 60;
}

bool is_valid_time_zone_text(const std::string& text)
{
    if (text.size() > 64 || text.find("..") != std::string::npos)
        return false;
    for (char c : text)
    {
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == ':' ||
                             c == ',' || c == '.' || c == '/' || c == '<' || c == '>' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

bool is_acceptable_sys_value(const std::string& key, const DataModelValue& value)
{
    if (value.which() == VALUE_BLANK)
        return true;
    if (key == "/Sys/Ip" || key == "/Sys/Gateway" || key == "/Sys/Subnet" || key == "/Sys/DNSIp")
        return is_valid_ipv4_text(value_text(value));
    if (key == "/Sys/Clock")
        return is_valid_clock_text(value_text(value));
    if (key == "/Sys/TimeZone")
        return is_valid_time_zone_text(value_text(value));
    return true;
}
