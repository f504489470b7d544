// How the generic service decodes incoming frames, without sockets: the target lookup, the
// first matching message of the incoming list, and the token form of the older processor
// series; and the fixed key values of a proxy field.
#include "CapturedLog.h"
#include "GenericTestSupport.h"

#include "generic/XGenericDSPService.h"
#include "generic/XGenericFieldDescription.h"
#include "generic/XGenericProtocolDescription.h"
#include "generic/XGenericProxyParamDescription.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using dravik::test::generic::bytesOf;
using dravik::test::generic::element;

// One notification copied into plain values. The copy is needed because the key object is reset
// for every frame, so a pointer kept to it would not show what this notification carried.
struct Update
{
    // Key attribute 0, whether it was read as a block or as one byte; empty when neither read
    // succeeded.
    std::vector<int> key0;
    std::vector<int> small; // key attributes 1 to 4 when they are bytes
    juce::String value;
    bool create;
};

// Listener that records each accepted notification in order of arrival. It takes no lock, so
// frames must be handed in on the thread that reads the updates.
class Recorder : public XGenericDSPServiceListener
{
public:
    /** Updates still to be refused by throwing. */
    int throwing = 0;

    // Reads attribute 0 as a block first and as a single byte if that fails. Both end up in the
    // same vector, so a test compares a four-byte address and a one-byte key the same way.
    void XDSPGenericDataUpdated(XDSPGenericParameterID* key, const juce::var& value, bool create) override
    {
        // Counts down before throwing and records nothing, so with throwing = 1 the first
        // notification is lost and the second is kept.
        if (throwing > 0)
        {
            --throwing;
            throw std::runtime_error("listener failed");
        }
        // The value is kept as text, which is why the tests compare with "42" rather than 42.
        Update update { {}, {}, value.toString(), create };
        const unsigned char* bytes = nullptr;
        unsigned int length = 0;
        unsigned char first = 0;
        if (key->XreadKeyAttr(0, &bytes, length))
            update.key0 = bytesOf(bytes, length);
        else if (key->XreadKeyAttr(0, first))
            update.key0 = { first };
        // Starts at 1 because attribute 0 went to key0. With a one-attribute key the loop does not
        // run and small stays empty.
        for (unsigned int i = 1; i < key->XgetNumberOfKeyAttributes(); ++i)
        {
            unsigned char b = 0;
            // An attribute that cannot be read as a byte is skipped without a placeholder, so
            // positions in small match attributes 1 to 4 only when all of them are bytes.
            if (key->XreadKeyAttr(i, b))
                update.small.push_back(b);
        }
        updates.push_back(update);
    }
    std::vector<Update> updates;
};

// Fixture with one service, one protocol and one recorder. The service is given the address of the
// description, which is therefore a member declared before it: members are destroyed in reverse
// order, so the description goes after the service.
class ServiceFrames : public testing::Test
{
protected:
    // Call this before receive. The parsed XML lives only until this method returns, while the
    // description stays for the whole test. A failed assertion in here leaves only this helper,
    // not the test that called it.
    void registerProtocol(const std::string& xml)
    {
        auto parsed = element(xml);
        description.XloadXML(parsed.get());
        service.XaddDSPServiceListener(&recorder);
        service.XstartService();
        juce::String error;
        // No clients and no start-up messages: nothing goes to the network.
        ASSERT_TRUE(service.XregisterGenericProtocolProcessing("127.0.0.1", &description, nullptr, error)) << error;
    }

    // Runs before the members are destroyed, so the service is stopped while its listener and
    // description still exist.
    void TearDown() override { service.XstopService(); }

    // Passes the bytes straight to the handler on the calling thread, so a test can check the
    // recorder right after the call. The default port is the REMOTE_PORT of the fixture's
    // protocols; another port stands for a device that was not registered.
    void receive(const std::vector<int>& frame, int port = 4001)
    {
        std::vector<uint8_t> bytes(frame.begin(), frame.end());
        service.XgenericMessageHandler(ControlTransport_TCP, "127.0.0.1", port, bytes.data(),
                                       static_cast<uint32_t>(bytes.size()));
    }

    XGenericProtocolDescription description;
    XGenericDSPService service;
    Recorder recorder;
};

