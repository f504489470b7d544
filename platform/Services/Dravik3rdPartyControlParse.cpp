// The line grammar of the text control protocol:
//
//   line     = [LF] word [" " argument [" " argument]] CR
//   argument = characters without a blank, or a double-quoted text that may hold blanks
//
// The command word decides how many arguments the line must have (an object, a value, or
// both) and which kinds of value it takes: TRUE/FALSE, a quoted text, or a number (optional
// sign, digits, at most one "." between digits).
#include "Services/Dravik3rdPartyControl.h"

#include "Utility/Log.h"

namespace
{
constexpr char C_Blank = ' ';
constexpr char C_Quote = '"';
constexpr char C_Cr = '\r';
constexpr char C_Lf = '\n';

Dravik3rdPartyCommandDetails details(bool takesObject, int kind, bool optional = false)
{
    Dravik3rdPartyCommandDetails d;
    d.takes_object = takesObject ? 1 : 0;
    d.value_kind = kind;
    d.value_optional = optional ? 1 : 0;
    return d;
}

bool kind_takes_boolean(int kind)
{
    return kind == THIRDPARTY_KIND_BOOLEAN || kind == THIRDPARTY_KIND_BOOLEAN_OR_TEXT ||
           kind == THIRDPARTY_KIND_BOOLEAN_OR_NUMBER || kind == THIRDPARTY_KIND_ANY;
}
bool kind_takes_text(int kind)
{
    return kind == THIRDPARTY_KIND_TEXT || kind == THIRDPARTY_KIND_BOOLEAN_OR_TEXT ||
           kind == THIRDPARTY_KIND_TEXT_OR_NUMBER || kind == THIRDPARTY_KIND_ANY;
}
bool kind_takes_number(int kind)
{
    return kind == THIRDPARTY_KIND_NUMBER || kind == THIRDPARTY_KIND_TEXT_OR_NUMBER ||
           kind == THIRDPARTY_KIND_BOOLEAN_OR_NUMBER || kind == THIRDPARTY_KIND_ANY;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/** Where the first blank outside double quotes is, or npos. */
size_t find_separator(const std::string& text)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == C_Quote)
            quoted = !quoted;
        else if (text[i] == C_Blank && !quoted)
            return i;
    }
    return std::string::npos;
}
} // namespace

// Never destroyed: a connection's thread may still be parsing a line while the program exits
// (the daemon ends without stopping its services), and must not meet a table being taken down.
const std::map<std::string, Dravik3rdPartyCommandDetails>& Dravik3rdPartyCommandMap =
    *new const std::map<std::string, Dravik3rdPartyCommandDetails>{
    {"STATUS", details(false, THIRDPARTY_KIND_NONE)},
    {"LS", details(false, THIRDPARTY_KIND_NONE)},
    {"LG", details(false, THIRDPARTY_KIND_NONE)},
    {"LC", details(false, THIRDPARTY_KIND_NONE)},
    {"SET", details(true, THIRDPARTY_KIND_ANY)},
    {"SETRAW", details(true, THIRDPARTY_KIND_NUMBER)},
    {"GET", details(true, THIRDPARTY_KIND_NONE)},
    {"GETRAW", details(true, THIRDPARTY_KIND_NONE)},
    {"INC", details(true, THIRDPARTY_KIND_NUMBER)},
    {"INCRAW", details(true, THIRDPARTY_KIND_NUMBER)},
    {"DEC", details(true, THIRDPARTY_KIND_NUMBER)},
    {"DECRAW", details(true, THIRDPARTY_KIND_NUMBER)},
    {"TOGGLE", details(true, THIRDPARTY_KIND_NONE)},
    {"PRESET", details(false, THIRDPARTY_KIND_TEXT_OR_NUMBER)},
    {"SUBSCRIBE", details(true, THIRDPARTY_KIND_TEXT, true)},
    {"UNSUBSCRIBE", details(true, THIRDPARTY_KIND_NONE)},
    {"INTERVAL", details(false, THIRDPARTY_KIND_NUMBER)},
    {"LOGIN", details(false, THIRDPARTY_KIND_TEXT)},
    {"REBOOT", details(false, THIRDPARTY_KIND_NONE)},
    {"REFRESH", details(false, THIRDPARTY_KIND_NONE)},
    {"KEEPALIVE", details(false, THIRDPARTY_KIND_NONE)},
    {"HEARTBEAT", details(false, THIRDPARTY_KIND_NONE)},
    {"DEVINFO", details(false, THIRDPARTY_KIND_NONE)},
    {"CREATE", details(true, THIRDPARTY_KIND_NONE)},
    {"REMOVE", details(true, THIRDPARTY_KIND_NONE)},
    {"JOIN", details(true, THIRDPARTY_KIND_TEXT)},
    {"LEAVE", details(true, THIRDPARTY_KIND_TEXT)},
};

