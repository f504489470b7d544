// The control-block library that the control engine embeds ("OrvaneCTLComponentConf_xml"): one
// row per control-logic block, checked against what each block needs of its row. The table below
// is written from the blocks' own descriptions (pins in order with their types and labels, the
// channel rule, parameters with names, value and module types, ranges, defaults and option texts)
// and compared with what the library loads; the pins are laid out the way a module component lays
// them out from its definition, so that a pin in the wrong group or of the wrong type shows up as
// a pin in the wrong place.
#include "DefinitionTestSupport.h"

#include "definitions/XModuleDefinitionLibraries.h"
#include "foundation/BinaryData.h"
#include "foundation/XDevicePath.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace dravik::test;
using testing::ElementsAreArray;

namespace
{
// The same name is used in two ways: SetUp hands it to XloadLibraryXML, and the last test fetches
// the raw XML with it through BinaryData. Both must reach the same document, because that test
// compares a file copy of the raw text with the library SetUp loaded.
constexpr const char* C_resource = "OrvaneCTLComponentConf_xml";

// ---- Pins ------------------------------------------------------------------------------------

constexpr int C_logic = 17;
// These pin type numbers index XgetDimension and XgetPinLabel and are unrelated to the value types
// 0 to 4 of the parameters. Their order matters: laidOutPins walks types upwards within a group,
// so a logic pin comes before a numeric pin and a numeric pin before a byte-stream pin of the same
// group.
constexpr int C_numeric = 18;
constexpr int C_bytes = 19;

/** How often a pin exists: once per block, once per channel (input group), or once per output
    group. */
enum class Per
{
    block,
    channel,
    outputGroup
};

// A pin as the block table states it, before repetition. The helpers below fill it by position, so
// the order of the fields must stay as it is.
struct Pin
{
    Per per;
    int type;
    std::string label;
};

// The label defaults to the empty string, and that is compared too: a pin written without a label
// expects a row whose pin label is empty, not just any label.
Pin once(int type, const std::string& label = "") { return { Per::block, type, label }; }
Pin perChannel(int type, const std::string& label = "") { return { Per::channel, type, label }; }
Pin perOutputGroup(int type, const std::string& label = "") { return { Per::outputGroup, type, label }; }

/** One pin as a module shows it: its IO type and the label it starts from. */
struct LaidPin
{
    int type;
    std::string label;
    // ElementsAreArray compares the two layouts element by element with this operator, so a wrong
    // type or a wrong label each fail at the position where they occur.
    bool operator==(const LaidPin& other) const { return type == other.type && label == other.label; }
};

// Lets gmock print a pin in a failed layout comparison as its type and quoted label, for example
// 17 "Set", instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const LaidPin& pin)
{
    return os << pin.type << " \"" << pin.label << '"';
}

/** The pins a block with that many channels and output groups has, in the order its description
    numbers them: a run of consecutive pins of one kind is repeated as a run, channel by channel. */
std::vector<LaidPin> expectedPins(const std::vector<Pin>& pins, int channels, int outputGroups)
{
    std::vector<LaidPin> laid;
    // The loop has no increment of its own; the step is start = end at the bottom. It always
    // advances, because the pin at start matches its own kind and so end moves at least one
    // further.
    for (size_t start = 0; start < pins.size();)
    {
        size_t end = start;
        while (end < pins.size() && pins[end].per == pins[start].per)
            ++end;
        // A count of 0 drops the whole run. As an example, NSUB___C with 3 channels has the input
        // runs {Value} once and {Subtract} three times, which gives Value, Subtract, Subtract,
        // Subtract.
        const int repeats = pins[start].per == Per::block ? 1 : pins[start].per == Per::channel ? channels : outputGroups;
        // The repetition is outside and the run inside, so pins of one channel stay together. The
        // run Connecting, Connected with 2 channels would give Connecting, Connected, Connecting,
        // Connected and not both Connecting pins first.
        for (int repeat = 0; repeat < repeats; ++repeat)
            for (size_t i = start; i < end; ++i)
                laid.push_back({ pins[i].type, pins[i].label });
        start = end;
    }
    return laid;
}

/** The pins a module component builds from the definition: group 0 once, group 1 once per
    channel, group 2 once per output group, group 3 once; within a repetition by IO type, inputs
    and in/outs on the input side, outputs on the output side, each with its pin label. */
std::vector<LaidPin> laidOutPins(const XDSPModuleDefinition& definition, bool inputs, int channels, int outputGroups)
{
    std::vector<LaidPin> laid;
    // Groups are walked in rising order, so a once pin that the description lists before the
    // channel pins matches only from group 0, and one listed after them only from group 3.
    for (int group = 0; group < XConnectivityObjectDefinition::C_groupCount; ++group)
    {
        // Group 1 is the only one that grows with the channels and group 2 the only one that
        // follows the output groups. Passing 0 output groups therefore leaves out all that a row
        // has in group 2.
        const int repeats = group == 1 ? channels : group == 2 ? outputGroups : 1;
        for (int repeat = 0; repeat < repeats; ++repeat)
        {
            if (! definition.XgroupHasPoint(group))
                continue;
            for (int type = 0; type < XConnectivityObjectDefinition::C_typeCount; ++type)
            {
                if (! definition.XtypeHasPoint(type))
                    continue;
                // Direction 0 is input, 1 output and 2 in/out. For the input side, all pure inputs
                // of a type are laid before the in/outs of that type, and only then does the next
                // type follow.
                const std::vector<int> directions = inputs ? std::vector<int> { 0, 2 } : std::vector<int> { 1 };
                for (int direction : directions)
                    for (int q = 0; q < definition.XgetDimension(group, type, direction); ++q)
                        laid.push_back({ type, definition.XgetPinLabel(group, type, direction, static_cast<std::uint16_t>(q)).toStdString() });
            }
        }
    }
    return laid;
}

// ---- Parameters ------------------------------------------------------------------------------

constexpr int C_module = OrvaneParameterDuplication_Module;
// The duplication policy tells whether a parameter exists once for the block or once for each
// channel. In the table it follows the pins: a value that belongs to a per-channel pin is
// C_channel, one that belongs to a single pin is C_module.
constexpr int C_channel = OrvaneParameterDuplication_Channel;

// The expected state of one parameter. Some fields are optional expectations: a null default text,
// rangeFixed false, an empty choice list or a null unit each mean that the description is silent
// and checkParameter skips that comparison.
struct Param
{
    int id = 0;
    std::string name;
    int valueType = 0;
    int modType = 0;
    int policy = 0;
    /** The default as the description gives it; null when it leaves it open. */
    const char* defaultText = nullptr;
    // Only when this is set do minimum, maximum and step mean anything. Without it their zeros are
    // not compared, so a row may have any range.
    bool rangeFixed = false;
    int minimum = 0;
    int maximum = 0;
    int step = 0;
    // The position in the list is the raw value that the text stands for: choices[0] is what raw 0
    // must display.
    std::vector<std::string> choices;
    // The unit also switches the precision check on. A precision given without a unit would never
    // be compared.
    const char* unit = nullptr;
    int precision = 0;

