#pragma once
// The daemon's own diagnostic output, apart from the class library's levelled logger:
// - the daemon log "./tmp/orvane.log": numbered, time-stamped lines that keep their numbering
//   across restarts (logging::Logger<FileLogPolicy>, the one instance log_inst);
// - console lines on standard output that begin "[DEBUG] " (DebugMsg::print_console).
// Neither has levels or a filter: every call writes its line.
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace logging
{
/** The severity given to print; the daemon writes every line with debug (1). */
enum severity_type
{
    debug = 1,
    error,
    warning
};

/** Where the lines of a logger go. */
class ILogPolicy
{
public:
    /** The number at the head of the file's last line, 0 when there is none. */
    virtual int read_log_number(const std::string& path) = 0;
    /** Opens the file for appending; throws std::runtime_error(C_OpenErrorText) when it
        cannot be opened. */
    virtual void open_ostream(const std::string& path) = 0;
    virtual void close_ostream() = 0;
    /** Writes the text and a line feed, then flushes. */
    virtual void write(const std::string& text) = 0;
    virtual ~ILogPolicy() = default;
};

/** The text with which opening the log fails. */
constexpr const char* C_OpenErrorText = "LOGGER: Unable to open an output stream";

/** A file opened for appending in binary mode, never truncated, flushed after every line. */
class FileLogPolicy : public ILogPolicy
{
public:
    FileLogPolicy();
    ~FileLogPolicy() override;
    int read_log_number(const std::string& path) override;
    void open_ostream(const std::string& path) override;
    void close_ostream() override;
    void write(const std::string& text) override;

private:
    std::unique_ptr<std::ofstream> out_stream;
};

/** The line header: the line number padded to at least eight digits, " [", the local time as
    ctime writes it without its line feed, " UTC] ". */
std::string make_logline_header(uint32_t line_number);

/** Tag of the Logger constructor that records the path and opens nothing. */
struct deferred_open_t
{
    explicit constexpr deferred_open_t() = default;
};
inline constexpr deferred_open_t deferred_open{};

/** A logger of numbered lines. */
template <typename log_policy>
class Logger
{
public:
    /** Makes the policy, reads the numbering from the existing file and opens the file for
        appending. Throws std::runtime_error(C_OpenErrorText) when it cannot be opened. */
    explicit Logger(const std::string& file_path) : owned_path(copy_of(file_path)), path(owned_path.get())
    {
        std::lock_guard<std::mutex> lock(write_mutex);
        xopen();
    }
    /** Records the path only, for the daemon's global log: constant-initialised, it is ready
        before any other static object of the daemon, and it opens its file relative to the
        working folder the daemon has changed into, through open() (or the first line written),
        where a failure can end the daemon in order rather than in its static initialisation.
        The path must outlive the logger. */
    constexpr Logger(deferred_open_t, const char* file_path) noexcept : path(file_path) {}
    ~Logger()
    {
        if (policy)
            policy->close_ostream();
    }
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /** Reads the numbering from the existing file and opens it for appending. Throws
        std::runtime_error(C_OpenErrorText) when the file cannot be opened for appending. */
    void open()
    {
        std::lock_guard<std::mutex> lock(write_mutex);
        xopen();
    }

    /** Closes the file: the next line, or open(), opens it again relative to the working
        folder of then and goes on with the numbering found in it. The daemon keeps its log
        open for its life; a test closes it, so that the next test's lines go to the log of
        its own device root. */
    void close()
    {
        std::lock_guard<std::mutex> lock(write_mutex);
        if (!policy)
            return;
        policy->close_ostream();
        policy.reset();
        line_number = 0;
    }

    /** True once the file is open. */
    bool is_open()
    {
        std::lock_guard<std::mutex> lock(write_mutex);
        return policy != nullptr;
    }

    /** Writes one line made of the arguments, with nothing between them. A logger made with
        deferred_open whose file cannot be opened drops the line and says so on standard
        error. */
    template <severity_type severity, typename... Args>
    void print(Args&&... args)
    {
        std::ostringstream line_stream;
        line_stream << ": ";
        print_impl(line_stream, std::forward<Args>(args)...);
        std::lock_guard<std::mutex> lock(write_mutex);
        if (!policy)
        {
            try
            {
                xopen();
            }
            catch (const std::exception& e)
            {
                std::cerr << e.what() << std::endl;
                return;
            }
        }
        policy->write(get_logline_header() + line_stream.str());
    }

    /** The number the next line will carry. */
    uint32_t next_line_number()
    {
        std::lock_guard<std::mutex> lock(write_mutex);
        return line_number;
    }

private:
    static void print_impl(std::ostringstream&) {}
    template <typename First, typename... Rest>
    static void print_impl(std::ostringstream& line_stream, First&& first, Rest&&... rest)
    {
        line_stream << std::forward<First>(first);
        print_impl(line_stream, std::forward<Rest>(rest)...);
    }

    std::string get_logline_header() { return make_logline_header(line_number++); }

    static std::unique_ptr<char[]> copy_of(const std::string& text)
    {
        std::unique_ptr<char[]> copy(new char[text.size() + 1]);
        text.copy(copy.get(), text.size());
        copy[text.size()] = '\0';
        return copy;
    }

    void xopen()
    {
        if (policy)
            return;
        std::unique_ptr<ILogPolicy> created(new log_policy());
        const int last = created->read_log_number(path);
        created->open_ostream(path);
        line_number = last != 0 ? static_cast<uint32_t>(last) + 1u : 0u;
        policy = std::move(created);
    }

    uint32_t line_number = 0;
    /** The path the logger was made with, when it keeps a copy of its own. */
    std::unique_ptr<char[]> owned_path;
    const char* path;
    std::unique_ptr<ILogPolicy> policy;
    std::mutex write_mutex;
};
} // namespace logging

