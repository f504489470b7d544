#include "Utility/Util.h"
#include "Utility/Log.h"

#include "board/XDeviceIo.h"
#include "foundation/XUtility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

bool Util::check_file_exist(const std::string& path)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    return in.is_open();
}

bool Util::check_directory_exist(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

bool Util::write_vector_to_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    if (!bytes.empty())
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream buffers: a full disk often shows only when the buffer is flushed by close().
    out.close();
    return !out.fail();
}

bool Util::load_file_to_vector(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

namespace
{
/** The size of the file the path names, or -1 when it cannot be examined. */
long long size_of(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_size);
}

void refuse(const char* reader, const std::string& path, long long size, std::uint64_t bound)
{
    DebugMsg::print_console(reader, ": ", path, " is ", size, " bytes, more than the ", static_cast<unsigned long long>(bound),
                            " read into memory");
}
} // namespace

Util::DocumentRead Util::load_document_to_vector(const std::string& path, std::vector<uint8_t>& bytes, const char* reader)
{
    return load_document_to_vector(path, bytes, reader, static_cast<std::uint64_t>(XUtility::C_maxDocumentSize));
}

Util::DocumentRead Util::load_document_to_vector(const std::string& path, std::vector<uint8_t>& bytes, const char* reader,
                                                 std::uint64_t max_size)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return DocumentRead::cannot_open;
    const long long size = size_of(path);
    if (size > 0 && static_cast<std::uint64_t>(size) > max_size)
    {
        refuse(reader, path, size, max_size);
        return DocumentRead::too_large;
    }
    // Read in blocks and never past the bound: the file may grow while it is read (a peer
    // appending chunks), and its size above was only what it was then.
    const size_t before = bytes.size();
    std::vector<char> block(65536);
    std::uint64_t taken = 0;
    while (in)
    {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        taken += static_cast<std::uint64_t>(got);
        if (taken > max_size)
        {
            bytes.resize(before);
            refuse(reader, path, size_of(path), max_size);
            return DocumentRead::too_large;
        }
        bytes.insert(bytes.end(), block.data(), block.data() + got);
    }
    return DocumentRead::loaded;
}

bool Util::document_too_large(const std::string& path, const char* reader)
{
    const long long size = size_of(path);
    const auto bound = static_cast<std::uint64_t>(XUtility::C_maxDocumentSize);
    if (size <= 0 || static_cast<std::uint64_t>(size) <= bound)
        return false;
    refuse(reader, path, size, bound);
    return true;
}

int Util::read_pid_file(const std::string& path)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return -1;
    char text[C_MaxPidFileSize + 1];
    in.read(text, sizeof text);
    const auto length = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
    if (length > C_MaxPidFileSize)
        return -1;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t i = 0;
    while (i < length && blank(text[i]))
        ++i;
    long long value = 0;
    size_t digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return -1;
    }
    while (i < length && blank(text[i]))
        ++i;
    if (digits == 0 || i != length)
        return -1;
    // 0 and 1 would reach a process group and init.
    if (value <= 1 || value == static_cast<long long>(::getpid()))
        return -1;
    return static_cast<int>(value);
}

bool Util::signal_pid_file_process(const std::string& pid_file, const std::string& program, int signal,
                                   const std::string& shell_line)
{
    const int pid = read_pid_file(pid_file);
    if (pid < 0)
    {
        DebugMsg::print_console(pid_file, " names no process: ", program, " not signalled.");
        return false;
    }
    if (dravik::io::signalProcess(pid, program, signal, shell_line) != 0)
    {
        DebugMsg::print_console("Process ", pid, " is not a running ", program, ": not signalled.");
        return false;
    }
    return true;
}

namespace
{
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

constexpr char C_hexDigits[] = "0123456789ABCDEF";
} // namespace

uint8_t Util::hextobyte(char high, char low)
{
    return static_cast<uint8_t>(16 * hexDigitValue(high) + hexDigitValue(low));
}

char Util::bytetohex(uint8_t byte, int high)
{
    return high != 0 ? C_hexDigits[byte >> 4] : C_hexDigits[byte & 0x0F];
}

std::string Util::u8vector_to_binary_str(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes)
    {
        text.push_back(bytetohex(b, 1));
        text.push_back(bytetohex(b, 0));
    }
    return text;
}

std::vector<uint8_t> Util::binary_str_to_u8vector(const std::string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(hextobyte(text[i], text[i + 1]));
    return bytes;
}

int Util::read32(const uint8_t* bytes)
{
    const uint32_t v = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8)
                       | uint32_t(bytes[3]);
    return static_cast<int>(v);
}

