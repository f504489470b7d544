// Control elements: their XML (the control-type markers, range, flags and the all-device
// lists, with the parameter and graph children) read and written back byte for byte, and the
// binding the project drives while it compiles: physical device IDs from the project's maps,
// the expansion to all devices, the protocol and device lists, the Lua driver IDs; and what
// third-party control and the small panels may do with a parameter, by its definition.
#include "ElementTestSupport.h"

#include "definitions/XDSPModuleDefinition.h"
#include "elements/XControlButtonComponent.h"
#include "foundation/XUtility.h"
#include "proxies/XProxyObjects.h"
#include "parameter/XControlGraphID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <algorithm>
#include <functional>

using namespace dravik::test;

namespace
{
// Start tag shared by several cases. It stops before the closing bracket so that a case can append
// its own attributes, and it starts with a line break because the writer puts one before the
// element and the texts are compared in full.
const std::string C_head =
    "\n<COMPONENT DEF_ID=\"9999999\" WIDTH=\"10\" HEIGHT=\"10\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" "
    "TEXT_COLOR=\"white\"";

// The fixture holds the path that most tests take: loaded() turns text into an initialised
// element, written() turns the element back into text, and native() looks at one bound parameter
// in between. Tests that expect a load to be refused, or that build an element by hand, create the
// element themselves and call XobjectInitialize() first, as loaded() does.
class ControlElementTest : public LogCaptureTest
{
protected:
    // A loaded element attaches the proxies of its parameters.
    ControlElementTest() { XregisterProxyObjects(); }

    // Null comes back both for text that does not parse and for a load the element refuses, so
    // callers assert on the result before they use it. Text that does not parse also records a
    // failure here; a refused load does not. The parsed XML goes away on return, so the element
    // may keep no pointer into it.
    std::unique_ptr<XControlButtonComponent> loaded(const std::string& text)
    {
        auto element = std::make_unique<XControlButtonComponent>();
        element->XobjectInitialize();
        auto xml = parsed(text);
        EXPECT_NE(xml, nullptr);
        if (xml == nullptr || ! element->XloadXML(xml.get()))
            return nullptr;
        return element;
    }

    // XupdateXML writes to a file stream and not to a string, so writtenBy() supplies the stream
    // and hands back the text that went through it.
    static std::string written(XControlBaseComponent& element, bool flag3 = false)
    {
        return writtenBy([&](juce::FileOutputStream* s) { return element.XupdateXML(s, false, false, flag3); }).text;
    }

    // The cast gives null for a parameter of another class, and the tests use the result at once.
    // Call it for elements with native parameters and an index below the asserted parameter count.
    static XDSPOrvaneParameterID* native(const XControlBaseComponent& element, int index)
    {
        return dynamic_cast<XDSPOrvaneParameterID*>(element.XgetDSPParameter(index));
    }
};

// Each text is both the input and the expected output. It therefore has to be in the writer's own
// form: the attribute order, the entities in CTRL_DESC and the line breaks around children all
// count, and an attribute standing at its default would make the comparison fail.
TEST_F(ControlElementTest, DocumentsRoundTripByteForByte)
{
    // In the last case the first device ID is 18446744073709551615, the largest unsigned 64-bit
    // value, which a signed or floating-point conversion on the way would change. That case is
    // also expanded to two parameters on loading and has to shrink back to the one child when
    // written.
    const std::string cases[] = {
        // Every attribute of the base away from its default, with one own-DSP parameter.
        C_head
            + " SHOW_UNIT=\"FALSE\" MAX=\"100\" MIN=\"-20\" STEP=\"5\" VALUE=\"7\" CTRL_DESC=\"Gain &quot;A&quot; &amp; B\" "
              "NON_CONTROLLABLE=\"TRUE\" ONLINE_DISABLE=\"TRUE\" USE_AUX=\"TRUE\" ALWAYS_ONLINE=\"TRUE\" NET_DELAY=\"250\" "
              "BUTTON_TYPE=\"1\">\n<DSP_CONTROL DSP_TYPE=\"1\" MN=\"DVKSYS10\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"0\" A=\"0\" "
              "P=\"0\">\n</DSP_CONTROL>\n</COMPONENT>",
        // A generic-protocol control and a Lua-driver control.
        C_head
            + " GENERIC=\"TRUE\" BUTTON_TYPE=\"4\">\n<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\">\n"
              "<KEY_ATTR T=\"8\" V=\"7\" > </KEY_ATTR>\n</GENERIC_CONTROL>\n</COMPONENT>",
        C_head
            + " LUA_DRIVER=\"TRUE\" BUTTON_TYPE=\"1\">\n<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"4000001\">\n"
              "<KEY_ATTR T=\"8\" V=\"7\" > </KEY_ATTR>\n</GENERIC_CONTROL>\n</COMPONENT>",
        // Sent to all devices: one child stands for both devices.
        C_head
            + " TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"18446744073709551615 2\" ALL_DSP_TYPE=\"1 0\" BUTTON_TYPE=\"1\">\n"
              "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"DVKCPU_0\" DEVICE_PHYSICAL_ID=\"18446744073709551615\" DEVICE_PERM_ID=\"3\" "
              "MT=\"0\" C=\"0\" A=\"0\" P=\"0\">\n</DSP_CONTROL>\n</COMPONENT>",
    };

    for (const auto& text : cases)
    {
        auto element = loaded(text);
        ASSERT_NE(element, nullptr) << text;
        EXPECT_EQ(written(*element), text);
    }
}

// The neighbouring pairs fix the precedence: third party before GENERIC, GENERIC before
// LUA_DRIVER, LUA_DRIVER before CANTORELLE. With GENERIC and LUA_DRIVER both TRUE the type is 3
// and not 4. The comparison is case sensitive, so "true" leaves type 1, and both spellings of the
// third-party marker give 2.
TEST_F(ControlElementTest, ControlTypeComesFromTheFirstMarkerThatIsExactlyTrue)
{
    const struct
    {
        const char* markers;
        int type;
    } cases[] = {
        { "", 1 },
        { " THIRD_PARTY=\"true\"", 1 },
        { " THIRD_PARTY=\"TRUE\" GENERIC=\"TRUE\"", 2 },
        { " 3RD_PARTY=\"TRUE\"", 2 },
        { " GENERIC=\"TRUE\" LUA_DRIVER=\"TRUE\"", 3 },
        { " LUA_DRIVER=\"TRUE\" CANTORELLE=\"TRUE\"", 4 },
        { " CANTORELLE=\"TRUE\"", 5 },
    };

    for (const auto& c : cases)
    {
        auto element = loaded("<COMPONENT" + std::string(c.markers) + "/>");
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->XgetControlType(), c.type) << c.markers;
    }
}