    // Like shownAs and inUnit, this leaves the object alone and returns a changed copy, so the
    // calls can be chained on a temporary and each adds its own expectation. A later range call
    // replaces the earlier one.
    Param range(int low, int high, int by = 1) const
    {
        Param p = *this;
        p.rangeFixed = true;
        p.minimum = low;
        p.maximum = high;
        p.step = by;
        return p;
    }
    Param shownAs(std::vector<std::string> texts) const
    {
        Param p = *this;
        p.choices = std::move(texts);
        return p;
    }
    // Only the pointer is kept, so the text must outlive the parameter; the callers pass string
    // literals, which do.
    Param inUnit(const char* text, int decimals) const
    {
        Param p = *this;
        p.unit = text;
        p.precision = decimals;
        return p;
    }
};

// The valueType codes are those expectDefault switches on: 0 integer, 1 logic, 2 floating-point
// number, 3 text, 4 byte stream. Any other code makes expectDefault fail.
Param makeParam(int id, const std::string& name, int valueType, int modType, int policy, const char* defaultText)
{
    Param p;
    p.id = id;
    p.name = name;
    p.valueType = valueType;
    p.modType = modType;
    p.policy = policy;
    p.defaultText = defaultText;
    return p;
}

/** A port number, a number setting whose default the descriptions give as empty. */
Param port(int id, const std::string& name)
{
    // The empty text is still a checked default: std::atof reads it as 0.0, so the row's default
    // must be a double equal to zero. A null pointer here would check the type alone.
    return makeParam(id, name, 2, 0, C_module, "");
}

// Every logic parameter carries the range 0 to 1 in steps of 1, so its limits are checked even
// where the table states none. Option texts can still be chained on, as for Keep Connected.
Param logic(int id, const std::string& name, int modType, int policy, const char* defaultText = "0")
{
    return makeParam(id, name, 1, modType, policy, defaultText).range(0, 1);
}

// No range is attached, so the limits of number parameters are not compared. A default of nullptr
// asks only that the row's default is a double.
Param number(int id, const std::string& name, int modType, int policy, const char* defaultText = "0.0")
{
    return makeParam(id, name, 2, modType, policy, defaultText);
}

Param integer(int id, const std::string& name, int modType, int policy, const char* defaultText = "0")
{
    return makeParam(id, name, 0, modType, policy, defaultText);
}

Param text(int id, const std::string& name, int modType, int policy)
{
    return makeParam(id, name, 3, modType, policy, "");
}

// The default text has no effect for value type 4: expectDefault requires an empty stream whatever
// is written here.
Param bytes(int id, const std::string& name, int modType, int policy)
{
    return makeParam(id, name, 4, modType, policy, "");
}

/** A time in whole milliseconds, set in steps of 200 and shown in seconds. */
Param time(int id, const std::string& name, int maximum, int policy = C_module)
{
    // Raw values stay in milliseconds and three decimals move them to seconds. With a maximum of
    // 60000 the raw values run 200, 400 and so on to 60000, shown as 0.2 to 60 s. The default of
    // 200 is the lowest value allowed.
    return integer(id, name, 0, policy, "200").range(200, maximum, 200).inUnit("s", 3);
}

// ---- Blocks ----------------------------------------------------------------------------------

struct Channels
{
    // Both ends are included. The layout test expects the row to offer every count from minimum to
    // maximum, one by one.
    int minimum;
    int maximum;
};

constexpr Channels C_oneChannel { 1, 1 };
constexpr Channels C_upTo64 { 1, 64 };
// A gate that joins inputs needs at least two of them, so AND, OR and XOR start at 2 channels
// while NOT, which works channel by channel, starts at 1.
constexpr Channels C_twoTo64 { 2, 64 };

// One expected row. Table entries fill the fields by position as far as params; the four flags
// after it keep their defaults and are set by name afterwards, so a new field placed before params
// shifts every entry of the table.
struct Block
{
    unsigned int id;
    std::string name;
    std::string description;
    int displayOrder; // -1: left open
    std::string category;
    Channels channels;
    std::vector<Pin> inputs;
    std::vector<Pin> outputs;
    // List these in rising order of ID. EveryBlockHasItsParameters sorts the IDs of the row but
    // not the ones from here, so an unsorted list fails even when the row is right.
    std::vector<Param> params;
    // The flags source and output are compared for every block, also when false. A row that marks
    // itself as one of them without being listed so fails.
    bool source = false;
    bool output = false;
    /** Whether the description says every parameter row carries NO_PRESET. */
    bool noPreset = true;
    /** Pins chosen by the author of each block instead of the row. */
    bool userPins = false;
};

// The six texts match raw 0 to 5, the range given wherever this list is used. They are compared
// letter by letter with the library, so the spelling has to follow the library's texts, "Great
// Than" included.
const std::vector<std::string> C_operators { "Equal", "Not Equal", "Great Than", "Great Than or Equal", "Less Than", "Less Than or Equal" };
const std::vector<std::string> C_swap { "Do Not Swap", "Swap byte Order" };
const std::vector<std::string> C_passThrough { "Input Pass to Output", "Input update UI only" };
const std::vector<std::string> C_trigger { "Rising Edge Trigger", "Level Trigger" };
// Shared by BTON___C and BSTON__C. NTOB___C has its own list, since its texts differ in spelling
// ("8bit integer" against "8bit Integer") and the comparison is exact.
const std::vector<std::string> C_inputDataTypes { "8bit Integer", "16bit Integer", "32 bitInteger", "32 bit float", "64bit double" };

// Builds 21 texts for the raw values 0 to 20. Raw 0 is the variable width, and from there on the
// text is the number itself, so raw 8 reads "8".
std::vector<std::string> bytesChoices()
{
    std::vector<std::string> texts { "Variable (value width)" };
    for (int n = 1; n <= 20; ++n)
        texts.push_back(std::to_string(n));
    return texts;
}

// The table is built anew on each call and returned by value, so a test can loop over it without
// affecting the others. Its 59 entries and the hardware types row make the 60 rows the first test
// counts. A new block therefore needs an entry here and a higher count there.
std::vector<Block> blocks()
{
    std::vector<Block> table;

    // IO modules: one input "Control", one output "Read", one parameter 0.
    table.push_back({ 800000, "LIN____C", "Logic Input/Output", -1, "HIDDEN", C_oneChannel, { perChannel(C_logic, "Control") },
                      { perChannel(C_logic, "Read") }, { logic(0, "State", 9, C_module) } });
    table.push_back({ 800001, "NIN____C", "Numeric Input/Output", -1, "HIDDEN", C_oneChannel, { perChannel(C_numeric, "Control") },
                      { perChannel(C_numeric, "Read") }, { number(0, "Numeric Value", 9, C_module) } });
    table.push_back({ 800006, "BIN____C", "Binary Input/Output", -1, "HIDDEN", C_oneChannel, { perChannel(C_bytes, "Control") },
                      { perChannel(C_bytes, "Read") }, { bytes(0, "Byte Stream", 9, C_module) } });

    // Network byte-stream blocks: one channel; BTCPOUTC's byte streams in group 0.
    table.push_back({ 800002, "BTCPIN_C", "TCP Server (Binary Input)", 104, "CTL_NETWORKIO", C_oneChannel, { perChannel(C_bytes, "Tx") },
                      { perChannel(C_bytes, "Rx") },
                      { bytes(0, "Tx Byte Stream Value", 9, C_module), bytes(1, "Rx Byte Stream Value", 9, C_module),
                        integer(2, "TCP Port", 0, C_module, "0").range(1024, 49151),
                        integer(3, "Tx Dest.", 0, C_module, "0").shownAs({ "To all connected client", "To last received client" }),
                        integer(4, "Connection Timeout", 0, C_module, "0").shownAs({ "10 sec", "1 min", "5 min", "Never" }) } });
    Block udpServer { 800003, "BUDPIN_C", "UDP Server (Binary Input)", 124, "CTL_NETWORKIO", C_oneChannel, {}, { perChannel(C_bytes) },
                      { bytes(0, "Byte Stream Value", 9, C_module), port(1, "UDP Port") } };
    // The source flag is an explicit statement of the description and cannot be derived from an
    // empty input list: LTIMER_C and UIMBTN_C have no inputs either and are expected not to be
    // sources.
    udpServer.source = true;
    table.push_back(udpServer);
    // Tx and Rx stand alone, while the two state outputs are per channel and so lie in group 1.
    // Keep Connected defaults to "1", which is logic true and the second option text.
    // TheTcpClientRowSaysHowItsConnectionStands checks the same pins directly by group.
    table.push_back({ 800004, "BTCPOUTC", "TCP Client Connection (Input/Output)", 105, "CTL_NETWORKIO", C_oneChannel, { once(C_bytes, "Tx") },
                      { once(C_bytes, "Rx"), perChannel(C_logic, "Connecting"), perChannel(C_logic, "Connected") },
                      { bytes(0, "Tx Stream Value", 9, C_module), bytes(1, "Rx Stream Value", 9, C_module),
                        logic(2, "Connecting", 9, C_module), logic(3, "Connected", 9, C_module), text(4, "IP Address", 0, C_module),
                        port(5, "TCP Port"),
                        logic(6, "Keep Connected", 0, C_module, "1").shownAs({ "Disconnect when idle", "Keep Connected" }) } });
    Block udpClient { 800005, "BUDPOUTC", "UDP Client (Binary Output)", 126, "CTL_NETWORKIO", C_oneChannel, { perChannel(C_bytes) }, {},
                      { bytes(0, "Byte Stream Value", 9, C_module), text(1, "IP Address", 0, C_module),
                        port(2, "UDP Remote Port"), port(3, "UDP Local Port") } };
    // This is the counterpart of the UDP server: it has inputs only and is marked as an output.
    // BUDPIO_C has both directions and carries neither flag.
    udpClient.output = true;
    table.push_back(udpClient);
    table.push_back({ 800007, "BUDPIO_C", "UDP Server + Client (Input/Output)", 125, "CTL_NETWORKIO", C_oneChannel, { perChannel(C_bytes, "Tx") },
                      { perChannel(C_bytes, "Rx") },
                      { bytes(0, "Tx Byte Stream Value", 9, C_module), bytes(1, "Rx Byte Stream Value", 9, C_module),
                        text(2, "Remote IP Address", 0, C_module), port(3, "UDP Remote Port"),
                        port(4, "UDP Local/Server Port") } });

    // Logic gates (the single output in group 2) and the flip-flop.
    const std::vector<Param> gateParams { logic(0, "In State", 9, C_channel), logic(1, "Out State", 9, C_module) };
    // The single output is in the output-group run, so it stays one pin whatever the number of
    // channels: with 3 channels the gate has 3 inputs and 1 output. That is why In State is kept
    // per channel and Out State once for the block.
    table.push_back({ 800100, "AND____C", "Logic AND", 1000, "CTL_LOGICS", C_twoTo64, { perChannel(C_logic) }, { perOutputGroup(C_logic) }, gateParams });
    table.push_back({ 800101, "OR_____C", "Logic OR", 1001, "CTL_LOGICS", C_twoTo64, { perChannel(C_logic) }, { perOutputGroup(C_logic) }, gateParams });
    // Each input has its own output here, so Out State is per channel as well, and the gates'
    // shared parameter list does not fit.
    table.push_back({ 800102, "NOT____C", "Logic NOT", 1002, "CTL_LOGICS", C_upTo64, { perChannel(C_logic) }, { perChannel(C_logic) },
                      { logic(0, "In State", 9, C_channel), logic(1, "Out State", 9, C_channel) } });
    table.push_back({ 800103, "XOR____C", "Logic Exclusive OR", 1003, "CTL_LOGICS", C_twoTo64, { perChannel(C_logic) }, { perOutputGroup(C_logic) }, gateParams });
    // The numbering leaves out ID 3: the row must have exactly 0, 1, 2 and 4. State has
    // modification type 5, as the stored values of LSTORE_C, NSTORE_C and BSTORE_C do.
    table.push_back({ 800108, "LFLIPF_C", "Logic SR-FlipFlop (Persistent)", 1008, "CTL_LOGICS", C_oneChannel,
                      { perChannel(C_logic, "Set"), perChannel(C_logic, "Reset"), perChannel(C_logic, "Trigger") }, { perChannel(C_logic) },
                      { logic(0, "Set State", 9, C_module), logic(1, "Reset State", 9, C_module), logic(2, "Trigger State", 9, C_module),
                        logic(4, "State", 5, C_module) } });

    // Logic timing blocks.
    table.push_back({ 800104, "LDELAY_C", "Logic Delay", 1004, "CTL_LOGICS", C_upTo64, { perChannel(C_logic) }, { perChannel(C_logic) },
                      { logic(0, "In State", 9, C_channel), logic(1, "Out State", 9, C_channel), time(2, "On Time", 600000),
                        time(3, "Off Time", 600000) } });
    // Timer Out is a channel pin of a block with exactly one channel, so it is laid once. With no
    // input pins, the input side is expected to be empty.
    table.push_back({ 800105, "LTIMER_C", "Logic Timer", 1005, "CTL_LOGICS", C_oneChannel, {}, { perChannel(C_logic, "Timer Out") },
                      { logic(0, "Out State", 9, C_module), logic(1, "Start Timer", 0, C_module), time(2, "Trigger Time", 600000) } });
    // Up to 64 inputs share one output, which makes Out State and Pulse Width block-wide. The
    // pulse ends at 60000 ms, a tenth of the limit the delay blocks have.
    table.push_back({ 800106, "LTRIG__C", "Logic Trigger Queue", 1006, "CTL_LOGICS", C_upTo64, { perChannel(C_logic) }, { perOutputGroup(C_logic) },
                      { logic(0, "In State", 9, C_channel), logic(1, "Out State", 9, C_module), time(2, "Pulse Width", 60000) } });
    // The limit is 30000 ms, shown as 30 s. The "(s)" is part of the parameter's name and is
    // compared with it, while the raw value still counts milliseconds.
    table.push_back({ 800107, "LFLICK_C", "Logic Flickering Filter", 1007, "CTL_LOGICS", C_upTo64, { perChannel(C_logic) }, { perChannel(C_logic) },
                      { logic(0, "In State", 9, C_channel), logic(1, "Out State", 9, C_channel), time(2, "Filter Delay Time (s)", 30000) } });

    // Numeric arithmetic blocks.
    Block constant { 800300, "NCONST_C", "Numeric Constant", 1300, "CTL_NUMERICS", C_upTo64, {}, { perChannel(C_numeric) },
                     { number(0, "Numeric Constant Value", 9, C_channel) } };
    constant.source = true;
    table.push_back(constant);
    // The four range ends have a null default: the row must give each a double, but its value is
    // left open. They are block-wide, so all channels are converted with the same ranges.
    table.push_back({ 800301, "NRCONV_C", "Numeric Value Range Convertor", 1301, "CTL_NUMERICS", C_upTo64, { perChannel(C_numeric) },
                      { perChannel(C_numeric) },
                      { number(0, "In Value", 9, C_channel), number(1, "Out Value", 9, C_channel),
                        number(2, "Input Range High Value", 0, C_module, nullptr), number(3, "Input Range Low Value", 0, C_module, nullptr),
                        number(4, "Output Range High Value", 0, C_module, nullptr), number(5, "Output Range Low Value", 0, C_module, nullptr) } });
    // Shared by NADD___C and NMULT__C, whose pins and parameters are alike: a value for each
    // channel and one result.
    const std::vector<Param> sumParams { number(0, "Value", 9, C_channel), number(1, "Result", 9, C_module) };
    table.push_back({ 800304, "NADD___C", "Numeric Value Add", 1304, "CTL_NUMERICS", C_upTo64, { perChannel(C_numeric, "Value") },
                      { once(C_numeric, "Result") }, sumParams });
    // The single Value pin comes before the run of Subtract pins, so it has to be in group 0 of
    // the row. With 64 channels the input side has 65 pins.
    table.push_back({ 800305, "NSUB___C", "Numeric Value Subtract", 1305, "CTL_NUMERICS", C_upTo64,
                      { once(C_numeric, "Value"), perChannel(C_numeric, "Subtract") }, { once(C_numeric, "Result") },
                      { number(0, "Value", 9, C_module), number(1, "Subtract", 9, C_channel), number(2, "Result", 9, C_module) } });
    table.push_back({ 800306, "NMULT__C", "Numeric Value Multiply", 1306, "CTL_NUMERICS", C_upTo64, { perChannel(C_numeric, "Value") },
                      { once(C_numeric, "Result") }, sumParams });
    table.push_back({ 800307, "NDIV___C", "Numeric Value Division", 1307, "CTL_NUMERICS", C_upTo64,
                      { once(C_numeric, "Dividend"), perChannel(C_numeric, "Divisor") },
                      { once(C_numeric, "Result"), once(C_numeric, "Remainder") },
                      { number(0, "Dividend", 9, C_module), number(1, "Divisor", 9, C_channel), number(2, "Result", 9, C_module),
                        number(3, "Remainder", 9, C_module) } });
    // All pins and parameters exist once, and the block offers one channel only. The three logic
    // inputs have the same type, so their order comes from the pin index within that type.
    table.push_back({ 800309, "NINC___C", "Numeric Value Increment / Decrement", 1309, "CTL_NUMERICS", C_oneChannel,
                      { once(C_logic, "Reset"), once(C_logic, "Inc"), once(C_logic, "Dec") }, { once(C_numeric, "Output") },
                      { logic(0, "Reset Value State", 9, C_module), logic(1, "Increment State", 9, C_module),
                        logic(2, "Decrement State", 9, C_module), number(3, "Result", 9, C_module), number(4, "Inc Step", 0, C_module),
                        number(5, "Lower Limit", 0, C_module), number(6, "Upper Limit", 0, C_module), number(7, "Init Value", 0, C_module) } });

    // Numeric flow blocks.
    table.push_back({ 800302, "NIF____C", "Numeric Value If Statement", 1302, "CTL_NUMERICS", C_upTo64, { once(C_numeric, "In Value") },
                      { once(C_numeric, "Condition #"), perChannel(C_logic) },
                      { number(0, "In Value", 9, C_module), number(1, "Matched Condition #", 9, C_module), logic(2, "Out State", 9, C_channel),
                        integer(3, "Operator", 0, C_channel, "0").range(0, 5).shownAs(C_operators), number(4, "Constant Value", 0, C_channel) } });
    // The Delay parameter of this row, ID 2, is the one
    // TimesAreShownInSecondsWithTheirMillisecondSteps reads. Changing its number or limit here
    // means changing that test too.
    table.push_back({ 800303, "NDELAY_C", "Numeric Value Delay", 1303, "CTL_NUMERICS", C_upTo64, { perChannel(C_numeric) }, { perChannel(C_numeric) },
                      { number(0, "In Value", 9, C_channel), number(1, "Out Value", 9, C_channel), time(2, "Delay", 600000) } });
    table.push_back({ 800311, "NBUFFERC", "Numeric Value Holder", 1311, "CTL_NUMERICS", C_upTo64,
                      { once(C_logic, "Enable Output"), perChannel(C_numeric) }, { perChannel(C_numeric) },
                      { logic(0, "Enable State", 9, C_module), number(1, "In Value", 9, C_channel), number(2, "Out Value", 9, C_channel),
                        logic(3, "Trigger Mode", 0, C_module).shownAs(C_trigger) } });
    // Display orders do not follow the IDs: 800314 is shown at 1312, before 800312 at 1313 and
    // 800313 at 1314. Copy both numbers from the description and do not work one out from the
    // other.
    table.push_back({ 800314, "NQUEUE_C", "Numeric Value Queue", 1312, "CTL_NUMERICS", C_upTo64, { perChannel(C_numeric, "Input") },
                      { once(C_numeric, "Output") }, { number(0, "In Value", 9, C_channel), number(1, "Out Value", 9, C_module) } });
    table.push_back({ 800312, "NINSEL_C", "Numeric Value Input Selector", 1313, "CTL_NUMERICS", C_upTo64,
                      { once(C_numeric, "Select Input"), perChannel(C_numeric) }, { once(C_numeric, "Output") },
                      { number(0, "Select Input", 9, C_module), number(1, "In Value", 9, C_channel), number(2, "Out Value", 9, C_module) } });
    // The mirror of the input selector: two single inputs and one output per channel. Hence In
    // Value is block-wide and Out Value per channel.
    table.push_back({ 800313, "NOUTSELC", "Numeric Value Output Selector", 1314, "CTL_NUMERICS", C_upTo64,
                      { once(C_numeric, "Select Output"), once(C_numeric, "Input") }, { perChannel(C_numeric) },
                      { number(0, "Select Input", 9, C_module), number(1, "In Value", 9, C_module), number(2, "Out Value", 9, C_channel) } });

    // Byte-stream blocks: no NO_PRESET stated, display orders left open.
    std::vector<Block> byteBlocks;
    // These entries go into a list of their own so that the loop below can clear noPreset for all
    // of them in one place. An entry added straight to the table would keep the preset check.
    byteBlocks.push_back({ 800400, "BCONST_C", "Binary Data Constant", -1, "CTL_BINARYS", C_upTo64, {}, { perChannel(C_bytes) },
                           { bytes(0, "Byte Constant Value", 9, C_channel) } });
    byteBlocks.push_back({ 800401, "BEXTRA_C", "Binary Data Extractor (Fixed Length)", -1, "CTL_BINARYS", C_upTo64, { once(C_bytes) },
                           { perChannel(C_bytes) },
                           { bytes(0, "Input Byte Stream", 9, C_module), bytes(1, "Output Byte Stream", 9, C_channel),
                             integer(2, "From Byte", 0, C_channel, "0").range(0, 1024), integer(3, "To Byte", 0, C_channel, "0").range(0, 1024) } });
    // Fixed/Variable shows raw 0 as "Fixed Width" and raw 1 as "Variable Length". Data Width
    // starts at 1, which is also its default, and Terminate Byte covers the values 0 to 255 of one
    // byte.
    byteBlocks.push_back({ 800408, "BEXVAR_C", "Binary Data Extractor (Variable Length)", -1, "CTL_BINARYS", C_upTo64, { once(C_bytes) },
                           { perChannel(C_bytes) },
                           { bytes(0, "Input Byte Stream", 9, C_module), bytes(1, "Output Byte Stream", 9, C_channel),
                             logic(2, "Fixed/Variable", 0, C_channel).shownAs({ "Fixed Width", "Variable Length" }),
                             integer(3, "Data Width", 0, C_channel, "1").range(1, 100),
                             integer(4, "Terminate Byte", 0, C_channel, "0").range(0, 255) } });
    byteBlocks.push_back({ 800402, "BCOMB__C", "Binary Data Combiner", -1, "CTL_BINARYS", C_upTo64, { perChannel(C_bytes) }, { once(C_bytes) },
                           { bytes(0, "Input Byte Stream", 9, C_channel), bytes(1, "Output Byte Stream", 9, C_module) } });
    // The numeric output comes first although its type number, 18, is above the 17 of the logic
    // outputs. This holds because it is a single pin in an earlier group; within one group the
    // logic pins would be laid first.
    byteBlocks.push_back({ 800403, "BIF____C", "Binary Data If Statement", -1, "CTL_BINARYS", C_upTo64, { once(C_bytes, "In Data") },
                           { once(C_numeric, "Condition #"), perChannel(C_logic) },
                           { bytes(0, "Input Byte Stream", 9, C_module), number(1, "Matched Condition #", 9, C_module),
                             logic(2, "Out State", 9, C_channel), bytes(3, "Byte Constant Value", 0, C_channel) } });
    byteBlocks.push_back({ 800404, "BDELAY_C", "Binary Data Delay", -1, "CTL_BINARYS", C_upTo64, { perChannel(C_bytes) }, { perChannel(C_bytes) },
                           { bytes(0, "Input Byte Stream", 9, C_channel), bytes(1, "Output Byte Stream", 9, C_channel), time(2, "Delay", 600000) } });
    byteBlocks.push_back({ 800405, "BBUFFERC", "Binary Data Holder", -1, "CTL_BINARYS", C_upTo64,
                           { once(C_logic, "Enable Output"), perChannel(C_bytes) }, { perChannel(C_bytes) },
                           { logic(0, "Enable State", 9, C_module), bytes(1, "Input Byte Stream", 9, C_channel),
                             bytes(2, "Output Byte Stream", 9, C_channel), logic(3, "Trigger Mode", 0, C_module).shownAs(C_trigger) } });
    byteBlocks.push_back({ 800409, "BQUEUE_C", "Binary Data Queue", -1, "CTL_BINARYS", C_upTo64, { perChannel(C_bytes, "Input") },
                           { once(C_bytes, "Output") },
                           { bytes(0, "Input Byte Stream", 9, C_channel), bytes(1, "Output Byte Stream", 9, C_module) } });
    byteBlocks.push_back({ 800406, "BINSEL_C", "Binary Data Input Selector", -1, "CTL_BINARYS", C_upTo64,
                           { once(C_numeric, "Select Input"), perChannel(C_bytes) }, { once(C_bytes, "Output") },
                           { number(0, "Select Input", 9, C_module), bytes(1, "Input Byte Stream", 9, C_channel),
                             bytes(2, "Output Byte Stream", 9, C_module) } });
    // Both inputs are single pins of one group, and there the type decides the order: numeric (18)
    // is laid before bytes (19), which agrees with the order of the description.
    byteBlocks.push_back({ 800407, "BOUTSELC", "Binary Data Output Selector", -1, "CTL_BINARYS", C_upTo64,
                           { once(C_numeric, "Select Output"), once(C_bytes, "Input") }, { perChannel(C_bytes) },
                           { number(0, "Select Input", 9, C_module), bytes(1, "Input Byte Stream", 9, C_module),
                             bytes(2, "Output Byte Stream", 9, C_channel) } });

    // Type converters: input c feeds output c; settings are block-wide.
    byteBlocks.push_back({ 800501, "LTON___C", "Logic to Numeric Value Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_logic) },
                           { perChannel(C_numeric) },
                           { logic(0, "In State", 9, C_channel), number(1, "Out Value", 9, C_channel),
                             number(2, "On Numeric Value", 0, C_module, nullptr), number(3, "Off Numeric Value", 0, C_module, nullptr) } });
    byteBlocks.push_back({ 800502, "LTOB___C", "Logic to Binary Data Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_logic) },
                           { perChannel(C_bytes) },
                           { logic(0, "In State", 9, C_channel), bytes(1, "Output Byte Stream", 9, C_channel), bytes(2, "On Byte Data", 0, C_module),
                             bytes(3, "Off Byte Data", 0, C_module) } });
    // The operator and the constant are block-wide here, while NIF____C keeps them per channel.
    // The default 0 is the first operator text, "Equal".
    byteBlocks.push_back({ 800503, "NTOL___C", "Numeric Value to Logic Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_numeric) },
                           { perChannel(C_logic) },
                           { number(0, "In Value", 9, C_channel), logic(1, "Out State", 9, C_channel),
                             integer(2, "Operator", 0, C_module, "0").range(0, 5).shownAs(C_operators), number(3, "Constant Value", 0, C_module) } });
    // The option texts are written out because their letter case differs from C_inputDataTypes.
    // Range and texts must agree: 0 to 4 for the five data types, 0 to 1 for the two byte orders.
    byteBlocks.push_back({ 800504, "NTOB___C", "Numeric Value to Binary Data Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_numeric) },
                           { perChannel(C_bytes) },
                           { number(0, "In Value", 9, C_channel), bytes(1, "Output Byte Stream", 9, C_channel),
                             integer(2, "Input Data Type", 0, C_module, "0")
                                 .range(0, 4)
                                 .shownAs({ "8bit integer", "16bit integer", "32 bit integer", "32 bit float", "64bit double" }),
                             integer(3, "Output Swap Byte Order", 0, C_module, "0").range(0, 1).shownAs(C_swap) } });
    // The decimals and the byte count have null defaults, so only their type, an integer, is
    // checked. The 21 texts of bytesChoices cover the range 0 to 20 exactly.
    byteBlocks.push_back({ 800505, "NTOBS__C", "Numeric Value to Binary String Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_numeric) },
                           { perChannel(C_bytes) },
                           { number(0, "In Value", 9, C_channel), bytes(1, "Output Byte Stream", 9, C_channel),
                             integer(2, "# of Decimal Points", 0, C_module, nullptr).range(0, 10),
                             integer(3, "Output # of Bytes", 0, C_module, nullptr).range(0, 20).shownAs(bytesChoices()),
                             logic(4, "Left Justification", 0, C_module).shownAs({ "Right Justify", "Left Justify" }) } });
    byteBlocks.push_back({ 800506, "BTOL___C", "Binary Data to Logic Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_bytes) },
                           { perChannel(C_logic) },
                           { bytes(0, "Input Byte Stream", 9, C_channel), logic(1, "Out State", 9, C_channel),
                             bytes(2, "Byte Constant Value", 0, C_module) } });
    byteBlocks.push_back({ 800507, "BTON___C", "Binary to Numeric Value Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_bytes) },
                           { perChannel(C_numeric) },
                           { bytes(0, "Input Byte Stream", 9, C_channel), number(1, "Out Value", 9, C_channel),
                             integer(2, "Input Swap Byte Order", 0, C_module, nullptr).range(0, 1).shownAs(C_swap),
                             integer(3, "Input Data Type", 0, C_module, nullptr).range(0, 4).shownAs(C_inputDataTypes) } });
    byteBlocks.push_back({ 800508, "BSTON__C", "Binary String to Numeric Value Convertor", -1, "CTL_CONVERTORS", C_upTo64, { perChannel(C_bytes) },
                           { perChannel(C_numeric) },
                           { bytes(0, "Input Byte Stream", 9, C_channel), number(1, "Out Value", 9, C_channel),
                             integer(2, "Input Data Type", 0, C_module, nullptr).range(0, 4).shownAs(C_inputDataTypes) } });

    // Feedback blocks: the controller runs them around the ordered modules, which the
    // definition tells by marking them both a source and an output.
    byteBlocks.push_back({ 800600, "LFB____C", "Logic Data Feedback", -1, "CTL_FEEDBACK", C_upTo64, { perChannel(C_logic) }, { perChannel(C_logic) },
                           { logic(0, "In State", 9, C_channel), logic(2, "Initial State", 0, C_channel, nullptr) } });
    byteBlocks.push_back({ 800601, "NFB____C", "Numeric Data Feedback", -1, "CTL_FEEDBACK", C_upTo64, { perChannel(C_numeric) },
                           { perChannel(C_numeric) }, { number(0, "In Value", 9, C_channel), number(2, "Initial Value", 0, C_channel, nullptr) } });
    // The IDs are 0 and 2, with 1 left out, as in the other feedback and storage blocks. The logic
    // and numeric initial values leave their default open, but this one must be empty, because
    // byte-stream defaults are always checked that way.
    byteBlocks.push_back({ 800602, "BFB____C", "Binary Data Feedback", -1, "CTL_FEEDBACK", C_upTo64, { perChannel(C_bytes) }, { perChannel(C_bytes) },
                           { bytes(0, "Input Byte Stream", 9, C_channel), bytes(2, "Byte Initial Value", 0, C_channel) } });
    // The loop takes each block by reference and changes it before the copy goes into the table;
    // after the push, a change would no longer reach the table.
    for (auto& block : byteBlocks)
    {
        block.noPreset = false;
        // Only the three feedback blocks get both flags. The storage blocks 800603 to 800605 share
        // their category but are outside this ID range and are added after the loop, so they keep
        // both flags false and the preset check on.
        if (block.id >= 800600 && block.id <= 800602)
            block.source = block.output = true;
        table.push_back(block);
    }

    // Persistent store blocks.
    table.push_back({ 800603, "LSTORE_C", "Logic Data Persistent Storage", 1601, "CTL_FEEDBACK", C_upTo64, { perChannel(C_logic) },
                      { perChannel(C_logic) }, { logic(0, "In State", 9, C_channel), logic(2, "Stored State", 5, C_channel) } });
    table.push_back({ 800604, "NSTORE_C", "Numeric Data Persistent Storage", 1603, "CTL_FEEDBACK", C_upTo64, { perChannel(C_numeric) },
                      { perChannel(C_numeric) }, { number(0, "In Value", 9, C_channel), number(2, "Stored Value", 5, C_channel) } });
    table.push_back({ 800605, "BSTORE_C", "Binary Data Persistent Storage", 1605, "CTL_FEEDBACK", C_upTo64, { perChannel(C_bytes) },
                      { perChannel(C_bytes) }, { bytes(0, "Input Byte Stream", 9, C_channel), bytes(2, "Stored Value", 5, C_channel) } });

    // Panel control blocks: one channel, unlabelled pins, block-wide parameters.
    table.push_back({ 800700, "UIBTN__C", "Toggle ON/OFF Button", 1702, "CTL_UI", C_oneChannel, { perChannel(C_logic) }, { perChannel(C_logic) },
                      { logic(0, "In State", 9, C_module), logic(1, "Out State", 9, C_module),
                        integer(2, "Button Type", 0, C_module, "0").shownAs({ "Toggle", "Action" }), logic(3, "Current State", 9, C_module),
                        logic(4, "Pass through", 0, C_module).shownAs(C_passThrough) } });
    table.push_back({ 800702, "UIMBTN_C", "Momentary ON/OFF Button", 1700, "CTL_UI", C_oneChannel, {}, { perChannel(C_logic) },
                      { logic(0, "Out State", 9, C_module), logic(1, "Current State", 9, C_module) } });
    // UISLID_C and UIRBTN_C have the same six parameters. Current Value runs from raw 0 to 1000
    // with one decimal, so 1000 stands for 100.0 %.
    const auto sliderParams = [] {
        return std::vector<Param> { number(0, "In Value", 9, C_module),
                                    number(1, "Out Value", 9, C_module),
                                    number(2, "Range High Value", 0, C_module, nullptr),
                                    number(3, "Range Low Value", 0, C_module, nullptr),
                                    integer(4, "Current Value", 9, C_module, "0").range(0, 1000).inUnit("%", 1),
                                    logic(5, "Pass through", 0, C_module).shownAs(C_passThrough) };
    };
    table.push_back({ 800701, "UISLID_C", "Slider", 1704, "CTL_UI", C_oneChannel, { perChannel(C_numeric) }, { perChannel(C_numeric) }, sliderParams() });
    table.push_back({ 800703, "UIRBTN_C", "Radio Button", 1703, "CTL_UI", C_oneChannel, { perChannel(C_numeric) }, { perChannel(C_numeric) }, sliderParams() });

    // The Lua script block: pins chosen by the author of each block.
    Block script { 800800, "ULUA___C", "Lua Script", -1, "CTL_SCRIPT", C_oneChannel, {}, {},
                   { text(0, "Script Body", 0, C_module), logic(1, "Script Error", 9, C_module), text(2, "Debug Log", 9, C_module) } };
    // text() sets an empty default, which would demand an empty script. Null reduces the check to
    // "is a string", and TheDefaultScriptShowsTheCallingConvention looks at the content.
    script.params[0].defaultText = nullptr; // the default script is checked on its own
    script.noPreset = false;
    // With this set, the layout test expects all four pin groups of the row to be empty and does
    // not compare the channel counts at all.
    script.userPins = true;
    table.push_back(script);
    return table;
}

// Gives each failure its place, for example: NDELAY_C parameter 2 "Delay". Many blocks use the
// same IDs and names, so the block's name has to be part of it.
std::string describe(const Block& block, const Param& param)
{
    return block.name + " parameter " + std::to_string(param.id) + " \"" + param.name + "\"";
}

/** The default against the description's text, by the value type the description gives. */
void expectDefault(const XParameterDefinition& parameter, const Param& param, const std::string& where)
{
    const juce::var& value = parameter.XgetDefaultRawValue();
    // Each case tests the stored type before the value, because juce::var converts between types
    // when cast: a logic true would otherwise pass as the integer 1. A failed ASSERT leaves only
    // this function, and checkParameter goes on with its remaining checks.
    switch (param.valueType)
    {
        case 0:
            ASSERT_TRUE(value.isInt()) << where;
            if (param.defaultText != nullptr)
            {
                EXPECT_EQ(static_cast<int>(value), std::atoi(param.defaultText)) << where;
            }
            break;
        case 1:
            ASSERT_TRUE(value.isBool()) << where;
            if (param.defaultText != nullptr)
            {
                // Only the text "1" counts as true; every other text, the empty one included,
                // expects false.
                EXPECT_EQ(static_cast<bool>(value), std::string(param.defaultText) == "1") << where;
            }
            break;
        case 2:
            ASSERT_TRUE(value.isDouble()) << where;
            if (param.defaultText != nullptr)
            {
                EXPECT_DOUBLE_EQ(static_cast<double>(value), std::atof(param.defaultText)) << where;
            }
            break;
        case 3:
            ASSERT_TRUE(value.isString()) << where;
            if (param.defaultText != nullptr)
            {
                EXPECT_EQ(value.toString().toStdString(), param.defaultText) << where;
            }
            break;
        case 4:
            // Every byte-stream default of the descriptions is the empty stream.
            ASSERT_NE(value.getBinaryData(), nullptr) << where;
            EXPECT_EQ(value.getBinaryData()->getSize(), 0u) << where;
            break;
        default: FAIL() << where;
    }
}

/** Every check of one parameter against its description, apart from the others, so that one
    missing parameter does not hide the faults of the rest. */
void checkParameter(const XParameterDefinition* parameter, const Block& block, const Param& param)
{
    const std::string where = describe(block, param);
    // This fatal check ends the function for this parameter alone, before the pointer is used. The
    // caller's loop continues with the next one.
    ASSERT_NE(parameter, nullptr) << where;
    // The proxies learn the value types of control-block parameters only from control-parameter
    // rows.
    EXPECT_NE(dynamic_cast<const XCTLParameterDefinition*>(parameter), nullptr) << where;
    EXPECT_EQ(parameter->XgetDefinitionName().toStdString(), param.name) << where;
    EXPECT_EQ(parameter->XgetDefaultValueType(), param.valueType) << where;
    EXPECT_EQ(parameter->XgetModType(), param.modType) << where;
    EXPECT_EQ(parameter->XgetDuplicationPolicy(), param.policy) << where;
    // The compiler writes only current-value parameters into the netlist, and the device keeps a
    // value only for the targets the netlist gives it.
    EXPECT_TRUE(parameter->XisCurrentValueParameter()) << where;
    // The check works in one direction. Where noPreset is false the description says nothing, and
    // the row may support presets or not.
    if (block.noPreset)
    {
        EXPECT_FALSE(parameter->XsupportPresetSetting()) << where;
    }
    expectDefault(*parameter, param, where);

    if (param.rangeFixed)
    {
        EXPECT_EQ(parameter->XgetMinRawValue(), param.minimum) << where;
        EXPECT_EQ(parameter->XgetMaxRawValue(), param.maximum) << where;
        EXPECT_EQ(parameter->XgetStepRawValue(), param.step) << where;
    }
    if (! param.choices.empty())
    {
        EXPECT_TRUE(parameter->XisMapString()) << where;
        std::vector<std::string> texts;
        for (const auto& choice : parameter->XgetParameterStringList())
            texts.push_back(choice.toStdString());
        // The whole list is compared first, which also catches extra or too few texts. The loop
        // after it goes through the conversion of raw values, so that raw n is shown as the text
        // at position n.
        EXPECT_EQ(texts, param.choices) << where;
        for (size_t raw = 0; raw < param.choices.size(); ++raw)
            EXPECT_EQ(parameter->XconvertRawValueToDisplayString(static_cast<int>(raw)).toStdString(), param.choices[raw]) << where;
    }
    if (param.unit != nullptr)
    {
        EXPECT_EQ(parameter->XgetUnitString().toStdString(), param.unit) << where;
        EXPECT_EQ(parameter->XgetPrecision(), param.precision) << where;
    }
}

// gtest builds a new fixture for each test, so every test loads the library afresh and none sees
// changes made by another.
class ControlBlockLibraryTest : public DefinitionTest
{
protected:
    void SetUp() override
    {
        const auto lines = capturedLog([this] { loaded = library.XloadLibraryXML(C_resource); });
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // a library that did not load.
        ASSERT_TRUE(loaded);
        // A refused row, a repeated parameter number, a repeated pin dimension or a name that
        // two rows share would each have logged a line.
        EXPECT_TRUE(lines.empty()) << lines.size() << " lines, the first: " << lines.front();
    }

