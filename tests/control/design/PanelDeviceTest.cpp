// The control device and the wall controller: their XML attributes and when each is written,
// the password rules of the wall controller, the Lua driver and DSP device lists their pages
// give, and the push that turns the device file into a panel configuration for a controller
// proxy that records what it is asked (the uploaded document is the file the device writes;
// a device file that cannot be written whole stops the push with its text, a protocol the
// library lacks or a protocol file that cannot be written does not; the push writes the device
// file with the device's save, which clears the modified state).
#include "LargeDocumentSupport.h"
#include "PanelDeviceTestSupport.h"

#include "../../core/ChildProcess.h"
#include "../registry/RegistryTestSupport.h"

#include "design/XDravikDSPDevice.h"
#include "design/XDravikControlDevice.h"
#include "design/XTevrinDevice.h"
#include "foundation/XMessageThreadLock.h"
#include "panels/XControlPanelContainer.h"
#include "panels/XPanelObjects.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "foundation/XXMLUtility.h"
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>

#include <sys/resource.h>

using namespace dravik::test;
using testing::HasSubstr;
using testing::Not;

namespace
{
/** A platform DSP device holding the hash of a compile the test names. */
class XHashedDSPDevice : public XDravikDSPDevice
{
public:
    using XDravikDSPDevice::XDravikDSPDevice;
    // Answers with the field instead of a compile's result, so a test can give a device a hash
    // without compiling anything. Left unset it stays empty, which stands for a device that was
    // not compiled.
    juce::String XgetCompiledDSPNetlistHash() const override { return hash; }
    juce::String hash;
};

// The tests derive further IDs from these by small offsets: C_panelID plus 1, 2 or 10 and
// C_firstDSP plus 5 or 6. The two ranges must stay apart, as the registry finds devices by ID: the
// highest panel ID used ends in 020B, while the DSP IDs start at 0301.
constexpr std::uint64_t C_panelID = 0x001DC1000201ULL;
constexpr std::uint64_t C_firstDSP = 0x001DC1000301ULL;
constexpr std::uint64_t C_secondDSP = 0x001DC1000302ULL;

// Saves the device's XML to a file in a temporary folder and reads it back, so the checks see the
// text as it stands on disk, escapes included.
template <class Device>
std::string xmlOf(Device& device)
{
    TempFolder folder;
    const juce::File file = juce::File(folder.path()).getChildFile("device.xml");
    {
        // The inner block ends the stream's life before the file is read. The stream buffers what
        // it is given and flushes it when destroyed, so reading while it is still open could give
        // an empty or partial text.
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(device.XupdateXML(&stream, false, false, false));
    }
    return file.loadFileAsString().toStdString();
}

// Null when the text is not well-formed XML, which is why callers assert on the result before they
// hand it to a load.
std::unique_ptr<juce::XmlElement> elementOf(const std::string& text)
{
    return juce::parseXML(juce::String(text));
}

// Owns the proxies that its tests announce and builds the devices, pages and mapped panels on top
// of them. The usual path is announce for a physical device, device for a design device mapped to
// it, page for its content, then a push, and uploaded to read what the proxy recorded.
class PanelDeviceTest : public RegistryTest
{
protected:
    void TearDown() override
    {
        // The registry goes first because it was given raw pointers to the proxies that this
        // fixture owns. Freeing the proxies before it would leave its entries pointing at dead
        // objects. The base class tears down its own surroundings last.
        XPhysicalDeviceManager::XclearInstance();
        proxies.clear();
        RegistryTest::TearDown();
    }

    /** A controller proxy of the test announced to the registry; its physical device. */
    template <class Proxy>
    XPhysicalDevice* announce(std::uint64_t id, const juce::String& name, XRecordingProxy<Proxy>** recording = nullptr)
    {
        // The proxy gets its identity and its definition before it is announced, so that whatever
        // the registry's handler reads from it is already in place.
        auto* proxy = new XRecordingProxy<Proxy>(dravikIdentity(id, name, "DRAVIK MOSK1"));
        proxy->XsetDeviceDefinitionCache(definitionFor("DRAVIK MOSK1"));
        if (recording != nullptr)
            *recording = proxy;
        // The fixture takes ownership here. The pointer handed out through recording and the one
        // given to the registry are borrowed, and stay valid until TearDown clears the vector.
        proxies.emplace_back(proxy);
        {
            // The handler runs under the message-thread lock, and the block lets go of the lock
            // before the lookup below.
            const XMessageThreadLock lock(nullptr);
            XPhysicalDeviceManager::XgetInstance()->XproxyAddedHandler(proxy);
        }
        // The IDs of these tests fit in 48 bits, so the cast to a signed type leaves their value
        // as it is. The result is the registry's device for the ID just announced.
        return XPhysicalDeviceManager::XgetInstance()->XgetDevice(static_cast<long long>(id));
    }

    // A device of the given kind, initialised in a second step after construction and then named.
    // A null physical device gives an unmapped one, which is enough for the XML tests. The default
    // name matters, as the expected push messages end in "Device:Lobby".
    template <class Device>
    std::unique_ptr<Device> device(XPhysicalDevice* physical, const juce::String& name = "Lobby")
    {
        auto made = std::make_unique<Device>(physical);
        made->XobjectInitialize();
        made->XsetName(name);
        return made;
    }

    // The page is handed to the device as a child and is not deleted here. The pointer returned is
    // for setting the drivers, DSP devices or protocols the page claims to use, and should not be
    // used once the device is gone.
    static XTestPage* page(XBaseContainer& device, const juce::String& name = "Page 1")
    {
        auto* made = new XTestPage();
        made->XsetName(name);
        device.XaddChild(made);
        return made;
    }

    /** The document the last recorded load carried, and its protocol descriptions. */
    template <class Proxy>
    static std::pair<std::string, std::string> uploaded(XRecordingProxy<Proxy>& proxy)
    {
        // Without a recorded command, or with a first argument of another type, both texts are
        // empty. A check on the upload then fails with a readable mismatch instead of a crash.
        if (proxy.commands.empty())
            return {};
        // The recorded argument is a juce::var, which holds a counted reference to the config
        // object. The config can therefore be read here even though the device has dropped its own
        // reference at the end of the push.
        auto* config = dynamic_cast<XPellanorPanelConfig*>(proxy.commands.back().arguments.at(0).getObject());
        if (config == nullptr)
            return {};
        unsigned int size = 0, genericSize = 0;
        const auto* bytes = config->XgetPanelConfigBuffer(&size);
        const auto* generic = config->XgetPanelGenericProtocolBuffer(&genericSize);
        // Both buffers are copied by their stated size and not up to a terminator. A null protocol
        // buffer, meaning that no descriptions were sent, becomes an empty second string.
        return { std::string(reinterpret_cast<const char*>(bytes), size),
                 generic != nullptr ? std::string(reinterpret_cast<const char*>(generic), genericSize) : std::string() };
    }

    /** A wall controller or a control device mapped to a controller of its kind over a recording
        proxy, in a registry emptied first. */
    struct MappedPanel
    {
        // The device is owned by this object, so it goes at the end of a loop turn, before the
        // next mappedPanel call empties the registry that holds its physical device.
        std::unique_ptr<XPanelDeviceBase> device;
        // Exactly one of these two pointers is set by mappedPanel, and which one it is tells the
        // kind of controller. Both are borrowed from the fixture's proxies.
        XRecordingProxy<XLorrinDeviceProxy>* touch = nullptr;
        XRecordingProxy<XTevrinDeviceProxy>* wall = nullptr;

        XPanelDeviceBase* operator->() const { return device.get(); }
        // Const although it changes the proxy, since it writes through the pointer. The tests can
        // so hold their MappedPanel as a constant.
        void accept(bool accepted) const
        {
            if (touch != nullptr)
                touch->accept = accepted;
            if (wall != nullptr)
                wall->accept = accepted;
        }
        // A null touch is taken to mean that wall is set, so this may be called only on an object
        // made by mappedPanel.
        std::size_t commands() const { return touch != nullptr ? touch->commands.size() : wall->commands.size(); }
        std::pair<std::string, std::string> lastUpload() const { return touch != nullptr ? uploaded(*touch) : uploaded(*wall); }
    };
    MappedPanel mappedPanel(bool wall)
    {
        // Loops call this repeatedly with the same C_panelID. Emptying the registry first makes
        // the lookup in announce answer with the device of the new proxy and not with one left
        // from the turn before. The earlier proxies themselves live on in the fixture until
        // TearDown.
        XPhysicalDeviceManager::XclearInstance();
        MappedPanel made;
        if (wall)
            made.device = device<XTevrinDevice>(announce<XTevrinDeviceProxy>(C_panelID, "Wall", &made.wall));
        else
            made.device = device<XDravikControlDevice>(announce<XLorrinDeviceProxy>(C_panelID, "Touch", &made.touch));
        EXPECT_TRUE(made->XisDeviceMappedAndConnected());
        return made;
    }

