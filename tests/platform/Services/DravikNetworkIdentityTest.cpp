// The device identity the front end announces, built at its start from the data model and the
// board: addresses, name, firmware and board versions, serial number, and one card type and
// version per slot of the board.
#include "support/BoardServicesFixture.h"

#include "Dispatch/TimerEventManager.h"
#include "Models/ModelSelect.h"
#include "Services/DravikNetwork.h"
#include "network/XBroadcastAddress.h"

namespace
{
// Cases write their keys first and call startAndGetIdentity() last, since that call starts the
// front end. TearDown() stops it only if that call got through, so a case that ends earlier is
// torn down without a stop.
class DravikNetworkIdentityTest : public BoardServicesFixture
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        // The position is the slot and the value its type. Types 5 and 6 are left out, so slot 4
        // holds type 7 and slot 18 holds type 21.
        info.slotTypes = {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
        info.slotVersions = {{2, 1}};
        info.serialNumber = "SIM00000042";
        return info;
    }

    void TearDown() override
    {
        if (started)
        {
            // The timer manager goes before the stop, so no timed task is left to run into a front
            // end that is stopping.
            TimerEventManager::ClearInstance();
            front.stop();
        }
        BoardServicesFixture::TearDown();
    }

    XDravikDeviceID& startAndGetIdentity()
    {
        // Set before the start, so that the front end comes up with the loopback broadcast address
        // already in force.
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        console([this] { front.start(); });
        started = true;
        return own();
    }

    // Both overloads give the same vector type, so a mask or address is compared byte by byte with
    // a plain list.
    static std::vector<int> bytes(std::initializer_list<int> values) { return std::vector<int>(values); }
    static std::vector<int> bytes(const XIPAddress& address)
    {
        return std::vector<int>(address.begin(), address.end());
    }

    DravikNetwork front;
    bool started = false;
};
} // namespace

TEST_F(DravikNetworkIdentityTest, TheIdentityCarriesTheStoredSettingsAndTheBoardsCards)
{
    setText("/Sys/Subnet", "255.255.0.0");
    setText("/Sys/Gateway", "10.0.0.1");
    setText("/Sys/DNSIp", "10.0.0.53");
    setText("/Dev/Name", "Stage Left");
    XDravikDeviceID& identity = startAndGetIdentity();

    EXPECT_EQ(juce::String("Stage Left"), identity.XgetDeviceName());
    EXPECT_EQ(bytes({255, 255, 0, 0}), bytes(identity.XgetDeviceSubnetMask()));
    EXPECT_EQ(bytes({10, 0, 0, 1}), bytes(identity.XgetDeviceGateway()));
    EXPECT_EQ(bytes({10, 0, 0, 53}), bytes(identity.XgetDeviceDNSIP()));
    EXPECT_EQ(juce::String("4.10.0"), identity.XgetDeviceVersion());
    EXPECT_EQ(juce::String("SIM00000042"), identity.XgetDeviceSerialNumber());
    EXPECT_EQ(juce::String(logic->get_model_info().model_name), identity.XgetDeviceModelName());
    // With an empty front panel version the expected text below would end in a bare "-" and prove
    // little.
    ASSERT_FALSE(logic->get_frontpanel_ver().empty());
    EXPECT_EQ(juce::String(logic->get_board_ver() + "-" + logic->get_frontpanel_ver()),
              identity.XgetDeviceMainBoardVersion());

    // Slot type -> card type; 0 is a card type left unset.
    const std::vector<std::pair<int, int>> cards = {{1, 1},   {2, 2},   {3, 1},   {4, 0},   {7, 0},
                                                    {8, 3},   {9, 4},   {10, 5},  {11, 11}, {12, 16},
                                                    {13, 17}, {14, 0},  {15, 13}, {16, 14}, {17, 12},
                                                    {18, 0},  {19, 22}, {20, 18}, {21, 19}};
    // The index is both the slot and the row, so the table must keep the order of boardInfo():
    // slot 5 is type 8 and expects card type 3.
    for (size_t slot = 0; slot < cards.size(); ++slot)
    {
        const auto index = static_cast<unsigned int>(slot);
        EXPECT_EQ(cards[slot].second, static_cast<int>(identity.XgetCardType(index))) << "slot type " << cards[slot].first;
        EXPECT_EQ(juce::String(logic->get_slot_version(static_cast<int>(slot))), identity.XgetCardVersion(index))
            << "every slot keeps its version, known card type or not";
        // Two empty versions would pass the comparison above.
        EXPECT_FALSE(identity.XgetCardVersion(index).isEmpty());
    }
}