    // Returns null both for an unknown ID and for a definition of another kind, as the cast of a
    // null pointer is null again. Callers must check the result before using it.
    const XDSPModuleDefinition* module(unsigned int id) const
    {
        return dynamic_cast<const XDSPModuleDefinition*>(library.XgetDefinition(id));
    }

    /** Runs the checks of one block on its row, traced with the block's name; a missing row
        fails that block only. */
    template <class Checks>
    void forBlock(const Block& block, Checks checks) const
    {
        // The trace stays active while checks runs and names the block in every failure raised
        // there, also in helpers that know nothing of the block.
        SCOPED_TRACE(block.name);
        const auto* definition = module(block.id);
        if (definition == nullptr)
        {
            ADD_FAILURE() << "no module row " << block.id;
            return;
        }
        // The checks are lambdas, so a fatal assertion or a return inside one leaves only that
        // lambda, and the loop over the table carries on with the next block.
        checks(*definition);
    }

    XCTLDefinitionLibrary library;
    bool loaded = false;
};
} // namespace

TEST_F(ControlBlockLibraryTest, HoldsExactlyTheBlocksAndTheHardwareTypesRow)
{
    std::vector<int> expected;
    for (const auto& block : blocks())
        expected.push_back(static_cast<int>(block.id));
    // The hardware types row is no control block and so is not in the table; its ID is added by
    // hand. TheHiddenRowCarriesTheValueTypesOfTheHardwareParameters checks its content.
    expected.push_back(850000);
    std::sort(expected.begin(), expected.end());

    auto present = ids(library.XgetDefinitionIDList());
    // Both lists are sorted, so the order of rows in the library does not matter. Duplicates still
    // do: an ID that appears twice on one side only makes the comparison fail.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected);
    EXPECT_EQ(expected.size(), 60u);
    // Every row is reachable by its name too: no two rows share one.
    EXPECT_EQ(library.XgetNumberOfDefinition(), 60);

    // IDs between the blocks are unknown.
    for (unsigned int id : { 799999u, 800008u, 800099u, 800109u, 800299u, 800308u, 800310u, 800315u, 800399u, 800410u, 800500u, 800509u,
                             800606u, 800699u, 800704u, 800799u, 800801u, 849999u, 850001u })
        EXPECT_EQ(library.XgetDefinition(id), nullptr) << id;
}