    // The names of the files directly in the settings folder, without those in subfolders. The
    // push tests use it to look for transfer files left behind.
    juce::StringArray settingsFiles() const
    {
        juce::StringArray names;
        for (const auto& file : juce::File(settings.path()).findChildFiles(juce::File::findFiles, false))
            names.add(file.getFileName());
        return names;
    }

    std::vector<MessageLocked<XDeviceProxy>> proxies;
};
} // namespace

TEST_F(PanelDeviceTest, AControlDeviceWritesEachAttributeOnlyWhenItHoldsOne)
{
    // A fresh device has the screen menu on and nothing else to store, so SCREEN_MENU is the one
    // attribute of this group that its file carries.
    auto fresh = device<XDravikControlDevice>(nullptr);
    const auto plain = xmlOf(*fresh);
    EXPECT_THAT(plain, HasSubstr("<DRAVIK_CONTROL_DEVICE"));
    EXPECT_THAT(plain, HasSubstr(" SCREEN_MENU=\"TRUE\""));
    for (const char* absent : { "PASSWORD=", "ACCESS_TIMEOUT", "INSTALLED_DRIVERS", "DSP_DEVICES", "DSP_HASH_" })
        EXPECT_THAT(plain, Not(HasSubstr(absent))) << absent;

    // Passwords with markup characters travel escaped and read back unchanged.
    juce::var password("a&b<c>d'e\"f"), timeout(30), menu(false);
    ASSERT_TRUE(fresh->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(69), password));
    ASSERT_TRUE(fresh->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(174), password));
    ASSERT_TRUE(fresh->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(175), timeout));
    ASSERT_TRUE(fresh->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(200), menu));
    const auto written = xmlOf(*fresh);
    EXPECT_THAT(written, HasSubstr(" PASSWORD=\"a&amp;b&lt;c&gt;d&apos;e&quot;f\""));
    EXPECT_THAT(written, HasSubstr(" ACCESS_TIMEOUT=\"30\""));
    // Off is written by leaving the attribute out. A reader must therefore turn the menu off when
    // it is absent, although a newly made device starts with it on.
    EXPECT_THAT(written, Not(HasSubstr("SCREEN_MENU")));
    auto element = elementOf(written);
    ASSERT_NE(element, nullptr);
    // The file is loaded into a second device, so the values checked below can have come only from
    // the XML and not from the device that wrote it.
    auto loaded = device<XDravikControlDevice>(nullptr);
    ASSERT_TRUE(loaded->XloadXMLAttribute(element.get()));
    EXPECT_EQ(loaded->XgetConfigPassword(), password.toString());
    EXPECT_EQ(loaded->XgetAccessPassword(), password.toString());
    EXPECT_EQ(loaded->XgetAccessTimeout(), 30);
    EXPECT_FALSE(loaded->XgetDisplayScreenMenu()) << "no SCREEN_MENU reads as off";
}

TEST_F(PanelDeviceTest, TheDriversOfADeviceFileReadAsWhiteSpaceSeparatedTokensAndListOnceEach)
{
    // A token that does not start as a number counts as 0 and larger numbers keep their low 32
    // bits: 4294967298 is 2^32 + 2 and reads as 2, while -1 wraps to 4294967295. With quotes in
    // the text, the token "12 starts with a quote and gives 0, while 7" gives 7 from the digits
    // before its quote.
    const struct
    {
        const char* text;
        std::vector<unsigned int> read; // listed into an empty array
    } cases[] = {
        { "12 7 12", { 12, 7 } },
        { " 5\t\t7\n", { 5, 7 } },
        { "lua 3 -1", { 0, 3, 4294967295u } },
        { "4294967298 8", { 2, 8 } },
        // A double quote is a character of its token: a quoted run is no token of its own.
        { "\"12 7\" 9", { 0, 7, 9 } },
        { "&#9;6&#13;&#10;4&#10;", { 6, 4 } },
        { "", {} },
    };
    for (bool wall : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(wall ? "wall controller" : "control device");
            // The attribute is delimited by single quotes because one of the texts holds double
            // quotes, which would otherwise end the value early.
            auto element = elementOf(std::string(wall ? "<TEVRIN_DEVICE" : "<DRAVIK_CONTROL_DEVICE") + " INSTALLED_DRIVERS='" + c.text
                                     + "'/>");
            ASSERT_NE(element, nullptr) << c.text;
            std::unique_ptr<XPanelDeviceBase> loaded;
            if (wall)
                loaded = device<XTevrinDevice>(nullptr);
            else
                loaded = device<XDravikControlDevice>(nullptr);
            ASSERT_TRUE(loaded->XloadXMLAttribute(element.get())) << c.text;
            // The array starts empty, so what it holds afterwards is the device's own list with
            // repeats removed, in the order of first appearance: "12 7 12" gives 12, 7.
            juce::Array<unsigned int> ids;
            loaded->XgetListOfLocallyInstalledLuaDriverID(ids);
            EXPECT_EQ(std::vector<unsigned int>(ids.begin(), ids.end()), c.read) << c.text;
        }
}

TEST_F(PanelDeviceTest, ThreeHundredThousandDriversOfADeviceFileAreListedOnceEachInTimeInProportionToThem)
{
    // A device file from a peer can name any number of drivers; each was looked up in the list
    // so far, the square of their number.
    constexpr unsigned int C_drivers = 300000;
    std::string drivers;
    for (unsigned int id = 1; id <= C_drivers; ++id)
        drivers += std::to_string(id) + " ";
    // Two repeats at the very end, one of an early ID and one of the last, neither of which may be
    // listed again.
    drivers += "7 " + std::to_string(C_drivers);
    auto element = elementOf("<DRAVIK_CONTROL_DEVICE INSTALLED_DRIVERS=\"" + drivers + "\"/>");
    ASSERT_NE(element, nullptr);
    auto loaded = device<XDravikControlDevice>(nullptr);
    ASSERT_TRUE(loaded->XloadXMLAttribute(element.get()));

    // The call adds to what the array already holds and counts those entries as listed. Here 5 and
    // 300001 stand first, so the 5 of the file is skipped and 299999 IDs follow, 300001 entries in
    // all.
    juce::Array<unsigned int> ids { 5u, C_drivers + 1 };
    // Only the listing is timed; parsing and loading are done by now. Looking up each ID in the
    // list so far would take some 45 thousand million comparisons for these 300000 drivers.
    const auto start = std::chrono::steady_clock::now();
    loaded->XgetListOfLocallyInstalledLuaDriverID(ids);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    EXPECT_LT(took.count(), scaled(std::chrono::seconds(5)).count()) << "milliseconds";
    std::vector<unsigned int> expected { 5u, C_drivers + 1 };
    for (unsigned int id = 1; id <= C_drivers; ++id)
        if (id != 5)
            expected.push_back(id);
    EXPECT_EQ(std::vector<unsigned int>(ids.begin(), ids.end()), expected);
}

