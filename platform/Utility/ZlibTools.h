#pragma once
// Whole-file compression and decompression as zlib streams. Results are zlib status values:
// 0 success, -1 (Z_ERRNO) a file that cannot be opened, read or written, the initialiser's own
// error when no stream can be set up, and for inf -3 (Z_DATA_ERROR) for corrupt or cut input
// or a stream that needs a preset dictionary, -4 (Z_MEM_ERROR) from the decompressor.
#include <string>

class ZlibTools
{
public:
    ZlibTools() = default;
    ~ZlibTools() = default;

    /** Compresses the source file into the destination (created or truncated) at the zlib
        level (-1 for the default, 0 to 9). */
    static int def(const std::string& source, const std::string& destination, int level);
    /** Decompresses a zlib stream from the source file into the destination; the output
        written before an error stays. */
    static int inf(const std::string& source, const std::string& destination);
};
