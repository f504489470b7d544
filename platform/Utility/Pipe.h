#pragma once
// A named pipe (FIFO) in the file system with whole-message writes and counted or line-wise
// reads. The FIFO is created by open_pipe and removed when the object goes.
#include <string>

/** How the FIFO is opened. */
enum FileModeType : int
{
    PIPE_READ_NONBLOCK = 0,
    PIPE_WRITE_NONBLOCK = 1,
    PIPE_READ_BLOCK = 2,
    PIPE_WRITE_BLOCK = 3,
};

class Pipe
{
public:
    /** Keeps the path and the mode; opens nothing. */
    Pipe(const std::string& path, FileModeType mode);
    /** Closes the descriptor, removes the FIFO. */
    virtual ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    /** Creates the FIFO (mode 0600; an existing one is reused) and opens it by the mode;
        returns the descriptor. Throws the character string "Error" when the FIFO cannot be
        made or opened. A blocking open waits for the other end; a non-blocking write-only
        open fails while no reader has the FIFO open. */
    int open_pipe();
    /** Writes every byte of the message; the number written, or 4294967295 when a write
        fails (bytes already written stay written). */
    unsigned int write_msg(const std::string& msg);
    /** Reads until count bytes have arrived; stops early, with the bytes that did arrive,
        when the writer closes or a read fails. */
    std::string read_msg(unsigned int count);
    /** Reads up to the next line feed and returns the line without it. A line ends early at
        255 characters (the rest stays for the next call) or when the writer closes or a read
        fails. */
    std::string read_line();

    int get_descriptor() const { return fd; }

    static constexpr unsigned int C_WriteFailed = 4294967295u;
    static constexpr size_t C_MaxLineLength = 255;

private:
    int fd = -1;
    std::string path;
    FileModeType mode;
};
