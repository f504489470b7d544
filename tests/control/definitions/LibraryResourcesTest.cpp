// The container library and the built-in protocol library the control engine embeds, and the
// five embedded libraries as files: each loads from its resource without a refused row, and
// each loads as well from disk, where the header must say XML type 4.
#include "DeviceDefinitionTestSupport.h"

#include "definitions/XContainerDefinition.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XGenericProtocolDefinitionLibrary.h"
#include "foundation/BinaryData.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericFraming.h"
#include "generic/XGenericMessage.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dravik::test;

namespace
{
/** The text of an embedded resource. */
std::string resourceText(const char* resource)
{
    // An unknown name gives a null pointer and so an empty string. The length is passed on
    // explicitly, so the text doesn't depend on a closing zero byte.
    int size = 0;
    const char* data = BinaryData::getNamedResource(resource, size);
    return data != nullptr ? std::string(data, static_cast<size_t>(size)) : std::string();
}

/** The DEFINITION elements of an embedded library, parsed from the resource. */
std::unique_ptr<juce::XmlElement> resourceDocument(const char* resource)
{
    // Gives null when the text is empty or isn't well-formed XML, so callers check the result
    // before using it. The tests count and compare against this document, which is parsed without
    // the library classes.
    return juce::XmlDocument::parse(juce::String::fromUTF8(resourceText(resource).c_str()));
}

// The pointers belong to the document passed in, which must outlive the returned list. Only direct
// children are visited: a DEFINITION counts when it stands immediately under a LIBRARY of the
// root.
std::vector<const juce::XmlElement*> definitionElements(const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> elements;
    for (const auto* library : root.getChildWithTagNameIterator("LIBRARY"))
        for (const auto* definition : library->getChildWithTagNameIterator("DEFINITION"))
            elements.push_back(definition);
    return elements;
}

// Looks for a part of the message only, so it fits whichever library class put its name in front.
// It serves where other log lines are allowed and only a refused or duplicate row is a failure.
bool isRefusalLine(const LoggedLine& line)
{
    return line.message.find("Invalid definition detected") != std::string::npos
           || line.message.find("duplicate definition") != std::string::npos;
}

// ---- Containers --------------------------------------------------------------------------

/** The container kinds of the object model: ID, name, description and display order. */
struct ContainerRow
{
    unsigned int id;
    const char* name;
    const char* description;
    int displayOrder;
};

// One row for each definition of the container resource. The test compares the number of rows as
// well as their values, so a kind added to or removed from the resource needs the same change
// here. Display orders may repeat: 231001 and 231002 both have 5.
const ContainerRow C_containerRows[] = {
    { 78100, "SYSTEM_PRESET_LIST", "System Preset Container", 1 },
    { 78101, "SYSTEM_PRESET_DATA", "System Preset Data", 1 },
    { 78102, "SYSTEM_SCHEDULE_LIST", "System Schedule Container", 1 },
    { 78103, "SYSTEM_SCHEDULE_DATA", "System Schedule Data", 1 },
    { 78104, "SYSTEM_THIRD_PARTY_CONTROL_LIST", "System Third Party Control Container", 1 },
    { 78105, "SYSTEM_THIRD_PARTY_CONTROL_DATA", "System Third Party Control Data", 1 },
    { 130000, "GENERIC_CONTAINER", "Generic Container", 1000 },
    { 130001, "PROJECT", "Project", 1001 },
    { 130002, "PELLANOR_DEVICE", "Pellanor Device", 1002 },
    { 130003, "PC_DEVICE", "PC Device", 1003 },
    { 130004, "MINI_DEVICE", "Mini Device", 1004 },
    { 130005, "DSP_SCHEMATIC", "DSP Schematic", 1005 },
    { 130006, "USER_SCHEMATIC", "User Defined Schematic", 1006 },
    { 130007, "PC_PANEL", "PC Panel", 1007 },
    { 130008, "MINI_PANEL", "Wall Panel", 1008 },
    { 130009, "CONTROL_PANEL", "Console Control Panel", 1009 },
    { 130010, "CUSTOM_PAGE", "Customized Control", 1010 },
    { 130011, "PANEL_APPLICATION", "Panel Application", 1011 },
    { 130012, "TOUCH_DEVICE", "Touch Device", 1012 },
    { 130013, "TOUCH_PANEL", "Touch Panel", 1013 },
    { 130014, "WEB_SERVER", "Web Server", 1014 },
    { 130015, "WEB_PANEL", "Web Panel", 1015 },
    { 130016, "THIRD_PARTY_CONTROL", "Third Party Control", 1016 },
    { 130017, "SCHEDULER", "System Scheduler", 1017 },
    { 130018, "SITE_MASTER_DEVICE", "Site Master Device", 1018 },
    { 130019, "DRAVIK_CONTROL_DEVICE", "Dravik Control Device", 1019 },
    { 130020, "DRAVIK_CONTROL_PANEL", "Control Panel", 1020 },
    { 130021, "DRAVIK_EXPANABLE_PANEL", "Expandable Panel", 1021 },
    { 130022, "CTL_SCHEMATIC", "Controller Design", 1022 },
    { 130023, "TEVRIN_PANEL", "Tevrin Panel", 1023 },
    { 130024, "CAN_PANEL", "CAN Panel", 1024 },
    { 130025, "CAN_CONTROLLER", "CAN Controller", 1025 },
    { 130026, "LUA_DRIVER", "Lua Driver", 1026 },
    { 130027, "LUA_DRIVER_CONTROL_PANEL", "Lua Driver Control Panel", 1027 },
    { 215000, "CONTROL_DISPLAY", "Display Control Panel", 1 },
    { 230000, "DSP_PRESET", "DSP Preset Data Set", 1 },
    { 230001, "DEVICE_SIGNATURE", "Device Signature", 2 },
    { 230002, "IMAGE_SIGNATURE", "Image Signature", 3 },
    { 230003, "3RD_PARTY_CONTROL_LIST", "3rd Party Control List", 4 },
    { 231000, "EDITING_ATTR", "Editing Attributes", 4 },
    { 231001, "CONTAINER_EDITING_ATTR", "Container Editing Attributes", 5 },
    { 231002, "DSP_EDITING_ATTR", "DSP Editing Attributes", 5 },
};

/** Every container kind is hidden from the design side's lists but the customised page, the
    one panel kind a user places. */
std::string categoryOf(unsigned int id)
{
    return id == 130010 ? "PANEL" : "HIDDEN";
}

/** The containers of the project tree are dragged as tree items; the customised page has its
    own item, and the panel application and the kinds outside the tree are not dragged. */
std::string dragTypeOf(unsigned int id)
{
    if (id == 130010)
        return "OrvaneQuorrelCustomPageTreeItem";
    // Must come before the range below: 130011 lies inside it and would otherwise get the tree
    // item.
    if (id == 130011)
        return "None";
    // Both ends of the range belong to it: 130027 is dragged as a tree item, while 215000 and
    // 78100 give None.
    return id >= 130000 && id <= 130027 ? "OrvaneGenericTreeItem" : "None";
}

/** The customised page and the panel application exist for every OEM. */
std::string oemOf(unsigned int id)
{
    return id == 130010 || id == 130011 ? "ALL" : "";
}

class LibraryResourcesTest : public DefinitionTest
{
};

// ---- Built-in protocols ------------------------------------------------------------------

/** A key whose attributes are the defaults of the protocol's key parameters. */
std::unique_ptr<XDSPGenericParameterID> defaultKey(const XGenericProtocolDescription& description)
{
    // The key starts without the protocol's attributes; the description fills it in the next step.
    // The caller owns the result.
    auto key = std::make_unique<XDSPGenericParameterID>();
    description.XinitializeParameterIDData(key.get());
    return key;
}

/** The key attribute values as texts, for comparing two keys. */
std::vector<std::string> keyTexts(const XDSPGenericParameterID& key)
{
    // Each text holds the type and the value, so two attributes with the same value but different
    // types don't compare as equal.
    std::vector<std::string> result;
    const auto& buffer = key.XgetKeyAttributeBuffer();
    for (unsigned int i = 0; i < buffer.xcount(); ++i)
        result.push_back(std::to_string(buffer.xtype(i)) + ":" + buffer.xvalueText(i).toStdString());
    return result;
}

/** A key that differs from the defaults in every integer attribute (2, 3, ...), so that a key
    read back from a reply shows that the reply carried it. */
std::unique_ptr<XDSPGenericParameterID> sampleKey(const XGenericProtocolDescription& description)
{
    // Starts from the default key so that the number and types of the attributes are those of the
    // protocol; only the values are replaced.
    auto key = defaultKey(description);
    for (unsigned int i = 0; i < key->XgetNumberOfKeyAttributes(); ++i)
    {
        // The value is cast to the attribute's own type because the sum of 2 and the unsigned
        // index is itself unsigned. Attribute 0 becomes 2 and attribute 1 becomes 3. An attribute
        // of another type fails the test rather than going unnoticed with its default.
        if (key->XgetKeyAttrType(i) == X_UINT8)
            EXPECT_TRUE(key->XreplaceKeyAttr(i, static_cast<unsigned char>(2 + i)));
        else if (key->XgetKeyAttrType(i) == X_INT32)
            EXPECT_TRUE(key->XreplaceKeyAttr(i, static_cast<int>(2 + i)));
        else
            ADD_FAILURE() << "key attribute " << i << " of type " << key->XgetKeyAttrType(i) << " is left at its default";
    }
    return key;
}

/** A value a message carries: the first entry of the string table of its value field, when
    it has one (a text value must be one the device knows), else 1. */
juce::var sampleValue(const XGenericMessageDescription& message)
{
    for (int f = 0; f < message.XgetNumOfFields(); ++f)
    {
        const auto* field = message.XgetFieldDesc(static_cast<unsigned int>(f));
        // Fields that don't carry the value, or carry it without a table, are passed over. If no
        // field is left, the function ends with 1.
        if (! field->XisValueSource() || field->XgetStringLookUpTable() == nullptr)
            continue;
        // The loop only serves to take one entry and returns in its first round. With an empty
        // table it does nothing and the search goes on with the next field. The entry is the first
        // in the order of the hash map, which need not be the lowest number.
        for (juce::HashMap<int, juce::String*>::Iterator it(field->XgetStringLookUpTable()->XgetIntToStringTable()); it.next();)
            return juce::var(it.getKey());
    }
    return juce::var(1);
}

/** The message as the codec builds it from the key's defaults and the value. */
std::vector<unsigned char> encoded(XGenericMessageDescription& message, const XDSPGenericParameterID& key, const juce::var& value)
{
    XGenericMessage codec(&message);
    int sequence = 0;
    // The ASSERT macros can't be used in a function that returns a value, so a refused load is
    // reported here and the function goes on.
    EXPECT_TRUE(codec.XloadMessageParamID(&key, nullptr, value, juce::var(), sequence));
    unsigned int length = 0;
    const unsigned char* bytes = codec.XgenerateMessageBuffer(length);
    // No buffer becomes an empty vector, which the caller asserts against before it looks at the
    // bytes.
    if (bytes == nullptr)
        return {};
    // Copies the bytes, so the result doesn't depend on the codec, which ends with this function.
    return std::vector<unsigned char>(bytes, bytes + length);
}

// Loads the built-in protocol library anew for each test and keeps what the load returned and
// logged, so that the tests can check the load itself as well as its result. The same resource is
// also parsed as plain XML, to compare the library with its source.
class ProtocolResourceTest : public DefinitionTest
{
protected:
    // The destructor body runs before the members are destroyed, so the library is still whole
    // when it is told to clean up.
    ~ProtocolResourceTest() override { library.XcleanupLibraries(); }