TEST_F(ControlBlockLibraryTest, EveryBlockHasItsNameDescriptionCategoryAndFlags)
{
    for (const auto& block : blocks())
        forBlock(block, [&](const XDSPModuleDefinition& definition) {
            EXPECT_EQ(definition.XgetDefinitionName().toStdString(), block.name);
            // Compares addresses, so looking up by name must return the very object that the
            // lookup by ID gave and not merely an equal one.
            EXPECT_EQ(library.XgetDefinition(juce::String(block.name)), &definition);
            EXPECT_EQ(definition.XgetDefinitionDescription().toStdString(), block.description);
            EXPECT_EQ(definition.XgetDefinitionCategory1().toStdString(), block.category);
            if (block.displayOrder >= 0)
            {
                EXPECT_EQ(definition.XgetDefinitionDisplayOrder(), block.displayOrder);
            }
            // Only the IO modules, which the design software places itself, stay off the palette.
            EXPECT_EQ(definition.XisHidden(), block.category == "HIDDEN");
            EXPECT_EQ(definition.XisSource(), block.source);
            EXPECT_EQ(definition.XisOutput(), block.output);
            EXPECT_FALSE(definition.XisObsolute());
        });
}

TEST_F(ControlBlockLibraryTest, EveryBlockOffersItsChannelsAndLaysOutItsPinsInOrder)
{
    for (const auto& block : blocks())
        forBlock(block, [&](const XDSPModuleDefinition& definition) {
            // laidOutPins counts in/outs among the inputs, so without this check an in/out pin in
            // place of an input would give the same layout.
            EXPECT_FALSE(definition.XbehaviorHasPoint(2)) << "control blocks have no in/out pins";
            if (block.userPins)
            {
                for (int group = 0; group < XConnectivityObjectDefinition::C_groupCount; ++group)
                    EXPECT_FALSE(definition.XgroupHasPoint(group)) << group;
                return;
            }

            std::vector<int> offered;
            for (int n = block.channels.minimum; n <= block.channels.maximum; ++n)
                offered.push_back(n);
            EXPECT_EQ(ids(definition.XgetPossibleInGroups()), offered);

            // A block with pins once per output group starts with one such group.
            const bool usesOutputGroups
                = std::any_of(block.outputs.begin(), block.outputs.end(), [](const Pin& pin) { return pin.per == Per::outputGroup; });
            // Stays 0 for blocks without such pins. A pin that a row wrongly puts into group 2 is
            // then laid zero times, and the comparison finds it absent.
            int outputGroups = 0;
            if (usesOutputGroups)
            {
                // The list has to be known as not empty before its first entry is read as the
                // starting number of output groups.
                ASSERT_FALSE(definition.XgetPossibleOutGroups().isEmpty());
                outputGroups = definition.XgetPossibleOutGroups().getFirst();
                EXPECT_EQ(outputGroups, 1);
            }

            // Tests the smallest, a middle and the largest count. A gate gives 2, 3 and 64, a
            // block from 1 to 64 gives 1, 3 and 64, and for a one-channel block the set reduces to
            // the single count 1.
            const std::set<int> channelCounts { block.channels.minimum, std::min(3, block.channels.maximum), block.channels.maximum };
            for (int channels : channelCounts)
            {
                SCOPED_TRACE(std::to_string(channels) + " channels");
                EXPECT_THAT(laidOutPins(definition, true, channels, outputGroups),
                            ElementsAreArray(expectedPins(block.inputs, channels, outputGroups)));
                EXPECT_THAT(laidOutPins(definition, false, channels, outputGroups),
                            ElementsAreArray(expectedPins(block.outputs, channels, outputGroups)));
            }
        });
}

