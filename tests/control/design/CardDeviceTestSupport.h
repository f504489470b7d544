#pragma once
// Card-based design devices for the tests of IO cards and card editing: a handful of IO boards
// and three device definitions of our own making, put into the definition library manager for
// the life of a test (boards first, so that the devices find their card types by name while
// they load), and a design device that records what its card component tells it.
#include "../definitions/DeviceDefinitionTestSupport.h"
#include "../model/ConnectivityTestSupport.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XIOBoardDefinition.h"
#include "design/XBaseDevice.h"
#include "design/XDanteDevice.h"
#include "design/XDesignObjects.h"
#include "registry/XPhysicalDevice.h"

#include <gmock/gmock.h>

namespace dravik::test
{
// Configurable slots (slot 0 holds a fixed card), the Dante option, analog limits 12 in, 6 out.
constexpr OrvaneObjectID C_slotDeviceID = 7100201;
// A fixed Dante card by rate, the network logic card, no slots.
constexpr OrvaneObjectID C_fixedDanteDeviceID = 7100202;
// A Dante device with the custom master card.
constexpr OrvaneObjectID C_danteMasterDeviceID = 7100203;
// A device without master card: only the Dante option.
constexpr OrvaneObjectID C_noMasterDeviceID = 7100204;
// A Dante device of a Lua driver: the custom master card takes the definition's counts.
constexpr OrvaneObjectID C_luaDanteDeviceID = 7100205;
// Card names that are no boards, and more slots than a device can have.
constexpr OrvaneObjectID C_unknownCardsDeviceID = 7100206;
// 250 master inputs, a fixed Dante card and both network GPIO cards, no slots.
constexpr OrvaneObjectID C_networkCardsDeviceID = 7100207;

/** The boards: IDs within the IO card rows of the factory. */
inline const char* const C_boardRows[] = {
    R"(<DEFINITION ID="600000" NAME="CARD_CUSTOM_MASTER" DESC="Custom master"/>)",
    R"(<DEFINITION ID="600001" NAME="MASTER_A" DESC="Master A" IOFIX="TRUE" MASTER="TRUE">
         <IO G_3_T_4_IN="2" G_3_T_4_IN_0="Mic" G_3_T_4_OUT="2" G_3_T_5_IN="1"/></DEFINITION>)",
    R"(<DEFINITION ID="600002" NAME="AIN4" DESC="Four inputs" IOFIX="TRUE" NUM_OF_POINTS="4" CARD_MODULE_ID="500102"
         SKU="AIN-4"><IO G_3_T_4_IN="4"/></DEFINITION>)",
    R"(<DEFINITION ID="600003" NAME="AOUT4_96" DESC="Four outputs 96k" IOFIX="TRUE" NUM_OF_POINTS="4" SUPPORT_RATE="1">
         <IO G_3_T_4_OUT="4"/></DEFINITION>)",
    R"(<DEFINITION ID="600004" NAME="IN&lt;4&gt;&amp;B" DESC="Four inputs B" IOFIX="TRUE" NUM_OF_POINTS="4"
         CARD_MODULE_ID="500104"><IO G_3_T_4_IN="4" G_3_T_4_IN_0="B one"/></DEFINITION>)",
    R"(<DEFINITION ID="600005" NAME="BIG_IN" DESC="Two hundred inputs" IOFIX="TRUE"><IO G_3_T_4_IN="200"/></DEFINITION>)",
    R"(<DEFINITION ID="600006" NAME="D&amp;8" DESC="Dante eight" IOFIX="TRUE" NUM_OF_POINTS="8" MIN_NUM_OF_POINTS="2"
         SUPPORT_RATE="0" CARD_MODULE_ID="500106" SKU="DNT-8"><IO G_3_T_2_IN="16" G_3_T_2_OUT="16"/></DEFINITION>)",
    R"(<DEFINITION ID="600007" NAME="D8_96" DESC="Dante eight 96k" IOFIX="TRUE" NUM_OF_POINTS="8" MIN_NUM_OF_POINTS="8"
         SUPPORT_RATE="1" CARD_MODULE_ID="500107"><IO G_3_T_2_IN="8" G_3_T_2_OUT="8"/></DEFINITION>)",
    R"(<DEFINITION ID="600008" NAME="NETLOG" DESC="Network logic" IOFIX="TRUE" NUM_OF_POINTS="6" MIN_NUM_OF_POINTS="1"
         CARD_MODULE_ID="500108"><IO G_3_T_3_IN="6" G_3_T_3_OUT="6"/></DEFINITION>)",
    R"(<DEFINITION ID="600009" NAME="NETCTL" DESC="Network control" IOFIX="TRUE" NUM_OF_POINTS="4" MIN_NUM_OF_POINTS="1"
         CARD_MODULE_ID="500109"><IO G_3_T_7_IN="4" G_3_T_7_OUT="4"/></DEFINITION>)",
    R"(<DEFINITION ID="600010" NAME="MASTER_250" DESC="Master 250" IOFIX="TRUE" MASTER="TRUE"><IO G_3_T_4_IN="250"/></DEFINITION>)",
};

