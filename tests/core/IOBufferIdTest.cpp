#include "identity/XIOBufferID.h"
#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

using dravik::test::capturedLog;
using dravik::test::errorLine;
using dravik::test::LoggedLine;

namespace
{
constexpr unsigned short noID = 0xFFFF;

using Getter = std::function<unsigned short()>;

/** Each next-ID getter of an audio and a logic allocator, with the name it logs under. */
std::vector<std::pair<Getter, std::string>> everyGetter(XUniqueAudioIOBufferID& audio, const std::string& audioClass,
                                                        XUniqueLogicIOBufferID& logic, const std::string& logicClass)
{
    const std::string audioName = audioClass + "::";
    const std::string logicName = logicClass + "::";
    return {
        { [&audio] { return audio.XgetNextAnalogInputID(); }, audioName + "XgetNextAnalogInputID" },
        { [&audio] { return audio.XgetNextNetworkInputID(); }, audioName + "XgetNextNetworkInputID" },
        { [&audio] { return audio.XgetNextAnalogOutputID(); }, audioName + "XgetNextAnalogOutputID" },
        { [&audio] { return audio.XgetNextNetworkOutputID(); }, audioName + "XgetNextNetworkOutputID" },
        { [&logic] { return logic.XgetNextLogicInputID(); }, logicName + "XgetNextLogicInputID" },
        { [&logic] { return logic.XgetNextControlInputID(); }, logicName + "XgetNextControlInputID" },
        { [&logic] { return logic.XgetNextLogicOutputID(); }, logicName + "XgetNextLogicOutputID" },
        { [&logic] { return logic.XgetNextControlOutputID(); }, logicName + "XgetNextControlOutputID" },
        { [&logic] { return logic.XgetNextTriggerOutputID(); }, logicName + "XgetNextTriggerOutputID" },
    };
}

/** Calls the getter until it answers 0xFFFF (at most limit times) and answers the IDs before. */
std::vector<int> drain(const Getter& getter, int limit = 100)
{
    std::vector<int> ids;
    for (int i = 0; i < limit; ++i)
    {
        const unsigned short id = getter();
        if (id == noID)
            break;
        ids.push_back(id);
    }
    return ids;
}

std::vector<int> span(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}
} // namespace

class IOBufferID : public dravik::test::LogCaptureTest
{
};

TEST_F(IOBufferID, OlderFamilyAudioLayout)
{
    XUniquePellanorAudioIOBufferID ids(8, 4, 2);
    EXPECT_EQ(drain([&] { return ids.XgetNextAnalogInputID(); }), span(0, 7));
    EXPECT_EQ(drain([&] { return ids.XgetNextNetworkInputID(); }), span(8, 11));
    EXPECT_EQ(drain([&] { return ids.XgetNextAnalogOutputID(); }), span(12, 19));
    EXPECT_EQ(drain([&] { return ids.XgetNextNetworkOutputID(); }), span(20, 23));
    // 24 and 25 are reserved.
    EXPECT_EQ(ids.XgetEmptyInputPinID(), 26);
    EXPECT_EQ(ids.XgetEmptyOutputPinID(), 27);
    EXPECT_EQ(ids.XgetLargestIOBufferID(), 27);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 28);
}

TEST_F(IOBufferID, OlderFamilyLogicLayout)
{
    struct Case
    {
        unsigned short a, b, c, d;
        std::vector<int> logicIn, logicOut, controlIn, controlOut, trigger;
        int emptyIn;
    };
    const Case cases[] = {
        { 4, 2, 3, 0, span(0, 3), span(4, 7), span(8, 9), span(10, 11), span(12, 14), 15 },
        { 4, 2, 3, 5, span(0, 3), span(4, 7), span(8, 9), span(10, 11), span(12, 14), 20 },
        { 0, 2, 0, 1, {}, {}, span(0, 1), span(2, 3), {}, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "counts " << c.a << "," << c.b << "," << c.c << "," << c.d);
        XUniquePellanorLogicIOBufferID ids(c.a, c.b, c.c, c.d);
        EXPECT_EQ(drain([&] { return ids.XgetNextLogicInputID(); }), c.logicIn);
        EXPECT_EQ(drain([&] { return ids.XgetNextLogicOutputID(); }), c.logicOut);
        EXPECT_EQ(drain([&] { return ids.XgetNextControlInputID(); }), c.controlIn);
        EXPECT_EQ(drain([&] { return ids.XgetNextControlOutputID(); }), c.controlOut);
        EXPECT_EQ(drain([&] { return ids.XgetNextTriggerOutputID(); }), c.trigger);
        EXPECT_EQ(ids.XgetEmptyInputPinID(), c.emptyIn);
        EXPECT_EQ(ids.XgetEmptyOutputPinID(), c.emptyIn + 1);
        EXPECT_EQ(ids.XgetNextIOBufferID(), c.emptyIn + 2);
    }
}

