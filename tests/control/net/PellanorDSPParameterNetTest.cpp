// Own-family parameter proxies of a Pellanor device (DSP type 0) against the simulated device
// on loopback: paced writes and reads through the Pellanor service, a device whose DSP
// broadcasts are wanted while it has parameter proxies, and the DSP device proxy reading the
// values of the parameters in use (also at once when the device recalls a preset), checking
// the device and deploying a design into it.
#include "PellanorDSPPeer.h"
#include "PellanorProxyNetTestSupport.h"
#include "PellanorValueBufferSupport.h"

#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "pellanor/XPellanorDSPMessage.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XPellanorDSPDeviceProxy.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace dravik::test;

namespace
{
class PellanorParameterProxy : public PellanorProxyNetTest
{
protected:
    void SetUp() override
    {
        PellanorProxyNetTest::SetUp();
        parameters = XDSPProxyManager::XgetInstance();
        parameters->XstartService();
    }
    void TearDown() override
    {
        // As the engine stops: the device proxies go before the parameter proxies, since a DSP
        // device proxy lets go of the parameters it holds as it goes.
        manager->XstopService();
        XPellanorDeviceProxyManager::XclearInstance();
        manager = nullptr;
        parameters->XstopService();
        XDSPProxyManager::XclearInstance();
        PellanorProxyNetTest::TearDown();
    }

    XDSPOrvaneParameterID keyOf(unsigned short permID)
    {
        XDSPOrvaneParameterID key;
        key.XsetDSPDeviceType(OrvaneDSPType_Pellanor);
        key.XsetModuleDefinitionName("GAIN");
        key.XsetDevicePhysicalID(deviceID());
        key.XsetModulePermID(permID);
        key.XsetDSPModType(0);
        key.XsetDSPChannelID(1);
        key.XsetDSPAuxID(0);
        key.XsetDSPParamID(2);
        key.XregenerateProxyKey();
        return key;
    }

    static bool settled(XDSPProxy* proxy)
    {
        return proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count()));
    }

    /** Deploys a netlist and a schematic that the device tells it holds already, with no
        presets and no third-party names: nothing is transferred, the device is named and set
        up (unless it refuses the preset mask). The deployment's result. */
    bool deployWhatTheDeviceHolds(XPellanorDSPDeviceProxy& device, bool maskRefused = false)
    {
        auto* netlist = new XDSPPellanorNetlist();
        netlist->XinitializeNetlistHeader(deviceID(), 1);
        auto* schematic = new XDSPOrvaneSchematic();
        auto* bytes = schematic->XcreateSchematicBuffer(4);
        std::memcpy(bytes, "<S/>", 4);
        juce::var netlistArgument(netlist), schematicArgument(schematic);
        juce::var presets(new XDSPPellanorPreset()), config(new XDSPPellanor3rdPartyControlConfig());
        const juce::String netlistHash = netlist->XgenerateHash(), schematicHash = schematic->XgenerateHash();
        sim->setResponder([&](const PellanorFrame& frame) -> std::optional<std::vector<uint8_t>> {
            if (frame.command == PellanorCPU_NetlistInfoRequest)
                return replyOf<XPellanorCPUNetlistInfoMessage>(*sim, frame, [&](auto& m) { m.XloadNetlistInfo(4096, netlistHash); });
            if (frame.command == PellanorCPU_SchematicInfoRequest)
                return replyOf<XPellanorCPUSchematicInfoMessage>(*sim, frame, [&](auto& m) { m.XloadSchematicInfo(4, schematicHash); });
            if (frame.command == PellanorCPU_LoadPresetEnableMask && maskRefused)
                return sim->headerReply(frame, 5);
            return std::nullopt;
        });
        sim->clearRecords();
        const bool deployed = device.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadNetlistPresetSchematic,
                                                           netlistArgument, schematicArgument, presets, config, juce::var("Foyer"));
        sim->setResponder({});
        return deployed;
    }

    /** The device recalls a preset and says so; the read the recall asks for is held at the
        device's request that isTheRead picks, until reply is let go. The count of recalls heard
        before. */
    size_t recallHeldAt(Gate& reply, bool (*isTheRead)(const PellanorFrame&))
    {
        sim->setResponder([&reply, isTheRead](const PellanorFrame& frame) -> std::optional<std::vector<uint8_t>> {
            if (isTheRead(frame))
                reply.wait();
            return std::nullopt;
        });
        const size_t told = heardCount("recalled ");
        EXPECT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::cpuFrame(PellanorCPU_PresetRecalledNotice, mac())));
        return told;
    }

    /** Sets the device's proxy offline, so that it may be removed, once its came-online work
        has ended; returns once its went-offline work has ended too. */
    void setOfflineWhenSettled(XDeviceProxy& device)
    {
        EXPECT_TRUE(device.XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
        manager->XsetDeviceProxyOffline(deviceID());
        EXPECT_TRUE(device.XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    }

    XDSPProxyManager* parameters = nullptr;
};

TEST_F(PellanorParameterProxy, AWriteReachesTheDeviceAndAReadBringsItsValue)
{
    ASSERT_NE(onlineProxy(), nullptr);
    auto key = keyOf(7);
    XDSPProxy* proxy = parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &key);
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    EXPECT_TRUE(service->XisInterestedDSPBroadcastDeviceID(deviceID()));

    juce::var value(33);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(settled(proxy));
    // The device answers a read with what it holds.
    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(33));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());

    sim->setDSPValue(7, -40);
    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(-40));
    proxy->XremoveReference();
}

