#include "Utility/Log.h"

#include "foundation/XUtility.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <ctime>
#include <shared_mutex>
#include <stdio_ext.h>
#include <unistd.h>
#include <vector>

logging::Logger<logging::FileLogPolicy> log_inst(logging::deferred_open, "./tmp/orvane.log");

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

    // The last line starts after the last line feed before the file's final byte (a line feed
    // in the first byte does not count); without one, at the start. The log lies in the
    // temporary folder, which the file commands write: the search goes back in blocks, and no
    // further than the size of any document, beyond which the last line gives 0.
    std::streamoff start = 0;
    if (size > 2)
    {
        constexpr std::streamoff C_Block = 65536;
        const auto bound = static_cast<std::streamoff>(XUtility::C_maxDocumentSize);
        std::vector<char> block(static_cast<size_t>(C_Block));
        std::streamoff end = size - 1; // bytes before this index are searched
        bool found = false;
        while (!found && end > 1 && size - 1 - end < bound)
        {
            const std::streamoff from = std::max<std::streamoff>(1, end - C_Block);
            in.seekg(from);
            in.read(block.data(), end - from);
            if (in.gcount() != end - from)
            {
                in.clear();
                end = 1;
                break;
            }
            for (std::streamoff i = end - from; i-- > 0;)
                if (block[static_cast<size_t>(i)] == '\n')
                {
                    start = from + i + 1;
                    found = true;
                    break;
                }
            end = from;
        }
        if (!found && end > 1)
        {
            DebugMsg::print_console("FileLogPolicy::read_log_number: the last line of ", path, " is longer than the ",
                                    static_cast<long long>(bound), " bytes read: numbering starts at 0");
            return 0;
        }
    }

    // At most the first eight characters of the line count.
    in.clear();
    in.seekg(start);
    char head[8] = {};
    in.read(head, sizeof head);
    std::string first(head, static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    first = first.substr(0, first.find('\n'));
    try
    {
        return std::stoi(first);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

void FileLogPolicy::open_ostream(const std::string& path)
{
    out_stream->open(path, std::ios_base::binary | std::ios_base::out | std::ios_base::app);
    if (!out_stream->is_open())
        throw std::runtime_error(C_OpenErrorText);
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

namespace
{
/** Console lines up to PIPE_BUF bytes go out in one write that the system never splits (a pipe
    takes it whole, a file and a terminal take every write whole), so any number of them are
    written at once; a longer line may be split on a pipe, and is written alone. */
std::shared_mutex g_consoleWrites;

void write_console(const char* at, size_t left)
{
    while (left > 0)
    {
        const ssize_t written = ::write(STDOUT_FILENO, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // standard output is gone or full: the line is lost, as the stream loses it
        at += written;
        left -= static_cast<size_t>(written);
    }
}
} // namespace

void DebugMsg::xwrite(const std::string& text)
{
    // The line goes to standard output at once, in one write of its own: many threads print
    // console lines, and the stream's lock with a flush per line made them queue behind each
    // other. Bytes other parts of the daemon wrote through the stream and not yet flushed go out
    // first, so that the lines stay in the order they were printed.
    if (__fpending(stdout) != 0)
        std::fflush(stdout);
    if (text.size() <= PIPE_BUF)
    {
        std::shared_lock<std::shared_mutex> beside(g_consoleWrites);
        write_console(text.data(), text.size());
    }
    else
    {
        std::unique_lock<std::shared_mutex> alone(g_consoleWrites);
        write_console(text.data(), text.size());
    }
}