TEST_F(ControlBlockLibraryTest, EveryBlockHasItsParameters)
{
    for (const auto& block : blocks())
        forBlock(block, [&](const XDSPModuleDefinition& definition) {
            std::vector<int> expectedIDs;
            for (const auto& param : block.params)
                expectedIDs.push_back(param.id);
            std::vector<int> present;
            for (std::uint8_t id : definition.XgetParameterIDList())
                present.push_back(id);
            std::sort(present.begin(), present.end());
            // Being an exact comparison, this also catches parameters that a row has beyond its
            // description; the loop below looks only at the ones described.
            EXPECT_EQ(present, expectedIDs);

            for (const auto& param : block.params)
                checkParameter(definition.XgetParameterDefinition(static_cast<std::uint8_t>(param.id)), block, param);
        });
}

TEST_F(ControlBlockLibraryTest, TimesAreShownInSecondsWithTheirMillisecondSteps)
{
    // 1000 ms of a delay reads 1.0 s; a step of 200 ms changes the first decimal only.
    const auto* delay = module(800303u);
    ASSERT_NE(delay, nullptr);
    const auto* time = delay->XgetParameterDefinition(2);
    ASSERT_NE(time, nullptr);
    // Raw 1000 with three decimals would be 1.000, but the text is cut to the one decimal that
    // steps of 200 ms, or 0.2 s, can change.
    EXPECT_EQ(time->XconvertRawValueToDisplayString(1000), "1.0");
    // The UI limits are the raw limits in seconds: 600000 ms is 600.0 and 200 ms is 0.2. The line
    // after them goes the other way, from 2.4 s back to raw 2400, which is a multiple of the step.
    EXPECT_DOUBLE_EQ(time->XgetMaxUIValue(), 600.0);
    EXPECT_DOUBLE_EQ(time->XgetMinUIValue(), 0.2);
    EXPECT_EQ(time->XconvertDoubleToRawValue(2.4), 2400);

    // The slider's position is per mille, shown as a percentage.
    const auto* slider = module(800701u);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->XgetParameterDefinition(4)->XconvertRawValueToDisplayString(375), "37.5");
}

