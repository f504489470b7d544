// DSP and control values: single writes and reads judged by the target's hash, the bulk reads
// in batches with their values handed to the DSP listeners, and the frame texts.
#include "DravikRequestTestSupport.h"

#include "parameter/XDSPOrvaneParameterID.h"

#include <chrono>

using namespace dravik::test;

namespace
{
juce::int64 hashOf(const juce::String& target)
{
    juce::int64 hash = 0;
    XDravikMessage::XdetermineTargetID(target.toRawUTF8(), uint32_t(target.getNumBytesAsUTF8()), hash);
    return hash;
}

/** A parameter of another kind than the own family's DSP parameters. */
class ForeignParameter : public XDSPParameterID
{
};

/** Owns the parameters a bulk read is given. */
struct ParameterList
{
    std::vector<std::unique_ptr<XDSPParameterID>> owned;
    juce::Array<XDSPParameterID*> list;

    juce::String addOwn(int n, XDravikProcessType type = DravikProcessType_DSP)
    {
        auto parameter = std::make_unique<XDSPOrvaneParameterID>();
        parameter->XsetDSPDeviceType(OrvaneDSPType_Dravik);
        const juce::String prefix = type == DravikProcessType_Control ? "/CTL/" : "/DSP/";
        const juce::String target = prefix + "MIX" + juce::String(n / 256) + "/" + juce::String(n % 256) + "/1/0/0/"
                                    + juce::String(n % 7);
        EXPECT_TRUE(parameter->XdecodeParameterFromControlString(target)) << target;
        list.add(parameter.get());
        owned.push_back(std::move(parameter));
        return target;
    }

    void addForeign()
    {
        owned.push_back(std::make_unique<ForeignParameter>());
        list.add(owned.back().get());
    }
};

/** Answers every read with "<target>=<n>" style values: each target's value is its position. */
std::string answerEachTarget(const std::string& frame)
{
    std::vector<std::pair<std::string, std::string>> values;
    int i = 0;
    for (const auto& [target, data] : segmentsOf(frame))
        values.emplace_back(target, std::to_string(++i * 10));
    return commandOf(frame) == "GetStr" ? okString(values) : okNumeric(values);
}
} // namespace

TEST_F(DravikRequestTest, WritesSendOneSegmentWithTheValue)
{
    EXPECT_TRUE(requester->XsendDSPWrite(&target, "/DSP/EQ1/3/1/0/0/9", -120));
    EXPECT_TRUE(requester->XsendCTLWrite(&target, "/CTL/LOGIC/4/1/0/0/2", "on; off"));
    const auto frames = scripted.frames();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(std::string("\x1bSet /DSP/EQ1/3/1/0/0/9:-120\r"), frames[0]);
    EXPECT_EQ(stringFrame(DravikCommand_SetStr, { { "/CTL/LOGIC/4/1/0/0/2", "on; off" } }), frames[1]);

    scripted.respond = [](const std::string&) { return errorReply(5); };
    EXPECT_FALSE(requester->XsendDSPWrite(&target, "/DSP/EQ1/3/1/0/0/9", 1));
    EXPECT_FALSE(requester->XsendCTLWrite(&target, "/CTL/LOGIC/4/1/0/0/2", "x"));
}

TEST_F(DravikRequestTest, SingleReadsTakeOnlyTheAnswerForTheirOwnTarget)
{
    const juce::String dsp = "/DSP/EQ1/3/1/0/0/9";
    const juce::String ctl = "/CTL/LOGIC/4/1/0/0/2";

    scripted.respond = [](const std::string& frame) {
        const auto segments = segmentsOf(frame);
        return commandOf(frame) == "GetStr" ? okString({ { segments[0].first, "text value" } })
                                            : okNumeric({ { segments[0].first, "-42" } });
    };
    int value = 0;
    juce::String text;
    EXPECT_TRUE(requester->XsendDSPRead(&target, dsp, hashOf(dsp), value));
    EXPECT_EQ(-42, value);
    EXPECT_TRUE(requester->XsendCTLRead(&target, ctl, hashOf(ctl), text));
    EXPECT_EQ(juce::String("text value"), text);
    EXPECT_EQ(std::string("\x1bGet /DSP/EQ1/3/1/0/0/9:\r"), scripted.frames()[0]);
    EXPECT_EQ(stringFrame(DravikCommand_GetStr, { { ctl.toStdString(), "" } }), scripted.frames()[1]);

    // An answer for another target leaves the caller's value alone, without a log line.
    scripted.respond = [](const std::string& frame) {
        return commandOf(frame) == "GetStr" ? okString({ { "/CTL/OTHER/1/1/0/0/1", "x" } })
                                            : okNumeric({ { "/DSP/OTHER/1/1/0/0/1", "7" } });
    };
    value = 5;
    text = "kept";
    const auto log = capturedLog([&] {
        EXPECT_FALSE(requester->XsendDSPRead(&target, dsp, hashOf(dsp), value));
        EXPECT_FALSE(requester->XsendCTLRead(&target, ctl, hashOf(ctl), text));
    });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(5, value);
    EXPECT_EQ(juce::String("kept"), text);

    // An empty value is a value: 0 and "".
    scripted.respond = [](const std::string& frame) {
        const auto segments = segmentsOf(frame);
        return commandOf(frame) == "GetStr" ? okString({ { segments[0].first, "" } })
                                            : okNumeric({ { segments[0].first, "" } });
    };
    EXPECT_TRUE(requester->XsendDSPRead(&target, dsp, hashOf(dsp), value));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(requester->XsendCTLRead(&target, ctl, hashOf(ctl), text));
    EXPECT_EQ(juce::String(), text);

    // No segment, or an error: no value.
    for (const auto& answer : { okNumeric(), errorReply(1) })
    {
        scripted.respond = [answer](const std::string&) { return answer; };
        value = 3;
        EXPECT_FALSE(requester->XsendDSPRead(&target, dsp, hashOf(dsp), value));
        EXPECT_EQ(3, value);
    }
    const auto errorLog = capturedLog([&] { EXPECT_FALSE(requester->XsendDSPRead(&target, dsp, hashOf(dsp), value)); });
    EXPECT_EQ(errorLine("XDravikService->XsendDSPRead: Error sending message"), errorLog.back());
}

