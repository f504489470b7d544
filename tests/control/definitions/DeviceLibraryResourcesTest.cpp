// The device libraries the control engine embeds: the device models, the own-family devices
// and the third-party devices, loaded from the program's resources in the engine's order (the
// models first, since a device row finds its model by boot ID while it loads). The rows are
// checked against what the rest of the system expects of them: the platform daemon's models,
// the object families of the factory and the firmware packages of the boards.
#include "DeviceDefinitionTestSupport.h"

#include "definitions/XContainerDefinition.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLiteral.h"
#include "image/XDravikFirmware.h"

#include "foundation/BinaryData.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>

using namespace dravik::test;

namespace
{
constexpr std::int32_t C_dravikDSPProxy = 300007;
constexpr std::uint16_t C_genericDanteBootID = 0x4001;

/** The models the platform daemon runs as (its model table, platform/Models/ModelTables.cpp):
    the identifier and the name the board reports, and the properties of the model that a
    device row describes again for the design side. */
struct DaemonModel
{
    const char* identifier;
    const char* reportedName;
    int dspPlatform;
    int frontPanelType;
    bool networkGPIO;
    int danteModule;
    /** The model's data model holds the keys of the device commands (firmware run, network,
        naming): every model but the IO box. */
    bool commands;
};

const DaemonModel C_daemonModels[] = {
    { "DRAVIK_VINT", "DRAVIK VINT", 1, 0, true, 1, true },     { "DRAVIK_MOSK", "DRAVIK MOSK", 2, 1, false, 2, true },
    { "DRAVIK_MOSK1", "DRAVIK MOSK1", 2, 1, true, 2, true },   { "DRAVIK_MOSK2", "DRAVIK MOSK2", 2, 1, false, 2, true },
    { "SORNET", "SORNET", 2, 2, false, 2, true },               { "ORSK", "ORSK", 1, 0, false, 1, false },
};

/** Board types the daemon reports for the cards in its slots, and for its Dante card at 48 and
    96 kHz (its identity's card types). */
const int C_slotBoardTypes[] = { 1, 2, 3, 4, 5, 11, 12, 13, 14, 16, 17, 18, 19, 22 };
const int C_danteBoardTypes[] = { 8, 10 };

/** The factory builds an IO card for these object IDs. */
bool isIOCardObject(std::int32_t id)
{
    return (id >= 600000 && id <= 600035) || (id >= 600100 && id <= 600143) || (id >= 601000 && id <= 601098);
}

/** The device families of the object factory: the design device built for a definition ID,
    given by its class family code, and the proxy that stands for such a device. */
struct DeviceFamily
{
    const char* name;
    std::vector<std::pair<int, int>> ids;
    std::int32_t familyCode;
    std::int32_t proxy;
};

const std::vector<DeviceFamily>& deviceFamilies()
{
    static const std::vector<DeviceFamily> families = {
        { "Pellanor DSP",
          { { 700000, 700039 }, { 700050, 700056 }, { 700071, 700081 }, { 700150, 700163 }, { 700202, 700209 }, { 700250, 700268 },
            { 700270, 700271 }, { 700300, 700300 }, { 700352, 700360 }, { 700367, 700381 }, { 700402, 700407 }, { 700453, 700479 },
            { 700481, 700481 }, { 700500, 700500 }, { 700550, 700550 }, { 700610, 700630 }, { 701204, 701204 } },
          400002, 300002 },
        { "Pellanor mini",
          { { 700110, 700114 }, { 700173, 700177 }, { 700210, 700210 }, { 700362, 700366 }, { 700408, 700408 }, { 700480, 700480 },
            { 700640, 700641 } },
          400003, 300003 },
        { "Pellanor touch",
          { { 700104, 700104 }, { 700172, 700172 }, { 700211, 700211 }, { 700303, 700303 }, { 700361, 700361 }, { 700409, 700409 },
            { 700452, 700452 }, { 700642, 700642 } },
          400004, 300004 },
        { "Pellanor PC",
          { { 700100, 700103 }, { 700170, 700171 }, { 700200, 700201 }, { 700301, 700302 }, { 700350, 700351 }, { 700400, 700401 },
            { 700450, 700451 }, { 700600, 700601 }, { 701000, 701000 } },
          400005, 300005 },
        { "Pellanor site master", { { 700070, 700070 }, { 700164, 700164 } }, 400006, 300008 },
        { "Dante", { { 700057, 700059 }, { 701002, 701002 }, { 900001, 900006 }, { 950000, 1999999 } }, 400007, 300006 },
        { "Dravik DSP",
          { { 700700, 700701 }, { 701001, 701001 }, { 702100, 702103 }, { 701008, 701011 }, { 701016, 701020 }, { 701022, 701022 },
            { 701024, 701024 }, { 701027, 701027 }, { 701033, 701035 }, { 701037, 701043 }, { 701200, 701203 } },
          400008, C_dravikDSPProxy },
        { "Dravik control",
          { { 700165, 700166 }, { 701003, 701003 }, { 701012, 701015 }, { 701029, 701029 }, { 701031, 701032 } }, 400009, 300009 },
        { "Tevrin", { { 701021, 701021 } }, 400013, 300012 },
        { "ZVR Omelda", { { 701026, 701026 } }, 400013, 300015 },
        { "ZVR IO", { { 701023, 701023 }, { 701025, 701025 }, { 701028, 701028 }, { 701030, 701030 } }, 400014, 300013 },
        { "Cantorelle DSP", { { 701500, 701501 } }, 400015, 300016 },
    };
    return families;
}

const DeviceFamily* familyOf(unsigned int id)
{
    for (const auto& family : deviceFamilies())
        for (const auto& [first, last] : family.ids)
            if (static_cast<int>(id) >= first && static_cast<int>(id) <= last)
                return &family;
    return nullptr;
}

/** The number of DEFINITION elements of an embedded library, read from the resource itself. */
int definitionElementsOf(const char* resource)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resource, size);
    if (data == nullptr)
        return -1;
    const std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(juce::String::fromUTF8(data, size));
    if (root == nullptr)
        return -1;
    int count = 0;
    for (const auto* library : root->getChildWithTagNameIterator("LIBRARY"))
        for (const auto* definition : library->getChildWithTagNameIterator("DEFINITION"))
        {
            (void) definition;
            ++count;
        }
    return count;
}