TEST_F(ControlBlockLibraryTest, TheTcpClientRowSaysHowItsConnectionStands)
{
    const auto* client = module(800004u);
    ASSERT_NE(client, nullptr);
    // The arguments are group, pin type and direction: one byte-stream input and one output in
    // group 0, then two logic outputs in group 1. The pin index of a label counts from 0 within
    // these three.
    EXPECT_EQ(client->XgetDimension(0, C_bytes, 0), 1);
    EXPECT_EQ(client->XgetDimension(0, C_bytes, 1), 1);
    EXPECT_EQ(client->XgetDimension(1, C_logic, 1), 2);
    EXPECT_EQ(client->XgetPinLabel(1, C_logic, 1, 0), "Connecting");
    EXPECT_EQ(client->XgetPinLabel(1, C_logic, 1, 1), "Connected");
    EXPECT_TRUE(client->XgroupHasPoint(0));
    EXPECT_TRUE(client->XgroupHasPoint(1));
    EXPECT_FALSE(client->XgroupHasPoint(2));
    EXPECT_FALSE(client->XgroupHasPoint(3));
}

TEST_F(ControlBlockLibraryTest, TheDefaultScriptShowsTheCallingConvention)
{
    const auto* script = module(800800u);
    ASSERT_NE(script, nullptr);
    const auto* body = script->XgetParameterDefinition(0);
    ASSERT_NE(body, nullptr);
    const juce::String text = body->XgetDefaultRawValue().toString();
    // The chunk takes the input table as its vararg and hands back the output table and a debug
    // text; the lines stay lines, so that the comments do not swallow the code.
    EXPECT_TRUE(text.contains("local InTable = ...\n")) << text;
    EXPECT_TRUE(text.trimEnd().endsWith("return OutTable, DebugMessage;")) << text;
    // Counts lines after splitting the text. A script whose line breaks had been turned into
    // blanks would come out as a single line and fail here.
    EXPECT_GE(juce::StringArray::fromLines(text).size(), 5);
}

