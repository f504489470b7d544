// The daemon's files in the data and temporary folders, which the file commands let any peer
// write, are read through one bound, the size of any document (a reader's layout may give a
// smaller one): a file one byte above it is refused unread with the reader's console line and
// taken by nothing, one of exactly that size is read.
#include "DataModel/DataModelArchive.h"
#include "DataModel/PresetFile.h"
#include "Links/CtlInterfaceCommon.h"
#include "Utility/Util.h"
#include "foundation/XUtility.h"
#include "support/DataModelTestRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <unistd.h>

using dravik::test::writeText;

namespace
{
constexpr long long C_bound = 64LL * 1024 * 1024;

/** A reader of one file: where it lies, a small file it takes, and whether it took the file now
    on disk. */
struct Reader
{
    const char* name;
    const char* path;
    std::string content;
    std::function<bool()> reads;
};

bool resize(const juce::File& file, long long size)
{
    return ::truncate(file.getFullPathName().toRawUTF8(), static_cast<off_t>(size)) == 0 && file.getSize() == size;
}
} // namespace

TEST(PeerDocumentSize, EachReaderRefusesAFileAbove64MiBWithItsLineAndReadsOneOf64MiB)
{
    ASSERT_EQ(XUtility::C_maxDocumentSize, C_bound);
    DataModelTestRoot root;

    DataFileStorage stored;
    stored.data["/Dev/Name"] = DataModelValue(std::string("Hall"));
    std::string dataFile;
    ASSERT_TRUE(stored.write_to(dataFile));

    const Reader readers[] = {
        { "preset_file::read", "data/dravik_preset_3", std::string(80, '\0') + "/DSP/Gain_0/12/0/3/0/9:7;",
          [] {
              std::vector<std::uint8_t> bytes;
              return preset_file::read(3, bytes) == preset_file::ReadResult::ok && bytes.size() > preset_file::C_HeaderSize;
          } },
        { "DataFileStorage::read_from_file", "data/dravik_data.bin", dataFile,
          [] {
              DataFileStorage read;
              return read.read_from_file("./data/dravik_data.bin") && read.data.count("/Dev/Name") == 1;
          } },
        { "ctl_channel::engine_state", "tmp/DravikControlDevice.pid", "2147483000\n",
          [] { return ctl_channel::engine_state() != ctl_channel::EngineState::Unknown; } },
        { "Util::load_document_to_vector", "data/scheduler.conf", "<ORVANE/>",
          [] {
              std::vector<std::uint8_t> bytes{7};
              return Util::load_document_to_vector("./data/scheduler.conf", bytes, "Util::load_document_to_vector")
                         == Util::DocumentRead::loaded
                     && bytes.size() == static_cast<size_t>(C_bound) + 1 && bytes[0] == 7;
          } },
    };

    for (const auto& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        const juce::File file = root.file(reader.path);
        // Sparse: the small file, then a hole up to one byte above the bound.
        ASSERT_TRUE(writeText(file, reader.content));
        ASSERT_TRUE(resize(file, C_bound + 1));
        testing::internal::CaptureStdout();
        const bool read = reader.reads();
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(read);
        EXPECT_NE(console.find(std::string("[DEBUG] ") + reader.name + ": ./" + reader.path
                               + " is 67108865 bytes, more than the 67108864 read into memory\n"),
                  std::string::npos)
            << console;

        ASSERT_TRUE(resize(file, C_bound));
        testing::internal::CaptureStdout();
        const bool readAtBound = reader.reads();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(readAtBound);
        ASSERT_TRUE(file.deleteFile());
    }
}

// A reader whose layout gives a smaller bound passes it: the file is refused above it, and read
// at it, the vector appended to as load_file_to_vector appends.
TEST(PeerDocumentSize, AReadersOwnBoundIsKept)
{
    DataModelTestRoot root;
    const juce::File file = root.file("data/dravik_thirdparty");
    ASSERT_TRUE(writeText(file, std::string(11, 'x')));
    std::vector<std::uint8_t> bytes{1, 2};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Util::load_document_to_vector("./data/dravik_thirdparty", bytes, "Reader::own", 10), Util::DocumentRead::too_large);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DEBUG] Reader::own: ./data/dravik_thirdparty is 11 bytes, more than the 10 read into memory\n");
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(Util::load_document_to_vector("./data/dravik_thirdparty", bytes, "Reader::own", 11), Util::DocumentRead::loaded);
    EXPECT_EQ(bytes.size(), 13u);
    EXPECT_EQ(Util::load_document_to_vector("./data/none", bytes, "Reader::own"), Util::DocumentRead::cannot_open);
}
