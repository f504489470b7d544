// One data-model entry: range check, write modes and notifications, data types, byte
// conversions, and the conversions of values to text, numbers and bytes.
#include "DataModel/DataModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using dravik::test::TempFolder;

namespace
{
using Bytes = std::vector<unsigned char>;

// Copies by iterator range, so zero bytes inside the string survive. The tables below rely on this
// for inputs such as a single '\0', which a C-string copy would lose.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The std::string is built explicitly because a bare literal is a pointer, and a pointer converts
// to bool by a standard conversion, ahead of the user-defined conversion to std::string. Text
// passed here ends at its first zero byte; values with embedded zeros go through bytesValue or a
// sized std::string.
DataModelValue text(const char* s)
{
    return DataModelValue(std::string(s));
}

// Wraps the bytes in DataModelVector so that the value holds the byte-sequence kind
// (VALUE_VECTOR). Callers can pass a braced list such as {1, 2}.
DataModelValue bytesValue(const Bytes& b)
{
    return DataModelValue(DataModelVector(b));
}

// Keeps a copy of each notification in arrival order, so a test can check the number of calls as
// well as their content.
struct Recorder
{
    std::vector<std::pair<std::string, DataModelValue>> calls;
    // The returned function captures this, so the Recorder must stay at the same address and
    // outlive the last write to the key it is added to. Copying a Recorder would leave the
    // listener filling the first one.
    DataModelListener listener()
    {
        return [this](const std::string& key, const DataModelValue& value) { calls.emplace_back(key, value); };
    }
};

// Integer key with int bounds and an int default. The fixed name "/Test/Number" is also what
// WriteModesDecideNotifications expects as the first listener argument.
DataModel numberKey(int minimum, int maximum, int def)
{
    return DataModel("/Test/Number", minimum, maximum, def, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_SYS);
}

// Key whose type is the only thing that varies. The bounds are blank because its callers use it
// for check_data_type alone and write nothing to it.
DataModel keyOfType(DataType type, DataModelValue def = DataModelBlank())
{
    return DataModel("/Test/Key", DataModelBlank(), DataModelBlank(), def, type, false, CREATION_NETLIST, HANDLER_DSP);
}

// Supplies four fixed bytes, so a result of "hook" proves that the bytes came through the hook.
// Values hold its address, so the hook is declared before them in each test.
class StaticHook : public DataModelMemoryHook
{
public:
    std::vector<unsigned char> GetDataToVectorVisitor() override { return {'h', 'o', 'o', 'k'}; }
};
} // namespace

TEST(DataModelTest, BoundsAreInclusiveAndRefusedWritesChangeNothing)
{
    DataModel key = numberKey(0, 100, 5);
    Recorder rec;
    key.add_listener(rec.listener());

    // 101 and -1 lie one step outside the two ends, and 100 and 0 further down are the ends
    // themselves, so an off-by-one in either comparison shows up.
    EXPECT_FALSE(key.set_data(SET_DATA_NOTIFY, 101));
    EXPECT_FALSE(key.set_data(SET_DATA_NOTIFY, -1));
    EXPECT_EQ(key.get_data_to_int(), 5);
    // A refused write must also stay silent: a listener told of 101 would act on a value the key
    // does not hold.
    EXPECT_TRUE(rec.calls.empty());

    EXPECT_TRUE(key.set_data(SET_DATA_NOTIFY, 100));
    EXPECT_EQ(key.get_data_to_int(), 100);
    EXPECT_TRUE(key.set_data(SET_DATA_NOTIFY, 0));
    EXPECT_EQ(key.get_data_to_int(), 0);
}

