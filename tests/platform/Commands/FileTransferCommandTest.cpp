// The file work behind the device protocol's file requests, on a device file system in a
// temporary folder: chunks appended and read, size and hash with their cache, deletion, and the
// folders a path from the network may reach.
#include "Commands/FileTransferCommand.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/Msg.h"

#include "HostShellFixture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

class FileTransferCommandTest : public HostShellFixture
{
protected:
    /** Runs the command on a new FileMsg and hands the message back. */
    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, const std::string& path, uint32_t start = 0, uint32_t end = 0,
                             uint32_t total = 0, DataModelValue value = DataModelValue())
    {
        std::unique_ptr<FileMsg> file(new FileMsg(MsgCallback(), cmd, "/CPU/File/Upload", path));
        file->start = start;
        file->end = end;
        file->total = total;
        file->value = std::move(value);
        std::unique_ptr<Msg> msg(std::move(file));
        quietly([&] { FileTransferSysMsg().process(msg); });
        return msg;
    }

    std::unique_ptr<Msg> upload(const std::string& path, uint32_t start, const std::string& bytes)
    {
        return run(DravikCommand_UploadFile, path, start, start + static_cast<uint32_t>(bytes.size()), 0,
                   DataModelVector(Bytes(bytes.begin(), bytes.end())));
    }

    std::unique_ptr<Msg> info(const std::string& path) { return run(DravikCommand_GetFileInfo, path); }

    static void quietly(const std::function<void()>& action)
    {
        testing::internal::CaptureStdout();
        action();
        testing::internal::GetCapturedStdout();
    }

    static Bytes bytesOf(const DataModelValue& value)
    {
        const DataModelVector* vector = boost::get<DataModelVector>(&value);
        return vector != nullptr ? vector->data : Bytes();
    }

    /** The size and hash text of an information answer. */
    static std::pair<uint32_t, std::string> sizeAndHash(const Msg& msg)
    {
        const Bytes bytes = bytesOf(msg.value);
        EXPECT_GE(bytes.size(), 4u);
        if (bytes.size() < 4)
            return {0, std::string()};
        const uint32_t size = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                              static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
        return {size, std::string(bytes.begin() + 4, bytes.end())};
    }

    static std::string md5Of(const std::string& content)
    {
        return juce::MD5(content.data(), content.size()).toHexString().toStdString();
    }

    /** Dates the file an hour back, as a file that has not changed for a while. */
    void settle(const std::string& devicePath) const
    {
        timeval past[2];
        past[0].tv_sec = past[1].tv_sec = ::time(nullptr) - 3600;
        past[0].tv_usec = past[1].tv_usec = 0;
        ASSERT_EQ(0, ::utimes(deviceFile(devicePath).getFullPathName().toRawUTF8(), past));
    }
};
} // namespace

TEST_F(FileTransferCommandTest, AChunkAtZeroReplacesTheFileAndALaterChunkIsAppended)
{
    ASSERT_TRUE(writeDevice("/root/tmp/fw.bin", "old content that must go"));
    const std::string first(1024, 'a');
    EXPECT_EQ(0, upload("/root/tmp/fw.bin", 0, first)->result);
    EXPECT_EQ(0, upload("/root/tmp/fw.bin", 1024, "tail")->result);
    EXPECT_EQ(first + "tail", readDevice("/root/tmp/fw.bin"));
}

TEST_F(FileTransferCommandTest, AChunkBeyondZeroToAMissingFileStartsTheFile)
{
    EXPECT_EQ(0, upload("./data/new.bin", 1024, "chunk")->result);
    EXPECT_EQ("chunk", readDevice("/root/data/new.bin"));
}

TEST_F(FileTransferCommandTest, UploadedValuesOfEveryKindBecomeTheirBytes)
{
    struct Case
    {
        DataModelValue value;
        std::string bytes;
    };
    const std::vector<Case> cases = {{DataModelVector(Bytes{0, 1, 0xFF}), std::string("\0\1\xFF", 3)},
                                     {std::string("text"), "text"},
                                     {42, "42"},
                                     {DataModelULong(7), "7"},
                                     {DataModelULong(3000000000u), "3000000000"},
                                     {DataModelULong(4294967295u), "4294967295"},
                                     {-2147483647 - 1, "-2147483648"},
                                     {true, "true"},
                                     {DataModelValue(), ""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(0, run(DravikCommand_UploadFile, "./tmp/kind", 0, 1, 1, c.value)->result);
        EXPECT_EQ(c.bytes, readDevice("/root/tmp/kind")) << c.value.which();
    }
}

TEST_F(FileTransferCommandTest, AnUploadWhoseFileDoesNotCloseCleanlyHasFailed)
{
    // Some file systems report a write that did not reach the storage only at the close.
    FileTransferSysMsg::set_upload_close([](int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    });
    struct Restore
    {
        ~Restore() { FileTransferSysMsg::set_upload_close(nullptr); }
    } restore;
    EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, upload("/root/data/f", 0, "abc")->result);

    FileTransferSysMsg::set_upload_close(nullptr);
    EXPECT_EQ(0, upload("/root/data/f", 0, "abc")->result);
    EXPECT_EQ("abc", readDevice("/root/data/f"));
}

