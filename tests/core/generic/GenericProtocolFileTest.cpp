// The custom protocol file: read, written, read and written again, with the written files
// holding the same elements and the reloaded descriptions framing, encoding and decoding like
// the ones read from the fixture; the loader's handling of faulty descriptions; copies.
#include "CapturedLog.h"
#include "GenericTestSupport.h"

#include "definition/XGenericProtocolDefinition.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericFraming.h"
#include "generic/XGenericMessage.h"
#include "generic/XGenericProtocolDescription.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using dravik::test::capturedLog;
using dravik::test::errorLine;
using dravik::test::generic::bytesOf;
using dravik::test::generic::element;
using dravik::test::generic::fixtureFile;

using Library = std::vector<std::unique_ptr<XGenericProtocolDefinition>>;

// Gives the loaded definitions in file order. The checks are EXPECT ones because gtest's ASSERT
// macros return without a value and so can't be used in a function that returns something; the
// function hands back an empty library instead. Callers therefore assert the size before they
// index into the result.
Library loadLibrary(const juce::File& file)
{
    Library library;
    auto root = juce::parseXML(file);
    EXPECT_NE(root, nullptr) << file.getFullPathName();
    if (root == nullptr)
        return library;
    auto* header = root->getChildByName("ORVANE_HEADER");
    EXPECT_NE(header, nullptr);
    if (header != nullptr)
        EXPECT_EQ(header->getIntAttribute("XML_TYPE"), ORVANE_XML_TYPE_SYSTEM);
    auto* libraryElement = root->getChildByName("LIBRARY");
    EXPECT_NE(libraryElement, nullptr);
    if (libraryElement == nullptr)
        return library;
    for (auto* definition : libraryElement->getChildWithTagNameIterator("DEFINITION"))
    {
        // A definition whose load returns 0 is left out, so an index into the library counts the
        // definitions that loaded, not the elements in the file.
        auto protocol = std::make_unique<XGenericProtocolDefinition>();
        if (protocol->XloadXML(definition) != 0)
            library.push_back(std::move(protocol));
    }
    return library;
}

// Writes the form loadLibrary reads: a root element with its header, then one LIBRARY element
// holding the definitions. After a step has failed, the && chain skips the later ones, and the
// caller gets false.
bool writeLibrary(const Library& library, const juce::File& file)
{
    // JUCE's FileOutputStream opens an existing file for appending, so without this delete a
    // second write would put another document behind the first and the file would no longer parse.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (! stream.openedOk())
        return false;
    bool ok = XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM)
              && XXMLUtility::XappendText(&stream, "\n  <LIBRARY>");
    for (const auto& protocol : library)
        ok = ok && protocol->XupdateXML(&stream);
    ok = ok && XXMLUtility::XappendText(&stream, "\n  </LIBRARY>\n") && XXMLUtility::XwriteXMLFooter(&stream);
    stream.flush();
    return ok;
}

/** The element with its attributes sorted and its children sorted by their own canonical
    form, so that two files compare equal whatever order the maps were written in. */
std::string canonical(const juce::XmlElement& e)
{
    // An element with attributes y=2 and x=1 and the children C and B becomes "<A x=1
    // y=2><B></B><C></C></A>", if its tag is A. Each child is turned into its sorted text first,
    // and those finished texts are then sorted, so the order is settled from the innermost level
    // outwards.
    std::vector<std::string> attributes;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        attributes.push_back(e.getAttributeName(i).toStdString() + "=" + e.getAttributeValue(i).toStdString());
    std::sort(attributes.begin(), attributes.end());
    std::vector<std::string> children;
    // Text nodes are passed over, so layout between tags can't make two files differ, but neither
    // can a change in text content.
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            children.push_back(canonical(*child));
    std::sort(children.begin(), children.end());
    std::string out = "<" + e.getTagName().toStdString();
    for (const auto& a : attributes)
        out += " " + a;
    out += ">";
    for (const auto& c : children)
        out += c;
    return out + "</" + e.getTagName().toStdString() + ">";
}

// Compares by the LIBRARY element alone; the header is not part of the result. An empty string
// stands for a file that didn't parse or has no LIBRARY, and no canonical element equals it, since
// each begins with "<".
std::string canonicalLibrary(const juce::File& file)
{
    auto root = juce::parseXML(file);
    EXPECT_NE(root, nullptr) << file.loadFileAsString();
    if (root == nullptr)
        return {};
    auto* library = root->getChildByName("LIBRARY");
    return library != nullptr ? canonical(*library) : std::string();
}