TEST_F(PellanorParameterProxy, WithoutTheDevicesProxyNothingIsSentAndTheWriteIsDropped)
{
    auto key = keyOf(8);
    XDSPProxy* proxy = parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &key);
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    juce::var value(5);
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(proxy->XupdateNetwork(value, false));
        ASSERT_TRUE(settled(proxy));
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message, "XDSPOrvaneProxy->xDSPWrite: Null device ID object or Null parameter ID.");
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    EXPECT_TRUE(proxy->XgetProxyDSPValue().isVoid());
    for (const auto& request : sim->requests())
        EXPECT_NE(request.payloadType, PellanorPayloadType_DSP);
    proxy->XremoveReference();
}

size_t multiReads(PellanorDeviceSim& sim)
{
    size_t count = 0;
    for (const auto& request : sim.requests())
        if (request.payloadType == PellanorPayloadType_MultiDSP)
            ++count;
    return count;
}

TEST_F(PellanorParameterProxy, ThePartialReadAsksForTheParametersInUseAndTheirValuesReachTheProxies)
{
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    auto used = keyOf(7), loose = keyOf(9);
    XDSPProxy* proxy = parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &used);
    proxy->XaddReference();
    parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &loose);
    sim->setDSPValue(7, 21);
    sim->setDSPValue(9, 5);
    // The came-online work may read too; only the read asked for here is counted.
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    const size_t before = multiReads(*sim);

    ASSERT_TRUE(device->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadAllDSPValues));
    EXPECT_EQ(multiReads(*sim), before + 1);
    EXPECT_TRUE(eventually([&] { return proxy->XgetProxyDSPValue() == juce::var(21); }))
        << proxy->XgetProxyDSPValue().toString();
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    // Only the parameter in use was asked for.
    auto* unused = parameters->XgetExistingDSPProxyObject(static_cast<long long>(deviceID()), &loose);
    ASSERT_NE(unused, nullptr);
    EXPECT_TRUE(unused->XgetProxyDSPValue().isVoid());
    proxy->XremoveReference();
}

TEST_F(PellanorParameterProxy, AReadStartedWhileOneRunsEndsAtOnceWithoutAskingTheDevice)
{
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    // The came-online work reads the device as well: it must have ended, or its read would be
    // the one the gate holds and the counts below would race with it.
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    const size_t before = multiReads(*sim);
    auto used = keyOf(7);
    XDSPProxy* proxy = parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &used);
    proxy->XaddReference();

    Gate reply;
    sim->setResponder([&](const PellanorFrame& frame) -> std::optional<std::vector<uint8_t>> {
        if (frame.payloadType == PellanorPayloadType_MultiDSP)
            reply.wait();
        return std::nullopt;
    });
    std::thread first([&] { EXPECT_TRUE(device->XupdateAllDSPValueFromNetwork()); });
    ASSERT_TRUE(reply.someoneWaits());
    EXPECT_TRUE(device->XupdateAllDSPValueFromNetwork());
    reply.release();
    first.join();
    EXPECT_EQ(multiReads(*sim), before + 1);

    // Once it has ended, the next read runs.
    ASSERT_TRUE(device->XupdateAllDSPValueFromNetwork());
    EXPECT_EQ(multiReads(*sim), before + 2);
    sim->setResponder({});
    proxy->XremoveReference();
}