TEST(DataModelTest, WriteModesDecideNotifications)
{
    // Each mode is judged by two writes of the same value: the first changes the key, the second
    // does not.
    struct Case
    {
        SetDataMode mode;
        size_t callsAfterTwoEqualWrites;
    };
    // From 0, writing 50 twice notifies once with SET_DATA_NOTIFY, since the second write changes
    // nothing, and twice with SET_DATA_FORCE_NOTIFY. The other two modes store 50 without a call.
    const Case cases[] = {{SET_DATA_NOTIFY, 1}, {SET_DATA_FORCE_NOTIFY, 2}, {SET_DATA_SILENT, 0}, {SET_DATA_NONE, 0}};
    for (const auto& c : cases)
    {
        // A fresh key per mode brings the value back to 0. With a shared key, the first write of a
        // later mode would already find 50 and count as unchanged.
        DataModel key = numberKey(0, 100, 0);
        Recorder first;
        Recorder second;
        key.add_listener(first.listener());
        key.add_listener(second.listener());
        EXPECT_TRUE(key.set_data(c.mode, 50));
        EXPECT_TRUE(key.set_data(c.mode, 50)) << "an unchanged value is still an accepted write";
        EXPECT_EQ(key.get_data_to_int(), 50);
        // ASSERT ends the whole test on a mismatch, so the modes after a failing one are not run.
        ASSERT_EQ(first.calls.size(), c.callsAfterTwoEqualWrites) << "mode " << c.mode;
        EXPECT_EQ(second.calls.size(), c.callsAfterTwoEqualWrites);
        for (const auto& call : first.calls)
        {
            EXPECT_EQ(call.first, "/Test/Number");
            EXPECT_EQ(call.second, DataModelValue(50));
        }
    }
}

TEST(DataModelTest, ListenersRunInTheOrderTheyWereAdded)
{
    DataModel key = numberKey(0, 10, 0);
    std::string order;
    key.add_listener([&](const std::string&, const DataModelValue&) { order += "a"; });
    key.add_listener([&](const std::string&, const DataModelValue&) { order += "b"; });
    key.add_listener([&](const std::string&, const DataModelValue&) { order += "c"; });
    // The value must differ from the default 0, because SET_DATA_NOTIFY calls no listener for an
    // unchanged value and the string would stay empty.
    key.set_data(SET_DATA_NOTIFY, 3);
    EXPECT_EQ(order, "abc");
}

