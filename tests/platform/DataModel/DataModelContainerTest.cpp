// The data-model container: look-ups, reads and writes by key, the listeners switch, change
// counters, clearing and byte conversions by key.
#include "DataModel/DataModelContainer.h"

#include "support/DataModelTestRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// The text goes through std::string first, so the value is built from a string and not from a raw
// pointer. A null pointer must not be passed, as std::string cannot be built from one.
DataModelValue text(const char* s)
{
    return DataModelValue(std::string(s));
}

const std::string C_number = "/Sys/Number";
const std::string C_text = "/Sys/Text";
const std::string C_unsigned = "/Sys/Unsigned";
const std::string C_queue = "/CPU/Serial/Output/1";
const std::string C_netlist = "/DSP/DVKMOD/3/1/0/0/2";
const std::string C_volatile = "/Sys/Volatile";

// GoogleTest builds a new fixture object for each test, so a write, clear or listener in one test
// cannot reach the next. The six keys differ in value type, persistence, creation mode and
// handler, so that a test can show which of these an operation goes by. Several tests rely on the
// total of six.
class DataModelContainerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // After the key come the lower bound, the upper bound and the default, then type,
        // persistence, creation mode and handler. With 0, 100 and 10 a fresh read gives 10, and a
        // later write of 500 is refused.
        dm.create(C_number, 0, 100, 10, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        dm.create(C_text, text(""), text(""), text("default"), DATA_STRING, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        // The bounds are DataModelULong values, not ints. The type matters as well as the range,
        // because a plain int written to this key is refused.
        dm.create(C_unsigned, DataModelULong(0u), DataModelULong(4294967295u), DataModelULong(0u), DATA_NUMBER, true,
                  CREATION_MODEL_TABLE, HANDLER_HW);
        dm.create(C_queue, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTE_QUEUE, false,
                  CREATION_MODEL_TABLE, HANDLER_HW);
        // This is the one netlist key of the six, so clearing by CREATION_NETLIST takes the total
        // from 6 to 5.
        dm.create(C_netlist, -50, 50, 1, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        dm.create(C_volatile, 0, 100, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_SYS);
    }

    // The root is declared before the container, so it is constructed first and destroyed last.
    // Swapping the two members would let the container outlive it.
    DataModelTestRoot root;
    DataModelContainer dm;
};
} // namespace

TEST_F(DataModelContainerTest, ExistingKeyIsNotReplacedByASecondCreate)
{
    // The result is true although nothing is created, so callers cannot read true as "newly
    // added". Type, default, creation mode and handler all differ from the first create, which
    // lets the checks below notice a partial overwrite.
    EXPECT_TRUE(dm.create(C_number, text(""), text(""), text("other"), DATA_STRING, false, CREATION_NETLIST, HANDLER_CTL));
    EXPECT_EQ(dm.get_data_type(C_number), DATA_NUMBER);
    EXPECT_EQ(dm.get_handler_type(C_number), HANDLER_SYS);
    EXPECT_EQ(dm.get_data_mode(C_number), CREATION_MODEL_TABLE);
    EXPECT_EQ(dm.get_data_to_int(C_number), 10);
    EXPECT_EQ(dm.get_data_objects().size(), 6u);
}

