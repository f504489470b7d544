#pragma once
// The device-protocol front end's four file requests: "GetFileInfo", "UploadFile",
// "DownloadFile" and "DeleteFile". Each becomes a FileMsg for one of the four file keys,
// dispatched through the front end's dispatcher (so a closed front end refuses it like any
// other request) to the system handler, whose file-transfer command does the file work; the
// request waits for the answer and fills the reply the protocol service prepared.
//
// The front end owns one DravikFileRequests and hands its listener calls of the same names to
// it. Every request holds the front end's file lock from start to end, so file requests run one
// at a time (the transfer LED and the one asker are theirs alone); the other control-port
// requests do not wait for them.
//
// The path is taken as the request names it; a path that begins "/./" has its first two
// characters replaced by the settings' application folder. Which paths may be used at all is
// the file-transfer command's decision (the data and temporary folders only).
#include "Dispatch/Msg.h"
#include "Dispatch/MsgRequest.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <string>

class MsgDispatcher;
class XDravikMessage;

class DravikFileRequests
{
public:
    /** dispatcher: the front end's, whose acceptance decides; file_lock: the front end's
        lock of its file requests. Neither is owned; both outlive this object. */
    DravikFileRequests(MsgDispatcher& dispatcher, std::mutex& file_lock);

    /** Answers with a "/CPU/File/Info" file-information segment (size and hash). Needs a
        string reply. */
    void XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage* reply);
    /** Appends one chunk (numbers: start, end, total). A chunk whose data length is not end
        minus start is dropped without touching the reply. Needs a binary reply. */
    void XProcessFileUploadRequest(const char* target, uint32_t fileNameLength, const char* data, uint32_t dataLength,
                                   const juce::Array<uint32_t>& numbers, XDravikMessage* reply);
    /** Answers with a "/CPU/File/Download" segment carrying the chunk. Needs a binary reply. */
    void XProcessFileDownloadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                     uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                     XDravikMessage* reply);
    /** Deletes the file. Needs a string reply. */
    void XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage* reply);

    /** The path a request names, with the application folder put in place of the "/." of a
        path that begins "/./". */
    static std::string request_path(const char* target, uint32_t length);

    /** Result codes of a request the dispatcher did not queue. */
    static constexpr int32_t C_ResultNoHandler = 3;
    static constexpr int32_t C_ResultNotAccepted = 10;
    /** The LED that goes dark while a chunk moves. */
    static constexpr int C_TransferLed = 2;

private:
    struct Answer
    {
        int32_t result = 0;
        DataModelValue value;
    };

    /** Dispatches the message and, when it was queued, waits for the handler's answer as long
        as the front end waits for any answer. The dispatcher's status; DISPATCH_REFUSED when
        no answer came in that time. */
    int request(std::unique_ptr<FileMsg> msg, Answer& answer);
    static void transfer_led(bool on);

    MsgDispatcher& dispatcher;
    std::mutex& file_lock;
    MsgRequest asker;
};
