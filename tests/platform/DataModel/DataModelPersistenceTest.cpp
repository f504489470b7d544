// Persistence of the data model: the data file's layout, loading at start, the upgrade backup,
// saving (and failing to save) and the persistence thread.
#include "DataModel/DataModelContainer.h"

#include "support/DataModelTestRoot.h"

#include <boost/archive/basic_archive.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using dravik::test::eventually;
using dravik::test::readText;
using dravik::test::writeText;

namespace
{
using Bytes = std::vector<unsigned char>;

DataModelValue text(const char* s)
{
    return DataModelValue(std::string(s));
}

const std::string C_name = "/Dev/Name";
const std::string C_level = "/Sys/Level";
const std::string C_serial = "/Sys/SerialNo";
const std::string C_gain = "/Sys/Gain";
const std::string C_flag = "/Sys/Flag";
const std::string C_blob = "/Sys/Blob";
const std::string C_volatile = "/Sys/Volatile";

/** The keys of one model, as the board logic creates them at every start. */
void createModel(DataModelContainer& dm)
{
    dm.create(C_name, text(""), text(""), text("Dravik"), DATA_STRING, true, CREATION_MODEL_TABLE, HANDLER_SYS);
    dm.create(C_level, 0, 1, 0, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
    dm.create(C_serial, DataModelULong(0u), DataModelULong(4294967295u), DataModelULong(0u), DATA_NUMBER, true,
              CREATION_MODEL_TABLE, HANDLER_SYS);
    dm.create(C_gain, -10.0f, 10.0f, 0.0f, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
    dm.create(C_flag, false, false, false, DATA_BOOL, true, CREATION_MODEL_TABLE, HANDLER_SYS);
    dm.create(C_blob, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTES, true, CREATION_MODEL_TABLE,
              HANDLER_SYS);
    dm.create(C_volatile, 0, 100, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_SYS);
}

/** Bytes of the data file as the board's 32-bit little-endian build writes them. */
struct ArchiveBytes
{
    std::string s;
    ArchiveBytes& u8(uint8_t v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    ArchiveBytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    ArchiveBytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ArchiveBytes& str(const std::string& t)
    {
        u32(static_cast<uint32_t>(t.size()));
        s += t;
        return *this;
    }
    /** First object of a class: tracking off, class version 0. */
    ArchiveBytes& classInfo() { return u8(0).u32(0); }
    /** First value of the variant: Boost tracks variants, so its class information says so
        and every value carries an object number. */
    ArchiveBytes& trackedClassInfo(uint32_t objectId) { return u8(1).u32(0).u32(objectId); }
    ArchiveBytes& header(uint16_t libraryVersion)
    {
        // Signature, library version, sizes of int, long, float, double, and 1 for the order.
        return str("serialization::archive").u16(libraryVersion).u8(4).u8(4).u8(4).u8(8).u32(1);
    }
};

uint16_t currentLibraryVersion()
{
    return static_cast<uint16_t>(boost::archive::BOOST_ARCHIVE_VERSION());
}

/** File operations that fail, or stop dead like a power cut, at one chosen call. */
class ScriptedIo : public DataFileIo
{
public:
    struct PowerCut
    {
    };

    /** The call that fails, counted from 0; or, when negative, every call named failCall
        (on failPath, when that is set). */
    int failAt = -1;
    std::string failCall;
    std::string failPath;
    bool powerCut = false;
    /** When set, the first write takes only this many bytes. */
    size_t shortFirstWrite = 0;
    std::vector<std::string> calls;

    int open(const char* path, int flags, mode_t mode) override
    {
        if (step("open", path))
            return failed(EACCES);
        return DataFileIo::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, size_t count) override
    {
        const bool first = writes++ == 0;
        if (step("write", nullptr))
            return failed(ENOSPC);
        if (first && shortFirstWrite > 0 && count > shortFirstWrite)
            count = shortFirstWrite;
        return DataFileIo::write(fd, data, count);
    }
    int fsync(int fd) override
    {
        if (step("fsync", nullptr))
            return failed(EIO);
        return DataFileIo::fsync(fd);
    }
    int close(int fd) override
    {
        if (step("close", nullptr))
        {
            DataFileIo::close(fd);
            return failed(EIO);
        }
        return DataFileIo::close(fd);
    }
    int rename(const char* from, const char* to) override
    {
        if (step("rename", from))
            return failed(EXDEV);
        return DataFileIo::rename(from, to);
    }
    int unlink(const char* path) override
    {
        if (step("unlink", path))
            return failed(EBUSY);
        return DataFileIo::unlink(path);
    }

private:
    bool step(const char* name, const char* path)
    {
        calls.push_back(name);
        bool chosen = false;
        if (failAt >= 0)
            chosen = count == failAt;
        else if (!failCall.empty())
            chosen = failCall == name && (failPath.empty() || (path != nullptr && failPath == path));
        ++count;
        if (chosen && powerCut)
            throw PowerCut();
        return chosen;
    }
    static int failed(int error)
    {
        errno = error;
        return -1;
    }
    int count = 0;
    int writes = 0;
};

/** A medium that keeps only what was flushed: the bytes written to a file since its last
    fsync sit in the page cache, and a power cut (loseUnflushed) takes them, leaving the file as
    its last fsync left it (empty when it never had one since it was created or emptied). A
    rename carries a file's state to its new name; the names themselves are kept. */
class UnflushedBytesAreLostIo : public ScriptedIo
{
public:
    int open(const char* path, int flags, mode_t mode) override
    {
        const int fd = ScriptedIo::open(path, flags, mode);
        if (fd >= 0 && (flags & O_DIRECTORY) == 0 && (flags & (O_WRONLY | O_RDWR)) != 0)
        {
            files[fd] = path;
            if ((flags & O_TRUNC) != 0)
                durable[path].clear();
        }
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t count) override
    {
        const ssize_t n = ScriptedIo::write(fd, data, count);
        if (n > 0 && files.count(fd) > 0)
            unflushed.insert(files[fd]);
        return n;
    }
    int fsync(int fd) override
    {
        const int result = ScriptedIo::fsync(fd);
        if (result == 0 && files.count(fd) > 0)
        {
            durable[files[fd]] = readText(juce::File::getCurrentWorkingDirectory().getChildFile(files[fd]));
            unflushed.erase(files[fd]);
        }
        return result;
    }
    int close(int fd) override
    {
        files.erase(fd);
        return ScriptedIo::close(fd);
    }
    int rename(const char* from, const char* to) override
    {
        const int result = ScriptedIo::rename(from, to);
        if (result == 0)
        {
            if (durable.count(from) > 0)
                durable[to] = durable[from];
            durable.erase(from);
            if (unflushed.erase(from) > 0)
                unflushed.insert(to);
        }
        return result;
    }

    void loseUnflushed()
    {
        for (const std::string& path : unflushed)
            ASSERT_TRUE(writeText(juce::File::getCurrentWorkingDirectory().getChildFile(path), durable[path])) << path;
        unflushed.clear();
    }

private:
    std::map<int, std::string> files;
    std::map<std::string, std::string> durable;
    std::set<std::string> unflushed;
};

class DataModelPersistenceTest : public testing::Test
{
protected:
    /** A container as the next start of the daemon has it: keys created, stored values
        loaded. */
    std::unique_ptr<DataModelContainer> restart()
    {
        auto dm = std::make_unique<DataModelContainer>();
        createModel(*dm);
        testing::internal::CaptureStdout();
        dm->load_data_file();
        lastLoadOutput = testing::internal::GetCapturedStdout();
        return dm;
    }

    DataModelTestRoot root;
    std::string lastLoadOutput;
};
} // namespace

TEST_F(DataModelPersistenceTest, StartWithoutDataFileKeepsDefaults)
{
    auto dm = restart();
    EXPECT_TRUE(dm->IsLoaded());
    EXPECT_EQ(dm->get_data_to_str(C_name), "Dravik");
    EXPECT_EQ(dm->get_data_to_int(C_level), 0);
    EXPECT_FALSE(dm->is_dirty());
    EXPECT_TRUE(dm->save_data_file());
    EXPECT_FALSE(root.file("data/dravik_data.bin").exists()) << "nothing changed, nothing written";

    dm->set_data(SET_DATA_SILENT, C_level, 1);
    EXPECT_TRUE(dm->save_data_file());
    EXPECT_TRUE(root.file("data/dravik_data.bin").existsAsFile());
    EXPECT_FALSE(root.file("data/dravik_data.tmp").exists());
}

TEST_F(DataModelPersistenceTest, ValuesSurviveARestart)
{
    {
        auto dm = restart();
        dm->set_data(SET_DATA_NOTIFY, C_name, text("Stage left"));
        dm->set_data(SET_DATA_NOTIFY, C_level, 1);
        dm->set_data(SET_DATA_NOTIFY, C_serial, DataModelULong(4000000001u));
        dm->set_data(SET_DATA_NOTIFY, C_gain, -2.5f);
        dm->set_data(SET_DATA_NOTIFY, C_flag, true);
        dm->set_data(SET_DATA_NOTIFY, C_blob, DataModelVector({0, 1, 255}));
        dm->set_data(SET_DATA_NOTIFY, C_volatile, 99);
        ASSERT_TRUE(dm->save_data_file());
    }
    auto dm = restart();
    EXPECT_EQ(dm->get_data(C_name), text("Stage left"));
    EXPECT_EQ(dm->get_data(C_level), DataModelValue(1));
    EXPECT_EQ(dm->get_data(C_serial), DataModelValue(DataModelULong(4000000001u)));
    EXPECT_EQ(dm->get_data(C_gain), DataModelValue(-2.5f));
    EXPECT_EQ(dm->get_data(C_flag), DataModelValue(true));
    const DataModelValue blob = dm->get_data(C_blob);
    ASSERT_EQ(blob.which(), VALUE_VECTOR);
    EXPECT_EQ(boost::get<DataModelVector>(blob).data, (Bytes{0, 1, 255}));
    EXPECT_EQ(dm->get_data_to_int(C_volatile), 0) << "a key that is not persistent starts at its default";
    EXPECT_FALSE(dm->is_dirty()) << "loading is not a change";
    EXPECT_EQ(dm->get_num_of_change_since_boot(), 0);
}

// A byte key's second record replaces its first one in the stored values, in the same run and
// across a restart; bytes equal to those stored are no change.
TEST_F(DataModelPersistenceTest, ALaterRecordOfAByteKeyReplacesTheStoredOne)
{
    {
        auto dm = restart();
        dm->set_data(SET_DATA_SILENT, C_blob, DataModelVector({ 0x27, 0x28, 0x09, 0x00 }));
        ASSERT_TRUE(dm->save_data_file());
    }
    {
        auto dm = restart();
        dm->set_data(SET_DATA_SILENT, C_blob, DataModelVector({ 0x27, 0x28, 0x09, 0x00 }));
        EXPECT_FALSE(dm->is_dirty()) << "the same bytes are no change";
        dm->set_data(SET_DATA_SILENT, C_blob, DataModelVector({ 1, 0, 0, 0 }));
        EXPECT_TRUE(dm->is_dirty()) << "the new record waits for a save";
        ASSERT_TRUE(dm->save_data_file());
    }
    auto dm = restart();
    const DataModelValue blob = dm->get_data(C_blob);
    ASSERT_EQ(blob.which(), VALUE_VECTOR);
    EXPECT_EQ(boost::get<DataModelVector>(blob).data, (Bytes{ 1, 0, 0, 0 }));
}

TEST_F(DataModelPersistenceTest, FileLayoutIsTheBoardsWhateverTheHostsWordSize)
{
    const uint16_t lib = currentLibraryVersion();
    struct Case
    {
        const char* what;
        std::string key;
        DataModelValue value;
        std::string tail;
    };
    const Case cases[] = {
        {"int", "/Sys/A", 5, ArchiveBytes().trackedClassInfo(0).u32(1).u32(5).s},
        {"unsigned", "/Sys/U", DataModelULong(0xFFFFFFFEu),
         ArchiveBytes().trackedClassInfo(0).u32(2).u32(0xFFFFFFFEu).s},
        {"text", "/Dev/Name", text("abc"), ArchiveBytes().trackedClassInfo(0).u32(3).str("abc").s},
        {"float", "/F", 1.0f, ArchiveBytes().trackedClassInfo(0).u32(4).u32(0x3F800000u).s},
        {"bool", "/B", true, ArchiveBytes().trackedClassInfo(0).u32(5).u8(1).s},
        {"bytes", "/K", DataModelVector({0xAA, 0xBB}),
         ArchiveBytes().trackedClassInfo(0).u32(6).classInfo().u32(2).u8(0xAA).u8(0xBB).s},
        {"blank", "/N", DataModelBlank(), ArchiveBytes().trackedClassInfo(0).u32(0).classInfo().s},
    };
    for (const auto& c : cases)
    {
        DataFileStorage storage;
        storage.data.emplace(c.key, c.value);
        const auto buckets = static_cast<uint32_t>(storage.data.bucket_count());

        ArchiveBytes expected;
        expected.header(lib)
            .classInfo()                    // the storage
            .classInfo()                    // its map
            .u32(1)                         // elements
            .u32(buckets)                   // buckets
            .u32(0)                         // item version
            .classInfo()                    // the key/value pair
            .str(c.key);                    // the key
        expected.s += c.tail;               // the value: its alternative index, then the value

        std::string written;
        ASSERT_TRUE(storage.write_to(written)) << c.what;
        EXPECT_EQ(written, expected.s) << c.what;

        DataFileStorage back;
        ASSERT_TRUE(back.read_from_bytes(expected.s)) << c.what;
        ASSERT_EQ(back.data.size(), 1u);
        EXPECT_EQ(back.data.at(c.key).which(), c.value.which()) << c.what;
        EXPECT_EQ(back.data.at(c.key), c.value) << c.what;
    }
}

TEST_F(DataModelPersistenceTest, LaterElementsCarryNoClassInformation)
{
    DataFileStorage storage;
    storage.data.emplace("/A", 1);
    storage.data.emplace("/B", text("b"));
    storage.data.emplace("/C", DataModelVector({7}));

    ArchiveBytes expected;
    expected.header(currentLibraryVersion()).classInfo().classInfo();
    expected.u32(3).u32(static_cast<uint32_t>(storage.data.bucket_count())).u32(0);
    uint32_t objectId = 0;
    bool vectorSeen = false;
    for (const auto& element : storage.data)
    {
        if (objectId == 0)
            expected.classInfo().str(element.first).trackedClassInfo(0);
        else
            expected.str(element.first).u32(objectId);
        ++objectId;
        expected.u32(static_cast<uint32_t>(element.second.which()));
        if (element.first == "/A")
            expected.u32(1);
        else if (element.first == "/B")
            expected.str("b");
        else
        {
            if (!vectorSeen)
                expected.classInfo();
            vectorSeen = true;
            expected.u32(1).u8(7);
        }
    }
    std::string written;
    ASSERT_TRUE(storage.write_to(written));
    EXPECT_EQ(written, expected.s);
}

TEST_F(DataModelPersistenceTest, FileOfAnotherArchiveVersionIsRefusedLikeADamagedOne)
{
    // Boost reads the counts of older versions on a path that no bound of the reader reaches:
    // a damaged file of such a version would make every start allocate what its counts say.
    // Only the version the daemon writes is read; any other file counts as damaged.
    const auto fileOf = [](uint16_t libraryVersion) {
        ArchiveBytes file;
        file.header(libraryVersion).classInfo().classInfo().u32(2).u32(5).u32(0);
        file.classInfo().str(C_name).classInfo().u32(3).str("Old");
        file.str(C_serial).u32(2).u32(123456u);
        return file.s;
    };
    const uint16_t current = currentLibraryVersion();
    for (const uint16_t version : { uint16_t(3), uint16_t(5), uint16_t(14), uint16_t(current - 1), uint16_t(current + 1) })
    {
        SCOPED_TRACE(version);
        DataFileStorage storage;
        EXPECT_FALSE(storage.read_from_bytes(fileOf(version)));

        ASSERT_TRUE(writeText(root.file("data/dravik_data.bin"), fileOf(version)));
        auto dm = restart();
        EXPECT_TRUE(dm->IsLoaded());
        EXPECT_EQ(dm->get_data_to_str(C_name), "Dravik");
        EXPECT_EQ(dm->get_data_to_ulong(C_serial), 0u);
    }

    // The same content under the version written here loads.
    DataFileStorage storage;
    ASSERT_TRUE(storage.read_from_bytes(fileOf(current)));
    EXPECT_EQ(storage.data.at(C_name), text("Old"));
    EXPECT_EQ(storage.data.at(C_serial), DataModelValue(DataModelULong(123456u)));
}

TEST_F(DataModelPersistenceTest, FileGivingAClassAnotherVersionIsRefusedAndLogged)
{
    // Every class of the file is written at version 0, by this daemon and by every one before
    // it. Boost reads an object of another version as if it were one of ours, and the next save
    // would stamp 0 on what it made of it: such a file counts as damaged, with a console line.
    struct Versions
    {
        const char* what;
        uint32_t storage, map, items, pair, value, bytes;
    };
    const auto fileOf = [](const Versions& v) {
        ArchiveBytes file;
        file.header(currentLibraryVersion()).u8(0).u32(v.storage).u8(0).u32(v.map);
        file.u32(2).u32(5).u32(v.items);
        file.u8(0).u32(v.pair).str(C_name).u8(1).u32(v.value).u32(0).u32(3).str("Old");
        file.str(C_blob).u32(1).u32(6).u8(0).u32(v.bytes).u32(2).u8(0xAA).u8(0xBB);
        return file.s;
    };
    const Versions others[] = {
        { "storage", 1, 0, 0, 0, 0, 0 }, { "map", 0, 1, 0, 0, 0, 0 },   { "elements", 0, 0, 1, 0, 0, 0 },
        { "pair", 0, 0, 0, 1, 0, 0 },    { "value", 0, 0, 0, 0, 2, 0 }, { "byte sequence", 0, 0, 0, 0, 0, 0x100 },
    };
    for (const auto& v : others)
    {
        SCOPED_TRACE(v.what);
        DataFileStorage storage;
        EXPECT_FALSE(storage.read_from_bytes(fileOf(v)));

        ASSERT_TRUE(writeText(root.file("data/dravik_data.bin"), fileOf(v)));
        auto dm = restart();
        EXPECT_TRUE(dm->IsLoaded());
        EXPECT_EQ(dm->get_data_to_str(C_name), "Dravik");
        EXPECT_NE(lastLoadOutput.find("[DEBUG] Data file of another class version not read\n"), std::string::npos)
            << lastLoadOutput;
    }

    // Version 0 throughout: read, and what is written from it reads back the same.
    DataFileStorage storage;
    ASSERT_TRUE(storage.read_from_bytes(fileOf({ "ours", 0, 0, 0, 0, 0, 0 })));
    std::string written;
    ASSERT_TRUE(storage.write_to(written));
    DataFileStorage back;
    ASSERT_TRUE(back.read_from_bytes(written));
    EXPECT_EQ(back.data.at(C_name), text("Old"));
    ASSERT_EQ(back.data.at(C_blob).which(), VALUE_VECTOR);
    EXPECT_EQ(boost::get<DataModelVector>(back.data.at(C_blob)).data, (Bytes{0xAA, 0xBB}));
}

TEST_F(DataModelPersistenceTest, AlternativeIndexOutsideTheValueTypesIsRefused)
{
    // Boost's own reader refuses an index beyond the last alternative but walks a negative
    // one down its list of types (overflowing at the most negative), reading nothing.
    for (const int32_t which : { -1, -8, std::numeric_limits<int32_t>::min(), 8, std::numeric_limits<int32_t>::max() })
    {
        SCOPED_TRACE(which);
        ArchiveBytes file;
        file.header(currentLibraryVersion()).classInfo().classInfo().u32(1).u32(1).u32(0);
        file.classInfo().str(C_level).trackedClassInfo(0).u32(static_cast<uint32_t>(which)).u32(1);
        DataFileStorage storage;
        EXPECT_FALSE(storage.read_from_bytes(file.s));

        ASSERT_TRUE(writeText(root.file("data/dravik_data.bin"), file.s));
        auto dm = restart();
        EXPECT_TRUE(dm->IsLoaded());
        EXPECT_EQ(dm->get_data(C_level), DataModelValue(0));
    }
}

TEST_F(DataModelPersistenceTest, BucketCountIsOnlyAHint)
{
    // A map that was emptied keeps its buckets: the count in the file may be far larger than
    // the file. It neither refuses the file nor sizes the table.
    for (const uint32_t buckets : { 0u, 1u, 97u, 4099u, 0xFFFFFFF0u })
    {
        SCOPED_TRACE(buckets);
        ArchiveBytes file;
        file.header(currentLibraryVersion()).classInfo().classInfo().u32(2).u32(buckets).u32(0);
        file.classInfo().str(C_name).trackedClassInfo(0).u32(3).str("Hint");
        file.str(C_level).u32(1).u32(1).u32(1);
        DataFileStorage storage;
        ASSERT_TRUE(storage.read_from_bytes(file.s));
        EXPECT_EQ(storage.data.size(), 2u);
        EXPECT_EQ(storage.data.at(C_name), text("Hint"));
        EXPECT_EQ(storage.data.at(C_level), DataModelValue(1));
        EXPECT_LT(storage.data.bucket_count(), 100u);
    }
}

TEST_F(DataModelPersistenceTest, ValuesWrittenAfterTheKeysWereResetSurviveARestart)
{
    // Clearing the user data and every netlist run drop all persisted values; the keys
    // written afterwards must come back at the next start.
    {
        auto dm = restart();
        for (int i = 0; i < 2000; ++i)
        {
            const std::string key = "/Sys/Key" + std::to_string(i);
            dm->create(key, 0, 10000, 0, DATA_NUMBER, true, CREATION_NETLIST, HANDLER_SYS);
            dm->set_data(SET_DATA_SILENT, key, i);
        }
        ASSERT_TRUE(dm->save_data_file());

        testing::internal::CaptureStdout();
        dm->remove_data_file();
        testing::internal::GetCapturedStdout();
        dm->set_data(SET_DATA_SILENT, C_name, text("After reset"));
        dm->set_data(SET_DATA_SILENT, C_level, 1);
        ASSERT_TRUE(dm->save_data_file());
    }
    auto dm = restart();
    EXPECT_EQ(dm->get_data_to_str(C_name), "After reset");
    EXPECT_EQ(dm->get_data_to_int(C_level), 1);

    DataFileStorage stored;
    ASSERT_TRUE(stored.read_from_file(root.file("data/dravik_data.bin").getFullPathName().toStdString()));
    EXPECT_EQ(stored.data.size(), 2u);

    // Nor does the file keep the former table's size: daemons that still take the bucket
    // count for a bound would refuse it. Header (36 bytes), two class records (5 each), the
    // element count, then the bucket count.
    const std::string bytes = readText(root.file("data/dravik_data.bin"));
    ASSERT_GE(bytes.size(), 54u);
    const auto u32At = [&bytes](size_t at) {
        uint32_t value = 0;
        for (size_t i = 4; i-- > 0;)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    ASSERT_EQ(u32At(46), 2u);
    EXPECT_LT(u32At(50), 100u);
}

TEST_F(DataModelPersistenceTest, FileFromAnotherWordSizeIsRefused)
{
    // A native archive of a 64-bit host records sizeof(long) = 8 and 64-bit lengths.
    ArchiveBytes file;
    file.str("serialization::archive").u16(currentLibraryVersion()).u8(4).u8(8).u8(4).u8(8).u32(1);
    file.classInfo().classInfo().u32(1).u32(0).u32(0).u32(0).u32(0);
    DataFileStorage storage;
    EXPECT_FALSE(storage.read_from_bytes(file.s));
}

TEST_F(DataModelPersistenceTest, StoredValuesTheModelNoLongerTakesStayPersisted)
{
    {
        DataModelContainer old;
        createModel(old);
        old.create("/Sys/Removed", 0, 10, 0, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        old.create("/Sys/Narrowed", 0, 10, 0, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        old.set_data(SET_DATA_SILENT, "/Sys/Removed", 7);
        old.set_data(SET_DATA_SILENT, "/Sys/Narrowed", 9);
        ASSERT_TRUE(old.save_data_file());
    }
    {
        // The next version drops one key and narrows the other's range.
        DataModelContainer fresh;
        createModel(fresh);
        fresh.create("/Sys/Narrowed", 0, 5, 1, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        testing::internal::CaptureStdout();
        fresh.load_data_file();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fresh.get_data_to_int("/Sys/Narrowed"), 1) << "9 is outside the new range";
        fresh.set_data(SET_DATA_SILENT, C_level, 1);
        ASSERT_TRUE(fresh.save_data_file());
    }
    DataFileStorage stored;
    ASSERT_TRUE(stored.read_from_file(root.file("data/dravik_data.bin").getFullPathName().toStdString()));
    EXPECT_EQ(stored.data.at("/Sys/Removed"), DataModelValue(7));
    EXPECT_EQ(stored.data.at("/Sys/Narrowed"), DataModelValue(9));
    EXPECT_EQ(stored.data.at(C_level), DataModelValue(1));
}

// The data folder is written by the file commands: a file of many small elements of keys the
// model does not have would otherwise stay whole in memory and be copied at every save.
TEST_F(DataModelPersistenceTest, StoredValuesOfKeysTheModelDoesNotHaveAreKeptUpToABound)
{
    const size_t bound = DataModelContainer::C_MaxStoredOtherKeys;
    const auto otherKey = [](size_t i) { return "/Old/" + std::to_string(i); };
    struct Case
    {
        const char* what;
        size_t others;
    } cases[] = {{"within the bound", bound}, {"beyond the bound", bound + 1000}};
    for (const Case& c : cases)
    {
        // The other keys first, the model's own last: these are taken wherever they lie.
        ArchiveBytes file;
        file.header(currentLibraryVersion()).classInfo().classInfo();
        file.u32(static_cast<uint32_t>(c.others + 2)).u32(0).u32(0);
        for (size_t i = 0; i < c.others; ++i)
        {
            if (i == 0)
                file.classInfo().str(otherKey(i)).trackedClassInfo(0);
            else
                file.str(otherKey(i)).u32(static_cast<uint32_t>(i));
            file.u32(VALUE_INT).u32(static_cast<uint32_t>(i));
        }
        file.str(C_level).u32(static_cast<uint32_t>(c.others)).u32(VALUE_INT).u32(1);
        file.str(C_name).u32(static_cast<uint32_t>(c.others + 1)).u32(VALUE_STRING).str("Kept");
        ASSERT_TRUE(writeText(root.file("data/dravik_data.bin"), file.s)) << c.what;

        auto dm = restart();
        EXPECT_EQ(dm->get_data_to_int(C_level), 1) << c.what;
        EXPECT_EQ(dm->get_data_to_str(C_name), "Kept") << c.what;
        const size_t dropped = c.others - std::min(c.others, bound);
        if (dropped == 0)
            EXPECT_EQ(lastLoadOutput, "") << c.what;
        else
            EXPECT_EQ(lastLoadOutput, "[DEBUG] Data file: " + std::to_string(dropped)
                                          + " stored values of keys this model does not have dropped, "
                                          + std::to_string(bound) + " kept\n")
                << c.what;

        dm->set_data(SET_DATA_SILENT, C_gain, 2.5f);
        ASSERT_TRUE(dm->save_data_file()) << c.what;
        DataFileStorage saved;
        ASSERT_TRUE(saved.read_from_file(root.file("data/dravik_data.bin").getFullPathName().toStdString()));
        std::unordered_map<std::string, DataModelValue> expected;
        for (size_t i = 0; i < std::min(c.others, bound); ++i)
            expected.emplace(otherKey(i), static_cast<int>(i));
        expected.emplace(C_level, 1);
        expected.emplace(C_name, text("Kept"));
        expected.emplace(C_gain, 2.5f);
        EXPECT_EQ(saved.data.size(), expected.size()) << c.what;
        EXPECT_TRUE(saved.data == expected) << c.what;
    }
}

TEST_F(DataModelPersistenceTest, DamagedFileLeavesDefaultsAndStartsNormally)
{
    {
        auto dm = restart();
        dm->set_data(SET_DATA_SILENT, C_name, text("Kept"));
        dm->set_data(SET_DATA_SILENT, C_level, 1);
        ASSERT_TRUE(dm->save_data_file());
    }
    const std::string whole = readText(root.file("data/dravik_data.bin"));
    ASSERT_GT(whole.size(), 40u);

    for (size_t length = 0; length < whole.size(); ++length)
    {
        ASSERT_TRUE(writeText(root.file("data/dravik_data.bin"), whole.substr(0, length)));
        auto dm = restart();
        EXPECT_TRUE(dm->IsLoaded()) << length;
        EXPECT_EQ(dm->get_data_to_str(C_name), "Dravik") << length;
        EXPECT_EQ(dm->get_data_to_int(C_level), 0) << length;
    }

    // A damaged length must not make the reader reserve gigabytes.
    ArchiveBytes huge;
    huge.header(currentLibraryVersion()).classInfo().classInfo().u32(0xFFFFFFF0u).u32(0xFFFFFFF0u).u32(0);
    ASSERT_TRUE(writeText(root.file("data/dravik_data.bin"), huge.s));
    auto dm = restart();
    EXPECT_TRUE(dm->IsLoaded());

    ArchiveBytes badBool;
    badBool.header(currentLibraryVersion()).classInfo().classInfo().u32(1).u32(1).u32(0);
    badBool.classInfo().str(C_flag).classInfo().u32(5).u8(7);
    DataFileStorage storage;
    EXPECT_FALSE(storage.read_from_bytes(badBool.s));
}

TEST_F(DataModelPersistenceTest, UpgradeBackupIsAppliedAsTextThenSavedAndRemoved)
{
    ASSERT_TRUE(writeText(root.file("tmp/dravik_backup.dat"),
                          C_name + "\nFront of house\n" + C_level + "\n1\n" + C_serial + "\n77\n" + C_gain + "\n"));
    auto dm = restart();
    EXPECT_TRUE(dm->IsLoaded());
    EXPECT_EQ(dm->get_data(C_name), text("Front of house"));
    EXPECT_EQ(dm->get_data(C_level), text("1")) << "kept as the text of the line";
    EXPECT_EQ(dm->get_data_to_int(C_level), 1);
    EXPECT_EQ(dm->get_data_to_ulong(C_serial), 0u) << "text never passes unsigned bounds";
    EXPECT_FALSE(root.file("tmp/dravik_backup.dat").exists());
    EXPECT_NE(lastLoadOutput.find("[DEBUG] Backup data file removed\n"), std::string::npos) << lastLoadOutput;

    // The values reached the data file before the backup went.
    EXPECT_FALSE(dm->is_dirty());
    auto next = restart();
    EXPECT_EQ(next->get_data(C_name), text("Front of house"));
    EXPECT_EQ(next->get_data(C_level), text("1"));
}

TEST_F(DataModelPersistenceTest, BackupThatCannotBeDeletedIsNotAppliedAgain)
{
    ASSERT_TRUE(writeText(root.file("tmp/dravik_backup.dat"), C_name + "\nAfter upgrade\n"));
    {
        auto dm = std::make_unique<DataModelContainer>();
        createModel(*dm);
        ScriptedIo io;
        io.failCall = "unlink";
        io.failPath = DataModelContainer::C_BackupFilePath;
        dm->set_file_io(&io);
        testing::internal::CaptureStdout();
        dm->load_data_file();
        testing::internal::GetCapturedStdout();
        dm->set_file_io(nullptr);
        ASSERT_EQ(dm->get_data_to_str(C_name), "After upgrade");

        // The user renames the device afterwards.
        dm->set_data(SET_DATA_NOTIFY, C_name, text("Renamed"));
        ASSERT_TRUE(dm->save_data_file());
    }
    auto dm = restart();
    EXPECT_EQ(dm->get_data_to_str(C_name), "Renamed") << "the backup must not undo later changes";
}

TEST_F(DataModelPersistenceTest, BackupStaysWhenItsValuesCannotBeSaved)
{
    ASSERT_TRUE(writeText(root.file("tmp/dravik_backup.dat"), C_name + "\nAfter upgrade\n"));
    auto dm = std::make_unique<DataModelContainer>();
    createModel(*dm);
    ScriptedIo io;
    io.failAt = 0;    // creating the temporary data file
    dm->set_file_io(&io);
    testing::internal::CaptureStdout();
    dm->load_data_file();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dm->IsLoaded());
    EXPECT_EQ(dm->get_data_to_str(C_name), "After upgrade");
    EXPECT_TRUE(root.file("tmp/dravik_backup.dat").existsAsFile());
    EXPECT_TRUE(dm->is_dirty());
}

TEST_F(DataModelPersistenceTest, RemovedDataFileComesBackWithOnlyNewChanges)
{
    auto dm = restart();
    dm->set_data(SET_DATA_SILENT, C_name, text("Before"));
    ASSERT_TRUE(dm->save_data_file());

    testing::internal::CaptureStdout();
    dm->remove_data_file();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] Old data file removed\n");
    EXPECT_FALSE(root.file("data/dravik_data.bin").exists());
    EXPECT_EQ(dm->get_data_to_str(C_name), "Before") << "the entries keep their values";
    ASSERT_TRUE(dm->save_data_file());
    EXPECT_FALSE(root.file("data/dravik_data.bin").exists());

    dm->set_data(SET_DATA_SILENT, C_level, 1);
    ASSERT_TRUE(dm->save_data_file());
    DataFileStorage stored;
    ASSERT_TRUE(stored.read_from_file(root.file("data/dravik_data.bin").getFullPathName().toStdString()));
    ASSERT_EQ(stored.data.size(), 1u);
    EXPECT_EQ(stored.data.at(C_level), DataModelValue(1));

    testing::internal::CaptureStdout();
    dm->remove_data_file();
    dm->remove_data_file();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DEBUG] Old data file removed\n[DEBUG] Error Removing Old Data File\n");
}

TEST_F(DataModelPersistenceTest, FailedSaveKeepsTheOldFileAndIsRetried)
{
    // The calls of one save: open, write, fsync and close the temporary file, rename it,
    // then open, fsync and close the folder.
    struct Case
    {
        const char* what;
        int failAt;
        size_t shortFirstWrite;
        bool newFileInPlace;
    };
    const Case cases[] = {
        {"creating the temporary file", 0, 0, false},
        {"writing", 1, 0, false},
        {"writing the rest after a short write", 2, 10, false},
        {"flushing the file", 2, 0, false},
        {"closing the file", 3, 0, false},
        {"renaming", 4, 0, false},
        {"opening the folder", 5, 0, true},
        {"flushing the folder", 6, 0, true},
    };
    for (const auto& c : cases)
    {
        DataModelTestRoot caseRoot;
        auto dm = std::make_unique<DataModelContainer>();
        createModel(*dm);
        dm->set_data(SET_DATA_SILENT, C_name, text("Old name"));
        ASSERT_TRUE(dm->save_data_file());
        const std::string oldBytes = readText(caseRoot.file("data/dravik_data.bin"));

        dm->set_data(SET_DATA_SILENT, C_name, text("New name"));
        ScriptedIo io;
        io.failAt = c.failAt;
        io.shortFirstWrite = c.shortFirstWrite;
        dm->set_file_io(&io);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(dm->save_data_file()) << c.what;
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("DataModelContainer::save_data_file: "), std::string::npos) << c.what;
        EXPECT_TRUE(dm->is_dirty()) << c.what << ": the change must wait for the next save";

        const std::string afterFailure = readText(caseRoot.file("data/dravik_data.bin"));
        if (c.newFileInPlace)
        {
            EXPECT_NE(afterFailure, oldBytes) << c.what;
        }
        else
        {
            EXPECT_EQ(afterFailure, oldBytes) << c.what;
            EXPECT_FALSE(caseRoot.file("data/dravik_data.tmp").exists()) << c.what;
        }

        dm->set_file_io(nullptr);
        ASSERT_TRUE(dm->save_data_file()) << c.what;
        EXPECT_FALSE(dm->is_dirty());
        auto next = std::make_unique<DataModelContainer>();
        createModel(*next);
        testing::internal::CaptureStdout();
        next->load_data_file();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(next->get_data_to_str(C_name), "New name") << c.what;
    }
}

TEST_F(DataModelPersistenceTest, ShortWritesAreCompleted)
{
    auto dm = restart();
    dm->set_data(SET_DATA_SILENT, C_name, text("A name long enough to need several writes"));
    ScriptedIo io;
    io.shortFirstWrite = 3;
    dm->set_file_io(&io);
    ASSERT_TRUE(dm->save_data_file());
    dm->set_file_io(nullptr);
    EXPECT_GE(std::count(io.calls.begin(), io.calls.end(), std::string("write")), 2);
    auto next = restart();
    EXPECT_EQ(next->get_data_to_str(C_name), "A name long enough to need several writes");
}

TEST_F(DataModelPersistenceTest, PowerCutAtAnyStepLeavesTheOldOrTheNewFile)
{
    for (int cut = 0; cut < 8; ++cut)
    {
        DataModelTestRoot caseRoot;
        {
            DataModelContainer dm;
            createModel(dm);
            dm.set_data(SET_DATA_SILENT, C_name, text("Old name"));
            ASSERT_TRUE(dm.save_data_file());

            dm.set_data(SET_DATA_SILENT, C_name, text("New name"));
            dm.set_data(SET_DATA_SILENT, C_level, 1);
            ScriptedIo io;
            io.failAt = cut;
            io.powerCut = true;
            dm.set_file_io(&io);
            EXPECT_THROW(dm.save_data_file(), ScriptedIo::PowerCut) << cut;
            dm.set_file_io(nullptr);
        }
        // The next start finds a whole file: the old one before the rename, the new one after.
        DataFileStorage stored;
        ASSERT_TRUE(stored.read_from_file(caseRoot.file("data/dravik_data.bin").getFullPathName().toStdString()))
            << "cut at call " << cut;
        const bool renamed = cut > 4;
        EXPECT_EQ(stored.data.at(C_name), text(renamed ? "New name" : "Old name")) << cut;
        EXPECT_EQ(stored.data.count(C_level), renamed ? 1u : 0u) << cut;
    }
}

// The new file's bytes reach the medium before it takes the data file's name: a power cut at any
// step, which takes what was never flushed, still leaves the old file or the whole new one.
TEST_F(DataModelPersistenceTest, APowerCutThatLosesTheUnflushedBytesLeavesTheOldOrTheNewFile)
{
    for (int cut = 0;; ++cut)
    {
        ASSERT_LT(cut, 20) << "the save never ended";
        DataModelTestRoot caseRoot;
        bool powerCut = false;
        {
            DataModelContainer dm;
            createModel(dm);
            dm.set_data(SET_DATA_SILENT, C_name, text("Old name"));
            ASSERT_TRUE(dm.save_data_file());

            dm.set_data(SET_DATA_SILENT, C_name, text("New name"));
            dm.set_data(SET_DATA_SILENT, C_level, 1);
            UnflushedBytesAreLostIo io;
            io.failAt = cut;
            io.powerCut = true;
            dm.set_file_io(&io);
            try
            {
                EXPECT_TRUE(dm.save_data_file());
            }
            catch (const ScriptedIo::PowerCut&)
            {
                powerCut = true;
                io.loseUnflushed();
            }
            dm.set_file_io(nullptr);
        }
        DataFileStorage stored;
        ASSERT_TRUE(stored.read_from_file(caseRoot.file("data/dravik_data.bin").getFullPathName().toStdString()))
            << "cut at call " << cut;
        const bool isNew = stored.data.at(C_name) == text("New name");
        EXPECT_TRUE(isNew || stored.data.at(C_name) == text("Old name")) << cut;
        EXPECT_EQ(stored.data.count(C_level), isNew ? 1u : 0u) << cut;
        if (!powerCut)
        {
            EXPECT_TRUE(isNew);
            break;
        }
    }
}

TEST_F(DataModelPersistenceTest, PersistenceThreadLoadsThenSavesChanges)
{
    {
        DataModelContainer first;
        createModel(first);
        first.set_data(SET_DATA_SILENT, C_name, text("Stored"));
        ASSERT_TRUE(first.save_data_file());
    }

    DataModelContainer dm;
    createModel(dm);
    dm.set_save_interval(std::chrono::milliseconds(20));
    testing::internal::CaptureStdout();
    ASSERT_EQ(dm.start(nullptr), 0);
    eventually([&] { return dm.IsLoaded(); });
    ASSERT_TRUE(dm.IsLoaded());
    EXPECT_EQ(dm.get_data_to_str(C_name), "Stored");

    dm.set_data(SET_DATA_SILENT, C_level, 1);
    eventually([&] { return !dm.is_dirty(); });
    dm.stop_persistence();
    dm.join();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dm.is_dirty()) << "the thread saved the change";

    auto next = restart();
    EXPECT_EQ(next->get_data_to_str(C_name), "Stored");
    EXPECT_EQ(next->get_data_to_int(C_level), 1);
}
