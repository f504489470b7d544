#include "Services/FileRequests.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgDispatcher.h"
#include "Services/DravikNetwork.h"
#include "Utility/Log.h"
#include "protocol/XDravikMessage.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <chrono>

namespace
{
const char* const C_InfoKey = "/CPU/File/Info";
const char* const C_UploadKey = "/CPU/File/Upload";
const char* const C_DownloadKey = "/CPU/File/Download";
const char* const C_DeleteKey = "/CPU/File/Delete";

uint32_t number_at(const juce::Array<uint32_t>& numbers, int index)
{
    // A list shorter than three numbers is not made by the service; what is missing counts 0.
    return index < numbers.size() ? numbers[index] : 0;
}
} // namespace

DravikFileRequests::DravikFileRequests(MsgDispatcher& owner_dispatcher, std::mutex& owner_file_lock)
    : dispatcher(owner_dispatcher), file_lock(owner_file_lock)
{
}

std::string DravikFileRequests::request_path(const char* target, uint32_t length)
{
    std::string path = target != nullptr ? std::string(target, length) : std::string();
    if (path.compare(0, 3, "/./") == 0)
        path = XSystemSetting::XgetInstance()->m_settingsFolder.toStdString() + path.substr(2);
    return path;
}

int DravikFileRequests::request(std::unique_ptr<FileMsg> msg, Answer& answer)
{
    // Bounded as every other request of the front end: this wait holds the file lock, and a
    // message that is never answered must not block the file requests for good.
    const std::chrono::milliseconds limit(DravikNetwork::get_reply_wait_limit());
    const MsgOutcome outcome = asker.ask(
        [&](MsgCallback callback) {
            msg->reply_cb = std::move(callback);
            return dispatcher.dispatch(std::unique_ptr<Msg>(std::move(msg)));
        },
        limit);
    if (outcome.status != DISPATCH_QUEUED)
        return outcome.status;
    if (!outcome.answered_all())
    {
        if (outcome.end == MSG_WAIT_DROPPED)
            DebugMsg::print_console("DravikFileRequests: the handler dropped the request without an answer");
        else
            DebugMsg::print_console("DravikFileRequests: no answer within ", limit.count(), " ms");
        // Answered as a request the device did not take.
        return DISPATCH_REFUSED;
    }
    answer.result = outcome.result;
    answer.value = outcome.value;
    return outcome.status;
}

void DravikFileRequests::transfer_led(bool on)
{
    if (DravikPlatformLogic* logic = sys_board_logic())
        logic->set_k10_led(C_TransferLed, on ? 1 : 0);
}

void DravikFileRequests::XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage* reply)
{
    auto* out = dynamic_cast<XDravikStringMessage*>(reply);
    if (out == nullptr)
        return;
    std::lock_guard<std::mutex> serial(file_lock);
    std::unique_ptr<FileMsg> msg(
        new FileMsg(MsgCallback(), DravikCommand_GetFileInfo, C_InfoKey, request_path(target, targetLength)));
    Answer answer;
    if (request(std::move(msg), answer) != DISPATCH_QUEUED)
    {
        out->XsetMessageResultCode(C_ResultNotAccepted);
        return;
    }
    const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(answer.value);
    uint32_t size = 0;
    std::string hash;
    if (bytes.size() >= 4)
    {
        size = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
        hash.assign(bytes.begin() + 4, bytes.end());
    }
    out->XsetMessageResultCode(answer.result);
    out->XaddStringFileInfoSegment(DravikCommand_GetFileInfo, C_InfoKey, size, juce::String(hash));
}

void DravikFileRequests::XProcessFileUploadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                                   uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                                   XDravikMessage* reply)
{
    auto* out = dynamic_cast<XDravikBinaryMessage*>(reply);
    if (out == nullptr)
        return;
    std::lock_guard<std::mutex> serial(file_lock);
    const uint32_t start = number_at(numbers, 0);
    const uint32_t end = number_at(numbers, 1);
    if (end < start || dataLength != end - start)
        return;

    transfer_led(false);
    std::unique_ptr<FileMsg> msg(
        new FileMsg(MsgCallback(), DravikCommand_UploadFile, C_UploadKey, request_path(target, fileNameLength)));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    msg->value = DataModelContainer::GetInstance()->vector_to_variant(
        C_UploadKey, bytes != nullptr ? std::vector<unsigned char>(bytes, bytes + dataLength) : std::vector<unsigned char>());
    msg->start = start;
    msg->end = end;
    msg->total = number_at(numbers, 2);
    Answer answer;
    if (request(std::move(msg), answer) != DISPATCH_QUEUED)
        out->XsetMessageResultCode(C_ResultNotAccepted);
    else
        out->XsetMessageResultCode(answer.result);
    transfer_led(true);
}

void DravikFileRequests::XProcessFileDownloadRequest(const char* target, uint32_t fileNameLength, const char*,
                                                     uint32_t, const juce::Array<uint32_t>& numbers,
                                                     XDravikMessage* reply)
{
    auto* out = dynamic_cast<XDravikBinaryMessage*>(reply);
    if (out == nullptr)
        return;
    std::lock_guard<std::mutex> serial(file_lock);
    transfer_led(false);
    std::unique_ptr<FileMsg> msg(
        new FileMsg(MsgCallback(), DravikCommand_DownloadFile, C_DownloadKey, request_path(target, fileNameLength)));
    msg->start = number_at(numbers, 0);
    msg->end = number_at(numbers, 1);
    msg->total = number_at(numbers, 2);
    const uint32_t wanted = msg->end >= msg->start ? msg->end - msg->start : 0;
    Answer answer;
    const int status = request(std::move(msg), answer);
    if (status == DISPATCH_NO_HANDLER)
        out->XsetMessageResultCode(C_ResultNoHandler);
    else if (status != DISPATCH_QUEUED)
        out->XsetMessageResultCode(C_ResultNotAccepted);
    else
    {
        const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(answer.value);
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(bytes.size(), wanted));
        out->XsetMessageResultCode(answer.result);
        out->XaddBinarySegment(DravikCommand_DownloadFile, C_DownloadKey, count > 0 ? bytes.data() : nullptr, count);
    }
    transfer_led(true);
}

void DravikFileRequests::XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage* reply)
{
    auto* out = dynamic_cast<XDravikStringMessage*>(reply);
    if (out == nullptr)
        return;
    std::lock_guard<std::mutex> serial(file_lock);
    std::unique_ptr<FileMsg> msg(
        new FileMsg(MsgCallback(), DravikCommand_DeleteFile, C_DeleteKey, request_path(target, targetLength)));
    Answer answer;
    const int status = request(std::move(msg), answer);
    if (status == DISPATCH_NO_HANDLER)
        out->XsetMessageResultCode(C_ResultNoHandler);
    else if (status != DISPATCH_QUEUED)
        out->XsetMessageResultCode(C_ResultNotAccepted);
    else
        out->XsetMessageResultCode(answer.result);
}
