#include "DataModel/TargetString.h"

#include "Utility/Log.h"

#include <exception>

namespace
{
const char* const C_KindTexts[] = {"DSP", "Dev", "SYS", "CPU", "CTL", "D_B"};
constexpr int C_KnownKinds = 6;

// The slashes in front of the five number fields stand behind "/kind/"; the one in front of
// the module name behind "/kind".
constexpr size_t C_FirstNumberSlash = 5;
constexpr size_t C_FirstModuleSlash = 4;

int field_number(const std::string& text, const char* name)
{
    try
    {
        return std::stoi(text);
    }
    catch (const std::exception& e)
    {
        // std::stoi reports both an unreadable text and one beyond the int range.
        DebugMsg::print_console("get_target_info::", name, " : ", e.what());
        return 0;
    }
}
} // namespace

std::string generate_target_string(const std::string& kind, const std::string& module, int mod, int type, int ch,
                                   int aux, int param)
{
    return "/" + kind + "/" + module + "/" + std::to_string(mod) + "/" + std::to_string(type) + "/" +
           std::to_string(ch) + "/" + std::to_string(aux) + "/" + std::to_string(param);
}

TargetInfo get_target_info(const std::string& target)
{
    TargetInfo info;
    if (target.size() < 4)
        return info;
    const std::string kindText = target.substr(1, 3);
    int kind = TARGET_OTHER;
    for (int k = 0; k < C_KnownKinds; ++k)
        if (kindText == C_KindTexts[k])
        {
            kind = k;
            break;
        }
    if (kind != TARGET_DSP && kind != TARGET_CTL && kind != TARGET_DATA_BLOCK)
    {
        info.kind = kind;
        return info;
    }

    // The five number fields are taken from the right-hand end, so that a module name never
    // has to be parsed to find them.
    size_t slash[5];
    size_t end = target.size();
    for (int i = 4; i >= 0; --i)
    {
        const size_t at = end == 0 ? std::string::npos : target.rfind('/', end - 1);
        if (at == std::string::npos || at < C_FirstNumberSlash)
            return info;
        slash[i] = at;
        end = at;
    }
    const size_t moduleSlash = target.rfind('/', slash[0] - 1);
    if (moduleSlash == std::string::npos || moduleSlash < C_FirstModuleSlash)
        return info;

    info.kind = kind;
    auto between = [&](size_t from, size_t to) { return target.substr(from + 1, to - from - 1); };
    info.param = field_number(target.substr(slash[4] + 1), "param");
    info.aux = field_number(between(slash[3], slash[4]), "aux");
    info.ch = field_number(between(slash[2], slash[3]), "ch");
    info.type = field_number(between(slash[1], slash[2]), "type");
    info.mod = field_number(between(slash[0], slash[1]), "mod");
    info.module = between(moduleSlash, slash[0]);
    return info;
}
