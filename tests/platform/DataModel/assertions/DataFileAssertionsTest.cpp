// The data file's reader built with Boost's assertions on, as a debugging build of the daemon
// has them: a file cut anywhere, the bare signature of 26 bytes among them, is refused as
// unreadable by the reader's own checks and never stops the program on one of Boost's
// assertions. (The daemon's release build has them off, where such a file was refused only
// because the value that does not fit was cut down to a version Boost does not know.)
#include "DataModel/DataModelArchive.h"

#include <boost/archive/basic_archive.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(DataFileWithAssertions, EveryCutOfAFileIsRefusedAndTheWholeFileReads)
{
#ifdef NDEBUG
    FAIL() << "this program must be built with assertions";
#endif
    DataFileStorage written;
    written.data["/Dev/Name"] = std::string("Hall");
    written.data["/Sys/Level"] = 1;
    written.data["/Sys/Blob"] = DataModelVector({0x00, 0x0D, 0xFF});
    std::string bytes;
    ASSERT_TRUE(written.write_to(bytes));
    // The signature (a 32-bit length and its text) ends at byte 26; the library version follows.
    const size_t signature = 4 + std::strlen(boost::archive::BOOST_ARCHIVE_SIGNATURE());
    ASSERT_EQ(26u, signature);
    ASSERT_GT(bytes.size(), signature + 2);

    for (size_t length = 0; length < bytes.size(); ++length)
    {
        DataFileStorage storage;
        EXPECT_FALSE(storage.read_from_bytes(bytes.substr(0, length))) << length;
    }
    DataFileStorage storage;
    ASSERT_TRUE(storage.read_from_bytes(bytes));
    EXPECT_EQ(written.data.size(), storage.data.size());
    EXPECT_EQ(DataModelValue(std::string("Hall")), storage.data.at("/Dev/Name"));
    EXPECT_EQ(DataModelValue(1), storage.data.at("/Sys/Level"));
}
} // namespace
