/*
 * Answers a simulated device's requests from state kept in one object, so a test can look
 * afterwards at what a panel would hold. A test builds a PanelStore on its simulator and installs
 * a responder that passes each request to respond(). Bulk data is collected by the simulator
 * itself: a begin command marks how much had already arrived, and the matching end command takes
 * what came after that mark. The kept state is guarded by one mutex, while the switches for
 * misbehaviour are atomics that can be changed at any moment. The simulator is never called with
 * that mutex held.
 */
#pragma once
// An older-family panel or site master that keeps what it is given, for the simulated Pellanor
// device: the image information it is told, the mini-panel configuration and schematic it is
// sent (served back to a read), the panel files and pictures, and the site master's files with
// their hashes. It can misbehave: spoil a read-back, report sizes of its own, refuse a request,
// or forget what it is told.
#include "PellanorDeviceSim.h"

#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorCPUMessage.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dravik::test
{
/** The size a panel reports for an image it does not hold. */
constexpr uint32_t C_nothingHeld = 0xFFFFFFFFu;

/** What the panel device keeps, answered through the simulated device's responder. */
class PanelStore
{
public:
    explicit PanelStore(PellanorDeviceSim& device) : sim(device) {}

    // Returns a complete reply frame where the store has something to say, and nullopt where it
    // only records the request or does not handle the command. The refusal is tested before the
    // switch, so a refused begin, end or load command changes nothing in the store.
    std::optional<std::vector<uint8_t>> respond(const PellanorFrame& request)
    {
        // The request is const, and the message classes are given a writable pointer, so they work
        // on this copy.
        auto bytes = request.bytes;
        uint16_t offset = 0;
        const auto size = static_cast<uint32_t>(bytes.size());
        if (refusedCommand.load() == request.command)
            return sim.headerReply(request, 5);
        switch (request.command)
        {
            case PellanorCPU_NetlistInfoRequest:
            case PellanorCPU_SchematicInfoRequest:
            {
                const bool netlist = request.command == PellanorCPU_NetlistInfoRequest;
                // The mini-panel configuration travels under the netlist info commands, so config
                // answers those and schematic answers the others.
                Info info = netlist ? get(config) : get(schematic);
                // An override replaces size and hash together. Zero means no override, so a
                // reported size of 0 can only come from the kept info.
                if (netlist && reportedConfigSize.load() != 0)
                    info = { reportedConfigSize.load(), "00112233445566778899aabbccddeeff" };
                if (!netlist && reportedSchematicSize.load() != 0)
                    info = { reportedSchematicSize.load(), "00112233445566778899aabbccddeeff" };
                if (netlist)
                {
                    XPellanorCPUNetlistInfoMessage reply;
                    reply.XinitializeMessage(offset, nullptr, 0);
                    reply.XloadCommand(request.command, request.preset, request.sequence);
                    reply.XloadNetlistInfo(info.size, info.hash);
                    return sim.finish(reply, request.source, 0);
                }
                XPellanorCPUSchematicInfoMessage reply;
                reply.XinitializeMessage(offset, nullptr, 0);
                reply.XloadCommand(request.command, request.preset, request.sequence);
                reply.XloadSchematicInfo(info.size, info.hash);
                return sim.finish(reply, request.source, 0);
            }
            case PellanorCPU_LoadNetlistInfo:
            case PellanorCPU_LoadSchematicInfo:
            {
                Info info;
                if (request.command == PellanorCPU_LoadNetlistInfo)
                {
                    XPellanorCPUNetlistInfoMessage told;
                    told.XinitializeMessage(offset, bytes.data(), size);
                    told.XreadNetlistInfo(info.size, info.hash);
                }
                else
                {
                    XPellanorCPUSchematicInfoMessage told;
                    told.XinitializeMessage(offset, bytes.data(), size);
                    told.XreadSchematicInfo(info.size, info.hash);
                }
                const std::lock_guard<std::mutex> guard(lock);
                // Recorded even when keepInfo is false, so a test can still see what a forgetful
                // device was told.
                infoLoads.push_back(info);
                if (keepInfo)
                    (request.command == PellanorCPU_LoadNetlistInfo ? config : schematic) = info;
                return std::nullopt;
            }
            case PellanorCPU_ReadRTC:
            {
                XPellanorCPURTCMessage reply;
                reply.XinitializeMessage(offset, nullptr, 0);
                reply.XloadCommand(request.command, request.preset, request.sequence);
                reply.XloadRTCString((juce::Time::getCurrentTime() + juce::RelativeTime::seconds(clockOffsetSeconds.load()))
                                         .formatted("%Y-%m-%d %H:%M:%S"));
                return sim.finish(reply, request.source, 0);
            }
            case PellanorCPU_HalvatInfoRequest:
            {
                XPellanorCPUDeviceHalvatInfoMessage reply;
                reply.XinitializeMessage(offset, nullptr, 0);
                reply.XloadCommand(request.command, request.preset, request.sequence);
                const uint8_t dns[4] = { 9, 9, 9, 9 };
                reply.XloadDNSIp(dns);
                reply.XloadTimeZone(false, "UTC");
                return sim.finish(reply, request.source, 0);
            }
            // The data transfer does not touch config or schematic; the info reported for an image
            // changes through the load-info commands above. Begin and end here only delimit the
            // bytes that a later read gets back.
            case PellanorCPU_PanelMiniLoadBegin: mark(PellanorCPU_PanelMiniLoadData); return std::nullopt;
            case PellanorCPU_SchematicLoadBegin: mark(PellanorCPU_SchematicLoadData); return std::nullopt;
            case PellanorCPU_PanelMiniLoadEnd:
                serve(PellanorCPU_PanelMiniLoadData, PellanorCPU_PanelMiniReadData);
                return std::nullopt;
            case PellanorCPU_SchematicLoadEnd:
                serve(PellanorCPU_SchematicLoadData, PellanorCPU_SchematicReadData);
                return std::nullopt;
            case PellanorCPU_FileInfoRequest:
            {
                XPellanorCPUFileInfoReadMessage asked;
                asked.XinitializeMessage(offset, bytes.data(), size);
                juce::String name;
                asked.XreadFilename(name);
                // A name that is not held gives an empty string, so it is reported like an empty
                // file: size 0 and the MD5 of no bytes.
                const auto content = file(name.toStdString());
                XPellanorCPUFileInfoMessage reply;
                uint16_t replyOffset = 0;
                reply.XinitializeMessage(replyOffset, nullptr, 0);
                reply.XloadCommand(request.command, request.preset, request.sequence);
                reply.XloadFileInfo(static_cast<uint32_t>(content.size()), md5(content));
                return sim.finish(reply, request.source, 0);
            }
            case PellanorCPU_FileLoadBegin:
            {
                XPellanorCPUFileLoadBeginMessage begin;
                begin.XinitializeMessage(offset, bytes.data(), size);
                juce::String name, hash;
                uint32_t length = 0;
                begin.XreadFileInfo(name, length, hash);
                {
                    // The inner scope releases the lock before mark(), which takes it itself;
                    // std::mutex is not recursive. Only the name is kept from the announcement,
                    // and the content becomes whatever bytes arrive before the end command.
                    const std::lock_guard<std::mutex> guard(lock);
                    loadingFile = name.toStdString();
                }
                mark(PellanorCPU_FileLoadData);
                return std::nullopt;
            }
            case PellanorCPU_FileLoadEnd:
            {
                // Must come before the guard below, because sinceMark() locks the same mutex.
                const auto data = sinceMark(PellanorCPU_FileLoadData);
                const std::lock_guard<std::mutex> guard(lock);
                files[loadingFile] = std::string(data.begin(), data.end());
                arrived.push_back(loadingFile);
                return std::nullopt;
            }
            case PellanorCPU_PCConfigLoad:
            case PellanorCPU_PCImageLoad:
            {
                XPellanorCPUPCDataLoadMessage load;
                load.XinitializeMessage(offset, bytes.data(), size);
                juce::String name;
                uint8_t* data = nullptr;
                uint32_t length = 0;
                load.XgetDataSizeAndBufferFromMessage(name, data, length);
                const std::lock_guard<std::mutex> guard(lock);
                // The whole file comes in this one message, so no mark is needed. It is stored
                // under its name but not added to arrived, which lists file transfers only.
                files[name.toStdString()] = std::string(reinterpret_cast<const char*>(data), length);
                return std::nullopt;
            }
            default: return std::nullopt;
        }
    }

    struct Info
    {
        uint32_t size = C_nothingHeld;
        juce::String hash;
    };

    // Returns an empty string both for a missing file and for an empty one; has() tells them
    // apart.
    std::string file(const std::string& name)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = files.find(name);
        return found != files.end() ? found->second : std::string();
    }
    bool has(const std::string& name)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return files.count(name) != 0;
    }
    // Places a file as if the panel already held it, replacing one of the same name, without
    // listing it as arrived.
    void put(const std::string& name, const std::string& content)
    {
        const std::lock_guard<std::mutex> guard(lock);
        files[name] = content;
    }
    /** The names of the files loaded through file transfers, in the order they arrived. */
    std::vector<std::string> filesInArrivalOrder()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return arrived;
    }
    // Takes a reference to config or schematic and makes the copy while the lock is held, so the
    // size and hash belong together even if a load-info request comes in meanwhile.
    Info get(const Info& which)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return which;
    }
    /** Reports nothing stored again. */
    void forgetInfo()
    {
        // The list behind infoLoadsSeen() is left as it is.
        const std::lock_guard<std::mutex> guard(lock);
        config = {};
        schematic = {};
    }
    std::vector<Info> infoLoadsSeen()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return infoLoads;
    }
    static juce::String md5(const std::string& bytes) { return juce::MD5(bytes.data(), bytes.size()).toHexString(); }

    Info config;
    Info schematic;
    /** When false the device forgets the image information it is told. */
    std::atomic<bool> keepInfo { true };
    /** A read-back has its byte at this position changed. */
    std::atomic<int> spoilReadAt { -1 };
    /** Sizes reported instead of the kept ones (0: the kept ones). */
    std::atomic<uint32_t> reportedConfigSize { 0 };
    std::atomic<uint32_t> reportedSchematicSize { 0 };
    /** How far the device's clock is ahead. */
    std::atomic<int> clockOffsetSeconds { 0 };
    /** A request of this command is answered with result 5. */
    std::atomic<int> refusedCommand { -1 };