// SHOW_UNIT="no" is not the exact word FALSE, so the flag stays set, and as a set flag is the
// default the attribute is left out again on writing. A missing MIN reads as the sentinel, which
// the writer must not put into the file as if it were a real limit.
TEST_F(ControlElementTest, DefaultsAreNotWrittenAndShowUnitClearsOnlyForFalse)
{
    auto plain = loaded("<COMPONENT SHOW_UNIT=\"no\"/>");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->XisShowValueUnit());
    EXPECT_EQ(plain->XgetUIRawMinValue(), XControlBaseComponent::C_rawMinSentinel);
    const auto text = written(*plain);
    for (const char* absent : { "SHOW_UNIT", "MAX=", "MIN=", "STEP=", "VALUE=", "NET_DELAY", "TO_ALL_DEVICES" })
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// Three IDs meet two types here. Pairs are formed by position, 1 with 1 and 2 with 0, and the
// third ID, having no type, is dropped. The single child names the module for type 0; the copy for
// device 1 is of type 1 and gets DVKCPU_0 instead.
TEST_F(ControlElementTest, AllDeviceListsPairByPositionAndExpandTheOneChild)
{
    auto element = loaded("<COMPONENT TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"1 2 3\" ALL_DSP_TYPE=\"1 0\">"
                          "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"CPU____0\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"0\" A=\"0\" P=\"0\"/>"
                          "</COMPONENT>");
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->XgetAllDeviceIDs().size(), 2);
    ASSERT_EQ(element->XgetNumberOfDSPParameters(), 2);
    EXPECT_EQ(native(*element, 0)->XgetDevicePhysicalID(), 1u);
    EXPECT_EQ(native(*element, 0)->XgetModuleDefinitionName(), "DVKCPU_0");
    EXPECT_EQ(native(*element, 1)->XgetDevicePhysicalID(), 2u);
    EXPECT_EQ(native(*element, 1)->XgetModuleDefinitionName(), "CPU____0");

    // The lists are written from the pairs the element holds and not from the text it was loaded
    // from, so the unpaired 3 is gone from the output.
    const auto text = written(*element);
    EXPECT_NE(text.find("ALL_DEVICE_ID=\"1 2\" ALL_DSP_TYPE=\"1 0\""), std::string::npos) << text;
    // The first and the last occurrence coincide when there is a single child: the two parameters
    // in memory are copies made for the devices and do not belong in the file.
    EXPECT_EQ(text.find("<DSP_CONTROL"), text.rfind("<DSP_CONTROL")) << "one child for all devices";
}

// XloadXML is called directly because its result is part of the test: a duplicate graph child is
// skipped and the load still succeeds.
TEST_F(ControlElementTest, DuplicateGraphBindingsKeepTheFirst)
{
    auto element = std::make_unique<XControlButtonComponent>();
    element->XobjectInitialize();
    auto xml = parsed("<COMPONENT GENERIC=\"TRUE\"><GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/>"
                      "<GRAPH_CONTROL/><GRAPH_CONTROL/></COMPONENT>");
    ASSERT_NE(xml, nullptr);
    // Graph bindings that name no graph type land in slot 0; the second is a duplicate and goes.
    EXPECT_TRUE(element->XloadXML(xml.get()));
    // Graph bindings are kept apart from the DSP parameters. Of the three children, the one
    // GENERIC_CONTROL counts here and the graph children do not.
    EXPECT_EQ(element->XgetNumberOfDSPParameters(), 1);
    EXPECT_NE(element->XgetControlGraph(0), nullptr);
}

// ---- mapping to physical devices --------------------------------------------------------------

XDSPOrvaneParameterID* nativeParameter(unsigned short perm, OrvaneDSPType type, const char* module = "DVKSYS10")
{
    // The caller gets a bare pointer. An element takes the parameter over when XaddDSPParameter()
    // returns true; when the call is expected to refuse it, the caller has to keep it in a smart
    // pointer of its own.
    auto* parameter = new XDSPOrvaneParameterID();
    parameter->XsetDeviceProjectPermID(perm);
    parameter->XsetDSPDeviceType(type);
    parameter->XsetModuleDefinitionName(juce::String(module));
    return parameter;
}

// The parameter's perm ID is the key into maps.devices and the value found becomes its physical
// ID. A perm ID without an entry gives 0 and does not leave the old ID in place, while both master
// IDs, 0xFFFF and 0xFFFE, are looked up as perm ID 0.
TEST_F(ControlElementTest, ParametersTakeTheDeviceTheMapsGiveForTheirDesignDevice)
{
    XDeviceMaps maps;
    // Entry 0 exists for the two master cases. It also gives the unbound parameter further down
    // something to pick up wrongly.
    maps.devices.set(0, 0xAAu);
    maps.devices.set(3, 0x0F0000000A000005ull);
    maps.devices.set(5, 0x55u);

    const struct
    {
        unsigned short perm;
        juce::uint64 expected;
    } cases[] = {
        { 3, 0x0F0000000A000005ull },
        { 5, 0x55u },
        { 9, 0 },          // a device the project does not map
        { 0xFFFF, 0xAAu }, // the scheduler master, outside a project: nobody, perm ID 0
        { 0xFFFE, 0xAAu }, // the controller master likewise
    };

    for (const auto& c : cases)
    {
        XControlButtonComponent element;
        element.XobjectInitialize();
        ASSERT_TRUE(element.XaddDSPParameter(nativeParameter(c.perm, OrvaneDSPType_Dravik)));
        // A value found nowhere in the maps is set first, so that an ID the mapping left alone
        // cannot pass for one it wrote. This matters most for device 9, where the expected 0 would
        // otherwise equal an untouched field.
        element.XgetFirstControlParamID()->XsetDevicePhysicalID(0x1234);
        element.XupdateDSPParameterPhysicalDeviceID(maps);
        EXPECT_EQ(element.XgetFirstControlParamID()->XgetDevicePhysicalID(), c.expected) << c.perm;
    }

    // A parameter of no design device keeps what it had.
    XControlButtonComponent unbound;
    unbound.XobjectInitialize();
    // Perm ID 0 on the parameter itself means that no mapping takes place, although the map has an
    // entry for 0. The result must stay 0x1234 and not become 0xAA, unlike the master IDs above,
    // which do reach that entry.
    ASSERT_TRUE(unbound.XaddDSPParameter(nativeParameter(0, OrvaneDSPType_Dravik)));
    unbound.XgetFirstControlParamID()->XsetDevicePhysicalID(0x1234);
    unbound.XupdateDSPParameterPhysicalDeviceID(maps);
    EXPECT_EQ(unbound.XgetFirstControlParamID()->XgetDevicePhysicalID(), 0x1234u);
}

