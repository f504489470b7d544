// Lines of the text control protocol, on two connections, against the control objects of a
// small netlist.
//
// Properties:
//  - every line is answered (or, for the few that answer nothing, left) at once, in one of
//    the protocol's forms, an error only with a known code;
//  - the grammar takes a line apart into a known command word only;
//  - a write that was answered "OK" leaves the object's value within the object's range, and
//    a read answers the value the data model holds, in the object's text form.
#include "TextControlRig.h"

#include "DataModel/DataModelContainer.h"

namespace
{
struct Object
{
    const char* name;
    int form;
    bool toggle;
    bool step;
    uint8_t table;
    uint8_t decimals;
    int32_t scale, minimum, maximum;
    const char* key;
};

const Object C_objects[] = {
    { "Gain", THIRDPARTY_FORM_SCALED, false, true, 0, 1, 10, -1000, 100, "/DSP/Gain_0/12/5/3/0/9" },
    { "Mute", THIRDPARTY_FORM_BOOLEAN, true, false, 0, 0, 1, 0, 1, "/DSP/Mute_0/13/1/3/0/2" },
    { "Filter", THIRDPARTY_FORM_NAMED, false, false, 1, 0, 1, 0, 3, "/DSP/Filter_0/14/5/0/0/4" },
    { "Raw", THIRDPARTY_FORM_RAW, true, true, 0, 0, 1, -50, 50, "/DSP/Level_0/15/1/0/0/1" },
    { "Slope", THIRDPARTY_FORM_NAMED, false, true, 2, 0, 1, 0, 7, "/DSP/Slope_0/16/5/1/0/5" },
};

void put32(std::string& bytes, size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

/** The control-object file of the objects above, as the design software writes it. */
std::string objectFile()
{
    const size_t count = sizeof(C_objects) / sizeof(C_objects[0]);
    std::string bytes(2 + 128 * count, '\0');
    bytes[1] = static_cast<char>(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Object& o = C_objects[i];
        const size_t at = 2 + 128 * i;
        bytes.replace(at, std::strlen(o.name), o.name);
        bytes[at + 33] = static_cast<char>(o.form << 2 | (o.step ? 2 : 0) | (o.toggle ? 1 : 0));
        bytes[at + 34] = static_cast<char>(o.table);
        bytes[at + 35] = static_cast<char>(o.decimals);
        put32(bytes, at + 36, o.scale);
        put32(bytes, at + 40, o.minimum);
        put32(bytes, at + 44, o.maximum);
        bytes.replace(at + 48, std::strlen(o.key), o.key);
        std::fill(bytes.begin() + static_cast<long>(at + 112), bytes.begin() + static_cast<long>(at + 128), '\xff');
    }
    return bytes;
}

Dravik3rdPartyControl& configured()
{
    static Dravik3rdPartyControl* control = [] {
        Dravik3rdPartyControl& c = dravik::fuzz::textControl();
        dravik::fuzz::writeFile(Dravik3rdPartyControl::C_ConfigPath, objectFile());
        if (c.init_config() != 1)
            dravik::fuzz::fail(__FILE__, __LINE__, "init_config", "the object file does not load");
        return &c;
    }();
    return *control;
}

bool isWrite(const std::string& command)
{
    return command == "SET" || command == "SETRAW" || command == "INC" || command == "INCRAW" || command == "DEC"
           || command == "DECRAW" || command == "TOGGLE";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Dravik3rdPartyControl& control = configured();
    dravik::fuzz::Input input(data, size);
    const uint8_t connections = input.byte();

    for (int index = 0; !input.empty() && index < 64; ++index)
    {
        const std::string line = input.until("\r");
        const int connection = 1 + ((connections >> (index % 8)) & 1);

        Dravik3rdPartyPacketContent content;
        const std::string framed = line + "\r";
        const int parsed = Dravik3rdPartyControl::parse_packet(reinterpret_cast<const uint8_t*>(framed.data()),
                                                               framed.size(), content);
        DRAVIK_FUZZ_CHECK(parsed == 0 ? Dravik3rdPartyCommandMap.count(content.command) == 1 : dravik::fuzz::knownError(parsed),
                          "a line parses to a known command or a known error");

        const std::string reply = dravik::fuzz::sendLine(control, connection, line);
        if (parsed != 0 || content.control_object.empty() || content.control_object[0] == '$')
            continue;
        Dravik3rdPartyControlDetails details;
        if (!control.get_control(content.control_object, details))
            continue;

        const int raw = DataModelContainer::variant_to_int(DataModelContainer::GetInstance()->get_data(details.key));
        if (isWrite(content.command) && reply == "OK\r" && details.minimum <= details.maximum)
            DRAVIK_FUZZ_CHECK(raw >= details.minimum && raw <= details.maximum,
                              "a write keeps the value in range: " + line + " -> " + std::to_string(raw));
        if (content.command == "GET" && reply.compare(0, 6, "ERROR=") != 0)
            DRAVIK_FUZZ_CHECK(reply == content.control_object + "=" + Dravik3rdPartyControl::value_text(details, raw) + "\r",
                              "a read answers the stored value: " + reply);
        if (content.command == "GETRAW" && reply.compare(0, 6, "ERROR=") != 0)
            DRAVIK_FUZZ_CHECK(reply == content.control_object + "=" + std::to_string(raw) + "\r",
                              "a raw read answers the stored value: " + reply);
    }
    return 0;
}
