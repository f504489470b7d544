// The front end's file requests on a booted board: each request goes through the dispatcher to
// the system handler thread and its file-transfer command, and the reply carries what the
// protocol service sends back.
#include "Services/FileRequests.h"

#include "Commands/FileTransferCommand.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgHandler.h"
#include "Dispatch/SysMsgHandler.h"
#include "Services/DravikNetwork.h"
#include "board/XMicroFirmware.h"
#include "protocol/XDravikMessage.h"

#include "support/BoardServicesFixture.h"
#include "support/NetlistTestBoard.h"

#include <gtest/gtest.h>

#include <juce_cryptography/juce_cryptography.h>

#include <future>
#include <map>
#include <string>
#include <thread>

namespace
{
using dravik::test::frame_of;
using dravik::test::segments_of;

// Adds nothing to its base, so the cases see the plain dispatcher's behaviour, AcceptNewMessage
// included.
class FrontEndDispatcher : public MsgDispatcher
{
};

/** A handler thread that destroys every message it takes without answering it. */
class DroppingHandler : public MsgHandler
{
public:
    DroppingHandler() : MsgHandler(orvane_linux::thread_arg{"Dropping", 0, 17, SCHED_RR, false, 16384}) {}
    // The thread has to end here and not in a base destructor: run() belongs to this class and
    // reads `stopping`, which is gone once this destructor is through.
    ~DroppingHandler() override
    {
        // Set before the wakeup, so that the loop, once woken, finds the flag and leaves instead
        // of waiting again; join() then returns.
        stopping = true;
        wakeup();
        join();
    }
    void run() override
    {
        while (!stopping)
        {
            wait(5);
            // Resetting the pointer destroys the message inside the drain, so its sender gets no
            // reply and can learn of it only through the destruction.
            drain([](std::unique_ptr<Msg>& msg) { msg.reset(); });
        }
    }

private:
    // Atomic because the destructor's thread writes it while the handler thread reads it.
    std::atomic<bool> stopping{false};
};

// Requests here run on the test's thread and come back with the reply filled in, so the system
// handler needs a running thread of its own for every case that expects a real answer.
class FileRequestsTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        // Enters the handler under the key the file messages go to. Without the start that
        // follows, messages would be taken but never answered, which is what
        // UnansweredFileRequestsTest sets up on purpose.
        MsgDispatcher::set_handler<SysMsgHandler>(HANDLER_SYS);
        SysMsgHandler::GetInstance()->start(nullptr);
    }

    void TearDown() override
    {
        // The handler thread stops before the base fixture takes down the board services its
        // commands work on.
        SysMsgHandler::GetInstance()->stop_thread();
        BoardServicesFixture::TearDown();
    }

    // The three numbers in the order the requests read them: first byte, end and size of the whole
    // file. The end is exclusive: chunk(2, 6, 10) covers the 4 bytes at offsets 2 to 5.
    static juce::Array<uint32_t> chunk(uint32_t start, uint32_t end, uint32_t total)
    {
        juce::Array<uint32_t> numbers;
        numbers.add(start);
        numbers.add(end);
        numbers.add(total);
        return numbers;
    }

    /** Writes of the transfer LED that went over the microcontroller link. */
    int ledWrites() const
    {
        const int command = dravik::micro::C_cmdLedBase + DravikFileRequests::C_TransferLed;
        int count = 0;
        // Counts only write events whose frame has at least 6 bytes, since bytes 2, 4 and 5 are
        // read. Byte 2 is the kind; bytes 4 and 5 are the command, high byte first, so 0x01 and
        // 0x2C would give 300.
        for (const auto& event : micro->busLog())
            if (event.kind == dravik::host::MicroBusEvent::write && event.written.size() >= 6 &&
                event.written[2] == dravik::micro::C_kindWrite && (event.written[4] << 8 | event.written[5]) == command)
                ++count;
        return count;
    }

    // Takes the reply through its wire frame and parses that, so a case checks what a receiver
    // would read. Looking up an absent key in the returned map with [] gives an empty string.
    std::map<std::string, std::string> segments(const XDravikMessage& reply)
    {
        return segments_of(reader, frame_of(reply));
    }

    // Hashes exactly size() bytes, zero bytes included, into hexadecimal text, the form the hash
    // segment is compared in.
    static std::string md5Of(const std::string& content)
    {
        return juce::MD5(content.data(), content.size()).toHexString().toStdString();
    }

    // Captures what the action prints; the cases here ignore the returned text and judge by reply
    // codes and files.
    std::string quiet(const std::function<void()>& action) { return console(action); }

    // The dispatcher and the lock are declared before `requests`, which works with these very
    // objects: they are built first and destroyed last. Closing this dispatcher in a case
    // therefore closes it for the requests too.
    FrontEndDispatcher dispatcher;
    std::mutex requestLock;
    DravikFileRequests requests{dispatcher, requestLock};
    XDravikStringMessage reader;
};

