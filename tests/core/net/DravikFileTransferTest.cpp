// Files moved to and from a Dravik device in chunks of at most 1 MiB: the chunk targets on
// the wire, progress per chunk, a transfer that stops at the first refused chunk, file size
// and hash, deletion; and whole files moved both ways through a device service.
#include "DravikRequestTestSupport.h"

#include <juce_cryptography/juce_cryptography.h>


using namespace dravik::test;

namespace
{
// The targets spelled out in the tests below assume this is 1048576, so a different chunk size in
// the service means rewriting them.
constexpr uint32_t C_chunk = XDravikService::C_fileChunkSize;

// Makes bytes that look random but depend on size and seed alone, so a test can call it twice and
// compare. With the same seed a shorter file is the beginning of a longer one.
std::string fileOf(size_t size, unsigned seed = 1)
{
    std::string data(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : data)
    {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low byte of such a generator repeats every 256 steps.
        // 1048576 is a multiple of 256, so chunks built from the low byte would all be alike, and
        // a swapped or repeated chunk would go unnoticed.
        byte = static_cast<char>(state >> 24);
    }
    return data;
}

/** Answers each "DownloadFile" chunk with that part of the file (short by shortBy bytes). */
std::function<std::string(const std::string&)> serveFile(const std::string& file, size_t shortBy = 0)
{
    // The file is captured by value, because the returned function is called long after the
    // argument may be gone.
    return [file, shortBy](const std::string& frame) {
        const auto segments = segmentsOf(frame);
        if (segments.empty())
            return errorReply(1);
        uint32_t nameLength = 0;
        juce::Array<uint32_t> numbers;
        const auto& target = segments[0].first;
        // Splits the target into its name and the numbers start, end and total. A target that does
        // not parse is answered with an error instead of data.
        if (!XDravikMessage::XinterpretFileTargetInfo(target.data(), uint32_t(target.size()), nameLength, numbers))
            return errorReply(1);
        // The end is exclusive: [1048576 1048577 1048577] gives one byte, and [0 1000 1000] with
        // shortBy 1 gives 999. shortBy must not exceed the chunk's length, as the subtraction is
        // unsigned.
        const size_t length = numbers[1] - numbers[0] - shortBy;
        return okBinary(target, file.substr(numbers[0], length));
    };
}
} // namespace

TEST_F(DravikRequestTest, ChunkTargetsNameStartEndAndTotal)
{
    // The numbers are the first byte, the byte after the last one, and the size of the whole file.
    // A following chunk therefore starts at the end of the one before, as 1048576 does in the
    // second target.
    EXPECT_EQ(juce::String("/root/tmp/Firmware.zip[0 1048576 1048576]"),
              XDravikService::XmakeFileChunkTarget("/root/tmp/Firmware.zip", 0, 1048576, 1048576));
    EXPECT_EQ(juce::String("a[1048576 1048577 1048577]"), XDravikService::XmakeFileChunkTarget("a", 1048576, 1048577, 1048577));
}

