// The graph element: its bindings expanded into one parameter per band and kind (channel 255,
// the band as aux value, types 8 and 9 sharing aux 0), the band counts each type keeps within
// its limits, the per-band values (one band, or every band of a type and kind) and their index
// checks, and the raw value of a display value.
#include "ElementTestSupport.h"
#include "ElementObserver.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "compilable/XDSPModuleObjects.h"
#include "definitions/XDSPModuleDefinition.h"
#include "elements/XControlGraphComponent.h"
#include "elements/XDeviceMaps.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyObjects.h"

#include <cmath>
#include <iterator>
#include <map>

using namespace dravik::test;

namespace
{
// The element's own parameter serves as the pattern for the expanded ones: module type 9 is given
// here and in no binding, yet each band carries it. Channel 0 is not taken over, since the bands
// use 255.
const std::string C_pattern = "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"PEQ\" DEVICE_PERM_ID=\"3\" MT=\"9\" C=\"0\" A=\"0\" P=\"0\"/>";

class GraphTest : public LogCaptureTest
{
protected:
    GraphTest() { XregisterProxyObjects(); }

    static std::unique_ptr<XControlGraphComponent> graph(const std::string& bindings, const std::string& pattern = C_pattern)
    {
        // The pattern comes before the bindings in the element's text. An empty pattern makes an
        // element that has bindings but no parameter of its own.
        return loadedElement<XControlGraphComponent>("<COMPONENT>" + pattern + bindings + "</COMPONENT>");
    }

    /** The value a table gives for a band; bands it does not list hold 0 (an empty text). */
    template <class Map>
    static typename Map::mapped_type valueAt(const Map& values, int band)
    {
        // Lets the expected tables list just the bands that were set, while the comparison still
        // runs over all 32 and so notices a value stored in a wrong band.
        const auto found = values.find(band);
        return found != values.end() ? found->second : typename Map::mapped_type {};
    }

    static int expandedCount(const XControlGraphComponent& element)
    {
        int count = 0;
        // The pointer can be used without a check here because both indexes stay within their
        // limits; it is null just for a type or kind outside them.
        for (int type = 0; type < XControlGraphComponent::C_numOfTypes; ++type)
            for (int kind = 0; kind < XControlGraphComponent::C_numOfKinds; ++kind)
                count += static_cast<int>(element.XgetExpandedParameters(type, kind)->size());
        return count;
    }
};

TEST_F(GraphTest, ATypeZeroBindingWithFiveBandsExpandsToTwentyParameters)
{
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_MODULE_ID=\"258\" GRAPH_MODULE_DEF_NAME=\"PEQ\" GRAPH_NUM_BAND=\"5\" "
                         "GRAPH_GAIN_PARAM_ID=\"0\" GRAPH_FREQ_PARAM_ID=\"1\" GRAPH_BAND_PARAM_ID=\"2\" GRAPH_BYPASS_PARAM_ID=\"4\"/>");
    // Four of the kinds have a parameter ID in the binding, each with five bands: 4 x 5 = 20.
    // Kinds without an ID add nothing.
    EXPECT_EQ(expandedCount(*element), 20);

    // The kind is a fixed position in the element's table and not the parameter ID: the bypass is
    // kind 5 but addresses parameter 4.
    const struct
    {
        int kind;
        int parameterID;
    } kinds[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 5, 4 } };
    for (const auto& k : kinds)
    {
        const auto& parameters = *element->XgetExpandedParameters(0, k.kind);
        ASSERT_EQ(parameters.size(), 5u) << k.kind;
        for (int band = 0; band < 5; ++band)
        {
            EXPECT_EQ(parameters[band]->XgetDSPChannelID(), 255);
            EXPECT_EQ(parameters[band]->XgetDSPAuxID(), band);
            EXPECT_EQ(parameters[band]->XgetDSPParamID(), k.parameterID);
            EXPECT_EQ(parameters[band]->XgetModulePermID(), 258);
            EXPECT_EQ(parameters[band]->XgetModuleDefinitionName(), "PEQ");
            EXPECT_EQ(parameters[band]->XgetDSPModType(), 9);
            // The key lookup is per type and must know each band, because a report that arrives
            // with a key is matched to its band that way.
            EXPECT_TRUE(element->XhasExpandedKey(0, parameters[band]->XgenerateParamKey()));
        }
    }

    // The caller provides one place per graph type, ten in all, and the element fills them.
    unsigned char counts[10] {};
    element->XgetNumberOfEQBand(counts);
    EXPECT_EQ(counts[0], 5);
}

TEST_F(GraphTest, BandCountsKeepToEachTypesLimits)
{
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>"
                         "<GRAPH_CONTROL GRAPH_TYPE=\"7\" GRAPH_NUM_BAND=\"40\" GRAPH_GAIN_PARAM_ID=\"0\"/>");
    unsigned char counts[10] {};
    element->XgetNumberOfEQBand(counts);
    // Loading keeps the count as written and limits just the expansion: 40 is reported, but 31
    // parameters are made. A later band change limits the count itself, as the cases below show.
    EXPECT_EQ(counts[7], 40);  // as the document says
    EXPECT_EQ(element->XgetExpandedParameters(7, 0)->size(), 31u);

    // Type 0 keeps to 1 to 8 bands and type 7 to 10 to 31. A request of 3 therefore gives 3 and
    // 10, and a request of 0 is raised to the lower limit of each, 1 and 10.
    const struct
    {
        unsigned char requested;
        unsigned char type0, type7;
    } cases[] = { { 40, 8, 31 }, { 3, 3, 10 }, { 0, 1, 10 } };
    for (const auto& c : cases)
    {
        element->XsetNumberOfFrequencyBand(c.requested);
        element->XgetNumberOfEQBand(counts);
        EXPECT_EQ(counts[0], c.type0) << int(c.requested);
        EXPECT_EQ(counts[7], c.type7) << int(c.requested);
        // A type without binding stays at 0 and is not raised to a lower limit.
        EXPECT_EQ(counts[3], 0);
        EXPECT_EQ(element->XgetExpandedParameters(0, 0)->size(), c.type0);
        EXPECT_EQ(element->XgetControlGraph(7)->XgetNumOfBand(), c.type7);
    }

    // A type counts as available when the element has a binding for it, which is what tells type 1
    // from types 0 and 7 here.
    bool types[10] {};
    element->XgetAvailableGraphType(types);
    EXPECT_TRUE(types[0]);
    EXPECT_TRUE(types[7]);
    EXPECT_FALSE(types[1]);
}