    void SetUp() override
    {
        // Has to be read before the load. Taken afterwards, it would already include a change made
        // by loading, and the later comparison would prove nothing.
        maxCustomIDBefore = XGenericProtocolDefinition::XgetMaxCustomProtocolID();
        loadLines = capturedLog([&] { loaded = library.XloadLibraryXML("OrvaneGenericProtocolConf_xml"); });
        document = resourceDocument("OrvaneGenericProtocolConf_xml");
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // the document without a check of their own.
        ASSERT_NE(document, nullptr);
    }

    /** Runs the check on every protocol of the library, with its DEFINITION element. */
    void forEachProtocol(const std::function<void(const XGenericProtocolDefinition&, const juce::XmlElement&)>& check)
    {
        // Goes by the elements of the XML and not by the library's own list, so a protocol the
        // library failed to take in is noticed.
        for (const auto* element : definitionElements(*document))
        {
            const auto id = static_cast<unsigned int>(element->getIntAttribute("ID"));
            SCOPED_TRACE(std::to_string(id) + " " + element->getStringAttribute("NAME").toStdString());
            // The protocol is only handed to the callback, so a check must not keep the reference.
            // An ASSERT that fails inside a check leaves that callback alone, and the loop goes on
            // with the next protocol.
            const bool found = library.XreadGenericProtocol(id, [&](const XGenericProtocolDefinition& protocol) { check(protocol, *element); });
            // If the ID weren't found the check would not have run at all, and without this line
            // the protocol would pass untested.
            EXPECT_TRUE(found);
        }
    }