/** The daemon log, "./tmp/orvane.log" relative to the daemon's working folder. */
extern logging::Logger<logging::FileLogPolicy> log_inst;

/** Console lines: "[DEBUG] ", every argument as the standard stream writes it, a line feed. */
class DebugMsg
{
public:
    template <typename... Args>
    static void print_console(Args&&... args)
    {
        // Built whole and written at once, so that lines of different threads do not mix.
        // Texts, characters and whole numbers are appended as the standard stream would write
        // them; a stream is made only for a line with other kinds: making one (its locale
        // look-ups) was about a sixth of a control-port write's own instructions.
        std::string line;
        line.reserve(128);
        line += "[DEBUG] ";
        if constexpr ((plain_part<Args>() && ...))
            (void)std::initializer_list<int>{(append_plain(line, std::forward<Args>(args)), 0)...};
        else
        {
            std::ostringstream stream;
            (void)std::initializer_list<int>{(stream << std::forward<Args>(args), 0)...};
            line += stream.str();
        }
        line += '\n';
        xwrite(line);
    }

private:
    /** A part that the stream would write as its characters, or a whole number it would write
        in decimal (bool and the byte-sized character kinds are left to the stream). */
    template <typename T>
    static constexpr bool plain_part()
    {
        using D = std::decay_t<T>;
        return std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> || std::is_same_v<D, const char*>
               || std::is_same_v<D, char*> || std::is_same_v<D, char>
               || (std::is_integral_v<D> && !std::is_same_v<D, bool> && !std::is_same_v<D, signed char>
                   && !std::is_same_v<D, unsigned char> && !std::is_same_v<D, wchar_t> && !std::is_same_v<D, char16_t>
                   && !std::is_same_v<D, char32_t>);
    }
    template <typename T>
    static void append_plain(std::string& line, const T& part)
    {
        using D = std::decay_t<T>;
        if constexpr (std::is_pointer_v<T>)
        {
            if (part != nullptr)
                line += part;
        }
        else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
            line += part; // an array of characters, never null
        else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> || std::is_same_v<D, char>)
            line += part;
        else
            line += std::to_string(part);
    }

    static void xwrite(const std::string& text);
};