class GenericProtocolFile : public testing::Test
{
protected:
    // createTempFile only picks an unused name and creates nothing, so the directory has to be
    // made here. If that fails, the ASSERT keeps the test body from running with a folder that
    // doesn't exist.
    void SetUp() override
    {
        folder = juce::File::createTempFile("generic-protocols");
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

// Builds the bytes sent for one message with a given key and value. The other inputs, 4321 and the
// sequence number 5, are the same on each call, so two descriptions that encode alike give equal
// lists.
std::vector<int> encode(XGenericMessageDescription* description, const XDSPGenericParameterID& key, const juce::var& value)
{
    XGenericMessage message(description);
    int sequence = 5;
    // A message that can't be loaded and one that gives no buffer both end as a list holding just
    // -1. No byte has that value, so a failure can't be mistaken for real output and still
    // compares equal to the same failure elsewhere.
    if (! message.XloadMessageParamID(&key, nullptr, value, juce::var(4321), sequence))
        return { -1 };
    unsigned int length = 0;
    const unsigned char* bytes = message.XgenerateMessageBuffer(length);
    return bytes != nullptr ? bytesOf(bytes, length) : std::vector<int> { -1 };
}

/** What a protocol does with a stream of received bytes: the frames cut from it in turn, each
    matched against the processing messages, with the key attributes and value read. */
std::vector<std::string> behaviourOnReceive(const XGenericProtocolDescription& protocol, const std::vector<int>& stream)
{
    std::vector<std::string> out;
    // The bytes not yet consumed. The positions in a cut count from the front of this vector, so
    // they hold only until the erase at the end of the round.
    std::vector<unsigned char> held(stream.begin(), stream.end());
    // The limit of 20 rounds ends the loop even if a cut were to consume nothing. A stream used up
    // exactly at the end of a frame leaves the loop through the empty check and adds no closing
    // "more" or "none" line.
    for (int guard = 0; guard < 20 && ! held.empty(); ++guard)
    {
        const auto cut = XfindNextGenericFrame(&protocol, held.data(), static_cast<int>(held.size()));
        if (cut.kind != XGenericFrameCut::XMessage)
        {
            out.push_back(cut.kind == XGenericFrameCut::XNoMessages ? "none" : "more");
            break;
        }
        std::string line = "frame";
        for (int i = 0; i < cut.length; ++i)
            line += " " + std::to_string(held[static_cast<size_t>(cut.start + i)]);
        // The messages are tried in processing order and the first that accepts the frame ends the
        // search, so the order of the list decides between two that would both match. A frame none
        // accepts keeps its bytes in the line but gets no "| msg" part.
        for (auto* description : protocol.XgetProcessingMessages())
        {
            XGenericMessage message(description);
            if (! message.XinterpretMessageBuffer(held.data() + cut.start, static_cast<unsigned int>(cut.length)))
                continue;
            // A new key for each matched frame, filled with the protocol's defaults before the
            // frame is read into it. Attributes the frame doesn't carry therefore show their
            // default, and nothing is left over from an earlier frame.
            XDSPGenericParameterID key;
            protocol.XinitializeParameterIDData(&key);
            juce::var value;
            // Only the first proxy parameter is read into the line. A message without one leaves
            // the value void, which prints as nothing after "value".
            if (description->XgetNumOfProxyParams() > 0)
                message.XreadMessageProxyParam(description->XgetProxyParamDesc(0), &key, value);
            line += " | msg " + std::to_string(description->XgetMessageID()) + " value " + value.toString().toStdString();
            for (unsigned int i = 0; i < key.XgetNumberOfKeyAttributes(); ++i)
            {
                line += " key" + std::to_string(i) + "=";
                juce::String text;
                unsigned char byte = 0;
                unsigned short word = 0;
                // The attribute's type isn't known here, so the reads are tried as text, byte and
                // 16-bit word until one succeeds. An attribute of another type shows as "?", which
                // would hide a difference in its value.
                if (key.XreadKeyAttr(i, text))
                    line += text.toStdString();
                else if (key.XreadKeyAttr(i, byte))
                    line += std::to_string(byte);
                else if (key.XreadKeyAttr(i, word))
                    line += std::to_string(word);
                else
                    line += "?";
            }
            break;
        }
        out.push_back(line);
        // Erases by consumed, not by length, so that bytes skipped before the frame go too. With
        // the noise byte 0x55 in front, the frame starts at index 1, and dropping only its length
        // would leave its last byte behind.
        held.erase(held.begin(), held.begin() + cut.consumed);
    }
    return out;
}

/** Everything observable that a protocol sends and receives, as one comparable list. */
std::vector<std::string> behaviour(const XGenericProtocolDescription& protocol, const std::vector<int>& received)
{
    // The lines hold ids, bytes and times but no addresses, so results from two separate objects,
    // or from one that has since been destroyed, can be compared directly.
    std::vector<std::string> out;
    XDSPGenericParameterID key;
    protocol.XinitializeParameterIDData(&key);
    juce::Array<int> ids;
    juce::StringArray descriptions;
    protocol.XgetMessageDescriptionList(ids, descriptions);
    // The ids are sorted because the order in which the description lists them is not what is
    // being compared; two protocols with the same messages must give the same lines.
    std::vector<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    for (int id : sorted)
    {
        std::string line = "send " + std::to_string(id) + ":";
        for (int b : encode(protocol.XgetMessageDefinition(static_cast<unsigned int>(id)), key, juce::var(7)))
            line += " " + std::to_string(b);
        out.push_back(line);
    }
    // Each of the three lists opens with its own "list" line, so an entry that moved from one list
    // to another, or an empty list, still changes the result.
    for (const auto* list : { &protocol.XgetTCPStartupMessages(), &protocol.XgetTCPPeriodicMessages(),
                              &protocol.XgetUDPPeriodicMessages() })
    {
        out.push_back("list");
        // An entry shows its message id, period, start offset, gap and whether it points to a
        // message. The pointer itself is not compared here, so "linked" doesn't say whose message
        // it is; the clone test checks that apart.
        for (auto* entry : *list)
            out.push_back(std::to_string(entry->XgetMessageID()) + "/" + std::to_string(entry->XgetPeriodicTime()) + "/"
                          + std::to_string(entry->XgetStartOffset()) + "/" + std::to_string(entry->XgetSendGap()) + "/"
                          + (entry->XgetMessageDescription() != nullptr ? "linked" : "unlinked"));
    }
    for (const auto& line : behaviourOnReceive(protocol, received))
        out.push_back(line);
    return out;
}

// Indexed like the fixture's protocols. The first entry is empty because its stream needs computed
// checksums; receivedFor builds it.
const std::vector<std::vector<int>> C_received = {
    // Rack amplifier, start 02, stop 0d 0a: a noise byte, a gain report of channel 3, value
    // 0x1234 masked to 4 and "ON" as text; then a frame whose CRC is wrong.
    {},
    // Matrix, stop 0d: route of output 0x0201 to 9, then a level text, then a frame of neither.
    { 'R', 2, 1, 9, 0x0D, 'L', '-', '3', '.', '5', 0x0D, 'X', 0x0D },
    // Older processor: stop 0d.
    { 'M', 'U', 'T', 'E', ' ', '1', 0x0D },
};

// Builds an 11-byte frame: the start byte, six covered bytes, two checksum bytes and two stop
// bytes. Channel 3, value 0x1234 and "ON" give the covered bytes 3, 0x12, 0x34, 'O', 'N', 0. The
// text has room for three characters; a longer one isn't cut and would lengthen the frame.
std::vector<int> gainReport(int channel, int value, const std::string& text, bool breakCrc)
{
    std::vector<int> covered = { channel, (value >> 8) & 0xFF, value & 0xFF };
    for (char c : text)
        covered.push_back(static_cast<unsigned char>(c));
    while (covered.size() < 6)
        covered.push_back(0);
    // A 16-bit CRC that starts from 0 and shifts right with the polynomial 0xA001. It runs over
    // the covered bytes only, not the start or stop bytes, and goes into the frame with its high
    // byte first.
    unsigned int crc = 0;
    for (int b : covered)
    {
        crc ^= static_cast<unsigned int>(b);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    // Flipping one bit is enough to make the checksum wrong, while the frame keeps its length, its
    // start and stop bytes and its content.
    if (breakCrc)
        crc ^= 1;
    std::vector<int> frame = { 0x02 };
    frame.insert(frame.end(), covered.begin(), covered.end());
    frame.push_back(static_cast<int>(crc >> 8));
    frame.push_back(static_cast<int>(crc & 0xFF));
    frame.push_back(0x0D);
    frame.push_back(0x0A);
    return frame;
}

// The index must be below 3, the number of entries in C_received. For protocol 0 the stream is the
// noise byte, a good report and one with a wrong checksum: 1 + 11 + 11 = 23 bytes.
std::vector<int> receivedFor(size_t index)
{
    if (index != 0)
        return C_received[index];
    std::vector<int> stream = { 0x55 };
    for (auto part : { gainReport(3, 0x1234, "ON", false), gainReport(4, 0x0001, "OFF", true) })
        stream.insert(stream.end(), part.begin(), part.end());
    return stream;
}

TEST_F(GenericProtocolFile, RoundTripKeepsElementsAndBehaviour)
{
    Library original = loadLibrary(fixtureFile("CustomGenericProtocolConf.xml"));
    ASSERT_EQ(original.size(), 3u);

    const auto first = folder.getChildFile("first.xml");
    const auto second = folder.getChildFile("second.xml");
    ASSERT_TRUE(writeLibrary(original, first));
    // Reading the first written file and writing it again gives two files made by the same writer,
    // and the reloaded objects are also the ones compared with the originals below.
    Library reloaded = loadLibrary(first);
    ASSERT_EQ(reloaded.size(), 3u);
    ASSERT_TRUE(writeLibrary(reloaded, second));

    // The fixture itself is not compared as text: it holds tables and messages with repeated ids,
    // which the loader drops, so no written file could have the same elements.
    EXPECT_EQ(canonicalLibrary(first), canonicalLibrary(second));
    EXPECT_EQ(loadLibrary(second).size(), 3u);

    for (size_t i = 0; i < original.size(); ++i)
    {
        SCOPED_TRACE(original[i]->XgetDefinitionName().toStdString());
        EXPECT_EQ(reloaded[i]->XgetDefinitionID(), original[i]->XgetDefinitionID());
        EXPECT_EQ(reloaded[i]->XgetDefinitionDescription(), original[i]->XgetDefinitionDescription());
        EXPECT_TRUE(reloaded[i]->XisCustomProtocol());
        // Both sides get the same received bytes, so any difference comes from what was lost or
        // changed on the way through the file.
        EXPECT_EQ(behaviour(reloaded[i]->XgetProtocolDescription(), receivedFor(i)),
                  behaviour(original[i]->XgetProtocolDescription(), receivedFor(i)));
    }
}

TEST_F(GenericProtocolFile, FixtureDescriptionsReadAsWritten)
{
    Library library = loadLibrary(fixtureFile("CustomGenericProtocolConf.xml"));
    ASSERT_EQ(library.size(), 3u);
    const auto& rack = library[0]->XgetProtocolDescription();
    const auto& matrix = library[1]->XgetProtocolDescription();
    const auto& older = library[2]->XgetProtocolDescription();

    EXPECT_EQ(rack.XgetTransport(), XGenericProtocolDescription::X_TRANSPORT_TCP);
    EXPECT_EQ(rack.XgetRemotePort(), 4001);
    EXPECT_TRUE(rack.XisKeepTCPConnection());
    EXPECT_EQ(bytesOf(rack.XgetStartBytes(), static_cast<size_t>(rack.XgetStartBytesCount())), std::vector<int>({ 2 }));
    EXPECT_EQ(bytesOf(rack.XgetStopBytes(), static_cast<size_t>(rack.XgetStopBytesCount())), std::vector<int>({ 0x0D, 0x0A }));
    EXPECT_EQ(rack.XgetFixedLength(), 7);
    EXPECT_EQ(rack.XgetLengthStart(), 3);
    EXPECT_EQ(rack.XgetTCPStartupMessages().size(), 2);
    EXPECT_EQ(rack.XgetTCPPeriodicMessages().size(), 2);
    EXPECT_EQ(rack.XgetValueTables().size(), 1);
    EXPECT_EQ(rack.XgetMessages().size(), 3);
    // The first of the two tables with ID 1 and of the two messages with ID 3 is kept.
    ASSERT_NE(rack.XgetMessageDefinition(3), nullptr);
    EXPECT_EQ(rack.XgetMessageDefinition(3)->XgetMessageName(), "Gain");
    EXPECT_EQ(library[0]->XgetLookupTable(0, 0, 3, 0), rack.XgetValueTable(1));
    // Needed beside the comparison above, which would also hold if both lookups gave null.
    EXPECT_NE(rack.XgetValueTable(1), nullptr);

    EXPECT_EQ(matrix.XgetTransport(), XGenericProtocolDescription::X_TRANSPORT_UDP);
    EXPECT_TRUE(matrix.XisNeedUDPServer());
    EXPECT_EQ(bytesOf(matrix.XgetStopBytes(), static_cast<size_t>(matrix.XgetStopBytesCount())), std::vector<int>({ 0x0D }));
    std::vector<int> processing;
    for (auto* m : matrix.XgetProcessingMessages())
        processing.push_back(m->XgetMessageID());
    // The list keeps its order and its repeat of 5. Since receiving stops at the first match, the
    // second 5 has no effect there, and writing the protocol may drop it without changing what is
    // decoded.
    EXPECT_EQ(processing, std::vector<int>({ 5, 9, 5 }));

    EXPECT_TRUE(older.XisSpecialHandling());
    EXPECT_FALSE(rack.XisSpecialHandling());

    // Observable decoding of the fixture itself: the report of channel 3 gives the masked value
    // 4 and the key channel 3 with the hard-coded kind; the frame with a broken CRC decodes to
    // nothing; the noise byte before the start is skipped.
    const auto received = behaviourOnReceive(rack, receivedFor(0));
    // The entries 0 and 1 are read next, so a shorter result must end the test here.
    ASSERT_GE(received.size(), 2u);
    EXPECT_NE(received[0].find("| msg 3 value 4 key0=3 key1=GAIN"), std::string::npos) << received[0];
    EXPECT_EQ(received[1].find("| msg"), std::string::npos) << received[1];
    // rfind with position 0 tests whether the line starts with this text. The line opens with the
    // start byte 2, so 0x55 is not in the frame; 18 and 52 are 0x12 and 0x34, and 79 and 78 are
    // "ON".
    EXPECT_EQ(received[0].rfind("frame 2 3 18 52 79 78", 0), 0u) << received[0];

    // Stop byte only: three frames, the route and the level decoded (one decimal: -3.5 gives
    // -35), the third of neither.
    const auto routed = behaviourOnReceive(matrix, receivedFor(1));
    // 82 is 'R', and the bytes 2 and 1 give the key 0x0201 = 513. 76 45 51 46 53 spells "L-3.5".
    // The stop byte 13 belongs to the frame. The stream ends with the third frame, so no "more"
    // follows.
    EXPECT_EQ(routed, std::vector<std::string>({ "frame 82 2 1 9 13 | msg 5 value 9 key0=513",
                                                 "frame 76 45 51 46 53 13 | msg 9 value -35 key0=513",
                                                 "frame 88 13" }));
}

TEST_F(GenericProtocolFile, DuplicatesAreDroppedWithTheirLines)
{
    std::vector<dravik::test::LoggedLine> lines;
    Library library;
    // The library is declared outside the lambda so that it can be filled while the log is
    // captured. The two lines are searched for rather than compared as the whole log, so other
    // lines from the fixture don't matter here.
    lines = capturedLog([&] { library = loadLibrary(fixtureFile("CustomGenericProtocolConf.xml")); });
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        errorLine("XGenericProtocolDescription->XloadXML: Duplicate value lookup table ID :1")),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), errorLine("XGenericProtocolDescription->XloadXML: Duplicate message ID :3")),
              lines.end());

    // A message without an ID attribute reads as 0 and is refused with the duplicate line even
    // though no other message came before it. Of the two string tables with ID 4, one stays.
    auto xml = element("<DEFINITION ID=\"9\"><STRING_TO_INT_TABLE TABLE_ID=\"4\"/><STRING_TO_INT_TABLE TABLE_ID=\"4\"/>"
                       "<MSG NAME=\"no id\"/></DEFINITION>");
    XGenericProtocolDescription description;
    lines = capturedLog([&] { description.XloadXML(xml.get()); });
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>(
                         { errorLine("XGenericProtocolDescription->XloadXML: Duplicate string lookup table ID :4"),
                           errorLine("XGenericProtocolDescription->XloadXML: Duplicate message ID :0") }));
    EXPECT_EQ(description.XgetStringTables().size(), 1);
    EXPECT_EQ(description.XgetMessages().size(), 0);
}

