/*
 * Gives the fuzz targets a one-time process set-up, file helpers, failure reporting and a reader
 * that cuts an input into parts. The set-up fills two folder strings that the accessors return by
 * reference, so both are empty until prepareProcess has run. The reader's methods share one
 * position that only moves forward, so the order of calls decides which bytes each part gets.
 */
#include "FuzzSupport.h"

#include "foundation/XLogger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::fuzz
{
namespace
{
std::string g_root;
std::string g_working;

void makeFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
}
} // namespace

void prepareProcess()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XLogger::C_CurrentLogLevel = XLOG_NONE;
        // The daemon's console lines and the upgrade tool's go to standard output
        // unconditionally: it goes nowhere. Reports go to standard error.
        std::fflush(stdout);
        // Replacing the descriptor, not the stream, also drops output that bypasses stdio. If the
        // open fails, standard output stays as it was.
        const int nowhere = ::open("/dev/null", O_WRONLY);
        if (nowhere >= 0)
        {
            ::dup2(nowhere, STDOUT_FILENO);
            ::close(nowhere);
        }

        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/dravik-fuzz-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (::mkdtemp(buffer.data()) == nullptr)
        {
            std::perror("mkdtemp");
            std::abort();
        }
        g_root = buffer.data();
        g_working = g_root + "/root";
        makeFolder(g_working);
        makeFolder(g_working + "/data");
        makeFolder(g_working + "/tmp");
        ::setenv("DRAVIK_ROOT", g_root.c_str(), 1);
        ::setenv("HOME", g_root.c_str(), 1);
        // Targets use relative paths such as "./tmp/firmware.xfw", which resolve here.
        if (::chdir(g_working.c_str()) != 0)
        {
            std::perror("chdir");
            std::abort();
        }
        // The folder goes when the process ends normally; a crash leaves it for a look.
        std::atexit([] {
            // With an error code, a failed removal is reported instead of throwing out of an exit
            // handler, which would terminate the process.
            std::error_code error;
            std::filesystem::remove_all(g_root, error);
            if (error)
                std::fprintf(stderr, "could not remove %s: %s\n", g_root.c_str(), error.message().c_str());
        });
    });
}

const std::string& deviceRoot()
{
    return g_root;
}

const std::string& workingFolder()
{
    return g_working;
}

bool writeFile(const std::string& path, const void* bytes, size_t length)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    return static_cast<bool>(out);
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    return writeFile(path, bytes.data(), bytes.size());
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fail(const char* file, int line, const char* condition, const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    // abort runs no exit handlers, so the device root stays on disk.
    std::abort();
}

uint8_t Input::byte()
{
    return m_position < m_size ? m_data[m_position++] : 0;
}

std::string Input::bytes(size_t count)
{
    // Clamping keeps the position at or below the size; otherwise the unsigned subtraction in
    // remaining() would wrap.
    const size_t taken = std::min(count, remaining());
    std::string text(reinterpret_cast<const char*>(m_data + m_position), taken);
    m_position += taken;
    return text;
}

std::string Input::rest()
{
    return bytes(remaining());
}

std::string Input::until(const std::string& separator)
{
    const std::string all(reinterpret_cast<const char*>(m_data + m_position), remaining());
    // With "ab|cd" left and separator "|", at is 2: the position moves by 3, "ab" is returned and
    // "cd" remains. An empty separator matches at 0 and moves nothing.
    const size_t at = all.find(separator);
    if (at == std::string::npos)
    {
        m_position = m_size;
        return all;
    }
    m_position += at + separator.size();
    return all.substr(0, at);
}
} // namespace dravik::fuzz