TEST_F(ServiceFrames, FirstMatchingMessageDecodesAndUnknownTargetsAreDropped)
{
    registerProtocol("<DEFINITION REMOTE_PORT=\"4001\" TRANSPORT=\"0\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"1 2 3\">"
                     "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"k\" DEFAULT=\"0\"/>"
                     "<MSG ID=\"1\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"X\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
                     "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><PROCESS_PROXY ID=\"0\" VALUE_FIELD=\"1\"/></MSG>"
                     "<MSG ID=\"2\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"Y\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
                     "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                     "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                     "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\" CREATE_PROXY_IF_NEEDED=\"TRUE\"/></MSG>"
                     "<MSG ID=\"3\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"Y\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
                     "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><PROCESS_PROXY ID=\"0\" VALUE_FIELD=\"1\"/></MSG>"
                     "</DEFINITION>");
    // Message 1 wants 'X' and does not match. Message 2 does: 7 becomes the key and 42 the value.
    // Message 3 would have given the default key 0 and the value 7, so the checks below tell the
    // two apart.
    receive({ 'Y', 7, 42, 0x0D });
    ASSERT_EQ(recorder.updates.size(), 1u); // the third message would match too; it is not tried
    EXPECT_EQ(recorder.updates[0].key0, std::vector<int>({ 7 }));
    EXPECT_EQ(recorder.updates[0].value, "42");
    // Message 2 sets CREATE_PROXY_IF_NEEDED, and the listener gets it as the create flag.
    EXPECT_TRUE(recorder.updates[0].create);

    // A known frame from an unregistered port, then an unknown tag from the registered one.
    // Neither may add an update.
    receive({ 'Y', 7, 42, 0x0D }, 4002);
    receive({ 'Z', 7, 42, 0x0D });
    EXPECT_EQ(recorder.updates.size(), 1u);

    // The key is reset from the description for every frame: no attribute of the last frame
    // leaks into the next.
    receive({ 'X', 9, 0x0D });
    ASSERT_EQ(recorder.updates.size(), 2u);
    // Message 1 has no key field, so the key shows its DEFAULT of 0 and not the 7 of the earlier
    // frame.
    EXPECT_EQ(recorder.updates[1].key0, std::vector<int>({ 0 }));
    EXPECT_EQ(recorder.updates[1].value, "9");
}

TEST_F(ServiceFrames, AListenerThatThrowsIsLoggedAndTheNextFrameDecodes)
{
    registerProtocol("<DEFINITION REMOTE_PORT=\"4001\" TRANSPORT=\"0\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"1\">"
                     "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"k\" DEFAULT=\"0\"/>"
                     "<MSG ID=\"1\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"X\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
                     "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><PROCESS_PROXY ID=\"0\" VALUE_FIELD=\"1\"/></MSG>"
                     "</DEFINITION>");
    recorder.throwing = 1;
    // The exception has to be caught inside the handler; if it came out of this call, the test
    // would fail here.
    const auto lines = dravik::test::capturedLog([&] { receive({ 'X', 1, 0x0D }); });
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>(
                         { dravik::test::errorLine("XGenericDSPService->XgenericMessageHandler: Exception detected! Skipping message...") }));
    EXPECT_TRUE(recorder.updates.empty());

    // The frame's list was given back: the next frame of the device is decoded.
    receive({ 'X', 2, 0x0D });
    // One update with the value 2: the refused value 1 is not delivered again later.
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_EQ(recorder.updates[0].value, "2");
}

