// Emptying a netlist image after a compile that failed: nothing is left to send or to trust,
// and the image can be filled again from its start.
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPPellanorNetlist.h"

#include <gtest/gtest.h>

namespace
{
/** The filled length of an image filled anew: the platform's up to its records, the older
    family's whole buffer. */
template <class Netlist>
void fillClearAndFillAgain(unsigned int cores, unsigned int filledAgain)
{
    typename Netlist::Ptr netlist { new Netlist() };
    netlist->XinitializeNetlistHeader(7, cores);
    ASSERT_TRUE(netlist->XwriteBinaryDataArray(0, 0x1234));
    netlist->XupdateNetlistSize();
    ASSERT_FALSE(netlist->XgenerateHash().isEmpty());

    netlist->XclearNetlist();
    unsigned int filled = 1;
    netlist->XgetFilledNetlistBuffer(filled);
    EXPECT_EQ(filled, 0u);
    EXPECT_TRUE(netlist->XgetHash().isEmpty());
    EXPECT_EQ(netlist->XgetNetlistPos(0), XDSPOrvaneNetlist::C_coreHeaderSize);
    EXPECT_EQ(netlist->XgetDeviceID(), 7u);

    // Filled again, the first record lies where the first one of a new image lies.
    netlist->XinitializeNetlistHeader(7, cores);
    ASSERT_TRUE(netlist->XwriteBinaryDataArray(0, 0x5678));
    EXPECT_EQ(netlist->XgetNetlistPos(0), XDSPOrvaneNetlist::C_coreHeaderSize + 2);
    netlist->XgetFilledNetlistBuffer(filled);
    EXPECT_EQ(filled, filledAgain);
}
} // namespace

TEST(NetlistClear, APlatformImageIsEmptiedAndFilledAgain)
{
    fillClearAndFillAgain<XDSPDravikNetlist>(2, 2 * XDSPDravikNetlist::C_sectionSize + XDSPDravikNetlist::C_targetAreaStart);
}

TEST(NetlistClear, AnOlderFamilyImageIsEmptiedAndFilledAgain)
{
    fillClearAndFillAgain<XDSPPellanorNetlist>(1, XDSPPellanorNetlist::C_bufferSize);
}