private:
    // Remembers how many bytes of this load command the simulator has collected so far, so that
    // earlier transfers are not counted in the next one.
    void mark(uint16_t loadData)
    {
        const auto already = sim.loaded(loadData).size();
        const std::lock_guard<std::mutex> guard(lock);
        marks[loadData] = already;
    }
    std::vector<uint8_t> sinceMark(uint16_t loadData)
    {
        auto all = sim.loaded(loadData);
        const std::lock_guard<std::mutex> guard(lock);
        // With 100 bytes at the mark and 140 now, the first 100 go and the 40 new ones remain. The
        // minimum keeps the erase in range if the simulator's record has become shorter than the
        // mark, which then gives an empty result. Without a mark the map supplies 0 and everything
        // is returned.
        all.erase(all.begin(), all.begin() + static_cast<long>(std::min(marks[loadData], all.size())));
        return all;
    }
    // Makes the bytes of the transfer just ended the answer to later reads.
    void serve(uint16_t loadData, uint16_t readData)
    {
        auto image = sinceMark(loadData);
        const int at = spoilReadAt.load();
        // A negative position or one past the end spoils nothing. The XOR mask is not zero, so the
        // chosen byte always differs: 0x00 becomes 0x5A.
        if (at >= 0 && static_cast<size_t>(at) < image.size())
            image[static_cast<size_t>(at)] ^= 0x5A;
        sim.setReadImage(readData, image);
    }

    // Held by reference, so the simulator must outlive the store.
    PellanorDeviceSim& sim;
    std::mutex lock;
    std::vector<Info> infoLoads;
    // Byte counts at the last begin, keyed by the load-data command, so configuration, schematic
    // and file transfers are measured separately.
    std::map<uint16_t, size_t> marks;
    std::map<std::string, std::string> files;
    // Set at the begin of a file transfer and used at its end. There is one slot, so file
    // transfers must not overlap.
    std::string loadingFile;
    // A file transferred twice is listed twice, while files keeps only its latest content.
    std::vector<std::string> arrived;
};

} // namespace dravik::test