// A generic parameter takes the device's address from the ID the map gives its device and
// regenerates its keys, as its class asks after a new physical ID: its physical ID is then the
// address form of the address it holds, whatever address it was loaded with, also where the map
// gives no ID at all.
TEST_F(ControlElementTest, GenericParametersAlsoTakeTheDevicesAddress)
{
    const struct
    {
        const char* deviceAddress;
        juce::uint64 mappedID;
        const char* address;
    } cases[] = { { "10.0.0.5", 0x0F0000000A000005ull, "10.0.0.5" }, { "projector.hall", 0, "0.0.0.0" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deviceAddress);
        XDSPGenericParameterID device;
        device.XsetDeviceIPAddress(c.deviceAddress);
        XDeviceMaps maps;
        maps.devices.set(4, c.mappedID);
        // The map is given the address of a local object, so the device has to stay alive until
        // the element has been mapped.
        maps.deviceParameters.set(4, &device);

        auto element = loaded("<COMPONENT GENERIC=\"TRUE\"><GENERIC_CONTROL IP=\"1.2.3.4\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\">"
                              "<KEY_ATTR T=\"8\" V=\"7\" > </KEY_ATTR></GENERIC_CONTROL></COMPONENT>");
        ASSERT_NE(element, nullptr);
        // The key is taken before the mapping because the mapping regenerates it. Values are
        // matched to elements by key, so a key that moved with the address would cut the element
        // off from its value.
        const auto keyBefore = element->XgetFirstControlParamID()->XgenerateProxyKey();
        element->XupdateDSPParameterPhysicalDeviceID(maps);

        auto* generic = dynamic_cast<XDSPGenericParameterID*>(element->XgetFirstControlParamID());
        ASSERT_NE(generic, nullptr);
        EXPECT_EQ(generic->XgetDeviceIPAddress(), c.address);
        EXPECT_EQ(generic->XgetDevicePhysicalID(), 0x0F00000000000000ull | XUtility::XconvertStringToIPAddress(c.address));
        EXPECT_EQ(generic->XgetProtocolID(), 2000005u);
        EXPECT_EQ(generic->XgenerateProxyKey(), keyBefore) << "the value's key does not depend on the address";
    }
}

// A native parameter serves as the template: it is copied for each device of the map, and every
// copy takes that device's physical ID, its type and the preset module that goes with the type.
// The template's own design device, 3, is not in the map and leaves no parameter behind.
TEST_F(ControlElementTest, AnElementSentToAllDevicesBecomesOneParameterPerDSPDevice)
{
    XDeviceMaps maps;
    // The devices are entered as 7, 2, 5 and expected as 2, 5, 7: the copies follow the order of
    // the perm IDs and not the order in which the map was filled.
    maps.allDevices.set(7, 0x70u);
    maps.allDevices.set(2, 0x20u);
    maps.allDevices.set(5, 0x50u);
    maps.dspTypes.set(7, OrvaneDSPType_Dravik);
    maps.dspTypes.set(2, OrvaneDSPType_Pellanor);
    maps.dspTypes.set(5, OrvaneDSPType_Dravik);

    XControlButtonComponent element;
    element.XobjectInitialize();
    ASSERT_TRUE(element.XaddDSPParameter(nativeParameter(3, OrvaneDSPType_Pellanor, "CPU____0")));
    element.XsetControlToAllDevices(true);
    element.XupdateDSPParameterPhysicalDeviceID(maps);

    ASSERT_EQ(element.XgetNumberOfDSPParameters(), 3);
    const struct
    {
        juce::uint64 id;
        OrvaneDSPType type;
        const char* module;
    } expected[] = { { 0x20u, OrvaneDSPType_Pellanor, "CPU____0" },
                     { 0x50u, OrvaneDSPType_Dravik, "DVKCPU_0" },
                     { 0x70u, OrvaneDSPType_Dravik, "DVKCPU_0" } };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(native(element, i)->XgetDevicePhysicalID(), expected[i].id);
        EXPECT_EQ(native(element, i)->XgetDSPDeviceType(), expected[i].type);
        EXPECT_EQ(native(element, i)->XgetModuleDefinitionName(), expected[i].module);
    }

    // Mapping again gives the same three, not nine.
    element.XupdateDSPParameterPhysicalDeviceID(maps);
    // The second mapping starts from three parameters. It has to use one of them as the template
    // and replace the rest; copying each of them per device would give three times three.
    EXPECT_EQ(element.XgetNumberOfDSPParameters(), 3);
}

/** A DSP module definition of the given name with one parameter row, for the life of the object. */
class ScopedNamedModule
{
public:
    // The same ID serves as the library key and as the ID attribute of the definition, so a module
    // cannot be registered under an ID that differs from the one it carries.
    ScopedNamedModule(OrvaneObjectID id, const std::string& name, const std::string& row)
        : scoped(OrvaneDefintionLibraryType_DSPModule, id, moduleFrom(id, name, row))
    {
    }

private:
    static std::unique_ptr<XObjectDefinition> moduleFrom(OrvaneObjectID id, const std::string& name, const std::string& row)
    {
        // Name and row are put into the XML as they are, so the name must contain no characters
        // that need escaping, and the row must be complete markup.
        const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"" + name + "\">" + row + "</DEFINITION>");
        auto definition = std::make_unique<XDSPModuleDefinition>();
        // XloadXML returns the ID it has read, which shows both that the load worked and that the
        // right definition came out. EXPECT is used because ASSERT macros return without a value
        // and cannot stand in a function that returns one.
        EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
        return definition;
    }

    // The definition is registered as long as this member lives. Tests declare the module before
    // they load an element, since the element looks its definition up while loading.
    ScopedDefinition scoped;
};

