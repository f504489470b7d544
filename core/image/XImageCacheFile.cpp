#include "image/XImageCacheFile.h"

#include "foundation/XLogger.h"
#include "setting/XSystemSetting.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

XImageCacheFile::XReplaceResult XImageCacheFile::XreplaceFile(const juce::File& target, juce::int64 expectedLength,
                                                              const std::function<bool(juce::OutputStream&)>& writeBody)
{
    // Hidden and uniquely named in the target's own folder, so the final rename stays on one
    // file system and two writers never share a temporary file. Its destructor removes
    // whatever a failed write left behind.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    const juce::File& temporaryFile = temporary.getFile();

    {
        juce::FileOutputStream out(temporaryFile, C_streamBufferSize);

        if (out.failedToOpen())
            return XReplaceCannotCreate;

        bool written = writeBody(out);
        out.flush();

        if (! written || out.getStatus().failed())
            return XReplaceWriteFailed;
    }

    // The stream treats a short write of a large block as success; the file's size on disk
    // is what a later load sees, so that is what is checked.
    if (temporaryFile.getSize() != expectedLength)
        return XReplaceWriteFailed;

    // rename() replaces the target in one step: a reader sees either the old or the new file.
    if (std::rename(temporaryFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return XReplaceCannotRename;

    return XReplaceOk;
}

XImageCacheFile::XReplaceResult XImageCacheFile::XreplaceFile(const juce::File& target, const void* bytes, size_t length)
{
    return XreplaceFile(target, static_cast<juce::int64>(length), [bytes, length](juce::OutputStream& out) {
        return length == 0 || (bytes != nullptr && out.write(bytes, length));
    });
}

bool XImageCacheFile::XreplaceFileLogged(const juce::String& method, const juce::String& kind, const juce::File& target,
                                         const void* bytes, size_t length)
{
    switch (XreplaceFile(target, bytes, length))
    {
        case XReplaceOk:
            return true;
        case XReplaceCannotCreate:
            XLogger::Xlog(XLOG_ERROR, method + ": Cannot create " + kind + " File:" + target.getFullPathName());
            return false;
        case XReplaceWriteFailed:
            XLogger::Xlog(XLOG_ERROR, method + ": error writing " + kind + " File:" + target.getFullPathName());
            return false;
        case XReplaceCannotRename:
            XLogger::Xlog(XLOG_ERROR, method + ": error removing old " + kind + " File:" + target.getFullPathName());
            return false;
    }

    return false;
}

XImageCacheFile::XOpenForReading XImageCacheFile::C_openForReading = &XImageCacheFile::XopenFileForReading;

std::unique_ptr<juce::InputStream> XImageCacheFile::XopenFileForReading(const juce::File& file)
{
    auto in = std::make_unique<juce::FileInputStream>(file);

    if (in->failedToOpen())
        return nullptr;

    return in;
}

std::unique_ptr<juce::InputStream> XImageCacheFile::XopenForReading(const juce::File& file)
{
    return C_openForReading != nullptr ? C_openForReading(file) : nullptr;
}

XImageCacheFile::XReadResult XImageCacheFile::XreadWholeFile(const juce::File& file, juce::int64 maxLength,
                                                             std::unique_ptr<unsigned char[]>& bytes, juce::int64& length)
{
    return xreadFile(file, maxLength, true, bytes, length);
}

XImageCacheFile::XReadResult XImageCacheFile::XreadFileStart(const juce::File& file, juce::int64 maxLength,
                                                             std::unique_ptr<unsigned char[]>& bytes, juce::int64& length)
{
    return xreadFile(file, maxLength, false, bytes, length);
}

XImageCacheFile::XReadResult XImageCacheFile::xreadFile(const juce::File& file, juce::int64 maxLength, bool longerRefused,
                                                        std::unique_ptr<unsigned char[]>& bytes, juce::int64& length)
{
    if (! file.existsAsFile())
        return XReadMissing;

    const std::unique_ptr<juce::InputStream> in = XopenForReading(file);

    if (in == nullptr)
        return XReadCannotOpen;

    juce::int64 total = in->getTotalLength();

    if (! longerRefused)
        total = juce::jmin(total, maxLength);

    if (total < 0 || total > maxLength || static_cast<juce::uint64>(total) > static_cast<juce::uint64>(SIZE_MAX))
        return XReadTooLarge;

    std::unique_ptr<unsigned char[]> read;

    if (total > 0)
    {
        read.reset(new (std::nothrow) unsigned char[static_cast<size_t>(total)]);

        if (read == nullptr)
            return XReadOutOfMemory;

        if (! XreadFully(*in, read.get(), static_cast<size_t>(total)))
            return XReadShort;
    }

    // A file that grew while it was read is no longer the file that was measured; the start of
    // a longer file is all that was asked for.
    char extra = 0;

    if (longerRefused && in->read(&extra, 1) > 0)
        return XReadShort;

    bytes = std::move(read);
    length = total;
    return XReadOk;
}

const char* XImageCacheFile::XdescribeReadResult(XReadResult result)
{
    switch (result)
    {
        case XReadOk: return "read";
        case XReadMissing: return "file not found";
        case XReadCannotOpen: return "cannot open file";
        case XReadTooLarge: return "file too large";
        case XReadOutOfMemory: return "out of memory";
        case XReadShort: return "cannot read the whole file";
    }

    return "cannot read file";
}

bool XImageCacheFile::XreadFully(juce::InputStream& in, void* destination, size_t length)
{
    auto* bytes = static_cast<char*>(destination);
    size_t done = 0;

    while (done < length)
    {
        const size_t step = juce::jmin(length - done, static_cast<size_t>(1 << 20));
        const int got = in.read(bytes + done, static_cast<int>(step));

        if (got <= 0)
            return false;

        done += static_cast<size_t>(got);
    }

    return true;
}

juce::File XImageCacheFile::XgetCacheFile(unsigned long long deviceID, const juce::String& suffix)
{
    return XgetSettingsFile(juce::String(static_cast<juce::uint64>(deviceID)) + suffix);
}

juce::File XImageCacheFile::XgetSettingsFile(const juce::String& fileName)
{
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(fileName));
}

void XImageCacheFile::XputBigEndian16(unsigned char* at, std::uint16_t value)
{
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void XImageCacheFile::XputBigEndian32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void XImageCacheFile::XputBigEndian64(unsigned char* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(value >> (56 - 8 * i));
}

std::uint16_t XImageCacheFile::XgetBigEndian16(const unsigned char* at)
{
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t XImageCacheFile::XgetBigEndian32(const unsigned char* at)
{
    std::uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value = (value << 8) | at[i];

    return value;
}

std::uint64_t XImageCacheFile::XgetBigEndian64(const unsigned char* at)
{
    std::uint64_t value = 0;

    for (int i = 0; i < 8; ++i)
        value = (value << 8) | at[i];

    return value;
}