// There are three outcomes: the text gives its bytes, it gives none but the load goes on, or it
// gives none and the load ends there. loadEnds tells the last two apart.
struct StartBytesCase
{
    // Becomes part of the test's name, so it must be unique within the suite and made of letters,
    // digits and underscores.
    const char* name;
    std::string attribute;
    std::vector<int> start;
    bool loadEnds;
};

class StartBytesText : public testing::TestWithParam<StartBytesCase>
{
};

TEST_P(StartBytesText, GivesItsBytesOrEndsTheLoad)
{
    const auto& c = GetParam();
    // The stop bytes, the message and the startup entry serve as markers: they are read after the
    // start bytes, so their absence shows that the load stopped at that attribute.
    auto xml = element("<DEFINITION FRAME_TYPE=\"1\" START_BYTES=\"" + c.attribute + "\" STOP_BYTES=\"0d\">"
                       "<MSG ID=\"1\" IN_OUT=\"1\"><FIELD ID=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/></MSG>"
                       "<TCP_START_MESSAGE><OUT_MESSAGE MESSAGE_ID=\"1\"/></TCP_START_MESSAGE></DEFINITION>");
    XGenericProtocolDescription description;
    std::vector<dravik::test::LoggedLine> lines = capturedLog([&] { description.XloadXML(xml.get()); });
    EXPECT_EQ(bytesOf(description.XgetStartBytes(), static_cast<size_t>(description.XgetStartBytesCount())), c.start);
    if (c.loadEnds)
    {
        EXPECT_EQ(description.XgetStopBytesCount(), 0);
        EXPECT_EQ(description.XgetMessages().size(), 0);
        EXPECT_EQ(description.XgetTCPStartupMessages().size(), 0);
    }
    else
    {
        // The rest of the description has to be there even where the start bytes came out empty,
        // as they do for the text of 31 characters.
        EXPECT_EQ(bytesOf(description.XgetStopBytes(), static_cast<size_t>(description.XgetStopBytesCount())),
                  std::vector<int>({ 0x0D }));
        EXPECT_EQ(description.XgetMessages().size(), 1);
        EXPECT_EQ(description.XgetTCPStartupMessages().size(), 1);
    }
    // The load ends silently too.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

// Ten tokens of two digits and a blank make 30 characters, the longest text that still gives
// bytes; one more character gives none. Blanks in a row or at the end add no byte here, unlike in
// XsetupStartByteValue, where an empty token becomes 0. And 1FF ends the load, while the setters
// keep its low eight bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartBytesText,
    testing::Values(StartBytesCase { "two_bytes", "0d 0a", { 0x0D, 0x0A }, false },
                    StartBytesCase { "with_prefix", "0x0D", { 0x0D }, false },
                    StartBytesCase { "double_blank", "0d  0a", { 0x0D, 0x0A }, false },
                    StartBytesCase { "above_a_byte", "1FF", {}, true },
                    StartBytesCase { "thirty_characters", "01 02 03 04 05 06 07 08 09 0a ", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, false },
                    StartBytesCase { "thirty_one_characters", "01 02 03 04 05 06 07 08 09 0a 0", {}, false }),
    [](const testing::TestParamInfo<StartBytesCase>& info) { return std::string(info.param.name); });