TEST_F(ControlElementTest, AnElementSentToAllDevicesKeepsItsDefinitionWhenItIsMapped)
{
    // The range, unit and summary of the device files come from the definition; the expansion
    // that the mapping runs must not take it away.
    ScopedLeafModule module(R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="-800" D_MAX="120" UNIT="dB"/>)");
    // The component has no MIN, MAX or unit of its own, so the 120, -800 and dB checked below can
    // come from the module's definition alone. The cache is asserted before the mapping to show
    // that it is kept, and not obtained for the first time by the expansion.
    auto element = loaded("<COMPONENT>" + leafParameterChild(1) + "</COMPONENT>");
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->XgetParameterDefinitionCache(), nullptr);
    // The flag is set after loading and no device list has been read, so the element still has one
    // parameter at this point. The mapping below makes the two copies.
    element->XsetControlToAllDevices(true);

    XDeviceMaps maps;
    maps.allDevices.set(2, 0x20u);
    maps.allDevices.set(5, 0x50u);
    maps.dspTypes.set(2, OrvaneDSPType_Dravik);
    maps.dspTypes.set(5, OrvaneDSPType_Dravik);
    element->XupdateDSPParameterPhysicalDeviceID(maps);

    ASSERT_EQ(element->XgetNumberOfDSPParameters(), 2);
    EXPECT_NE(element->XgetParameterDefinitionCache(), nullptr);
    EXPECT_EQ(element->XgetUIRawMaxValue(), 120);
    EXPECT_EQ(element->XgetUIRawMinValue(), -800);
    EXPECT_EQ(element->XgetUIUnitString(), "dB");
    // The summary attributes are written from the cached definition, so losing the cache in the
    // expansion would also lose D_MAX, D_MIN and UNIT from the file.
    const auto summary = writtenBy([&](juce::FileOutputStream* s) { return element->XupdateXMLAttribute(s, true, false); }).text;
    EXPECT_TRUE(contains(summary, " D_MAX=\"120\" D_MIN=\"-800\"")) << summary;
    EXPECT_TRUE(contains(summary, " UNIT=\"dB\"")) << summary;
}

// The two modules differ in D_MAX, 100 against 50, so the maximum tells which definition the
// element took.
TEST_F(ControlElementTest, AnElementSentToAllDevicesTakesTheDefinitionOfItsStoredChild)
{
    // The first copy goes to a device of the other family and names the other preset module;
    // the element converts by the module its stored child names.
    ScopedNamedModule pellanor(7100431, "CPU____0", R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="0" D_MAX="100"/>)");
    ScopedNamedModule dravik(7100432, "DVKCPU_0", R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="0" D_MAX="50"/>)");
    // Both orders of the types are tried. With "1 0" the first copy is of type 1 and names
    // DVKCPU_0, whose maximum is 50; the element must still report the 100 of CPU____0. With "0 1"
    // the first copy names the stored module itself, so this order alone would not show the
    // difference.
    const struct
    {
        const char* types;
        int max;
    } cases[] = { { "1 0", 100 }, { "0 1", 100 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.types);
        auto element = loaded(std::string("<COMPONENT TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"1 2\" ALL_DSP_TYPE=\"") + c.types
                              + "\"><DSP_CONTROL DSP_TYPE=\"0\" MN=\"CPU____0\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"0\" A=\"0\" P=\"1\"/>"
                                "</COMPONENT>");
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->XgetNumberOfDSPParameters(), 2);
        EXPECT_EQ(element->XgetUIRawMaxValue(), c.max);
    }
}

TEST_F(ControlElementTest, AnElementOfTheOlderFormTakesTheDefinitionOfItsFirstChild)
{
    // The element's own attributes hold a parameter of the older form; a child beside it names
    // the definition, and only a child whose module the library does not know leaves the one the
    // older parameter gave.
    ScopedNamedModule older(7100433, "OLDMOD", R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="0" D_MAX="50"/>)");
    ScopedNamedModule newer(7100434, "NEWMOD", R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="0" D_MAX="120"/>)");
    // Without a child the older parameter's module gives 50. A NEWMOD child adds a second
    // parameter and its definition replaces the first one, giving 120. A child of an unknown
    // module is still added, so there are two parameters, but the failed lookup leaves the 50 in
    // place.
    const struct
    {
        const char* children;
        int parameters;
        int max;
    } cases[] = {
        { "", 1, 50 },
        { R"(<DSP_CONTROL DSP_TYPE="1" MN="NEWMOD" DEVICE_PERM_ID="3" MT="0" C="0" A="0" P="1"/>)", 2, 120 },
        { R"(<DSP_CONTROL DSP_TYPE="1" MN="NOSUCHMD" DEVICE_PERM_ID="3" MT="0" C="0" A="0" P="1"/>)", 2, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.children);
        auto element = loaded(std::string(R"(<COMPONENT MOD_DEF_NAME="OLDMOD" DEV_ID="3" PARAM_ID="1">)") + c.children + "</COMPONENT>");
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->XgetNumberOfDSPParameters(), c.parameters);
        // The order of the parameters and the source of the definition are separate matters: index
        // 0 stays the older parameter even when the range comes from the child at index 1.
        EXPECT_EQ(native(*element, 0)->XgetModuleDefinitionName(), "OLDMOD") << "the older parameter comes first";
        EXPECT_EQ(element->XgetUIRawMaxValue(), c.max);
    }
}

// An older-form element without children has its definition looked up once, with its
// attributes: a kind whose cache cannot be had logs the failure once.
TEST_F(ControlElementTest, AnElementOfTheOlderFormWithoutChildrenLooksItsCacheUpOnce)
{
    ScopedNamedModule older(7100433, "OLDMOD", R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="0" D_MAX="50"/>)");
    const struct
    {
        const char* marker;
        const char* message;
    } cases[] = {
        { "THIRD_PARTY", "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining 3rd party parameter cache" },
        { "GENERIC", "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining 3rd party parameter cache" },
        { "LUA_DRIVER", "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining 3rd party parameter cache" },
        { "CANTORELLE", "XControlBaseComponent->xobtainDSPParameterCache: Error obtaining Cantorelle parameter cache" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.marker);
        std::unique_ptr<XControlButtonComponent> element;
        // The element is declared outside the lambda so that it outlives the capture and can be
        // examined, while the load itself runs inside it, where the messages arise.
        const auto lines = capturedLog([&] {
            element = loaded(std::string("<COMPONENT ") + c.marker + R"(="TRUE" MOD_DEF_NAME="OLDMOD" DEV_ID="3" PARAM_ID="1"/>)");
        });
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->XgetNumberOfDSPParameters(), 1);
        // The exact count matters in both directions: 0 would mean the failure went unreported,
        // and 2 that the cache was looked up again after the attributes, at the point where
        // children would have been handled.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), errorLine(c.message)), 1) << testing::PrintToString(lines);
    }
}