    XGenericProtocolDefinitionLibrary library;
    // Owns the elements handed to the checks, so it has to live as long as the test.
    std::unique_ptr<juce::XmlElement> document;
    std::vector<LoggedLine> loadLines;
    bool loaded = false;
    // The highest custom protocol ID from before the load; the value is static, shared by all
    // protocol definitions.
    unsigned int maxCustomIDBefore = 0;
};
} // namespace

TEST_F(LibraryResourcesTest, TheContainerResourceHoldsEveryContainerKind)
{
    XContainerDefinitionLibrary library;
    bool loaded = false;
    const auto lines = capturedLog([&] { loaded = library.XloadLibraryXML("OrvaneContainerConf_xml"); });
    EXPECT_TRUE(loaded);
    // Stricter than a search for refusal lines: loading the containers must not log anything at
    // all.
    EXPECT_THAT(lines, testing::IsEmpty());
    // The IDs in the table are all different. With equal counts here and each row found below, the
    // library holds exactly these kinds and no others.
    EXPECT_EQ(library.XgetNumberOfDefinition(), static_cast<int>(std::size(C_containerRows)));
    EXPECT_EQ(library.XgetDefinitionIDList().size(), static_cast<int>(std::size(C_containerRows)));

    for (const auto& row : C_containerRows)
    {
        SCOPED_TRACE(row.id);
        const auto* container = dynamic_cast<const XContainerDefinition*>(library.XgetDefinition(row.id));
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(library.XgetDefinition(juce::String(row.name)), container);
        EXPECT_EQ(container->XgetDefinitionName(), juce::String(row.name));
        EXPECT_EQ(container->XgetDefinitionDescription(), juce::String(row.description));
        EXPECT_EQ(container->XgetDefinitionDisplayOrder(), row.displayOrder);
        EXPECT_EQ(container->XgetDefinitionCategory1(), juce::String(categoryOf(row.id)));
        EXPECT_EQ(container->XgetDefinitionCategory2(), "");
        // HIDDEN as the first category is only a category text. It doesn't set the hidden flag,
        // which stays false even for the kinds listed under that category.
        EXPECT_FALSE(container->XisHidden());
        EXPECT_EQ(container->XgetDefinitionImageFile(), "");
        EXPECT_EQ(container->XgetDefinitionDragCursor(), "cursor_orvane.cur");
        EXPECT_EQ(container->XgetDefinitionDragType(), juce::String(dragTypeOf(row.id)));
        EXPECT_EQ(container->XgetOEMName(), juce::String(oemOf(row.id)));
        EXPECT_EQ(container->XgetManufacturer(), "");
        for (int group = 0; group < XConnectivityObjectDefinition::C_groupCount; ++group)
            EXPECT_FALSE(container->XgroupHasPoint(group)) << "group " << group;
    }
}