TEST_F(DravikRequestTest, BulkDspReadAsksTwentyAtATimeAndHandsEveryValueOn)
{
    ParameterList parameters;
    std::vector<juce::String> targets;
    for (int i = 0; i < 45; ++i)
        targets.push_back(parameters.addOwn(i));
    scripted.respond = answerEachTarget;

    const auto start = std::chrono::steady_clock::now();
    std::vector<LoggedLine> log;
    log = capturedLog([&] { EXPECT_TRUE(requester->XsendDeviceDSPMultipleRead(&target, parameters.list)); });
    const auto elapsed = std::chrono::steady_clock::now() - start;

    const auto frames = scripted.frames();
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(20u, segmentsOf(frames[0]).size());
    EXPECT_EQ(20u, segmentsOf(frames[1]).size());
    EXPECT_EQ(5u, segmentsOf(frames[2]).size());
    EXPECT_EQ("Get", commandOf(frames[0]));
    EXPECT_EQ((std::pair<std::string, std::string>(targets[20].toStdString(), "")), segmentsOf(frames[1]).front());
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * XDravikService::C_bulkReadPauseMs));

    EXPECT_EQ((std::vector<LoggedLine> { errorLine("XDravikService::XsendDeviceDSPMultipleRead: ************ Using DSP "
                                                   "Periodic Sync ************ Trying to sync number of parameters : 45") }),
              log);

    const auto updates = dsp.received();
    ASSERT_EQ(45u, updates.size());
    for (size_t i = 0; i < 45; ++i)
    {
        EXPECT_EQ(C_targetID, updates[i].deviceID);
        EXPECT_EQ(hashOf(targets[i]), updates[i].hash) << i;
        EXPECT_EQ(std::to_string((i % 20 + 1) * 10), updates[i].value) << i;
    }
}

TEST_F(DravikRequestTest, BulkDspReadSkipsOtherKindsOfParameter)
{
    ParameterList parameters;
    for (int i = 0; i < 20; ++i)
    {
        if (i == 2 || i == 9 || i == 15)
            parameters.addForeign();
        else
            parameters.addOwn(i);
    }
    scripted.respond = answerEachTarget;
    EXPECT_TRUE(requester->XsendDeviceDSPMultipleRead(&target, parameters.list));
    ASSERT_EQ(1u, scripted.frames().size());
    EXPECT_EQ(17u, segmentsOf(onlyFrame()).size());
}

TEST_F(DravikRequestTest, BulkDspReadSendsNoEmptyBatch)
{
    // The device answers a "Get" without a segment with an error; a batch with nothing to ask
    // must not end the read of the batches after it.
    ParameterList parameters;
    for (int i = 0; i < 20; ++i)
        parameters.addForeign();
    for (int i = 0; i < 5; ++i)
        parameters.addOwn(i);
    scripted.respond = [](const std::string& frame) {
        return segmentsOf(frame).empty() ? errorReply(1) : answerEachTarget(frame);
    };
    EXPECT_TRUE(requester->XsendDeviceDSPMultipleRead(&target, parameters.list));
    ASSERT_EQ(1u, scripted.frames().size());
    EXPECT_EQ(5u, segmentsOf(onlyFrame()).size());
    EXPECT_EQ(5u, dsp.received().size());
}