// The expected values are those after writing and reading again. Zero or an empty list means that
// the kind doesn't frame by that parameter, so it must be missing from the written text as well.
struct FramingRoundTripCase
{
    const char* name;
    int kind;
    // What the description holds read back.
    std::vector<int> start;
    std::vector<int> stop;
    int fixedLength;
    int lengthSize;
    int lengthStart;
};

class FramingRoundTrip : public testing::TestWithParam<FramingRoundTripCase>
{
};

TEST_P(FramingRoundTrip, KeepsTheKindAndItsOwnParameters)
{
    // Every kind is read with every framing attribute present; written out and read again it
    // keeps its kind and the parameters it frames by (the start and stop bytes of kinds 1 and
    // 6, the stop bytes of kind 2, the fixed length of kind 3, the length field of kinds 5 and
    // 6), and only those are written. More than ten start bytes still come back.
    const auto& c = GetParam();
    // The start text is 14 single digits, 14 blanks and "7e", exactly the 30 characters the loader
    // accepts. The written form has to stay as short: with two digits for each byte, 15 bytes
    // would take 44 characters and would not be read back.
    auto xml = element("<DEFINITION TRANSPORT=\"0\" FRAME_TYPE=\"" + std::to_string(c.kind)
                       + "\" START_BYTES=\"1 2 3 4 5 6 7 8 9 a b c d e 7e\" STOP_BYTES=\"0a ff\" FIXED_LENGTH=\"7\""
                         " LENGTH_SIZE=\"2\" LENGTH_START=\"3\"/>");
    XGenericProtocolDescription original;
    original.XloadXML(xml.get());
    // These make sure that the original really holds everything, so a value missing after the
    // reload was left out by the writer and not by the first load. The unknown kind 9 is kept as
    // it was read.
    ASSERT_EQ(original.XgetFrameType(), c.kind);
    ASSERT_EQ(original.XgetStartBytesCount(), 15);
    ASSERT_EQ(original.XgetStopBytesCount(), 2);
    // XupdateXML writes the attributes, the end of the opening tag and the children, but not the
    // element's name, so the caller has to supply "<DEFINITION" before it and the closing tag
    // after it.
    const auto written = dravik::test::parameter::writeWith([&](juce::FileOutputStream* s) {
        return XXMLUtility::XappendText(s, "<DEFINITION") && original.XupdateXML(s) && XXMLUtility::XappendText(s, "</DEFINITION>");
    });
    ASSERT_TRUE(written.ok);
    auto back = element(written.text);
    ASSERT_NE(back, nullptr);
    XGenericProtocolDescription reloaded;
    reloaded.XloadXML(back.get());

    EXPECT_EQ(reloaded.XgetFrameType(), c.kind) << written.text;
    EXPECT_EQ(bytesOf(reloaded.XgetStartBytes(), static_cast<size_t>(reloaded.XgetStartBytesCount())), c.start) << written.text;
    EXPECT_EQ(bytesOf(reloaded.XgetStopBytes(), static_cast<size_t>(reloaded.XgetStopBytesCount())), c.stop) << written.text;
    EXPECT_EQ(reloaded.XgetFixedLength(), c.fixedLength) << written.text;
    EXPECT_EQ(reloaded.XgetLengthSize(), c.lengthSize) << written.text;
    EXPECT_EQ(reloaded.XgetLengthStart(), c.lengthStart) << written.text;
    // Looks at the text itself, because a reloaded zero or empty value can't tell an attribute
    // that was left out from one written as empty.
    EXPECT_EQ(written.text.find("START_BYTES") != std::string::npos, ! c.start.empty()) << written.text;
    EXPECT_EQ(written.text.find("STOP_BYTES") != std::string::npos, ! c.stop.empty()) << written.text;
    EXPECT_EQ(written.text.find("FIXED_LENGTH") != std::string::npos, c.fixedLength != 0) << written.text;
    // Both length attributes go by lengthSize: they are written together or not at all.
    for (const char* field : { "LENGTH_SIZE", "LENGTH_START" })
        EXPECT_EQ(written.text.find(field) != std::string::npos, c.lengthSize != 0) << written.text;

    // And the description read back frames received bytes as the one it was written from.
    const unsigned char received[] = { 0x41, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                                       0x0b, 0x0c, 0x0d, 0x0e, 0x7e, 0x05, 0x42, 0x0a, 0xff, 0x43 };
    // The bytes are one stray byte, the 15 start bytes, two content bytes, the stop pair and
    // another stray byte. The 0x0a inside the start bytes is followed by 0x0b, so it doesn't form
    // the stop pair. The original still holds all attributes, so equal cuts also show that those
    // left out play no part in framing for that kind.
    const auto expected = XfindNextGenericFrame(&original, received, static_cast<int>(sizeof(received)));
    const auto cut = XfindNextGenericFrame(&reloaded, received, static_cast<int>(sizeof(received)));
    EXPECT_EQ(cut.kind, expected.kind);
    EXPECT_EQ(cut.start, expected.start);
    EXPECT_EQ(cut.length, expected.length);
    EXPECT_EQ(cut.consumed, expected.consumed);
}