// Takes each embedded library through two ways, once from the resource and once from a file with
// the same text, and expects the same definitions from both.
TEST_F(LibraryResourcesTest, EveryEmbeddedLibraryLoadsAlsoAsALibraryFile)
{
    struct Case
    {
        const char* resource;
        const char* file;
        std::function<std::unique_ptr<XObjectDefinitionLibrary>()> make;
    };
    // The Dravik device library class appears twice, as it reads two different resources.
    const Case cases[] = {
        { "OrvaneContainerConf_xml", "OrvaneContainerConf.xml", [] { return std::make_unique<XContainerDefinitionLibrary>(); } },
        { "OrvaneDeviceModelComponentConf_xml", "OrvaneDeviceModelComponentConf.xml",
          [] { return std::make_unique<XDeviceModelDefinitionLibrary>(); } },
        { "OrvaneDravikDeviceComponentConf_xml", "OrvaneDravikDeviceComponentConf.xml",
          [] { return std::make_unique<XDravikDeviceDefinitionLibrary>(); } },
        { "Orvane3rdPartyDeviceConf_xml", "Orvane3rdPartyDeviceConf.xml", [] { return std::make_unique<XDravikDeviceDefinitionLibrary>(); } },
        { "OrvaneGenericProtocolConf_xml", "OrvaneGenericProtocolConf.xml",
          [] { return std::make_unique<XGenericProtocolDefinitionLibrary>(); } },
    };

    // The environment variable takes precedence when it is set; otherwise the path compiled into
    // the test is used.
    const char* root = std::getenv("DRAVIK_TEST_SOURCE_DIR");
    const juce::File sourceTree = root != nullptr ? juce::File(root) : juce::File(DRAVIK_TEST_SOURCE_TREE);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The program embeds the file of the source tree as it stands.
        const std::string text = readText(sourceTree.getChildFile("resources/control").getChildFile(c.file));
        // An unknown resource also gives an empty text, so with a missing file the comparison
        // below would find two empty strings equal.
        ASSERT_FALSE(text.empty());
        // Compares the full text, so it also fails when the source file was changed but the
        // program still holds the earlier content.
        EXPECT_EQ(resourceText(c.resource), text);

        const juce::String path = writeDeviceFile(juce::String("/root/data/") + c.file, text);
        // The path starts with a slash, and dropping it makes the path relative to the test's home
        // directory: /root/data/X.xml becomes root/data/X.xml below it.
        juce::File file = home.child(path.substring(1));
        juce::String consoleApp;
        juce::String appVersion;
        OrvaneOemID oem {};
        // Only the returned type matters here; the application, version and OEM are filled in by
        // the call and not checked.
        EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(file, consoleApp, appVersion, oem), 4);

        // Two separate objects, so the second load doesn't meet the IDs of the first as
        // duplicates.
        const auto fromResource = c.make();
        const auto fromFile = c.make();
        bool resourceLoaded = false;
        bool fileLoaded = false;
        const auto lines = capturedLog([&] {
            resourceLoaded = fromResource->XloadLibraryXML(c.resource);
            fileLoaded = fromFile->XloadLibraryConfigFile(path);
        });
        EXPECT_TRUE(resourceLoaded);
        EXPECT_TRUE(fileLoaded);
        // Other log lines are accepted here, unlike in the container test above; only refused rows
        // count as a failure.
        for (const auto& line : lines)
            EXPECT_FALSE(isRefusalLine(line)) << line;

        const auto document = resourceDocument(c.resource);
        ASSERT_NE(document, nullptr);
        const auto elements = static_cast<int>(definitionElements(*document).size());
        // Without this, a document with no definitions and two empty libraries would agree on 0
        // and pass.
        EXPECT_GT(elements, 0);
        EXPECT_EQ(fromResource->XgetNumberOfDefinition(), elements);
        EXPECT_EQ(fromFile->XgetNumberOfDefinition(), elements);
        EXPECT_EQ(ids(fromFile->XgetDefinitionIDList()), ids(fromResource->XgetDefinitionIDList()));
        fromResource->XcleanupLibraries();
        fromFile->XcleanupLibraries();
    }
}