TEST_F(DataModelContainerTest, MissingKeysGiveNeutralResultsSilently)
{
    const std::string missing = "/No/Such/Key";
    // The capture spans reads, writes, reset and reload, so one stray message from any of them
    // fails the test. GoogleTest allows one stdout capture at a time, so it has to be ended before
    // another begins.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.is_exist(missing));
    EXPECT_EQ(dm.get_handler_type(missing), HANDLER_NONE);
    EXPECT_EQ(dm.get_data_type(missing), DATA_NONE);
    EXPECT_EQ(dm.get_data_mode(missing), CREATION_NONE);
    EXPECT_EQ(dm.get_data(missing).which(), VALUE_BLANK);
    EXPECT_EQ(dm.get_data_to_int(missing), 0);
    EXPECT_EQ(dm.get_data_to_ulong(missing), 0u);
    EXPECT_EQ(dm.get_data_to_float(missing), 0.0f);
    EXPECT_FALSE(dm.get_data_to_bool(missing));
    EXPECT_EQ(dm.get_data_to_str(missing), "");
    EXPECT_EQ(dm.set_listener(missing, [](const std::string&, const DataModelValue&) {}), nullptr);
    EXPECT_EQ(dm.vector_to_variant(missing, {'1'}).which(), VALUE_BLANK);
    EXPECT_FALSE(dm.append_data(SET_DATA_SILENT, missing, {'1'}));
    dm.set_data(SET_DATA_NOTIFY, missing, 5);
    dm.reset_data(missing);
    dm.reload_data(missing, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The three writing calls above were ignored, not stored under a new key or counted as
    // changes.
    EXPECT_EQ(dm.get_num_of_change(), 0);
    EXPECT_TRUE(dm.is_exist(C_number));
}

TEST_F(DataModelContainerTest, ListenersStaySilentUntilEnabled)
{
    int calls = 0;
    std::string lastKey;
    ASSERT_NE(dm.set_listener(C_number, [&](const std::string& key, const DataModelValue&) {
        ++calls;
        lastKey = key;
    }),
              nullptr);

    dm.set_data(SET_DATA_NOTIFY, C_number, 20);
    // The second write repeats 20 in the forcing mode. Neither notify mode gets past the disabled
    // switch.
    dm.set_data(SET_DATA_FORCE_NOTIFY, C_number, 20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dm.get_data_to_int(C_number), 20) << "the value is stored all the same";

    dm.enable_listeners();
    dm.set_data(SET_DATA_NOTIFY, C_number, 30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastKey, C_number);
    // Two quiet modes are told apart here: SET_DATA_SILENT stores 31 without calling the listener,
    // while SET_DATA_NONE leaves the value alone, so the read gives 31 and not 32.
    dm.set_data(SET_DATA_SILENT, C_number, 31);
    dm.set_data(SET_DATA_NONE, C_number, 32);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dm.get_data_to_int(C_number), 31) << "mode 0 writes nothing";

    dm.disable_listeners();
    dm.set_data(SET_DATA_NOTIFY, C_number, 40);
    EXPECT_EQ(calls, 1);
}

TEST_F(DataModelContainerTest, AnOwnerTakesAwayTheListenersItAddedAndNoOther)
{
    // A service that registers its listeners anew at each reload takes those of the earlier
    // load away first; listeners of other owners, and those added without one, stay in
    // their order.
    dm.enable_listeners();
    std::string order;
    // Owners are told apart by address, not by value: both ints hold 0 yet count as different
    // owners. They are declared in the test body so that their addresses stay valid and distinct
    // throughout.
    const int owner = 0;
    const int other = 0;
    const auto add = [&](const std::string& key, char mark, const void* by) {
        // The lambda copies mark because it outlives this call, where mark is a parameter. It
        // refers to order, so all listeners append to one string and their calling order can be
        // read from it.
        return dm.set_listener(key, [&order, mark](const std::string&, const DataModelValue&) { order += mark; }, by);
    };
    ASSERT_NE(add(C_number, 'a', nullptr), nullptr);
    ASSERT_NE(add(C_number, 'b', &owner), nullptr);
    ASSERT_NE(add(C_number, 'c', &other), nullptr);
    ASSERT_NE(add(C_number, 'd', &owner), nullptr);
    ASSERT_NE(add(C_text, 'e', &owner), nullptr);
    // A listener for a missing key is not kept, which is why the removal below counts three and
    // not four.
    EXPECT_EQ(add("/No/Such/Key", 'f', &owner), nullptr);
    EXPECT_EQ(dm.listener_count(C_number), 4u);
    EXPECT_EQ(dm.listener_count("/No/Such/Key"), 0u);

    EXPECT_EQ(dm.remove_listeners(nullptr), 0u) << "listeners without an owner are nobody's to take";
    // One call covers all keys: 'b' and 'd' on C_number plus 'e' on C_text make 3. That leaves 'a'
    // and 'c' in the order they were added.
    EXPECT_EQ(dm.remove_listeners(&owner), 3u);
    EXPECT_EQ(dm.listener_count(C_number), 2u);
    EXPECT_EQ(dm.listener_count(C_text), 0u);
    dm.set_data(SET_DATA_NOTIFY, C_number, 20);
    dm.set_data(SET_DATA_NOTIFY, C_text, text("changed"));
    EXPECT_EQ(order, "ac");

    EXPECT_EQ(dm.remove_listeners(&owner), 0u);
    ASSERT_NE(add(C_number, 'g', &owner), nullptr);
    // The value moves from 20 to 21, so this is a real change. The new listener runs last, which
    // appends "acg" to the earlier "ac".
    dm.set_data(SET_DATA_NOTIFY, C_number, 21);
    EXPECT_EQ(order, "acacg") << "an owner adds again after it took its listeners away";
}