TEST_F(GraphTest, TypesEightAndNineShareOneKeyAcrossTheirBands)
{
    // These bindings name no parameter IDs: the kinds of types 8 and 9 have fixed parameters, so
    // the band count is enough to expand them.
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"8\" GRAPH_NUM_BAND=\"3\"/><GRAPH_CONTROL GRAPH_TYPE=\"9\" GRAPH_NUM_BAND=\"2\"/>");
    for (int type : { 8, 9 })
        for (int kind = 0; kind < XControlGraphComponent::C_numOfKinds; ++kind)
        {
            const auto& parameters = *element->XgetExpandedParameters(type, kind);
            for (const auto& parameter : parameters)
            {
                EXPECT_EQ(parameter->XgetDSPAuxID(), 0);
                EXPECT_EQ(parameter->XgenerateParamKey(), parameters.front()->XgenerateParamKey());
            }
        }
    // The loops above would pass on empty lists as well, so the sizes show that there were bands
    // to compare. Kind 0 belongs to the types with a gain parameter and stays empty for type 9.
    EXPECT_EQ(element->XgetExpandedParameters(8, 7)->size(), 3u);
    EXPECT_EQ(element->XgetExpandedParameters(9, 11)->size(), 2u);
    EXPECT_EQ(element->XgetExpandedParameters(9, 0)->size(), 0u);
}

TEST_F(GraphTest, MissingParametersAndMismatchedBindingsExpandNothing)
{
    // A kind whose parameter ID is -1 is skipped.
    auto noBand = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\" GRAPH_FREQ_PARAM_ID=\"1\"/>");
    // The binding has no GRAPH_BAND_PARAM_ID, so kind 2 is left out while the kinds that have an
    // ID still get their two bands.
    EXPECT_EQ(noBand->XgetExpandedParameters(0, 2)->size(), 0u);
    EXPECT_EQ(noBand->XgetExpandedParameters(0, 1)->size(), 2u);

    // Without a parameter to take the device from, nothing is expanded and the cause is logged.
    std::unique_ptr<XControlGraphComponent> bare;
    // The element is declared outside the lambda so that it outlives the log capture and its
    // expansion can be counted afterwards.
    const auto lines = capturedLog([&] { bare = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>", ""); });
    EXPECT_TRUE(containsMessage(lines, "XControlGraphComponent::xexpandDSPParameterBasedOnBand: NO Control Parameter detected! ignore "
                                       "controlling of graph"));
    EXPECT_EQ(expandedCount(*bare), 0);

    // A band count of 0 waits for the next change.
    auto zero = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_GAIN_PARAM_ID=\"0\"/>");
    // A count missing from the document stays 0 and is not raised to the lower limit of 1, unlike
    // a 0 passed to XsetNumberOfFrequencyBand. The later change to 2 then expands the one bound
    // kind into two parameters.
    EXPECT_EQ(expandedCount(*zero), 0);
    zero->XsetNumberOfFrequencyBand(2);
    EXPECT_EQ(expandedCount(*zero), 2);
}

TEST_F(GraphTest, ValuesAreStoredPerBandAndIndexesAreChecked)
{
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>");
    // The result tells whether the stored value changed: 12 over the initial 0 is a change, 12
    // over 12 is none. The reports further down rely on this to decide whether listeners are told.
    EXPECT_TRUE(element->XupdateGraphDSPValue(0, 0, 1, 12));
    EXPECT_FALSE(element->XupdateGraphDSPValue(0, 0, 1, 12));
    EXPECT_EQ(element->XgetUIRawValue(0, 0, 1), 12);
    EXPECT_EQ(element->XgetUIRawValue(0, 0, 0), 0);

    juce::var block(juce::MemoryBlock("ab", 2));
    // The element has no binding for type 9, yet the value is kept: storage exists for each type,
    // kind and band within the limits, whatever is bound.
    EXPECT_TRUE(element->XupdateGraphDSPBinaryValue(9, 11, 0, block));
    EXPECT_FALSE(element->XupdateGraphDSPBinaryValue(9, 11, 0, block));
    juce::var notBinary(5);
    // A value that is not binary is refused and leaves the stored block as it was, which the next
    // check confirms.
    EXPECT_FALSE(element->XupdateGraphDSPBinaryValue(9, 11, 0, notBinary));
    EXPECT_EQ(element->XgetUIValueBinaryData(9, 11, 0), juce::MemoryBlock("ab", 2));

    for (const auto& index : { std::array<int, 3> { 10, 0, 0 }, { -1, 0, 0 }, { 0, 12, 0 }, { 0, 0, 32 }, { 0, -1, -1 } })
    {
        // The limits are types 0 to 9, kinds 0 to 11 and bands 0 to 31; the last entry breaks two
        // of them at once. Writing returns false and reading gives 0 or an empty text, so callers
        // need no check of their own.
        EXPECT_FALSE(element->XupdateGraphDSPValue(index[0], index[1], index[2], 7));
        EXPECT_EQ(element->XgetUIRawValue(index[0], index[1], index[2]), 0);
        EXPECT_EQ(element->XgetDisplayString(index[0], index[1], index[2]), "");
        EXPECT_EQ(element->XgetUIRawMaxValue(index[0], index[1], index[2]), 0);
        // The band is no argument of this call, so the entry with band 32 still gets a list, and
        // just a type or kind outside its limits gives null.
        EXPECT_EQ(element->XgetExpandedParameters(index[0], index[1]) == nullptr, index[0] < 0 || index[0] > 9 || index[1] < 0 || index[1] > 11);
    }

    // Without a definition a display value is rounded half away from zero.
    EXPECT_EQ(element->XgetUIRawValueFromUIValue(5, 0, 2.5), 3);
    EXPECT_EQ(element->XgetUIRawValueFromUIValue(5, 0, -2.5), -3);
    EXPECT_EQ(element->XgetUIRawValueFromUIValue(5, 0, 1e12), 2147483647);
}