/** A parameter by the fields its record in a multi-read request carries. */
std::string recordOf(const XDSPOrvaneParameterID& parameter)
{
    std::ostringstream text;
    text << parameter.XgetModuleDefinitionName().toStdString() << '/' << parameter.XgetModulePermID() << '/'
         << int(parameter.XgetDSPModType()) << '/' << int(parameter.XgetDSPChannelID()) << '/'
         << int(parameter.XgetDSPAuxID()) << '/' << int(parameter.XgetDSPParamID());
    return text.str();
}

/** The parameters a multi-read request asks for, in its order. */
std::vector<XDSPOrvaneParameterID> askedFor(const PellanorFrame& request)
{
    std::vector<XDSPOrvaneParameterID> asked;
    const auto payload = request.payload();
    if (payload.size() < 2)
        return asked;
    const size_t count = (size_t(payload[0]) << 8) | payload[1];
    const size_t size = XPellanorDSPReadPayload::C_recordSize;
    for (size_t k = 0; k < count && 2 + (k + 1) * size <= payload.size(); ++k)
    {
        XDSPOrvaneParameterID parameter;
        XPellanorDSPReadPayload::XreadRecord(payload.data() + 2 + k * size, parameter, false);
        asked.push_back(parameter);
    }
    return asked;
}

// The partial read asks for the parameters in use in batches, a round trip each. A holder may
// let go of the parameters of a later batch while an earlier one waits for the device, and the
// clean-up on the next tick deletes their proxies and the keys they own. The later batch still
// asks for what the read began with: neither for freed keys nor for parameters taken meanwhile.
TEST_F(PellanorParameterProxy, ALaterBatchOfThePartialReadAsksForWhatTheReadBeganWithThoughItsProxiesWentMeanwhile)
{
    const auto id = static_cast<long long>(deviceID());
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    // More parameters in use than one request holds.
    constexpr int C_batch = XPellanorService::C_multiReadBatchSize;
    constexpr int C_inUse = C_batch + 20;
    std::map<unsigned short, XDSPProxy*> inUse;
    for (unsigned short permID = 100; permID < 100 + C_inUse; ++permID)
    {
        auto key = keyOf(permID);
        XDSPProxy* proxy = parameters->XgetDSPProxyObject(id, &key);
        ASSERT_NE(proxy, nullptr);
        proxy->XaddReference();
        inUse[permID] = proxy;
    }

    std::mutex batchLock;
    std::vector<std::vector<XDSPOrvaneParameterID>> batches;
    Gate firstAnswer;
    sim->setResponder([&](const PellanorFrame& frame) -> std::optional<std::vector<uint8_t>> {
        if (frame.payloadType != PellanorPayloadType_MultiDSP)
            return std::nullopt;
        bool first = false;
        {
            const std::lock_guard<std::mutex> guard(batchLock);
            batches.push_back(askedFor(frame));
            first = batches.size() == 1;
        }
        if (first)
            firstAnswer.wait();
        return std::nullopt;
    });
    std::thread read([&] { EXPECT_TRUE(device->XupdateAllDSPValueFromNetwork()); });
    const bool held = firstAnswer.someoneWaits();
    EXPECT_TRUE(held) << "the first batch did not reach the device";

    std::vector<unsigned short> later;
    std::vector<XDSPProxy*> takenMeanwhile;
    if (held)
    {
        std::vector<XDSPOrvaneParameterID> first;
        {
            const std::lock_guard<std::mutex> guard(batchLock);
            first = batches.front();
        }
        for (const auto& [permID, proxy] : inUse)
            if (std::none_of(first.begin(), first.end(),
                             [permID = permID](const auto& asked) { return asked.XgetModulePermID() == permID; }))
                later.push_back(permID);
        EXPECT_EQ(later.size(), size_t(C_inUse - C_batch));
        for (const auto permID : later)
        {
            inUse[permID]->XremoveReference();
            inUse.erase(permID);
        }
        const auto deleted = [&] {
            for (const auto permID : later)
                if (auto key = keyOf(permID); parameters->XgetExistingDSPProxyObject(id, &key) != nullptr)
                    return false;
            return true;
        };
        // A proxy just handed out outlasts one clean-up; the next one deletes it.
        for (int ticks = 0; ticks < 3 && !deleted(); ++ticks)
            tick();
        EXPECT_TRUE(deleted()) << "the clean-up kept the proxies let go";
        // Other parameters are taken meanwhile; their keys may take the memory of those
        // deleted.
        for (unsigned short permID = 300; permID < 300 + later.size(); ++permID)
        {
            auto key = keyOf(permID);
            XDSPProxy* proxy = parameters->XgetDSPProxyObject(id, &key);
            EXPECT_NE(proxy, nullptr);
            if (proxy == nullptr)
                continue;
            proxy->XaddReference();
            takenMeanwhile.push_back(proxy);
        }
    }
    firstAnswer.release();
    read.join();
    sim->setResponder({});

    std::vector<std::vector<XDSPOrvaneParameterID>> asked;
    {
        const std::lock_guard<std::mutex> guard(batchLock);
        asked = batches;
    }
    ASSERT_EQ(asked.size(), 2u) << "one request per batch";
    EXPECT_EQ(asked[0].size(), size_t(C_batch));
    std::vector<std::string> secondBatch, begunWith;
    for (const auto& parameter : asked[1])
        secondBatch.push_back(recordOf(parameter));
    for (const auto permID : later)
        begunWith.push_back(recordOf(keyOf(permID)));
    std::sort(secondBatch.begin(), secondBatch.end());
    std::sort(begunWith.begin(), begunWith.end());
    EXPECT_EQ(secondBatch, begunWith);

    for (const auto& [permID, proxy] : inUse)
        proxy->XremoveReference();
    for (auto* proxy : takenMeanwhile)
        proxy->XremoveReference();
}