// One fresh reply of each class, both prepared with the same command. Information and delete
// answer into the text one, upload and download into the binary one; the other class is ignored by
// the request.
struct Replies
{
    Replies()
    {
        text.XinitializeMessage(DravikCommand_Ok);
        binary.XinitializeMessage(DravikCommand_Ok);
    }
    XDravikStringMessage text;
    XDravikBinaryMessage binary;
};
} // namespace

TEST_F(FileRequestsTest, AnUploadChunkOfTheAnnouncedLengthIsWrittenWithTheTransferLedDarkMeanwhile)
{
    Replies r;
    const std::string bytes(1024, 'q');
    // Forgets the LED writes made while the board started, so that the count below is this
    // request's alone: one write turns the LED off and one turns it back on.
    micro->clearBusLog();
    requests.XProcessFileUploadRequest("./tmp/fw.zip", 12, bytes.data(), 1024, chunk(0, 1024, 4096), &r.binary);
    EXPECT_EQ(0, r.binary.XgetMessageResultCode());
    EXPECT_EQ(bytes, readDevice("/root/tmp/fw.zip"));
    EXPECT_EQ(2, ledWrites());
    EXPECT_EQ(1, micro->led(DravikFileRequests::C_TransferLed));
}

// The chunk announces 1024 - 0 = 1024 bytes but only 1000 come. The request then stops before any
// effect: no file, no LED write, and not even an error code in the reply.
TEST_F(FileRequestsTest, AnUploadChunkOfAnotherLengthIsDroppedUntouched)
{
    Replies r;
    // Taken before the request, so that the comparison covers the whole frame and not just the
    // result code.
    const std::string prepared = frame_of(r.binary);
    const int32_t preparedCode = r.binary.XgetMessageResultCode();
    const std::string bytes(1000, 'q');
    micro->clearBusLog();
    requests.XProcessFileUploadRequest("./tmp/fw.zip", 12, bytes.data(), 1000, chunk(0, 1024, 4096), &r.binary);
    EXPECT_EQ(preparedCode, r.binary.XgetMessageResultCode());
    EXPECT_EQ(prepared, frame_of(r.binary));
    EXPECT_FALSE(deviceFile("/root/tmp/fw.zip").exists());
    EXPECT_EQ(0, ledWrites());
}

TEST_F(FileRequestsTest, InformationAnswersSizeAndHashUnderTheInfoKey)
{
    ASSERT_TRUE(writeDevice("/root/data/scheduler.conf", "<ORVANE/>"));
    Replies r;
    requests.XProcessFileInfoRequest("/root/data/scheduler.conf", 25, &r.text);
    EXPECT_EQ(0, r.text.XgetMessageResultCode());
    auto found = segments(r.text);
    EXPECT_EQ("9", found["/CPU/File/Info/size"]);
    EXPECT_EQ(md5Of("<ORVANE/>"), found["/CPU/File/Info/hash"]);
}

TEST_F(FileRequestsTest, ADownloadAnswersTheChunkUnderTheDownloadKey)
{
    ASSERT_TRUE(writeDevice("/root/tmp/orvane_log.tar.gz", "0123456789"));
    Replies r;
    // Bytes 2 up to but not including 6 of "0123456789" are "2345"; the total of 10 matches the
    // file's real size, which the command requires.
    requests.XProcessFileDownloadRequest("./tmp/orvane_log.tar.gz", 23, nullptr, 0, chunk(2, 6, 10), &r.binary);
    EXPECT_EQ(0, r.binary.XgetMessageResultCode());
    XDravikBinaryMessage binaryReader;
    EXPECT_EQ("2345", (segments_of(binaryReader, frame_of(r.binary))["/CPU/File/Download"]));
    EXPECT_EQ(1, micro->led(DravikFileRequests::C_TransferLed));
}