TEST_F(DataModelContainerTest, ListenerMayReadTheContainerWhileItRuns)
{
    // Listeners run under the object lock on the writing thread; a read from inside one must
    // not hang the writer.
    dm.enable_listeners();
    std::string seen;
    // The listener reads a different key, the value it was handed and the key's existence.
    // std::to_string turns the bool into "1", which gives "default/55/1".
    dm.set_listener(C_number, [&](const std::string&, const DataModelValue& value) {
        seen = dm.get_data_to_str(C_text) + "/" + DataModelContainer::variant_to_string(value) + "/" +
               std::to_string(dm.is_exist(C_text));
    });
    // The write runs on its own thread, so the reads inside the listener happen on the thread that
    // holds the lock. The join must come before seen is read, and it is where a deadlock would
    // show as a hang.
    std::thread writer([&] { dm.set_data(SET_DATA_NOTIFY, C_number, 55); });
    writer.join();
    EXPECT_EQ(seen, "default/55/1");
}

TEST_F(DataModelContainerTest, PersistentWritesCountEveryAcceptedWriteButDirtyOnlyOnChange)
{
    EXPECT_FALSE(dm.is_dirty());
    dm.set_data(SET_DATA_SILENT, C_number, 50);
    EXPECT_TRUE(dm.is_dirty());
    EXPECT_EQ(dm.get_num_of_change(), 1);

    // The first write is in range but its key is not persistent. The second goes to a persistent
    // key but 500 is above the maximum of 100. Neither moves the counter from 1.
    dm.set_data(SET_DATA_SILENT, C_volatile, 50);
    dm.set_data(SET_DATA_SILENT, C_number, 500);
    EXPECT_EQ(dm.get_num_of_change(), 1) << "refused and non-persistent writes do not count";

    // Saving clears the dirty flag but leaves the counter, so the next accepted write takes it
    // from 1 to 2.
    ASSERT_TRUE(dm.save_data_file());
    ASSERT_FALSE(dm.is_dirty());
    dm.set_data(SET_DATA_SILENT, C_number, 50);
    EXPECT_FALSE(dm.is_dirty()) << "the same value as persisted";
    EXPECT_EQ(dm.get_num_of_change(), 2) << "but the write counts";
    EXPECT_EQ(dm.get_num_of_change_since_boot(), 2);

    // There are two counters. This call zeroes one, while the count since boot stays at 2.
    dm.reset_num_of_change();
    EXPECT_EQ(dm.get_num_of_change(), 0);
    EXPECT_EQ(dm.get_num_of_change_since_boot(), 2);
}