// The list reads in memory of its own size: a string per token took some 180 MiB for the
// 4 Mi tokens here.
TEST(PanelDeviceFileTest, ALongDriverListReadsInMemoryOfItsOwnSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    // The memory bound needs a child process. Where none can be made at this point the test is
    // skipped with the reason instead of failing.
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    constexpr int C_entries = 4 * 1024 * 1024;
    std::string drivers;
    for (int i = 0; i < C_entries; ++i)
        drivers += "9 ";
    // The closing 8 differs from all the tokens before it, so finding it in the result shows that
    // the list was read to its end.
    auto element = elementOf("<DRAVIK_CONTROL_DEVICE INSTALLED_DRIVERS=\"" + drivers + "8\"/>");
    ASSERT_NE(element, nullptr);
    // The source text of 8 MiB is let go before the child measures its address space, so that it
    // is not counted as memory in use.
    drivers = std::string();
    // Without the libraries and the registry (whose threads would keep a child from being
    // made): the device logs that it has no definition.
    auto loaded = std::make_unique<XDravikControlDevice>(nullptr);
    // Capturing the log keeps the expected message about the lacking definition out of the test's
    // output.
    capturedLog([&] { loaded->XobjectInitialize(); });

    // The 4 Mi IDs at four bytes each come to 16 MiB, which fits in this room with space for the
    // array to grow. The 180 MiB of a string per token does not.
    constexpr rlim_t C_room = 64 * 1024 * 1024;
    // The limit is set in a child because it holds for the whole process, and lowering the hard
    // limit cannot be undone without privileges. The parent and the tests after this one keep
    // their full address space.
    EXPECT_EQ(answerInChild([&] {
                  std::ifstream status("/proc/self/status");
                  rlim_t inUse = 0;
                  // The line looks like "VmSize:  204800 kB". The number is read after the seven
                  // characters of the label, with stoull skipping the blanks and stopping at the
                  // unit, and is turned into bytes: 204800 gives 209715200.
                  for (std::string line; std::getline(status, line);)
                      if (line.compare(0, 7, "VmSize:") == 0)
                          inUse = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
                  const rlimit bounds { inUse + C_room, inUse + C_room };
                  // If no VmSize line was found, inUse is still 0 and the child answers false.
                  // Otherwise the limit would be a bare 64 MiB with nothing allowed for what the
                  // process already uses. The limit must be in force before the load, which is the
                  // step under test.
                  if (inUse == 0 || setrlimit(RLIMIT_AS, &bounds) != 0 || ! loaded->XloadXMLAttribute(element.get()))
                      return false;
                  juce::Array<unsigned int> ids;
                  loaded->XgetListOfLocallyInstalledLuaDriverID(ids);
                  // Four million repeats of 9 and one 8 come out as two entries.
                  return ids == juce::Array<unsigned int> { 9u, 8u };
              }),
              ChildOutcome::True);
}

