#pragma once
// What the device-image tests share: a settings folder of its own for every test, the
// log lines an action writes, an independent MD5, and a cap on file size that makes the next
// file write fail part-way (as a full disk would), the bytes the process has read from files, and
// cache files that exist but cannot be opened or read.
#include "CapturedLog.h"
#include "FileSizeLimit.h"
#include "SystemSettingFixture.h"
#include "image/XImageCacheFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace dravik::test
{
/** Settings at first-use values with the settings folder in a fresh temporary folder. */
class ImageTest : public SystemSettingTest
{
protected:
    ImageTest() { settings.m_settingsFolder = folder.path(); }

    TempFolder folder;

    /** Messages logged at level ERROR while the action ran, in order. */
    static std::vector<std::string> errorsOf(const std::function<void()>& action)
    {
        std::vector<std::string> messages;

        for (const auto& line : capturedLog(action))
        {
            EXPECT_EQ(line.level, "ERROR  ") << "unexpected line: " << line;
            messages.push_back(line.message);
        }

        return messages;
    }

    /** Names of the files in the settings folder (temporary files included). */
    std::vector<std::string> folderContent() const
    {
        std::vector<std::string> names;

        for (const auto& entry : juce::RangedDirectoryIterator(folder.file(), false, "*",
                                                               juce::File::findFilesAndDirectories))
            names.push_back(entry.getFile().getFileName().toStdString());

        std::sort(names.begin(), names.end());
        return names;
    }
};

/** MD5 of the bytes as 32 lower-case hex digits, computed apart from the code under test. */
inline std::string md5Of(const unsigned char* bytes, size_t count)
{
    return juce::MD5(bytes, count).toHexString().toStdString();
}

inline std::vector<unsigned char> bytesOf(const unsigned char* bytes, size_t count)
{
    return std::vector<unsigned char>(bytes, bytes + count);
}

inline std::vector<unsigned char> fileBytes(const juce::File& file)
{
    const juce::MemoryBlock block = readBytes(file);
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return std::vector<unsigned char>(data, data + block.getSize());
}

inline bool writeBytes(const juce::File& file, const std::vector<unsigned char>& bytes)
{
    file.deleteFile();
    if (bytes.empty())
        return file.create().wasOk(); // replaceWithData would delete the file instead
    return file.replaceWithData(bytes.data(), bytes.size());
}

/** The bytes this process has read from files so far ("rchar" of /proc/self/io). */
inline long long bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("rchar:", 0) == 0)
            return std::stoll(line.substr(6));
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return -1;
}

/** While alive, the files the images read exist but cannot be used: with a limit below 0 none
    of them opens; otherwise each opens, tells its real length and gives no more than its first
    `limit` bytes, as a failing disk would. A test run as root cannot make such a file. */
class UnreadableCacheFiles
{
public:
    explicit UnreadableCacheFiles(juce::int64 limit) : saved(XImageCacheFile::C_openForReading)
    {
        readable() = limit;
        XImageCacheFile::C_openForReading = &open;
    }

    ~UnreadableCacheFiles() { XImageCacheFile::C_openForReading = saved; }

    UnreadableCacheFiles(const UnreadableCacheFiles&) = delete;
    UnreadableCacheFiles& operator=(const UnreadableCacheFiles&) = delete;

private:
    class CutShort : public juce::InputStream
    {
    public:
        CutShort(std::unique_ptr<juce::InputStream> in, juce::int64 limit) : inner(std::move(in)), end(limit) {}

        juce::int64 getTotalLength() override { return inner->getTotalLength(); }
        bool isExhausted() override { return inner->getPosition() >= end || inner->isExhausted(); }
        juce::int64 getPosition() override { return inner->getPosition(); }
        bool setPosition(juce::int64 position) override { return inner->setPosition(position); }

        int read(void* destination, int count) override
        {
            const juce::int64 left = end - inner->getPosition();
            if (left <= 0)
                return -1;
            return inner->read(destination, static_cast<int>(std::min<juce::int64>(count, left)));
        }

    private:
        std::unique_ptr<juce::InputStream> inner;
        juce::int64 end;
    };

    static juce::int64& readable()
    {
        static juce::int64 limit = -1;
        return limit;
    }

    static std::unique_ptr<juce::InputStream> open(const juce::File& file)
    {
        if (readable() < 0)
            return nullptr;
        auto in = XImageCacheFile::XopenFileForReading(file);
        if (in == nullptr)
            return nullptr;
        return std::make_unique<CutShort>(std::move(in), readable());
    }

    XImageCacheFile::XOpenForReading saved;
};
/** The ways a cache file of the given length can fail a whole-file read, with the words the
    images' log lines give for each. */
struct UnreadableCase
{
    const char* name;
    juce::int64 readable; // for UnreadableCacheFiles
    const char* reason;
};

inline std::vector<UnreadableCase> unreadableCases(juce::int64 length)
{
    return { { "cannot be opened", -1, "cannot open file: " },
             { "ends at once", 0, "cannot read the whole file: " },
             { "ends one byte short", length - 1, "cannot read the whole file: " } };
}

/** While alive, the files the images read exist and open, but tell the given length whatever
    they hold, as a file larger than any image would; every read they are asked for is counted
    and gives nothing. */
class OversizedCacheFiles
{
public:
    explicit OversizedCacheFiles(juce::int64 claimedLength) : saved(XImageCacheFile::C_openForReading)
    {
        claimed() = claimedLength;
        reads() = 0;
        XImageCacheFile::C_openForReading = &open;
    }

    ~OversizedCacheFiles() { XImageCacheFile::C_openForReading = saved; }

    OversizedCacheFiles(const OversizedCacheFiles&) = delete;
    OversizedCacheFiles& operator=(const OversizedCacheFiles&) = delete;

    /** How many reads the images asked for. */
    static int readsAsked() { return reads(); }

private:
    class Claiming : public juce::InputStream
    {
    public:
        juce::int64 getTotalLength() override { return claimed(); }
        bool isExhausted() override { return true; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition(juce::int64) override { return false; }

        int read(void*, int) override
        {
            ++reads();
            return -1;
        }
    };

    static juce::int64& claimed()
    {
        static juce::int64 length = 0;
        return length;
    }

    static int& reads()
    {
        static int count = 0;
        return count;
    }

    static std::unique_ptr<juce::InputStream> open(const juce::File& file)
    {
        if (XImageCacheFile::XopenFileForReading(file) == nullptr)
            return nullptr;
        return std::make_unique<Claiming>();
    }

    XImageCacheFile::XOpenForReading saved;
};
} // namespace dravik::test