TEST_F(DataModelContainerTest, TextBeyondIntRangeIsDroppedSilently)
{
    testing::internal::CaptureStdout();
    // The text is numeric but above the int maximum of 2147483647. The failed conversion must not
    // escape as an exception, and the default of 10 stays in place.
    EXPECT_NO_THROW(dm.set_data(SET_DATA_NOTIFY, C_number, text("99999999999")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dm.get_data_to_int(C_number), 10);
    EXPECT_EQ(dm.get_num_of_change(), 0);
}

TEST_F(DataModelContainerTest, NumberConversionsByKey)
{
    dm.set_data(SET_DATA_SILENT, C_text, text("abc"));
    // Text that is no number throws, whereas a number too large for the target type reads as 0.
    // Callers of these typed reads have to expect both outcomes.
    EXPECT_THROW(dm.get_data_to_ulong(C_text), std::invalid_argument);
    EXPECT_THROW(dm.get_data_to_float(C_text), std::invalid_argument);

    dm.set_data(SET_DATA_SILENT, C_text, text("99999999999"));
    EXPECT_EQ(dm.get_data_to_ulong(C_text), 0u) << "beyond 32 bits reads as 0";
    // The largest float is about 3.4e38, so 1e40 parses as a number but does not fit.
    dm.set_data(SET_DATA_SILENT, C_text, text("1e40"));
    EXPECT_EQ(dm.get_data_to_float(C_text), 0.0f) << "beyond the float range reads as 0";

    dm.set_data(SET_DATA_SILENT, C_unsigned, DataModelULong(4000000000u));
    EXPECT_EQ(dm.get_data_to_ulong(C_unsigned), 4000000000u);
    EXPECT_EQ(dm.get_data_to_str(C_unsigned), "4000000000");
    // Reading as bool is not a test for non-zero: 4000000000 reads as false, and 1 reads as true.
    EXPECT_FALSE(dm.get_data_to_bool(C_unsigned));
    dm.set_data(SET_DATA_SILENT, C_unsigned, DataModelULong(1u));
    EXPECT_TRUE(dm.get_data_to_bool(C_unsigned));

    // An int never passes unsigned bounds.
    dm.set_data(SET_DATA_SILENT, C_unsigned, 7);
    // 7 lies between 0 and 4294967295 by value, but it was written as an int, so the earlier 1 is
    // still there.
    EXPECT_EQ(dm.get_data_to_ulong(C_unsigned), 1u);
}

TEST_F(DataModelContainerTest, ClearByCreationModeAndHandlerType)
{
    int calls = 0;
    dm.enable_listeners();
    dm.set_listener(C_number, [&](const std::string&, const DataModelValue&) { ++calls; });
    dm.set_data(SET_DATA_NOTIFY, C_number, 77);
    dm.set_data(SET_DATA_SILENT, C_netlist, 5);
    ASSERT_EQ(calls, 1);

    // Clearing by creation mode acts in two ways. Netlist keys are erased, while model-table keys
    // stay and go back to their defaults, as the 77 that becomes 10 shows below.
    dm.clear(CREATION_NETLIST);
    EXPECT_FALSE(dm.is_exist(C_netlist));
    EXPECT_EQ(dm.get_data_to_int(C_number), 77) << "model-table keys stay as they are";

    dm.clear(CREATION_MODEL_TABLE);
    EXPECT_EQ(dm.get_data_to_int(C_number), 10);
    EXPECT_EQ(calls, 1) << "a reset notifies nobody";
    EXPECT_TRUE(dm.is_exist(C_number));

    // CREATION_NONE matches no key, so the five left after the netlist clear remain.
    dm.clear(CREATION_NONE);
    EXPECT_EQ(dm.get_data_objects().size(), 5u);

    // Clearing by handler erases keys even if they come from the model table, unlike the clear by
    // CREATION_MODEL_TABLE above. The type of the argument decides which behaviour applies.
    dm.clear(HANDLER_HW);
    EXPECT_FALSE(dm.is_exist(C_unsigned));
    EXPECT_FALSE(dm.is_exist(C_queue));
    EXPECT_TRUE(dm.is_exist(C_text));
}

TEST_F(DataModelContainerTest, ResetOfPersistentKeyPersistsTheDefault)
{
    dm.set_data(SET_DATA_SILENT, C_number, 60);
    ASSERT_TRUE(dm.save_data_file());
    ASSERT_FALSE(dm.is_dirty());

    // Resetting a non-persistent key leaves the flag alone. Resetting C_number sets it, because
    // the default of 10 differs from the 60 just saved.
    dm.reset_data(C_volatile);
    EXPECT_FALSE(dm.is_dirty());
    dm.reset_data(C_number);
    EXPECT_TRUE(dm.is_dirty());
    EXPECT_EQ(dm.get_data_to_int(C_number), 10);
    EXPECT_EQ(dm.get_num_of_change(), 1) << "a reset is not counted";
}

TEST_F(DataModelContainerTest, BytesConvertByTheKeysType)
{
    dm.create("/Sys/Flag", 0, 1, 0, DATA_BOOL, false, CREATION_MODEL_TABLE, HANDLER_SYS);
    // The bytes are read according to the key's type, and for a bool the match is case-sensitive:
    // "TRUE" converts, "True" gives a blank value.
    EXPECT_EQ(dm.vector_to_variant("/Sys/Flag", {'T', 'R', 'U', 'E'}), DataModelValue(true));
    EXPECT_EQ(dm.vector_to_variant("/Sys/Flag", {'T', 'r', 'u', 'e'}).which(), VALUE_BLANK);
    EXPECT_EQ(dm.vector_to_variant(C_number, {'4', '2'}), DataModelValue(42));

    dm.set_data(SET_DATA_SILENT, C_queue, DataModelVector({1, 2}));
    // For a byte queue the result is what the queue already holds followed by the new bytes, so
    // {1, 2} and {3} give {1, 2, 3}.
    const DataModelValue appended = dm.vector_to_variant(C_queue, {3});
    ASSERT_EQ(appended.which(), VALUE_VECTOR);
    EXPECT_EQ(boost::get<DataModelVector>(appended).data, (Bytes{1, 2, 3}));

    // The conversions without a key.
    EXPECT_EQ(DataModelContainer::variant_to_vector(DataModelULong(2147483648u)), (Bytes{'-', '2', '1', '4', '7', '4', '8', '3', '6', '4', '8'}));
    // Parsing stops at the first character that is not a digit, so "17x" gives 17.
    EXPECT_EQ(DataModelContainer::variant_to_int(text("17x")), 17);
    // A negative int wraps modulo 2^32: 4294967296 - 2 = 4294967294.
    EXPECT_EQ(DataModelContainer::variant_to_ulong(-2), 4294967294u);
    EXPECT_EQ(DataModelContainer::variant_to_string(0.25f), "0.25");
}

TEST_F(DataModelContainerTest, ByteQueueReadsTakeOneByteEach)
{
    ASSERT_TRUE(dm.append_data(SET_DATA_SILENT, C_queue, {'a', 'b'}));
    ASSERT_TRUE(dm.append_data(SET_DATA_SILENT, C_queue, {'c'}));
    EXPECT_EQ(dm.get_data_to_str(C_queue), "") << "a typed read neither shows nor takes bytes";
    std::string taken;
    // get_data removes the byte it returns, so repeated reads walk through the queue. The loop
    // makes four reads for three bytes: the last must still give a vector, an empty one, and not a
    // blank value.
    for (int i = 0; i < 4; ++i)
    {
        const DataModelValue v = dm.get_data(C_queue);
        ASSERT_EQ(v.which(), VALUE_VECTOR);
        for (unsigned char c : boost::get<DataModelVector>(v).data)
            taken += static_cast<char>(c);
    }
    EXPECT_EQ(taken, "abc");
}

TEST_F(DataModelContainerTest, AByteQueueHoldsAtMostItsLimitAndDropsWhatDoesNotFitWhole)
{
    const size_t limit = DataModel::C_ByteQueueLimit;
    // Ten bytes of room are left. The 11-byte append is then refused whole instead of storing its
    // first ten bytes, and the 10-byte append fills the queue exactly.
    ASSERT_TRUE(dm.append_data(SET_DATA_SILENT, C_queue, Bytes(limit - 10, 'a')));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.append_data(SET_DATA_SILENT, C_queue, Bytes(11, 'b'))) << "one byte too many";
    EXPECT_TRUE(dm.append_data(SET_DATA_SILENT, C_queue, Bytes(10, 'c'))) << "exactly full";
    EXPECT_FALSE(dm.append_data(SET_DATA_SILENT, C_queue, Bytes(1, 'd')));
    EXPECT_FALSE(dm.append_data(SET_DATA_SILENT, C_queue, Bytes(5, 'e')));
    const std::string console = testing::internal::GetCapturedStdout();
    // One line for the drops that came close together, not one for each.
    EXPECT_EQ(console, "[DEBUG] Byte queue " + C_queue + " is full: 11 bytes dropped\n");

    // The other ways of writing the queue hold to the same limit.
    EXPECT_EQ(dm.vector_to_variant(C_queue, Bytes(1, 'f')).which(), VALUE_BLANK);
    // Replacing the whole content is also checked against the limit. One byte too many is refused,
    // and the bytes already queued stay.
    EXPECT_FALSE(dm.set_data(SET_DATA_SILENT, C_queue, DataModelValue(DataModelVector(Bytes(limit + 1, 'g')))));

    // The queue holds what it took, whole and in order; once a byte is sent there is room again.
    EXPECT_EQ(DataModelContainer::variant_to_vector(dm.get_data(C_queue)), Bytes(1, 'a'));
    // The read above took one byte, so exactly one more fits.
    EXPECT_TRUE(dm.append_data(SET_DATA_SILENT, C_queue, Bytes(1, 'h')));
    std::string rest;
    for (;;)
    {
        const Bytes one = DataModelContainer::variant_to_vector(dm.get_data(C_queue));
        // An empty vector marks the end of the queue.
        if (one.empty())
            break;
        rest += static_cast<char>(one.front());
    }
    // Of the limit - 10 'a' bytes one was already taken, leaving limit - 11. Then come the ten 'c'
    // bytes and the 'h', with nothing from the refused appends.
    EXPECT_EQ(rest, std::string(limit - 11, 'a') + std::string(10, 'c') + "h");
    // The queue has been drained, and a write of exactly the limit is accepted.
    EXPECT_TRUE(dm.set_data(SET_DATA_SILENT, C_queue, DataModelValue(DataModelVector(Bytes(limit, 'i')))));
}