TEST_F(ControlElementTest, AnElementSentToAllDevicesWithoutParametersKeepsItsDeviceLists)
{
    // The lists are taken from the maps for the parameters that go to the devices.
    auto element = loaded(R"(<COMPONENT TO_ALL_DEVICES="TRUE" ALL_DEVICE_ID="1 2" ALL_DSP_TYPE="1 1"></COMPONENT>)");
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->XgetNumberOfDSPParameters(), 0);
    XDeviceMaps maps;
    // The map offers device 5 with ID 0x50 and the other type, so lists taken from it would differ
    // from the loaded "1 2" and "1 1" in length as well as in content.
    maps.allDevices.set(5, 0x50u);
    maps.dspTypes.set(5, OrvaneDSPType_Pellanor);
    element->XupdateDSPParameterPhysicalDeviceID(maps);

    ASSERT_EQ(element->XgetAllDeviceIDs().size(), 2);
    EXPECT_EQ(element->XgetAllDeviceIDs()[0], 1u);
    EXPECT_EQ(element->XgetAllDeviceIDs()[1], 2u);
    const auto text = written(*element);
    EXPECT_TRUE(contains(text, R"(ALL_DEVICE_ID="1 2" ALL_DSP_TYPE="1 1")")) << text;
}

// The first device is the one with the lowest perm ID in maps.allDevices, here 4. Both parameters
// must end with the ID and address of device 4 and none with those of device 6, and the count
// stays 2 because no copies are made.
TEST_F(ControlElementTest, AnElementSentToAllDevicesSendsEveryParameterOfAnotherKindToTheFirstDevice)
{
    // Only a native first parameter is copied per device; parameters of another kind all take
    // the first device, a generic one its address too.
    XDSPGenericParameterID device;
    device.XsetDeviceIPAddress("10.0.0.5");
    XDeviceMaps maps;
    maps.allDevices.set(4, 0x0F0000000A000005ull);
    maps.allDevices.set(6, 0x0F0000000A000006ull);
    maps.deviceParameters.set(4, &device);

    auto element = loaded(R"(<COMPONENT GENERIC="TRUE" TO_ALL_DEVICES="TRUE" ALL_DEVICE_ID="1" ALL_DSP_TYPE="1">)"
                          R"(<GENERIC_CONTROL IP="1.2.3.4" DEVICE_PERM_ID="4" PROTOCOL="2000005"><KEY_ATTR T="8" V="7" > </KEY_ATTR></GENERIC_CONTROL>)"
                          R"(<GENERIC_CONTROL IP="1.2.3.4" DEVICE_PERM_ID="4" PROTOCOL="2000005"><KEY_ATTR T="8" V="8" > </KEY_ATTR></GENERIC_CONTROL>)"
                          "</COMPONENT>");
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->XgetNumberOfDSPParameters(), 2);
    element->XupdateDSPParameterPhysicalDeviceID(maps);

    ASSERT_EQ(element->XgetNumberOfDSPParameters(), 2);
    for (int i = 0; i < 2; ++i)
    {
        auto* generic = dynamic_cast<XDSPGenericParameterID*>(element->XgetDSPParameter(i));
        ASSERT_NE(generic, nullptr) << i;
        EXPECT_EQ(generic->XgetDeviceIPAddress(), "10.0.0.5") << i;
        EXPECT_EQ(generic->XgetDevicePhysicalID(), 0x0F0000000A000005ull) << i;
    }
}

TEST_F(ControlElementTest, ADefinitionIsNotKeptOnceItsParameterIsGone)
{
    // Every conversion tries the definition first: one left from a former native parameter
    // would give an element of another kind, or one without parameters, that parameter's
    // range and unit.
    ScopedLeafModule module(R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="-800" D_MAX="120" UNIT="dB"/>)"
                            R"(<DSP_PARAMETER ID="2" NAME="Mix" D_MIN="0" D_MAX="50" UNIT="%"/>)");
    // Both children are of the same module but have different ranges and units, which separates
    // three outcomes: the first definition was kept (120, dB), the second took over (50, %), or
    // none is left (sentinel and empty unit).
    const std::string twoParameters = "<COMPONENT>" + leafParameterChild(1) + leafParameterChild(2) + "</COMPONENT>";
    // The maximum also steers the checks below. 50 marks the row in which a definition must
    // remain, because the second parameter has moved up to first place, and -1 means that the row
    // makes no statement about the maximum.
    const struct
    {
        const char* name;
        std::function<void(XControlBaseComponent&)> change;
        int max;
        const char* unit;
    } cases[] = {
        { "made a third-party control", [](XControlBaseComponent& e) { e.XcreateInitial3rdPartyControlParameter(); },
          XControlBaseComponent::C_rawMaxSentinel, "" },
        { "made a generic control", [](XControlBaseComponent& e) { e.XcreateInitialGenericControlParameter(); },
          XControlBaseComponent::C_rawMaxSentinel, "" },
        { "made a Lua-driver control", [](XControlBaseComponent& e) { e.XcreateInitialLuaDriverControlParameter(); }, -1, "" },
        { "cleared", [](XControlBaseComponent& e) { e.XclearAllDSPControlParameters(); }, XControlBaseComponent::C_rawMaxSentinel, "" },
        { "its first parameter removed", [](XControlBaseComponent& e) { e.XremoveDSPParameter(e.XgetFirstControlParamID()); }, 50, "%" },
        { "both parameters removed",
          [](XControlBaseComponent& e) {
              // The first parameter is asked for anew before each removal: the earlier pointer is
              // no longer valid after the first call, and the second parameter has become the
              // first.
              e.XremoveDSPParameter(e.XgetFirstControlParamID());
              e.XremoveDSPParameter(e.XgetFirstControlParamID());
          },
          XControlBaseComponent::C_rawMaxSentinel, "" },
        { "cloned over by a third-party control",
          [](XControlBaseComponent& e) {
              // The source is local to the lambda and is destroyed before the checks run, so
              // whatever the clone left in the target must not point into it.
              XControlButtonComponent source;
              source.XobjectInitialize();
              source.XcreateInitial3rdPartyControlParameter();
              source.XobjectClone(&e, true);
          },
          XControlBaseComponent::C_rawMaxSentinel, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each change gets a freshly loaded element, and the 120 asserted next proves that a
        // definition was there to lose.
        auto element = loaded(twoParameters);
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->XgetUIRawMaxValue(), 120);
        c.change(*element);
        if (c.max == 50)
            EXPECT_NE(element->XgetParameterDefinitionCache(), nullptr);
        else
            EXPECT_EQ(element->XgetParameterDefinitionCache(), nullptr);
        if (c.max != -1)
            EXPECT_EQ(element->XgetUIRawMaxValue(), c.max);
        EXPECT_EQ(element->XgetUIUnitString(), c.unit);
    }
}