int Util::read16(const uint8_t* bytes)
{
    return (int(bytes[0]) << 8) | int(bytes[1]);
}

void Util::write32(uint32_t value, uint8_t* bytes)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

void Util::write16(uint32_t value, uint8_t* bytes)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

void Util::write32(uint32_t value, std::vector<uint8_t>& bytes)
{
    bytes.push_back(static_cast<uint8_t>(value >> 24));
    bytes.push_back(static_cast<uint8_t>(value >> 16));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

void Util::write16(uint32_t value, std::vector<uint8_t>& bytes)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

std::vector<uint8_t> Util::int_to_vector(int value)
{
    std::vector<uint8_t> bytes(4);
    write32(static_cast<uint32_t>(value), bytes.data());
    return bytes;
}

std::vector<uint8_t> Util::float_to_vector(float value)
{
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(value), "float must be 32 bits");
    std::memcpy(&bits, &value, sizeof(bits));
    std::vector<uint8_t> bytes(4);
    write32(bits, bytes.data());
    return bytes;
}

std::vector<uint8_t> Util::int_to_ascii_vector(int value)
{
    char text[16];
    const int n = std::snprintf(text, sizeof(text), "%d", value);
    return std::vector<uint8_t>(text, text + n);
}

std::vector<uint8_t> Util::float_to_ascii_vector(float value)
{
    // The largest float written with "%f" has 39 integer digits, a sign and 7 more characters.
    char text[64];
    const int n = std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return std::vector<uint8_t>(text, text + n);
}

std::vector<uint8_t> Util::bool_to_vector(bool flag)
{
    static const char* const yes = "true";
    static const char* const no = "false";
    return flag ? std::vector<uint8_t>(yes, yes + 4) : std::vector<uint8_t>(no, no + 5);
}

std::vector<uint8_t> Util::str_to_vector(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool Util::ascii_vector_to_int(const std::vector<uint8_t>& bytes, int& value)
{
    const std::string text(bytes.begin(), bytes.end());
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool Util::ascii_vector_to_float(const std::vector<uint8_t>& bytes, float& value)
{
    const std::string text(bytes.begin(), bytes.end());
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

std::string Util::write_vector_to_ipv4str(const std::vector<uint8_t>& bytes, size_t start)
{
    std::string text = std::to_string(bytes.at(start));
    for (size_t i = 1; i < 4; ++i)
    {
        text += '.';
        text += std::to_string(bytes.at(start + i));
    }
    return text;
}

namespace
{
// Numbers and separators are read as a stream reads them: blanks are skipped before each
// item, so a blank never serves as a separator.
void loadDecimalFields(const std::string& text, size_t count, std::vector<uint8_t>& bytes)
{
    std::istringstream in(text);
    for (size_t i = 0; i < count; ++i)
    {
        int number = 0;
        if (!(in >> number))
            return;
        bytes.push_back(static_cast<uint8_t>(number & 0xFF));
        char separator;
        in >> separator;
    }
}
} // namespace

void Util::load_ipv4_to_vector(const std::string& text, std::vector<uint8_t>& bytes)
{
    loadDecimalFields(text, 4, bytes);
}

void Util::load_hwaddr_to_vector(const std::string& text, std::vector<uint8_t>& bytes)
{
    loadDecimalFields(text, 6, bytes);
}

float Util::fixed_point_to_float(uint32_t value)
{
    if ((value & 0x8000u) == 0)
        return static_cast<float>(static_cast<int32_t>(value)) / 256.0f;
    const int high = static_cast<int>((value >> 8) & 0xFFu);
    const int low = static_cast<int>(value & 0xFFu);
    return static_cast<float>(-((256 - high) % 128)) + static_cast<float>(low) / 256.0f;
}

uint32_t Util::reverse_bits(uint32_t value)
{
    uint32_t result = 0;
    for (int i = 0; i < 32; ++i)
    {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

timespec Util::time_difference(const timespec& start, const timespec& end)
{
    timespec diff;
    diff.tv_sec = end.tv_sec - start.tv_sec;
    diff.tv_nsec = end.tv_nsec - start.tv_nsec;
    if (diff.tv_nsec < 0)
    {
        diff.tv_nsec += 1000000000L;
        diff.tv_sec -= 1;
    }
    return diff;
}

int Util::time_difference_ns(const timespec& start, const timespec& end)
{
    if (end.tv_nsec > start.tv_nsec)
        return static_cast<int>(end.tv_nsec - start.tv_nsec);
    return static_cast<int>(end.tv_nsec - start.tv_nsec + 1000000000L);
}