TEST_F(DataModelContainerTest, WritingAPersistentByteQueueDoesNotTakeItsBytes)
{
    dm.create("/CPU/Persisted/Queue", DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTE_QUEUE, true,
              CREATION_MODEL_TABLE, HANDLER_HW);
    // An append to a persistent key also sets the dirty flag. If that work read the queue through
    // get_data, it would use up a byte, and the reads below would no longer give 1, 2, 3.
    ASSERT_TRUE(dm.append_data(SET_DATA_SILENT, "/CPU/Persisted/Queue", {1, 2, 3}));
    EXPECT_TRUE(dm.is_dirty());
    std::vector<unsigned char> taken;
    for (int i = 0; i < 3; ++i)
    {
        const DataModelValue v = dm.get_data("/CPU/Persisted/Queue");
        // A fatal assertion is needed here, since the next line indexes element 0.
        ASSERT_EQ(boost::get<DataModelVector>(v).data.size(), 1u);
        taken.push_back(boost::get<DataModelVector>(v).data[0]);
    }
    EXPECT_EQ(taken, (Bytes{1, 2, 3}));
}

TEST_F(DataModelContainerTest, AppendsFromTwoThreadsLoseNoByte)
{
    // The serial bridge and the serial IO task both append to an output queue.
    constexpr int C_perThread = 2000;
    // Each thread appends its own tag, so a lost byte can be traced to its writer. The results of
    // the appends are not checked, so the 4000 bytes together must fit within the queue limit, or
    // the drops would look like lost updates.
    auto appender = [&](unsigned char tag) {
        for (int i = 0; i < C_perThread; ++i)
            dm.append_data(SET_DATA_SILENT, C_queue, {tag});
    };
    std::thread a(appender, 'a');
    std::thread b(appender, 'b');
    a.join();
    b.join();

    int as = 0;
    int bs = 0;
    // Draining starts after both joins. With no writer left, an empty read really means the end.
    for (;;)
    {
        const DataModelValue v = dm.get_data(C_queue);
        const auto& bytes = boost::get<DataModelVector>(v).data;
        if (bytes.empty())
            break;
        (bytes[0] == 'a' ? as : bs)++;
    }
    EXPECT_EQ(as, C_perThread);
    EXPECT_EQ(bs, C_perThread);
}