TEST_F(IOBufferID, KindWithoutPointsHasNoID)
{
    XUniquePellanorAudioIOBufferID ids(0, 2, 0);
    EXPECT_EQ(capturedLog([&] { EXPECT_EQ(ids.XgetNextAnalogInputID(), noID); }),
              std::vector<LoggedLine> { errorLine(
                  "XUniquePellanorAudioIOBufferID::XgetNextAnalogInputID: Object ID exceed maximum count") });
    EXPECT_EQ(ids.XgetNextAnalogOutputID(), noID);
    EXPECT_EQ(drain([&] { return ids.XgetNextNetworkInputID(); }), span(0, 1));
    EXPECT_EQ(drain([&] { return ids.XgetNextNetworkOutputID(); }), span(2, 3));
    EXPECT_EQ(ids.XgetEmptyInputPinID(), 4);
}

TEST_F(IOBufferID, OlderFamilyGettersLogTheirOwnNameWhenTheRangeIsUsedUp)
{
    XUniquePellanorAudioIOBufferID audio(1, 1, 0);
    XUniquePellanorLogicIOBufferID logic(1, 1, 1, 0);
    const auto getters = everyGetter(audio, "XUniquePellanorAudioIOBufferID", logic, "XUniquePellanorLogicIOBufferID");

    for (const auto& [getter, name] : getters)
    {
        EXPECT_NE(getter(), noID) << name;
        EXPECT_EQ(capturedLog([&] { EXPECT_EQ(getter(), noID) << name; }),
                  std::vector<LoggedLine> { errorLine(name + ": Object ID exceed maximum count") });
    }
}

TEST_F(IOBufferID, CurrentFamilyHasNoFixedRanges)
{
    XUniqueDravikAudioIOBufferID audio(4096);
    XUniqueDravikLogicIOBufferID logic(4096);
    const auto getters = everyGetter(audio, "XUniqueDravikAudioIOBufferID", logic, "XUniqueDravikLogicIOBufferID");

    for (const auto& [getter, name] : getters)
        EXPECT_EQ(capturedLog([&] { EXPECT_EQ(getter(), noID) << name; }),
                  std::vector<LoggedLine> { errorLine(name + ": Should not be called. Error") });

    EXPECT_EQ(audio.XgetEmptyInputPinID(), 4096);
    EXPECT_EQ(audio.XgetEmptyOutputPinID(), 4097);
    EXPECT_EQ(audio.XgetNextIOBufferID(), 4098);
}

TEST_F(IOBufferID, DynamicIDsAreReusedLowestFirst)
{
    XUniqueDravikLogicIOBufferID ids(0);
    EXPECT_EQ(ids.XgetEmptyInputPinID(), 0);
    EXPECT_EQ(ids.XgetEmptyOutputPinID(), 1);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 2);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 3);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 4);

    ids.XreleaseIOBufferID(3);
    ids.XreleaseIOBufferID(99); // never used: nothing happens
    EXPECT_EQ(ids.XgetNextIOBufferID(), 3);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 5);
}

TEST_F(IOBufferID, LargestIDEndsAtTheFirstGap)
{
    XUniqueDravikAudioIOBufferID ids(4096);
    EXPECT_EQ(ids.XgetLargestIOBufferID(), ids.XgetEmptyOutputPinID());

    ids.XaddObjectID(4098);
    ids.XaddObjectID(4099);
    ids.XaddObjectID(4101);
    EXPECT_EQ(ids.XgetLargestIOBufferID(), 4099);

    // IDs outside the dynamic area are accepted and do not count.
    ids.XaddObjectID(7);
    EXPECT_EQ(ids.XgetLargestIOBufferID(), 4099);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 4100);
    EXPECT_EQ(ids.XgetLargestIOBufferID(), 4101);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 4102);
}