/** The three device libraries, loaded from the resources in the engine's order, with the
    look-up the definitions use while they load. */
class DeviceLibraryResourcesTest : public DefinitionTest
{
protected:
    void SetUp() override
    {
        lookup.models = &models;
        lookup.libraries = { &devices, &models };
        loadLines = capturedLog([&] {
            modelsLoaded = models.XloadLibraryXML("OrvaneDeviceModelComponentConf_xml");
            devicesLoaded = devices.XloadLibraryXML("OrvaneDravikDeviceComponentConf_xml");
            thirdPartyLoaded = devices.XloadLibraryXML("Orvane3rdPartyDeviceConf_xml");
        });
    }

    const XDravikDeviceDefinition* device(const juce::String& name) const
    {
        return dynamic_cast<const XDravikDeviceDefinition*>(devices.XgetDefinition(name));
    }

    std::vector<const XDravikDeviceDefinition*> allDevices() const
    {
        std::vector<const XDravikDeviceDefinition*> result;
        for (int id : devices.XgetDefinitionIDList())
            result.push_back(dynamic_cast<const XDravikDeviceDefinition*>(devices.XgetDefinition(static_cast<unsigned int>(id))));
        return result;
    }

    XDeviceModelDefinitionLibrary models;
    XDravikDeviceDefinitionLibrary devices;
    LibraryLookup lookup;
    std::vector<LoggedLine> loadLines;
    bool modelsLoaded = false;
    bool devicesLoaded = false;
    bool thirdPartyLoaded = false;
};
} // namespace