TEST_F(ProtocolResourceTest, TheBuiltInProtocolsLoadWithoutAFault)
{
    // The load took place in SetUp; this test looks at the result and the log lines kept from
    // there.
    EXPECT_TRUE(loaded);
    // Nothing is refused, and no description logs a fault (a duplicate message or table, a
    // start or stop byte out of range).
    EXPECT_THAT(loadLines, testing::IsEmpty());
    const auto elements = definitionElements(*document);
    EXPECT_GE(elements.size(), 3u);
    EXPECT_EQ(library.XgetNumberOfDefinition(), static_cast<int>(elements.size()));
    // Built-in protocols leave the custom IDs alone.
    EXPECT_EQ(XGenericProtocolDefinition::XgetMaxCustomProtocolID(), maxCustomIDBefore);

    forEachProtocol([&](const XGenericProtocolDefinition& protocol, const juce::XmlElement&) {
        // Custom protocols have their IDs from this constant upwards, so a built-in protocol must
        // stay below it.
        EXPECT_LT(protocol.XgetDefinitionID(), XGenericProtocolDefinition::C_firstCustomProtocolID);
        EXPECT_FALSE(protocol.XisCustomProtocol());
        // Asks with the name in lower case, so a name stored with capitals is found only if the
        // comparison ignores case.
        EXPECT_TRUE(library.XisGenericProtocolNameUsed(protocol.XgetDefinitionName().toLowerCase()));
    });
}