TEST(ServiceTargets, TwoEndpointsWhoseTextsHashAlikeAreTwoTargets)
{
    // "127.0.0.1:100" and "127.0.0.1:65330" have the same 32-bit text hash: two devices behind
    // one address on these ports are still two targets, each decoded by its own protocol.
    const juce::String first = XGenericDSPService::XmakeTargetKey("127.0.0.1", 100);
    const juce::String second = XGenericDSPService::XmakeTargetKey("127.0.0.1", 65330);
    // A precondition of the case: if the two texts stopped sharing a hash, the rest would pass
    // without testing the collision, so the test stops here.
    ASSERT_EQ(first.hashCode(), second.hashCode());

    // The two protocols differ only in port and tag letter, so the tag a port accepts shows which
    // protocol decoded its frame.
    const auto protocolOn = [](int port, char tag) {
        return "<DEFINITION REMOTE_PORT=\"" + std::to_string(port)
               + "\" TRANSPORT=\"0\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"1\">"
                 "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"k\" DEFAULT=\"0\"/>"
                 "<MSG ID=\"1\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\""
               + std::string(1, tag)
               + "\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
                 "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><PROCESS_PROXY ID=\"0\" VALUE_FIELD=\"1\"/></MSG>"
                 "</DEFINITION>";
    };
    // Declared before the service, so both descriptions are destroyed after it.
    XGenericProtocolDescription a, b;
    a.XloadXML(element(protocolOn(100, 'A')).get());
    b.XloadXML(element(protocolOn(65330, 'B')).get());

    XGenericDSPService service;
    Recorder recorder;
    service.XaddDSPServiceListener(&recorder);
    service.XstartService();
    juce::String error;
    // No clients and no start-up messages: nothing goes to the network.
    ASSERT_TRUE(service.XregisterGenericProtocolProcessing("127.0.0.1", &a, nullptr, error)) << error;
    ASSERT_TRUE(service.XregisterGenericProtocolProcessing("127.0.0.1", &b, nullptr, error)) << error;

    const auto receive = [&](int port, std::vector<uint8_t> bytes) {
        service.XgenericMessageHandler(ControlTransport_TCP, "127.0.0.1", port, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    // Each port gets its own tag and the other's. Only 1 and 3 may arrive; a 2 or a 4 would mean
    // that a port was decoded by the other device's protocol.
    receive(100, { 'A', 1, 0x0D });
    receive(100, { 'B', 2, 0x0D });
    receive(65330, { 'B', 3, 0x0D });
    receive(65330, { 'A', 4, 0x0D });
    ASSERT_EQ(recorder.updates.size(), 2u);
    EXPECT_EQ(recorder.updates[0].value, "1");
    EXPECT_EQ(recorder.updates[1].value, "3");

    // Each goes on its own.
    EXPECT_TRUE(service.XunregisterGenericProtocolProcessing("127.0.0.1", &a));
    // With the first device unregistered, the second must still be found, although both keys have
    // the same hash.
    receive(65330, { 'B', 5, 0x0D });
    ASSERT_EQ(recorder.updates.size(), 3u);
    EXPECT_EQ(recorder.updates[2].value, "5");
    service.XstopService();
}

TEST_F(ServiceFrames, TokenFormOfTheOlderProcessorSeries)
{
    // This protocol has no messages and no message list: QV_SPECIAL_HANDLE alone selects the
    // decoding. Attribute 0 is a four-byte block, and the other four are single bytes.
    registerProtocol("<DEFINITION REMOTE_PORT=\"4001\" TRANSPORT=\"0\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" QV_SPECIAL_HANDLE=\"TRUE\">"
                     "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"1\" NAME=\"address\" DEFAULT=\"00 00 00 00\"/>"
                     "<KEY_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"2\" NAME=\"a\" DEFAULT=\"0\"/>"
                     "<KEY_PARAM_ID ID=\"2\" PARAM_ID_D_TYPE=\"2\" NAME=\"b\" DEFAULT=\"0\"/>"
                     "<KEY_PARAM_ID ID=\"3\" PARAM_ID_D_TYPE=\"2\" NAME=\"c\" DEFAULT=\"0\"/>"
                     "<KEY_PARAM_ID ID=\"4\" PARAM_ID_D_TYPE=\"2\" NAME=\"d\" DEFAULT=\"0\"/>"
                     "</DEFINITION>");
    // The expected results equal the data bytes less 0x20: 0x21 to 0x24 give the small keys 1 to
    // 4, 0x2A gives 10, and 0x21 0x20 0x25 give the digits 1, 0 and 5. The last group, 0x10 0x30
    // 0x1F, has the same shape as the one that gave 10, but it follows the end code 0x02 and must
    // give nothing.
    receive({ 0x01, 0x00, 0x00, 0x03, 0xA1, 0xA2, 0xA3, 0xA4, 0x0B, 0x21, 0x0C, 0x22, 0x09, 0x23, 0x0A, 0x24, 0x08, 0x7F,
              0x10, 0x2A, 0x1F, 0x12, 0x21, 0x20, 0x25, 0x1F, 0x02, 0x10, 0x30, 0x1F });
    ASSERT_EQ(recorder.updates.size(), 2u); // nothing after the end code
    EXPECT_EQ(recorder.updates[0].key0, std::vector<int>({ 0xA1, 0xA2, 0xA3, 0xA4 }));
    EXPECT_EQ(recorder.updates[0].small, std::vector<int>({ 1, 2, 3, 4 }));
    EXPECT_EQ(recorder.updates[0].value, "10");
    // Three digits in base 96, highest first: 9216 + 0 + 5 = 9221.
    EXPECT_EQ(recorder.updates[1].value, juce::String(1 * 96 * 96 + 0 * 96 + 5));
    EXPECT_FALSE(recorder.updates[1].create);

    // Not the token form, or cut short inside a code: no notification, no read past the data.
    receive({ 0x02, 0x00, 0x00, 0x10, 0x2A, 0x1F });
    // Opens like the accepted frame, but only two bytes follow the code 0x07. The buffer is
    // exactly as long as the frame, so reading on would leave it.
    receive({ 0x01, 0x00, 0x00, 0x07, 0x01, 0x02 });
    EXPECT_EQ(recorder.updates.size(), 2u);
}

TEST(GenericProxyField, ShortTextIsZeroFilledToItsWidth)
{
    auto xml = element("<FIELD ID=\"0\" IS_PROXY=\"TRUE\" FIELD_D_TYPE=\"30\" WIDTH=\"6\"><FIELD_PROXY>"
                       "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"1\" FIELD_D_TYPE=\"30\" VALUE_WIDTH=\"6\" HARDCODED_VALUE=\"ab\"/>"
                       "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"2\" FIELD_D_TYPE=\"0\" HARDCODED_VALUE=\"0a ff\"/>"
                       "</FIELD_PROXY></FIELD>");
    XGenericFieldDescription field;
    field.XloadXML(xml.get());
    const auto* proxy = field.XgetProxyFieldDescription();
    ASSERT_NE(proxy, nullptr);
    const auto& values = proxy->XgetHardCodedValues();
    // Stops the test before the indexing below when an entry is absent.
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].width, 6u);
    // Two characters and four zero bytes make up the VALUE_WIDTH of 6.
    EXPECT_EQ(bytesOf(values[0].bytes), std::vector<int>({ 'a', 'b', 0, 0, 0, 0 }));
    // The hex entry states no VALUE_WIDTH and keeps the two bytes its text spells out.
    EXPECT_EQ(bytesOf(values[1].bytes), std::vector<int>({ 0x0A, 0xFF }));
}