TEST_F(IOBufferID, DuplicateAddIsLoggedAndChangesNothing)
{
    XUniqueDravikAudioIOBufferID audio(4096);
    XUniqueDravikLogicIOBufferID logic(0);
    audio.XaddObjectID(4098);
    logic.XaddObjectID(40000);

    EXPECT_EQ(capturedLog([&] { audio.XaddObjectID(4098); }),
              std::vector<LoggedLine> { errorLine("XUniqueAudioIOBufferID::XaddObjectID: Duplicate. Cannot add ID:4098") });
    EXPECT_EQ(capturedLog([&] { logic.XaddObjectID(40000); }),
              std::vector<LoggedLine> { errorLine("XUniqueLogicIOBufferID::XaddObjectID: Duplicate. Cannot add ID:40000") });

    // Held once: one release frees it.
    audio.XreleaseIOBufferID(4098);
    EXPECT_EQ(audio.XgetNextIOBufferID(), 4098);
    logic.XreleaseIOBufferID(40000);
    EXPECT_TRUE(capturedLog([&] { logic.XaddObjectID(40000); }).empty());
}

TEST_F(IOBufferID, TopOfTheNumberingIsNeverHandedOut)
{
    XUniqueDravikLogicIOBufferID logic(0xFFF0);
    EXPECT_EQ(logic.XgetNextIOBufferID(), 0xFFF2);
    EXPECT_EQ(logic.XgetNextIOBufferID(), 0xFFF3);
    EXPECT_EQ(capturedLog([&] { EXPECT_EQ(logic.XgetNextIOBufferID(), noID); }),
              std::vector<LoggedLine> { errorLine("XUniqueLogicIOBufferID::XgetNextIOBufferID: Object ID exceed maximum count") });
    EXPECT_EQ(capturedLog([&] { EXPECT_EQ(logic.XgetLargestIOBufferID(), noID); }),
              std::vector<LoggedLine> { errorLine("XUniqueLogicIOBufferID::XgetLargestIOBufferID: Object ID exceed maximum count") });

    logic.XreleaseIOBufferID(0xFFF2);
    EXPECT_EQ(logic.XgetLargestIOBufferID(), 0xFFF1);
    EXPECT_EQ(logic.XgetNextIOBufferID(), 0xFFF2);

    XUniqueDravikAudioIOBufferID audio(0xFFF2);
    EXPECT_EQ(capturedLog([&] { EXPECT_EQ(audio.XgetNextIOBufferID(), noID); }),
              std::vector<LoggedLine> { errorLine("XUniqueAudioIOBufferID::XgetNextIOBufferID: Object ID exceed maximum count") });
    EXPECT_EQ(capturedLog([&] { EXPECT_EQ(audio.XgetLargestIOBufferID(), noID); }),
              std::vector<LoggedLine> { errorLine("XUniqueAudioIOBufferID::XgetLargestIOBufferID: Object ID exceed maximum count") });
}

TEST_F(IOBufferID, PerKindGettersIgnoreTheDynamicIDs)
{
    XUniquePellanorAudioIOBufferID ids(2, 0, 0);
    ids.XaddObjectID(0);
    EXPECT_EQ(ids.XgetNextAnalogInputID(), 0);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 6);
}

TEST_F(IOBufferID, CleanupStartsEveryKindAgainAndKeepsTheLayout)
{
    XUniquePellanorLogicIOBufferID logic(2, 1, 1, 0);
    drain([&] { return logic.XgetNextLogicInputID(); });
    drain([&] { return logic.XgetNextLogicOutputID(); });
    drain([&] { return logic.XgetNextControlInputID(); });
    drain([&] { return logic.XgetNextControlOutputID(); });
    drain([&] { return logic.XgetNextTriggerOutputID(); });
    EXPECT_EQ(logic.XgetNextIOBufferID(), 9);

    logic.XCleanup();
    EXPECT_EQ(logic.XgetNextLogicInputID(), 0);
    EXPECT_EQ(logic.XgetNextLogicOutputID(), 2);
    EXPECT_EQ(logic.XgetNextControlInputID(), 4);
    EXPECT_EQ(logic.XgetNextControlOutputID(), 5);
    EXPECT_EQ(logic.XgetNextTriggerOutputID(), 6);
    EXPECT_EQ(logic.XgetEmptyInputPinID(), 7);
    EXPECT_EQ(logic.XgetLargestIOBufferID(), 8);
    EXPECT_EQ(logic.XgetNextIOBufferID(), 9);

    XUniquePellanorAudioIOBufferID audio(1, 1, 0);
    drain([&] { return audio.XgetNextAnalogInputID(); });
    drain([&] { return audio.XgetNextNetworkInputID(); });
    drain([&] { return audio.XgetNextAnalogOutputID(); });
    drain([&] { return audio.XgetNextNetworkOutputID(); });
    audio.XgetNextIOBufferID();
    audio.XCleanup();
    EXPECT_EQ(audio.XgetNextAnalogInputID(), 0);
    EXPECT_EQ(audio.XgetNextNetworkInputID(), 1);
    EXPECT_EQ(audio.XgetNextAnalogOutputID(), 2);
    EXPECT_EQ(audio.XgetNextNetworkOutputID(), 3);
    EXPECT_EQ(audio.XgetNextIOBufferID(), 6);
}