TEST_F(GraphTest, ATypeAndKindAnswerEveryBandInBandOrder)
{
    // The gain has a definition (two decimals, shown to one by its step); the frequency none.
    ScopedLeafModule module(R"(<DSP_PARAMETER ID="0" NAME="Gain" PRECISION="2" D_STEP="10" D_MIN="-10000" D_MAX="10000"/>)");
    // The module has to be registered before the element is loaded, because the gain looks for its
    // definition under the name LEAFTEST. Parameter 1 is not in that module, which gives a bound
    // kind without a definition.
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_MODULE_DEF_NAME=\"LEAFTEST\" GRAPH_NUM_BAND=\"4\" "
                         "GRAPH_GAIN_PARAM_ID=\"0\" GRAPH_FREQ_PARAM_ID=\"1\"/><GRAPH_CONTROL GRAPH_TYPE=\"9\" GRAPH_NUM_BAND=\"2\"/>");
    ASSERT_EQ(element->XgetUIRawMaxValue(0, 0, 0), 10000);  // the gain found its definition

    // Band 1 of the gain stays untouched; band 31 lies past the band count and is kept all the same.
    for (const auto& [band, raw] : { std::pair { 0, -125 }, { 2, 124 }, { 3, 125 }, { 31, 7 } })
        ASSERT_TRUE(element->XupdateGraphDSPValue(0, 0, band, raw));
    // This value goes to the kind without definition, so that its raw value can be seen to survive
    // while both display forms stay 0.
    ASSERT_TRUE(element->XupdateGraphDSPValue(0, 1, 1, 1000));
    juce::var block(juce::MemoryBlock("xy", 2));
    ASSERT_TRUE(element->XupdateGraphDSPBinaryValue(9, 11, 1, block));

    using Bands = std::map<int, double>;
    // What each form of the per-band values should hold, band by band. Bands that a table leaves
    // out must be 0 or empty.
    struct Case
    {
        int type, kind;
        Bands raw, ui, corrected;
        std::map<int, std::string> binary;
    };
    // Two decimals turn raw -125 into -1.25. The step of 10 is a tenth, so the corrected value has
    // one decimal, rounded half away from zero: -1.25 gives -1.3, 1.24 gives 1.2, and 0.07 in band
    // 31 gives 0.1.
    const Case cases[] = {
        { 0, 0, { { 0, -125 }, { 2, 124 }, { 3, 125 }, { 31, 7 } }, { { 0, -1.25 }, { 2, 1.24 }, { 3, 1.25 }, { 31, 0.07 } },
          { { 0, -1.3 }, { 2, 1.2 }, { 3, 1.3 }, { 31, 0.1 } }, {} },
        { 0, 1, { { 1, 1000 } }, {}, {}, {} },  // no definition: the raw value alone
        { 0, 2, {}, {}, {}, {} },               // a kind the binding does not use
        { 9, 11, {}, {}, {}, { { 1, "xy" } } },
        { 1, 0, {}, {}, {}, {} },               // a type without binding
        { 10, 0, {}, {}, {}, {} },
        { -1, 0, {}, {}, {}, {} },
        { 0, 12, {}, {}, {}, {} },
        { 0, -1, {}, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " kind " << c.kind);
        // Without a band argument the same methods return every band at once, by value. A type or
        // kind outside its limits gives an array of zeros or empty blocks and no error.
        const auto raw = element->XgetUIRawValue(c.type, c.kind);
        const auto ui = element->XgetUIValue(c.type, c.kind);
        const auto corrected = element->XgetUIValueWithCorrectDecimal(c.type, c.kind);
        const auto binary = element->XgetUIValueBinaryData(c.type, c.kind);
        // The array has the full 32 places whatever the band count is, so the loop below may index
        // it without asking for its size.
        static_assert(std::tuple_size_v<decltype(raw)> == 32 && std::tuple_size_v<decltype(binary)> == 32);

        for (int band = 0; band < 32; ++band)
        {
            SCOPED_TRACE(testing::Message() << "band " << band);
            EXPECT_EQ(raw[band], static_cast<int>(valueAt(c.raw, band)));
            // The display values come from scaling and rounding in floating point, so they are
            // compared with a tolerance of a few last digits; the raw values above are compared
            // exactly.
            EXPECT_DOUBLE_EQ(ui[band], valueAt(c.ui, band));
            EXPECT_DOUBLE_EQ(corrected[band], valueAt(c.corrected, band));
            const auto text = valueAt(c.binary, band);
            // Compared as byte strings: JUCE's own comparison hands memcmp the null data of an
            // empty block.
            const auto& block = binary[band];
            // The block may hold bytes that are no terminated text, so its size is passed along
            // with the data.
            EXPECT_EQ(block.isEmpty() ? std::string() : std::string(static_cast<const char*>(block.getData()), block.getSize()),
                      std::string(text.data(), text.size()));
        }
    }
}

