// The object-ID table with every layer's rows registered: at its edges and in its gaps, the
// class built (seen through dynamic_cast), its family code, the checkers of a container, the
// data handed to the constructor, the element-name tables of each component kind and exactly
// the lines logged for IDs that build nothing.
#include "../model/ModelTestSupport.h"

#include "compilable/XAWDSPModuleComponent.h"
#include "compilable/XDSPCompilableComponent.h"
#include "compilable/XDSPIOModuleComponent.h"
#include "compilable/XDSPModuleObjects.h"
#include "compilable/XDSPPhysicalIOCardComponent.h"
#include "compilable/XSchematicContainer.h"
#include "definitions/XIOBoardDefinition.h"
#include "design/XBaseDevice.h"
#include "design/XCantorelleDSPDevice.h"
#include "design/XDanteDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XPellanorDSPDevice.h"
#include "design/XPellanorPanelDevices.h"
#include "design/XQuorrelDevice.h"
#include "elements/XControlBaseComponent.h"
#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingPageButtonComponent.h"
#include "elements/XDrawingShapes.h"
#include "elements/XControlDialComponent.h"
#include "elements/XControlTextBoxComponent.h"
#include "model/XDeviceIOCard.h"
#include "modules/XCTLByteStreamBlocks.h"
#include "modules/XCTLConverterBlocks.h"
#include "modules/XCTLFeedbackBlocks.h"
#include "modules/XCTLIOModules.h"
#include "modules/XCTLPanelBlocks.h"
#include "modules/XCTLLogicBlocks.h"
#include "modules/XCTLLuaScriptBlock.h"
#include "modules/XCTLModuleComponent.h"
#include "modules/XCTLNetworkBlocks.h"
#include "modules/XCTLNumericBlocks.h"
#include "modules/XCTLNumericFlowBlocks.h"
#include "modules/XControlSchematicContainer.h"
#include "lua/XLuaDriverContainer.h"
#include "panels/XControlPanelContainer.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XSystemComponent.h"
#include "proxies/XCantorelleDeviceProxy.h"
#include "proxies/XDeviceProxy.h"
#include "proxies/XDSPCantorelleProxy.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "registry/XPhysicalDeviceFamilies.h"

#include "identity/XDravikDeviceID.h"

#include <climits>
#include <set>
#include <typeinfo>

using namespace dravik::test;

