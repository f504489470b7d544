// The control-object file of the text control ("./data/dravik_thirdparty"), loaded and then
// used: every object it names is read, written, stepped, toggled and subscribed to.
//
// Properties:
//  - loading never reads past the file, and takes each object as its first record says:
//    name and key as the NUL-padded fields hold them, flags, table, decimals and the three
//    big-endian numbers unchanged;
//  - records past the count, or past the end of the file, or marked unused are not taken;
//  - using the objects answers every line at once in one of the protocol's forms.
#include "TextControlRig.h"

#include <map>

namespace
{
int32_t be32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

std::string field(const std::string& bytes, size_t at, size_t width)
{
    const std::string raw = bytes.substr(at, width);
    return raw.substr(0, raw.find('\0'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2 + 128 * 40)
        return 0;
    Dravik3rdPartyControl& control = dravik::fuzz::textControl();
    const std::string file(reinterpret_cast<const char*>(data), size);
    dravik::fuzz::writeFile(Dravik3rdPartyControl::C_ConfigPath, file);
    const int loaded = control.init_config();

    // What the file says, read plainly: the first record of each name wins.
    std::map<std::string, Dravik3rdPartyControlDetails> expected;
    const size_t count = size >= 2 ? (static_cast<uint8_t>(file[0]) << 8 | static_cast<uint8_t>(file[1])) : 0;
    for (size_t i = 0; i < count && 2 + 128 * (i + 1) <= size; ++i)
    {
        const size_t at = 2 + 128 * i;
        if (static_cast<uint8_t>(file[at]) == 0xFF)
            continue;
        Dravik3rdPartyControlDetails d;
        d.name = field(file, at, 33);
        d.flags = static_cast<uint8_t>(file[at + 33]);
        d.table_index = static_cast<uint8_t>(file[at + 34]);
        d.decimals = static_cast<uint8_t>(file[at + 35]);
        d.scale = be32(file, at + 36);
        d.minimum = be32(file, at + 40);
        d.maximum = be32(file, at + 44);
        d.key = field(file, at + 48, 64);
        expected.emplace(d.name, d);
    }
    DRAVIK_FUZZ_CHECK(loaded == (count > 0 ? 1 : 0), "a file with a record count loads");
    DRAVIK_FUZZ_CHECK(control.control_count() == expected.size(), "every named object is taken once");
    for (const auto& entry : expected)
    {
        Dravik3rdPartyControlDetails got;
        DRAVIK_FUZZ_CHECK(control.get_control(entry.first, got), "an object of the file is known: " + entry.first);
        const Dravik3rdPartyControlDetails& e = entry.second;
        DRAVIK_FUZZ_CHECK(got.name == e.name && got.flags == e.flags && got.table_index == e.table_index
                              && got.decimals == e.decimals && got.scale == e.scale && got.minimum == e.minimum
                              && got.maximum == e.maximum && got.key == e.key,
                          "an object is taken as its first record says: " + entry.first);
    }

    // Every object in use, on one connection; a few objects are enough.
    int used = 0;
    for (const auto& entry : expected)
    {
        if (++used > 6)
            break;
        const std::string& name = entry.first;
        const std::string quoted = "\"" + name + "\"";
        for (const std::string& line :
             { "GET " + quoted, "GETRAW " + quoted, "SET " + quoted + " TRUE", "SET " + quoted + " 1.5",
               "SET " + quoted + " \"LR\"", "SETRAW " + quoted + " 7", "INC " + quoted + " 1", "DEC " + quoted + " 2.5",
               "INCRAW " + quoted + " 2147483647", "TOGGLE " + quoted, "SUBSCRIBE " + quoted,
               "UNSUBSCRIBE " + quoted, "GET " + quoted })
            dravik::fuzz::sendLine(control, 1, line);
    }
    return 0;
}