// The n-th white-space separated token of DSP_DEVICES is a device, "DSP_HASH_n" its hash (empty
// when missing), whether the devices are fewer than the element's attributes (each hash looked
// up) or more (the hashes gathered in one walk of the attributes).
TEST_F(PanelDeviceTest, TheDSPDevicesOfADeviceFileReadAsWhiteSpaceSeparatedTokensEachWithTheHashOfItsNumber)
{
    // The first case has fewer devices than attributes and the second has more, 12 against 10, so
    // both ways of finding the hashes run. The number in the name must be spelled plainly: 02, 01,
    // 2.0, -0 and an empty number match no device. DSP_HASH_12 is beyond the last index, 11, and
    // of the two DSP_HASH_3 the first counts.
    const struct
    {
        const char* attributes;
        std::vector<unsigned long long> devices;
        std::vector<std::string> hashes;
    } cases[] = {
        { R"(DSP_DEVICES="11 22 33" DSP_HASH_1="b" DSP_HASH_2="c" DSP_HASH_02="x")", { 11, 22, 33 }, { "", "b", "c" } },
        { R"(DSP_DEVICES="1 2 3 4 5 6 7 8 9 10 11 12" DSP_HASH_0="a" DSP_HASH_01="x" DSP_HASH_2.0="x" DSP_HASH_="x" )"
          R"(DSP_HASH_11="l" DSP_HASH_12="x" DSP_HASH_-0="x" DSP_HASH_3="d" DSP_HASH_3 ="x")",
          { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
          { "a", "", "", "d", "", "", "", "", "", "", "", "l" } },
        // A double quote is a character of its token: a quoted run is no token of its own.
        { R"(DSP_DEVICES="&quot;11 22&quot; 33" DSP_HASH_1="b" DSP_HASH_2="c")", { 0, 22, 33 }, { "", "b", "c" } },
        { R"(DSP_DEVICES="&#9;5&#13;&#10;&#10;7 " DSP_HASH_1="h")", { 5, 7 }, { "", "h" } },
        { R"(DSP_DEVICES="18446744073709551615 -1 x" DSP_HASH_2="c")", { 9223372036854775807ULL, 18446744073709551615ULL, 0 }, { "", "", "c" } },
        { R"(DSP_DEVICES=" " DSP_HASH_0="x")", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        auto element = elementOf(std::string("<DRAVIK_CONTROL_DEVICE ") + c.attributes + "/>");
        ASSERT_NE(element, nullptr);
        auto loaded = device<XDravikControlDevice>(nullptr);
        ASSERT_TRUE(loaded->XloadXMLAttribute(element.get()));
        // The two lists run in parallel: entry n of the hashes belongs to entry n of the devices.
        // They must have the same length, so a hash without a device is dropped, as in the last
        // case, where the list is blank and DSP_HASH_0 leaves nothing.
        const auto& devices = loaded->XgetDravikDSPDeviceList();
        EXPECT_EQ(std::vector<unsigned long long>(devices.begin(), devices.end()), c.devices);
        std::vector<std::string> hashes;
        for (const auto& hash : loaded->XgetDravikDSPNetlistHashList())
            hashes.push_back(hash.toStdString());
        EXPECT_EQ(hashes, c.hashes);
    }
}

// Millions of devices beside a thousand attributes: each device's hash was looked up among all
// the attributes, some 10 s for the 4 Mi devices here.
TEST(PanelDeviceFileTest, ALongDSPDeviceListBesideAThousandAttributesReadsInTimeInProportionToIt)
{
    // With the 1003 attributes of this element, looking up each device's hash among them all would
    // come to some 4.2 thousand million name comparisons.
    constexpr int C_devices = 4 * 1024 * 1024;
    std::string text = "<DRAVIK_CONTROL_DEVICE";
    for (int i = 0; i < 1000; ++i)
        text += " FILLER_" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    // Only the first and the last device have a hash, so the result shows that both ends of the
    // list are reached. The hashes stand before DSP_DEVICES, so the reader meets them before it
    // could know the number of devices from the order of the text.
    text += " DSP_HASH_0=\"first\" DSP_HASH_" + std::to_string(C_devices - 1) + "=\"last\" DSP_DEVICES=\"";
    for (int i = 0; i < C_devices; ++i)
        text += "9 ";
    text += "\"/>";
    auto element = elementOf(text);
    ASSERT_NE(element, nullptr);
    text = std::string();
    auto loaded = std::make_unique<XDravikControlDevice>(nullptr);
    capturedLog([&] { loaded->XobjectInitialize(); });

    // The element was parsed above, so the time taken is that of the load alone.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(loaded->XloadXMLAttribute(element.get()));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    EXPECT_LT(took.count(), scaled(std::chrono::seconds(4)).count()) << "milliseconds";
    ASSERT_EQ(loaded->XgetDravikDSPDeviceList().size(), C_devices);
    EXPECT_EQ(loaded->XgetDravikDSPDeviceList().getLast(), 9u);
    const auto& hashes = loaded->XgetDravikDSPNetlistHashList();
    // Devices without a hash hold an empty entry, which keeps the index of the last one at
    // C_devices - 1.
    ASSERT_EQ(hashes.size(), C_devices);
    EXPECT_EQ(hashes[0], "first");
    EXPECT_EQ(hashes[1], "");
    EXPECT_EQ(hashes[C_devices - 1], "last");
}

// The list of DSP devices (a device ID and a hash slot each, 16 bytes) and the control device IDs
// of a platform DSP device (2 bytes each) read in memory of their own size: a string per token
// took some 110 MiB for the 2 Mi devices and 180 MiB for the 4 Mi IDs here. In a process of its
// own: the room is reckoned from the address space in use, and the free heap that earlier cases
// leave inside it would be room beyond the bound.
TEST(PanelDeviceFileTest, LongDSPDeviceAndControlDeviceListsReadInMemoryOfTheirOwnSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    // Where this is not the test's own process the body ends here, and nothing below is measured
    // in it.
    if (! inOwnProcess())
        return;
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    constexpr int C_devices = 2 * 1024 * 1024;
    constexpr int C_controlDevices = 4 * 1024 * 1024;
    // Gives count tokens: count - 1 times 9 and a final 8. A list of 3 is "9 9 8". The different
    // last token lets the checks tell a whole list from one cut short.
    const auto list = [](int count) {
        std::string text;
        for (int i = 1; i < count; ++i)
            text += "9 ";
        return text + "8";
    };
    auto devices = elementOf("<DRAVIK_CONTROL_DEVICE DSP_HASH_0=\"first\" DSP_HASH_" + std::to_string(C_devices - 1)
                             + "=\"last\" DSP_DEVICES=\"" + list(C_devices) + "\"/>");
    auto controlDevices = elementOf("<DRAVIK_DSP_DEVICE LORRIN_ID=\"" + list(C_controlDevices) + "\"/>");
    ASSERT_NE(devices, nullptr);
    ASSERT_NE(controlDevices, nullptr);
    // Without the libraries and the registry (whose threads would keep a child from being
    // made): the devices log that they have no definition.
    auto control = std::make_unique<XDravikControlDevice>(nullptr);
    auto dsp = std::make_unique<XDravikDSPDevice>(nullptr);
    capturedLog([&] {
        control->XobjectInitialize();
        dsp->XobjectInitialize();
    });

    // Each case loads and checks inside one function, so that the copies made while checking count
    // against the memory bound too.
    const struct
    {
        const char* name;
        std::function<bool()> readAndCheck;
    } cases[] = {
        { "DSP_DEVICES",
          [&] {
              if (! control->XloadXMLAttribute(devices.get()))
                  return false;
              const auto& ids = control->XgetDravikDSPDeviceList();
              const auto& hashes = control->XgetDravikDSPNetlistHashList();
              return ids.size() == C_devices && ids.getFirst() == 9u && ids.getLast() == 8u && hashes.size() == C_devices
                     && hashes[0] == "first" && hashes[1].isEmpty() && hashes[C_devices - 1] == "last";
          } },
        { "LORRIN_ID",
          [&] {
              if (! dsp->XloadXMLAttribute(controlDevices.get()))
                  return false;
              // This takes a copy of the list, another 8 MiB for 4 Mi IDs of two bytes, which
              // still fits in the room.
              const auto ids = dsp->XgetAssociatedControlDeviceIDList();
              return ids.size() == C_controlDevices && ids.getFirst() == 9 && ids.getLast() == 8;
          } },
    };
    // The larger need is that of the DSP devices: 2 Mi entries of 16 bytes are 32 MiB, half of
    // this room. The 110 MiB of a string per token would not fit.
    constexpr rlim_t C_room = 64 * 1024 * 1024;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A child for each case, so that neither the limit nor the heap left by one case changes
        // the room of the next.
        EXPECT_EQ(answerInChild([&] {
                      std::ifstream status("/proc/self/status");
                      rlim_t inUse = 0;
                      for (std::string line; std::getline(status, line);)
                          if (line.compare(0, 7, "VmSize:") == 0)
                              inUse = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
                      const rlimit bounds { inUse + C_room, inUse + C_room };
                      return inUse != 0 && setrlimit(RLIMIT_AS, &bounds) == 0 && c.readAndCheck();
                  }),
                  ChildOutcome::True);
    }
}

TEST_F(PanelDeviceTest, DSPDeviceListsKeepOneHashPerDeviceEmptyOnesIncluded)
{
    // Loading: three devices, a hash for the second only.
    auto element = elementOf(R"(<DRAVIK_CONTROL_DEVICE DSP_DEVICES="11 22 33" DSP_HASH_1="abc"/>)");
    // The hash list gets an entry for each device even where the file has none. Leaving the empty
    // ones out would move "abc" to the first device.
    auto loaded = device<XDravikControlDevice>(nullptr);
    ASSERT_TRUE(loaded->XloadXMLAttribute(element.get()));
    EXPECT_EQ(loaded->XgetDravikDSPDeviceList(), (juce::Array<unsigned long long> { 11, 22, 33 }));
    EXPECT_EQ(loaded->XgetDravikDSPNetlistHashList(), juce::StringArray({ "", "abc", "" }));

    // A hash with markup read from a file saves as a file that loads back the same.
    auto odd = elementOf(R"(<DRAVIK_CONTROL_DEVICE DSP_DEVICES="11" DSP_HASH_0="a&quot; B=&quot;&lt;"/>)");
    // The same device loads a second file. Its one device and one hash replace the three read
    // before, as the single entry after the round trip shows.
    ASSERT_TRUE(loaded->XloadXMLAttribute(odd.get()));
    auto again = elementOf(xmlOf(*loaded));
    ASSERT_NE(again, nullptr);
    auto reloaded = device<XDravikControlDevice>(nullptr);
    ASSERT_TRUE(reloaded->XloadXMLAttribute(again.get()));
    EXPECT_EQ(reloaded->XgetDravikDSPNetlistHashList(), juce::StringArray({ "a\" B=\"<" }));

    // Setting up before a push: the hashes of this compile, empty for a device not compiled.
    XHashedDSPDevice first(announce<XDravikDSPDeviceProxy>(C_firstDSP, "Hall"));
    XHashedDSPDevice second(announce<XDravikDSPDeviceProxy>(C_secondDSP, "Foyer"));
    second.hash = "0123456789abcdef0123456789abcdef";
    auto control = device<XDravikControlDevice>(nullptr);
    // The second DSP device is used by both pages but is to be listed once.
    page(*control)->devices = { C_firstDSP, C_secondDSP };
    page(*control, "Page 2")->devices = { C_secondDSP };
    // The DSP devices are handed over in the opposite order to that of the pages. The list follows
    // the pages, first before second, and each hash is found by the ID of its device and not by
    // its position in this argument.
    control->XsetupDravikDSPDeviceList({ &second, &first });
    EXPECT_EQ(control->XgetDravikDSPDeviceList(), (juce::Array<unsigned long long> { C_firstDSP, C_secondDSP }));
    const auto written = xmlOf(*control);
    EXPECT_THAT(written, HasSubstr(" DSP_DEVICES=\"" + std::to_string(C_firstDSP) + " " + std::to_string(C_secondDSP) + "\""));
    // The empty hash of the first device is written out as well, so that the number in DSP_HASH_1
    // still points to the second device.
    EXPECT_THAT(written, HasSubstr(" DSP_HASH_0=\"\" DSP_HASH_1=\"0123456789abcdef0123456789abcdef\""));
}

TEST_F(PanelDeviceTest, ACompileListsEachLuaDriverOnceAndAnUnmappedDeviceIsNotPushed)
{
    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    for (bool wall : { false, true })
    {
        SCOPED_TRACE(wall ? "wall controller" : "control device");
        // The registry is not emptied between the two turns, so the wall controller takes an ID of
        // its own.
        XPhysicalDevice* physical = wall ? announce<XTevrinDeviceProxy>(C_panelID + 10, "Wall")
                                         : announce<XLorrinDeviceProxy>(C_panelID, "Touch");
        std::unique_ptr<XPanelDeviceBase> panel;
        if (wall)
            panel = device<XTevrinDevice>(physical);
        else
            panel = device<XDravikControlDevice>(physical);
        auto* one = page(*panel);
        auto* two = page(*panel, "Page 2");
        // The pages name three drivers, two of them the same. The compile collects them in page
        // order, each once, giving "4000007 4000003" in the device file.
        one->drivers = { 4000007, 4000003 };
        two->drivers = { 4000003 };
        // push and change start with values other than the expected ones, so the checks show that
        // the compile has set them.
        bool push = false, online = true;
        juce::String target, message;
        OrvaneDSPNetlistModifiedType change = OrvaneDSPNetlistModifiedType_Same;
        OrvaneResultStatus status = OrvaneResultStatus_None;
        ASSERT_TRUE(panel->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
        EXPECT_TRUE(push);
        EXPECT_EQ(target, wall ? "Wall" : "Touch");
        EXPECT_EQ(change, OrvaneDSPNetlistModifiedType_NotCompared);
        EXPECT_EQ(one->compiles + two->compiles, 2);
        EXPECT_THAT(xmlOf(*panel), HasSubstr(" INSTALLED_DRIVERS=\"4000007 4000003\""));

        // Mapped to a DSP device: compiled, not pushed, a warning; the push names the device.
        auto misplaced = device<XDravikControlDevice>(announce<XDravikDSPDeviceProxy>(C_firstDSP + (wall ? 5 : 6), "Hall"), "Desk");
        std::unique_ptr<XPanelDeviceBase> other;
        if (wall)
            other = device<XTevrinDevice>(misplaced->XgetMappedPhysicalDevice(), "Desk");
        else
            other = std::move(misplaced);
        // Set to true beforehand, so that a false afterwards is the compile's doing. The compile
        // itself still succeeds: the wrong mapping is a warning and holds back only the push.
        push = true;
        status = OrvaneResultStatus_None;
        ASSERT_TRUE(other->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
        EXPECT_FALSE(push);
        EXPECT_EQ(status, OrvaneResultStatus_Warning);
        juce::Array<XPhysicalDevice*> pushed;
        // The compile and the push write to the same string. It is emptied between them because
        // the next check compares the push's text as a whole.
        message.clear();
        EXPECT_FALSE(other->XpushProjectToPhysicalDevice(pushed, false, true, message));
        EXPECT_EQ(message, "Device \"Desk\" is NOT mapped to a physical device Yet. please map device to a physical device.\n");
        EXPECT_TRUE(pushed.isEmpty());
    }
}

TEST_F(PanelDeviceTest, APushUploadsTheDeviceFileAndTheProtocolsAndLeavesNoTransferFileBehind)
{
    // An assertion that fails inside a helper only leaves the helper. This wrapper ends the test
    // as well, since without the protocol in the library the checks below would mean nothing.
    ASSERT_NO_FATAL_FAILURE(protocolInLibrary());
    XRecordingProxy<XLorrinDeviceProxy>* touch = nullptr;
    XRecordingProxy<XTevrinDeviceProxy>* wallProxy = nullptr;
    auto control = device<XDravikControlDevice>(announce<XLorrinDeviceProxy>(C_panelID, "Touch", &touch));
    auto wall = device<XTevrinDevice>(announce<XTevrinDeviceProxy>(C_panelID + 1, "Wall", &wallProxy), "Corridor");
    ASSERT_NE(touch, nullptr);
    ASSERT_NE(wallProxy, nullptr);
    for (XPanelDeviceBase* panel : { static_cast<XPanelDeviceBase*>(control.get()), static_cast<XPanelDeviceBase*>(wall.get()) })
    {
        auto* one = page(*panel);
        one->protocols = { static_cast<OrvaneObjectID>(C_protocolID) };
        // The drivers are put into the devices directly, so the push can be tested without a
        // compile before it.
        panel->XaddLocallyInstalledLuaDriverID(4000003);
        panel->XaddLocallyInstalledLuaDriverID(4000009);
    }
    juce::var passcode("1234");
    ASSERT_TRUE(wall->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(69), passcode));
    // One array serves both pushes. Each adds its physical device to what is there, hence the size
    // of 2 at the end.
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(control->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    ASSERT_TRUE(wall->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(pushed.size(), 2);
    EXPECT_EQ(control->XgetPanelConfig(), nullptr) << "released at the end of the push";

    // The same device is saved after its push and the two texts are compared whole, so any
    // difference between the uploaded document and the saved file shows up.
    const juce::File saved = juce::File(settings.path()).getChildFile("saved.xml");
    ASSERT_TRUE(control->XsaveDravikControlDeviceXML(saved));
    const auto [document, protocols] = uploaded(*touch);
    EXPECT_EQ(document, saved.loadFileAsString().toStdString());
    EXPECT_THAT(protocols, HasSubstr("Projector"));
    EXPECT_EQ(touch->commands.back().number, XProxyCommand_LoadControlPanelConfig);
    // The load command carries the config object, then the driver IDs separated by blanks, then
    // the name of the design device and not that of the physical one.
    EXPECT_EQ(touch->commands.back().arguments.at(1).toString(), "4000003 4000009");
    EXPECT_EQ(touch->commands.back().arguments.at(2).toString(), "Lobby");

    ASSERT_TRUE(wall->XsaveTevrinDeviceXML(saved));
    const auto [wallDocument, wallProtocols] = uploaded(*wallProxy);
    EXPECT_EQ(wallDocument, saved.loadFileAsString().toStdString());
    EXPECT_THAT(wallDocument, HasSubstr("<TEVRIN_DEVICE"));
    EXPECT_THAT(wallDocument, HasSubstr(" PASSWORD=\"1234\""));
    EXPECT_THAT(wallProtocols, HasSubstr("Projector"));

    // The push goes by way of files in the settings folder. After a successful push none of the
    // device files may remain there, for either kind of panel.
    const auto left = settingsFiles();
    for (const auto& name : left)
        EXPECT_FALSE(name.contains("DravikControlDevice.xml") || name.contains("TevrinDevice.xml")) << name;
}

TEST_F(PanelDeviceTest, APushWritesTheDeviceFileWithTheSaveWhichClearsTheModifiedState)
{
    auto control = device<XDravikControlDevice>(announce<XLorrinDeviceProxy>(C_panelID, "Touch"));
    auto wall = device<XTevrinDevice>(announce<XTevrinDeviceProxy>(C_panelID + 1, "Wall"));
    for (XPanelDeviceBase* panel : { static_cast<XPanelDeviceBase*>(control.get()), static_cast<XPanelDeviceBase*>(wall.get()) })
    {
        auto* one = page(*panel);
        // Marks the page itself and not only the device, so that the check after the push can show
        // that the clearing reaches the children.
        one->XpropagateParentModifiedState(true); // an edit of the page
        juce::var passcode("4321");
        ASSERT_TRUE(panel->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(69), passcode));
        // Both states are confirmed before the push. Without this the checks that they are cleared
        // would also pass if nothing had ever been marked.
        ASSERT_TRUE(panel->XisModified());
        ASSERT_TRUE(one->XisModified());
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        ASSERT_TRUE(panel->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
        EXPECT_FALSE(panel->XisModified());
        EXPECT_FALSE(one->XisModified()) << "the pages too";

        // The next edit marks the device again.
        juce::var next("8765");
        ASSERT_TRUE(panel->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(69), next));
        EXPECT_TRUE(panel->XisModified());
    }

    // A push whose device file cannot be written clears nothing.
    auto failing = device<XDravikControlDevice>(announce<XLorrinDeviceProxy>(C_panelID + 2, "Desk"));
    juce::var passcode("4321");
    ASSERT_TRUE(failing->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(69), passcode));
    const juce::File blocker = juce::File(settings.path()).getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("a file"));
    // The folder is placed below a plain file, so it cannot be created and the device file has
    // nowhere to go.
    XSystemSetting::XgetInstance()->m_settingsFolder = blocker.getChildFile("settings").getFullPathName();
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    bool result = true;
    capturedLog([&] { result = failing->XpushProjectToPhysicalDevice(pushed, false, true, message); });
    // The setting belongs to a singleton and not to this test, so it is put back right after the
    // push and before any check.
    XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
    EXPECT_FALSE(result);
    EXPECT_TRUE(failing->XisModified());
}

TEST_F(PanelDeviceTest, APushHandsTheControllerEachInstalledDriverOnce)
{
    // A device file may name a driver twice; the list the controller gets names each once, in
    // the order they first stand, while the device keeps its list as read.
    for (bool wall : { false, true })
    {
        SCOPED_TRACE(wall ? "wall controller" : "control device");
        const MappedPanel panel = mappedPanel(wall);
        page(*panel.device);
        const std::string tag = wall ? "TEVRIN_DEVICE" : "DRAVIK_CONTROL_DEVICE";
        // The element names the mapped device as well, since the load also deals with the mapping.
        // The assertion after the load makes sure the panel is still connected before the push.
        auto element = elementOf("<" + tag + " MAPPED_DEVICE_ID=\"" + std::to_string(static_cast<long long>(C_panelID))
                                 + "\" INSTALLED_DRIVERS=\"4000009 4000003 4000009 4000003\"/>");
        ASSERT_NE(element, nullptr);
        ASSERT_TRUE(panel->XloadXMLAttribute(element.get()));
        ASSERT_TRUE(panel->XisDeviceMappedAndConnected());
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        ASSERT_TRUE(panel->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
        // Generic because the two proxies have different types. Where nothing was recorded it
        // gives -1 and an empty text, so the check fails instead of reading the last element of an
        // empty vector.
        const auto last = [](const auto* proxy) {
            return proxy->commands.empty() ? std::make_pair(-1, juce::String())
                                           : std::make_pair(static_cast<int>(proxy->commands.back().number),
                                                            proxy->commands.back().arguments.at(1).toString());
        };
        const auto [number, drivers] = wall ? last(panel.wall) : last(panel.touch);
        EXPECT_EQ(number, static_cast<int>(XProxyCommand_LoadControlPanelConfig));
        EXPECT_EQ(drivers, "4000009 4000003");
        // The device still writes all four entries. The repeats are taken out of the list for the
        // controller and not out of the device's own.
        EXPECT_THAT(xmlOf(*panel.device), HasSubstr(" INSTALLED_DRIVERS=\"4000009 4000003 4000009 4000003\""));
    }
}

TEST_F(PanelDeviceTest, AFileThatCannotBeWrittenWholeOrARefusedLoadStopsThePushWithItsText)
{
    // The two kinds of panel report the same failures in different words, so the text is part of
    // each case.
    struct Case
    {
        const char* what;
        bool wall;
        bool unwritableSettings; // the device file cannot be written
        bool refused;            // the controller's proxy refuses the load
        const char* text;
    };
    for (const Case& c : {
             Case { "device file", false, true, false, "Cannot save panel configuration for Device:Lobby\n" },
             Case { "refused load", false, false, true, "Error Loading Panel Config to Device:Lobby\n" },
             Case { "wall device file", true, true, false, "Cannot save design for Device:Lobby\n" },
             Case { "wall refused load", true, false, true, "Error Loading Netlist to Device:Lobby\n" } })
    {
        SCOPED_TRACE(c.what);
        const MappedPanel panel = mappedPanel(c.wall);
        panel.accept(! c.refused);
        // A settings folder below a plain file: nothing can be created there.
        const juce::File blocker = juce::File(settings.path()).getChildFile("blocker");
        ASSERT_TRUE(blocker.replaceWithText("a file"));
        if (c.unwritableSettings)
            XSystemSetting::XgetInstance()->m_settingsFolder = blocker.getChildFile("settings").getFullPathName();

        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        bool result = true;
        capturedLog([&] { result = panel->XpushProjectToPhysicalDevice(pushed, false, true, message); });
        // Put back before the checks, because settingsFiles and the next case expect the real
        // folder.
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
        EXPECT_FALSE(result);
        EXPECT_EQ(message, c.text);
        // A refused load is still recorded by the proxy, so one command is expected there. When
        // the device file cannot be written, the push must stop before it sends anything.
        EXPECT_EQ(panel.commands(), c.refused ? 1u : 0u) << "nothing half-written reaches the controller";
        for (const auto& name : settingsFiles())
            EXPECT_FALSE(name.contains("temp_")) << name;
    }
}

TEST_F(PanelDeviceTest, AProtocolTheLibraryLacksOrAProtocolFileThatCannotBeWrittenLeavesThePushGoingOn)
{
    ASSERT_NO_FATAL_FAILURE(protocolInLibrary());
    constexpr OrvaneObjectID C_gone = 2599999;
    // Kept in a named string because the cases below hold only a pointer to its characters, so it
    // must outlive the loop.
    const std::string skippedLine = "XPanelDeviceBase::xbuildPanelConfig: Cannot export the generic protocols of device Lobby, "
                                    "pushed without them";
    struct Case
    {
        const char* what;
        std::vector<OrvaneObjectID> protocols;
        bool blockedFile;      // the protocol file's place is taken by a folder that holds a file
        bool projector;        // the known description reaches the controller
        bool descriptions;     // the controller gets a description list at all
        const char* line;      // the warning, none where the push has nothing to say
    };
    constexpr auto C_known = static_cast<OrvaneObjectID>(C_protocolID);
    for (const bool wall : { false, true })
        for (const Case& c : { Case { "an unknown one beside a known one", { C_gone, C_known }, false, true, true, nullptr },
                               Case { "only an unknown one", { C_gone }, false, false, true, nullptr },
                               Case { "the file cannot be written", { C_known }, true, false, false, skippedLine.c_str() } })
        {
            SCOPED_TRACE(std::string(wall ? "wall controller, " : "control device, ") + c.what);
            const MappedPanel panel = mappedPanel(wall);
            page(*panel.device)->protocols = juce::Array<OrvaneObjectID>(c.protocols.data(), static_cast<int>(c.protocols.size()));
            // The same path the push uses for this controller's protocol file, so the test can
            // occupy it beforehand and clear it afterwards.
            const juce::File protocolFile
                = XPanelDeviceBase::XgetTransferFile(static_cast<long long>(C_panelID), "ControlGenericProtocol.xml");
            protocolFile.deleteRecursively();
            if (c.blockedFile)
            {
                // A folder that holds a file can be neither opened for writing nor removed as an
                // empty folder, so the protocol file has no way to take its place.
                ASSERT_TRUE(protocolFile.createDirectory() && protocolFile.getChildFile("held").replaceWithText("x"));
            }

            juce::Array<XPhysicalDevice*> pushed;
            juce::String message;
            bool result = false;
            // Lets warnings through to the captured log for this turn, so the exact lines, or
            // their absence, can be checked.
            const ScopedLogLevel warnings(XLOG_WARNING);
            const auto lines = capturedLog([&] { result = panel->XpushProjectToPhysicalDevice(pushed, false, true, message); });
            // Removes the blocking folder, which would otherwise still hold the path when the next
            // turn starts.
            protocolFile.deleteRecursively();
            EXPECT_TRUE(result);
            EXPECT_EQ(message, "");
            EXPECT_EQ(pushed.size(), 1);
            if (c.line != nullptr)
                EXPECT_THAT(lines, testing::ElementsAre(LoggedLine { "WARNING", c.line }));
            else
                EXPECT_THAT(lines, testing::IsEmpty());

            const auto [document, protocols] = panel.lastUpload();
            EXPECT_THAT(document, HasSubstr("<DRAVIK_PANEL NAME=\"Page 1\"/>"));
            // Three outcomes are told apart: a list with the known protocol, a list without it
            // where the library lacks the only one asked for, and no list at all where the file
            // could not be written. The unknown ID must not appear in any of them.
            EXPECT_EQ(protocols.find("Projector") != std::string::npos, c.projector);
            EXPECT_EQ(protocols.empty(), ! c.descriptions);
            EXPECT_THAT(protocols, Not(HasSubstr("2599999")));
        }
}

// The protocol file goes to the disk at its flush: a disk that takes only a part of it leaves
// the push going on without descriptions, and no truncated file behind. The push runs in a
// child process whose files may be only one byte shorter than the protocol file (the device
// file, smaller, fits).
TEST_F(PanelDeviceTest, AProtocolFileTheDiskDoesNotTakeWholeLeavesThePushGoingOnWithoutDescriptions)
{
    // A description long enough that the protocol file outgrows the device file.
    constexpr unsigned int C_longProtocolID = C_protocolID + 7;
    const juce::String path("/root/data/LongProtocols.xml");
    // The file is written through the translated path, while the library is given the untranslated
    // one.
    const juce::File library(XgetDevicePath(path));
    ASSERT_TRUE(library.getParentDirectory().createDirectory());
    // The name alone is more than 3000 characters long, 600 times "hall " after the word
    // Projector, and this is what makes the protocol file the longer of the two.
    ASSERT_TRUE(library.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n"
                                        "<LIBRARY>\n<DEFINITION ID=\""
                                        + juce::String(C_longProtocolID) + "\" NAME=\"Projector "
                                        + juce::String::repeatedString("hall ", 600)
                                        + "\" CUSTOM=\"TRUE\" TRANSPORT=\"0\" REMOTE_PORT=\"4001\"/>\n</LIBRARY>\n</ORVANE>\n"));
    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()
                    ->XgetLibrary(OrvaneDefintionLibraryType_GenericProtocol)
                    ->XloadLibraryConfigFile(path));
    const juce::File protocolFile = XPanelDeviceBase::XgetTransferFile(static_cast<long long>(C_panelID), "ControlGenericProtocol.xml");

    for (const bool wall : { false, true })
    {
        SCOPED_TRACE(wall ? "wall controller" : "control device");
        const MappedPanel panel = mappedPanel(wall);
        page(*panel.device)->protocols = { static_cast<OrvaneObjectID>(C_longProtocolID) };
        const auto lastUpload = [&] { return panel.lastUpload(); };

        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        // A first push without any limit supplies the two sizes from which the limit is worked
        // out, and the document the limited push has to match.
        ASSERT_TRUE(panel->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
        const std::string document = lastUpload().first;
        const std::string protocols = lastUpload().second;
        ASSERT_THAT(protocols, HasSubstr("Projector hall"));
        // Ensures that a limit one byte below the protocol file still leaves room for the device
        // file. With 3200 bytes of protocols the limit is 3199, and the document has to be shorter
        // than that.
        ASSERT_LT(document.size() + 1, protocols.size());
        ASSERT_LT(protocols.size(), 32768u);
        protocolFile.deleteFile();

        EXPECT_EQ(answerInChildWithFileSizeLimit(static_cast<rlim_t>(protocols.size() - 1), [&] {
                      juce::Array<XPhysicalDevice*> again;
                      juce::String text;
                      // The push has to come first in this chain, as the rest looks at what it
                      // recorded. It is all checked inside the child, because the commands
                      // recorded there do not reach the parent's proxy.
                      return panel->XpushProjectToPhysicalDevice(again, false, true, text) && text.isEmpty()
                             && lastUpload().first == document && lastUpload().second.empty() && ! protocolFile.exists();
                  }),
                  ChildOutcome::True);
    }
}

// A device file the disk does not take whole replaces nothing: the user's save answers false
// and leaves the file before, and the push stops with its text before anything reaches the
// controller. Each runs in a child process that may write only so many bytes to any file.
TEST_F(PanelDeviceTest, ADeviceFileTheDiskDoesNotTakeWholeReplacesNothingAndStopsThePush)
{
    for (const bool wall : { false, true })
    {
        SCOPED_TRACE(wall ? "wall controller" : "control device");
        const MappedPanel panel = mappedPanel(wall);
        page(*panel.device);
        // Calls the save of the panel's own kind. A cast to a reference throws if the device were
        // not of the kind that wall says, so a mix-up cannot pass unnoticed.
        const auto save = [&](const juce::File& file) {
            return wall ? dynamic_cast<XTevrinDevice&>(*panel.device).XsaveTevrinDeviceXML(file)
                        : dynamic_cast<XDravikControlDevice&>(*panel.device).XsaveDravikControlDeviceXML(file);
        };
        const juce::File saved = juce::File(settings.path()).getChildFile("saved.xml");
        // A complete save first, to learn the size. It must exceed 100 bytes, or the second limit
        // below would not cut the file short.
        ASSERT_TRUE(save(saved));
        ASSERT_GT(saved.getSize(), 100);
        ASSERT_LT(saved.getSize(), 32768);
        // A known text takes the place of the good file. If a failed save replaced or shortened
        // it, the comparison in the child would show it.
        ASSERT_TRUE(saved.replaceWithText("the user's device"));
        // The successful save above cleared the modified state. It is set again so the child can
        // check that a failed save leaves it set.
        panel->XsetModifiedState(true);

        // With 0 not even the first byte can be written, while with 100 the file starts well and
        // breaks off, which a check on opening alone would miss.
        for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
        {
            SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
            EXPECT_EQ(answerInChildWithFileSizeLimit(limit, [&] {
                          // The order counts: the save is tried first, and only then are the old
                          // text and the modified state looked at. The push comes after these, so
                          // its own effects cannot blur them.
                          const bool kept = ! save(saved) && saved.loadFileAsString() == "the user's device" && panel->XisModified();
                          juce::Array<XPhysicalDevice*> pushed;
                          juce::String message;
                          const bool stopped = ! panel->XpushProjectToPhysicalDevice(pushed, false, true, message)
                                               && message == (wall ? "Cannot save design for Device:Lobby\n"
                                                                   : "Cannot save panel configuration for Device:Lobby\n")
                                               && panel.commands() == 0;
                          return kept && stopped;
                      }),
                      ChildOutcome::True);
        }
    }
}

TEST_F(PanelDeviceTest, WallControllerPasswordsAreEmptyOrFourDigits)
{
    auto wall = device<XTevrinDevice>(nullptr);
    struct Case
    {
        const char* value;
        bool accepted;
    };
    // Both passwords follow the same rule, so the same values are tried on each property.
    for (int id : { 69, 70 })
    {
        juce::var start("2468");
        ASSERT_TRUE(wall->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(id), start));
        // "0007" must stay as text, since its zeros would be lost as a number. The empty value
        // stands last on purpose of the check after the loop: it leaves both passwords empty.
        for (const Case& c : { Case { "12345", false }, Case { "123", false }, Case { "12a4", false }, Case { "0007", true },
                               Case { "", true } })
        {
            SCOPED_TRACE(std::to_string(id) + " \"" + c.value + "\"");
            // The value before the attempt is kept, as a refused password must leave the former
            // one in place. After "2468", the refused "12345" still reads as "2468".
            const juce::String before = id == 69 ? wall->XgetConfigPassword() : wall->XgetControlPassword();
            juce::var value(c.value);
            EXPECT_EQ(wall->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(id), value), c.accepted);
            const juce::String now = id == 69 ? wall->XgetConfigPassword() : wall->XgetControlPassword();
            EXPECT_EQ(now, c.accepted ? juce::String(c.value) : before);
        }
    }
    // An empty password writes no attribute, and both are empty by now, so the word may not occur
    // in the file at all.
    EXPECT_THAT(xmlOf(*wall), Not(HasSubstr("PASSWORD")));
}