namespace
{
// What a case expects of the object as a container. NotAContainer and None differ: the first means
// the cast to XBaseContainer must fail, the second that it succeeds and both checker queries
// answer false.
enum class Checkers
{
    NotAContainer,
    None,
    Names,
    NamesAndIDs
};

// One expected row, filled by position in the helpers below, so the order of the members matters:
// ID, class test, family, checkers, log lines. Moving or inserting a member means changing each
// braced return in those helpers.
struct TableCase
{
    // Serves both as the ID to create and as the value the finished object must report from
    // XgetObjectID.
    OrvaneObjectID id;
    /** Null when nothing may be built. */
    std::function<bool(XBaseObject*)> isClass;
    // Compared only when a class is built; a case that gives no family therefore expects the
    // object to report C_noClassFamilyCode.
    int family = C_noClassFamilyCode;
    Checkers checkers = Checkers::NotAContainer;
    /** For IDs that build nothing: the lines before the not-implemented line; for a class
        built: every line (a card-based device says it has no definition here). */
    std::vector<std::string> linesBefore;
};

// The template parameter ends up inside the stored predicate, which lets cases for unrelated
// classes share one TableCase type. The dynamic_cast also accepts classes derived from T, so a
// case proves "T or below", not the exact class. Rows of the same class can still be told apart by
// family: IDs 1 and 137 both expect XDSPCompilableComponent, but with families 500000 and 500002.
template <class T>
TableCase built(OrvaneObjectID id, int family = C_noClassFamilyCode, Checkers checkers = Checkers::NotAContainer)
{
    return { id, [](XBaseObject* made) { return dynamic_cast<T*>(made) != nullptr; }, family, checkers, {} };
}

/** A card-based design device: built without a definition (none is loaded), which it logs. */
template <class T>
TableCase cardDevice(OrvaneObjectID id, int family, Checkers checkers)
{
    // Starts from the plain built case and adds the one line the constructor path logs. The ID
    // follows the colon without a space, so 700100 must produce a line ending in "for ID :700100";
    // the text is matched exactly.
    TableCase c = built<T>(id, family, checkers);
    c.linesBefore = { "XCardConnectivityComponent::XobjectInitialize: Cannot obtain Device Definition for ID :" + std::to_string(id) };
    return c;
}

// An ID without a row: nothing is built, and the unknown-ID text precedes the not-implemented line
// that refusedCreationLines accounts for.
TableCase unknown(OrvaneObjectID id)
{
    return { id, nullptr, C_noClassFamilyCode, Checkers::NotAContainer, { C_unknownIDText } };
}

// Also builds nothing, but is refused with its own text. That difference is what separates 610017,
// the last processor ID tested, from 610018, which is merely unknown.
TableCase dspProcessor(OrvaneObjectID id)
{
    return { id, nullptr, C_noClassFamilyCode, Checkers::NotAContainer, { C_dspProcessorText } };
}

// Builds nothing and expects no line ahead of the not-implemented one, which distinguishes an ID
// such as 0 or 130018 from an unknown one.
TableCase recognisedUnbuilt(OrvaneObjectID id)
{
    return { id, nullptr, C_noClassFamilyCode, Checkers::NotAContainer, {} };
}

class ObjectTable : public LogCaptureTest, public testing::WithParamInterface<TableCase>
{
protected:
    // Runs once before the first case of the suite rather than before each one. The rows must be
    // in place before any case calls XcreateObject.
    static void SetUpTestSuite() { XregisterEngineObjects(); }
};

TEST_P(ObjectTable, BuildsTheClassOfTheRowOrLogsWhyNot)
{
    // A null isClass selects the refusal branch; otherwise the object must exist and pass the
    // checks on class, ID, family and container.
    const TableCase& c = GetParam();
    // Declared outside the lambda so the object outlives the capture and can be examined
    // afterwards.
    std::unique_ptr<XBaseObject> made;

    // Only the creation runs under capture, so lines logged by the later queries or by destruction
    // cannot disturb the comparison.
    const auto lines = capturedLog([&] { made.reset(XBaseObject::XcreateObject(c.id, nullptr, nullptr)); });

    // An empty std::function compares equal to nullptr. The branch has to return, because
    // everything after it dereferences the object or calls the predicate.
    if (c.isClass == nullptr)
    {
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(lines, refusedCreationLines(c.id, c.linesBefore));
        return;
    }

    ASSERT_NE(made, nullptr);
    // Stays empty for a plain built case, which then demands that creation logs nothing at all.
    std::vector<LoggedLine> expected;
    for (const auto& text : c.linesBefore)
        expected.push_back(errorLine(text));
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(c.isClass(made.get()));
    EXPECT_EQ(made->XgetObjectID(), c.id);
    EXPECT_EQ(made->XgetClassFamilyCode(), c.family);

    const auto* container = dynamic_cast<XBaseContainer*>(made.get());
    // Checks both directions: a container listed as NotAContainer fails just as a non-container
    // listed with checkers does.
    ASSERT_EQ(container != nullptr, c.checkers != Checkers::NotAContainer);
    if (container != nullptr)
    {
        // The two queries together separate the three container kinds: None gives false and false,
        // Names gives true and false, NamesAndIDs gives true and true.
        EXPECT_EQ(container->XhasNameChecker(), c.checkers == Checkers::Names || c.checkers == Checkers::NamesAndIDs);
        EXPECT_EQ(container->XhasUnique32BitIDs(), c.checkers == Checkers::NamesAndIDs);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the sign is spelled
// out: -1 becomes "minus1". The value is widened before it is negated because -INT_MIN does not
// fit in an int; with 32-bit ints it yields "minus2147483648".
std::string caseName(const testing::TestParamInfo<TableCase>& info)
{
    const OrvaneObjectID id = info.param.id;
    return id < 0 ? "minus" + std::to_string(-static_cast<long long>(id)) : std::to_string(id);
}

// Cases sit on both sides of a boundary where possible: 600035 is built, 600036 and 600099 are
// unknown, 600100 is built again. Likewise 1999999 is an XDanteDevice, 2000000 to 3999999 are
// tested at their ends as unbuilt, and 4000000 is an XDanteLuaDevice. An ID may appear only once,
// since caseName turns it into the test name and GoogleTest rejects duplicates. The list is
// evaluated before the rows are registered, so a case may hold IDs and predicates but no created
// objects.
INSTANTIATE_TEST_SUITE_P(
    Edges, ObjectTable,
    testing::Values(
        recognisedUnbuilt(0), unknown(9999999), unknown(-1), unknown(INT_MIN), unknown(6000000),
        // DSP blocks: the first and the last of a run, and the only feedback block with the gap above it.
        built<XDSPCompilableComponent>(1, 500000), built<XDSPAudioIOModuleComponent>(3, 500001), unknown(158),
        built<XDSPCompilableComponent>(137, 500002), unknown(63999), built<XDSPFeedbackModuleComponent>(64000, 500007),
        unknown(64001), unknown(65498), built<XDSPCompilableComponent>(65499, 500000),
        built<XDSPTriggerActionIOCardComponent>(65520, 500003), built<XAWDSPModuleComponent>(2155, 500008),
        built<XSystemComponent>(65534, 501000), unknown(65535), built<XDrawingLabelComponent>(70010, 501304),
        built<XDrawingEllipseComponent>(70017, 501315),
        // Project items, and the two IDs that build the same classes as 78105 and 78103.
        built<XProjectPresetContainer>(78100, C_noClassFamilyCode, Checkers::None),
        built<XProjectScheduleContainer>(78102, C_noClassFamilyCode, Checkers::Names),
        built<XProjectThirdPartyControlComponent>(114000), built<XProjectScheduleComponent>(114001), unknown(114002),
        // Panel elements.
        built<XControlDialComponent>(112000, 501301), built<XDrawingPanelLogoutButtonComponent>(112023, 501324),
        unknown(112024), built<XDrawingWebBrowserComponent>(112105, 501316), built<XControlCTLTextEditorComponent>(116006, 501322),
        unknown(116007),
        // Containers, and the device among them.
        built<XProjectContainer>(130001, C_noClassFamilyCode, Checkers::NamesAndIDs),
        built<XControlPanelPCContainer>(130003, C_noClassFamilyCode, Checkers::None),
        built<XSchematicContainer>(130005, C_noClassFamilyCode, Checkers::NamesAndIDs),
        cardDevice<XPellanorTouchDevice>(130012, 400004, Checkers::Names),
        built<XControlSchematicContainer>(130022, C_noClassFamilyCode, Checkers::None),
        built<XLuaDriverContainer>(130026, C_noClassFamilyCode, Checkers::None),
        built<XControlPanelLuaContainer>(130027, C_noClassFamilyCode, Checkers::None), unknown(130028),
        recognisedUnbuilt(130018), built<XControlPanelMiniContainer>(210005, C_noClassFamilyCode, Checkers::None),
        built<XDSPComponentEditingAttributes>(231002), unknown(231003),
        // IO cards and the DSP processors around their gap.
        built<XDeviceIOCard>(600000), built<XDeviceIOCard>(600035), unknown(600036), unknown(600099),
        built<XDeviceIOCard>(600100), built<XDeviceIOCard>(601098), unknown(601099), unknown(609999), dspProcessor(610000),
        dspProcessor(610008), dspProcessor(610017), unknown(610018),
        // Design devices.
        built<XQuorrelDevice>(200238, 400001, Checkers::Names), unknown(200239),
        cardDevice<XPellanorPCDevice>(700100, 400005, Checkers::Names),
        cardDevice<XPellanorDSPDevice>(700500, 400002, Checkers::None),
        cardDevice<XDravikDSPDevice>(701043, 400008, Checkers::Names), unknown(701044), unknown(701199),
        cardDevice<XDravikDSPDevice>(701200, 400008, Checkers::Names), cardDevice<XPellanorDSPDevice>(701204, 400002, Checkers::None),
        built<XCantorelleDSPDevice>(701501, 400015, Checkers::None),
        cardDevice<XDanteConnectionDetailDevice>(702000, 420001, Checkers::None),
        // Control-logic blocks: the IO modules, the gaps between the numeric blocks, the last block.
        built<XCTLLogicIOModuleComponent>(800000, 500005), built<XCTLBinaryIOModuleComponent>(800006, 500005),
        built<XCTLBUDPIO_CComponent>(800007, 500004), unknown(800008), unknown(800099),
        built<XCTLNDIV___CComponent>(800307, 500004), unknown(800308), built<XCTLNINC___CComponent>(800309, 500004),
        unknown(800310), built<XCTLBQUEUE_CComponent>(800409, 500004), unknown(800500),
        built<XCTLLFB____CComponent>(800600, 500006), built<XCTLBFB____CComponent>(800602, 500006),
        built<XCTLLSTORE_CComponent>(800603, 500004), built<XCTLULUA___CComponent>(800800, 500004), unknown(800801),
        unknown(900000), cardDevice<XDanteDevice>(900001, 400007, Checkers::None),
        cardDevice<XDanteDevice>(1999999, 400007, Checkers::None),
        // Described protocols, then the Lua-driven Dante devices.
        recognisedUnbuilt(2000000), recognisedUnbuilt(3999999), cardDevice<XDanteLuaDevice>(4000000, 400007, Checkers::None),
        cardDevice<XDanteLuaDevice>(5999999, 400007, Checkers::None),
        // Proxies and physical devices without data.
        built<XDeviceProxy>(300000), built<XCantorelleDSPDeviceProxy>(300016), unknown(300017), recognisedUnbuilt(310000),
        built<XDSPCantorelleProxy>(310004), unknown(310005), built<XPhysicalDevice>(320000, 400000),
        built<XPellanorSMPhysicalDevice>(320006, 400005), built<XZVROmeldaPhysicalDevice>(320014, 400013), unknown(320016)),
    caseName);

TEST(ObjectTableClasses, EachControlLogicBlockIDBuildsAClassOfItsOwn)
{
    XregisterEngineObjects();
    // Collects the run-time type names; two IDs that built the same class would collapse into one
    // entry and leave the set smaller than the block count.
    std::set<std::string> classes;
    int blocks = 0;

    // Walks the whole range including its gaps, up to 800800, the last block; the case list above
    // expects 800801 to be unknown.
    for (OrvaneObjectID id = 800000; id <= 800800; ++id)
    {
        XObjectFactoryRow row;
        // Gaps are skipped by looking up the row first, so an ID without a row is neither created
        // nor counted.
        if (! XObjectFactory::XfindRow(id, row))
            continue;
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, nullptr));
        // dynamic_cast on a null pointer yields null, so this one check catches both a failed
        // creation and a wrong base class. It must come before the typeid below, which
        // dereferences the pointer.
        ASSERT_NE(dynamic_cast<XCTLModuleComponent*>(made.get()), nullptr) << id;
        classes.insert(typeid(*made).name());
        ++blocks;
    }

    // A block row added to or removed from this range changes both numbers.
    EXPECT_EQ(blocks, 59);
    EXPECT_EQ(classes.size(), 59u);
}

// Builds a chain in which each object is handed to the next one's constructor as the third
// argument: identity to proxy, proxy to physical device, physical device to design device. The
// unique_ptrs are destroyed in reverse order of declaration, so each object goes before the one it
// refers to.
TEST(ObjectTableClasses, ConstructorsReceiveTheFactorysDataAsTheirRowSays)
{
    XregisterEngineObjects();

    // Held by a raw pointer because the proxy takes ownership; a second owner here would delete it
    // twice.
    auto* identity = new XDravikDeviceID();
    std::unique_ptr<XBaseObject> proxy(XBaseObject::XcreateObject(300007, nullptr, identity));
    auto* dravikProxy = dynamic_cast<XDravikDSPDeviceProxy*>(proxy.get());
    ASSERT_NE(dravikProxy, nullptr);
    EXPECT_EQ(dravikProxy->XgetDeviceIDObj(), identity); // deleted with the proxy
    EXPECT_FALSE(dravikProxy->XgetProxyOnlineStatus());

    std::unique_ptr<XBaseObject> physical(XBaseObject::XcreateObject(320008, nullptr, dravikProxy));
    auto* physicalDevice = dynamic_cast<XDravikDSPPhysicalDevice*>(physical.get());
    ASSERT_NE(physicalDevice, nullptr);
    EXPECT_EQ(physicalDevice->XgetDeviceProxy(), dravikProxy);

    std::unique_ptr<XBaseObject> design(XBaseObject::XcreateObject(701001, nullptr, physicalDevice));
    auto* dspDevice = dynamic_cast<XDravikDSPDevice*>(design.get());
    ASSERT_NE(dspDevice, nullptr);
    EXPECT_EQ(dspDevice->XgetMappedPhysicalDevice(), physicalDevice);
    // A design device begins with its object part, unlike the named containers.
    EXPECT_EQ(static_cast<void*>(dspDevice), static_cast<void*>(design.get()));

    // Lives on the stack and is declared before the card, so it outlasts the card that points to
    // it. The check below compares addresses, which means the card must refer to this very object
    // and not to a copy.
    XIOBoardDefinition board;
    std::unique_ptr<XBaseObject> card(XBaseObject::XcreateObject(600100, nullptr, &board));
    auto* ioCard = dynamic_cast<XDeviceIOCard*>(card.get());
    ASSERT_NE(ioCard, nullptr);
    EXPECT_EQ(ioCard->XgetIOBoardDefinition(), &board);
}

TEST(ObjectTableClasses, AProxyIsNeverCloned)
{
    XregisterEngineObjects();
    std::unique_ptr<XBaseObject> source(XBaseObject::XcreateObject(310001, nullptr, nullptr));
    std::unique_ptr<XBaseObject> target(XBaseObject::XcreateObject(310001, nullptr, nullptr));
    ASSERT_NE(source, nullptr);
    // A value that differs from the target's 0, so that a clone which copied the ID would show up
    // in the last check.
    source->XsetComponentID(9);

    const auto lines = capturedLog([&] { source->XobjectClone(target.get(), false); });

    // Exactly this one error line is expected; the refusal is reported through the log while the
    // target keeps its state.
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XBaseProxy::XobjectClone: Does NOT support object clone for Proxy!") });
    EXPECT_EQ(target->XgetComponentID(), 0);
}

TEST(ObjectTableClasses, EachComponentKindReadsItsPointsByItsOwnTables)
{
    XregisterEngineObjects();
    // Expected tables are held as pointers to the XIO arrays themselves, with the count the
    // component must report for them.
    struct Case
    {
        OrvaneObjectID id;
        const juce::String* input;
        const juce::String* output;
        const juce::String* inputOutput;
        int count;
    };
    using N = XIO;
    const Case cases[] = {
        { 1, N::C_DSPAllowedInputIO, N::C_DSPAllowedOutputIO, N::C_DSPAllowedInputOutputIO, 9 },
        { 65520, N::C_DSPAllowedInputIO, N::C_DSPAllowedOutputIO, N::C_DSPAllowedInputOutputIO, 9 },
        { 800100, N::C_CTLAllowedInputIO, N::C_CTLAllowedOutputIO, N::C_CTLAllowedInputOutputIO, 3 },
        { 800001, N::C_CTLAllowedInputIO, N::C_CTLAllowedOutputIO, N::C_CTLAllowedInputOutputIO, 3 },
        { 70000, N::C_SystemAllowedInputIO, N::C_SystemAllowedOutputIO, N::C_SystemAllowedInputOutputIO, 11 },
        { 700500, N::C_DeviceAllowedInputIO, N::C_DeviceAllowedOutputIO, N::C_DeviceAllowedInputOutputIO, 11 },
        { 200000, N::C_DeviceAllowedInputIO, N::C_DeviceAllowedOutputIO, N::C_DeviceAllowedInputOutputIO, 11 },
        { 4000000, N::C_DeviceAllowedInputIO, N::C_DeviceAllowedOutputIO, N::C_DeviceAllowedInputOutputIO, 11 },
        { 701501, nullptr, nullptr, nullptr, 0 },
    };

    for (const Case& c : cases)
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(c.id, nullptr, nullptr));
        const auto* component = dynamic_cast<XConnectivityComponent*>(made.get());
        ASSERT_NE(component, nullptr) << c.id;
        const juce::String* inputs = nullptr;
        const juce::String* outputs = nullptr;
        const juce::String* inOuts = nullptr;
        // Starts at -1 so that a reported 0 is distinguishable from a count that was never
        // written. This matters for 701501, whose three expected pointers are null just like the
        // initial values.
        int count = -1;
        component->XgetElementNameTables(inputs, outputs, inOuts, count);
        // Compares the array addresses and not the strings. The system and device output tables
        // hold equal names, so only the address shows which one a component uses.
        EXPECT_EQ(inputs, c.input) << c.id;
        EXPECT_EQ(outputs, c.output) << c.id;
        EXPECT_EQ(inOuts, c.inputOutput) << c.id;
        EXPECT_EQ(count, c.count) << c.id;
    }

    // The device and system tables hold the same names in separate arrays; the DSP in/out
    // table has no physical names.
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(N::C_SystemAllowedOutputIO[k], N::C_DeviceAllowedOutputIO[k]);
    EXPECT_EQ(N::C_SystemAllowedInputOutputIO[10], "SUSB_INOUT");
    EXPECT_EQ(N::C_DSPAllowedInputOutputIO[5], "SC_INOUT");
    // The entry is empty but still counted: the DSP tables report 9 entries, so index 6 lies
    // within the table.
    EXPECT_EQ(N::C_DSPAllowedInputOutputIO[6], "");
}

