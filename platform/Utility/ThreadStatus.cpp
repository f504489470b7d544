#include "Utility/ThreadStatus.h"

#include "Utility/Log.h"
#include "board/XDeviceIo.h"
#include "foundation/XDevicePath.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace orvane_linux
{
namespace
{
const char* const C_StatusCopy = "/root/tmp/tid_status";
const char* const C_NotFound = "not found";
/** "State:", a tab, then the letter. */
constexpr size_t C_StateLetterPosition = 7;

bool is_decimal(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string not_found(const std::string& thread_id)
{
    std::printf("Name and State for %s not found\r\n", thread_id.c_str());
    std::fflush(stdout);
    return C_NotFound;
}
} // namespace

std::string get_thread_status(const std::string& thread_id)
{
    // The ID becomes part of a shell command line: only a number may get there.
    if (!is_decimal(thread_id))
        return not_found(thread_id);

    dravik::io::runShell("cat /proc/" + thread_id + "/status > " + C_StatusCopy);

    std::ifstream file(XgetDevicePath(C_StatusCopy).toStdString());
    std::string line;
    std::string name_line;
    std::string state_line;
    bool have_name = false;
    bool have_state = false;
    while (std::getline(file, line))
    {
        if (!have_name)
        {
            if (line.find("Name") != std::string::npos)
            {
                name_line = line;
                have_name = true;
            }
        }
        else if (line.find("State") != std::string::npos)
        {
            state_line = line;
            have_state = true;
            break;
        }
    }
    if (!have_name || !have_state || state_line.size() <= C_StateLetterPosition)
        return not_found(thread_id);

    DebugMsg::print_console(state_line, "    ", name_line);
    return std::string(1, state_line[C_StateLetterPosition]);
}
} // namespace orvane_linux
