#pragma once
// Target keys of DSP, control-engine and data-block parameters: seven fields after a leading
// "/", namely kind, module name, module ID (mod), type, channel (ch), aux value (aux) and
// parameter (param), for example "/DSP/DVKCPU_0/1/7/255/0/0". The data model, the network
// and the netlist file all address such parameters by these keys; the code here builds one
// from its parts and takes one apart again. Pure functions, callable from any thread.
#include <string>

/** The kind of a target, from the three characters after its leading "/". */
enum TargetKind : int
{
    TARGET_DSP = 0,
    TARGET_DEV = 1,
    TARGET_SYS = 2,
    TARGET_CPU = 3,
    TARGET_CTL = 4,
    TARGET_DATA_BLOCK = 5,
    /** Any other text, and every key of a numbered kind without its seven fields. */
    TARGET_OTHER = 6
};

/** What a key addresses. The numbers and the module name are filled for the kinds "DSP",
    "CTL" and "D_B" only; the other kinds carry zeros and an empty name. */
struct TargetInfo
{
    int kind = TARGET_OTHER;
    /** The module's permanent ID (for "CTL" the control engine's module ID). */
    int mod = 0;
    int ch = 0;
    int aux = 0;
    int param = 0;
    /** The parameter type, by which the netlist loader decides persistence and polling. */
    int type = 0;
    std::string module;
};

/** "/" kind "/" module "/" mod "/" type "/" ch "/" aux "/" param, numbers in decimal. The
    arguments are not checked. */
std::string generate_target_string(const std::string& kind, const std::string& module, int mod, int type, int ch,
                                   int aux, int param);

/** Takes a key apart. Never throws: a key that lacks fields is TARGET_OTHER, and a field that
    does not read as a 32-bit decimal number counts as 0 and is reported in one console line
    ("get_target_info::<field> : stoi"), the kind staying as it was. */
TargetInfo get_target_info(const std::string& target);