namespace
{
// The same 15 values as the START_BYTES text in the test, with a to e as 10 to 14; a change to one
// needs the same change in the other. The stop bytes below follow STOP_BYTES in the same way.
const std::vector<int> C_fifteenStartBytes = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x7E };
const std::vector<int> C_twoStopBytes = { 0x0A, 0xFF };
} // namespace

// The kinds 0, 4 and 9 expect no parameter at all, so they check that the writer leaves everything
// out for a kind that needs none as well as for one it doesn't know.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FramingRoundTrip,
    testing::Values(FramingRoundTripCase { "none", 0, {}, {}, 0, 0, 0 },
                    FramingRoundTripCase { "startStop", 1, C_fifteenStartBytes, C_twoStopBytes, 0, 0, 0 },
                    FramingRoundTripCase { "stopOnly", 2, {}, C_twoStopBytes, 0, 0, 0 },
                    FramingRoundTripCase { "fixedLength", 3, {}, {}, 7, 0, 0 },
                    FramingRoundTripCase { "ipFrame", 4, {}, {}, 0, 0, 0 },
                    FramingRoundTripCase { "lengthInMessage", 5, {}, {}, 0, 2, 3 },
                    FramingRoundTripCase { "lengthInMessageWithStartStop", 6, C_fifteenStartBytes, C_twoStopBytes, 0, 2, 3 },
                    FramingRoundTripCase { "unknownKind", 9, {}, {}, 0, 0, 0 }),
    [](const testing::TestParamInfo<FramingRoundTripCase>& info) { return std::string(info.param.name); });