TEST_F(FileTransferCommandTest, AnUploadIntoAMissingFolderCannotOpenItsFile)
{
    EXPECT_EQ(FileTransferSysMsg::C_ResultCannotOpen, upload("/root/data/no/such/folder/x", 0, "abc")->result);
}

TEST_F(FileTransferCommandTest, ADownloadOfAnotherSizeThanExpectedIsRefusedWithoutData)
{
    ASSERT_TRUE(writeDevice("/root/data/f", std::string(100, 'x')));
    const auto msg = run(DravikCommand_DownloadFile, "/root/data/f", 0, 50, 99);
    EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, msg->result);
    EXPECT_EQ(VALUE_BLANK, msg->value.which());
    EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, run(DravikCommand_DownloadFile, "/root/data/missing", 0, 5, 5)->result);
}

TEST_F(FileTransferCommandTest, ADownloadPastTheEndOfTheFileIsFilledWithZeros)
{
    std::string content(4050, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('A' + i % 26);
    ASSERT_TRUE(writeDevice("/root/data/f", content));
    const auto msg = run(DravikCommand_DownloadFile, "./data/f", 4000, 4096, 4050);
    EXPECT_EQ(0, msg->result);
    Bytes expected(content.begin() + 4000, content.end());
    expected.resize(96, 0);
    EXPECT_EQ(expected, bytesOf(msg->value));
}

TEST_F(FileTransferCommandTest, ADownloadThatEndsBeforeItStartsOrExceedsAChunkAsksForNothing)
{
    ASSERT_TRUE(writeDevice("/root/data/f", std::string(10, 'x')));
    for (const auto& range : std::vector<std::pair<uint32_t, uint32_t>>{{8, 2}, {0, 0xFFFFFFFFu}})
    {
        const auto msg = run(DravikCommand_DownloadFile, "/root/data/f", range.first, range.second, 10);
        EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, msg->result) << range.first << "-" << range.second;
        EXPECT_EQ(VALUE_BLANK, msg->value.which());
    }
}