TEST_F(DeviceLibraryResourcesTest, EveryRowLoadsAndFindsItsModel)
{
    EXPECT_TRUE(modelsLoaded);
    EXPECT_TRUE(devicesLoaded);
    EXPECT_TRUE(thirdPartyLoaded);

    // The engine has no processor and no IO board library: the look-ups of processor and card
    // names miss (past the first few of a row, counted in one line), which the rows answer with
    // their defaults. Anything else logged (a refused row, a duplicate ID, name or boot ID, a
    // boot ID without model) is a fault of the rows.
    for (const auto& line : loadLines)
    {
        const bool processorMiss
            = line.level == "WARNING" && line.message.rfind("XDravikDeviceDefinition->XloadXML: cannot locate Device Processor for device. Processor=", 0) == 0;
        const bool nameMiss = line.level == "WARNING" && line.message.rfind("XDefinitionLibraryManager->XgetDefinition: Definition Name not found: ", 0) == 0;
        const bool untoldNameMisses = line.level == "WARNING" && line.message.rfind("XCardBasedDeviceDefinition->XloadXML: definition ", 0) == 0
                                      && line.message.find(" more card names not found (the first: ") != std::string::npos;
        EXPECT_TRUE(processorMiss || nameMiss || untoldNameMisses) << line;
    }

    // Every element became a definition, reachable by ID and by its own name.
    const int modelRows = definitionElementsOf("OrvaneDeviceModelComponentConf_xml");
    const int deviceRows = definitionElementsOf("OrvaneDravikDeviceComponentConf_xml") + definitionElementsOf("Orvane3rdPartyDeviceConf_xml");
    EXPECT_GT(modelRows, 0);
    EXPECT_EQ(models.XgetDefinitionIDList().size(), modelRows);
    EXPECT_EQ(models.XgetNumberOfDefinition(), modelRows);
    EXPECT_EQ(devices.XgetDefinitionIDList().size(), deviceRows);
    EXPECT_EQ(devices.XgetNumberOfDefinition(), deviceRows);

    std::set<std::uint16_t> bootIDs;
    for (int id : models.XgetDefinitionIDList())
    {
        const auto* model = dynamic_cast<const XDeviceModelDefinition*>(models.XgetDefinition(static_cast<unsigned int>(id)));
        ASSERT_NE(model, nullptr) << id;
        EXPECT_TRUE(bootIDs.insert(model->XgetModelBootID()).second) << "boot ID shared by model " << id;
        EXPECT_EQ(models.XgetDeviceModelDefinition(model->XgetModelBootID()), model) << id;
    }
    for (const auto* definition : allDevices())
    {
        ASSERT_NE(definition, nullptr);
        SCOPED_TRACE(definition->XgetDefinitionName().toStdString());
        ASSERT_NE(definition->XgetBootID(), 0);
        const auto* model = models.XgetDeviceModelDefinition(definition->XgetBootID());
        ASSERT_NE(model, nullptr);
        // The series of a model names its own-family devices; the generic Dante model stands
        // for every outside maker's device.
        if (definition->XgetBootID() != C_genericDanteBootID)
        {
            EXPECT_TRUE(model->XgetModelTypeList().contains(definition->XgetDefinitionName()));
        }
    }
}

TEST_F(DeviceLibraryResourcesTest, EveryDeviceRowNamesTheProxyAndViewOfItsObjectFamily)
{
    for (const auto* definition : allDevices())
    {
        ASSERT_NE(definition, nullptr);
        const unsigned int id = definition->XgetDefinitionID();
        SCOPED_TRACE(std::to_string(id) + " " + definition->XgetDefinitionName().toStdString());
        const DeviceFamily* family = familyOf(id);
        ASSERT_NE(family, nullptr) << "the factory builds no device for this ID";
        EXPECT_EQ(definition->XgetDeviceProxyObjectID(), family->proxy) << family->name;
        EXPECT_EQ(definition->XgetDeviceNetworkViewObjectID(), family->familyCode) << family->name;
        // Devices of outside makers are placed as Dante devices of the generic Dante model.
        if (id >= 900001)
        {
            EXPECT_EQ(definition->XgetBootID(), C_genericDanteBootID);
        }
    }
}