TEST_F(ControlBlockLibraryTest, TheHiddenRowCarriesTheValueTypesOfTheHardwareParameters)
{
    // The analog and IO module of the board: its numbers are integers, its serial data (3 to 6)
    // and the USB name (28) byte streams; it has no parameters 10 to 18 and none above 29.
    const auto* hardware = module(850000u);
    ASSERT_NE(hardware, nullptr);
    EXPECT_TRUE(hardware->XisHidden());
    EXPECT_EQ(hardware->XgetDefinitionCategory1(), "HIDDEN");
    EXPECT_EQ(hardware->XgetDefinitionName(), "DVKANLG0");
    for (int group = 0; group < XConnectivityObjectDefinition::C_groupCount; ++group)
        EXPECT_FALSE(hardware->XgroupHasPoint(group)) << group;

    // The two loops give 10 and 11 IDs, 21 in all, already in rising order, so only the list read
    // from the row needs sorting.
    std::vector<int> expectedIDs;
    for (int id = 0; id <= 9; ++id)
        expectedIDs.push_back(id);
    for (int id = 19; id <= 29; ++id)
        expectedIDs.push_back(id);
    std::vector<int> present;
    for (std::uint8_t id : hardware->XgetParameterIDList())
        present.push_back(id);
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expectedIDs);

    const std::set<int> byteStreams { 3, 4, 5, 6, 28 };
    for (int id : expectedIDs)
    {
        // The cast gives null for an absent parameter and for one that is not a control parameter,
        // so the one assertion covers both before the value type is read.
        const auto* parameter = dynamic_cast<const XCTLParameterDefinition*>(hardware->XgetParameterDefinition(static_cast<std::uint8_t>(id)));
        ASSERT_NE(parameter, nullptr) << id;
        EXPECT_EQ(parameter->XgetDefaultValueType(), byteStreams.count(id) != 0 ? OrvaneValueDataTypeBinary : OrvaneValueDataTypeInteger) << id;
    }
}

