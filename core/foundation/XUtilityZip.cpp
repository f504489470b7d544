// Zip archives on disk and in memory.
//
// Archives arrive from outside (uploads, user-picked files), so every reader checks sizes before
// it touches a buffer and answers a malformed archive with a failure instead of a crash or a
// read past the end. Every operation reports through its result only.
#include "foundation/XUtility.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int C_zipCompressionLevel = 9;
constexpr size_t C_fileBufferSize = 32768;

/** True when the bytes are an archive of no entries: only the end-of-directory record (four
    signature bytes, 0 entries on this disk and in all, a directory of 0 bytes), followed by
    its comment and nothing else. That is what the builder writes for an empty folder; a file
    that is no archive at all also opens with no entries, and must not pass as done. */
bool xisEmptyArchive(const unsigned char* bytes, size_t count)
{
    constexpr size_t C_recordSize = 22;
    if (bytes == nullptr || count < C_recordSize || count > C_recordSize + 0xFFFF)
        return false;
    auto word = [bytes](size_t at) { return static_cast<unsigned>(bytes[at]) | (static_cast<unsigned>(bytes[at + 1]) << 8); };
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 5 && bytes[3] == 6 && word(4) == 0 && word(6) == 0 && word(8) == 0
        && word(10) == 0 && word(12) == 0 && word(14) == 0 && word(16) == 0 && word(18) == 0
        && C_recordSize + word(20) == count;
}

bool xisEmptyArchive(const juce::File& archive)
{
    if (archive.getSize() > static_cast<juce::int64>(22 + 0xFFFF))
        return false;
    juce::MemoryBlock bytes;
    return archive.loadFileAsData(bytes) && xisEmptyArchive(static_cast<const unsigned char*>(bytes.getData()), bytes.getSize());
}