TEST(ObjectTableClasses, EveryLayersRowsAreTakenWithoutOverlapAndAgainWithoutALine)
{
    // The first round may already be a repeat if another test registered the rows earlier in the
    // same process; the second round is one in every case, even when this test runs alone.
    for (int round = 0; round < 2; ++round)
    {
        const auto lines = capturedLog([] { XregisterEngineObjects(); });
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(lines.empty()) << "round " << round << ": " << lines.front();
    }
}

class ControlSchematicFromTheTable : public ModelTest
{
protected:
    static void SetUpTestSuite() { XregisterEngineObjects(); }
};

TEST_F(ControlSchematicFromTheTable, ComesBackAsItsObjectPartAndTakesOnlyComponentChildren)
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130022, nullptr, nullptr));
    auto* schematic = dynamic_cast<XControlSchematicContainer*>(made.get());
    ASSERT_NE(schematic, nullptr);
    // Together with the next check this fixes the layout: the returned pointer is the object part,
    // while the container part lies at a different address. A raw pointer to one must therefore
    // not be reinterpreted as the other; a proper cast has to adjust it. The casts to void*
    // compare plain addresses, without such an adjustment.
    EXPECT_EQ(static_cast<XBaseObject*>(schematic), made.get());
    EXPECT_NE(static_cast<void*>(static_cast<XBaseContainer*>(schematic)), static_cast<void*>(made.get()));
    EXPECT_EQ(made->XgetParent(), nullptr);
    EXPECT_TRUE(schematic->XisContainerSizeAutoExpandable());
    EXPECT_EQ(static_cast<int>(schematic->XgetComponentTreeType()), 3);

    // Two components share the name "Gate", and a MODULE element follows them. The module is
    // passed over without making the load fail, so three elements give two children.
    auto element = parsed("<CTL_SCHEMATIC DEF_ID=\"130022\"><COMPONENT DEF_ID=\"800100\" NAME=\"Gate\"/>"
                          "<COMPONENT DEF_ID=\"800104\" NAME=\"Gate\"/><MODULE DEF_ID=\"800101\"/></CTL_SCHEMATIC>");
    ASSERT_TRUE(schematic->XloadXML(element.get()));

    // Without a name checker both blocks keep their name.
    ASSERT_EQ(schematic->XgetNumberOfChild(), 2);
    // The children are expected in document order: index 0 is 800100, index 1 is 800104. The count
    // asserted above makes both indexes valid.
    const auto& children = schematic->XgetAllChildrenArray();
    EXPECT_NE(dynamic_cast<XCTLAND____CComponent*>(children[0]), nullptr);
    EXPECT_NE(dynamic_cast<XCTLLDELAY_CComponent*>(children[1]), nullptr);
    EXPECT_EQ(dynamic_cast<XNamedComponent*>(children[1])->XgetComponentName(), "Gate");
}
} // namespace