TEST_F(PanelDeviceTest, AWallControllerCarriesItsLogoInBase64AndBothModelsWriteOneElement)
{
    auto wall = device<XTevrinDevice>(nullptr);
    EXPECT_EQ(wall->XgetContainerWidth(), 200);
    EXPECT_EQ(wall->XgetContainerHeight(), 800);
    EXPECT_THAT(xmlOf(*wall), Not(HasSubstr("LOGO_DATA")));
    EXPECT_THAT(xmlOf(*wall), Not(HasSubstr("INSTALLED_DRIVERS")));

    juce::MemoryBlock logo;
    // Six bytes 300 times, 1800 in all, with a zero byte and bytes above 127 among them. Handling
    // the logo as text would cut it short or change it; in Base64 it becomes 2400 characters.
    for (int i = 0; i < 300; ++i)
        logo.append("\x89PNG\0\xff", 6);
    wall->XsetLogoData(logo);
    wall->XsetLogoName("logo & co.png");
    const auto written = xmlOf(*wall);
    EXPECT_THAT(written, HasSubstr(" LOGO=\"logo &amp; co.png\""));
    EXPECT_THAT(written, HasSubstr(" LOGO_DATA=\"" + juce::Base64::toBase64(logo.getData(), logo.getSize()).toStdString() + "\""));
    auto element = elementOf(written);
    ASSERT_NE(element, nullptr);
    // Loaded into the other model, which reads the same element and, when saved, writes it under
    // the same name again.
    auto loaded = device<XZVROmeldaDevice>(nullptr);
    ASSERT_TRUE(loaded->XloadXMLAttribute(element.get()));
    EXPECT_EQ(loaded->XgetLogoMemoryBlock(), logo);
    EXPECT_EQ(loaded->XgetLogoName(), "logo & co.png");
    EXPECT_THAT(xmlOf(*loaded), HasSubstr("<TEVRIN_DEVICE"));
}