TEST_F(GraphTest, CloneCopiesBandCountsAndExpandsOnlyWhenAsked)
{
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"3\" GRAPH_GAIN_PARAM_ID=\"0\"/>");
    for (bool expand : { false, true })
    {
        XControlGraphComponent copy;
        // The copy is made directly and not by the factory, so it has to be initialised before
        // anything is cloned into it.
        copy.XobjectInitialize();
        element->XobjectClone(&copy, expand);
        unsigned char counts[10] {};
        copy.XgetNumberOfEQBand(counts);
        EXPECT_EQ(counts[0], 3);
        // Band counts are copied either way. With false the copy has its three bands on record but
        // no parameters yet, so code that clones this way has to start the expansion itself before
        // using the bands.
        EXPECT_EQ(expandedCount(copy), expand ? 3 : 0);
    }

    // The new module reaches both the parameters already expanded and the binding they came from;
    // otherwise the next expansion would bring the old module back.
    element->XsetDSPParameterModuleID(77);
    EXPECT_EQ((*element->XgetExpandedParameters(0, 0))[2]->XgetModulePermID(), 77);
    EXPECT_EQ(element->XgetControlGraph(0)->XgetModuleID(), 77);
}
} // namespace

namespace
{
class CountingGraphListener : public XControlGraphComponentListener
{
public:
    // Keeps the reported types in order, so a test can check how often listeners were told as well
    // as for what.
    void XgraphParameterModifiedHandler(XBaseObject*, OrvaneControlGraphType type) override { types.push_back(type); }
    std::vector<OrvaneControlGraphType> types;
};

TEST_F(GraphTest, EachBandHoldsOneProxyReferenceUntilTheElementGoes)
{
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>");
    const auto& parameters = *element->XgetExpandedParameters(0, 0);
    ASSERT_EQ(parameters.size(), 2u);
    // The proxies are noted as plain pointers because the parameters they were looked up with are
    // replaced by the band change. They are read again after the element let go, so the test
    // counts on the manager keeping them.
    std::vector<XDSPProxy*> proxies;
    for (const auto& parameter : parameters)
    {
        // The lookup itself takes no reference: if it did, the checks after the band change would
        // still find one.
        auto* proxy = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(parameter->XgetDevicePhysicalID()),
                                                                          parameter.get());
        ASSERT_NE(proxy, nullptr);
        EXPECT_TRUE(proxy->XisProxyHasReference());
        proxies.push_back(proxy);
    }

    // A band change lets the proxies go before the expansion is rebuilt.
    element->XsetNumberOfFrequencyBand(1);
    for (auto* proxy : proxies)
        EXPECT_FALSE(proxy->XisProxyHasReference());

    // The rebuilt bands take up their proxies with this call. The remaining band has the identity
    // of the former band 0 and so gets the same proxy back.
    element->XconnectOnlineDSPProxyMode();
    EXPECT_TRUE(proxies[0]->XisProxyHasReference());
    // Destroying the element must give back the reference it holds, or the proxy would stay in use
    // with nobody left to release it.
    element.reset();
    EXPECT_FALSE(proxies[0]->XisProxyHasReference());
}

TEST_F(GraphTest, ReportsOutsideTheirModeChangeNothing)
{
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>");
    CountingGraphListener listener;
    element->XaddParameterModifiedListener(&listener);

    ASSERT_TRUE(element->XisOnlineMode());
    // This handler belongs to the offline mode, where values come from a module. While online it
    // logs the call and returns without touching values or listeners.
    auto lines = capturedLog([&] { element->XcurrentValueUpdatedHandler(0, true); });
    EXPECT_TRUE(containsMessage(lines, "XControlGraphComponent::XcurrentValueUpdatedHandler: Received data update while NOT in offline mode!"));
    EXPECT_TRUE(listener.types.empty());

    // Online, a full refresh reads every proxy and tells the listeners once for every type.
    element->XsynchronizeWithProxyDSPValue();
    // One entry with the collective type stands for the whole refresh, instead of one per band or
    // per type.
    EXPECT_EQ(listener.types, std::vector<OrvaneControlGraphType> { XControlGraphComponent::C_allGraphTypes });

    // An edit goes to its proxy and keeps the value; the listeners hear nothing of it.
    listener.types.clear();
    EXPECT_TRUE(element->XupdateGraphNetworkDSPValue(0, 0, 1, 30));
    // The edited value can be read back at once, without waiting for the device to answer.
    EXPECT_EQ(element->XgetUIRawValue(0, 0, 1), 30);
    EXPECT_TRUE(listener.types.empty());
    // The listener is declared after the element and so is destroyed before it; left registered,
    // it would be a dangling pointer in the element's list.
    element->XremoveParameterModifiedListener(&listener);

    // The send runs on a worker of the proxies: the case ends only after it, so that it does
    // not run on while the program ends.
    const auto& edited = *element->XgetExpandedParameters(0, 0)->at(1);
    // Looked up under the edited parameter's own identity, because that is the proxy whose send
    // has to finish. The cast is needed as the lookup takes a pointer to a non-const parameter.
    auto* proxy = XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyObject(static_cast<long long>(edited.XgetDevicePhysicalID()),
                                                                                const_cast<XDSPOrvaneParameterID*>(&edited));
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
}
} // namespace