// The lists are passed in by the caller and added to, call by call, as a project does when it goes
// through its elements. An entry already present is not added again.
TEST_F(ControlElementTest, ProjectListsHoldEachProtocolAndDeviceOnce)
{
    auto generic = loaded("<COMPONENT GENERIC=\"TRUE\"><GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/></COMPONENT>");
    auto lua = loaded("<COMPONENT LUA_DRIVER=\"TRUE\"><GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"4000001\"/></COMPONENT>");
    ASSERT_NE(generic, nullptr);
    ASSERT_NE(lua, nullptr);

    juce::Array<OrvaneObjectID> protocols, drivers;
    // Both functions are called on both kinds of element, which shows that an element of the other
    // kind adds nothing. The generic element comes twice to provoke a duplicate protocol.
    for (auto* element : { generic.get(), lua.get(), generic.get() })
    {
        element->XdetermineGenericProtocol(protocols);
        element->XdetermineLuaDriverProtocol(drivers);
    }
    EXPECT_EQ(protocols, juce::Array<OrvaneObjectID>({ 2000005 }));
    EXPECT_EQ(drivers, juce::Array<OrvaneObjectID>({ 4000001 }));

    XControlButtonComponent dsp;
    dsp.XobjectInitialize();
    // One element holds three parameters with the IDs 0x10, 0x20 and 0x10, so duplicates have to
    // be found within an element as well. The generic element called afterwards adds no device.
    for (juce::uint64 id : { 0x10u, 0x20u, 0x10u })
    {
        auto* parameter = nativeParameter(3, OrvaneDSPType_Dravik);
        parameter->XsetDevicePhysicalID(id);
        ASSERT_TRUE(dsp.XaddDSPParameter(parameter));
    }
    juce::Array<unsigned long long> devices;
    dsp.XdetermineDravikDeviceList(devices);
    generic->XdetermineDravikDeviceList(devices);
    EXPECT_EQ(devices, juce::Array<unsigned long long>({ 0x10u, 0x20u }));
}

// Both parameters start on design device 3 and differ only in family. The call moves the Dravik
// one to perm ID 9 and physical ID 0x99, and the Pellanor one has to stay where it was.
TEST_F(ControlElementTest, OnlyTheCurrentFamilysParametersFollowTheControlDevice)
{
    XControlButtonComponent element;
    element.XobjectInitialize();
    ASSERT_TRUE(element.XaddDSPParameter(nativeParameter(3, OrvaneDSPType_Dravik)));
    ASSERT_TRUE(element.XaddDSPParameter(nativeParameter(3, OrvaneDSPType_Pellanor)));
    element.XupdateDravikControlObjectTargetDeviceID(9, 0x99);
    EXPECT_EQ(element.XgetDSPParameter(0)->XgetDeviceProjectPermID(), 9);
    EXPECT_EQ(element.XgetDSPParameter(0)->XgetDevicePhysicalID(), 0x99u);
    EXPECT_EQ(element.XgetDSPParameter(1)->XgetDeviceProjectPermID(), 3);
}

TEST_F(ControlElementTest, LuaDriverIDsFollowTheDeviceOrTurnTheElementIntoALuaControl)
{
    auto element = loaded("<COMPONENT GENERIC=\"TRUE\"><GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/></COMPONENT>");
    ASSERT_NE(element, nullptr);

    // The map goes from a device's perm ID to its driver ID. It starts with device 5 alone, so the
    // element bound to device 4 finds nothing and must keep its protocol instead of getting 0.
    juce::HashMap<short, int> drivers;
    drivers.set(5, 4000009);
    element->XupdateUIObjectLuaDriverIDFromDeviceID(drivers);
    // This pointer is used up to the end of the test, which relies on the updates changing the
    // parameter in place and not replacing it.
    auto* generic = dynamic_cast<XDSPGenericParameterID*>(element->XgetFirstControlParamID());
    EXPECT_EQ(generic->XgetProtocolID(), 2000005u) << "device 4 has no driver";

    drivers.set(4, 4000007);
    element->XupdateUIObjectLuaDriverIDFromDeviceID(drivers);
    EXPECT_EQ(generic->XgetProtocolID(), 4000007u);
    EXPECT_EQ(element->XgetControlType(), XControlBaseComponent::C_controlGeneric) << "the type stays";

    // Unlike the lookup by device, setting the ID directly also changes the control type. The
    // element then counts as a Lua control, which is why it shows up in the driver list below with
    // the new ID.
    element->XupdateUIObjectLuaDriverID(4000003);
    EXPECT_EQ(generic->XgetProtocolID(), 4000003u);
    EXPECT_EQ(element->XgetControlType(), XControlBaseComponent::C_controlLuaDriver);

    juce::Array<OrvaneObjectID> list;
    element->XdetermineLuaDriverProtocol(list);
    EXPECT_EQ(list, juce::Array<OrvaneObjectID>({ 4000003 }));
}

// The element keeps a list of keys beside its parameters. Two parameters with the same device,
// type and module have one key between them, so a key may leave the list only when the last
// parameter having it is removed.
TEST_F(ControlElementTest, AKeyStaysWhileAnyParameterHasIt)
{
    XControlButtonComponent element;
    element.XobjectInitialize();
    auto* first = nativeParameter(3, OrvaneDSPType_Dravik);
    auto* second = nativeParameter(3, OrvaneDSPType_Dravik);
    ASSERT_TRUE(element.XaddDSPParameter(first));
    ASSERT_TRUE(element.XaddDSPParameter(second));
    EXPECT_EQ(element.XgetNumberOfDSPParameters(), 2);
    EXPECT_EQ(element.XgetNumberOfParameterKeys(), 1);
    // The key is taken while the parameter exists; after its removal the pointer may not be used
    // any more.
    const auto key = first->XgenerateParamKey();
    // The first parameter still has the key: values of that key must still reach the element.
    EXPECT_TRUE(element.XremoveDSPParameter(second));
    EXPECT_EQ(element.XgetNumberOfDSPParameters(), 1);
    EXPECT_TRUE(element.XhasParameterKey(key));
    EXPECT_TRUE(element.XremoveDSPParameter(first));
    EXPECT_EQ(element.XgetNumberOfParameterKeys(), 0);

    // A generic element takes no added parameter.
    auto generic = loaded("<COMPONENT GENERIC=\"TRUE\"/>");
    ASSERT_NE(generic, nullptr);
    // The refused parameter stays the caller's, so it is held here and freed at the end of the
    // test.
    std::unique_ptr<XDSPOrvaneParameterID> refused(nativeParameter(3, OrvaneDSPType_Dravik));
    EXPECT_FALSE(generic->XaddDSPParameter(refused.get()));
}