TEST_F(DravikRequestTest, UploadCutsTheFileIntoChunks)
{
    struct Case
    {
        size_t length;
        std::vector<std::string> targets;
    };
    // The limits of the cutting: a file of exactly one chunk must not be followed by an empty
    // second one, and one byte more must give a second chunk of a single byte.
    const std::vector<Case> cases {
        { C_chunk, { "/root/data/f[0 1048576 1048576]" } },
        { C_chunk + 1, { "/root/data/f[0 1048576 1048577]", "/root/data/f[1048576 1048577 1048577]" } },
        { 5, { "/root/data/f[0 5 5]" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::string file = fileOf(c.length);
        // The recorded frames pile up over the cases, so each case looks only at those after this
        // count.
        const size_t before = scripted.frames().size();
        EXPECT_TRUE(requester->XloadDeviceFile(&target, "/root/data/f", file.data(), uint32_t(file.size())));

        const auto frames = scripted.frames();
        // Must stop the test on a mismatch, since the loop below indexes the frames by the
        // expected count.
        ASSERT_EQ(before + c.targets.size(), frames.size());
        std::string joined;
        for (size_t i = 0; i < c.targets.size(); ++i)
        {
            const auto& frame = frames[before + i];
            EXPECT_EQ("UploadFile", commandOf(frame));
            const auto segments = segmentsOf(frame);
            ASSERT_EQ(1u, segments.size());
            EXPECT_EQ(c.targets[i], segments[0].first);
            joined += segments[0].second;
        }
        // Compared as a bool, so a mismatch does not print a megabyte of raw bytes.
        EXPECT_TRUE(joined == file);
    }

    const juce::String text = label(281);
    // The three uploads in a row: a start report, one report per chunk, an end report. Progress
    // counts chunks and not bytes: in the second case the first chunk carries all but one byte and
    // still reports 1 / 2 = 0.5.
    EXPECT_EQ((std::vector<ProgressListener::Report> {
                  { true, false, text, 0.0 }, { false, false, text, 1.0 }, { false, true, text, 1.0 },
                  { true, false, text, 0.0 }, { false, false, text, 0.5 }, { false, false, text, 1.0 },
                  { false, true, text, 1.0 },
                  { true, false, text, 0.0 }, { false, false, text, 1.0 }, { false, true, text, 1.0 } }),
              progress.reports());
}

TEST_F(DravikRequestTest, AnEmptyFileSendsNothingAndSucceeds)
{
    // A null pointer is accepted here because the length is 0; the next test shows the same
    // pointer refused with a length of 10.
    EXPECT_TRUE(requester->XloadDeviceFile(&target, "/root/data/empty", nullptr, 0));
    EXPECT_TRUE(requester->XreadDeviceFile(&target, "/root/data/empty", nullptr, 0));
    EXPECT_TRUE(scripted.frames().empty());
    // With no chunks there is nothing between start and end, but both are still reported, so a
    // listener that opened a display on the start also gets its end.
    EXPECT_EQ((std::vector<ProgressListener::Report> { { true, false, label(281), 0.0 },
                                                       { false, true, label(281), 1.0 },
                                                       { true, false, label(282), 0.0 },
                                                       { false, true, label(282), 1.0 } }),
              progress.reports());
}

// A length without the bytes, or without room for them, is refused before anything is sent.
TEST_F(DravikRequestTest, AFileTransferWithoutItsBytesOrBufferIsRefusedUnsent)
{
    auto log = capturedLog([&] { EXPECT_FALSE(requester->XloadDeviceFile(&target, "/root/data/f", nullptr, 10)); });
    EXPECT_EQ((std::vector<LoggedLine> { errorLine("XDravikService->XloadDeviceFile: No data to send") }), log);
    log = capturedLog([&] { EXPECT_FALSE(requester->XreadDeviceFile(&target, "/root/data/f", nullptr, 10)); });
    EXPECT_EQ((std::vector<LoggedLine> { errorLine("XDravikService->XreadDeviceFile: No buffer to read into") }), log);
    EXPECT_TRUE(scripted.frames().empty());
    // The check comes before the start report too, so a refused call leaves no progress that would
    // need closing.
    EXPECT_TRUE(progress.reports().empty());
}

TEST_F(DravikRequestTest, UploadStopsAtTheFirstRefusedChunk)
{
    int chunks = 0;
    // Accepts the first chunk and refuses the second. The file below needs three, so a requester
    // that carried on would send a third frame.
    scripted.respond = [&chunks](const std::string&) { return ++chunks == 2 ? errorReply(1) : okNumeric(); };
    const std::string file = fileOf(2 * C_chunk + 10);

    const auto log = capturedLog(
        [&] { EXPECT_FALSE(requester->XloadDeviceFile(&target, "/root/data/f", file.data(), uint32_t(file.size()))); });

    EXPECT_EQ(errorLine("XDravikService->XloadDeviceFile: Error sending message"), log.back());
    EXPECT_EQ(2u, scripted.frames().size());
    const juce::String text = label(281);
    // One of three chunks was taken, hence 1 / 3. A failed transfer gives no end report, so a
    // listener has to learn of the failure from the return value.
    EXPECT_EQ((std::vector<ProgressListener::Report> { { true, false, text, 0.0 }, { false, false, text, 1.0 / 3.0 } }),
              progress.reports());
}

TEST_F(DravikRequestTest, DownloadAsksChunkByChunkAndFillsTheBuffer)
{
    const std::string file = fileOf(C_chunk + 1, 7);
    scripted.respond = serveFile(file);
    std::string buffer(file.size(), '\0');

    EXPECT_TRUE(requester->XreadDeviceFile(&target, "/root/tmp/log.tgz", buffer.data(), uint32_t(buffer.size())));

    EXPECT_TRUE(buffer == file);
    const auto frames = scripted.frames();
    ASSERT_EQ(2u, frames.size());
    // A download request carries no data: the range in its target is the whole question, and the
    // bytes come back in the reply.
    EXPECT_EQ(binaryFrame(DravikCommand_DownloadFile, "/root/tmp/log.tgz[0 1048576 1048577]", ""), frames[0]);
    EXPECT_EQ(binaryFrame(DravikCommand_DownloadFile, "/root/tmp/log.tgz[1048576 1048577 1048577]", ""), frames[1]);
    const juce::String text = label(282);
    EXPECT_EQ((std::vector<ProgressListener::Report> { { true, false, text, 0.0 },
                                                       { false, false, text, 0.5 },
                                                       { false, false, text, 1.0 },
                                                       { false, true, text, 1.0 } }),
              progress.reports());
}

TEST_F(DravikRequestTest, ADownloadChunkThatIsNotWholeFailsTheDownload)
{
    const std::string file = fileOf(1000, 3);
    // Filled with a known letter, so that any byte copied by one of the three failing downloads
    // below would show.
    std::string buffer(file.size(), 'b');

    // The request is for [0 1000 1000] and the reply brings 999 bytes under that same target, so
    // only the length gives the fault away.
    scripted.respond = serveFile(file, 1);
    auto log = capturedLog(
        [&] { EXPECT_FALSE(requester->XreadDeviceFile(&target, "/root/f", buffer.data(), uint32_t(buffer.size()))); });
    EXPECT_EQ(errorLine("XDravikService->XreadDeviceFile: Error reading back firmware data"), log.back());

    // An "Ok" that cannot be read is no chunk either: the buffer would keep what it held.
    scripted.respond = [](const std::string&) { return std::string("\x1bOk <7\r"); };
    log = capturedLog(
        [&] { EXPECT_FALSE(requester->XreadDeviceFile(&target, "/root/f", buffer.data(), uint32_t(buffer.size()))); });
    EXPECT_EQ(errorLine("XDravikService->XreadDeviceFile: Error reading back firmware data"), log.back());

    scripted.respond = [](const std::string&) { return errorReply(1); };
    log = capturedLog(
        [&] { EXPECT_FALSE(requester->XreadDeviceFile(&target, "/root/f", buffer.data(), uint32_t(buffer.size()))); });
    // A refusal by the device ends in a different log line than an \"Ok\" whose data is unusable,
    // which keeps the two causes apart in a log.
    EXPECT_EQ(errorLine("XDravikService->XreadDeviceFile: Error writing TCP message to remote. Checking whether need "
                        "to retry..."),
              log.back());
    // Even the 999 good bytes of the first reply were not copied: a chunk is checked as a whole
    // before it reaches the buffer.
    EXPECT_EQ(std::string(1000, 'b'), buffer);
}

TEST_F(DravikRequestTest, FileInfoNeedsBothSizeAndHash)
{
    // Both outputs start with stale values, so the checks can tell a value that was reset from one
    // that was left alone.
    uint32_t size = 9;
    juce::String hash = "old";
    scripted.respond = [](const std::string&) {
        return okString({ { "/CPU/File/Info/hash", "" }, { "/CPU/File/Info/size", "4096" }, { "/Other", "x" } });
    };
    EXPECT_FALSE(requester->XreadDeviceFileInfo(&target, "/root/data/scheduler.conf", size, hash));
    // The size is handed out although the call fails for want of a hash, so callers must go by the
    // return value and not by the size.
    EXPECT_EQ(4096u, size);
    EXPECT_EQ(juce::String(), hash);
    EXPECT_EQ(stringFrame(DravikCommand_GetFileInfo, { { "/root/data/scheduler.conf", "0" } }), onlyFrame());

    scripted.respond = [](const std::string&) {
        return okString({ { "/CPU/File/Info/hash", "9E107D9D372BB6826BD81D3542A419D6" },
                          { "/CPU/File/Info/size", "3000000000" } });
    };
    EXPECT_TRUE(requester->XreadDeviceFileInfo(&target, "/root/data/scheduler.conf", size, hash));
    // 3000000000 is above 2147483647, so the text has to be read as an unsigned number.
    EXPECT_EQ(3000000000u, size);
    EXPECT_EQ(juce::String("9E107D9D372BB6826BD81D3542A419D6"), hash);

    scripted.respond = [](const std::string&) { return errorReply(1); };
    const auto log = capturedLog([&] { EXPECT_FALSE(requester->XreadDeviceFileInfo(&target, "/x", size, hash)); });
    EXPECT_EQ(errorLine("XDravikService->XreadDeviceFileInfo: Error writing TCP message to remote. Checking whether "
                        "need to retry..."),
              log.back());
    // The size of the earlier successful read is cleared when the request fails.
    EXPECT_EQ(0u, size);
}

TEST_F(DravikRequestTest, DeleteSendsTheFileName)
{
    EXPECT_TRUE(requester->XdeleteDeviceFile(&target, "/root/tmp/board/io.zip"));
    EXPECT_EQ(stringFrame(DravikCommand_DeleteFile, { { "/root/tmp/board/io.zip", "0" } }), onlyFrame());

    scripted.respond = [](const std::string&) { return errorReply(1); };
    const auto log = capturedLog([&] { EXPECT_FALSE(requester->XdeleteDeviceFile(&target, "/root/tmp/x")); });
    EXPECT_EQ(errorLine("XDravikService->XdeleteDeviceFile: Error sending file delete message"), log.back());
    EXPECT_FALSE(requester->XdeleteDeviceFile(nullptr, "/root/tmp/x"));
}

// ---- Through a device service ------------------------------------------------------------------

namespace
{
/** The device side of file requests: files kept under a folder, by their device path. */
class FileStore
{
public:
    explicit FileStore(const juce::File& folder) : root(folder) {}

    juce::File fileFor(const std::string& path) const
    {
        // Without its leading slash the device path counts as relative. getChildFile takes an
        // absolute path as it is, so \"/root/tmp/x\" would otherwise name a place outside the
        // folder.
        return root.getChildFile(juce::String(path).trimCharactersAtStart("/"));
    }

    // Plays the device for one request, chosen by the operation. The casts below are unchecked and
    // rely on the kind of reply that belongs to it: binary for a download, string for file info.
    void answer(const RecordingControlListener::Call& call, XDravikMessage* reply)
    {
        const juce::File file = fileFor(call.target);
        if (call.operation == "upload")
        {
            // Chunks come in order; the first starts the file anew.
            file.getParentDirectory().createDirectory();
            // A FileOutputStream opens an existing file without emptying it, so the tail of a
            // longer earlier file would stay behind the new one.
            if (call.numbers[0] == 0)
                file.deleteFile();
            juce::FileOutputStream out(file);
            // The stream starts at the end of an existing file; the chunk belongs at its own start
            // offset.
            out.setPosition(call.numbers[0]);
            out.write(call.data.data(), call.data.size());
        }
        else if (call.operation == "download")
        {
            const std::string content = readText(file);
            const uint32_t start = call.numbers[0], end = call.numbers[1];
            if (end > content.size())
                return; // "Ok" without the chunk
            // The call holds path and numbers separately, so the full target is put together
            // again, for example \"/root/tmp/Firmware.zip[0 1048576 2621563]\". The requester
            // looks for its chunk under the target it asked for.
            const std::string target = call.target + "[" + std::to_string(start) + " " + std::to_string(end) + " "
                                       + std::to_string(call.numbers[2]) + "]";
            static_cast<XDravikBinaryMessage*>(reply)->XaddBinarySegment(DravikCommand_Ok, juce::String(target),
                                                                         content.data() + start, end - start);
        }
        else if (call.operation == "fileInfo")
        {
            // Only the base path is given here; the requester finds the values under \"/size\" and
            // \"/hash\" below it.
            static_cast<XDravikStringMessage*>(reply)->XaddStringFileInfoSegment(
                DravikCommand_Ok, "/CPU/File/Info", uint32_t(file.getSize()), juce::MD5(file).toHexString());
        }
        else if (call.operation == "delete")
        {
            file.deleteFile();
        }
        reply->XsetMessageResultCode(0);
    }

private:
    juce::File root;
};
} // namespace

TEST_F(DravikRequestTest, AFileOfSeveralChunksTravelsBothWaysWithItsHash)
{
    TempFolder storage;
    FileStore store(storage.file());
    // The store is held by reference, so it has to outlive every request the device answers in
    // this test.
    control.answer = [&store](const auto& call, XDravikMessage* reply) { store.answer(call, reply); };
    startDevice();
    aimAt(XDravikService::C_controlPort);

    // 2621563 bytes: two full chunks and a last one of 524411, so both the joining and the shorter
    // end are covered.
    const std::string file = fileOf(2 * C_chunk + C_chunk / 2 + 123, 11);
    const juce::String path = "/root/tmp/Firmware.zip";
    ASSERT_TRUE(requester->XloadDeviceFile(&target, path, file.data(), uint32_t(file.size())));
    EXPECT_TRUE(readText(store.fileFor(path.toStdString())) == file);
    EXPECT_EQ(3u, control.count("upload"));

    uint32_t size = 0;
    juce::String hash;
    ASSERT_TRUE(requester->XreadDeviceFileInfo(&target, path, size, hash));
    EXPECT_EQ(uint32_t(file.size()), size);
    EXPECT_EQ(juce::MD5(file.data(), file.size()).toHexString(), hash);

    // The buffer and the download length come from the size the device reported, the way a caller
    // without the original file would do it.
    std::string back(size, '\0');
    ASSERT_TRUE(requester->XreadDeviceFile(&target, path, back.data(), size));
    EXPECT_TRUE(back == file);
    EXPECT_EQ(juce::MD5(back.data(), back.size()).toHexString(), hash);

    EXPECT_TRUE(requester->XdeleteDeviceFile(&target, path));
    EXPECT_FALSE(store.fileFor(path.toStdString()).exists());
}

TEST_F(DravikRequestTest, ChunksTheDeviceCannotTakeAreAnsweredWithAnError)
{
    TempFolder storage;
    FileStore store(storage.file());
    control.answer = [&store](const auto& call, XDravikMessage* reply) { store.answer(call, reply); };
    startDevice();

    // 300 bytes leave enough encoded data that 40 characters can be cut from the end without
    // touching the target.
    const std::string valid = binaryFrame(DravikCommand_UploadFile, "/root/tmp/x.bin[0 300 300]", fileOf(300));
    // Each frame breaks one rule and keeps the others. \"pastTotal\" brings the 11 bytes it names
    // but claims a total of 10; \"tooLarge\" stays within its total but asks for one byte more
    // than a chunk. The truncated frame gets its closing \"\\r\" back, so it still ends as a
    // frame.
    const std::vector<std::pair<const char*, std::string>> frames {
        // A chunk with fewer bytes than its target names, and one with more.
        { "short", binaryFrame(DravikCommand_UploadFile, "/root/tmp/x.bin[0 10 10]", fileOf(9)) },
        { "long", binaryFrame(DravikCommand_UploadFile, "/root/tmp/x.bin[0 10 10]", fileOf(11)) },
        // Targets out of range: empty, past the total, larger than a chunk, no brackets.
        { "empty", binaryFrame(DravikCommand_UploadFile, "/root/tmp/x.bin[5 5 10]", "") },
        { "pastTotal", binaryFrame(DravikCommand_UploadFile, "/root/tmp/x.bin[0 11 10]", fileOf(11)) },
        { "tooLarge", binaryFrame(DravikCommand_DownloadFile, "/root/tmp/x.bin[0 1048577 2000000]", "") },
        { "noRange", binaryFrame(DravikCommand_UploadFile, "/root/tmp/x.bin", fileOf(3)) },
        // Binary data cut off inside a block.
        { "truncated", valid.substr(0, valid.size() - 40) + "\r" },
    };

    // All frames go over this one connection, so a refused frame must neither close it nor leave
    // bytes behind that would spoil the next.
    TcpPeer peer(XDravikService::C_controlPort);
    ASSERT_TRUE(peer.isConnected());
    for (const auto& [name, frame] : frames)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorReply(1), request(peer, frame));
    }
    // The faulty chunks are turned away before the listener is asked, so the code that stores
    // files does not see them.
    EXPECT_EQ(0u, control.count("upload"));
    EXPECT_EQ(0u, control.count("download"));
    EXPECT_FALSE(store.fileFor("/root/tmp/x.bin").exists());

    // The service is still there and takes a sound chunk.
    EXPECT_EQ("Ok", commandOf(request(peer, valid)));
    EXPECT_TRUE(readText(store.fileFor("/root/tmp/x.bin")) == fileOf(300));
}