namespace
{
TEST_F(GraphTest, TheGraphRangeAndSwitchesLiveInTheAttachedModulesEditingAttributes)
{
    XregisterCompilableObjects();
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>");
    // The 7s are markers that no later step sets: where they are still there after a read, the
    // element left the caller's variables alone.
    double maximum = 7, minimum = 7;
    int magnitude = 7, phase = 7;

    // Without module nothing is read or kept.
    element->XsetGraphEditingAttributes(12, -12, 1, 1);
    element->XgetGraphEditingAttributes(maximum, minimum, magnitude, phase);
    EXPECT_EQ(std::make_tuple(maximum, minimum, magnitude, phase), std::make_tuple(7.0, 7.0, 7, 7));

    // A module without editing attributes: nothing to read; the first change makes them.
    auto module = std::make_unique<XDSPModuleComponent>();
    module->XobjectInitialize();
    element->XconnectOfflineDataValueMode(module.get());
    ASSERT_EQ(element->XgetAttachedDSPModule(), module.get());
    // Reading must not create the attributes: the values stay at 7 and the module still has none
    // afterwards.
    element->XgetGraphEditingAttributes(maximum, minimum, magnitude, phase);
    EXPECT_EQ(std::make_tuple(maximum, minimum, magnitude, phase), std::make_tuple(7.0, 7.0, 7, 7));
    ASSERT_EQ(module->XgetEditingAttributes(), nullptr);
    // Cleared so that the modified state found after the next call can come from that call alone.
    module->XsetModifiedState(false);

    element->XsetGraphEditingAttributes(18, -30, 1, 0);
    auto* attributes = dynamic_cast<XDSPComponentEditingAttributes*>(module->XgetEditingAttributes());
    ASSERT_NE(attributes, nullptr);
    EXPECT_TRUE(module->XisModified());
    element->XgetGraphEditingAttributes(maximum, minimum, magnitude, phase);
    EXPECT_EQ(std::make_tuple(maximum, minimum, magnitude, phase), std::make_tuple(18.0, -30.0, 1, 0));
    // The module's file carries them, the minimum under its old spelling.
    const auto text = writtenBy([&](juce::FileOutputStream* s) { return attributes->XupdateXMLAttribute(s, false, false); }).text;
    EXPECT_TRUE(contains(text, " GRAPH_MAX=\"18\"")) << text;
    EXPECT_TRUE(contains(text, " GARPH_MIN=\"-30\"")) << text;
    EXPECT_TRUE(contains(text, " GRAPH_SHOW_MAG=\"1\"")) << text;

    // The same values again change nothing and mark nothing.
    module->XsetModifiedState(false);
    // Setting compares before it writes. Without that, storing the same range again would mark the
    // module as changed and in need of saving.
    element->XsetGraphEditingAttributes(18, -30, 1, 0);
    EXPECT_FALSE(module->XisModified());
    // One differing value, here the phase switch, is enough to count as a change.
    element->XsetGraphEditingAttributes(18, -30, 1, 1);
    EXPECT_TRUE(module->XisModified());
    element->XgetGraphEditingAttributes(maximum, minimum, magnitude, phase);
    EXPECT_EQ(phase, 1);

    // The module was declared after the element and would be destroyed first. Resetting the
    // element here lets it detach while the module it is attached to still exists.
    element.reset();
}
} // namespace

namespace
{
constexpr OrvaneObjectID C_graphModuleID = 7100431;

/** A DSP module of a definition of its own, whose current values are built. */
class XGraphTestModule : public XDSPModuleComponent
{
};

std::unique_ptr<XObjectDefinition> graphModuleDefinition()
{
    // The ID in the text has to equal C_graphModuleID, which the next expectation checks.
    // Parameter 0 is the one parameter declared; the bindings used with this module address
    // others.
    const auto element = parsed(R"(<DEFINITION ID="7100431" NAME="GRAPHMOD">
        <IO G_1_T_0_IN="1" G_2_T_0_OUT="1" IN_1_TO_64="TRUE" OUT_1_TO_64="TRUE"/>
        <DSP_PARAMETER ID="0" NAME="Gain" D_MIN="-100" D_MAX="100" DEFAULT="0"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_graphModuleID));
    return definition;
}

class GraphReportTest : public GraphTest
{
protected:
    // The rows and the definition are members and therefore ready before this body runs. The
    // destructor body takes the rows out again while the vector still exists.
    GraphReportTest()
    {
        XregisterCompilableObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~GraphReportTest() override { XObjectFactory::XremoveRows(rows); }

    /** The proxy of one band, as the element attached it. */
    static XDSPProxy* bandProxy(const XControlGraphComponent& element, int type, int kind, int band)
    {
        XDSPOrvaneParameterID* parameter = element.XgetExpandedParameters(type, kind)->at(static_cast<size_t>(band)).get();
        // Looks for a proxy that is already there, so a null result means that the element
        // attached none. Callers check for that before using it.
        return XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyObject(static_cast<long long>(parameter->XgetDevicePhysicalID()),
                                                                             parameter);
    }

    static int32_t keyOf(const XControlGraphComponent& element, int type, int kind, int band)
    {
        // The key under which a module stores a value and reports it. For type 8 each band of a
        // kind gives the same key, so the band makes no difference there.
        return element.XgetExpandedParameters(type, kind)->at(static_cast<size_t>(band))->XgenerateParamKey();
    }

    std::unique_ptr<XGraphTestModule> module() { return moduleWithValues<XGraphTestModule>(C_graphModuleID); }

    // The gain's parameter 20 shares no key with the fixed parameters of type 8.
    const std::string C_twoTypes = "<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"20\"/>"
                                   "<GRAPH_CONTROL GRAPH_TYPE=\"8\" GRAPH_NUM_BAND=\"3\"/>";
    ScopedDefinition definition { OrvaneDefintionLibraryType_DSPModule, C_graphModuleID, graphModuleDefinition() };
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XGraphTestModule>(C_graphModuleID, C_graphModuleID) };
    CountingGraphListener listener;
};

