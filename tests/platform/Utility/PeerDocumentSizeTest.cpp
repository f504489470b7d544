// The daemon's files in the data and temporary folders, which the file commands let any peer
// write, are read through one bound, the size of any document (a reader's layout may give a
// smaller one): a file one byte above it is refused unread with the reader's console line and
// taken by nothing, one of exactly that size (or, for a reader that acts on its file, one of an
// ordinary size) is read.
#include "DataModel/DataModel.h"
#include "DataModel/DataModelArchive.h"
#include "DataModel/DataModelContainer.h"
#include "DataModel/PresetFile.h"
#include "Links/CtlInterfaceCommon.h"
#include "Services/Scheduler.h"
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

namespace
{
/** A reader of one file that leaves what it holds as it was when it refuses the file: where the
    file lies, a small one it takes, what it holds before, and what it holds after it was run
    on the file now on disk. */
struct KeepingReader
{
    const char* name;
    const char* path;
    std::string content;
    /** Run once before the file is written (may be empty). */
    std::function<void()> prepare;
    /** Runs the reader and tells what it now holds. */
    std::function<std::string()> run;
    /** What it holds after a file above the bound (that is, what it held before). */
    std::string refused;
    /** What it holds after the small file. */
    std::string read;
};

std::string presetsOf(DravikScheduler& scheduler)
{
    std::string presets;
    for (const auto& task : scheduler.get_task_list())
        presets += (presets.empty() ? "" : " ") + task.preset;
    return presets;
}

std::string scheduleOf(const char* preset)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE><SCHEDULE_LIST><SCHEDULE TYPE=\"Daily\" PRESET=\"")
           + preset + "\" START_DATE=\"2024-01-01\" END_DATE=\"2024-12-31\" TIME=\"08:30\"/></SCHEDULE_LIST></ORVANE>\n";
}
} // namespace

// Readers that stream their file, or that act on it (apply it, remove it), leave a file one byte
// above the size of any document as it is: their console line, nothing of it taken, what they
// held before as a file that cannot be read leaves it (the schedule's list emptied, everything
// else unchanged), and the file still there. A file of an ordinary size is read.
// The large file is sparse: a small valid start, then a hole (blanks would do no better).
TEST(PeerDocumentSize, AStreamingReaderLeavesAFileAbove64MiBAsItIsAndTakesNothingOfIt)
{
    DataModelTestRoot root;
    DataModel dataFileKey("/Test/Peer", DataModelVector(), DataModelVector(), DataModelValue(std::string("./data/peer.bin")),
                          DATA_FILE, false, CREATION_MODEL_TABLE, HANDLER_SYS);
    DravikScheduler scheduler;
    DataModelContainer container;
    ASSERT_TRUE(container.create("/Test/Name", std::string(), std::string(), std::string("Default"), DATA_STRING, true,
                                 CREATION_MODEL_TABLE, HANDLER_SYS));

    const KeepingReader readers[] = {
        { "DataModel::get_data", "data/peer.bin", "file bytes", nullptr,
          [&] {
              const DataModelValue value = dataFileKey.get_data();
              return value.which() == VALUE_VECTOR ? std::to_string(boost::get<DataModelVector>(value).data.size()) + " bytes"
                                                   : std::string("blank");
          },
          "blank", "10 bytes" },
        // A schedule too large to read is one that cannot be read: the list of the schedule
        // read before is emptied, as for a file that does not parse. The query under it (each
        // attribute is a query of its own) refuses the file alike.
        { "DravikScheduler::load_task_list", "data/scheduler.conf", scheduleOf("7"),
          [&] {
              ASSERT_TRUE(writeText(root.file("data/scheduler.conf"), scheduleOf("3")));
              scheduler.load_task_list();
              ASSERT_EQ(presetsOf(scheduler), "3");
          },
          [&] {
              scheduler.load_task_list();
              return presetsOf(scheduler);
          },
          "", "7" },
        { "DravikScheduler::XPathQuery", "data/scheduler.conf", scheduleOf("7"), nullptr,
          [&] { return std::to_string(scheduler.get_scheduler_child_node_count("/ORVANE/SCHEDULE_LIST")); }, "-1", "1" },
        // The upgrade backup is applied at the start-up load, then removed.
        { "DataModelContainer::apply_backup", "tmp/dravik_backup.dat", "/Test/Name\nFrom the backup\n", nullptr,
          [&] {
              container.load_data_file();
              return container.get_data_to_str("/Test/Name");
          },
          "Default", "From the backup" },
        // A pid file that names no engine is removed after it was read.
        { "ctl_channel::stop_engine", "tmp/DravikControlDevice.pid", "2147483000\n", nullptr,
          [&] {
              ctl_channel::stop_engine(0, 0);
              return std::string(root.file("tmp/DravikControlDevice.pid").exists() ? "kept" : "removed");
          },
          "kept", "removed" },
    };

    for (const auto& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        if (reader.prepare)
        {
            testing::internal::CaptureStdout();
            reader.prepare();
            testing::internal::GetCapturedStdout();
            ASSERT_FALSE(testing::Test::HasFatalFailure());
        }
        const juce::File file = root.file(reader.path);
        ASSERT_TRUE(writeText(file, reader.content));
        ASSERT_TRUE(resize(file, C_bound + 1));

        testing::internal::CaptureStdout();
        const std::string held = reader.run();
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(held, reader.refused);
        EXPECT_NE(console.find(std::string("[DEBUG] ") + reader.name + ": ./" + reader.path
                               + " is 67108865 bytes, more than the 67108864 read into memory\n"),
                  std::string::npos)
            << console;
        EXPECT_EQ(file.getSize(), C_bound + 1) << "the file is left as it is";

        ASSERT_TRUE(writeText(file, reader.content));
        testing::internal::CaptureStdout();
        const std::string taken = reader.run();
        const std::string quiet = testing::internal::GetCapturedStdout();
        EXPECT_EQ(taken, reader.read);
        EXPECT_EQ(quiet.find("read into memory"), std::string::npos) << quiet;
        file.deleteFile();
    }
}