// A LOGO_DATA text that is no Base64 holds no whole picture: the decoder would leave the bytes
// before the first bad character, which the unit would show as a broken logo. The logo is
// dropped with a line, and the rest of the device loads.
TEST_F(PanelDeviceTest, AWallControllerLogoThatIsNoBase64IsDroppedWithALine)
{
    // The first four characters are valid Base64 and the exclamation marks are not, so a decoder
    // that stops there would leave three bytes behind. The logo must end up empty and not three
    // bytes long.
    auto element = elementOf("<TEVRIN_DEVICE LOGO=\"logo.png\" LOGO_DATA=\"AQID!!\" PASSWORD=\"1234\"/>");
    ASSERT_NE(element, nullptr);
    auto loaded = device<XTevrinDevice>(nullptr);
    bool result = false;
    const auto lines = capturedLog([&] { result = loaded->XloadXMLAttribute(element.get()); });
    EXPECT_TRUE(result);
    EXPECT_EQ(loaded->XgetLogoMemoryBlock().getSize(), 0u);
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XTevrinDevice::XloadXMLAttribute: Invalid LOGO_DATA, logo dropped")));
    // The name of the logo and the password come through unharmed. When the device is saved again
    // LOGO_DATA is left out, so the bad text is not passed on.
    EXPECT_EQ(loaded->XgetLogoName(), "logo.png");
    EXPECT_EQ(loaded->XgetConfigPassword(), "1234");
    EXPECT_THAT(xmlOf(*loaded), Not(HasSubstr("LOGO_DATA")));
}