TEST_F(FileRequestsTest, ACommandErrorComesBackAsTheReplyCode)
{
    ASSERT_TRUE(writeDevice("/root/tmp/f", "0123456789"));
    Replies r;
    // The range 0 to 4 lies inside the file, but the announced total of 11 differs from its 10
    // bytes, and that alone makes the command fail.
    requests.XProcessFileDownloadRequest("./tmp/f", 7, nullptr, 0, chunk(0, 4, 11), &r.binary);
    EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, r.binary.XgetMessageResultCode());
}

TEST_F(FileRequestsTest, APathThatLeavesTheDataFoldersIsAnsweredWithAnErrorAndWritesNothing)
{
    ASSERT_TRUE(writeDevice("/etc/resolv.conf", "nameserver 10.0.0.1\n"));
    Replies upload;
    quiet([&] {
        // The 4 bytes match the announced length, so the request is not dropped early and the path
        // is what decides. From /root, "../etc" leads to the real /etc.
        requests.XProcessFileUploadRequest("../etc/resolv.conf", 18, "evil", 4, chunk(0, 4, 4), &upload.binary);
    });
    EXPECT_EQ(SYS_MSG_REFUSED, upload.binary.XgetMessageResultCode());
    Replies removal;
    quiet([&] { requests.XProcessFileDeleteRequest("/etc/resolv.conf", 16, &removal.text); });
    EXPECT_EQ(SYS_MSG_REFUSED, removal.text.XgetMessageResultCode());
    EXPECT_EQ("nameserver 10.0.0.1\n", readDevice("/etc/resolv.conf"));
}

// The file command answers a path it refuses with no bytes at all: the information segment then
// holds size 0 and no hash, read from nothing past the answer's end, and the code goes back.
TEST_F(FileRequestsTest, AnInformationAnswerWithoutItsFourSizeBytesGivesSizeZeroAndNoHash)
{
    // The file exists, so the size of 0 below comes from the refusal and not from a missing file.
    ASSERT_TRUE(writeDevice("/etc/resolv.conf", "nameserver 10.0.0.1\n"));
    Replies r;
    quiet([&] { requests.XProcessFileInfoRequest("../etc/resolv.conf", 18, &r.text); });
    EXPECT_EQ(SYS_MSG_REFUSED, r.text.XgetMessageResultCode());
    auto found = segments(r.text);
    EXPECT_EQ("0", found["/CPU/File/Info/size"]);
    EXPECT_EQ("", found["/CPU/File/Info/hash"]);
}

TEST_F(FileRequestsTest, ARequestWhileTheFrontEndIsClosedIsAnsweredAtOnceWithTheLedBackOn)
{
    // Closes the dispatcher while the handler stays registered and running, so all four requests
    // fail at the same step and get the same code.
    dispatcher.AcceptNewMessage(false);
    ASSERT_TRUE(writeDevice("/root/data/f", "x"));
    Replies info, upload, download, removal;
    quiet([&] {
        requests.XProcessFileInfoRequest("./data/f", 8, &info.text);
        requests.XProcessFileUploadRequest("./data/f", 8, "y", 1, chunk(0, 1, 1), &upload.binary);
        requests.XProcessFileDownloadRequest("./data/f", 8, nullptr, 0, chunk(0, 1, 1), &download.binary);
        requests.XProcessFileDeleteRequest("./data/f", 8, &removal.text);
    });
    // The casts give the list one element type, as the replies are of two different classes.
    for (const XDravikMessage* reply : {static_cast<XDravikMessage*>(&info.text), static_cast<XDravikMessage*>(&upload.binary),
                                        static_cast<XDravikMessage*>(&download.binary), static_cast<XDravikMessage*>(&removal.text)})
        EXPECT_EQ(DravikFileRequests::C_ResultNotAccepted, reply->XgetMessageResultCode());
    EXPECT_EQ("x", readDevice("/root/data/f"));
    EXPECT_EQ(1, micro->led(DravikFileRequests::C_TransferLed));
}