TEST_F(PellanorParameterProxy, ADeviceWithoutNetlistAndSchematicIsNotReadyAndKeepsItsPresets)
{
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    sim->setResponder([&](const PellanorFrame& frame) -> std::optional<std::vector<uint8_t>> {
        if (frame.command == PellanorCPU_NetlistInfoRequest)
            return replyOf<XPellanorCPUNetlistInfoMessage>(*sim, frame, [](auto& m) { m.XloadNetlistInfo(0xFFFFFFFFu, "0"); });
        return std::nullopt;
    });
    std::vector<LoggedLine> lines;
    XLogger::C_CurrentLogLevel = XLOG_INFO;
    lines = capturedLog([&] { EXPECT_FALSE(device->xcheckDSPDeviceOnlineAction(false, true, true)); });
    EXPECT_TRUE(containsMessage(lines, "XPellanorDSPDeviceProxy->xcheckDSPDeviceOnlineAction: Empty Netlist and Schematic"));
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
    for (const auto& request : sim->requests())
        EXPECT_NE(request.command, PellanorCPU_PresetInfoRequest);
    sim->setResponder({});
}

TEST_F(PellanorParameterProxy, ASchematicSizeBeyondTheLimitIsRefusedBeforeAnythingIsRead)
{
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    sim->setResponder([&](const PellanorFrame& frame) -> std::optional<std::vector<uint8_t>> {
        if (frame.command == PellanorCPU_SchematicInfoRequest)
            return replyOf<XPellanorCPUSchematicInfoMessage>(*sim, frame, [](auto& m) {
                m.XloadSchematicInfo(XPellanorDSPDeviceProxy::C_maxSchematicSize + 1, "abc");
            });
        if (frame.command == PellanorCPU_NetlistInfoRequest)
            return replyOf<XPellanorCPUNetlistInfoMessage>(*sim, frame, [](auto& m) { m.XloadNetlistInfo(4096, ""); });
        return std::nullopt;
    });
    const auto lines = capturedLog([&] { EXPECT_FALSE(device->xcheckDSPDeviceOnlineAction(false, false, false)); });
    EXPECT_TRUE(containsMessage(lines, "XPellanorDSPDeviceProxy->xcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!"));
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_2);
    for (const auto& request : sim->requests())
        EXPECT_NE(request.command, PellanorCPU_SchematicReadBegin);
    sim->setResponder({});
}

bool sent(PellanorDeviceSim& sim, uint16_t command)
{
    for (const auto& request : sim.requests())
        if (request.command == command)
            return true;
    return false;
}

TEST_F(PellanorParameterProxy, ADeploymentWithArgumentsOfAnotherKindSendsNothing)
{
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    sim->clearRecords();
    juce::var netlist(new XDSPPellanorNetlist());
    juce::var schematic(new XDSPOrvaneSchematic());
    juce::var config(new XDSPPellanor3rdPartyControlConfig());
    // A schematic where the presets belong.
    EXPECT_FALSE(device->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadNetlistPresetSchematic, netlist,
                                               schematic, schematic, config, juce::var("Foyer")));
    EXPECT_EQ(sim->requestCount(), 0u);
}