inline const char* const C_deviceRows[] = {
    R"(<DEFINITION ID="7100201" NAME="SLOTTED" DESC="Slotted device" MASTER_IO_CARD="MASTER_A" IOCARD_CONFIGURABLE="TRUE"
         IOCARD_MAX="4" IOCARD_0="AIN4" SLOT_TYPE="AIN4 AOUT4_96 IN&lt;4&gt;&amp;B BIG_IN" DANTE_OPTION_AVAILABLE="TRUE"
         DANTE_TYPE="D&amp;8 D8_96" MAX_ANALOG_IN="12" MAX_ANALOG_OUT="6"/>)",
    R"(<DEFINITION ID="7100202" NAME="FIXED_DANTE" DESC="Fixed Dante" DANTE_DEFAULT_TYPE="D&amp;8 D8_96"
         NETWORK_GPIO_AVAILABLE="TRUE" NETWORK_LOGIC_TYPE="NETLOG"/>)",
    R"(<DEFINITION ID="7100203" NAME="DANTE_MASTER" DESC="Dante master" MASTER_IO_CARD="CARD_CUSTOM_MASTER"/>)",
    R"(<DEFINITION ID="7100204" NAME="NO_MASTER" DESC="No master" DANTE_OPTION_AVAILABLE="TRUE" DANTE_TYPE="D&amp;8"/>)",
    R"(<DEFINITION ID="7100205" NAME="LUA_DANTE" DESC="Lua Dante" MASTER_IO_CARD="CARD_CUSTOM_MASTER" NUM_IN="3" NUM_OUT="2"
         NUM_NET_IN="4" NUM_NET_OUT="1"/>)",
    R"(<DEFINITION ID="7100206" NAME="UNKNOWN_CARDS" DESC="Unknown cards" MASTER_IO_CARD="NO_MASTER_BOARD"
         IOCARD_CONFIGURABLE="TRUE" IOCARD_MAX="30" IOCARD_1="NO_SLOT_BOARD" IOCARD_23="AIN4"/>)",
    R"(<DEFINITION ID="7100207" NAME="NETWORK_CARDS" DESC="Network cards" MASTER_IO_CARD="MASTER_250" DANTE_DEFAULT_TYPE="D&amp;8 D8_96"
         NETWORK_GPIO_AVAILABLE="TRUE" NETWORK_LOGIC_TYPE="NETLOG" NETWORK_VOLTAGE_TYPE="NETCTL"/>)",
};

/** A card-based device that records the post actions and runs at a rate the test sets. */
class XTestCardDevice : public XDravikBaseDevice
{
public:
    struct Post
    {
        std::string kind;
        int slot;
        OrvaneObjectID module;
        int points;
        bool operator==(const Post& other) const
        {
            return kind == other.kind && slot == other.slot && module == other.module && points == other.points;
        }
    };

    using XDravikBaseDevice::XDravikBaseDevice;

    OrvaneDSPSamplingRate XgetComponentSamplingRate() override { return rate; }
    void xpostCardSlotChangedAction(unsigned int slot, OrvaneObjectID module, int points) override
    {
        posts.push_back({ "slot", static_cast<int>(slot), module, points });
    }
    void xpostDanteCardSlotChangedAction(OrvaneObjectID module, int points) override { posts.push_back({ "dante", 0, module, points }); }
    void xpostNetworkLogicCardSlotChangedAction(OrvaneObjectID module, int points) override
    {
        posts.push_back({ "logic", 0, module, points });
    }
    void xpostNetworkControlCardSlotChangedAction(OrvaneObjectID module, int points) override
    {
        posts.push_back({ "control", 0, module, points });
    }

    OrvaneDSPSamplingRate rate = DSP_SAMPLING_RATE_48K;
    std::vector<Post> posts;

protected:
    const char* xdeviceElementName() const override { return "COMPONENT"; }
};

