/*
 * Streams a file through zlib in fixed chunks, so memory use does not grow with file size. Both
 * directions set up the stream first, then open the files, then run two nested loops: the outer
 * one reads a chunk, the inner one drains what zlib makes of it. Once the stream is set up, every
 * return path closes the files and ends the stream, since nothing here is released automatically.
 */
#include "Utility/ZlibTools.h"

#include "foundation/XDevicePath.h"

#include <cstdio>
#include <zlib.h>

namespace
{
constexpr size_t C_Chunk = 16384;
/** The zlib version the streams are set up for; zlib accepts any release of the same major
    version. */
const char* const C_ZlibVersion = "1.2.8";

std::string host_path(const std::string& device_path)
{
    return XgetDevicePath(juce::String::fromUTF8(device_path.c_str())).toStdString();
}

/** Closes both files; false when the destination's last bytes could not be written out. */
bool close_files(FILE* source, FILE* destination)
{
    if (source != nullptr)
        std::fclose(source);
    return destination == nullptr || std::fclose(destination) == 0;
}

/** Writes what the stream produced into the output buffer; false on a failed write. */
bool write_out(const unsigned char* out, const z_stream& stream, FILE* destination)
{
    // avail_out counts the free bytes left, so 16000 free of 16384 means 384 to write. The output
    // buffer must be C_Chunk long for this to hold.
    const size_t have = C_Chunk - stream.avail_out;
    return std::fwrite(out, 1, have, destination) == have && !std::ferror(destination);
}
} // namespace

int ZlibTools::def(const std::string& source, const std::string& destination, int level)
{
    z_stream stream{};
    int result = deflateInit_(&stream, level, C_ZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK)
        return result;

    FILE* in = std::fopen(host_path(source).c_str(), "rb");
    // The destination is opened only after the source, so a missing source never truncates an
    // existing destination.
    FILE* out = in != nullptr ? std::fopen(host_path(destination).c_str(), "wb") : nullptr;
    if (in == nullptr || out == nullptr)
    {
        close_files(in, out);
        deflateEnd(&stream);
        return Z_ERRNO;
    }

    unsigned char input[C_Chunk];
    unsigned char output[C_Chunk];
    int flush;
    do
    {
        stream.avail_in = static_cast<uInt>(std::fread(input, 1, C_Chunk, in));
        if (std::ferror(in))
        {
            close_files(in, out);
            deflateEnd(&stream);
            return Z_ERRNO;
        }
        // End of file shows only on a read that comes up short. A 16384-byte source takes a second
        // read of 0 bytes, which then finishes the stream; an empty source still yields a valid
        // one.
        flush = std::feof(in) ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = input;
        do
        {
            // A completely filled buffer may mean more output is pending, so the loop repeats
            // until some space is left.
            stream.avail_out = C_Chunk;
            stream.next_out = output;
            deflate(&stream, flush);
            if (!write_out(output, stream, out))
            {
                close_files(in, out);
                deflateEnd(&stream);
                return Z_ERRNO;
            }
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);

    // The last bytes reach the file only when it is closed: a failure there is a lost file.
    result = close_files(in, out) ? Z_OK : Z_ERRNO;
    deflateEnd(&stream);
    return result;
}

int ZlibTools::inf(const std::string& source, const std::string& destination)
{
    z_stream stream{};
    int result = inflateInit_(&stream, C_ZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK)
        return result;

    FILE* in = std::fopen(host_path(source).c_str(), "rb");
    FILE* out = in != nullptr ? std::fopen(host_path(destination).c_str(), "wb") : nullptr;
    if (in == nullptr || out == nullptr)
    {
        close_files(in, out);
        inflateEnd(&stream);
        return Z_ERRNO;
    }

    unsigned char input[C_Chunk];
    unsigned char output[C_Chunk];
    do
    {
        stream.avail_in = static_cast<uInt>(std::fread(input, 1, C_Chunk, in));
        if (std::ferror(in))
        {
            close_files(in, out);
            inflateEnd(&stream);
            return Z_ERRNO;
        }
        // Input ended before the stream did: result is not Z_STREAM_END here, so an empty or cut
        // source ends as Z_DATA_ERROR below.
        if (stream.avail_in == 0)
            break;
        stream.next_in = input;
        do
        {
            stream.avail_out = C_Chunk;
            stream.next_out = output;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_NEED_DICT)
                result = Z_DATA_ERROR;
            // Z_BUF_ERROR is let through: it only means no progress was possible, as when the
            // previous call used up the input and exactly filled the buffer.
            if (result == Z_DATA_ERROR || result == Z_MEM_ERROR)
            {
                close_files(in, out);
                inflateEnd(&stream);
                return result;
            }
            if (!write_out(output, stream, out))
            {
                close_files(in, out);
                inflateEnd(&stream);
                return Z_ERRNO;
            }
        } while (stream.avail_out == 0);
    } while (result != Z_STREAM_END);

    const bool closed = close_files(in, out);
    inflateEnd(&stream);
    if (!closed)
        return Z_ERRNO;
    // Bytes after the end of the stream are ignored.
    return result == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}
