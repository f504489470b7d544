// The front end's file requests: handed to the file-request unit, which dispatches them
// through this front end (so a closed front end refuses them like any other request), one at
// a time under the front end's file lock.
#include "Services/DravikNetwork.h"

#include "Services/FileRequests.h"

DravikFileRequests& DravikNetwork::xfile_requests()
{
    std::lock_guard<std::mutex> guard(file_requests_lock);
    if (!file_requests)
        file_requests = std::make_shared<DravikFileRequests>(*this, file_lock);
    return *file_requests;
}

void DravikNetwork::XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage* reply)
{
    xfile_requests().XProcessFileInfoRequest(target, targetLength, reply);
}

void DravikNetwork::XProcessFileUploadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                              uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                              XDravikMessage* reply)
{
    xfile_requests().XProcessFileUploadRequest(target, fileNameLength, data, dataLength, numbers, reply);
}

void DravikNetwork::XProcessFileDownloadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                                uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                                XDravikMessage* reply)
{
    xfile_requests().XProcessFileDownloadRequest(target, fileNameLength, data, dataLength, numbers, reply);
}

void DravikNetwork::XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage* reply)
{
    xfile_requests().XProcessFileDeleteRequest(target, targetLength, reply);
}
