#pragma once
// The daemon's toolbox of small conversions between byte vectors, big-endian numbers, text
// and files. Every operation is static and keeps no state. Byte vectors hold unsigned 8-bit
// values; "text" is a byte string without an encoding of its own.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Util
{
public:
    Util() {}
    ~Util() {}

    // ---- Files ----------------------------------------------------------------------------

    /** True when the file can be opened for reading. */
    static bool check_file_exist(const std::string& path);
    /** True when the path can be examined and names a directory. */
    static bool check_directory_exist(const std::string& path);
    /** Creates or truncates the file and writes every byte. False when the file cannot be
        opened, and also when a write or the close fails (a full disk must not pass as a
        saved file). */
    static bool write_vector_to_file(const std::string& path, const std::vector<uint8_t>& bytes);
    /** Appends every byte of the file to the vector (which is not cleared first); false when
        the file cannot be opened. */
    static bool load_file_to_vector(const std::string& path, std::vector<uint8_t>& bytes);

    /** What load_document_to_vector did. */
    enum class DocumentRead
    {
        loaded,
        cannot_open,
        too_large
    };
    /** load_file_to_vector for a file a peer can put on the device (the data and temporary
        folders are the file command's): a file larger than the size of any document
        (XUtility::C_maxDocumentSize), or than max_size where the reader's layout gives a
        smaller bound, is not read into memory: too_large, the vector as it was, and the console
        line "<reader>: <path> is <size> bytes, more than the <bound> read into memory". */
    static DocumentRead load_document_to_vector(const std::string& path, std::vector<uint8_t>& bytes, const char* reader);
    static DocumentRead load_document_to_vector(const std::string& path, std::vector<uint8_t>& bytes, const char* reader,
                                                std::uint64_t max_size);
    /** For a reader that streams such a file (line by line, or through a parser of its own):
        true, with the same console line, when the file is larger than the size of any
        document; false when it is not, or cannot be examined. */
    static bool document_too_large(const std::string& path, const char* reader);

    // ---- Pid files ------------------------------------------------------------------------

    /** The most a pid file holds: a process number and a line end, with room to spare. */
    static constexpr size_t C_MaxPidFileSize = 32;
    /** The process number a pid file holds, read by the program (a pid file lies in the
        temporary folder, which any peer can write with the file commands, so its text never
        reaches a shell): decimal digits, with blanks and line ends around them only, above 1
        and not this process. -1 for anything else: no file, another text, or more than
        C_MaxPidFileSize bytes. */
    static int read_pid_file(const std::string& path);
    /** Sends the signal to the process the pid file names, only while it runs the program
        named (dravik::io::signalProcess; shell_line is the command line it stands for). True
        when the signal went; otherwise false with the console line "<pid file> names no
        process: <program> not signalled." or "Process <n> is not a running <program>: not
        signalled.". */
    static bool signal_pid_file_process(const std::string& pid_file, const std::string& program, int signal,
                                        const std::string& shell_line);

    // ---- Hexadecimal text -----------------------------------------------------------------

    /** 16 x high + low; '0'-'9', 'A'-'F', 'a'-'f' are digits, anything else counts as 0. */
    static uint8_t hextobyte(char high, char low);
    /** The upper-case digit of the byte's high nibble when high is not 0, else of its low. */
    static char bytetohex(uint8_t byte, int high);
    /** Two upper-case digits per byte, high nibble first, no separators. */
    static std::string u8vector_to_binary_str(const std::vector<uint8_t>& bytes);
    /** One byte per pair of characters; an odd last character is ignored. */
    static std::vector<uint8_t> binary_str_to_u8vector(const std::string& text);

    // ---- Big-endian numbers ---------------------------------------------------------------

    static int read32(const uint8_t* bytes);
    /** 0 to 65535. */
    static int read16(const uint8_t* bytes);
    static void write32(uint32_t value, uint8_t* bytes);
    /** The low 16 bits. */
    static void write16(uint32_t value, uint8_t* bytes);
    /** Appends the four bytes. */
    static void write32(uint32_t value, std::vector<uint8_t>& bytes);
    /** Appends the low 16 bits. */
    static void write16(uint32_t value, std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> int_to_vector(int value);
    /** The IEEE-754 single-precision bytes, sign and exponent first. */
    static std::vector<uint8_t> float_to_vector(float value);

    // ---- Numbers and flags as text bytes --------------------------------------------------

    /** As printf "%d" writes it, without a terminating zero. */
    static std::vector<uint8_t> int_to_ascii_vector(int value);
    /** As printf "%f" writes it (1.5 gives 1.500000), without a terminating zero. */
    static std::vector<uint8_t> float_to_ascii_vector(float value);
    /** "true" or "false". */
    static std::vector<uint8_t> bool_to_vector(bool flag);
    static std::vector<uint8_t> str_to_vector(const std::string& text);
    /** Leading blanks skipped, optional sign, trailing characters ignored. False, with the
        integer unchanged, when no digit comes first or the number is out of range. */
    static bool ascii_vector_to_int(const std::vector<uint8_t>& bytes, int& value);
    /** The same for a floating-point number in C notation; false also on overflow or
        underflow of the float range. */
    static bool ascii_vector_to_float(const std::vector<uint8_t>& bytes, float& value);

    // ---- Addresses ------------------------------------------------------------------------

    /** The bytes start to start + 3 as "a.b.c.d"; an index outside the vector throws
        std::out_of_range. */
    static std::string write_vector_to_ipv4str(const std::vector<uint8_t>& bytes, size_t start);
    /** Reads four decimal numbers, each followed by one separator character of any kind, and
        appends the low 8 bits of each. Stops at the first number that cannot be read, so a
        short text appends fewer than four bytes. */
    static void load_ipv4_to_vector(const std::string& text, std::vector<uint8_t>& bytes);
    /** The same with six numbers (also decimal). */
    static void load_hwaddr_to_vector(const std::string& text, std::vector<uint8_t>& bytes);

    // ---- Other ----------------------------------------------------------------------------

    /** Signed 8.8 fixed point in the low 16 bits (see the definition for H = 0x80). */
    static float fixed_point_to_float(uint32_t value);
    /** Bit 0 becomes bit 31 and so on. */
    static uint32_t reverse_bits(uint32_t value);
    /** end - start, with one second borrowed when the nanoseconds go negative. */
    static timespec time_difference(const timespec& start, const timespec& end);
    /** Nanoseconds only, for times less than a second apart; equal nanoseconds give one
        full second. */
    static int time_difference_ns(const timespec& start, const timespec& end);
};
