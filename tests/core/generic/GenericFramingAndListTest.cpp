// Cutting received bytes into described messages by the framing kinds, whole and in parts, and
// the processing lists with their send timing on the 200 ms rounds.
#include "GenericTestSupport.h"

#include "generic/XGenericFraming.h"
#include "generic/XGenericMessage.h"
#include "generic/XGenericMessageProcessingList.h"
#include "generic/XGenericProtocolDescription.h"
#include "parameter/XDSPGenericParameterID.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>

namespace
{
using dravik::test::generic::element;

using Bytes = std::vector<int>;

/** A receiver as the transports keep it within one read (a TCP read that goes on while bytes
    keep coming, one UDP datagram): bytes appended per part, messages taken out after each
    part, held bytes dropped when the buffer is full without a message. */
struct Receiver
{
    int frameType;
    std::vector<unsigned char> start;
    std::vector<unsigned char> stop;
    std::vector<unsigned char> held;
    std::vector<Bytes> messages;
    bool noMessages = false;

    void read(const Bytes& part)
    {
        for (int b : part)
            held.push_back(static_cast<unsigned char>(b));
        for (;;)
        {
            const auto cut = XfindNextGenericFrame(frameType, start.data(), static_cast<int>(start.size()), stop.data(),
                                                   static_cast<int>(stop.size()), held.data(),
                                                   static_cast<int>(held.size()));
            ASSERT_GE(cut.consumed, 0);
            ASSERT_LE(cut.consumed, static_cast<int>(held.size()));
            if (cut.kind == XGenericFrameCut::XMessage)
            {
                ASSERT_GT(cut.length, 0);
                messages.emplace_back(held.begin() + cut.start, held.begin() + cut.start + cut.length);
                held.erase(held.begin(), held.begin() + cut.consumed);
                if (held.empty())
                    return;
                continue;
            }
            noMessages = noMessages || cut.kind == XGenericFrameCut::XNoMessages;
            held.erase(held.begin(), held.begin() + cut.consumed);
            if (static_cast<int>(held.size()) >= C_genericReceiveBufferSize)
                held.clear();
            return;
        }
    }
};

struct FramingCase
{
    const char* name;
    int frameType;
    std::vector<unsigned char> start;
    std::vector<unsigned char> stop;
    std::vector<Bytes> reads;
    std::vector<Bytes> messages;
    Bytes heldAfter;
};

class Framing : public testing::TestWithParam<FramingCase>
{
};

TEST_P(Framing, CutsTheMessages)
{
    const auto& c = GetParam();
    Receiver receiver { c.frameType, c.start, c.stop, {}, {}, false };
    for (const auto& part : c.reads)
        receiver.read(part);
    EXPECT_EQ(receiver.messages, c.messages);
    EXPECT_EQ(Bytes(receiver.held.begin(), receiver.held.end()), c.heldAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Framing,
    testing::Values(
        // Start 0A, stop 0D: the 0D before the start is never the stop; 0A 42 waits for its stop.
        FramingCase { "start_stop_together", 1, { 0x0A }, { 0x0D }, { { 0x0D, 0x0A, 0x41, 0x0D, 0x0A, 0x42 } }, { { 0x0A, 0x41, 0x0D } }, { 0x0A, 0x42 } },
        FramingCase { "start_stop_rest_completed_later", 1, { 0x0A }, { 0x0D }, { { 0x0D, 0x0A, 0x41, 0x0D, 0x0A, 0x42 }, { 0x0D } }, { { 0x0A, 0x41, 0x0D }, { 0x0A, 0x42, 0x0D } }, {} },
        // A frame in three parts of one read is one message.
        FramingCase { "start_stop_in_parts", 1, { 0x02 }, { 0x03 }, { { 0x55, 0x02 }, { 0x41, 0x42 }, { 0x43, 0x03, 0x02 } }, { { 0x02, 0x41, 0x42, 0x43, 0x03 } }, { 0x02 } },
        // A two-byte start sequence split over two reads is still found.
        FramingCase { "split_start_sequence", 1, { 0x0D, 0x0A }, { 0x03 }, { { 0x41, 0x0D }, { 0x0A, 0x42, 0x03 } }, { { 0x0D, 0x0A, 0x42, 0x03 } }, {} },
        // The stop may not begin inside the start sequence.
        FramingCase { "stop_after_the_start", 1, { 0x0A, 0x0D }, { 0x0D }, { { 0x0A, 0x0D, 0x41, 0x0D } }, { { 0x0A, 0x0D, 0x41, 0x0D } }, {} },
        // Stop 0D 0A: the message ends at the 0D; the 0A begins the next one.
        FramingCase { "stop_two_bytes", 2, {}, { 0x0D, 0x0A }, { { 0x41, 0x0D, 0x0A, 0x42, 0x0D, 0x0A } }, { { 0x41, 0x0D }, { 0x0A, 0x42, 0x0D } }, { 0x0A } },
        FramingCase { "stop_in_parts", 2, {}, { 0x0D }, { { 0x41 }, { 0x42 }, { 0x0D, 0x43, 0x0D } }, { { 0x41, 0x42, 0x0D }, { 0x43, 0x0D } }, {} },
        FramingCase { "stop_one_read_many_messages", 2, {}, { 0x0D }, { { 0x31, 0x0D, 0x32, 0x0D, 0x33 } }, { { 0x31, 0x0D }, { 0x32, 0x0D } }, { 0x33 } },
        // Kind 4: each read is one message, whatever the sequences say.
        FramingCase { "ip_frame", 4, { 0x02 }, { 0x03 }, { { 0x41, 0x42 }, { 0x03 } }, { { 0x41, 0x42 }, { 0x03 } }, {} },
        // Kinds that deliver nothing, and kinds 1 and 2 without their sequences.
        FramingCase { "none", 0, {}, {}, { { 0x41, 0x0D } }, {}, {} },
        FramingCase { "fixed_length", 3, {}, {}, { { 0x41, 0x0D } }, {}, {} },
        FramingCase { "length_in_message", 5, {}, {}, { { 0x41, 0x0D } }, {}, {} },
        FramingCase { "length_with_start_stop", 6, { 0x02 }, { 0x03 }, { { 0x02, 0x41, 0x03 } }, {}, {} },
        FramingCase { "start_stop_without_start", 1, {}, { 0x0D }, { { 0x41, 0x0D } }, {}, {} },
        FramingCase { "start_stop_without_stop", 1, { 0x02 }, {}, { { 0x02, 0x41 } }, {}, {} },
        FramingCase { "stop_without_stop", 2, {}, {}, { { 0x41, 0x0D } }, {}, {} }),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(GenericFraming, FullBufferWithoutMessageIsDropped)
{
    Receiver receiver { 2, {}, { 0x0D }, {}, {}, false };
    receiver.read(Bytes(C_genericReceiveBufferSize - 1, 0x41));
    EXPECT_EQ(receiver.held.size(), static_cast<size_t>(C_genericReceiveBufferSize - 1));
    receiver.read({ 0x41 });
    EXPECT_TRUE(receiver.held.empty());
    receiver.read({ 0x42, 0x0D });
    EXPECT_EQ(receiver.messages, std::vector<Bytes>({ { 0x42, 0x0D } }));
}

TEST(GenericFraming, DeliveringKindsOfADescription)
{
    struct Case
    {
        std::string attributes;
        bool delivers;
    };
    for (const auto& c : { Case { "FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"", true },
                           Case { "FRAME_TYPE=\"1\" STOP_BYTES=\"03\"", false }, Case { "FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"", true },
                           Case { "FRAME_TYPE=\"2\"", false }, Case { "FRAME_TYPE=\"4\"", true }, Case { "FRAME_TYPE=\"3\"", false },
                           Case { "FRAME_TYPE=\"9\"", false } })
    {
        auto xml = element("<DEFINITION " + c.attributes + "/>");
        XGenericProtocolDescription description;
        description.XloadXML(xml.get());
        EXPECT_EQ(XgenericFramingDelivers(&description), c.delivers) << c.attributes;
    }
    EXPECT_FALSE(XgenericFramingDelivers(nullptr));
}

// ---- Processing lists ----------------------------------------------------------------------

class ProcessingList : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int id = 1; id <= 3; ++id)
        {
            auto xml = element("<MSG ID=\"" + std::to_string(id) + "\"><FIELD ID=\"0\" DEFINED_V=\"" + std::to_string(id)
                               + "\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/></MSG>");
            descriptions.add(new XGenericMessageDescription());
            descriptions.getLast()->XloadXML(xml.get());
        }
    }

    XGenericMessage* built(int index)
    {
        auto* message = new XGenericMessage(descriptions[index]);
        XDSPGenericParameterID key;
        int sequence = 0;
        EXPECT_TRUE(message->XloadMessageParamID(&key, nullptr, juce::var(), juce::var(), sequence));
        unsigned int length = 0;
        EXPECT_NE(message->XgenerateMessageBuffer(length), nullptr);
        return message;
    }

    /** The 200 ms rounds (1-based) at which the message fires during the first rounds. */
    static std::vector<int> firings(XGenericMessageProcessingList& list, int index, int rounds)
    {
        std::vector<int> out;
        for (int round = 1; round <= rounds; ++round)
            if (list.XisTimeout(index, 200))
                out.push_back(round);
        return out;
    }

    juce::OwnedArray<XGenericMessageDescription> descriptions;
};

TEST_F(ProcessingList, TimingOnThe200msRounds)
{
    struct Case
    {
        int period, offset;
        std::vector<int> rounds;
    };
    for (const auto& c : { Case { 1000, 0, { 1, 6, 11 } }, Case { 1000, 400, { 2, 7, 12 } }, Case { -1, 400, { 3 } },
                           Case { -1, -1, {} }, Case { 300, 0, { 1, 3, 5, 7, 9, 11 } }, Case { 0, 0, {} } })
    {
        XGenericMessageProcessingList list(nullptr, "127.0.0.1", 4001, 0);
        ASSERT_TRUE(list.XaddProcessingMessage(built(0), c.period, c.offset, -1));
        EXPECT_EQ(firings(list, 0, 12), c.rounds) << c.period << "/" << c.offset;
    }
}

// Period and offset come from an uploaded protocol file, so they may lie at the end of the int
// range; the counter that grows towards them must not wrap around on its way there.
TEST_F(ProcessingList, PeriodsAndOffsetsAtTheEndOfTheIntRangeFireWhenTheTimeHasPassed)
{
    constexpr int C_Max = std::numeric_limits<int>::max();
    struct Check
    {
        int elapsed;
        bool due;
    };
    struct Case
    {
        const char* what;
        int period, offset;
        std::vector<Check> checks;
    };
    const Case cases[] = {
        { "longest period fires at the first check, then once it has passed again", C_Max, 0,
          { { 200, true }, { C_Max - 1, false }, { 200, true } } },
        { "one-shot at the longest offset fires once the offset is passed, never again", -1, C_Max,
          { { C_Max, false }, { 200, true }, { C_Max, false }, { 200, false } } },
        { "longest period with an offset counts the offset first", C_Max, C_Max - 1000,
          { { C_Max - 1001, false }, { 200, true }, { C_Max - 1, false }, { 200, true } } },
    };
    for (const Case& c : cases)
    {
        XGenericMessageProcessingList list(nullptr, "127.0.0.1", 4001, 0);
        ASSERT_TRUE(list.XaddProcessingMessage(built(0), c.period, c.offset, -1));
        for (size_t i = 0; i < c.checks.size(); ++i)
            EXPECT_EQ(list.XisTimeout(0, c.checks[i].elapsed), c.checks[i].due) << c.what << ", check " << i + 1;
    }
}

TEST_F(ProcessingList, KeepsBuffersRefusesDuplicatesAndWalks)
{
    XGenericMessageProcessingList list(nullptr, "127.0.0.1", 4001, 5000);
    EXPECT_FALSE(list.XaddProcessingMessage(nullptr, 0, 0, 0));
    ASSERT_TRUE(list.XaddProcessingMessage(built(0), -1, -1, 100));
    ASSERT_TRUE(list.XaddProcessingMessage(built(1), -1, -1, 50));
    std::unique_ptr<XGenericMessage> again(built(0));
    EXPECT_FALSE(list.XaddProcessingMessage(again.get(), -1, -1, 7));
    EXPECT_EQ(list.XgetNumOfMessages(), 2);
    EXPECT_EQ(list.XgetSendGap(1), 50);
    EXPECT_EQ(list.XgetSendGap(2), -1);
    EXPECT_FALSE(list.XisTimeout(5, 200));
    ASSERT_EQ(list.XgetMessageSizeList().size(), 2);
    EXPECT_EQ(list.XgetMessageSizeList()[1], 1u);
    EXPECT_EQ(list.XgetMessageBufferList()[1][0], 2);

    int position = 0;
    EXPECT_EQ(list.XgetNextMessage(position)->XgetMessageDescription(), descriptions[0]);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(list.XgetNextMessage(position)->XgetMessageDescription(), descriptions[1]);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(list.XgetNextMessage(position), nullptr);

    XGenericMessageProcessingList empty(nullptr, "127.0.0.1", 1, 0);
    position = 0;
    EXPECT_EQ(empty.XgetNextMessage(position), nullptr);
    EXPECT_EQ(position, -1);
}

TEST_F(ProcessingList, InUseAndCleanUp)
{
    XGenericMessageProcessingList list(nullptr, "127.0.0.1", 4001, 0);
    EXPECT_FALSE(list.XokayToCleanup());
    EXPECT_TRUE(list.XsetInUse(true));
    EXPECT_FALSE(list.XsetInUse(true));
    list.XsetReadyToCleanup();
    EXPECT_FALSE(list.XokayToCleanup());
    EXPECT_TRUE(list.XsetInUse(false));
    EXPECT_TRUE(list.XokayToCleanup());
    EXPECT_TRUE(list.XsetInUse(true));

    // The list owns its key: replacing it deletes the previous one (checked by the sanitiser
    // builds), and the key is the one handed over.
    auto* key = new XDSPGenericParameterID();
    EXPECT_TRUE(list.XsetProcessingParameterIDObject(key));
    EXPECT_EQ(list.XgetParamID(), key);
    EXPECT_TRUE(list.XsetProcessingParameterIDObject(new XDSPGenericParameterID()));
    EXPECT_NE(list.XgetParamID(), nullptr);
}

TEST_F(ProcessingList, AListGivenUpOnItsUsersThreadIsDeletedOnlyAfterItsUseThere)
{
    // The service deletes a retired list on its own thread as soon as the user gives it up on
    // another, with no lock between them: giving up must publish everything the user did (the
    // thread sanitizer build reports the user's writes racing with the deletion otherwise).
    auto list = std::make_unique<XGenericMessageProcessingList>(nullptr, "127.0.0.1", 4001, 0);
    ASSERT_TRUE(list->XaddProcessingMessage(built(0), 200, -1, 0));
    ASSERT_TRUE(list->XsetInUse(true));
    list->XsetReadyToCleanup();
    EXPECT_FALSE(list->XokayToCleanup());

    bool due = false;
    std::thread user([&due, taken = list.get()] {
        due = taken->XisTimeout(0, 200);
        taken->XsetPeriodicTimer(0, 400);
        taken->XsetInUse(false);
    });
    auto* watched = list.get();
    const bool cleanable = dravik::test::eventually([watched] { return watched->XokayToCleanup(); });
    if (cleanable)
        list.reset();
    user.join();
    ASSERT_TRUE(cleanable);
    EXPECT_TRUE(due);
}
} // namespace