/** A DSP proxy of the simulated device on which the case begins and ends a load of another
    worker's, as a firmware upload does around its transfers. */
class XLoadingPellanorDSPProxy : public XPellanorDSPDeviceProxy
{
public:
    using XPellanorDSPDeviceProxy::XPellanorDSPDeviceProxy;
    std::uint64_t beginLoad(int steps) { return xbeginLoad(steps); }
    bool endLoad(std::uint64_t load) { return xendLoad(load, true); }
};

/** A design the device does not hold yet, sent whole (forced): the netlist, the schematic and
    nothing else. */
bool forceDeployment(XPellanorDSPDeviceProxy& device, uint64_t id)
{
    auto* netlist = new XDSPPellanorNetlist();
    netlist->XinitializeNetlistHeader(id, 1);
    auto* schematic = new XDSPOrvaneSchematic();
    std::memcpy(schematic->XcreateSchematicBuffer(4), "<S/>", 4);
    juce::var netlistArgument(netlist), schematicArgument(schematic);
    juce::var presets(new XDSPPellanorPreset()), config(new XDSPPellanor3rdPartyControlConfig());
    return device.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ForceLoadNetlistPresetSchematic,
                                        netlistArgument, schematicArgument, presets, config, juce::var("Foyer"));
}

TEST_F(PellanorParameterProxy, ADeploymentOfWhatTheDeviceHoldsTransfersNothingAndStillNamesAndRunsIt)
{
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(deployWhatTheDeviceHolds(*device));
    for (const uint16_t load : { PellanorCPU_NetlistLoadBegin, PellanorCPU_SchematicLoadBegin, PellanorCPU_PresetLoadBegin,
                                 PellanorCPU_RunNetlist })
        EXPECT_FALSE(sent(*sim, load)) << load;
    for (const uint16_t asked : { PellanorCPU_LoadPresetEnableMask, PellanorCPU_SetDeviceName, PellanorCPU_SetConsoleApplication })
        EXPECT_TRUE(sent(*sim, asked)) << asked;
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    EXPECT_FALSE(device->XisDeviceLoadingInProgress());
}

TEST_F(PellanorParameterProxy, ADeploymentThatSendsNothingEndsTheLoadAFailedDeploymentLeftStanding)
{
    // The values read back are only those in use (none here): the read ends no load.
    ASSERT_EQ(XPellanorDSPDeviceProxy::C_proxyBehaviour.load(), OrvaneDSPDeviceProxyBehaviour_PartialRead);
    auto peer = std::make_shared<PellanorDSPPeer>(*sim);
    sim->setResponder([peer](const PellanorFrame& request) { return peer->respond(request); });
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));

    // The design goes over and is verified; the device then refuses its name: the load stays.
    sim->setResponder([this, peer](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
        if (request.command == PellanorCPU_SetDeviceName)
            return sim->headerReply(request, 5);
        return peer->respond(request);
    });
    const auto lines = capturedLog([&] { EXPECT_FALSE(forceDeployment(*device, deviceID())); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XPellanorDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: error setting device name!")));
    EXPECT_TRUE(sent(*sim, PellanorCPU_NetlistLoadBegin));
    EXPECT_TRUE(device->XisDeviceLoadingInProgress()) << "the failure after the transfers ended the load";

    // The same design again: the device holds it, nothing is sent, and the load ends.
    EXPECT_TRUE(deployWhatTheDeviceHolds(*device));
    EXPECT_FALSE(device->XisDeviceLoadingInProgress()) << "the finished deployment leaves the device looking busy";
}

// Loads of one proxy run on workers of their own, beside each other: a deployment that sends
// nothing, while a firmware upload of the same proxy still transfers, ends the upload's load in
// none of its ways out (its end, its last read, its failure): the proxy still tells it loads,
// and the upload's own end is the one that ends it.
TEST_F(PellanorParameterProxy, ADeploymentThatSendsNothingLeavesALoadOfAnotherWorkerRunning)
{
    struct Case
    {
        const char* name;
        OrvaneDSPDeviceProxyBehaviour behaviour;
        bool maskRefused;
    };
    const Case cases[] = {
        { "the deployment's end", OrvaneDSPDeviceProxyBehaviour_PartialRead, false },
        { "the deployment's last read", OrvaneDSPDeviceProxyBehaviour_FullRead, false },
        { "the deployment's failure", OrvaneDSPDeviceProxyBehaviour_PartialRead, true },
    };
    const auto behaviour = XPellanorDSPDeviceProxy::C_proxyBehaviour.load();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XPellanorDSPDeviceProxy::C_proxyBehaviour = c.behaviour;
        auto* record = new XPellanorDeviceID();
        sim->describe(*record);
        XLoadingPellanorDSPProxy device(record);
        device.XobjectInitialize();
        const std::uint64_t upload = device.beginLoad(2);

        // Whether the deployment itself succeeds is not the point (under the full read the
        // proxy's netlist, of no modules, takes no values): the load is.
        capturedLog([&] { deployWhatTheDeviceHolds(device, c.maskRefused); });
        EXPECT_TRUE(sent(*sim, PellanorCPU_LoadPresetEnableMask));
        EXPECT_TRUE(device.XisDeviceLoadingInProgress()) << "the deployment ended the upload's load";
        EXPECT_TRUE(device.endLoad(upload)) << "the upload's own end was refused";
        EXPECT_FALSE(device.XisDeviceLoadingInProgress());
    }
    XPellanorDSPDeviceProxy::C_proxyBehaviour = behaviour;
}