TEST_F(DataModelContainerTest, LookupsStaySafeWhileNetlistKeysAreRecreated)
{
    // A netlist load erases and re-creates keys while handler threads look keys up.
    std::atomic<bool> done{false};
    // The reader may hit the key while it is erased, so its results are ignored: a missing key
    // gives neutral values and drops the write. What counts is that look-ups and erasure can
    // overlap.
    std::thread reader([&] {
        while (!done.load())
        {
            dm.get_handler_type(C_netlist);
            dm.set_data(SET_DATA_SILENT, C_netlist, 3);
            dm.get_data_to_int(C_netlist);
        }
    });
    for (int round = 0; round < 300; ++round)
    {
        // This erases the 20 sub-keys as well as C_netlist itself. The creates that follow
        // therefore insert new entries each round, where otherwise they would find existing keys
        // and change nothing.
        dm.clear(CREATION_NETLIST);
        for (int k = 0; k < 20; ++k)
            dm.create(C_netlist + "/" + std::to_string(k), 0, 9, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        dm.create(C_netlist, -50, 50, 1, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    }
    // The flag ends the reader's loop, and the join must follow before the final checks and before
    // the fixture goes away, as the thread uses both by reference.
    done.store(true);
    reader.join();
    EXPECT_EQ(dm.get_handler_type(C_netlist), HANDLER_DSP);
    // Five fixture keys outside the netlist, C_netlist and its 20 sub-keys make 26.
    EXPECT_EQ(dm.get_data_objects().size(), 26u);
}

TEST_F(DataModelContainerTest, ListPrintsCountAndMatchingEntries)
{
    dm.set_data(SET_DATA_SILENT, C_number, 42);
    testing::internal::CaptureStdout();
    dm.list("Number");
    const std::string out = testing::internal::GetCapturedStdout();
    // The header counts all keys, not the matches, so it says 6 although one entry is printed.
    EXPECT_EQ(out, "[DEBUG] Data objects in Device: 6\n[DEBUG] /Sys/Number:42\n");

    testing::internal::CaptureStdout();
    dm.list();
    const std::string all = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (char c : all)
        lines += c == '\n';
    // One header line plus six entries.
    EXPECT_EQ(lines, 7u);
}

TEST_F(DataModelContainerTest, ListNeverPrintsTheDevicePassword)
{
    dm.create("/Dev/Password", text(""), text(""), text(""), DATA_STRING, true, CREATION_MODEL_TABLE, HANDLER_SYS);
    testing::internal::CaptureStdout();
    dm.list("Password");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] Data objects in Device: 7\n[DEBUG] /Dev/Password:\n");

    dm.set_data(SET_DATA_SILENT, "/Dev/Password", std::string("s3cret"));
    testing::internal::CaptureStdout();
    dm.list();
    const std::string all = testing::internal::GetCapturedStdout();
    // Two checks are needed: the stored text must be absent, and the masked entry must be present,
    // so leaving the key out of the list would not pass. The mask has eight asterisks for a value
    // of six characters, so it does not show the length.
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
    EXPECT_NE(all.find("/Dev/Password:********"), std::string::npos) << all;
}

TEST(DataModelContainerSingletonTest, GetInstanceGivesOneContainer)
{
    DataModelContainer* first = DataModelContainer::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DataModelContainer::GetInstance(), first);
    EXPECT_FALSE(first->IsLoaded());
    // The container is shared by the whole process, so this holds only if no earlier test left
    // keys in it. Tests that fill it have to call ClearInstance at their end.
    EXPECT_EQ(first->get_data_objects().size(), 0u);
}

