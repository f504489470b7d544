#pragma once
// Whole-file writes and bounded reads shared by the device images (netlist, presets and the
// rest). A cache file is written through a hidden sibling file that replaces the cache file
// only when every byte is on disk, so a full disk, a missing folder or a crash never leaves
// an empty or cut-short cache file that a later load would take for a complete image.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

class XImageCacheFile
{
public:
    XImageCacheFile() = delete;

    /** Stream buffer of every cache-file write. */
    static constexpr int C_streamBufferSize = 32768;

    /** The outcome of XreplaceFile, for the caller's own log line. */
    enum XReplaceResult
    {
        XReplaceOk = 0,
        XReplaceCannotCreate,  // the temporary file could not be created or opened
        XReplaceWriteFailed,   // the body failed, the stream failed, or the size came out wrong
        XReplaceCannotRename   // everything was written but the old file could not be replaced
    };

    /** Writes the file anew: the body writes into a temporary file beside the target, the
        temporary file must end up exactly expectedLength bytes long, and only then does it
        replace the target in one rename. On any failure the temporary file is removed and
        the target keeps its old content. */
    static XReplaceResult XreplaceFile(const juce::File& target, juce::int64 expectedLength,
                                       const std::function<bool(juce::OutputStream&)>& writeBody);

    /** Convenience for a single block of bytes. */
    static XReplaceResult XreplaceFile(const juce::File& target, const void* bytes, size_t length);

    /** XreplaceFile for a block of bytes with a failure logged at level ERROR as
        "<method>: Cannot create <kind> File:<path>", "<method>: error writing <kind> File:<path>"
        or "<method>: error removing old <kind> File:<path>"; true when the file was replaced. */
    static bool XreplaceFileLogged(const juce::String& method, const juce::String& kind, const juce::File& target,
                                   const void* bytes, size_t length);

    /** The outcome of XreadWholeFile. */
    enum XReadResult
    {
        XReadOk = 0,
        XReadMissing,      // no such file
        XReadCannotOpen,   // the file exists but cannot be opened
        XReadTooLarge,     // longer than the caller accepts
        XReadOutOfMemory,  // no buffer of that size to be had
        XReadShort         // the file ended, or failed, before its length was read
    };

    /** Reads a whole file into a new buffer. The length is checked against maxLength before
        anything is allocated, the buffer is allocated without throwing, and the file must
        give exactly as many bytes as it was long; only then are bytes and length replaced
        (a file of 0 bytes gives no buffer and length 0). On any failure both stay as they
        were. */
    static XReadResult XreadWholeFile(const juce::File& file, juce::int64 maxLength,
                                      std::unique_ptr<unsigned char[]>& bytes, juce::int64& length);
    /** As XreadWholeFile for at most maxLength bytes from the start of the file: a longer file
        gives its first maxLength bytes, which must all be read. */
    static XReadResult XreadFileStart(const juce::File& file, juce::int64 maxLength,
                                      std::unique_ptr<unsigned char[]>& bytes, juce::int64& length);
    /** A few words for a failed read, for the caller's log line. */
    static const char* XdescribeReadResult(XReadResult result);

    /** Opens a file for the reads above; null when it cannot be opened. Tests put another
        opener in its place to stand for a file that exists but cannot be opened or read, which
        a test run as root cannot otherwise make. */
    using XOpenForReading = std::unique_ptr<juce::InputStream> (*)(const juce::File& file);
    static XOpenForReading C_openForReading;
    static std::unique_ptr<juce::InputStream> XopenFileForReading(const juce::File& file);
    /** Opens a cache file through C_openForReading, for the images that read their file in
        parts; null when it cannot be opened. */
    static std::unique_ptr<juce::InputStream> XopenForReading(const juce::File& file);

    /** Reads exactly length bytes into destination; false on a short read or an error. */
    static bool XreadFully(juce::InputStream& in, void* destination, size_t length);

    /** The cache file of a device image: the settings folder, "/", the device ID in unsigned
        decimal and the suffix (such as "_Netlist.dat"). */
    static juce::File XgetCacheFile(unsigned long long deviceID, const juce::String& suffix);

    /** A file of the settings folder by name. */
    static juce::File XgetSettingsFile(const juce::String& fileName);

    /** Big-endian field helpers of the image layouts. */
    static void XputBigEndian16(unsigned char* at, std::uint16_t value);
    static void XputBigEndian32(unsigned char* at, std::uint32_t value);
    static void XputBigEndian64(unsigned char* at, std::uint64_t value);
    static std::uint16_t XgetBigEndian16(const unsigned char* at);
    static std::uint32_t XgetBigEndian32(const unsigned char* at);
    static std::uint64_t XgetBigEndian64(const unsigned char* at);

private:
    static XReadResult xreadFile(const juce::File& file, juce::int64 maxLength, bool longerRefused,
                                 std::unique_ptr<unsigned char[]>& bytes, juce::int64& length);
};