/** A file given by a path that may also be relative to the working folder ("./data/..."). */
juce::File xfileFromPath(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// A zip entry's date counts its years from 1980. A file dated earlier (a board whose clock
// starts at 1970 before NTP has set it) cannot be written as it is, so it is entered with the
// earliest date the format holds.
void xaddFileEntry(juce::ZipFile::Builder& builder, const juce::File& file, const juce::String& entryName)
{
    const juce::Time earliest(1980, 0, 1, 0, 0);

    if (file.getLastModificationTime() >= earliest)
        builder.addFile(file, C_zipCompressionLevel, entryName);
    else
        builder.addEntry(new juce::FileInputStream(file), C_zipCompressionLevel, entryName, earliest);
}

bool xwriteSingleFileArchive(const juce::String& archivePath, const juce::File& file,
                             const juce::String& entryName)
{
    if (! file.existsAsFile())
        return false;

    try
    {
        juce::ZipFile::Builder builder;
        xaddFileEntry(builder, file, entryName);

        // The stream appends to an existing file; callers delete an old archive first.
        juce::FileOutputStream out(xfileFromPath(archivePath), C_fileBufferSize);

        if (out.failedToOpen())
            return false;

        const bool written = builder.writeToStream(out, nullptr);

        // What the builder wrote may still wait in the stream's buffer.
        return XUtility::XflushStreamWhole(out) && written;
    }
    catch (...)
    {
        return false;
    }
}

/** Reads an entry of an archive held in memory into the start of output; an entry longer than
    maxSize is not read. */
bool xunzipEntryToMemory(const void* bytes, unsigned int count, const juce::String* entryName,
                         juce::MemoryBlock& output, juce::int64 maxSize)
{
    if (bytes == nullptr || count == 0)
        return false;

    try
    {
        juce::MemoryInputStream in(bytes, count, false);
        juce::ZipFile zip(in);
        const int index = entryName != nullptr ? zip.getIndexOfFileName(*entryName, false)
                                               : (zip.getNumEntries() > 0 ? 0 : -1);

        if (index < 0)
            return false;

        std::unique_ptr<juce::InputStream> entry(zip.createStreamForEntry(index));

        if (entry == nullptr)
            return false;

        // The length comes from the archive's own directory, which may claim more than the
        // entry holds: the block grows with the bytes that really arrive, never to a forged
        // size at once. The reading stops at that length, so that no entry takes more than the
        // limit, however far its bytes would unpack.
        const juce::int64 total = entry->getTotalLength();

        if (total <= 0 || total > juce::jmin(maxSize, XUtility::C_maxUnzipToMemorySize))
            return false;

        constexpr juce::int64 C_chunk = 64 * 1024;
        juce::int64 done = 0;

        while (done < total)
        {
            const juce::int64 room = static_cast<juce::int64>(output.getSize()) - done;

            if (room <= 0)
                output.ensureSize(static_cast<size_t>(juce::jmin(total, juce::jmax(done + C_chunk, 2 * done))));

            const juce::int64 wanted = juce::jmin(total - done, static_cast<juce::int64>(output.getSize()) - done, C_chunk);
            const int got = entry->read(static_cast<char*>(output.getData()) + done, static_cast<int>(wanted));

            if (got <= 0)
                break;

            done += got;
        }

        return done == total;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace

bool XUtility::XgenerateZipFile(const juce::File& file)
{
    return xwriteSingleFileArchive(file.getFullPathName() + ".zip", file, file.getFileName());
}

bool XUtility::XgenerateZipFile(const juce::String& archivePath, const juce::File& file)
{
    return xwriteSingleFileArchive(archivePath, file, file.getFileName());
}

bool XUtility::XgenerateZipFileWithDefaultName(const juce::String& archivePath, const juce::File& file)
{
    return xwriteSingleFileArchive(archivePath, file, "zipFile.zip");
}

bool XUtility::XgenerateDirectoryZipFile(const juce::String& archivePath, const juce::File& directory)
{
    if (! directory.isDirectory())
        return false;

    try
    {
        juce::ZipFile::Builder builder;
        // A link back up the tree must not make the listing endless.
        const auto files = directory.findChildFiles(juce::File::findFiles, true, "*",
                                                    juce::File::FollowSymlinks::noCycles);

        for (const auto& file : files)
            xaddFileEntry(builder, file, file.getRelativePathFrom(directory));

        juce::FileOutputStream out(xfileFromPath(archivePath), C_fileBufferSize);

        if (out.failedToOpen())
            return false;

        const bool written = builder.writeToStream(out, nullptr);

        // What the builder wrote may still wait in the stream's buffer.
        return XUtility::XflushStreamWhole(out) && written;
    }
    catch (...)
    {
        return false;
    }
}

bool XUtility::XunzipFile(const juce::File& archive, const juce::File& targetDirectory)
{
    if (! archive.existsAsFile() || ! targetDirectory.exists())
        return false;

    try
    {
        juce::ZipFile zip(archive);

        // A file that is no archive at all opens with no entries; it must not pass as done.
        // An archive of no entries has nothing to extract.
        if (zip.getNumEntries() == 0)
            return xisEmptyArchive(archive);

        // Entries that would land outside the target (".." or absolute names) are refused
        // by the archive code and fail the whole extraction.
        const auto result = zip.uncompressTo(targetDirectory, true);

        if (result.failed())
            return false;

        return true;
    }
    catch (...)
    {
        return false;
    }
}

juce::StringArray XUtility::XgetZipFileNames(const juce::File& archive)
{
    juce::StringArray names;

    if (! archive.existsAsFile())
        return names;

    try
    {
        juce::ZipFile zip(archive);

        for (int i = 0; i < zip.getNumEntries(); ++i)
            if (const auto* entry = zip.getEntry(i))
                names.add(entry->filename);
    }
    catch (...)
    {
        names.clear();
    }

    return names;
}

juce::int64 XUtility::XcountZipCentralHeaders(const juce::File& archive)
{
    static const char signature[4] = {'P', 'K', 1, 2};
    juce::FileInputStream in(archive);
    if (! in.openedOk())
        return 0;
    juce::int64 found = 0;
    std::vector<char> buffer(64 * 1024 + 3);
    std::size_t kept = 0;
    for (;;)
    {
        const int n = in.read(buffer.data() + kept, static_cast<int>(buffer.size() - kept));
        if (n <= 0)
            break;
        const std::size_t end = kept + static_cast<std::size_t>(n);
        for (std::size_t i = 0; i + 4 <= end; ++i)
            if (std::memcmp(buffer.data() + i, signature, 4) == 0)
                ++found;
        // The last 3 bytes may begin a signature that the next read completes.
        kept = std::min<std::size_t>(3, end);
        std::memmove(buffer.data(), buffer.data() + end - kept, kept);
    }
    return found;
}

bool XUtility::XunzipIndividualFileWithinZipFile(const juce::File& archive, const juce::String& entryName,
                                                 const juce::File& targetDirectory)
{
    if (! archive.existsAsFile())
        return false;

    try
    {
        juce::ZipFile zip(archive);
        const int index = zip.getIndexOfFileName(entryName, false);

        if (index < 0)
            return false;

        const auto result = zip.uncompressEntry(index, targetDirectory, true);

        if (result.failed())
            return false;

        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool XUtility::XunzipBinaryData(const void* bytes, unsigned int count, const juce::File& targetDirectory)
{
    if (bytes == nullptr || count == 0)
        return false;

    try
    {
        juce::MemoryInputStream in(bytes, count, false);
        juce::ZipFile zip(in);

        if (zip.getNumEntries() == 0)
            return xisEmptyArchive(static_cast<const unsigned char*>(bytes), count);

        const auto result = zip.uncompressTo(targetDirectory, true);

        if (result.failed())
            return false;

        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool XUtility::XisZipData(const void* bytes, unsigned int count)
{
    if (bytes == nullptr || count == 0)
        return false;

    try
    {
        juce::MemoryInputStream in(bytes, count, false);
        juce::ZipFile zip(in);
        return zip.getNumEntries() > 0;
    }
    catch (...)
    {
        return false;
    }
}

bool XUtility::XunzipMemoryToMemory(const void* bytes, unsigned int count, juce::MemoryBlock& output)
{
    return xunzipEntryToMemory(bytes, count, nullptr, output, XUtility::C_maxUnzipToMemorySize);
}

bool XUtility::XunzipMemoryToMemory(const void* bytes, unsigned int count, juce::MemoryBlock& output, juce::int64 maxSize)
{
    return xunzipEntryToMemory(bytes, count, nullptr, output, maxSize);
}

bool XUtility::XunzipIndividualFileMemoryToMemory(const void* bytes, unsigned int count, const juce::String& entryName,
                                                  juce::MemoryBlock& output)
{
    return xunzipEntryToMemory(bytes, count, &entryName, output, XUtility::C_maxUnzipToMemorySize);
}