TEST_F(PanelDeviceTest, DeviceFilesOfTheOtherTypeLoadNothing)
{
    auto control = device<XDravikControlDevice>(nullptr, "Desk");
    auto wall = device<XTevrinDevice>(nullptr, "Corridor");
    const juce::File controlFile = juce::File(settings.path()).getChildFile("control.xml");
    const juce::File wallFile = juce::File(settings.path()).getChildFile("wall.xml");
    ASSERT_TRUE(control->XsaveDravikControlDeviceXML(controlFile));
    ASSERT_TRUE(wall->XsaveTevrinDeviceXML(wallFile));

    // The names start empty, so the ones found at the end must come from the files.
    auto otherControl = device<XDravikControlDevice>(nullptr, "");
    auto otherWall = device<XTevrinDevice>(nullptr, "");
    EXPECT_FALSE(otherControl->XloadDravikControlDeviceXML(juce::File(settings.path()).getChildFile("none.xml")));
    // The refused loads are made on the same devices that then load their own files, which also
    // shows that a refusal does not spoil a device for a later load.
    EXPECT_FALSE(otherControl->XloadDravikControlDeviceXML(wallFile.getFullPathName()));
    EXPECT_FALSE(otherWall->XloadTevrinDeviceXML(controlFile.getFullPathName()));
    EXPECT_TRUE(otherControl->XloadDravikControlDeviceXML(controlFile.getFullPathName()));
    EXPECT_TRUE(otherWall->XloadTevrinDeviceXML(wallFile.getFullPathName()));
    EXPECT_EQ(otherControl->XgetComponentName(), "Desk");
    EXPECT_EQ(otherWall->XgetComponentName(), "Corridor");
}