// Removal must go by the identity of the object. The stranger has the same key as the held
// parameter, so both a search by key and an unconditional delete would show up in the checks.
TEST_F(ControlElementTest, AParameterTheElementDoesNotHoldIsNeitherRemovedNorDeleted)
{
    // Tells when it is deleted, so that a removal that deletes what it was given shows.
    struct XWatchedParameter : XDSPOrvaneParameterID
    {
        explicit XWatchedParameter(bool& deleted) : m_deleted(deleted) {}
        ~XWatchedParameter() override { m_deleted = true; }
        bool& m_deleted;
    };

    XControlButtonComponent element;
    element.XobjectInitialize();
    auto* held = nativeParameter(3, OrvaneDSPType_Dravik);
    ASSERT_TRUE(element.XaddDSPParameter(held));
    const auto key = held->XgenerateParamKey();

    // Declared before the stranger because the destructor of the watched parameter writes to it;
    // locals are destroyed in reverse order, so the flag is still there at that time.
    bool deleted = false;
    auto stranger = std::make_unique<XWatchedParameter>(deleted);
    // The same key as the held one: a removal that went by key would take the held one's.
    stranger->XsetDeviceProjectPermID(3);
    stranger->XsetDSPDeviceType(OrvaneDSPType_Dravik);
    stranger->XsetModuleDefinitionName("DVKSYS10");
    // If the keys differed, a removal that goes by key would find nothing and the test would pass
    // without having tested it.
    ASSERT_EQ(stranger->XgenerateParamKey(), key);

    EXPECT_FALSE(element.XremoveDSPParameter(stranger.get()));
    // This check comes first since the smart pointer would otherwise delete the object a second
    // time on leaving the test. FAIL() returns from the function, so the checks after it do not
    // run in that case.
    if (deleted)
    {
        (void) stranger.release(); // gone already: not a second time
        FAIL() << "the element deleted a parameter it did not hold";
    }
    EXPECT_EQ(element.XgetNumberOfDSPParameters(), 1);
    EXPECT_EQ(element.XgetDSPParameter(0), held);
    EXPECT_TRUE(element.XhasParameterKey(key));
    EXPECT_EQ(element.XgetNumberOfParameterKeys(), 1);
}