TEST_F(FileTransferCommandTest, InformationCarriesTheSizeBigEndianAndTheContentHash)
{
    const std::string content(1000000, 'z');
    ASSERT_TRUE(writeDevice("/root/tmp/big", content));
    const auto msg = info("/root/tmp/big");
    EXPECT_EQ(0, msg->result);
    const Bytes bytes = bytesOf(msg->value);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ((Bytes{0x00, 0x0F, 0x42, 0x40}), Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(md5Of(content), std::string(bytes.begin() + 4, bytes.end()));
}

TEST_F(FileTransferCommandTest, InformationOnAMissingFileIsSizeZeroWithoutHashOrError)
{
    const auto msg = info("./data/nothing");
    EXPECT_EQ(0, msg->result);
    EXPECT_EQ(std::make_pair(uint32_t(0), std::string()), sizeAndHash(*msg));
}

TEST_F(FileTransferCommandTest, AnUnchangedFileIsHashedOnceWhateverItsPathIsCalled)
{
    ASSERT_TRUE(writeDevice("/root/data/schematic.xml", "<ORVANE/>"));
    settle("/root/data/schematic.xml");
    const uint64_t before = FileTransferSysMsg::hash_computations();
    EXPECT_EQ(md5Of("<ORVANE/>"), sizeAndHash(*info("/root/data/schematic.xml")).second);
    EXPECT_EQ(md5Of("<ORVANE/>"), sizeAndHash(*info("./data/schematic.xml")).second);
    EXPECT_EQ(md5Of("<ORVANE/>"), sizeAndHash(*info("data//./schematic.xml")).second);
    EXPECT_EQ(before + 1, FileTransferSysMsg::hash_computations());
}

TEST_F(FileTransferCommandTest, EveryUploadChunkMakesTheNextInformationHashAfresh)
{
    ASSERT_TRUE(writeDevice("/root/tmp/fw.zip", std::string(1024, 'a')));
    settle("/root/tmp/fw.zip");
    info("/root/tmp/fw.zip");
    EXPECT_EQ(0, upload("/root/tmp/fw.zip", 1024, "bb")->result);
    const auto answer = sizeAndHash(*info("/root/tmp/fw.zip"));
    EXPECT_EQ(1026u, answer.first);
    EXPECT_EQ(md5Of(std::string(1024, 'a') + "bb"), answer.second);
}

TEST_F(FileTransferCommandTest, AFileTheDaemonRewritesItselfIsHashedAfresh)
{
    // The data model writes its file-backed keys itself; a rewrite of the same length must
    // not be answered with the hash of the old content.
    ASSERT_TRUE(writeDevice("/root/data/dravik_netlist", "version-1"));
    settle("/root/data/dravik_netlist");
    EXPECT_EQ(md5Of("version-1"), sizeAndHash(*info("./data/dravik_netlist")).second);

    DataModelContainer* data = DataModelContainer::GetInstance();
    ASSERT_TRUE(data->create("/Dev/Netlist", DataModelValue(), DataModelValue(), std::string("./data/dravik_netlist"),
                             DATA_FILE, false, CREATION_MODEL_TABLE, HANDLER_SYS));
    data->set_data(SET_DATA_SILENT, "/Dev/Netlist", DataModelVector(Bytes{'v', 'e', 'r', 's', 'i', 'o', 'n', '-', '2'}));
    ASSERT_EQ("version-2", readDevice("/root/data/dravik_netlist"));

    EXPECT_EQ(md5Of("version-2"), sizeAndHash(*info("./data/dravik_netlist")).second);
}

TEST_F(FileTransferCommandTest, AFileChangedWithinTheSameClockTickIsNeverServedFromTheCache)
{
    // Written now: a rewrite of the same length may keep the same time stamp, so the hash of
    // a file this fresh is not kept.
    ASSERT_TRUE(writeDevice("/root/data/fresh", "AAAA"));
    EXPECT_EQ(md5Of("AAAA"), sizeAndHash(*info("/root/data/fresh")).second);
    ASSERT_TRUE(writeDevice("/root/data/fresh", "BBBB"));
    EXPECT_EQ(md5Of("BBBB"), sizeAndHash(*info("/root/data/fresh")).second);
}

TEST_F(FileTransferCommandTest, DeletingAFileForgetsItsHash)
{
    ASSERT_TRUE(writeDevice("/root/data/p", "one"));
    settle("/root/data/p");
    info("/root/data/p");
    const auto removed = run(DravikCommand_DeleteFile, "/root/data/p");
    EXPECT_EQ(0, removed->result);
    EXPECT_FALSE(deviceFile("/root/data/p").exists());
    EXPECT_EQ(std::make_pair(uint32_t(0), std::string()), sizeAndHash(*info("/root/data/p")));
    // Deleting what is not there is no error either.
    EXPECT_EQ(0, run(DravikCommand_DeleteFile, "/root/data/p")->result);
}

TEST_F(FileTransferCommandTest, PathsOutsideTheDataAndTemporaryFoldersAreRefusedBeforeAnyFileIsTouched)
{
    ASSERT_TRUE(writeDevice("/etc/passwd", "root:x:0:0"));
    ASSERT_TRUE(writeDevice("/root/DravikUpgrade2", "program"));
    const std::vector<std::string> refused = {"../etc/passwd",
                                              "/etc/passwd",
                                              "./data/../../etc/passwd",
                                              "/root/data/../DravikUpgrade2",
                                              "/root/DravikUpgrade2",
                                              "DravikUpgrade2",
                                              "/root/data",
                                              "./tmp/",
                                              "/data/x",
                                              "/root/datax/y",
                                              ""};
    for (const std::string& path : refused)
    {
        EXPECT_EQ(SYS_MSG_REFUSED, upload(path, 0, "overwritten")->result) << path;
        EXPECT_EQ(SYS_MSG_REFUSED, run(DravikCommand_DownloadFile, path, 0, 4, 10)->result) << path;
        EXPECT_EQ(SYS_MSG_REFUSED, info(path)->result) << path;
        EXPECT_EQ(VALUE_BLANK, info(path)->value.which()) << path;
        EXPECT_EQ(SYS_MSG_REFUSED, run(DravikCommand_DeleteFile, path)->result) << path;
    }
    EXPECT_EQ("root:x:0:0", readDevice("/etc/passwd"));
    EXPECT_EQ("program", readDevice("/root/DravikUpgrade2"));
}

TEST_F(FileTransferCommandTest, TheDiagnosticReportMayBeReadButNeitherWrittenNorDeleted)
{
    const std::string report = "hourly report";
    ASSERT_TRUE(writeDevice("/root/report", report));
    for (const std::string path : {"/root/report", "report", "./report", "/root//report"})
    {
        const auto answer = info(path);
        EXPECT_EQ(0, answer->result) << path;
        EXPECT_EQ(std::make_pair(uint32_t(report.size()), md5Of(report)), sizeAndHash(*answer)) << path;
        const auto chunk = run(DravikCommand_DownloadFile, path, 0, uint32_t(report.size()), uint32_t(report.size()));
        EXPECT_EQ(0, chunk->result) << path;
        EXPECT_EQ(Bytes(report.begin(), report.end()), bytesOf(chunk->value)) << path;
        EXPECT_EQ(SYS_MSG_REFUSED, upload(path, 0, "overwritten")->result) << path;
        EXPECT_EQ(SYS_MSG_REFUSED, run(DravikCommand_DeleteFile, path)->result) << path;
    }
    EXPECT_EQ(report, readDevice("/root/report"));
    // Only that file: its neighbours and look-alikes stay refused.
    ASSERT_TRUE(writeDevice("/root/reports", "x"));
    for (const std::string path : {"/root/reports", "/root/report/x", "/root/data/../report", "/report"})
        EXPECT_EQ(SYS_MSG_REFUSED, info(path)->result) << path;
}

TEST_F(FileTransferCommandTest, TheDiagnosticReportIsNotReadThroughALink)
{
    ASSERT_TRUE(writeDevice("/etc/shadow", "secret"));
    ASSERT_TRUE(deviceFile("/etc/shadow").createSymbolicLink(deviceFile("/root/report"), true));
    EXPECT_EQ(SYS_MSG_REFUSED, info("/root/report")->result);
    EXPECT_EQ(SYS_MSG_REFUSED, run(DravikCommand_DownloadFile, "/root/report", 0, 6, 6)->result);
}

TEST_F(FileTransferCommandTest, ASymbolicLinkCannotLeadOutOfTheFolders)
{
    ASSERT_TRUE(writeDevice("/etc/shadow", "secret"));
    const std::string outside = deviceFile("/etc").getFullPathName().toStdString();
    ASSERT_EQ(0, ::symlink((outside + "/shadow").c_str(), deviceFile("/root/tmp/link").getFullPathName().toRawUTF8()));
    ASSERT_EQ(0, ::symlink(outside.c_str(), deviceFile("/root/tmp/etc").getFullPathName().toRawUTF8()));

    for (const std::string& path : {std::string("/root/tmp/link"), std::string("./tmp/etc/shadow")})
    {
        EXPECT_EQ(SYS_MSG_REFUSED, run(DravikCommand_DownloadFile, path, 0, 6, 6)->result) << path;
        EXPECT_EQ(SYS_MSG_REFUSED, upload(path, 0, "pwned")->result) << path;
        EXPECT_EQ(SYS_MSG_REFUSED, info(path)->result) << path;
    }
    EXPECT_EQ("secret", readDevice("/etc/shadow"));
}

TEST_F(FileTransferCommandTest, OnlyFileMessagesWithFileCommandsAreServed)
{
    ASSERT_TRUE(writeDevice("/root/data/f", "keep"));
    std::unique_ptr<Msg> plain(new Msg(MsgCallback(), SET_DATA_NONE, DravikCommand_DeleteFile, "/CPU/File/Delete",
                                       std::string("./data/f")));
    FileTransferSysMsg().process(plain);
    EXPECT_EQ(0, plain->result);
    const auto other = run(DravikCommand_Get, "./data/f");
    EXPECT_EQ(0, other->result);
    EXPECT_EQ(VALUE_BLANK, other->value.which());
    // A read of one of the keys is no file request: it comes back as it came.
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
    {
        std::unique_ptr<Msg> read(
            new Msg(MsgCallback(), SET_DATA_NONE, cmd, "/CPU/File/Info", DataModelValue(std::string("as sent"))));
        FileTransferSysMsg().process(read);
        EXPECT_EQ(0, read->result) << cmd;
        EXPECT_EQ(DataModelValue(std::string("as sent")), read->value) << cmd;
    }
    EXPECT_EQ("keep", readDevice("/root/data/f"));
}
