// A described protocol: the custom protocol file "/root/data/CustomGenericProtocolConf.xml" as
// the control engine loads it into its protocol library, then bytes received from a device cut
// into messages and decoded with each protocol of the file. The input is the file, the line
// C_separator, then the received bytes.
//
// Properties:
//  - reading never leaves the document's or the received bytes, whatever they are, and never
//    hangs;
//  - every protocol the library lists is found by its ID;
//  - what loads exports, and the export loads to a protocol of the same framing (its kind and
//    the bytes its kind cuts by; the lengths of the kinds that receive nothing are not
//    exported) that exports the same elements (maps and the processing list in any order) and
//    cuts the received bytes as the protocol first loaded does, decoding them with the
//    incoming messages (the export lists those, whatever list was loaded);
//  - a frame cut from the held bytes lies within them, and every cut takes bytes away.
#include "FuzzSupport.h"

#include "definitions/XGenericProtocolDefinitionLibrary.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericFraming.h"
#include "generic/XGenericMessage.h"
#include "parameter/XDSPGenericParameterID.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string C_separator = "\n--received--\n";

/** An element with its attributes sorted, the processing list as a sorted set of IDs, and its
    children sorted by their own form: the exports of the same protocol compare equal whatever
    order its maps were written in. A processing proxy's ID is left out: the reader numbers a
    proxy by its place among the message's children, whatever the attribute says, and nothing
    reads that number; the writer puts the fields first, so a proxy read from between fields
    (or after other elements) is numbered anew by the next read. */
std::string canonical(const juce::XmlElement& element)
{
    std::vector<std::string> attributes;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (element.hasTagName("PROCESS_PROXY") && element.getAttributeName(i) == "ID")
            continue;
        std::string value = element.getAttributeValue(i).toStdString();
        if (element.getAttributeName(i) == "PROCESS_MESSAGE_ID_LIST")
        {
            juce::StringArray tokens;
            tokens.addTokens(element.getAttributeValue(i), false);
            std::set<std::string> ids;
            for (const auto& token : tokens)
                ids.insert(token.toStdString());
            value.clear();
            for (const auto& id : ids)
                value += id + " ";
        }
        attributes.push_back(element.getAttributeName(i).toStdString() + "=" + value);
    }
    std::sort(attributes.begin(), attributes.end());
    std::vector<std::string> children;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            children.push_back(canonical(*child));
    std::sort(children.begin(), children.end());
    std::string text = "<" + element.getTagName().toStdString();
    for (const auto& attribute : attributes)
        text += " " + attribute;
    text += ">";
    for (const auto& child : children)
        text += child;
    return text + "</" + element.getTagName().toStdString() + ">";
}

/** One protocol of the library exported as a file of its own; its canonical form. */
std::string exported(const XGenericProtocolDefinitionLibrary& library, unsigned int id, const std::string& path, std::string& bytes)
{
    const juce::File file(path);
    file.deleteFile();
    {
        juce::FileOutputStream stream(file);
        DRAVIK_FUZZ_CHECK(library.XexportGenericProtocolXMLHeader(&stream) && library.XexportGenericProtocolXML(&stream, id)
                              && library.XexportGenericProtocolXMLFooter(&stream),
                          "a loaded protocol exports");
    }
    bytes = dravik::fuzz::readFile(path);
    juce::String error;
    const auto root = XXMLUtility::XparseXMLFile(file, 1 << 24, error);
    DRAVIK_FUZZ_CHECK(root != nullptr, "an exported protocol parses: " + error.toStdString() + "\n" + bytes);
    return canonical(*root);
}

/** The incoming messages (IN_OUT 1) of a protocol. */
juce::Array<XGenericMessageDescription*> incoming(const XGenericProtocolDescription& protocol)
{
    juce::Array<XGenericMessageDescription*> messages;
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(protocol.XgetMessages()); it.next();)
        if (it.getValue()->XgetDirection() == 1)
            messages.add(it.getValue());
    return messages;
}