TEST_F(IOBufferID, UsableThroughTheFamilyBase)
{
    std::unique_ptr<XUniqueAudioIOBufferID> audio = std::make_unique<XUniquePellanorAudioIOBufferID>(8, 4, 2);
    std::unique_ptr<XUniqueLogicIOBufferID> logic = std::make_unique<XUniqueDravikLogicIOBufferID>(0);
    EXPECT_EQ(audio->XgetNextNetworkOutputID(), 20);
    EXPECT_EQ(audio->XgetNextIOBufferID(), 28);
    EXPECT_EQ(logic->XgetNextIOBufferID(), 2);
}

namespace
{
/** The dynamic IDs as the allocator handed them out before its bitmap: a set searched from the
    start of the dynamic area upwards. */
struct LinearDynamicIDs
{
    int start;
    std::set<int> used;

    /** The first number from the start that the set does not hold, walking the set upwards. */
    int lowestFree() const
    {
        int n = start;
        for (auto it = used.lower_bound(start); it != used.end() && *it == n && n < 0xFFF4; ++it)
            ++n;
        return n < 0xFFF4 ? n : -1;
    }
    int next()
    {
        const int free = lowestFree();
        if (free < 0)
            return noID;
        used.insert(free);
        return free;
    }
    int largest() const
    {
        const int free = lowestFree();
        return free < 0 ? noID : free - 1;
    }
};
} // namespace

TEST_F(IOBufferID, LowestFreeOrderMatchesTheLinearSearchAcrossWordAndSummaryBoundaries)
{
    // Start 4094: the dynamic area begins two IDs before a word boundary; blocks of used IDs
    // fill whole words and a whole summary word (64 words = 4096 IDs), with holes at the edges.
    XUniqueDravikAudioIOBufferID ids(4094);
    LinearDynamicIDs reference { 4096, {} };
    for (int i = 0; i < 9000; ++i)
        ASSERT_EQ(ids.XgetNextIOBufferID(), reference.next());

    std::uint32_t seed = 12345;
    const auto random = [&seed](int bound) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(bound));
    };
    const int holes[] = { 4096, 4159, 4160, 4223, 8191, 8192, 8193, 12000, 13095 };
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        // Some rounds free edge IDs, the others random ones; then a mix of takes and adds.
        const int freed = round % 3 == 0 ? holes[round % 9] : 4096 + random(9500);
        ids.XreleaseIOBufferID(static_cast<unsigned short>(freed));
        reference.used.erase(freed);
        if (round % 5 == 0)
        {
            const int added = 4096 + random(12000);
            if (reference.used.insert(added).second)
                ids.XaddObjectID(static_cast<unsigned short>(added));
        }
        ASSERT_EQ(ids.XgetLargestIOBufferID(), reference.largest());
        if (round % 2 == 0)
        {
            ASSERT_EQ(ids.XgetNextIOBufferID(), reference.next());
        }
    }
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(ids.XgetNextIOBufferID(), reference.next());
    EXPECT_EQ(ids.XgetLargestIOBufferID(), reference.largest());

    // After a clean-up the numbering starts again from the bottom.
    ids.XCleanup();
    EXPECT_EQ(ids.XgetLargestIOBufferID(), 4095);
    EXPECT_EQ(ids.XgetNextIOBufferID(), 4096);
}

TEST_F(IOBufferID, AFullDynamicAreaFindsTheOneFreedIDAnywhere)
{
    XUniqueDravikLogicIOBufferID ids(0);
    for (int n = 2; n < 0xFFF4; ++n)
        ASSERT_EQ(ids.XgetNextIOBufferID(), n);
    capturedLog([&] { EXPECT_EQ(ids.XgetNextIOBufferID(), noID); });

    for (const int freed : { 2, 63, 64, 4095, 4096, 40000, 0xFFF3 })
    {
        SCOPED_TRACE(freed);
        ids.XreleaseIOBufferID(static_cast<unsigned short>(freed));
        EXPECT_EQ(ids.XgetLargestIOBufferID(), freed - 1);
        EXPECT_EQ(ids.XgetNextIOBufferID(), freed);
        capturedLog([&] { EXPECT_EQ(ids.XgetNextIOBufferID(), noID); });
    }
}