// An IN_OUT of 1 makes a message incoming and 0 makes it outgoing. Only the incoming ones may
// appear in the written list and in the ids processed after the reload.
struct ProcessingListCase
{
    const char* name;
    const char* listed;
    // The directions of the messages 2, 5 and 7.
    const char* directions[3];
    const char* written; // the attribute as written, nullptr for none
    std::vector<int> reloaded;
};

class ProcessingListWritten : public testing::TestWithParam<ProcessingListCase>
{
};

TEST_P(ProcessingListWritten, NamesTheIncomingMessagesInTheOrderOfTheMap)
{
    // Whatever the list read held (its order, repeats, outgoing messages), the written list is
    // every incoming message of the map, and the reloaded protocol processes those.
    const auto& c = GetParam();
    std::string text = std::string("<DEFINITION FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"") + c.listed + "\">";
    const char* ids[3] = { "2", "5", "7" };
    for (int i = 0; i < 3; ++i)
        text += std::string("<MSG ID=\"") + ids[i] + "\" IN_OUT=\"" + c.directions[i]
                + "\"><FIELD ID=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/></MSG>";
    auto xml = element(text + "</DEFINITION>");
    XGenericProtocolDescription original;
    original.XloadXML(xml.get());
    const auto written = dravik::test::parameter::writeWith([&](juce::FileOutputStream* s) {
        return XXMLUtility::XappendText(s, "<DEFINITION") && original.XupdateXML(s) && XXMLUtility::XappendText(s, "</DEFINITION>");
    });
    ASSERT_TRUE(written.ok);
    // The search text includes the blank before the name and both quotes, so the whole value must
    // match: a written "2 5 7" or "5 7 " would not pass for "5 7".
    if (c.written != nullptr)
        EXPECT_NE(written.text.find(std::string(" PROCESS_MESSAGE_ID_LIST=\"") + c.written + "\""), std::string::npos) << written.text;
    else
        EXPECT_EQ(written.text.find("PROCESS_MESSAGE_ID_LIST"), std::string::npos) << written.text;
    auto back = element(written.text);
    ASSERT_NE(back, nullptr);
    XGenericProtocolDescription reloaded;
    reloaded.XloadXML(back.get());
    std::vector<int> processed;
    for (auto* message : reloaded.XgetProcessingMessages())
        processed.push_back(message->XgetMessageID());
    // Compares order as well as content, since the order decides which message gets a frame that
    // several would accept.
    EXPECT_EQ(processed, c.reloaded) << written.text;
}

// In the first case 2 is listed but outgoing, so it goes; 7 appears once; and 5 joins because it
// is incoming, though it was never listed. With no incoming message the attribute is left out, and
// the reloaded list is empty.
INSTANTIATE_TEST_SUITE_P(
    Lists, ProcessingListWritten,
    testing::Values(ProcessingListCase { "repeatsAndAnOutgoingMessage", "7 2 7", { "0", "1", "1" }, "5 7", { 5, 7 } },
                    ProcessingListCase { "noListGiven", "", { "1", "0", "1" }, "2 7", { 2, 7 } },
                    ProcessingListCase { "onlyOutgoingListed", "2 5", { "0", "0", "0" }, nullptr, {} }),
    [](const testing::TestParamInfo<ProcessingListCase>& info) { return std::string(info.param.name); });

// An element without attributes must still load to a definite state, and a description with no
// framing kind reports that its framing delivers nothing.
TEST(GenericProtocolDescription, EmptyElementGivesTheReadDefaults)
{
    auto xml = element("<DEFINITION/>");
    XGenericProtocolDescription description;
    description.XloadXML(xml.get());
    EXPECT_EQ(description.XgetTransport(), XGenericProtocolDescription::X_TRANSPORT_TCP);
    EXPECT_EQ(description.XgetRemotePort(), 0);
    EXPECT_FALSE(description.XisKeepTCPConnection());
    EXPECT_EQ(description.XgetFrameType(), X_FRAME_TYPE_NONE);
    EXPECT_EQ(description.XgetLengthStart(), 0);
    EXPECT_FALSE(XgenericFramingDelivers(&description));
}

TEST(GenericProtocolDescription, CloneOutlivesItsSource)
{
    Library library = loadLibrary(fixtureFile("CustomGenericProtocolConf.xml"));
    ASSERT_EQ(library.size(), 3u);
    // Holds one result for each of the three definitions, which is why the size is asserted first.
    std::vector<std::string> expected[3];
    Library copies;
    for (size_t i = 0; i < library.size(); ++i)
    {
        // Recorded while the source is alive; once the library is cleared there is nothing left to
        // compare with.
        expected[i] = behaviour(library[i]->XgetProtocolDescription(), receivedFor(i));
        copies.push_back(std::make_unique<XGenericProtocolDefinition>());
        library[i]->XcloneObject(copies.back().get());
    }
    // Destroys the sources before the copies are used. A copy that still pointed to a source's
    // messages, fields or tables would now reach freed memory when behaviour encodes and decodes
    // with it.
    library.clear();
    for (size_t i = 0; i < copies.size(); ++i)
    {
        const auto& copy = copies[i]->XgetProtocolDescription();
        EXPECT_EQ(behaviour(copy, receivedFor(i)), expected[i]);
        EXPECT_TRUE(copies[i]->XisCustomProtocol());
        // Behaviour only notes that an entry is linked. This compares the pointers, so each
        // startup entry has to lead to the message owned by the same copy.
        for (auto* entry : copy.XgetTCPStartupMessages())
            EXPECT_EQ(entry->XgetMessageDescription(), copy.XgetMessageDefinition(static_cast<unsigned int>(entry->XgetMessageID())));
    }
    EXPECT_TRUE(copies[2]->XgetProtocolDescription().XisSpecialHandling());
    // The string table of the copied gain report is the copy's own.
    auto* field = copies[0]->XgetProtocolDescription().XgetFieldDefinition(3, 3);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->XgetStringLookUpTable(), copies[0]->XgetProtocolDescription().XgetStringTables()[2]);
}