// A deployment whose transfer fails part way ends its load by its number: the loading flag goes,
// and so does the share of the transfer it showed, which no last report of the transfer clears.
TEST_F(PellanorParameterProxy, ADeploymentWhoseTransferFailsPartWayEndsItsLoadAndTheProgressItShowed)
{
    auto peer = std::make_shared<PellanorDSPPeer>(*sim);
    sim->setResponder([peer](const PellanorFrame& request) { return peer->respond(request); });
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));

    // The netlist goes over whole (its share shown); the schematic's transfer is refused.
    std::atomic<bool> shownBeforeTheFailure { false };
    sim->setResponder([this, peer, device, &shownBeforeTheFailure](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
        if (request.command != PellanorCPU_SchematicLoadBegin)
            return peer->respond(request);
        shownBeforeTheFailure = device->XgetDeviceIDObj()->XisDeviceActionInProgress();
        return sim->headerReply(request, 5);
    });
    const auto lines = capturedLog([&] { EXPECT_FALSE(forceDeployment(*device, deviceID())); });
    sim->setResponder({});
    EXPECT_THAT(lines, testing::Contains(errorLine(
                           "XPellanorDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: error updating device Netlist/Schematic!")));
    EXPECT_TRUE(shownBeforeTheFailure.load()) << "the netlist's transfer showed no progress";
    EXPECT_FALSE(device->XisDeviceLoadingInProgress());
    EXPECT_FALSE(device->XgetDeviceIDObj()->XisDeviceActionInProgress()) << "the failed transfer's share is still shown";
}

TEST_F(PellanorParameterProxy, ARecalledPresetIsReadBackIntoTheParametersInUseAtOnce)
{
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    auto used = keyOf(7);
    XDSPProxy* proxy = parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &used);
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    sim->setDSPValue(7, 12);
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    const size_t before = multiReads(*sim);

    // The preset changed the value on the device; it says so.
    sim->setDSPValue(7, 44);
    const size_t told = heardCount("recalled ");
    ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::cpuFrame(PellanorCPU_PresetRecalledNotice, mac())));
    ASSERT_TRUE(eventually([&] { return heardCount("recalled ") > told; }));
    EXPECT_TRUE(eventually([&] { return multiReads(*sim) == before + 1; }));
    EXPECT_TRUE(eventually([&] { return proxy->XgetProxyDSPValue() == juce::var(44); }))
        << proxy->XgetProxyDSPValue().toString();
    proxy->XremoveReference();
}