TEST_F(DeviceLibraryResourcesTest, EveryDaemonModelFindsItsRowByItsReportedNameAndItsBoardByBootID)
{
    std::map<int, std::uint16_t> bootIDOfPlatform;
    for (const auto& daemon : C_daemonModels)
    {
        SCOPED_TRACE(daemon.reportedName);
        const auto* definition = device(daemon.reportedName);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->XgetPhysicalModel(), daemon.identifier);

        const auto* model = models.XgetDeviceModelDefinition(definition->XgetBootID());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->XgetProxyObjectID(), C_dravikDSPProxy);
        EXPECT_EQ(definition->XgetDeviceProxyObjectID(), C_dravikDSPProxy);
        EXPECT_TRUE(model->XgetModelTypeList().contains(daemon.reportedName));
        EXPECT_EQ(definition->XgetMinimumFWVersion(), model->XgetExpectedCPUFWVersion());
        EXPECT_FALSE(definition->XgetMinimumFWVersion().isEmpty());

        // One board per DSP platform: models of one platform share their boot ID, models of
        // the other do not.
        const auto [known, inserted] = bootIDOfPlatform.emplace(daemon.dspPlatform, definition->XgetBootID());
        EXPECT_EQ(known->second, definition->XgetBootID());
        for (const auto& [platform, bootID] : bootIDOfPlatform)
            if (platform != daemon.dspPlatform)
            {
                EXPECT_NE(bootID, definition->XgetBootID());
            }

        EXPECT_EQ(definition->XisNetworkGPIOAvailable(), daemon.networkGPIO);
        if (daemon.networkGPIO)
        {
            EXPECT_FALSE(definition->XgetNetworkLogicCardName().isEmpty());
            EXPECT_FALSE(definition->XgetNetworkControlCardName().isEmpty());
        }
        EXPECT_EQ(definition->XisDanteOptionAvailable(), daemon.danteModule == 2);
        EXPECT_EQ(definition->XisSupportFWUpgrade(), daemon.commands);
        EXPECT_EQ(definition->XisSupportSetNetwork(), daemon.commands);
        EXPECT_EQ(definition->XisSupportSetName(), daemon.commands);
        EXPECT_EQ(definition->XisSupportFPFWUpgrade(), daemon.commands && daemon.frontPanelType != 0);
        EXPECT_EQ(definition->XgetFWType(), OrvaneFirmwareType_Dravik);
    }
    EXPECT_EQ(bootIDOfPlatform.size(), 2u);

    // The simulated board is such a model with six cards.
    const auto* simulated = device("DRAVIK MOSK1");
    ASSERT_NE(simulated, nullptr);
    EXPECT_GE(simulated->XgetDeviceMaxIOSlots(), 6);
}

TEST_F(DeviceLibraryResourcesTest, TheDaemonBoardsNameAnIOCardForEveryCardTheyReport)
{
    for (const auto& daemon : C_daemonModels)
    {
        SCOPED_TRACE(daemon.reportedName);
        const auto* definition = device(daemon.reportedName);
        ASSERT_NE(definition, nullptr);
        for (int type : C_slotBoardTypes)
            EXPECT_TRUE(isIOCardObject(definition->XgetBoardObjectIDFromType(static_cast<OrvaneDravikDeviceIOBoardType>(type))))
                << "board type " << type;
        // Only a board with the Dante option reports a Dante card.
        for (int type : C_danteBoardTypes)
        {
            const std::int32_t card = definition->XgetBoardObjectIDFromType(static_cast<OrvaneDravikDeviceIOBoardType>(type));
            if (daemon.danteModule == 2)
            {
                EXPECT_TRUE(isIOCardObject(card)) << "board type " << type;
            }
            else
            {
                EXPECT_EQ(card, 0) << "board type " << type;
            }
        }
        // An empty slot names no card.
        EXPECT_EQ(definition->XgetBoardObjectIDFromType(IO_BOARD_TYPE_NONE), 0);

        // The cards themselves are found by name in the IO board library, which the engine does
        // not load: the row keeps its card names, and every slot offers only the empty choice.
        EXPECT_FALSE(definition->XgetMasterIOCardTypeName().isEmpty());
        EXPECT_FALSE(definition->XgetAllAvailableIOCardTypeName().isEmpty());
        EXPECT_GT(definition->XgetDeviceMaxIOSlots(), 0);
        EXPECT_TRUE(definition->XisIOCardConfigurable());
        for (int slot = 0; slot < definition->XgetDeviceMaxIOSlots(); ++slot)
            for (int rate = 0; rate < 3; ++rate)
            {
                EXPECT_THAT(texts(definition->XgetPossibleSlotCardName(slot, rate)), testing::ElementsAre(""));
                EXPECT_THAT(texts(definition->XgetPossibleSlotCardDesc(slot, rate)), testing::ElementsAre("None"));
            }
        // Likewise the Dante option offers only "no card", and no default card is found.
        for (int rate = 0; rate < 3; ++rate)
        {
            EXPECT_EQ(definition->XgetDanteDefaultCardName(rate), "");
            if (daemon.danteModule == 2)
            {
                EXPECT_THAT(texts(definition->XgetPossibleDanteOptionName(rate)), testing::ElementsAre(""));
                EXPECT_THAT(texts(definition->XgetPossibleDanteOptionDesc(rate)), testing::ElementsAre("None"));
            }
            else
            {
                EXPECT_TRUE(definition->XgetPossibleDanteOptionName(rate).isEmpty());
            }
        }
    }
}