TEST_F(FileRequestsTest, WithoutAHandlerForTheKeysDownloadAndDeleteSayNoHandlerTheOthersNotAccepted)
{
    // Removes only the registration; the handler's thread still runs. Unlike the closed
    // dispatcher, this makes the result code depend on the kind of request.
    data->clear(HANDLER_SYS);
    Replies info, upload, download, removal;
    quiet([&] {
        requests.XProcessFileInfoRequest("./data/f", 8, &info.text);
        requests.XProcessFileUploadRequest("./data/f", 8, "y", 1, chunk(0, 1, 1), &upload.binary);
        requests.XProcessFileDownloadRequest("./data/f", 8, nullptr, 0, chunk(0, 1, 1), &download.binary);
        requests.XProcessFileDeleteRequest("./data/f", 8, &removal.text);
    });
    EXPECT_EQ(DravikFileRequests::C_ResultNotAccepted, info.text.XgetMessageResultCode());
    EXPECT_EQ(DravikFileRequests::C_ResultNotAccepted, upload.binary.XgetMessageResultCode());
    EXPECT_EQ(DravikFileRequests::C_ResultNoHandler, download.binary.XgetMessageResultCode());
    EXPECT_EQ(DravikFileRequests::C_ResultNoHandler, removal.text.XgetMessageResultCode());
}

TEST_F(FileRequestsTest, AReplyOfTheOtherClassLeavesEverythingAsItWas)
{
    // "keep" and "new!" are both 4 bytes long, so the content has to be compared: a size check
    // would miss an overwrite.
    ASSERT_TRUE(writeDevice("/root/data/f", "keep"));
    Replies r;
    const std::string preparedText = frame_of(r.text);
    const std::string preparedBinary = frame_of(r.binary);
    micro->clearBusLog();
    requests.XProcessFileDeleteRequest("./data/f", 8, &r.binary);
    requests.XProcessFileUploadRequest("./data/f", 8, "new!", 4, chunk(0, 4, 4), &r.text);
    requests.XProcessFileInfoRequest("./data/f", 8, &r.binary);
    EXPECT_EQ("keep", readDevice("/root/data/f"));
    EXPECT_EQ(preparedText, frame_of(r.text));
    EXPECT_EQ(preparedBinary, frame_of(r.binary));
    EXPECT_EQ(0, ledWrites());
}

TEST_F(FileRequestsTest, MissingChunkNumbersCountAsZero)
{
    ASSERT_TRUE(writeDevice("/root/data/f", "abcd"));
    // Built by hand because chunk() always adds all three numbers; here the total is left out.
    juce::Array<uint32_t> noSize;
    noSize.add(0);
    noSize.add(4);
    Replies r;
    requests.XProcessFileDownloadRequest("./data/f", 8, nullptr, 0, noSize, &r.binary);
    // The expected size counts as 0, which a 4-byte file does not have.
    EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, r.binary.XgetMessageResultCode());
}

TEST_F(FileRequestsTest, OnlyAPathThatBeginsWithSlashDotSlashTakesTheApplicationFolder)
{
    XSystemSetting::XgetInstance()->m_settingsFolder = "/root";
    // The leading "/." gives way to the folder: "/root" followed by "/data/x". The other forms
    // come back unchanged, and the length argument, not a terminator, ends the path.
    EXPECT_EQ("/root/data/x", DravikFileRequests::request_path("/./data/x", 9));
    EXPECT_EQ("./data/x", DravikFileRequests::request_path("./data/x", 8));
    EXPECT_EQ("/data/x", DravikFileRequests::request_path("/data/x", 7));
    // Only the bytes the service counted as the path belong to it.
    EXPECT_EQ("./data/x", DravikFileRequests::request_path("./data/x[0][4][4]", 8));

    Replies r;
    requests.XProcessFileUploadRequest("/./data/x", 9, "abc", 3, chunk(0, 3, 3), &r.binary);
    EXPECT_EQ(0, r.binary.XgetMessageResultCode());
    EXPECT_EQ("abc", readDevice("/root/data/x"));
}