TEST_F(ControlBlockLibraryTest, AFileCopyPassesTheHeaderRulesOfLibraryFiles)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(C_resource, size);
    ASSERT_NE(data, nullptr);
    // The length comes from the resource lookup, so the copy holds every byte of the resource and
    // does not depend on a terminating zero.
    const std::string text(data, static_cast<size_t>(size));

    const auto root = juce::parseXML(juce::String::fromUTF8(data, size));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->hasTagName("ORVANE"));
    const auto* header = root->getFirstChildElement();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->hasTagName("ORVANE_HEADER"));
    EXPECT_EQ(header->getStringAttribute("XML_TYPE"), "4");
    EXPECT_TRUE(header->getStringAttribute("XML_MOD_TIME").isNotEmpty());

    // A file from disk must say XML type 4, or nothing of it is loaded.
    XCTLDefinitionLibrary fromFile;
    std::vector<LoggedLine> lines;
    // Starts as the opposite of the expected result, as largeLoaded does further down, so the
    // check passes only if the load call really ran and returned its value.
    bool fileLoaded = false;
    const juce::String path = writeDeviceFile("/root/data/OrvaneCTLComponentConf.xml", text);
    lines = capturedLog([&] { fileLoaded = fromFile.XloadLibraryConfigFile(path); });
    EXPECT_TRUE(fileLoaded);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(fromFile.XgetNumberOfDefinition(), library.XgetNumberOfDefinition());
    // StringArray compares entry by entry, so the file copy has to give the same names in the same
    // order as the embedded library, not just as many.
    EXPECT_EQ(fromFile.XgetDefinitionNameList(), library.XgetDefinitionNameList());

    // A library file larger than any document (the data folder's is a peer's) is refused
    // unread, with its line, and loads nothing.
    std::string large = text;
    // The last closing tag is searched so that the padding lands inside the root element. The
    // document stays well formed, and its size is the only reason left to refuse it.
    const size_t end = large.rfind("</ORVANE>");
    ASSERT_NE(end, std::string::npos);
    large.insert(end, blankRunsBeyond64MiB("<NOTE/>"));
    XCTLDefinitionLibrary fromLargeFile;
    const juce::String largePath = writeDeviceFile("/root/data/Large.xml", large);
    bool largeLoaded = true;
    lines = capturedLog([&] { largeLoaded = fromLargeFile.XloadLibraryConfigFile(largePath); });
    EXPECT_FALSE(largeLoaded);
    // Exactly one line is expected. Its size is taken from the padded text after the insertion,
    // and the limit in it, 67108864, is 64 x 1024 x 1024 bytes. The path is the one XgetDevicePath
    // gives for the written file.
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XObjectDefinitionLibrary->XloadLibraryConfigFile: " + XgetDevicePath(largePath).toStdString()
                                             + " is " + std::to_string(large.size()) + " bytes, more than the 67108864 read into memory")));
    EXPECT_EQ(fromLargeFile.XgetNumberOfDefinition(), 0);
}