/** The frames cut from the received bytes, each with every one of the given messages that
    decodes it (its ID, value and key attributes). */
std::vector<std::string> received(const XGenericProtocolDescription& protocol,
                                  const juce::Array<XGenericMessageDescription*>& processing, const std::string& bytes)
{
    std::vector<std::string> lines;
    const XGenericFraming framing(&protocol);
    std::vector<unsigned char> held;
    size_t next = 0;
    // Fed in reads of up to 100 bytes into the receivers' buffer, as a connection reads them.
    while (next < bytes.size() || ! held.empty())
    {
        const size_t room = static_cast<size_t>(C_genericReceiveBufferSize) - held.size();
        const size_t take = std::min({ room, bytes.size() - next, size_t(100) });
        held.insert(held.end(), bytes.begin() + static_cast<long>(next), bytes.begin() + static_cast<long>(next + take));
        next += take;
        const XGenericFrameCut cut = framing.XfindNext(held.data(), static_cast<int>(held.size()));
        DRAVIK_FUZZ_CHECK(cut.consumed >= 0 && static_cast<size_t>(cut.consumed) <= held.size(), "a cut consumes held bytes only");
        if (cut.kind != XGenericFrameCut::XMessage)
        {
            held.erase(held.begin(), held.begin() + cut.consumed);
            // A full buffer without a message, or the end of the bytes, drops what is held.
            if (cut.kind == XGenericFrameCut::XNoMessages || held.size() == static_cast<size_t>(C_genericReceiveBufferSize)
                || next == bytes.size())
            {
                lines.push_back(cut.kind == XGenericFrameCut::XNoMessages ? "none" : "dropped");
                held.clear();
            }
            continue;
        }
        DRAVIK_FUZZ_CHECK(cut.start >= 0 && cut.length > 0 && static_cast<size_t>(cut.start + cut.length) <= held.size()
                              && cut.consumed > 0,
                          "a message lies within the held bytes and is taken away");
        const unsigned char* frame = held.data() + cut.start;
        // Every given message that decodes the frame, in the order of their IDs.
        std::set<int> seen;
        std::vector<std::pair<int, std::string>> matches;
        for (auto* description : processing)
        {
            if (! seen.insert(description->XgetMessageID()).second)
                continue;
            XGenericMessage message(description);
            unsigned int length = 0;
            message.XgenerateMessageBuffer(length);
            if (! message.XinterpretMessageBuffer(frame, static_cast<unsigned int>(cut.length)))
                continue;
            std::string match = " msg " + std::to_string(description->XgetMessageID());
            for (int i = 0; i < description->XgetNumOfProxyParams(); ++i)
            {
                XDSPGenericParameterID key;
                protocol.XinitializeParameterIDData(&key);
                juce::var value;
                if (message.XreadMessageProxyParam(description->XgetProxyParamDesc(i), &key, value))
                    match += " " + value.toString().toStdString() + "@" + std::to_string(key.XgetNumberOfKeyAttributes());
            }
            matches.emplace_back(description->XgetMessageID(), match);
        }
        std::sort(matches.begin(), matches.end());
        std::string line = "frame " + std::to_string(cut.length) + ":";
        for (const auto& match : matches)
            line += match.second;
        lines.push_back(line);
        held.erase(held.begin(), held.begin() + cut.consumed);
    }
    return lines;
}

/** The framing kind and the bytes the receivers cut by for it: start and stop bytes for kind
    1, stop bytes for kind 2 (the other kinds deliver nothing, whatever they hold). */
std::string framingOf(const XGenericProtocolDescription& protocol)
{
    const auto hex = [](const unsigned char* bytes, int count) {
        return XUtility::XformatHexStringData(bytes, static_cast<unsigned int>(count)).toStdString();
    };
    std::string text = "kind " + std::to_string(protocol.XgetFrameType());
    switch (protocol.XgetFrameType())
    {
        case X_START_STOP_BYTE:
            text += " start " + hex(protocol.XgetStartBytes(), protocol.XgetStartBytesCount());
            [[fallthrough]];
        case X_STOP_BYTE_ONLY:
            text += " stop " + hex(protocol.XgetStopBytes(), protocol.XgetStopBytesCount());
            break;
        default:
            break;
    }
    return text;
}