// Adds nothing to its base. It exists for its name: GoogleTest does not let one suite mix TEST and
// TEST_F, and GenericProxyField already uses TEST.
class GenericProxyFieldLog : public dravik::test::LogCaptureTest
{
};

TEST_F(GenericProxyFieldLog, ATextWiderThanTheValueAreaIsDroppedWithALine)
{
    // A message's values fit its 1024-byte value area: a wider fixed text could never be sent
    // and would only make the program hold as many bytes as the file asks for.
    auto xml = element("<FIELD ID=\"0\" IS_PROXY=\"TRUE\" FIELD_D_TYPE=\"30\" WIDTH=\"6\"><FIELD_PROXY>"
                       "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"1\" FIELD_D_TYPE=\"30\" VALUE_WIDTH=\"1024\" HARDCODED_VALUE=\"ab\"/>"
                       "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"2\" FIELD_D_TYPE=\"31\" VALUE_WIDTH=\"1025\" HARDCODED_VALUE=\"cd\"/>"
                       "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"3\" FIELD_D_TYPE=\"32\" VALUE_WIDTH=\"2147483647\" HARDCODED_VALUE=\"ef\"/>"
                       "</FIELD_PROXY></FIELD>");
    XGenericFieldDescription field;
    const auto lines = dravik::test::capturedLog([&] { field.XloadXML(xml.get()); });
    // One line for each dropped entry, in file order and ending in the refused width. The entry of
    // exactly 1024 logs nothing, so the limit itself is still allowed.
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>(
                         { dravik::test::errorLine("XGenericProxyFieldDescription::XloadXML: VALUE_WIDTH too large, entry dropped:1025"),
                           dravik::test::errorLine("XGenericProxyFieldDescription::XloadXML: VALUE_WIDTH too large, entry dropped:2147483647") }));
    const auto* proxy = field.XgetProxyFieldDescription();
    ASSERT_NE(proxy, nullptr);
    const auto& values = proxy->XgetHardCodedValues();
    // Dropped entries leave no empty place in the list, and a refused entry does not discard the
    // accepted one before it.
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].paramKeyNumber, 1);
    EXPECT_EQ(values[0].width, 1024u);
    EXPECT_EQ(values[0].bytes.getSize(), 1024u);
}
} // namespace