// Checks the descriptions against themselves and against the XML: whatever is referred to by an ID
// or an index must exist and be of the right kind.
TEST_F(ProtocolResourceTest, EveryProtocolIsComplete)
{
    forEachProtocol([&](const XGenericProtocolDefinition& protocol, const juce::XmlElement& element) {
        const auto& description = protocol.XgetProtocolDescription();
        EXPECT_TRUE(description.XgetTransport() == XGenericProtocolDescription::X_TRANSPORT_TCP
                    || description.XgetTransport() == XGenericProtocolDescription::X_TRANSPORT_UDP);
        // Together with the next line this keeps the port between 1 and 65535.
        EXPECT_GT(description.XgetRemotePort(), 0);
        EXPECT_LT(description.XgetRemotePort(), 65536);
        // The received bytes are cut into messages: a framing that never delivers one would
        // leave every reply of the device unread.
        EXPECT_TRUE(XgenericFramingDelivers(&description));
        EXPECT_FALSE(description.XgetKeyParamDescription().isEmpty());

        // Every message named by the processing list exists and is one the device sends, with
        // a proxy that turns it into a parameter value.
        juce::StringArray processed;
        // Splits the list at white space. Two spaces in a row give an empty entry, which the next
        // line removes, so "3  5" counts as two IDs.
        processed.addTokens(element.getStringAttribute("PROCESS_MESSAGE_ID_LIST"), false);
        processed.removeEmptyStrings();
        EXPECT_FALSE(processed.isEmpty());
        // The description holds messages where the XML holds only IDs, so an ID that didn't lead
        // to a message shows as a difference in the counts.
        EXPECT_EQ(description.XgetProcessingMessages().size(), processed.size());
        for (const auto* message : description.XgetProcessingMessages())
        {
            EXPECT_TRUE(message->XisIncoming()) << message->XgetMessageID();
            EXPECT_GT(message->XgetNumOfProxyParams(), 0) << message->XgetMessageID();
        }

        // The messages sent at connection start and periodically exist and are sent ones.
        for (const auto* list : { &description.XgetTCPStartupMessages(), &description.XgetTCPPeriodicMessages(),
                                  &description.XgetUDPPeriodicMessages() })
            for (const auto* entry : *list)
            {
                // An entry has both the ID and the message it stands for. Null means that the ID
                // names no message; ASSERT is needed because the next line dereferences it.
                ASSERT_NE(entry->XgetMessageDescription(), nullptr) << entry->XgetMessageID();
                EXPECT_FALSE(entry->XgetMessageDescription()->XisIncoming()) << entry->XgetMessageID();
            }
        // Only the lists that belong to the protocol's transport may be filled. A UDP protocol has
        // no TCP startup or periodic messages, and a TCP protocol has no periodic UDP ones.
        if (description.XgetTransport() == XGenericProtocolDescription::X_TRANSPORT_UDP)
        {
            EXPECT_TRUE(description.XgetTCPStartupMessages().isEmpty());
            EXPECT_TRUE(description.XgetTCPPeriodicMessages().isEmpty());
        }
        else
        {
            EXPECT_TRUE(description.XgetUDPPeriodicMessages().isEmpty());
        }

        // Every table a message or a field names is there.
        int messageElements = 0;
        for (const auto* child : element.getChildWithTagNameIterator("MSG"))
        {
            (void) child;
            ++messageElements;
        }
        // The map is keyed by message ID, so two MSG elements with the same ID would leave it
        // smaller than the count from the XML.
        EXPECT_EQ(description.XgetMessages().size(), messageElements);
        for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(description.XgetMessages()); it.next();)
        {
            const auto* message = it.getValue();
            SCOPED_TRACE("message " + std::to_string(message->XgetMessageID()));
            // A negative table ID means that the message uses no table; 0 is an ordinary ID.
            if (message->XgetLookupTableID() >= 0)
            {
                EXPECT_NE(description.XgetValueTable(message->XgetLookupTableID()), nullptr);
            }
            EXPECT_GT(message->XgetNumOfFields(), 0);
            for (int f = 0; f < message->XgetNumOfFields(); ++f)
            {
                const auto* field = message->XgetFieldDesc(static_cast<unsigned int>(f));
                if (field->XgetStringLookUpTableID() >= 0)
                {
                    // The field keeps the table it found, so this checks the finished link and not
                    // just that a table with this ID exists.
                    EXPECT_NE(field->XgetStringLookUpTable(), nullptr) << "field " << f;
                }
                if (field->XisKeySource())
                {
                    // The number is an index into the key parameters, counted from 0: with two
                    // parameters, only 0 and 1 are in range.
                    EXPECT_LT(field->XgetParameterNumber(), description.XgetKeyParamDescription().size()) << "field " << f;
                }
            }
        }
    });
}