TEST(GenericProtocolDescription, StartStopByteEditingCheck)
{
    juce::String error;
    // Prefixes in either case and bare digits are accepted in the same text, while a single token
    // that isn't hex makes the whole text fail.
    EXPECT_TRUE(XGenericProtocolDescription::XvalidateStartStopByteValue("0x0D 0X0a ff", error));
    EXPECT_FALSE(XGenericProtocolDescription::XvalidateStartStopByteValue("0d zz", error));
    EXPECT_EQ(error, "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"");
    juce::String untouched = "kept";
    EXPECT_FALSE(XGenericProtocolDescription::XvalidateStartStopByteValue("", untouched));

}

// The same text goes through both setters; the expected start and stop bytes differ only where the
// text holds a lower-case "0x" between two bytes.
struct ByteSetupCase
{
    const char* name;
    const char* text;
    std::vector<int> start;
    std::vector<int> stop;
};

class StartStopByteSetup : public testing::TestWithParam<ByteSetupCase>
{
};

TEST_P(StartStopByteSetup, CutsTheTextAtEveryBlank)
{
    // Each token between blanks is one byte, an empty one 0; the start bytes first turn every
    // "0x" into a blank, and the blank of an opening "0x" makes no token.
    const auto& c = GetParam();
    XGenericProtocolDescription description;
    description.XsetupStartByteValue(c.text);
    description.XsetupStopByteValue(c.text);
    EXPECT_EQ(bytesOf(description.XgetStartBytes(), static_cast<size_t>(description.XgetStartBytesCount())), c.start);
    EXPECT_EQ(bytesOf(description.XgetStopBytes(), static_cast<size_t>(description.XgetStopBytesCount())), c.stop);
}

// For "0x0D0x0A" the start setter sees " 0D 0A" and gives two bytes, but the stop setter sees one
// token and keeps its low eight bits, 0x0A. In "0d 0a " the empty token after the last blank
// becomes a 0. A blank that was in the text from the beginning, as in " 0d", does give a 0 in
// front.
INSTANTIATE_TEST_SUITE_P(
    Texts, StartStopByteSetup,
    testing::Values(ByteSetupCase { "prefixedTwice", "0x0D0x0A", { 0x0D, 0x0A }, { 0x0A } },
                    ByteSetupCase { "upperCasePrefix", "0X0d", { 0x0D }, { 0x0D } },
                    ByteSetupCase { "trailingBlank", "0d 0a ", { 0x0D, 0x0A, 0 }, { 0x0D, 0x0A, 0 } },
                    ByteSetupCase { "leadingBlank", " 0d", { 0, 0x0D }, { 0, 0x0D } },
                    ByteSetupCase { "lowEightBits", "1ff", { 0xFF }, { 0xFF } },
                    ByteSetupCase { "empty", "", {}, {} }),
    [](const testing::TestParamInfo<ByteSetupCase>& info) { return std::string(info.param.name); });
} // namespace