TEST_F(PellanorParameterProxy, UnderTheFullReadARecalledPresetBringsTheWholeValueBufferToTheDevicesParameters)
{
    const auto id = static_cast<long long>(deviceID());
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    pellanorNetlistWith(*device, deviceID(), { 7, 8 });
    XPellanorDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_FullRead;
    // A third value: the netlist's table ends after two entries.
    sim->setReadImage(PellanorCPU_PresetReadData, pellanorValueBuffer({ 31, -12, 99 }));

    const size_t told = heardCount("recalled ");
    ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::cpuFrame(PellanorCPU_PresetRecalledNotice, mac())));
    ASSERT_TRUE(eventually([&] { return heardCount("recalled ") > told; }));
    bool askedForTheValues = false;
    for (const auto& request : sim->requests())
        askedForTheValues = askedForTheValues
                            || (request.command == PellanorCPU_PresetReadBegin && request.preset == XPellanorService::C_currentValuePreset);
    EXPECT_TRUE(askedForTheValues);

    // The netlist names no module definitions: the keys it makes have none.
    const auto keyFromTheNetlist = [this](unsigned short permID) {
        auto key = keyOf(permID);
        key.XsetModuleDefinitionName(juce::String());
        key.XregenerateProxyKey();
        return key;
    };
    auto first = keyFromTheNetlist(7), second = keyFromTheNetlist(8), third = keyFromTheNetlist(9);
    XDSPProxy* a = parameters->XgetExistingDSPProxyObject(id, &first);
    XDSPProxy* b = parameters->XgetExistingDSPProxyObject(id, &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->XgetProxyDSPValue(), juce::var(31));
    EXPECT_EQ(b->XgetProxyDSPValue(), juce::var(-12));
    EXPECT_EQ(parameters->XgetExistingDSPProxyObject(id, &third), nullptr);
    // The device's proxy holds the parameters it made, and the read's progress is over.
    EXPECT_EQ(device->XgetNumberOfReferencedDSPProxies(), 2);
    EXPECT_FALSE(device->XisDeviceLoadingInProgress());
}

/** A behaviour of the DSP proxies and the request of its read that the device holds back. */
struct RecallRead
{
    const char* name;
    OrvaneDSPDeviceProxyBehaviour behaviour;
    bool (*isTheRead)(const PellanorFrame& frame);
};

void PrintTo(const RecallRead& row, std::ostream* out)
{
    *out << row.name;
}

// The behaviour is the manager's again in the next case: its start sets it.
class PellanorRecallRead : public PellanorParameterProxy, public testing::WithParamInterface<RecallRead>
{
};

// The read a recall asks for runs at once on the service's thread and waits for the device's
// answers. While it waits, nothing holds the device's proxy: a removal of the proxy meanwhile
// (here of the offline proxy, as the saved device list removes it) ends before the device has
// answered, and the read ends on its own when the answer comes.
TEST_P(PellanorRecallRead, HoldsNoUseOfTheProxyAndARemovalMeanwhileEndsBeforeTheDeviceAnswers)
{
    const auto id = static_cast<long long>(deviceID());
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    auto used = keyOf(7);
    XDSPProxy* parameter = parameters->XgetDSPProxyObject(id, &used);
    ASSERT_NE(parameter, nullptr);
    parameter->XaddReference();
    setOfflineWhenSettled(*device);
    XPellanorDSPDeviceProxy::C_proxyBehaviour = GetParam().behaviour;

    Gate reply;
    const size_t told = recallHeldAt(reply, GetParam().isTheRead);
    const bool asked = reply.someoneWaits();
    EXPECT_TRUE(asked) << "the recall's read did not reach the device";
    const int usesDuringTheRead = asked ? device->XgetRunningCommandCount() : -1;

    std::atomic<bool> removed { false };
    std::thread removal([&] {
        EXPECT_TRUE(manager->XremoveOfflineProxy(deviceID()));
        removed = true;
    });
    const bool removedDuringTheRead = asked && eventually([&] { return removed.load(); });
    // The listener after the manager hears of the recall once the manager's handler returned.
    const bool readStillWaiting = heardCount("recalled ") == told;
    reply.release();
    removal.join();
    EXPECT_TRUE(eventually([&] { return heardCount("recalled ") > told; })) << "the read did not end";
    sim->setResponder({});

    EXPECT_EQ(usesDuringTheRead, 0) << "the proxy was held across the read's round trips";
    EXPECT_TRUE(removedDuringTheRead) << "the removal waited for the device's answer";
    EXPECT_TRUE(readStillWaiting) << "the read had ended before the removal did";
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(id), nullptr);
    parameter->XremoveReference();
}

INSTANTIATE_TEST_SUITE_P(
    Behaviours, PellanorRecallRead,
    testing::Values(RecallRead { "WholeValueBuffer", OrvaneDSPDeviceProxyBehaviour_FullRead,
                                 [](const PellanorFrame& frame) {
                                     return frame.command == PellanorCPU_PresetReadBegin
                                            && frame.preset == XPellanorService::C_currentValuePreset;
                                 } },
                    RecallRead { "ParametersInUse", OrvaneDSPDeviceProxyBehaviour_PartialRead,
                                 [](const PellanorFrame& frame) { return frame.payloadType == PellanorPayloadType_MultiDSP; } }),
    [](const testing::TestParamInfo<RecallRead>& info) { return std::string(info.param.name); });