// Sends each message on a round trip: it is built with the sample key and value, cut by the
// protocol's framing and, if the device sends it, read back and compared.
TEST_F(ProtocolResourceTest, EveryMessageIsCutWholeByItsProtocolsFramingAndRepliesReadBack)
{
    forEachProtocol([&](const XGenericProtocolDefinition& protocol, const juce::XmlElement&) {
        const auto& description = protocol.XgetProtocolDescription();
        for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(description.XgetMessages()); it.next();)
        {
            auto* message = it.getValue();
            SCOPED_TRACE("message " + std::to_string(message->XgetMessageID()));
            // The values differ from the defaults on purpose; the comparison at the end of the
            // test relies on it.
            const auto key = sampleKey(description);
            const juce::var value = sampleValue(*message);
            const auto bytes = encoded(*message, *key, value);
            ASSERT_FALSE(bytes.empty());

            // What is sent and what the device answers is one whole message to the receiver.
            const XGenericFrameCut cut = XfindNextGenericFrame(&description, bytes.data(), static_cast<int>(bytes.size()));
            EXPECT_EQ(cut.kind, XGenericFrameCut::XMessage);
            // The message must begin at the first byte and, with the next check, end at the last.
            // A shorter cut would leave its remaining bytes to be taken for the start of the next
            // message.
            EXPECT_EQ(cut.start, 0);
            EXPECT_EQ(cut.length, static_cast<int>(bytes.size()));
            // Messages that are only sent have no reply to read back, so for them the test ends
            // with the framing.
            if (! message->XisIncoming())
                continue;

            // A reply is recognised and gives back its key and value through each proxy.
            XGenericMessage reader(message);
            // Has to come before the proxies are read, as they take their key and value from the
            // message interpreted here.
            ASSERT_TRUE(reader.XinterpretMessageBuffer(bytes.data(), static_cast<unsigned int>(bytes.size())));
            for (int p = 0; p < message->XgetNumOfProxyParams(); ++p)
            {
                // A new default key for each proxy. It doesn't hold the sample values, so an
                // attribute the reply fails to carry keeps its default and the comparison below
                // fails. Reusing one key would let an earlier proxy fill in for a later one.
                const auto readKey = defaultKey(description);
                juce::var readValue;
                ASSERT_TRUE(reader.XreadMessageProxyParam(message->XgetProxyParamDesc(static_cast<unsigned int>(p)), readKey.get(), readValue));
                // Compared as text because the two values may have different types: the number 1
                // and the text "1" count as equal.
                EXPECT_EQ(readValue.toString(), value.toString());
                EXPECT_EQ(keyTexts(*readKey), keyTexts(*key));
            }
        }
    });
}