// The defaults of key and device attributes are numbers read the way JUCE's readers take them:
// an int for the types up to 32 bits (so beyond an int its low 32 bits, after the reader held
// a number beyond 64 bits at the end it passed), 64 bits for the 64-bit types, with a number
// beyond them at the end it passed. An unsigned 64-bit default above the signed range reads
// whole: that is the value written for it, which the signed reader would give as its end.
TEST(GenericProtocolDefaults, NumbersReadAsJuceReadsThemAndUnsigned64BitsWhole)
{
    // The type is the number written as PARAM_ID_D_TYPE, and value is the number expected back, in
    // decimal. For type 11 it is 1 or 0: the default "2" reads as false, so not every nonzero
    // number counts as true.
    struct Case
    {
        int type;
        const char* text;
        std::string value;
    };
    // 300 as type 2 keeps its low eight bits: 300 - 256 = 44. For type 8, 99999999999 - 23 *
    // 4294967296 = 1215752191. A number beyond 64 bits first stops at the signed end: the upper
    // one has 32 low bits set, giving -1 as an int and 255 as a byte, and the lower one has none,
    // giving 0. " +1x" shows that a leading blank, a plus sign and trailing characters are
    // accepted.
    const Case cases[] = {
        { 2, "18446744073709551621", "255" },
        { 2, "300", "44" },
        { 4, "4000000000", "4000000000" },
        { 5, "18446744073709551615", "18446744073709551615" },
        { 5, "18446744073709551616", "9223372036854775807" },
        { 5, "-1", "18446744073709551615" },
        { 6, "-5", "-5" },
        { 8, "99999999999", "1215752191" },
        { 8, "99999999999999999999", "-1" },
        { 8, "-99999999999999999999", "0" },
        { 9, "9223372036854775808", "9223372036854775807" },
        { 9, "-9223372036854775809", "-9223372036854775808" },
        { 9, "-5000000000", "-5000000000" },
        { 11, "4294967297", "1" },
        { 11, "2", "0" },
        { 11, " +1x", "1" },
    };
    std::string xml = "<DEFINITION REMOTE_PORT=\"4001\">";
    // Each case is written twice, as a key attribute and as a device attribute, with its index as
    // the ID, so that attribute i can be checked against case i in both lists.
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const char* tag : { "KEY_PARAM_ID", "DEVICE_PARAM_ID" })
            xml += std::string("<") + tag + " ID=\"" + std::to_string(i) + "\" PARAM_ID_D_TYPE=\""
                   + std::to_string(cases[i].type) + "\" NAME=\"n\" DEFAULT=\"" + cases[i].text + "\"/>";
    xml += "</DEFINITION>";
    const auto definition = element(xml);
    XGenericProtocolDescription protocol;
    protocol.XloadXML(definition.get());
    XDSPGenericParameterID key;
    protocol.XinitializeParameterIDData(&key);
    // The loop below relies on attribute i being case i; a dropped attribute would shift the
    // others, so the counts are asserted first.
    ASSERT_EQ(key.XgetNumberOfKeyAttributes(), std::size(cases));
    ASSERT_EQ(key.XgetNumberOfDeviceAttributers(), std::size(cases));

    // Reads an attribute through the overload that fits its type. The switch hands over a zero of
    // the right C++ type, and the generic lambda passes it by reference to XreadKeyAttr or
    // XreadDeviceAttr, so the type of that value picks the overload. A read that fails gives "?",
    // which no expected value equals.
    const auto read = [](int type, auto&& attribute) -> std::string {
        const auto as = [&](auto value) {
            if (! attribute(value))
                return std::string("?");
            if constexpr (std::is_same_v<decltype(value), bool>)
                return std::string(value ? "1" : "0");
            else
                return std::to_string(value);
        };
        // A type added to the cases needs its own line here, with the C++ type its attribute is
        // stored as; otherwise it falls to "?" and the comparison fails.
        switch (type)
        {
            case 2: return as((unsigned char) 0);
            case 4: return as(0u);
            case 5: return as(0ull);
            case 6: return as((signed char) 0);
            case 8: return as(0);
            case 9: return as(0ll);
            case 11: return as(false);
            default: return "?";
        }
    };
    for (unsigned int i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(read(c.type, [&](auto& value) { return key.XreadKeyAttr(i, value); }), c.value)
            << "key, type " << c.type << ", " << c.text;
        EXPECT_EQ(read(c.type, [&](auto& value) { return key.XreadDeviceAttr(i, value); }), c.value)
            << "device, type " << c.type << ", " << c.text;
    }
}