/** Every message of the protocol built from its default key and a value, as the service
    sends them. */
void sendAll(const XGenericProtocolDescription& protocol)
{
    XDSPGenericParameterID key;
    protocol.XinitializeParameterIDData(&key);
    for (juce::HashMap<int, XGenericMessageDescription*>::Iterator it(protocol.XgetMessages()); it.next();)
    {
        XGenericMessage message(it.getValue());
        int sequence = 0;
        if (! message.XloadMessageParamID(&key, nullptr, juce::var(7), juce::var(4321), sequence))
            continue;
        unsigned int length = 0;
        const unsigned char* bytes = message.XgenerateMessageBuffer(length);
        DRAVIK_FUZZ_CHECK(length <= XGenericMessage::C_bufferSize && (bytes != nullptr || length == 0),
                          "a message is built within its buffer");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > 64 * 1024)
        return 0;
    dravik::fuzz::Input input(data, size);
    const std::string document = input.until(C_separator);
    const std::string bytes = input.rest();

    const std::string working = dravik::fuzz::workingFolder();
    dravik::fuzz::writeFile(working + "/data/CustomGenericProtocolConf.xml", document);
    XGenericProtocolDefinitionLibrary library;
    library.XreloadLibraryConfigFile("/root/data/CustomGenericProtocolConf.xml");

    for (const int id : library.XgetDefinitionIDList())
    {
        bool found = false;
        library.XreadGenericProtocol(static_cast<unsigned int>(id), [&](const XGenericProtocolDefinition& protocol) {
            found = static_cast<int>(protocol.XgetDefinitionID()) == id;
            sendAll(protocol.XgetProtocolDescription());
        });
        DRAVIK_FUZZ_CHECK(found, "a listed protocol is found by its ID");

        std::string once;
        const std::string first = exported(library, static_cast<unsigned int>(id), working + "/data/once.xml", once);
        XGenericProtocolDefinitionLibrary again;
        again.XreloadLibraryConfigFile("/root/data/once.xml");
        DRAVIK_FUZZ_CHECK(again.XgetDefinitionIDList() == juce::Array<int>({ id }), "an exported protocol loads: " + once);
        std::string twice;
        DRAVIK_FUZZ_CHECK(exported(again, static_cast<unsigned int>(id), working + "/data/twice.xml", twice) == first,
                          "an exported protocol exports again to the same elements:\n" + once + "\n" + twice);

        std::vector<std::string> before, after;
        std::string framingBefore, framingAfter;
        library.XreadGenericProtocol(static_cast<unsigned int>(id), [&](const XGenericProtocolDefinition& protocol) {
            before = received(protocol.XgetProtocolDescription(), incoming(protocol.XgetProtocolDescription()), bytes);
            framingBefore = framingOf(protocol.XgetProtocolDescription());
        });
        again.XreadGenericProtocol(static_cast<unsigned int>(id), [&](const XGenericProtocolDefinition& protocol) {
            after = received(protocol.XgetProtocolDescription(), protocol.XgetProtocolDescription().XgetProcessingMessages(), bytes);
            framingAfter = framingOf(protocol.XgetProtocolDescription());
        });
        DRAVIK_FUZZ_CHECK(framingAfter == framingBefore,
                          "the exported protocol frames as the loaded one: " + framingBefore + " / " + framingAfter + "\n" + once);
        std::string shown;
        for (const auto& line : before)
            shown += line + "\n";
        shown += "--\n";
        for (const auto& line : after)
            shown += line + "\n";
        DRAVIK_FUZZ_CHECK(before == after, "the exported protocol receives as the loaded one:\n" + once + "\n" + shown);
    }
    return 0;
}