// Ties two resources together: a device that names a control protocol must name one that exists in
// the built-in library loaded by SetUp.
TEST_F(ProtocolResourceTest, ThirdPartyDevicesNameBuiltInProtocols)
{
    XDeviceModelDefinitionLibrary models;
    XDravikDeviceDefinitionLibrary devices;
    // Declared after the two libraries whose addresses it takes, so it is destroyed before them.
    LibraryLookup lookup;
    lookup.models = &models;
    lookup.libraries = { &devices, &models };
    // The captured lines are dropped; only the results of the two loads are checked.
    capturedLog([&] {
        EXPECT_TRUE(models.XloadLibraryXML("OrvaneDeviceModelComponentConf_xml"));
        EXPECT_TRUE(devices.XloadLibraryXML("Orvane3rdPartyDeviceConf_xml"));
    });

    // Counts the devices that were really checked. If every device were skipped, the loop would
    // pass without having tested anything, which the last line of the test rules out.
    int controlled = 0;
    for (int id : devices.XgetDefinitionIDList())
    {
        const auto* device = dynamic_cast<const XDravikDeviceDefinition*>(devices.XgetDefinition(static_cast<unsigned int>(id)));
        ASSERT_NE(device, nullptr);
        SCOPED_TRACE(device->XgetDefinitionName().toStdString());
        // A device without a control protocol is valid and has nothing to look up.
        if (device->XgetControlProtocolID() == XCardBasedDeviceDefinition::C_noControlProtocol)
            continue;
        // Driver type 0: a described protocol, found by its ID.
        EXPECT_EQ(device->XgetControlDriverType(), 0);
        EXPECT_TRUE(device->XisSupportControlMapping());
        // The callback is empty because only the return value is wanted: true means that the
        // built-in library has a protocol with this ID.
        EXPECT_TRUE(library.XreadGenericProtocol(static_cast<unsigned int>(device->XgetControlProtocolID()),
                                                 [](const XGenericProtocolDefinition&) {}));
        ++controlled;
    }
    EXPECT_GT(controlled, 0);
}