// The device files are read whatever their size (here more than 64 MiB).
TEST_F(PanelDeviceTest, DeviceFilesOfAnySizeLoad)
{
    auto control = device<XDravikControlDevice>(nullptr, "Desk");
    auto wall = device<XTevrinDevice>(nullptr, "Corridor");
    const juce::File controlFile = juce::File(settings.path()).getChildFile("control.xml");
    const juce::File wallFile = juce::File(settings.path()).getChildFile("wall.xml");
    ASSERT_TRUE(control->XsaveDravikControlDeviceXML(controlFile));
    ASSERT_TRUE(wall->XsaveTevrinDeviceXML(wallFile));
    for (const juce::File& file : { controlFile, wallFile })
    {
        ASSERT_TRUE(writeText(file, grownPast64MiB(readText(file))));
        // Confirms that the file on disk has really passed the size, as grownPast64MiB returns a
        // text without an end tag unchanged.
        ASSERT_GT(file.getSize(), static_cast<juce::int64>(C_grownDocumentFloor));
    }

    auto otherControl = device<XDravikControlDevice>(nullptr, "");
    auto otherWall = device<XTevrinDevice>(nullptr, "");
    EXPECT_TRUE(otherControl->XloadDravikControlDeviceXML(controlFile.getFullPathName()));
    EXPECT_TRUE(otherWall->XloadTevrinDeviceXML(wallFile.getFullPathName()));
    EXPECT_EQ(otherControl->XgetComponentName(), "Desk");
    EXPECT_EQ(otherWall->XgetComponentName(), "Corridor");
}

TEST_F(PanelDeviceTest, APlatformControlDeviceIsGivenTheDocumentAndTheNameWithoutDrivers)
{
    auto* identity = new XPellanorDeviceID();
    identity->XsetDeviceID(0x001DC1000801ULL);
    identity->XsetDeviceName("Engine");
    identity->XsetDeviceModelName("DRAVIK_CONTROL_SYSTEM");
    // Both go under the message-thread lock: the message thread relays the proxy's letters.
    auto proxy = makeMessageLocked<XRecordingProxy<XDravikControlDeviceProxy>>(identity);
    proxy->XsetDeviceDefinitionCache(definitionFor("DRAVIK_CONTROL_SYSTEM"));
    // Built directly on its proxy and not through the registry. It is declared after the proxy, so
    // it is destroyed before the proxy it refers to.
    auto physical = makeMessageLocked<XDravikControlPhysicalDevice>(proxy.get());
    auto control = device<XDravikControlDevice>(physical.get());
    ASSERT_TRUE(control->XisDeviceMappedAndConnected());
    // The page and the device both name a driver, so its absence from the command below is due to
    // this kind of controller and not to an empty list.
    page(*control)->drivers = { 4000003 };
    control->XaddLocallyInstalledLuaDriverID(4000003);

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(control->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    EXPECT_EQ(pushed, juce::Array<XPhysicalDevice*>({ physical.get() }));
    ASSERT_EQ(proxy->commands.size(), 1u);
    EXPECT_EQ(proxy->commands.back().number, XProxyCommand_LoadControlPanelConfig);
    // Two arguments, the config and the name. The other controllers get the driver list between
    // them, which puts their name at index 2 instead of 1.
    ASSERT_EQ(proxy->commands.back().arguments.size(), 2u);
    EXPECT_EQ(proxy->commands.back().arguments.at(1).toString(), "Lobby");
    const juce::File saved = juce::File(settings.path()).getChildFile("saved.xml");
    ASSERT_TRUE(control->XsaveDravikControlDeviceXML(saved));
    EXPECT_EQ(uploaded(*proxy).first, saved.loadFileAsString().toStdString());
    EXPECT_EQ(uploaded(*proxy).second, "") << "no page uses a protocol";
    control.reset();
}

TEST_F(PanelDeviceTest, TheDefaultPageIsAPlatformControlPanelNamedPage1ThatTheDeviceFileCarries)
{
    // The default page is made by type, so the panel types have to be registered before the device
    // is asked for its child.
    XregisterPanelObjects();
    XRecordingProxy<XLorrinDeviceProxy>* touch = nullptr;
    auto control = device<XDravikControlDevice>(announce<XLorrinDeviceProxy>(C_panelID, "Touch", &touch));
    ASSERT_TRUE(control->XcreateDefaultChild());
    ASSERT_EQ(control->XgetNumberOfChild(), 1);
    auto* page = dynamic_cast<XDravikControlPanelContainer*>(control->XgetAllChildrenArray().getFirst());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->XgetComponentName(), "Page 1");

    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    bool push = false, online = false;
    juce::String target, message;
    OrvaneDSPNetlistModifiedType change {};
    OrvaneResultStatus status {};
    // The compile comes before the push, as in a project. This shows that the default page passes
    // both just as it was made.
    ASSERT_TRUE(control->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
    juce::Array<XPhysicalDevice*> pushed;
    ASSERT_TRUE(control->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    const auto document = uploaded(*touch).first;
    EXPECT_THAT(document, HasSubstr("<DRAVIK_PANEL"));
    EXPECT_THAT(document, HasSubstr("Page 1"));

    // The design tool's page editors are not made in this program.
    OrvaneEditingPanelType type {};
    juce::Array<XBaseObject*> editors;
    // Having no editors to offer still counts as success: the call returns true, sets the type and
    // leaves the array empty.
    capturedLog([&] { EXPECT_TRUE(control->XcreateObjectEditor(nullptr, type, editors)); });
    EXPECT_EQ(static_cast<int>(type), 1);
    EXPECT_TRUE(editors.isEmpty());
}

TEST_F(PanelDeviceTest, TheProjectPushesAControlDeviceWithTheNetlistHashesOfThisRun)
{
    // Has to come before the document is created, since the project container is made through the
    // factory by its object ID.
    XregisterEngineObjects();
    // The document is owned through its base type; project below is a borrowed view of the same
    // object and ends with it.
    std::unique_ptr<XBaseObject> document(XBaseObject::XcreateObject(130001, nullptr, nullptr));
    auto* project = dynamic_cast<XProjectContainer*>(document.get());
    ASSERT_NE(project, nullptr);
    // This device and the control device are handed to the project as children and not deleted
    // here. The pointers stay in use for setting up the page and the step.
    auto* dsp = new XHashedDSPDevice(announce<XDravikDSPDeviceProxy>(C_firstDSP, "Hall"));
    dsp->hash = "feedfacefeedfacefeedfacefeedface";
    XRecordingProxy<XLorrinDeviceProxy>* touch = nullptr;
    auto* control = new XDravikControlDevice(announce<XLorrinDeviceProxy>(C_panelID, "Touch", &touch));
    control->XobjectInitialize();
    control->XsetName("Lobby");
    page(*control)->devices = { C_firstDSP };
    project->XaddChild(dsp);
    project->XaddChild(control);

    // A single step, for the control device. The DSP device is not pushed and was not compiled,
    // yet its hash must be in the uploaded file, so the project has to collect its DSP devices by
    // itself before it pushes the panel.
    std::vector<XProjectDeviceStep> steps(1);
    steps[0].device = control;
    steps[0].push = true;
    juce::Array<XPhysicalDevice*> pushed;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    bool result = false;
    capturedLog([&] { result = project->XpushProjectDevices(steps, true, pushed, status, message); });
    ASSERT_TRUE(result) << message;
    ASSERT_NE(touch, nullptr);
    EXPECT_THAT(uploaded(*touch).first,
                HasSubstr(" DSP_DEVICES=\"" + std::to_string(C_firstDSP) + "\" DSP_HASH_0=\"feedfacefeedfacefeedfacefeedface\""));
}