TEST(DataModelTest, ByteSequenceKeysNotifyOnEveryWrite)
{
    // Byte sequences compare equal whatever they hold (see EqualityOfValues), so a comparison of
    // old and new value cannot reveal a change. These two types therefore notify even when the
    // same bytes are written again.
    for (DataType type : {DATA_BYTES, DATA_BYTE_QUEUE})
    {
        DataModel key("/Test/Bytes", DataModelVector(), DataModelVector(), DataModelVector(), type, false,
                      CREATION_NETLIST, HANDLER_HW);
        Recorder rec;
        key.add_listener(rec.listener());
        EXPECT_TRUE(key.set_data(SET_DATA_NOTIFY, bytesValue({1, 2})));
        EXPECT_TRUE(key.set_data(SET_DATA_NOTIFY, bytesValue({1, 2})));
        EXPECT_TRUE(key.set_data(SET_DATA_SILENT, bytesValue({1, 2})));
        // Two notifying writes give two calls; the silent third adds none, so the mode still
        // counts for byte sequences.
        EXPECT_EQ(rec.calls.size(), 2u) << "type " << type;
    }

    // A text key holding the same text is unchanged: no notification.
    DataModel textKey("/Test/Text", text(""), text(""), text("x"), DATA_STRING, false, CREATION_MODEL_TABLE,
                      HANDLER_SYS);
    Recorder rec;
    textKey.add_listener(rec.listener());
    // The default is already "x", so this write is accepted but changes nothing; "y" below is the
    // first real change.
    textKey.set_data(SET_DATA_NOTIFY, text("x"));
    EXPECT_TRUE(rec.calls.empty());
    textKey.set_data(SET_DATA_NOTIFY, text("y"));
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(DataModelTest, RangeCheckAcceptsOnlyMatchingKinds)
{
    // Comparisons with NaN are false, so a check that refuses on "below minimum or above maximum"
    // lets NaN pass, as the table expects. Rewriting it as "at least minimum and at most maximum"
    // would refuse it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DataModelValue blank = DataModelBlank();
    const DataModelValue vec = DataModelVector();
    const DataModelValue mem = DataModelMemory();
    struct Case
    {
        const char* what;
        DataModelValue value, minimum, maximum;
        bool accepted;
    };
    // The kinds of value and bounds decide first: int, unsigned and float do not mix, and bounds
    // of two different kinds refuse the value. Int bounds also take a bool, without comparing it
    // (true passes 5 to 6), and text, which is read as a number: "7xyz" counts as 7 and passes,
    // "50" is above 10 and fails. Text bounds do not limit text.
    const Case cases[] = {
        {"blank in blank", blank, blank, blank, true},
        {"int in int", 7, 0, 10, true},
        {"int below int", -1, 0, 10, false},
        {"negative int", -5, -10, -1, true},
        {"unsigned in unsigned", DataModelULong(4000000000u), DataModelULong(0u), DataModelULong(4294967295u), true},
        {"unsigned above unsigned", DataModelULong(11u), DataModelULong(0u), DataModelULong(10u), false},
        {"int in unsigned", 7, DataModelULong(0u), DataModelULong(10u), false},
        {"unsigned in int", DataModelULong(7u), 0, 10, false},
        {"float in float", 0.5f, 0.0f, 1.0f, true},
        {"float above float", 1.5f, 0.0f, 1.0f, false},
        {"NaN in float", nan, 0.0f, 1.0f, true},
        {"float in int", 0.5f, 0, 1, false},
        {"int in float", 1, 0.0f, 2.0f, false},
        {"text in text", text("anything"), text("a"), text("b"), true},
        {"bool in bool", true, false, false, true},
        {"bool in int", true, 5, 6, true},
        {"bool in unsigned", true, DataModelULong(0u), DataModelULong(1u), false},
        {"text number in int", text("5"), 0, 10, true},
        {"text number above int", text("50"), 0, 10, false},
        {"text with trailing letters", text("7xyz"), 0, 10, true},
        {"text without number in int", text("abc"), 0, 10, true},
        {"text in unsigned", text("5"), DataModelULong(0u), DataModelULong(10u), false},
        {"bytes in bytes", bytesValue({1}), vec, vec, true},
        {"bytes in blank", bytesValue({1}), blank, blank, false},
        {"computed in computed", mem, mem, mem, true},
        {"int in mixed bounds", 5, 0, DataModelULong(10u), false},
        {"blank in int", blank, 0, 10, false},
    };
    // The row with "abc" prints a debug line, which is kept out of the test output here and
    // checked in the next test.
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
        EXPECT_EQ(RangeCheckVisitor()(c.value, c.minimum, c.maximum), c.accepted) << c.what;
    // The text is dropped, but the call is needed: it ends the capture and gives stdout back, and
    // a second capture cannot start while one is active.
    testing::internal::GetCapturedStdout();
}

TEST(DataModelTest, TextWithoutNumberPassesIntBoundsWithConsoleLine)
{
    DataModel key = numberKey(0, 10, 0);
    testing::internal::CaptureStdout();
    // The bounds check lets unreadable text through, and the write does not convert it: the
    // numeric key then holds the text "abc", as the last check shows.
    EXPECT_TRUE(key.set_data(SET_DATA_SILENT, text("abc")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[DEBUG] RangeCheckVisitor::operator()<std::string, int, int>  : stoi\n");
    EXPECT_EQ(key.get_data_to_str(), "abc");
}

TEST(DataModelTest, TextBeyondIntRangeRaisesToTheCaller)
{
    DataModel key = numberKey(0, 10, 3);
    // 99999999999 is above the int maximum of 2147483647. Unlike text without digits, this raises
    // out of set_data, so a caller passing on foreign text has to expect the exception. It is
    // thrown before the value is stored, hence the 3 afterwards.
    EXPECT_THROW(key.set_data(SET_DATA_NOTIFY, text("99999999999")), std::out_of_range);
    EXPECT_EQ(key.get_data_to_int(), 3);
}

TEST(DataModelTest, FileBackedKeyKeepsItsValueInTheFile)
{
    TempFolder tmp;
    const std::string path = tmp.child("value.bin").getFullPathName().toStdString();
    // For DATA_FILE the default value is the path of the file, while the byte-sequence bounds
    // match what is written to it.
    DataModel key("/Test/File", DataModelVector(), DataModelVector(), DataModelValue(path), DATA_FILE, false,
                  CREATION_MODEL_TABLE, HANDLER_SYS);
    Recorder rec;
    key.add_listener(rec.listener());

    EXPECT_EQ(key.get_data().which(), VALUE_BLANK) << "no file yet";

    // The space, zero byte and newline would be lost or changed by formatted or C-string file
    // access, so they show that content is stored byte for byte.
    ASSERT_TRUE(key.set_data(SET_DATA_NOTIFY, bytesValue({'a', ' ', 0, '\n'})));
    const DataModelValue read = key.get_data();
    ASSERT_EQ(read.which(), VALUE_VECTOR);
    EXPECT_EQ(boost::get<DataModelVector>(read).data, (Bytes{'a', ' ', 0, '\n'}));
    EXPECT_EQ(key.get_data_to_str(), path) << "the value member keeps the path";
    // The write went to the file with SET_DATA_NOTIFY and still called no listener; code that must
    // react to new file content cannot rely on add_listener.
    EXPECT_TRUE(rec.calls.empty());

    // A text value is written as its bytes, replacing the content.
    ASSERT_TRUE(key.set_data(SET_DATA_NOTIFY, text("xy")));
    // Two bytes after four: a write that did not cut the file first would leave the old zero byte
    // and newline behind "xy".
    EXPECT_EQ(dravik::test::readText(tmp.child("value.bin")), "xy");

    // The reset concerns the value member, which is the path, so the stored content survives it.
    key.reset_data();
    EXPECT_EQ(dravik::test::readText(tmp.child("value.bin")), "xy") << "a reset leaves the file alone";
    EXPECT_EQ(key.get_data_to_str(), path);

    DataModel nowhere("/Test/File2", DataModelVector(), DataModelVector(),
                      DataModelValue(tmp.child("missing/folder/v.bin").getFullPathName().toStdString()), DATA_FILE,
                      false, CREATION_MODEL_TABLE, HANDLER_SYS);
    // The parent folders do not exist and the write does not create them; it reports the failure
    // by returning false.
    EXPECT_FALSE(nowhere.set_data(SET_DATA_NOTIFY, bytesValue({1})));
}

TEST(DataModelTest, FileBackedKeyWithABoardPathUsesTheDeviceRoot)
{
    TempFolder tmp;
    // Set before the key is used, so that "/root/data/board.bin" leads to root/data/board.bin
    // below the temporary folder instead of the real /root.
    dravik::test::ScopedEnv root("DRAVIK_ROOT", tmp.path());
    // The folder has to exist first, since a write into a missing folder is refused.
    ASSERT_TRUE(tmp.child("root/data").createDirectory());
    DataModel key("/Test/File", DataModelVector(), DataModelVector(), text("/root/data/board.bin"), DATA_FILE, false,
                  CREATION_MODEL_TABLE, HANDLER_SYS);
    ASSERT_TRUE(key.set_data(SET_DATA_NOTIFY, text("on the board")));
    EXPECT_EQ(dravik::test::readText(tmp.child("root/data/board.bin")), "on the board");
    EXPECT_EQ(boost::get<DataModelVector>(key.get_data()).data, bytesOf("on the board"));
    // The key keeps the board path as it was given; the device root is applied to file access and
    // does not show in the value.
    EXPECT_EQ(key.get_data_to_str(), "/root/data/board.bin");
}

TEST(DataModelTest, FileBackedWriteThatFailsAfterOpeningIsRefused)
{
    // /dev/full opens and then refuses every byte, like a full flash: the write must not
    // pass as done.
    DataModel key("/Test/File", DataModelVector(), DataModelVector(), text("/dev/full"), DATA_FILE, false,
                  CREATION_MODEL_TABLE, HANDLER_SYS);
    // So few bytes can sit in a stream buffer, where the error appears only when the buffer is
    // flushed. Success must therefore be judged after the flush or close.
    EXPECT_FALSE(key.set_data(SET_DATA_NOTIFY, bytesValue(Bytes(64, 'x'))));
}

TEST(DataModelTest, ByteQueueGivesOneByteAtATime)
{
    DataModel key("/Test/Queue", DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTE_QUEUE, false,
                  CREATION_MODEL_TABLE, HANDLER_HW);
    DataModelValue appended;
    ASSERT_TRUE(key.check_data_type({1, 2}, appended));
    ASSERT_TRUE(key.set_data(SET_DATA_SILENT, appended));
    // check_data_type gives the complete new content, {1, 2} plus {3}, and does not store it. The
    // set_data after it replaces the queue, which then holds {1, 2, 3} and not {1, 2, 1, 2, 3}.
    ASSERT_TRUE(key.check_data_type({3}, appended));
    EXPECT_EQ(boost::get<DataModelVector>(appended).data, (Bytes{1, 2, 3})) << "received bytes are appended";
    ASSERT_TRUE(key.set_data(SET_DATA_SILENT, appended));

    // Must come before the loop: get_data takes the front byte out of the queue, while
    // get_data_to_vector reads the whole content and leaves it.
    EXPECT_EQ(key.get_data_to_vector(), (Bytes{1, 2, 3})) << "typed reads do not consume";
    for (unsigned char expected : {1, 2, 3})
    {
        const DataModelValue v = key.get_data();
        ASSERT_EQ(v.which(), VALUE_VECTOR);
        EXPECT_EQ(boost::get<DataModelVector>(v).data, Bytes{expected});
    }
    // A drained queue gives an empty byte sequence, not a blank, so a reader can use
    // boost::get<DataModelVector> without checking the kind first.
    const DataModelValue empty = key.get_data();
    ASSERT_EQ(empty.which(), VALUE_VECTOR);
    EXPECT_TRUE(boost::get<DataModelVector>(empty).data.empty());

    // A queue whose default is text gives that text's bytes one by one.
    DataModel textQueue("/Test/Queue2", DataModelBlank(), DataModelBlank(), text("ab"), DATA_BYTE_QUEUE, false,
                        CREATION_MODEL_TABLE, HANDLER_HW);
    // Each call removes one byte: 'a', then 'b', then nothing. The results are byte sequences
    // although the default was text.
    EXPECT_EQ(boost::get<DataModelVector>(textQueue.get_data()).data, Bytes{'a'});
    EXPECT_EQ(boost::get<DataModelVector>(textQueue.get_data()).data, Bytes{'b'});
    EXPECT_TRUE(boost::get<DataModelVector>(textQueue.get_data()).data.empty());
}

TEST(DataModelTest, ResetRestoresDefaultWithoutNotification)
{
    DataModel key = numberKey(0, 100, 42);
    Recorder rec;
    key.add_listener(rec.listener());
    key.set_data(SET_DATA_NOTIFY, 7);
    // Goes back to the constructor's default of 42. The single recorded call belongs to the write
    // of 7, so listeners are not told that the value changed back.
    key.reset_data();
    EXPECT_EQ(key.get_data_to_int(), 42);
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(DataModelTest, ReceivedBytesBecomeValuesOfTheKeysType)
{
    struct Case
    {
        DataType type;
        std::string input;
        bool ok;
        DataModelValue expected;
    };
    const Case cases[] = {
        {DATA_NONE, "xyz", true, DataModelBlank()},
        {DATA_STRING, "hello", true, text("hello")},
        {DATA_NUMBER, "-12", true, -12},
        {DATA_NUMBER, "+3.5", true, 3.5f},
        {DATA_NUMBER, ".5", true, 0.5f},
        {DATA_NUMBER, "1.2.3", false, DataModelBlank()},
        {DATA_NUMBER, "1e5", false, DataModelBlank()},
        {DATA_NUMBER, "", false, DataModelBlank()},
        {DATA_NUMBER, "-", false, DataModelBlank()},
        {DATA_NUMBER, " 5", false, DataModelBlank()},
        {DATA_NUMBER, "99999999999", false, DataModelBlank()},
        {DATA_BOOL, "1", true, true},
        {DATA_BOOL, std::string(1, '\x01'), true, true},
        {DATA_BOOL, "0", true, false},
        {DATA_BOOL, std::string(1, '\0'), true, false},
        {DATA_BOOL, "TRUE", true, true},
        {DATA_BOOL, "true", true, true},
        {DATA_BOOL, "FALSE", true, false},
        {DATA_BOOL, "True", false, DataModelBlank()},
        {DATA_BOOL, std::string(1, '\x02'), false, DataModelBlank()},
        {DATA_BOOL, "", false, DataModelBlank()},
        {DATA_IPV4, "192.168.1.10", true, text("192.168.1.10")},
        {DATA_IPV4, "256.1.1.1", false, DataModelBlank()},
        {DATA_IPV4, "10.0.0", false, DataModelBlank()},
        {DATA_IPV4, std::string("1.2.3.4\0x", 9), false, DataModelBlank()},
        {DATA_MEMORY, "x", false, DataModelBlank()},
        {static_cast<DataType>(42), "x", false, DataModelBlank()},
    };
    for (const auto& c : cases)
    {
        DataModel key = keyOfType(c.type);
        // Starts as text that no row expects, so an accepted input that left the output unwritten
        // would fail the comparison. After a refusal the output is not checked.
        DataModelValue out = std::string("untouched");
        EXPECT_EQ(key.check_data_type(bytesOf(c.input), out), c.ok) << c.type << " '" << c.input << "'";
        if (c.ok)
        {
            EXPECT_EQ(out.which(), c.expected.which()) << c.type << " '" << c.input << "'";
            EXPECT_EQ(out, c.expected) << c.type << " '" << c.input << "'";
        }
    }

    // These types take the bytes as they are, including 0 and 255, with no text conversion.
    for (DataType type : {DATA_FILE, DATA_BYTES})
    {
        DataModelValue out;
        ASSERT_TRUE(keyOfType(type).check_data_type({0, 9, 255}, out));
        ASSERT_EQ(out.which(), VALUE_VECTOR);
        EXPECT_EQ(boost::get<DataModelVector>(out).data, (Bytes{0, 9, 255}));
    }
}

TEST(DataModelTest, ValuesAsText)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    StaticHook hook;
    struct Case
    {
        DataModelValue value;
        std::string text;
    };
    // Floats are written with up to nine significant digits, enough for a normal float to read
    // back unchanged, which is why 0.1f shows as 0.100000001. Blank, byte-sequence and computed
    // values have no text; the hook's bytes do not appear here.
    const Case cases[] = {
        {-7, "-7"},
        {DataModelULong(4294967295u), "4294967295"},
        {text("as is"), "as is"},
        {1.5f, "1.5"},
        {0.1f, "0.100000001"},
        {1e10f, "1e+10"},
        {nan, "nan"},
        {-inf, "-inf"},
        {true, "1"},
        {false, "0"},
        {DataModelBlank(), ""},
        {bytesValue({'a'}), ""},
        {DataModelMemory(&hook), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boost::apply_visitor(GetDataToStringVisitor(), c.value), c.text);
}

TEST(DataModelTest, ValuesAsIntGoThroughTheirText)
{
    struct Case
    {
        DataModelValue value;
        int expected;
        std::string console;
    };
    // The number is read from the text and reading stops at the first character that does not fit:
    // 1e10f becomes "1e+10" and gives 1, -2.75f gives -2. Unreadable or too large text gives -1
    // and a console line, so the result alone cannot be told from a real -1.
    const Case cases[] = {
        {0.5f, 0, ""},
        {1.5f, 1, ""},
        {1e10f, 1, ""},
        {-2.75f, -2, ""},
        {DataModelULong(2147483647u), 2147483647, ""},
        {DataModelULong(4294967295u), -1, "[DEBUG] OFR - GetDataToIntVisitor : stoi  str = 4294967295\n"},
        {text("12abc"), 12, ""},
        {text("  -4"), -4, ""},
        {text("abc"), -1, "[DEBUG] IAG - GetDataToIntVisitor : stoi  str = abc\n"},
        {true, 1, ""},
        {DataModelBlank(), -1, "[DEBUG] IAG - GetDataToIntVisitor : stoi  str = \n"},
        {bytesValue({'7'}), -1, "[DEBUG] IAG - GetDataToIntVisitor : stoi  str = \n"},
    };
    for (const auto& c : cases)
    {
        // Captured per row, so that each console line is matched with the value that caused it.
        testing::internal::CaptureStdout();
        const int result = boost::apply_visitor(GetDataToIntVisitor(), c.value);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.expected) << c.value.which();
        EXPECT_EQ(out, c.console);
    }
}

TEST(DataModelTest, ValuesAsUnsignedFollowTheBoards32BitConversion)
{
    struct Case
    {
        DataModelValue value;
        DataModelULong expected;
    };
    // Negative numbers wrap modulo 2^32: -1 gives 4294967295, and "-4294967295" gives 4294967296 -
    // 4294967295 = 1.
    const Case cases[] = {
        {-1, 4294967295u},
        {DataModelULong(7u), 7u},
        {text("4294967295"), 4294967295u},
        {text(" -1"), 4294967295u},
        {text("-4294967295"), 1u},
        {text("12abc"), 12u},
        {2.9f, 2u},
        {true, 1u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boost::apply_visitor(GetDataToULongVisitor(), c.value), c.expected) << c.value;

    // One above the 32-bit maximum raises even on a host whose unsigned long has 64 bits. Errors
    // reach the caller here, whereas the int conversion answers with -1.
    EXPECT_THROW(boost::apply_visitor(GetDataToULongVisitor(), text("4294967296")), std::out_of_range);
    EXPECT_THROW(boost::apply_visitor(GetDataToULongVisitor(), text("abc")), std::invalid_argument);
    EXPECT_THROW(boost::apply_visitor(GetDataToULongVisitor(), DataModelValue(DataModelBlank())),
                 std::invalid_argument);
}

TEST(DataModelTest, ValuesAsFloatAndBool)
{
    EXPECT_EQ(boost::apply_visitor(GetDataToFloatVisitor(), DataModelValue(text("2.5"))), 2.5f);
    EXPECT_EQ(boost::apply_visitor(GetDataToFloatVisitor(), DataModelValue(-3)), -3.0f);
    EXPECT_EQ(boost::apply_visitor(GetDataToFloatVisitor(), DataModelValue(true)), 1.0f);
    // NaN is not equal to itself, so EXPECT_EQ could not check this result.
    EXPECT_TRUE(std::isnan(boost::apply_visitor(GetDataToFloatVisitor(), DataModelValue(std::nanf("")))));
    EXPECT_THROW(boost::apply_visitor(GetDataToFloatVisitor(), text("x")), std::invalid_argument);
    // 1e50 is beyond the largest float, about 3.4e38.
    EXPECT_THROW(boost::apply_visitor(GetDataToFloatVisitor(), text("1e50")), std::out_of_range);
    // The text of a subnormal float does not read back within the float range.
    EXPECT_THROW(boost::apply_visitor(GetDataToFloatVisitor(), DataModelValue(1e-40f)), std::out_of_range);

    struct Case
    {
        DataModelValue value;
        bool expected;
    };
    // The rows agree with comparing the value's text with "1": 1.0f is written as "1" and counts
    // as true, while 2, 1.5f and the text "true" do not. The byte '1' is false because byte
    // sequences have no text.
    const Case cases[] = {{1, true},           {2, false},         {DataModelULong(1u), true}, {text("1"), true},
                          {text("true"), false}, {1.0f, true},     {1.5f, false},              {true, true},
                          {false, false},       {DataModelBlank(), false}, {bytesValue({'1'}), false}};
    for (const auto& c : cases)
        EXPECT_EQ(boost::apply_visitor(GetDataToBooleanVisitor(), c.value), c.expected) << c.value;
}

TEST(DataModelTest, ValuesAsBytes)
{
    StaticHook hook;
    struct Case
    {
        DataModelValue value;
        std::string bytes;
    };
    // The byte form is separate from the text form: 1.5f has six decimals here but is "1.5" as
    // text, and a bool is spelled out instead of "1" or "0". The length 2 is needed because the
    // literal starts with a zero byte. A computed value asks its hook, and without a hook gives no
    // bytes.
    const Case cases[] = {
        {DataModelBlank(), ""},
        {-12, "-12"},
        {DataModelULong(4294967295u), "-1"},
        {text("abc"), "abc"},
        {1.5f, "1.500000"},
        {true, "true"},
        {false, "false"},
        {bytesValue({0, 1}), std::string("\0\1", 2)},
        {DataModelMemory(&hook), "hook"},
        {DataModelMemory(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boost::apply_visitor(GetDataToVectorVisitor(), c.value), bytesOf(c.bytes)) << c.value.which();
}

TEST(DataModelTest, EqualityOfValues)
{
    // Code that needs to know whether bytes differ must compare the data members, as the tests
    // above do through boost::get; comparing whole values would pass for unequal content.
    EXPECT_EQ(bytesValue({1}), bytesValue({2})) << "byte sequences always count as equal";
    EXPECT_EQ(DataModelValue(DataModelBlank()), DataModelValue(DataModelBlank()));
    // Values of different kinds are unequal even when their numbers agree, so replacing int 1 by
    // true or by unsigned 1 counts as a change.
    EXPECT_FALSE(DataModelValue(1) == DataModelValue(true));
    EXPECT_FALSE(DataModelValue(1) == DataModelValue(DataModelULong(1u)));
    EXPECT_FALSE(DataModelValue(1) == DataModelValue(2));
    EXPECT_FALSE(text("a") == text("b"));
    // Both have empty text, yet a blank is not the same as an empty byte sequence.
    EXPECT_FALSE(DataModelValue(DataModelBlank()) == bytesValue({}));
}

TEST(DataModelTest, StreamOutputWritesNothingForMarkers)
{
    StaticHook hook;
    std::ostringstream out;
    // The separators make the empty outputs visible: blank, bytes and computed value write
    // nothing, which leaves the three bars at the start of the result.
    out << DataModelValue(DataModelBlank()) << "|" << bytesValue({'x'}) << "|" << DataModelValue(DataModelMemory(&hook))
        << "|" << DataModelValue(36.5f) << "|" << DataModelValue(true) << "|" << text("t");
    EXPECT_EQ(out.str(), "|||36.5|1|t");
}