TEST_F(GraphReportTest, AProxyReportUpdatesTheFirstBandWithItsKeyAndTellsItsTypeOnlyWhenTheValueChanged)
{
    // The cases run on one element and build on each other: the second repeats the value of the
    // first, and the third expects band 1 to hold its 7 still.
    auto element = graph(C_twoTypes);
    element->XaddParameterModifiedListener(&listener);
    const struct
    {
        int type, kind, band;
        int value;
        std::vector<OrvaneControlGraphType> told;
        // For the last case the report comes from the proxy of band 2, but the key is shared, so
        // band 0 takes the 4 and the other two stay at 0.
        std::vector<int> bands; // the values of every band of the type and kind afterwards
    } cases[] = {
        { 0, 0, 1, 7, { 0 }, { 0, 7 } },
        { 0, 0, 1, 7, {}, { 0, 7 } },      // the same value again
        { 0, 0, 0, -3, { 0 }, { -3, 7 } },
        // Every band of type 8 carries one key: only the first takes the value.
        { 8, 7, 2, 4, { 8 }, { 4, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto* proxy = bandProxy(*element, c.type, c.kind, c.band);
        ASSERT_NE(proxy, nullptr);
        juce::var value(c.value);
        proxy->XupdateUIObject(value);
        // Emptied after the proxy has its new value and right before the report, so that what is
        // counted comes from the callback alone.
        listener.types.clear();
        // Called directly, as JUCE would deliver a change message; the outcome is there on return
        // and no message loop has to run.
        element->changeListenerCallback(proxy);
        EXPECT_EQ(listener.types, c.told) << c.type << " " << c.band << " " << c.value;
        for (size_t band = 0; band < c.bands.size(); ++band)
            EXPECT_EQ(element->XgetUIRawValue(c.type, c.kind, static_cast<int>(band)), c.bands[band]) << c.type << " band " << band;
    }
    element->XremoveParameterModifiedListener(&listener);
}

TEST_F(GraphReportTest, WithOnlineControlDisabledTheStoredStateIsComparedSoAReportNotifiesOnlyOnChange)
{
    auto element = loadedElement<XControlGraphComponent>("<COMPONENT ONLINE_DISABLE=\"TRUE\">" + C_pattern
                                                         + "<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>"
                                                           "</COMPONENT>");
    ElementObserver observer;
    element->XaddControlComponentListener(&observer);
    std::vector<XDSPProxy*> proxies { bandProxy(*element, 0, 0, 0), bandProxy(*element, 0, 0, 1) };
    for (auto* proxy : proxies)
    {
        ASSERT_NE(proxy, nullptr);
        // The proxies must be both online and confirmed before the first report, so that the
        // element sees a complete online state from the start.
        proxy->XsetProxyOnlineStatus(true);
        proxy->XsetProxyValueValidated();
    }

    // Both bands online: the first report stores it and says so, the next ones change nothing.
    for (int report = 0; report < 3; ++report)
        element->changeListenerCallback(proxies[report % 2]);
    // Three reports give one notification. XisOnline answers false throughout because of
    // ONLINE_DISABLE, so comparing the new state with it would look like a change on each report;
    // the state stored last has to be used.
    EXPECT_EQ(observer.onlineStates(), std::vector<bool> { true });
    EXPECT_FALSE(element->XisOnline()) << "online control disabled";

    // One band offline is enough to take the whole element offline, even though band 0 still is
    // online. The second report of the same state stays silent.
    proxies[1]->XsetProxyOnlineStatus(false);
    element->changeListenerCallback(proxies[1]);
    element->changeListenerCallback(proxies[1]);
    EXPECT_EQ(observer.onlineStates(), (std::vector<bool> { true, false }));
    // The observer is declared after the element and goes first, so it has to be taken off the
    // list here.
    element->XremoveControlComponentListener(&observer);
}

TEST_F(GraphReportTest, OfflineTheModulesValuesFillTheBandsOneKeyOrAllAtOnce)
{
    auto element = graph(C_twoTypes);
    auto made = module();
    ASSERT_NE(made, nullptr);
    // The module's values before the element attaches: a full report takes them all.
    ASSERT_TRUE(made->XsetCurrentValue(keyOf(*element, 0, 0, 1), juce::var(12)));
    ASSERT_TRUE(made->XsetCurrentValue(keyOf(*element, 8, 7, 0), juce::var(5)));
    // Read before attaching, so the later check compares with what the band really held and not
    // with an assumed 0.
    const int untouched = element->XgetUIRawValue(0, 0, 0);
    element->XaddParameterModifiedListener(&listener);
    element->XconnectOfflineDataValueMode(made.get());
    ASSERT_FALSE(element->XisOnlineMode());
    // Attaching runs the full report by itself and tells the listeners once, with the collective
    // type.
    EXPECT_EQ(listener.types, std::vector<OrvaneControlGraphType> { XControlGraphComponent::C_allGraphTypes });
    EXPECT_EQ(element->XgetUIRawValue(0, 0, 1), 12);
    EXPECT_EQ(element->XgetUIRawValue(0, 0, 0), untouched) << "a band the module has no value for";
    // Every band of type 8 shares the key: a full report gives each of them the value.
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(element->XgetUIRawValue(8, 7, band), 5) << band;

    // One key: its first band takes it and its type is told; an unchanged value tells nobody.
    const struct
    {
        int type, kind, band;
        int value;
        std::vector<OrvaneControlGraphType> told;
    } cases[] = {
        { 0, 0, 0, 30, { 0 } },
        { 0, 0, 0, 30, {} },
        { 8, 7, 1, 9, { 8 } },
    };
    for (const auto& c : cases)
    {
        listener.types.clear();
        // The module reports the new value to the element within this call, so the listener can be
        // checked right after it.
        ASSERT_TRUE(made->XsetCurrentValue(keyOf(*element, c.type, c.kind, c.band), juce::var(c.value)));
        EXPECT_EQ(listener.types, c.told) << c.type << " " << c.value;
    }
    EXPECT_EQ(element->XgetUIRawValue(0, 0, 0), 30);
    EXPECT_EQ(element->XgetUIRawValue(8, 7, 0), 9);
    EXPECT_EQ(element->XgetUIRawValue(8, 7, 1), 5);

    // A user edit goes into the module under its band's key.
    EXPECT_TRUE(element->XupdateGraphNetworkDSPValue(0, 0, 1, 44));
    juce::var stored;
    ASSERT_TRUE(made->XgetCurrentValue(keyOf(*element, 0, 0, 1), stored));
    EXPECT_EQ(static_cast<int>(stored), 44);
    element->XremoveParameterModifiedListener(&listener);
    // The module was created after the element and would go first, so the element is released
    // while the module is still there to detach from.
    element.reset();
}

/** Every expanded parameter of the element, types, kinds and bands in order. */
std::vector<XDSPOrvaneParameterID*> allExpanded(const XControlGraphComponent& element)
{
    // The pointers stay owned by the element and hold until its bands are expanded again, for
    // example by a band change.
    std::vector<XDSPOrvaneParameterID*> all;
    for (int type = 0; type < XControlGraphComponent::C_numOfTypes; ++type)
        for (int kind = 0; kind < XControlGraphComponent::C_numOfKinds; ++kind)
            for (const auto& parameter : *element.XgetExpandedParameters(type, kind))
                all.push_back(parameter.get());
    return all;
}

TEST_F(GraphReportTest, IdentityUpdatesReachEveryBandOfEveryBoundType)
{
    auto element = graph(C_twoTypes);
    const auto expanded = allExpanded(*element);
    // Type 0 has one bound kind with two bands, type 8 has four fixed kinds with three bands each:
    // 2 + 12 = 14. The pointers are kept over the steps below, so these updates have to change the
    // parameters in place.
    ASSERT_EQ(expanded.size(), 2u + 4u * 3u);

    element->XsetDSPParameterDeviceProjectID(6);
    element->XupdateOrvaneDSPParameterDSPDeviceType(OrvaneDSPType_Dravik);
    XDeviceMaps maps;
    maps.devices.set(6, 0x0211223344A6ull);
    // The physical device is found through the project device ID, so that ID has to be set before
    // the map is applied.
    element->XupdateDSPParameterPhysicalDeviceID(maps);
    EXPECT_EQ(element->XgetFirstControlParamID()->XgetDevicePhysicalID(), 0x0211223344A6ull) << "the element's own parameter first";
    for (auto* parameter : expanded)
    {
        EXPECT_EQ(parameter->XgetDeviceProjectPermID(), 6);
        EXPECT_EQ(parameter->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
        EXPECT_EQ(parameter->XgetDevicePhysicalID(), 0x0211223344A6ull);
    }

    // A project device the map does not hold: no device; a parameter of no project device
    // keeps the one it has.
    maps.devices.clear();
    element->XupdateDSPParameterPhysicalDeviceID(maps);
    for (auto* parameter : expanded)
        EXPECT_EQ(parameter->XgetDevicePhysicalID(), 0u);
    // The entry for 0 is a decoy: a lookup with project device 0 would give the address ending in
    // A7. The map is first applied while the bands still belong to device 6, which restores the
    // address lost by the clearing.
    maps.devices.set(0, 0x0211223344A7ull);
    maps.devices.set(6, 0x0211223344A6ull);
    element->XupdateDSPParameterPhysicalDeviceID(maps);
    element->XsetDSPParameterDeviceProjectID(0);
    element->XupdateDSPParameterPhysicalDeviceID(maps);
    for (auto* parameter : expanded)
        EXPECT_EQ(parameter->XgetDevicePhysicalID(), 0x0211223344A6ull);

    // A new module: every band addresses it, under the proxy key of its new identity.
    element->XsetDSPParameterModuleID(77);
    for (auto* parameter : expanded)
    {
        EXPECT_EQ(parameter->XgetModulePermID(), 77);
        XDSPOrvaneParameterID fresh;
        // The copy has its key computed anew from the identity it took over. A band that went on
        // using the key of its former module would differ from it and address the wrong proxy.
        fresh.XcopyFromIDObject(parameter);
        EXPECT_EQ(parameter->XgenerateProxyKey(), fresh.XregenerateProxyKey());
    }
    EXPECT_EQ(element->XgetControlGraph(0)->XgetModuleID(), 77);
    EXPECT_EQ(element->XgetControlGraph(8)->XgetModuleID(), 77);
}

TEST_F(GraphReportTest, OnAnotherDeviceEveryBandTakesThatDevicesProxyAndLetsTheOldOneGo)
{
    constexpr juce::int64 C_before = 0x0200000000A2ll, C_after = 0x0200000000A3ll;
    auto element = graph("<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"2\" GRAPH_GAIN_PARAM_ID=\"0\"/>",
                         "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"PEQ\" DEVICE_PHYSICAL_ID=\"" + std::to_string(C_before)
                             + "\" DEVICE_PERM_ID=\"3\" MT=\"9\" C=\"0\" A=\"0\" P=\"0\"/>");
    // Noted before the switch, because afterwards the bands lead to the proxies of the new device.
    std::vector<XDSPProxy*> old { bandProxy(*element, 0, 0, 0), bandProxy(*element, 0, 0, 1) };
    for (auto* proxy : old)
    {
        ASSERT_NE(proxy, nullptr);
        EXPECT_TRUE(proxy->XisProxyHasReference());
    }
    ElementObserver observer;
    element->XaddControlComponentListener(&observer);

    element->XconnectOnlineDSPProxyMode(C_after, nullptr);
    const auto& bands = *element->XgetExpandedParameters(0, 0);
    ASSERT_EQ(bands.size(), 2u);
    for (size_t band = 0; band < bands.size(); ++band)
    {
        EXPECT_EQ(bands[band]->XgetDevicePhysicalID(), static_cast<juce::uint64>(C_after)) << band;
        auto* proxy = XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyObject(C_after, bands[band].get());
        ASSERT_NE(proxy, nullptr) << band;
        // Exactly one reference: the switch must neither take a second one for the band nor leave
        // it without.
        EXPECT_EQ(proxy->XgetReferenceCount(), 1) << band;
        EXPECT_NE(proxy, old[band]);
        EXPECT_FALSE(old[band]->XisProxyHasReference()) << band;
    }
    // The new device is not known: its proxies are offline, and the element says so.
    ASSERT_FALSE(observer.onlineStates().empty());
    // The last state told is the one that counts. The check for an empty list comes first because
    // back() on an empty vector is undefined.
    EXPECT_FALSE(observer.onlineStates().back());
    EXPECT_FALSE(element->XisOnline());
    element->XremoveControlComponentListener(&observer);
}

TEST_F(GraphReportTest, AnOwnFamilyGraphAsksTheDeviceOnlyForBandsOnlineButNotYetConfirmed)
{
    const std::string pattern = "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"PEQ\" DEVICE_PHYSICAL_ID=\"" + std::to_string(0x0200000000A4ll)
                                + "\" DEVICE_PERM_ID=\"3\" MT=\"9\" C=\"0\" A=\"0\" P=\"0\"/>";
    const std::string binding = "<GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"3\" GRAPH_GAIN_PARAM_ID=\"0\"/>";
    // The same three bands are used in both cases. GENERIC alone decides whether the one online
    // and unconfirmed band is read or no band is.
    const struct
    {
        const char* name;
        const char* attributes;
        int reads;
    } cases[] = { { "own family", "", 1 }, { "generic", " GENERIC=\"TRUE\"", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto element = loadedElement<XControlGraphComponent>(std::string("<COMPONENT") + c.attributes + ">" + pattern + binding + "</COMPONENT>");
        std::vector<XDSPProxy*> bands { bandProxy(*element, 0, 0, 0), bandProxy(*element, 0, 0, 1), bandProxy(*element, 0, 0, 2) };
        for (auto* proxy : bands)
            ASSERT_NE(proxy, nullptr);
        bands[0]->XsetProxyOnlineStatus(true);  // online, its value not yet confirmed: read
        bands[1]->XsetProxyOnlineStatus(true);  // online and confirmed
        bands[1]->XsetProxyValueValidated();
        bands[2]->XsetProxyOnlineStatus(false); // offline

        // A read goes to a device no proxy manager knows here, which the proxy says.
        const auto lines = capturedLog([&] {
            // The reads run on workers and log from there, so the wait has to be inside the
            // capture; otherwise a line could arrive after it had ended and be missed.
            element->XsynchronizeWithRemoteDSPValue();
            for (auto* proxy : bands)
                EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
        });
        // Each attempted read leaves exactly this line, so counting it counts the reads.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), errorLine("XDSPOrvaneProxy->xDSPRead: Null device ID object or Null parameter ID.")),
                  c.reads)
            << ::testing::PrintToString(lines);
        // The proxies belong to the shared manager and outlive the element. The next case has the
        // same device and parameters and meets the same proxies, so they are put back offline.
        for (auto* proxy : bands)
            proxy->XsetProxyOnlineStatus(false);
        element.reset();
    }
}

TEST(GraphFrequencies, TheGraphicEqualiserHasTheThirdOctaveSeriesFrom20HzTo20kHz)
{
    const auto& frequencies = XControlGraphID::C_GEQFreqValue;
    // The table's length has to match the upper band limit of type 7, since a graph with 31 bands
    // reads one frequency for each of them.
    ASSERT_EQ(std::size(frequencies), static_cast<size_t>(XControlGraphID::C_maxNumOfBand[7]));
    EXPECT_EQ(frequencies[0], 20.0);
    EXPECT_EQ(frequencies[30], 20000.0);
    // Nominal values of the base-ten series 1000 x 10^(n/10): within 2 % of the exact value.
    for (int band = 0; band < 31; ++band)
    {
        // Band 17 is the 1000 Hz band, where the exponent is 0. For band 0 the exact value is 1000
        // x 10^-1.7, about 19.95, and the nominal 20 is 0.2 % above it.
        const double exact = 1000.0 * std::pow(10.0, (band - 17) / 10.0);
        EXPECT_NEAR(frequencies[band] / exact, 1.0, 0.02) << band;
        if (band > 0)
            EXPECT_GT(frequencies[band], frequencies[band - 1]) << band;
    }
}
} // namespace