namespace
{
/** The system handler takes file messages but its thread does not run: nothing is answered. */
class UnansweredFileRequestsTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        MsgDispatcher::set_handler<SysMsgHandler>(HANDLER_SYS);
        // A short limit, since every request here waits until it runs out.
        DravikNetwork::set_reply_wait_limit(300);
    }
    void TearDown() override
    {
        // The limit is static and outlives the fixture, so it is put back for the cases that
        // follow.
        DravikNetwork::set_reply_wait_limit(DravikNetwork::C_DefaultReplyWaitLimitMs);
        BoardServicesFixture::TearDown();
    }

    FrontEndDispatcher dispatcher;
    std::mutex requestLock;
    DravikFileRequests requests{dispatcher, requestLock};
};
} // namespace

TEST_F(UnansweredFileRequestsTest, AFileRequestWithoutAnswerGivesUpAndFreesTheControlPort)
{
    // The range 0 to 4 fits the 4 bytes of "abcd", so the upload gets past its length check and
    // really waits for an answer.
    const juce::Array<uint32_t> whole = [] {
        juce::Array<uint32_t> numbers;
        numbers.add(0);
        numbers.add(4);
        numbers.add(4);
        return numbers;
    }();
    const std::vector<std::pair<const char*, std::function<int32_t()>>> kinds = {
        {"info", [&] { Replies r; requests.XProcessFileInfoRequest("./data/f", 8, &r.text); return r.text.XgetMessageResultCode(); }},
        {"upload", [&] { Replies r; requests.XProcessFileUploadRequest("./data/f", 8, "abcd", 4, whole, &r.binary); return r.binary.XgetMessageResultCode(); }},
        {"download", [&] { Replies r; requests.XProcessFileDownloadRequest("./data/f", 8, nullptr, 0, whole, &r.binary); return r.binary.XgetMessageResultCode(); }},
        {"delete", [&] { Replies r; requests.XProcessFileDeleteRequest("./data/f", 8, &r.text); return r.text.XgetMessageResultCode(); }},
    };
    // The kinds share one `requests` object and its lock, so each also runs after the previous one
    // has given up.
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.first);
        // On a thread of its own, so that a wait without end fails the case instead of hanging it.
        auto result = std::make_shared<std::promise<int32_t>>();
        // The promise is shared with the detached thread, so it lives until the last of the two is
        // done with it.
        std::future<int32_t> done = result->get_future();
        std::thread([run = kind.second, result] { result->set_value(run()); }).detach();
        ASSERT_EQ(std::future_status::ready, done.wait_for(dravik::test::scaled(std::chrono::seconds(10))));
        EXPECT_EQ(DravikFileRequests::C_ResultNotAccepted, done.get());
        // The control port's next request is not held up.
        EXPECT_TRUE(requestLock.try_lock());
        requestLock.unlock();
    }
}

// A file message that its handler destroys can never be answered: the request is answered as
// not taken at once, not after the front end's whole wait limit.
TEST_F(FileRequestsTest, AFileMessageTheHandlerDropsIsAnsweredAtOnce)
{
    // Static so that the source lambda below can reach the local handler without capturing
    // anything.
    static DroppingHandler* dropping = nullptr;
    DroppingHandler handler;
    dropping = &handler;
    handler.start(nullptr);
    MsgDispatcher::set_handler_source(HANDLER_SYS, [] { return static_cast<MsgHandler*>(dropping); });
    // Ten minutes, far beyond the 60 seconds waited below: an answer in time can only come from
    // the message's destruction, not from the limit.
    DravikNetwork::set_reply_wait_limit(600000);
    ASSERT_TRUE(writeDevice("/root/data/f", "x"));

    Replies info;
    auto done = std::async(std::launch::async, [&] { quiet([&] { requests.XProcessFileInfoRequest("./data/f", 8, &info.text); }); });
    const bool answered = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Put back before the assertion, which leaves the test when it fails.
    DravikNetwork::set_reply_wait_limit(DravikNetwork::C_DefaultReplyWaitLimitMs);
    ASSERT_TRUE(answered) << "the request waited for an answer that cannot come";
    EXPECT_EQ(DravikFileRequests::C_ResultNotAccepted, info.text.XgetMessageResultCode());
    // The source set above points at a handler local to this test, so the key goes back to the
    // system handler before that one is destroyed.
    MsgDispatcher::set_handler<SysMsgHandler>(HANDLER_SYS);
}