TEST(DataModelContainerSingletonTest, ClearedContainerIsMadeAgainEmpty)
{
    DataModelTestRoot root;
    DataModelContainer* first = DataModelContainer::GetInstance();
    ASSERT_TRUE(first->create(C_number, 0, 100, 10, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS));
    ASSERT_TRUE(first->set_data(SET_DATA_SILENT, C_number, 20));
    first->enable_listeners();
    // The short interval lets the background save happen soon after start, within the wait below.
    // The write of 20 left the container dirty, so the flag clearing shows that the thread has
    // saved.
    first->set_save_interval(std::chrono::milliseconds(5));
    first->start(nullptr);
    ASSERT_TRUE(dravik::test::eventually([&] { return first->IsLoaded() && !first->is_dirty(); }));

    // Its persistence thread is stopped with it.
    DataModelContainer::ClearInstance();
    // The tests look at the new container's state and do not compare pointers, since a new object
    // may get the old one's address. The first pointer is not used after the clear.
    DataModelContainer* second = DataModelContainer::GetInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->is_exist(C_number));
    EXPECT_EQ(second->get_data_objects().size(), 0u);
    EXPECT_EQ(second->get_num_of_change(), 0);
    EXPECT_EQ(second->get_num_of_change_since_boot(), 0);
    EXPECT_FALSE(second->IsLoaded());
    EXPECT_FALSE(second->is_dirty());
    // Its listeners start disabled, as a new container's do.
    ASSERT_TRUE(second->create(C_number, 0, 100, 10, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_SYS));
    int heard = 0;
    second->set_listener(C_number, [&](const std::string&, const DataModelValue&) { ++heard; });
    // 30 is in range and differs from the default of 10, so the disabled switch is what keeps the
    // listener quiet, even though the first container had its listeners enabled.
    second->set_data(SET_DATA_NOTIFY, C_number, 30);
    EXPECT_EQ(heard, 0);
    // This leaves no key or listener behind for other tests that use GetInstance.
    DataModelContainer::ClearInstance();
}
