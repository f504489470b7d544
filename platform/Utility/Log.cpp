#include "Utility/Log.h"

#include <cstdio>
#include <ctime>

logging::Logger<logging::FileLogPolicy> log_inst("./tmp/orvane.log");

namespace logging
{
std::string make_logline_header(uint32_t line_number)
{
    char number[16];
    std::snprintf(number, sizeof number, "%08u", static_cast<unsigned>(line_number));

    // ctime_r: threads converting times at the same moment must not share a buffer. The
    // re-entrant call does not look at TZ again by itself; tzset makes a changed time zone
    // show from the next line on.
    tzset();
    const time_t now = std::time(nullptr);
    char when[64] = {};
    if (ctime_r(&now, when) == nullptr)
        when[0] = '\0';
    std::string when_text(when);
    if (!when_text.empty() && when_text.back() == '\n')
        when_text.pop_back();

    std::string header(number);
    header += " [";
    header += when_text;
    header += " UTC] ";
    return header;
}

FileLogPolicy::FileLogPolicy() : out_stream(new std::ofstream()) {}

FileLogPolicy::~FileLogPolicy()
{
    close_ostream();
}

int FileLogPolicy::read_log_number(const std::string& path)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return 0;

    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return 0;

    // Walk back from just before the final line feed to the start of the last line.
    if (size > 2)
    {
        in.seekg(-2, std::ios::end);
        for (;;)
        {
            char byte = 0;
            if (!in.get(byte))
            {
                in.clear();
                in.seekg(0);
                break;
            }
            if (in.tellg() <= 1)
            {
                in.seekg(0);
                break;
            }
            if (byte == '\n')
                break;
            in.seekg(-2, std::ios::cur);
        }
    }
    else
    {
        in.seekg(0);
    }

    std::string last_line;
    std::getline(in, last_line);
    const std::string head = last_line.substr(0, 8);
    try
    {
        return std::stoi(head);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

bool FileLogPolicy::open_ostream(const std::string& path)
{
    out_stream->open(path, std::ios_base::binary | std::ios_base::out | std::ios_base::app);
    return out_stream->is_open();
}

void FileLogPolicy::close_ostream()
{
    if (out_stream && out_stream->is_open())
        out_stream->close();
}

void FileLogPolicy::write(const std::string& text)
{
    (*out_stream) << text << '\n';
    out_stream->flush();
}
} // namespace logging

// ---- Console lines --------------------------------------------------------------------------

void DebugMsg::xwrite(const std::string& text)
{
    std::cout << text << std::flush;
}