// The read of a recall goes to the proxy that heard it only: a proxy that took the device's ID
// after that one was removed (the saved device list entering the device again) gets none of
// the values read for the other.
TEST_F(PellanorParameterProxy, TheRecallReadOfARemovedProxyLeavesTheProxyThatTookTheDeviceIDMeanwhileAlone)
{
    const auto id = static_cast<long long>(deviceID());
    auto* first = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(first, nullptr);
    setOfflineWhenSettled(*first);
    XPellanorDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_FullRead;
    sim->setReadImage(PellanorCPU_PresetReadData, pellanorValueBuffer({ 31, -12 }));

    Gate reply;
    const size_t told = recallHeldAt(reply, [](const PellanorFrame& frame) {
        return frame.command == PellanorCPU_PresetReadBegin && frame.preset == XPellanorService::C_currentValuePreset;
    });
    const bool asked = reply.someoneWaits();
    EXPECT_TRUE(asked) << "the recall's read did not reach the device";

    // While the read waits, the proxy goes and the device gets another, whose netlist names the
    // modules the values belong to.
    EXPECT_TRUE(manager->XremoveOfflineProxy(deviceID()));
    manager->XcreateOfflineDeviceProxy(deviceID(), &device);
    auto* successor = dynamic_cast<XPellanorDSPDeviceProxy*>(manager->XgetPellanorDeviceProxy(id));
    ASSERT_NE(successor, nullptr);
    pellanorNetlistWith(*successor, deviceID(), { 7, 8 });

    reply.release();
    EXPECT_TRUE(eventually([&] { return heardCount("recalled ") > told; })) << "the read did not end";
    sim->setResponder({});

    EXPECT_EQ(successor->XgetNumberOfReferencedDSPProxies(), 0) << "the removed proxy's values went to the new one";
    auto key = keyOf(7);
    key.XsetModuleDefinitionName(juce::String());
    key.XregenerateProxyKey();
    EXPECT_EQ(parameters->XgetExistingDSPProxyObject(id, &key), nullptr);
}

TEST_F(PellanorParameterProxy, ADeployedThirdPartyConfigurationIsVerifiedAndCachedForItsDevice)
{
    auto peer = std::make_shared<PellanorDSPPeer>(*sim);
    sim->setResponder([peer](const PellanorFrame& request) { return peer->respond(request); });
    auto* device = dynamic_cast<XPellanorDSPDeviceProxy*>(onlineProxy());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));

    auto* netlist = new XDSPPellanorNetlist();
    netlist->XinitializeNetlistHeader(deviceID(), 1);
    auto* schematic = new XDSPOrvaneSchematic();
    std::memcpy(schematic->XcreateSchematicBuffer(4), "<S/>", 4);
    auto* config = new XDSPPellanor3rdPartyControlConfig();
    ASSERT_TRUE(config->XwritePellanorNextConfigValue("Hall Gain", 1, 0, 1, 10, -800, 120, 7, 1, 0, 2));
    juce::var netlistArgument(netlist), schematicArgument(schematic), configArgument(config);
    juce::var presets(new XDSPPellanorPreset());

    ASSERT_TRUE(device->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ForceLoadNetlistPresetSchematic,
                                              netlistArgument, schematicArgument, presets, configArgument,
                                              juce::var("Foyer")));
    EXPECT_TRUE(sent(*sim, PellanorCPU_3rdPartyConfigLoadBegin));
    EXPECT_TRUE(sent(*sim, PellanorCPU_3rdPartyConfigReadBegin)) << "verified by reading it back";
    // What the device holds is what the proxy keeps for the device, beside its other images.
    XDSPPellanor3rdPartyControlConfig cached;
    cached.XsetDeviceID(deviceID());
    ASSERT_TRUE(cached.XgetCacheFile().existsAsFile());
    ASSERT_TRUE(cached.XloadFromCacheFile());
    EXPECT_EQ(cached.XgetNumOfConfig(), 1);
    EXPECT_EQ(cached.XgenerateHash(), config->XgenerateHash());
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    sim->setResponder({});
}
} // namespace