TEST_F(DeviceLibraryResourcesTest, TheDaemonBoardsTakeTheDravikFirmwarePackage)
{
    // A package without the board's images: refused for the missing CPU image, not for the
    // boot ID, which the firmware of the newer family must know to upgrade the device.
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream("notes", 5, true), 9, "readme.txt", juce::Time(2024, 0, 1, 0, 0));
    const juce::File package = home.child("package.zip");
    {
        juce::FileOutputStream out(package);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }

    for (const auto& daemon : C_daemonModels)
    {
        SCOPED_TRACE(daemon.reportedName);
        const auto* definition = device(daemon.reportedName);
        ASSERT_NE(definition, nullptr);
        XDravikFirmware firmware;
        juce::String error;
        EXPECT_FALSE(firmware.XisFirmwareIncludeCPUAndMain(definition->XgetBootID(), package, error));
        EXPECT_FALSE(error.startsWith(XLiteral::XgetString(XLITERAL_UNSUPPORTED_DEVICE_BOOT_ID))) << error;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(DeviceLibraryResourcesTest, NoNameIsSharedWithAnotherLibraryOfTheEngine)
{
    // The engine looks a name up in its libraries one after the other: a name that two of them
    // hold would hide the later one's definition.
    XContainerDefinitionLibrary containers;
    ASSERT_TRUE(containers.XloadLibraryXML("OrvaneContainerConf_xml"));
    const std::pair<const char*, const XObjectDefinitionLibrary*> libraries[] = {
        { "containers", &containers }, { "device models", &models }, { "devices", &devices }
    };
    std::map<std::string, std::string> owner;
    for (const auto& [libraryName, library] : libraries)
        for (const auto& name : library->XgetDefinitionNameList())
        {
            const auto [held, inserted] = owner.emplace(name.toStdString(), libraryName);
            EXPECT_TRUE(inserted) << name << " is in the " << held->second << " and the " << libraryName;
        }
    containers.XcleanupLibraries();
}

TEST_F(DeviceLibraryResourcesTest, TheControlEngineFindsItsOwnRow)
{
    // The model name of the engine's own identity, from its embedded default identity.
    int size = 0;
    const char* data = BinaryData::getNamedResource("SystemDevice_xml", size);
    ASSERT_NE(data, nullptr);
    const std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(juce::String::fromUTF8(data, size));
    ASSERT_NE(root, nullptr);
    const auto* identity = root->getChildByName("DEVICE");
    ASSERT_NE(identity, nullptr);
    const juce::String modelName = identity->getStringAttribute("MODEL_NAME");
    ASSERT_FALSE(modelName.isEmpty());

    const auto* definition = device(modelName);
    ASSERT_NE(definition, nullptr);
    const DeviceFamily* family = familyOf(definition->XgetDefinitionID());
    ASSERT_NE(family, nullptr);
    EXPECT_STREQ(family->name, "Dravik control");
    EXPECT_TRUE(definition->XisSupportController());
}