// The protocol list shows what the element still believes it is bound to: with the parameter gone,
// 2000005 must not be reported from anything remembered about it.
TEST_F(ControlElementTest, RemovingTheFirstGenericParameterLeavesNoCacheBehind)
{
    auto element = loaded("<COMPONENT GENERIC=\"TRUE\"><GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/></COMPONENT>");
    ASSERT_NE(element, nullptr);
    ASSERT_TRUE(element->XremoveDSPParameter(element->XgetFirstControlParamID()));
    juce::Array<OrvaneObjectID> list;
    element->XdetermineGenericProtocol(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(ControlElementTest, CloneCopiesTheBindingAndNotThePointers)
{
    auto element = loaded(C_head + " GENERIC=\"TRUE\" MAX=\"9\"><GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/>"
                          "</COMPONENT>");
    ASSERT_NE(element, nullptr);
    XControlButtonComponent copy;
    copy.XobjectInitialize();
    element->XobjectClone(&copy, true);
    ASSERT_EQ(copy.XgetNumberOfDSPParameters(), 1);
    // Each element owns its parameters, so a shared pointer would be deleted twice when both
    // elements go.
    EXPECT_NE(copy.XgetFirstControlParamID(), element->XgetFirstControlParamID());
    // Comparing the written texts covers the size, the colours, the MAX of 9 and the binding in
    // one step, without naming each field.
    EXPECT_EQ(written(copy), written(*element));
}
} // namespace

namespace
{
// A component with GRAPH_TYPE 100 stands for three graphs at once and fills slots 0, 5 and 6 with
// the same module and device. Each slot carries its own number as its graph type, not the 100 that
// was read.
TEST_F(ControlElementTest, OlderGraphFormFillsItsSlotsUnlessTaken)
{
    auto speaker = loaded("<COMPONENT GRAPH_TYPE=\"100\" MOD_DEF_NAME=\"SPK\" DEVICE_PERM_ID=\"70000\"/>");
    ASSERT_NE(speaker, nullptr);
    for (int slot : { 0, 5, 6 })
    {
        ASSERT_NE(speaker->XgetControlGraph(slot), nullptr) << slot;
        EXPECT_EQ(speaker->XgetControlGraph(slot)->XgetGraphType(), slot);
        EXPECT_EQ(speaker->XgetControlGraph(slot)->XgetModuleDefName(), "SPK");
        // The module ID keeps the low 16 bits of the number in the file: 70000 is 65536 + 4464, so
        // 4464 is stored.
        EXPECT_EQ(speaker->XgetControlGraph(slot)->XgetModuleID(), 70000 & 0xFFFF);
    }

    // The child takes slot 5, one of the three that the older form needs. The load is then
    // refused, and slot 0, which was free, stays empty too. The element is made by hand because
    // loaded() would return null and leave nothing to examine.
    auto taken = std::make_unique<XControlButtonComponent>();
    taken->XobjectInitialize();
    const auto xml = parsed("<COMPONENT GRAPH_TYPE=\"100\"><GRAPH_CONTROL GRAPH_TYPE=\"5\"/></COMPONENT>");
    const auto lines = capturedLog([&] { EXPECT_FALSE(taken->XloadXML(xml.get())); });
    EXPECT_TRUE(containsMessage(lines, "XControlBaseComponent->XloadXML: Error loading Quorrel LoudSpeaker Graph ID: Duplicate ID"));
    EXPECT_EQ(taken->XgetControlGraph(0), nullptr);
}
} // namespace

namespace
{
// The failures a document can cause: duplicated graph slots, in the children and in the older
// form, are logged and skipped (or, for the loudspeaker form, refuse the load); the parameter
// loaders fail only without an element, which the reader never hands them.
TEST_F(ControlElementTest, DuplicatedGraphSlotsAreLoggedWithTheirTexts)
{
    // A kept slot of -1 marks the case whose load is refused, where no graph is examined. The band
    // counts tell the two bindings apart. In the first case the first child wins with 3 against 6.
    // In the second the child's 20 wins over the 12 of the element's own attributes, so children
    // take their slots before the older form does.
    const struct
    {
        const char* text;
        bool loads;
        const char* message;
        int keptSlot;
        int keptBands;
    } cases[] = {
        { "<COMPONENT><GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"3\"/><GRAPH_CONTROL GRAPH_TYPE=\"0\" GRAPH_NUM_BAND=\"6\"/>"
          "</COMPONENT>",
          true, "XControlBaseComponent->XloadXML: Duplicate graph type definition ID:0", 0, 3 },
        { "<COMPONENT GRAPH_TYPE=\"7\" GRAPH_NUM_BAND=\"12\"><GRAPH_CONTROL GRAPH_TYPE=\"7\" GRAPH_NUM_BAND=\"20\"/></COMPONENT>",
          true, "XControlBaseComponent->XloadXML: Duplicate Quorrel graph type definition ID:7", 7, 20 },
        { "<COMPONENT GRAPH_TYPE=\"100\"><GRAPH_CONTROL GRAPH_TYPE=\"6\"/></COMPONENT>", false,
          "XControlBaseComponent->XloadXML: Error loading Quorrel LoudSpeaker Graph ID: Duplicate ID", -1, 0 },
    };
    for (const auto& c : cases)
    {
        auto element = std::make_unique<XControlButtonComponent>();
        element->XobjectInitialize();
        const auto xml = parsed(c.text);
        bool result = false;
        const auto lines = capturedLog([&] { result = element->XloadXML(xml.get()); });
        EXPECT_EQ(result, c.loads) << c.text;
        EXPECT_TRUE(containsMessage(lines, c.message)) << c.text;
        if (c.keptSlot >= 0)
        {
            ASSERT_NE(element->XgetControlGraph(c.keptSlot), nullptr) << c.text;
            EXPECT_EQ(element->XgetControlGraph(c.keptSlot)->XgetNumOfBand(), c.keptBands) << c.text;
        }
    }
}
// The table has three groups. A DSP parameter takes its answers from its own attributes. A control
// parameter takes only the read-only state from its definition. Everything else, with or without a
// definition, gets the fixed answers: data type 0, read only, toggle and increment allowed, no
// mini control.
TEST_F(ControlElementTest, ThirdPartyControlAndSmallPanelsReadWhatTheDefinitionAllows)
{
    // The attributes are spread over the parameters so that each answer has cases for both
    // outcomes. MODTYPE 1 makes parameters 1 and 4 read only, THIRD_TYPE is returned as the data
    // type, and missing flags count as false for a DSP parameter.
    ScopedLeafModule leaf(R"(<DSP_PARAMETER ID="1" NAME="Level" MODTYPE="1" THIRD_TYPE="2" THIRD_TOGGLE="TRUE"
            MINI_CONTROL_TYPE="MINI_CONTROL_BUTTON"/>
        <DSP_PARAMETER ID="2" NAME="Gain" THIRD_TYPE="3" THIRD_INC="TRUE" MINI_CONTROL_TYPE="MINI_CONTROL_DIAL"/>
        <DSP_PARAMETER ID="3" NAME="Mute"/>
        <CTL_PARAMETER ID="4" NAME="Status" MODTYPE="1"/>
        <CTL_PARAMETER ID="5" NAME="Gate"/>)");
    // A definition-driven module: its parameter definitions are of neither kind above.
    auto awModule = std::make_unique<XAWDSPModuleDefinition>();
    // The module is loaded before it is moved into the library object, since the local pointer is
    // empty after the move.
    ASSERT_EQ(awModule->XloadXML(parsed(R"(<DEFINITION ID="7100432" NAME="AWLEAF">
        <AW_DSP_PARAMETER ID="1" NAME="Gain" HANDLE="gain"/></DEFINITION>)").get()), 7100432u);
    ScopedDefinition aw(OrvaneDefintionLibraryType_DefinitionDrivenDSPModule, 7100432, std::move(awModule));

    // Inside this test the name hides the fixture's native(): here it loads an element bound to
    // the given parameter of the leaf module. ID 9 is not among the rows above, which gives an
    // element with a parameter but without a definition.
    const auto native = [this](int id) { return loaded("<COMPONENT>" + leafParameterChild(id) + "</COMPONENT>"); };
    const auto thirdParty = [] {
        auto made = std::make_unique<XControlButtonComponent>();
        made->XobjectInitialize();
        made->XcreateInitial3rdPartyControlParameter();
        return made;
    };
    const auto empty = [] {
        auto made = std::make_unique<XControlButtonComponent>();
        made->XobjectInitialize();
        return made;
    };
    // The loop below compares types 0 to 3 with this value, so -1 makes the expected answer false
    // for each of them. 0 would not do, because type 0 is the one that matches a DSP parameter
    // without a MINI_CONTROL_TYPE.
    constexpr int none = -1;  // no mini-control type matches
    struct Case
    {
        const char* what;
        // A function and not a finished element, so that the element is built inside the loop
        // under the trace of its row.
        std::function<std::unique_ptr<XControlButtonComponent>()> element;
        bool hasDefinition;
        int dataType;
        bool readOnly, toggle, increment;
        int miniControl;
    };
    const Case cases[] = {
        { "DSP parameter of module type 1", [&] { return native(1); }, true, 2, true, true, false, 2 },
        { "DSP parameter that may be written", [&] { return native(2); }, true, 3, false, false, true, 1 },
        { "DSP parameter with nothing set", [&] { return native(3); }, true, 0, false, false, false, 0 },
        { "control parameter of module type 1", [&] { return native(4); }, true, 0, true, true, true, none },
        { "control parameter", [&] { return native(5); }, true, 0, false, true, true, none },
        { "parameter the module does not define", [&] { return native(9); }, false, 0, true, true, true, none },
        { "definition-driven parameter",
          [this] { return loaded(R"(<COMPONENT CANTORELLE="TRUE"><CANTORELLE_CONTROL MN="AWLEAF" HANDLE="gain"/></COMPONENT>)"); }, true, 0,
          true, true, true, none },
        { "third-party element", thirdParty, false, 0, true, true, true, none },
        { "element without parameter", empty, false, 0, true, true, true, none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto element = c.element();
        ASSERT_NE(element, nullptr);
        // The presence of a definition is settled first because several rows share the same
        // answers. Without this check, a definition-driven parameter whose lookup failed would
        // look just like one that was found.
        ASSERT_EQ(element->XgetParameterDefinitionCache() != nullptr, c.hasDefinition);
        EXPECT_EQ(element->Xget3rdPartyConfigDataType(), c.dataType);
        EXPECT_EQ(element->Xget3rdPartyConfigDataReadOnly(), c.readOnly);
        EXPECT_EQ(element->Xget3rdPartyConfigToggleEnabled(), c.toggle);
        EXPECT_EQ(element->Xget3rdPartyConfigIncrementEnabled(), c.increment);
        // Each type is asked for in turn, so a match with more than one type would fail as well. A
        // button definition must answer to 2 and not to 0, 1 or 3.
        for (OrvaneDSPParameterMiniControlType type = 0; type <= 3; ++type)
            EXPECT_EQ(element->XcheckMiniControlType(type), type == c.miniControl) << "mini-control type " << type;
    }
}
} // namespace