inline std::ostream& operator<<(std::ostream& os, const XTestCardDevice::Post& post)
{
    return os << '(' << post.kind << ' ' << post.slot << ' ' << post.module << ' ' << post.points << ')';
}

/** A definition read from its row, in the manager's library of its kind for the life of the
    result; null (and the test failed) when the row does not read. */
template <class Definition = XDravikDeviceDefinition>
std::unique_ptr<ScopedDefinition> heldDefinition(OrvaneDefintionLibraryType type, const char* row)
{
    const auto element = parsed(row);
    EXPECT_NE(element, nullptr) << row;
    if (element == nullptr)
        return nullptr;
    auto definition = std::make_unique<Definition>();
    const auto id = static_cast<OrvaneObjectID>(definition->XloadXML(element.get()));
    EXPECT_NE(id, 0) << row;
    if (id == 0)
        return nullptr;
    return std::make_unique<ScopedDefinition>(type, id, std::move(definition));
}

/** The boards and devices in the manager's libraries, the manager as the definitions' look-up,
    the test devices and the point kinds of devices in the factory. */
class ScopedCardDefinitions
{
public:
    ScopedCardDefinitions()
    {
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        XregisterSystemIOObjects();
        for (const char* row : C_boardRows)
            add<XIOBoardDefinition>(OrvaneDefintionLibraryType_IOBoard, row);
        for (const char* row : C_deviceRows)
            add<XDravikDeviceDefinition>(OrvaneDefintionLibraryType_DravikDevice, row);
        rows = { XObjectFactory::XclassRowWithData<XTestCardDevice, XPhysicalDevice>(C_slotDeviceID, C_fixedDanteDeviceID),
                 XObjectFactory::XclassRowWithData<XDanteDevice, XPhysicalDevice>(C_danteMasterDeviceID, C_danteMasterDeviceID),
                 XObjectFactory::XclassRowWithData<XTestCardDevice, XPhysicalDevice>(C_noMasterDeviceID, C_noMasterDeviceID),
                 XObjectFactory::XclassRowWithData<XTestCardDevice, XPhysicalDevice>(C_unknownCardsDeviceID, C_unknownCardsDeviceID),
                 XObjectFactory::XclassRowWithData<XTestCardDevice, XPhysicalDevice>(C_networkCardsDeviceID, C_networkCardsDeviceID),
                 XObjectFactory::XclassRowWithData<XDanteLuaDevice, XPhysicalDevice>(C_luaDanteDeviceID, C_luaDanteDeviceID) };
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~ScopedCardDefinitions()
    {
        XObjectFactory::XremoveRows(rows);
        held.clear();
        XDefinitionLookup::XsetCurrent(nullptr);
    }
    ScopedCardDefinitions(const ScopedCardDefinitions&) = delete;
    ScopedCardDefinitions& operator=(const ScopedCardDefinitions&) = delete;

    XIOBoardDefinition* board(OrvaneObjectID id) const
    {
        return dynamic_cast<XIOBoardDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(static_cast<unsigned int>(id)));
    }

private:
    template <class Definition>
    void add(OrvaneDefintionLibraryType type, const char* row)
    {
        held.push_back(heldDefinition<Definition>(type, row));
    }

    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::vector<XObjectFactoryRow> rows;
};

/** A document of card devices, with the definitions above. */
class CardDeviceTest : public ConnectivityTest
{
protected:
    template <class Device = XTestCardDevice>
    Device* addDevice(OrvaneObjectID id, unsigned short componentID = 0)
    {
        return addBlock<Device>(id, componentID);
    }

    /** The base labels of a side, in order. */
    static std::vector<std::string> labels(const XConnectivityComponent& component, bool input)
    {
        std::vector<std::string> result;
        const int count = input ? component.XgetNumberOfInputConnection() : component.XgetNumberOfOutputConnection();
        for (int i = 0; i < count; ++i)
        {
            const XIO* point = input ? component.XgetInputPoint(i) : component.XgetOutputPoint(i);
            result.push_back(point != nullptr ? point->XgetPointBaseLabel().toStdString() : "<null>");
        }
        return result;
    }

    /** The points of a side, in order. */
    static std::vector<XIO*> points(const XConnectivityComponent& component, bool input)
    {
        std::vector<XIO*> result;
        const int count = input ? component.XgetNumberOfInputConnection() : component.XgetNumberOfOutputConnection();
        for (int i = 0; i < count; ++i)
            result.push_back(input ? component.XgetInputPoint(i) : component.XgetOutputPoint(i));
        return result;
    }

    ScopedCardDefinitions cards;
};
} // namespace dravik::test