TEST_F(DravikRequestTest, BulkDspReadStopsAtAFailedBatchKeepingWhatCameBefore)
{
    ParameterList parameters;
    for (int i = 0; i < 60; ++i)
        parameters.addOwn(i);
    int answered = 0;
    scripted.respond = [&answered](const std::string& frame) {
        return ++answered == 2 ? errorReply(1) : answerEachTarget(frame);
    };
    const auto log = capturedLog([&] { EXPECT_FALSE(requester->XsendDeviceDSPMultipleRead(&target, parameters.list)); });
    EXPECT_EQ(errorLine("XDravikService->XsendDeviceDSPMultipleRead: Error sending message"), log.back());
    EXPECT_EQ(2u, scripted.frames().size());
    EXPECT_EQ(20u, dsp.received().size());

    const juce::Array<XDSPParameterID*> none;
    EXPECT_TRUE(requester->XsendDeviceDSPMultipleRead(&target, none));
    EXPECT_TRUE(requester->XsendDeviceCTLMultipleRead(&target, none));
    EXPECT_EQ(2u, scripted.frames().size());
}

TEST_F(DravikRequestTest, BulkControlReadAsksForEverythingInOneFrame)
{
    ParameterList parameters;
    std::vector<juce::String> targets;
    for (int i = 0; i < 100; ++i)
        targets.push_back(parameters.addOwn(i, DravikProcessType_Control));
    parameters.addForeign();
    scripted.respond = answerEachTarget;

    EXPECT_TRUE(requester->XsendDeviceCTLMultipleRead(&target, parameters.list));
    ASSERT_EQ(1u, scripted.frames().size());
    EXPECT_EQ("GetStr", commandOf(onlyFrame()));
    EXPECT_EQ(100u, segmentsOf(onlyFrame()).size());

    const auto updates = dsp.received();
    ASSERT_EQ(100u, updates.size());
    EXPECT_EQ(hashOf(targets[99]), updates[99].hash);
    EXPECT_EQ("1000", updates[99].value);
}

TEST_F(DravikRequestTest, FrameTextsLeaveOutTheFramingBytes)
{
    juce::String text;
    EXPECT_TRUE(requester->XobtainDSPReadCommandString(nullptr, "/DSP/EQ1/3/1/0/0/9", text));
    EXPECT_EQ(juce::String("Get /DSP/EQ1/3/1/0/0/9:"), text);
    EXPECT_TRUE(requester->XobtainDSPWriteCommandString(&target, "/DSP/EQ1/3/1/0/0/9", 5, text));
    EXPECT_EQ(juce::String("Set /DSP/EQ1/3/1/0/0/9:5"), text);
    EXPECT_TRUE(scripted.frames().empty());
}

TEST_F(DravikRequestTest, ValuesWrittenToADeviceServiceAreReadBack)
{
    // The device side keeps a small value table in its control-command listener.
    std::map<std::string, std::string> values;
    std::mutex valuesLock;
    control.answer = [&](const RecordingControlListener::Call& call, XDravikMessage* reply) {
        std::lock_guard<std::mutex> guard(valuesLock);
        const auto command = OrvaneDravikCommandID(call.command);
        if (command == DravikCommand_Set || command == DravikCommand_SetStr)
            values[call.target] = call.data;
        else if (command == DravikCommand_Get)
            static_cast<XDravikNumericMessage*>(reply)->XaddNumericSegment(DravikCommand_Ok, call.target,
                                                                           juce::String(values[call.target]));
        else if (command == DravikCommand_GetStr)
            static_cast<XDravikStringMessage*>(reply)->XaddStringSegment(DravikCommand_Ok, call.target,
                                                                         juce::String(values[call.target]));
        reply->XsetMessageResultCode(0);
    };
    startDevice();
    aimAt(XDravikService::C_controlPort);

    ParameterList parameters;
    const juce::String first = parameters.addOwn(1);
    const juce::String second = parameters.addOwn(2);
    EXPECT_TRUE(requester->XsendDSPWrite(&target, first, 12));
    EXPECT_TRUE(requester->XsendDSPWrite(&target, second, -3));
    EXPECT_TRUE(requester->XsendCTLWrite(&target, "/CTL/LOGIC/1/1/0/0/1", "Hello; world"));

    int value = 0;
    EXPECT_TRUE(requester->XsendDSPRead(&target, first, hashOf(first), value));
    EXPECT_EQ(12, value);
    juce::String text;
    EXPECT_TRUE(requester->XsendCTLRead(&target, "/CTL/LOGIC/1/1/0/0/1", hashOf("/CTL/LOGIC/1/1/0/0/1"), text));
    EXPECT_EQ(juce::String("Hello; world"), text);

    EXPECT_TRUE(requester->XsendDeviceDSPMultipleRead(&target, parameters.list));
    const auto updates = dsp.received();
    ASSERT_EQ(2u, updates.size());
    EXPECT_EQ(hashOf(first), updates[0].hash);
    EXPECT_EQ("12", updates[0].value);
    EXPECT_EQ(hashOf(second), updates[1].hash);
    EXPECT_EQ("-3", updates[1].value);
}