bool Dravik3rdPartyControl::check_number(const std::string& text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        ++i;
        if (i >= text.size() || !is_digit(text[i]))
            return false;
    }
    bool seenPoint = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (is_digit(c))
            continue;
        if (c != '.' || seenPoint)
            return false;
        // A point needs a digit on both sides: ".5" and "5." are no numbers.
        if (i == 0 || !is_digit(text[i - 1]) || i + 1 >= text.size() || !is_digit(text[i + 1]))
            return false;
        seenPoint = true;
    }
    return true;
}

int Dravik3rdPartyControl::count_argument(const std::string& line)
{
    if (line.empty())
        return 0;
    int separators = 0;
    int quotes = 0;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == C_Quote)
        {
            quoted = !quoted;
            ++quotes;
        }
        else if (c == C_Blank && !quoted)
        {
            if (i + 1 < line.size() && line[i + 1] == C_Blank)
                return -1;
            ++separators;
        }
    }
    if (quotes % 2 != 0 || separators > 2)
        return -1;
    return separators;
}

void Dravik3rdPartyControl::extract_control_object(const std::string& rest, std::string& object, std::string& value)
{
    // The object ends at the first blank outside quotes, the same separator by which the line
    // was counted: a quoted object that holds a blank stays one object.
    const size_t separator = find_separator(rest);
    std::string text = separator == std::string::npos ? rest : rest.substr(0, separator);
    value = separator == std::string::npos ? std::string() : rest.substr(separator + 1);
    if (!text.empty() && text[0] == C_Quote)
        object = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    else
        object = std::move(text);
}

int Dravik3rdPartyControl::parse_packet(const uint8_t* data, size_t length, Dravik3rdPartyPacketContent& content)
{
    std::string line(reinterpret_cast<const char*>(data), data != nullptr ? length : 0);
    // A client that ends its lines with CR LF leaves the LF at the start of its next line.
    if (!line.empty() && line.front() == C_Lf)
        line.erase(0, 1);
    if (!line.empty() && line.back() == C_Cr)
        line.pop_back();

    const size_t blank = line.find(C_Blank);
    content.command = line.substr(0, blank);
    const auto entry = Dravik3rdPartyCommandMap.find(content.command);
    if (entry == Dravik3rdPartyCommandMap.end())
    {
        // An unknown word is shown only up to a quote: "LOGIN\"secret\"" without its blank
        // must not put the password on the console.
        DebugMsg::print_console("Command = \"", content.command.substr(0, content.command.find(C_Quote)), "\"");
        return THIRDPARTY_ERR_UNKNOWN_COMMAND;
    }
    DebugMsg::print_console("Command = \"", content.command, "\"");
    const Dravik3rdPartyCommandDetails& command = entry->second;

    const int count = count_argument(line);
    const int expected = (command.takes_object ? 1 : 0) + (command.value_kind != THIRDPARTY_KIND_NONE ? 1 : 0);
    if (command.value_optional)
    {
        const int least = command.takes_object ? 1 : 0;
        if (count != least && count != least + 1)
            return THIRDPARTY_ERR_ARGUMENTS;
    }
    else if (count != expected)
    {
        DebugMsg::print_console("Argument Error, expected: ", expected);
        return THIRDPARTY_ERR_ARGUMENTS;
    }

    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (command.takes_object)
        extract_control_object(rest, content.control_object, content.value);
    else
        content.value = rest;

    if (content.command == "SUBSCRIBE" && count == 1)
    {
        content.value = "\"TCP\"";
        DebugMsg::print_console("Default Value = ", content.value);
    }

    DebugMsg::print_console("Control Object = \"", content.control_object, "\"");
    // The password of a LOGIN line never reaches the console.
    DebugMsg::print_console("   Value = \"", content.command == "LOGIN" ? std::string("********") : content.value, "\"");

    content.value_type = THIRDPARTY_VALUE_NONE;
    if (command.value_kind == THIRDPARTY_KIND_NONE)
        return 0;

    const std::string& value = content.value;
    if (value == "TRUE" || value == "FALSE")
    {
        if (!kind_takes_boolean(command.value_kind))
        {
            DebugMsg::print_console("3rd Party Control: Boolean not accepted");
            return THIRDPARTY_ERR_VALUE_KIND;
        }
        content.value_type = THIRDPARTY_VALUE_BOOLEAN;
        return 0;
    }
    if (value.size() >= 2 && value.front() == C_Quote && value.back() == C_Quote)
    {
        if (!kind_takes_text(command.value_kind))
        {
            DebugMsg::print_console("3rd Party Control: String not accepted");
            return THIRDPARTY_ERR_VALUE_KIND;
        }
        content.value = value.substr(1, value.size() - 2);
        content.value_type = THIRDPARTY_VALUE_TEXT;
        return 0;
    }
    if (!check_number(value))
    {
        DebugMsg::print_console("Data Format Error");
        return THIRDPARTY_ERR_VALUE_KIND;
    }
    if (!kind_takes_number(command.value_kind))
    {
        DebugMsg::print_console("3rd Party Control: Numbers not accepted");
        return THIRDPARTY_ERR_VALUE_KIND;
    }
    content.value_type = THIRDPARTY_VALUE_NUMBER;
    return 0;
}
