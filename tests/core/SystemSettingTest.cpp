// The settings singleton in the control engine: the settings folder, the own identity from
// "SystemDevice.xml" or the embedded default, its status bits, the recent-project and Lua
// driver lists.
#include "SystemSettingFixture.h"

#include "ChildProcess.h"

#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XTooltips.h"
#include "foundation/XXMLUtility.h"
#include "identity/XPellanorDeviceID.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>
#include <vector>

using namespace dravik::test;

namespace
{
const char* const C_appName = "Dravik Control System";

/** Status bits that only an identity being destroyed carries. */
constexpr std::uint32_t C_dyingStatus = 0xDEAD0000u;

/** An identity that reports its destruction, to follow who deletes it. While it dies it
    shows C_dyingStatus for a moment, so that anyone still reading it is caught. */
class CountingDeviceID : public XDeviceID
{
public:
    explicit CountingDeviceID(std::atomic<int>& counter) : destroyed(counter) {}
    ~CountingDeviceID() override
    {
        XsetDeviceStatusFlag(C_dyingStatus);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++destroyed;
    }

private:
    std::atomic<int>& destroyed;
};

std::vector<unsigned char> bytes(const unsigned char* data, size_t count)
{
    return std::vector<unsigned char>(data, data + count);
}

class SystemSetting : public SystemSettingTest
{
protected:
    juce::File appFolder() const { return home.child(".Dravik Control System/Dravik Control System"); }

    /** The control engine's start-up: settings folder, then its own identity. */
    XPellanorDeviceID* startControlEngine(const juce::String& ip = "10.1.2.3")
    {
        settings.XinitializeApplication(C_appName, C_appName, false, false);
        auto* identity = new XPellanorDeviceID();
        settings.XinitializeSystemDevice(identity, "", ip, juce::StringArray { ip, "172.16.0.1" }, false);
        return identity;
    }

    void writeSystemDevice(const std::string& deviceElement)
    {
        ASSERT_TRUE(appFolder().createDirectory());
        ASSERT_TRUE(writeText(appFolder().getChildFile("SystemDevice.xml"),
                              systemHeader() + "\n" + deviceElement + "\n</ORVANE>"));
    }
};
} // namespace

TEST_F(SystemSetting, FirstUseTakesVersionAndHomeFolderFromTheProgram)
{
    EXPECT_TRUE(XSystemSetting::C_classInitialized);
    EXPECT_EQ(settings.m_softwareVersion, "4.9.0");
    EXPECT_EQ(settings.m_homeFolder, home.file());
    EXPECT_EQ(settings.XgetSystemDevice(), nullptr);
    EXPECT_EQ(XSystemSetting::XgetInstance(), &settings);
}

TEST_F(SystemSetting, InitializeApplicationCreatesTheFoldersOnTheFirstRunOnly)
{
    EXPECT_TRUE(settings.XinitializeApplication(C_appName, "Title", true, false));

    EXPECT_EQ(settings.m_settingsFolder, home.path() + "/.Dravik Control System/Dravik Control System");
    EXPECT_EQ(settings.m_userFolder, settings.m_settingsFolder);
    EXPECT_EQ(settings.m_applicationName, C_appName);
    EXPECT_EQ(settings.m_applicationTitle, "Title");
    EXPECT_TRUE(settings.m_firstStartup);
    EXPECT_FALSE(settings.m_secondStartup);
    EXPECT_TRUE(appFolder().isDirectory());
    EXPECT_TRUE(appFolder().getChildFile("FirmwareCache").isDirectory());
    EXPECT_TRUE(appFolder().getChildFile("DSPDesignTemplate").isDirectory());
    // The Lua driver cache is a device path, under the device root on this machine.
    EXPECT_TRUE(root.child("root/data/LuaDriverCache").isDirectory());

    EXPECT_FALSE(settings.XinitializeApplication(C_appName, "Title", false, false));
}

TEST_F(SystemSetting, InitializeApplicationReadsTheSettingsFile)
{
    ASSERT_TRUE(appFolder().createDirectory());
    ASSERT_TRUE(writeText(appFolder().getChildFile("Settings.xml"),
                          systemHeader() + "\n<SYSTEM_SETTINGS OFFLINE_TORANCE=\"9\" SUPER_USER=\"TRUE\"/>\n</ORVANE>"));
    settings.m_changed = true;

    EXPECT_FALSE(settings.XinitializeApplication(C_appName, C_appName, false, false));

    EXPECT_EQ(settings.m_offlineTolerance, 9);
    EXPECT_TRUE(settings.m_superUser);
    EXPECT_FALSE(settings.m_changed);
}

TEST_F(SystemSetting, TheLogFollowsTheSettingsFolderAndGoesBackToTheConsoleOnAReset)
{
    // Its first file line fixes the log file for the rest of the run.
    if (!inOwnProcess())
        return;
    ASSERT_TRUE(appFolder().createDirectory());
    ASSERT_TRUE(writeText(appFolder().getChildFile("Settings.xml"),
                          systemHeader() + "\n<SYSTEM_SETTINGS LOG_TO_FILE=\"TRUE\"/>\n</ORVANE>"));
    // A line before the settings are set up goes to the console, as the first-use values say.
    const std::string before = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "before set-up"); });
    EXPECT_NE(before.find("* before set-up\n"), std::string::npos) << before;

    settings.XinitializeApplication(C_appName, C_appName, false, false);
    const std::string during = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "after set-up"); });
    EXPECT_EQ(during, "");
    const std::string text = readText(appFolder().getChildFile("DravikSystem.log"));
    EXPECT_NE(text.find("* after set-up\r\n"), std::string::npos) << text;
    EXPECT_FALSE(root.child("DravikSystem.log").exists());

    XSystemSetting::XsingletonInitialization();
    const std::string after = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "after the reset"); });
    EXPECT_NE(after.find("* after the reset\n"), std::string::npos) << after;
    EXPECT_EQ(readText(appFolder().getChildFile("DravikSystem.log")).find("after the reset"), std::string::npos);
}

TEST_F(SystemSetting, TheLogFollowsADirectWriteOfTheFieldFromTheNextLineOn)
{
    // Its first file line fixes the log file for the rest of the run.
    if (!inOwnProcess())
        return;
    settings.XinitializeApplication(C_appName, C_appName, false, false);
    const juce::File logFile = appFolder().getChildFile("DravikSystem.log");
    const std::string before = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "while off"); });
    EXPECT_NE(before.find("* while off\n"), std::string::npos) << before;

    // Its users write the field directly; nothing else is called.
    settings.m_logToFile = true;
    const std::string on = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "once on"); });
    EXPECT_EQ(on, "");
    EXPECT_NE(readText(logFile).find("* once on\r\n"), std::string::npos) << readText(logFile);

    settings.m_logToFile = false;
    const std::string off = loggedBy([] { XLogger::Xlog(XLOG_ERROR, "off again"); });
    EXPECT_NE(off.find("* off again\n"), std::string::npos) << off;
    EXPECT_EQ(readText(logFile).find("off again"), std::string::npos);
}

TEST_F(SystemSetting, AFirstFileLineWhileAnotherThreadSwitchesTheFileOffIsWrittenAndNeverCrashes)
{
    // The switch can fall between the line's look at the flag and the preparation of the file,
    // which looks again: only the first file line of a process prepares it, so each try is a
    // process of its own. Each line of a try is written once and whole, to the file or to
    // standard output, whichever way the race went; the lines after it, with the flag held,
    // go where the flag says.
    if (!inOwnProcess())
        return;
    settings.XinitializeApplication(C_appName, C_appName, false, false);
    const juce::File logFile = appFolder().getChildFile("DravikSystem.log");
    const juce::File outFile = home.child("child-stdout.txt");
    const std::string outPath = outFile.getFullPathName().toStdString();
    constexpr int C_lines = 20;
    int crashed = 0;
    int misplaced = 0;
    int toFile = 0;
    int toConsole = 0;
    for (int attempt = 0; attempt < 1500; ++attempt)
    {
        // A try whose lines all went to the console leaves no file of its own.
        logFile.deleteFile();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (std::freopen(outPath.c_str(), "w", stdout) == nullptr)
                ::_exit(3);
            std::atomic<bool> done { false };
            std::atomic<bool> switching { false };
            std::thread toggler([&] {
                while (!done.load())
                {
                    settings.m_logToFile = true;
                    settings.m_logToFile = false;
                    switching = true;
                }
            });
            while (!switching.load())
                std::this_thread::yield();
            for (int line = 0; line < C_lines; ++line)
                XLogger::Xlog(XLOG_ERROR, "racing the switch " + juce::String(line) + ".");
            done = true;
            toggler.join();
            settings.m_logToFile = true;
            XLogger::Xlog(XLOG_ERROR, "held on");
            settings.m_logToFile = false;
            XLogger::Xlog(XLOG_ERROR, "held off");
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            ++crashed;
            continue;
        }

        const std::string file = readText(logFile);
        const std::string console = readText(outFile);
        const auto count = [](const std::string& text, const std::string& what) {
            size_t found = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++found;
            return found;
        };
        bool placed = count(file, "* held on\r\n") == 1 && count(console, "held on") == 0
            && count(console, "* held off\n") == 1 && count(file, "held off") == 0;
        for (int line = 0; line < C_lines; ++line)
        {
            const std::string text = "* racing the switch " + std::to_string(line) + ".";
            const size_t inFile = count(file, text + "\r\n");
            const size_t onConsole = count(console, text + "\n");
            toFile += static_cast<int>(inFile);
            toConsole += static_cast<int>(onConsole);
            // Once, whole, in one place: nothing else of the line anywhere.
            placed = placed && inFile + onConsole == 1 && count(file, text) == inFile && count(console, text) == onConsole;
        }
        if (!placed && ++misplaced == 1)
            ADD_FAILURE() << "try " << attempt << ", file:\n" << file << "\nconsole:\n" << console;
    }
    EXPECT_EQ(crashed, 0);
    EXPECT_EQ(misplaced, 0);
    // Both ways were taken: the flag was seen on and off.
    EXPECT_GT(toFile, 0);
    EXPECT_GT(toConsole, 0);
}

TEST_F(SystemSetting, WithoutAnIdentityFileTheEmbeddedDefaultIsUsedAndNotWritten)
{
    XPellanorDeviceID* identity = startControlEngine("10.1.2.3");

    ASSERT_EQ(settings.XgetSystemDevice(), identity);
    EXPECT_EQ(identity->XgetDeviceID(), 102u);
    EXPECT_EQ(identity->XgetDeviceName(), "DRAVIK_CONTROL_SYSTEM");
    EXPECT_EQ(identity->XgetDeviceModelName(), "DRAVIK_CONTROL_SYSTEM");
    EXPECT_EQ(bytes(identity->XgetDeviceMac().data(), 6), (std::vector<unsigned char> { 0, 0, 0, 0, 0, 0x66 }));
    EXPECT_EQ(identity->XgetDeviceIPString(), "10.1.2.3");
    EXPECT_EQ(identity->XgetDeviceVersion(), "4.9.0");
    EXPECT_FALSE(identity->XgetDeviceDHCPEnabled());
    EXPECT_FALSE(identity->XgetDeviceSupportFWUpgrade());
    EXPECT_EQ(settings.m_ownIPList, (juce::StringArray { "10.1.2.3", "172.16.0.1" }));

    EXPECT_FALSE(appFolder().getChildFile("SystemDevice.xml").exists());
    const std::string saved = readText(appFolder().getChildFile("Settings.xml"));
    EXPECT_NE(saved.find(" LAST_USED_IP=\"10.1.2.3\" LAST_USED_MAC=\"\" "), std::string::npos) << saved;
    EXPECT_EQ(settings.m_lastUsedIP, "10.1.2.3");
}

TEST_F(SystemSetting, AnIdentityFileIsLoadedAndItsModelNameCorrected)
{
    writeSystemDevice("<DEVICE ID=\"555\" NAME=\"Studio &amp; Hall\" MODEL_NAME=\"OLD_MODEL\" MAC=\"00-00-00-00-02-2B\""
                      " IP=\"1.1.1.1\" DHCP=\"1\" TIMEZONE=\"UTC\"/>");

    XPellanorDeviceID* identity = startControlEngine("10.1.2.3");

    EXPECT_EQ(identity->XgetDeviceID(), 555u);
    EXPECT_EQ(identity->XgetDeviceName(), "Studio & Hall");
    EXPECT_EQ(identity->XgetDeviceModelName(), "DRAVIK_CONTROL_SYSTEM");
    EXPECT_TRUE(identity->XgetDeviceDHCPEnabled());
    EXPECT_EQ(identity->XgetDeviceTimeZone(), "UTC");
    // The given IP wins over the file's.
    EXPECT_EQ(identity->XgetDeviceIPString(), "10.1.2.3");

    // Rewritten at once with the program's model name, framed as a DEVICE element.
    const std::string rewritten = readText(appFolder().getChildFile("SystemDevice.xml"));
    EXPECT_EQ(rewritten.rfind(systemHeader() + "\n<DEVICE ID=\"555\" NAME=\"Studio &amp; Hall\" MODEL_NAME=\"DRAVIK_CONTROL_SYSTEM\" ", 0), 0u)
        << rewritten;
    EXPECT_EQ(rewritten.substr(rewritten.size() - 22), "\">\n</DEVICE>\n</ORVANE>") << rewritten;
    EXPECT_FALSE(appFolder().getChildFile("temp_SystemDevice.xml").exists());

    // The identity carries device passwords: nobody but its owner may read the file.
    struct stat info {};
    ASSERT_EQ(::stat(appFolder().getChildFile("SystemDevice.xml").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SystemSetting, AnIdentityFileWithTheRightModelIsLeftAlone)
{
    const std::string element = "<DEVICE ID=\"555\" NAME=\"Studio\" MODEL_NAME=\"DRAVIK_CONTROL_SYSTEM\"/>";
    writeSystemDevice(element);
    const std::string before = readText(appFolder().getChildFile("SystemDevice.xml"));

    XPellanorDeviceID* identity = startControlEngine();

    EXPECT_EQ(identity->XgetDeviceName(), "Studio");
    EXPECT_EQ(readText(appFolder().getChildFile("SystemDevice.xml")), before);
}

TEST_F(SystemSetting, ADamagedIdentityFileLoadsNothingAndDoesNotStopStartUp)
{
    const std::string good = systemHeader() + "\n<DEVICE ID=\"555\" NAME=\"Studio\" MODEL_NAME=\"X\"/>\n</ORVANE>";
    // A file that does not parse, or has no DEVICE element, loads nothing, and says nothing.
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        { "truncated", good.substr(0, good.size() - 30) },
        { "empty", "" },
        { "not XML", "ID=555\n" },
        { "no DEVICE element", systemHeader() + "\n<DEVICE_PELLANOR ID=\"555\"/>\n</ORVANE>" },
        // A byte that is no UTF-8 inside the name: JUCE's parser would load the identity with
        // a name whose walks run past its end.
        { "not UTF-8 inside the name", systemHeader() + "\n<DEVICE ID=\"555\" NAME=\"Caf\xE9 au lait\" MODEL_NAME=\"X\"/>\n</ORVANE>" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(appFolder().createDirectory());
        ASSERT_TRUE(writeDocument(appFolder().getChildFile("SystemDevice.xml"), c.content));

        XPellanorDeviceID* identity = nullptr;
        const std::string log = loggedBy([&] { identity = startControlEngine("10.9.8.7"); });

        EXPECT_EQ(log, "") << c.what;
        EXPECT_EQ(identity->XgetDeviceID(), 0u) << c.what;
        EXPECT_EQ(identity->XgetDeviceName(), "") << c.what;
        EXPECT_EQ(identity->XgetDeviceModelName(), "DRAVIK_CONTROL_SYSTEM") << c.what;
        EXPECT_EQ(identity->XgetDeviceIPString(), "10.9.8.7") << c.what;
        EXPECT_EQ(identity->XgetDeviceVersion(), "4.9.0") << c.what;

        // The model correction replaced the damaged file with a readable one.
        std::unique_ptr<juce::XmlElement> reread = juce::XmlDocument::parse(appFolder().getChildFile("SystemDevice.xml"));
        ASSERT_NE(reread, nullptr) << c.what;
        ASSERT_NE(reread->getChildByName("DEVICE"), nullptr) << c.what;
        EXPECT_EQ(reread->getChildByName("DEVICE")->getStringAttribute("MODEL_NAME"), "DRAVIK_CONTROL_SYSTEM");
    }
}

// A name a peer set (the rename request of the older family takes any bytes) may hold control
// characters: the identity saved with it is read back at the next start, not replaced by one
// of ID 0 and an empty name.
TEST_F(SystemSetting, AnIdentitySavedWithControlCharactersInItsNameIsReadBackAtTheNextStart)
{
    XPellanorDeviceID* identity = startControlEngine();
    identity->XsetDeviceID(555);
    const juce::String name = juce::String("Hall") + juce::String::charToString(1) + "A" + juce::String::charToString(0x1F)
                              + juce::String::charToString(0xFFFF);
    identity->XsetDeviceName(name);
    ASSERT_TRUE(settings.XsaveSystemDeviceXML());
    const juce::File file = appFolder().getChildFile("SystemDevice.xml");
    const std::string saved = readText(file);

    juce::File header = file;
    juce::String app, version;
    OrvaneOemID oem = ORVANE_OEM_UNKNOWN;
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(header, app, version, oem), 4);

    freshSettings();
    XPellanorDeviceID* next = nullptr;
    const std::string log = loggedBy([&] { next = startControlEngine(); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(next->XgetDeviceID(), 555u);
    EXPECT_EQ(next->XgetDeviceName(), name);
    EXPECT_EQ(readText(file), saved);
}

TEST_F(SystemSetting, AnIdentityFileWithContentAfterItsRootIsRead)
{
    // JUCE's parser reads no further than the root element.
    ASSERT_TRUE(appFolder().createDirectory());
    ASSERT_TRUE(writeText(appFolder().getChildFile("SystemDevice.xml"),
                          systemHeader() + "\n<DEVICE ID=\"555\" NAME=\"Studio\" MODEL_NAME=\"DRAVIK_CONTROL_SYSTEM\"/>\n</ORVANE><X/>"));
    XPellanorDeviceID* identity = startControlEngine();
    EXPECT_EQ(identity->XgetDeviceID(), 555u);
    EXPECT_EQ(identity->XgetDeviceName(), "Studio");
}

TEST_F(SystemSetting, TheMacTextSetsMacAndDeviceID)
{
    const struct
    {
        const char* mac;
        std::vector<unsigned char> bytes;
        std::uint64_t id;
    } cases[] = {
        { "00:11:22:33:44:55", { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 }, 0x0000001122334455ull },
        { "02-AB-cd-00-00-01", { 0x02, 0xAB, 0xCD, 0x00, 0x00, 0x01 }, 0x000002ABCD000001ull },
        // Malformed: six zero bytes and device ID 0, not the embedded default's.
        { "not a mac", { 0, 0, 0, 0, 0, 0 }, 0 },
    };
    settings.XinitializeApplication(C_appName, C_appName, false, false);

    for (const auto& c : cases)
    {
        auto* identity = new XPellanorDeviceID();
        settings.XinitializeSystemDevice(identity, c.mac, "10.0.0.1", {});
        EXPECT_EQ(bytes(identity->XgetDeviceMac().data(), 6), c.bytes) << c.mac;
        EXPECT_EQ(identity->XgetDeviceID(), c.id) << c.mac;
        EXPECT_EQ(settings.m_lastUsedMAC, c.mac);
    }
}

TEST_F(SystemSetting, AnUnusableIpTextGivesZeroAddress)
{
    for (const char* ip : { "", "300.1.1.1", "10.0.0" })
    {
        XPellanorDeviceID* identity = startControlEngine(ip);
        EXPECT_EQ(bytes(identity->XgetDeviceIP().data(), 4), (std::vector<unsigned char> { 0, 0, 0, 0 })) << ip;
        EXPECT_EQ(identity->XgetDeviceIPString(), "0.0.0.0") << ip;
        EXPECT_EQ(settings.m_lastUsedIP, ip);
    }
}

TEST_F(SystemSetting, TheUpgradeFlagMarksAPellanorIdentityOnly)
{
    auto* pellanor = new XPellanorDeviceID();
    settings.XinitializeSystemDevice(pellanor, "", "10.0.0.1", {}, true);
    EXPECT_TRUE(pellanor->XgetDeviceSupportFWUpgrade());

    std::atomic<int> destroyed { 0 };
    auto* other = new CountingDeviceID(destroyed);
    settings.XinitializeSystemDevice(other, "", "10.0.0.1", {}, true);
    EXPECT_EQ(settings.XgetSystemDevice(), other);
    // The identity counts into this frame: it must die before the frame ends, not in the
    // fixture's clean-up.
    XSystemSetting::XsingletonCleanup();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(SystemSetting, TheSettingsOwnTheIdentity)
{
    std::atomic<int> destroyed { 0 };
    auto* first = new CountingDeviceID(destroyed);
    settings.XinitializeSystemDevice(first, "", "10.0.0.1", {});
    // Handing over the same identity again must not delete it.
    settings.XinitializeSystemDevice(first, "", "10.0.0.2", {});
    EXPECT_EQ(destroyed, 0);

    settings.XinitializeSystemDevice(new CountingDeviceID(destroyed), "", "10.0.0.1", {});
    EXPECT_EQ(destroyed, 1);

    XSystemSetting::XsingletonCleanup();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(settings.XgetSystemDevice(), nullptr);
    EXPECT_EQ(settings.m_lastUsedIP, "10.0.0.1");

    // No identity given: logged, and nothing changes.
    settings.m_lastUsedIP = "kept";
    const std::string log = loggedBy([&] { settings.XinitializeSystemDevice(nullptr, "", "10.0.0.3", {}); });
    EXPECT_NE(log.find("XSystemSetting::XinitializeSystemDevice: no identity given"), std::string::npos) << log;
    EXPECT_EQ(settings.m_lastUsedIP, "kept");
}

TEST_F(SystemSetting, SavedIdentityReadsBackAsTheSameIdentity)
{
    XPellanorDeviceID* identity = startControlEngine();
    identity->XsetDeviceName(juce::String("Hall \"A\" <1>"));
    identity->XsetDevicePresetHash(3, "0123456789abcdef0123456789abcdef");

    ASSERT_TRUE(settings.XsaveSystemDeviceXML());

    const std::string text = readText(appFolder().getChildFile("SystemDevice.xml"));
    EXPECT_EQ(text.rfind(systemHeader() + "\n<DEVICE ID=\"102\" NAME=\"Hall &quot;A&quot; &lt;1&gt;\" ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 22), "\">\n</DEVICE>\n</ORVANE>");

    std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(appFolder().getChildFile("SystemDevice.xml"));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->getChildByName("DEVICE"), nullptr);
    XPellanorDeviceID reread;
    reread.XloadDeviceIDXML(root->getChildByName("DEVICE"));
    EXPECT_TRUE(reread.XisTheSameID(identity));
    EXPECT_EQ(reread.XgetDevicePresetHash(3), "0123456789abcdef0123456789abcdef");
}

// The save reports a failure by its result alone.
TEST_F(SystemSetting, SavingWithoutAnIdentityOrWithABlockedFileFails)
{
    settings.XinitializeApplication(C_appName, C_appName, false, false);
    bool saved = true;
    std::string log = loggedBy([&] { saved = settings.XsaveSystemDeviceXML(); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(log, "");

    startControlEngine();
    ASSERT_TRUE(settings.XsaveSystemDeviceXML());
    const std::string before = readText(appFolder().getChildFile("SystemDevice.xml"));
    ASSERT_TRUE(appFolder().getChildFile("temp_SystemDevice.xml").createDirectory());
    settings.XgetSystemDevice()->XsetDeviceName(juce::String("changed"));

    log = loggedBy([&] { saved = settings.XsaveSystemDeviceXML(); });

    EXPECT_FALSE(saved);
    EXPECT_EQ(log, "");
    EXPECT_EQ(readText(appFolder().getChildFile("SystemDevice.xml")), before);
}

// The file is written through a buffer: a disk that takes only part of it (or none) shows only
// when the buffer goes out. The file before stays, and the save answers false. Each save runs
// in a child process that may write only so many bytes to any file.
TEST_F(SystemSetting, AnIdentityTheDiskDoesNotTakeWholeLeavesTheFileBefore)
{
    startControlEngine();
    ASSERT_TRUE(settings.XsaveSystemDeviceXML());
    const juce::File file = appFolder().getChildFile("SystemDevice.xml");
    const std::string before = readText(file);
    ASSERT_GT(before.size(), 200u);
    settings.XgetSystemDevice()->XsetDeviceName(juce::String("changed"));

    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        EXPECT_EQ(answerInChild([&] {
                      if (! limitFileSize(limit))
                          return false;
                      return ! settings.XsaveSystemDeviceXML() && readText(file) == before;
                  }),
                  ChildOutcome::True);
    }
    // With room, the same save goes through.
    ASSERT_TRUE(settings.XsaveSystemDeviceXML());
    EXPECT_NE(readText(file).find("NAME=\"changed\""), std::string::npos);
}

// No size limit: a large file is read like a small one.
TEST_F(SystemSetting, ALargeIdentityFileIsRead)
{
    writeSystemDevice("<!--" + std::string(1100 * 1024, ' ') + "-->\n<DEVICE ID=\"555\" NAME=\"Studio\" MODEL_NAME=\"DRAVIK_CONTROL_SYSTEM\"/>");
    ASSERT_GT(appFolder().getChildFile("SystemDevice.xml").getSize(), 1024 * 1024);

    XPellanorDeviceID* identity = nullptr;
    const std::string log = loggedBy([&] { identity = startControlEngine(); });

    EXPECT_EQ(log, "");
    EXPECT_EQ(identity->XgetDeviceID(), 555u);
    EXPECT_EQ(identity->XgetDeviceName(), "Studio");
}

TEST_F(SystemSetting, StatusBitsOfTheOwnIdentity)
{
    EXPECT_EQ(settings.XgetSystemDeviceStatusFlag(), 0u);
    EXPECT_FALSE(settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_UPDATING_CONFIG, true));

    startControlEngine();
    EXPECT_TRUE(settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_UPDATING_CONFIG, true));
    EXPECT_EQ(settings.XgetSystemDeviceStatusFlag(), 0x80u);
    EXPECT_FALSE(settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_UPDATING_CONFIG, true));
    EXPECT_TRUE(settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_MUTE, true));
    EXPECT_EQ(settings.XgetSystemDeviceStatusFlag(), 0x84u);
    EXPECT_TRUE(settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_UPDATING_CONFIG, false));
    EXPECT_EQ(settings.XgetSystemDeviceStatusFlag(), 0x4u);

    XSystemSetting::XsingletonCleanup();
    EXPECT_EQ(settings.XgetSystemDeviceStatusFlag(), 0u);
    EXPECT_FALSE(settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_MUTE, false));
}

// The daemon's handler threads set and clear different bits of the own identity at once;
// none of them may undo another's change.
TEST_F(SystemSetting, StatusBitsChangedFromManyThreadsAreNotLost)
{
    startControlEngine();
    const OrvaneDeviceStatusFlag bits[] = { DEVICE_STATUS_FLASHING, DEVICE_STATUS_MUTE, DEVICE_STATUS_OVERHEAT,
                                            DEVICE_STATUS_LOADING_NETLIST, DEVICE_STATUS_UPDATING_CONFIG,
                                            DEVICE_STATUS_INFO_UPDATED, DEVICE_STATUS_FW_UPGRADE_ERROR,
                                            DEVICE_STATUS_DSP_CORE1_OVERLOAD };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (OrvaneDeviceStatusFlag bit : bits)
        threads.emplace_back([&, bit]
        {
            for (int i = 0; i < 5000; ++i)
            {
                if (!settings.XupdateSystemDeviceStatusFlag(bit, true) || (settings.XgetSystemDeviceStatusFlag() & bit) == 0)
                    ++failures;
                if (!settings.XupdateSystemDeviceStatusFlag(bit, false) || (settings.XgetSystemDeviceStatusFlag() & bit) != 0)
                    ++failures;
            }
            settings.XupdateSystemDeviceStatusFlag(bit, true);
        });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(settings.XgetSystemDeviceStatusFlag(), 0x2000u | 0x200u | 0x100u | 0x80u | 0x20u | 0x8u | 0x4u | 0x2u);
}

// While the own identity is replaced or dropped, status calls of other threads must find
// either a whole identity or none, never a deleted one.
TEST_F(SystemSetting, StatusCallsAreSafeWhileTheIdentityIsReplaced)
{
    settings.XinitializeApplication(C_appName, C_appName, false, false);
    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 };
    std::atomic<int> dyingSeen { 0 };
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t)
        users.emplace_back([&]
        {
            while (!stop)
            {
                settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_BUSY, true);
                const unsigned int word = settings.XgetSystemDeviceStatusFlag();
                // Only the bit set here ever appears, never the mark of a dying identity.
                if ((word & ~0x1u) != 0)
                    ++dyingSeen;
                if (auto access = settings.XaccessSystemDevice())
                    if (access->XgetDeviceStatusFlag() == C_dyingStatus)
                        ++dyingSeen;
                settings.XupdateSystemDeviceStatusFlag(DEVICE_STATUS_BUSY, false);
                ++calls;
            }
        });

    std::atomic<int> destroyed { 0 };
    for (int i = 0; i < 300; ++i)
    {
        settings.XinitializeSystemDevice(new CountingDeviceID(destroyed), "", "10.0.0.1", {});
        if (i % 3 == 0)
            XSystemSetting::XsingletonCleanup();
    }
    stop = true;
    for (auto& t : users)
        t.join();

    EXPECT_GT(calls, 0);
    EXPECT_EQ(dyingSeen, 0);
    XSystemSetting::XsingletonCleanup();
    EXPECT_EQ(destroyed, 300);
}

TEST_F(SystemSetting, RecentProjectsMoveToTheFront)
{
    settings.XinitializeApplication(C_appName, C_appName, false, false);
    settings.m_recentProjects[0] = "A";
    settings.m_recentProjects[1] = "B";
    settings.m_recentProjects[2] = "C";

    settings.XupdateRecentProjectList("C");
    EXPECT_EQ(juce::StringArray(settings.m_recentProjects, 4), (juce::StringArray { "C", "A", "B", "" }));

    settings.XupdateRecentProjectList("C");
    EXPECT_EQ(juce::StringArray(settings.m_recentProjects, 4), (juce::StringArray { "C", "A", "B", "" }));

    // Case matters: "a" is a new path.
    settings.XupdateRecentProjectList("a");
    EXPECT_EQ(juce::StringArray(settings.m_recentProjects, 5), (juce::StringArray { "a", "C", "A", "B", "" }));

    // With every slot taken, a new path pushes the last one out.
    for (int i = 0; i < XSystemSetting::C_recentProjectCount; ++i)
        settings.m_recentProjects[i] = "P" + juce::String(i);
    settings.XupdateRecentProjectList("new");
    EXPECT_EQ(juce::StringArray(settings.m_recentProjects, 10),
              (juce::StringArray { "new", "P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8" }));

    // Every change is saved at once.
    EXPECT_FALSE(settings.m_changed);
    const std::string saved = readText(appFolder().getChildFile("Settings.xml"));
    EXPECT_NE(saved.find(" RECENT_0=\"new\" RECENT_1=\"P0\" "), std::string::npos) << saved;
    EXPECT_NE(saved.find(" RECENT_9=\"P8\">"), std::string::npos) << saved;
}

TEST_F(SystemSetting, LocallyInstalledLuaDrivers)
{
    settings.XinitializeApplication(C_appName, C_appName, false, false);
    settings.XaddLocallyInstalledLuaDriverID(7);
    settings.XaddLocallyInstalledLuaDriverID(9);
    settings.XaddLocallyInstalledLuaDriverID(7);
    EXPECT_EQ(settings.m_installedLuaDrivers, (juce::Array<unsigned int> { 7u, 9u }));

    juce::Array<unsigned int> list { 9u, 1u };
    settings.XgetListOfLocallyInstalledLuaDriverID(list);
    EXPECT_EQ(list, (juce::Array<unsigned int> { 9u, 1u, 7u }));

    settings.m_installedLuaDrivers.add(9u);
    settings.XremoveLocallyInstalledLuaDriverID(9);
    EXPECT_EQ(settings.m_installedLuaDrivers, (juce::Array<unsigned int> { 7u }));

    // Each change saved the settings file.
    EXPECT_TRUE(appFolder().getChildFile("Settings.xml").existsAsFile());
    EXPECT_FALSE(settings.m_changed);
}

TEST_F(SystemSetting, SettingsFilePathsFollowTheFolder)
{
    EXPECT_EQ(settings.XgetSettingsFilePath("Devices.xml"), root.path() + "/Devices.xml");
    settings.XinitializeApplication(C_appName, C_appName, false, false);
    EXPECT_EQ(settings.XgetSettingsFilePath("Devices.xml"), appFolder().getFullPathName() + "/Devices.xml");
}

TEST_F(SystemSetting, TheLanguageOfTheSettingsFileChoosesTheTextsTheEngineShows)
{
    // The control engine's start-up reads LANGUAGE from "Settings.xml" and every lookup of the
    // three tables answers in that language from then on; an untranslated cell answers English.
    struct Case
    {
        int language;
        const char* networkView;   // label 0
        const char* selectProject; // message 0
        const char* notOnline;     // tooltip 0
    };
    const Case cases[] = {
        { 0, "Network View", "Please select the project file to open.", "Device not Online." },
        { 1, "网络模式", "请选择项目", "设备不在线." },
        { 2, "網絡模式", "請選擇項目", "設備不在線." },
        { 3, "Netzwerk", "Bitte wählen Sie das Projekt aus, das geöffnet werden soll", "Gerät nicht Online." },
        { 4, "Network View", "Please select the project file to open.", "Device not Online." },
        { 5, "Vue Réseau", "Veuillez sélectionner le fichier de Projet à ouvrir.", "Appareil pas Online." },
        { 6, "Visualización Red", "Por favor, seleccione el archivo de proyecto que desea abrir", "¡Dispositivo no OnLine." },
    };
    const XLabelTextID saveProject = static_cast<XLabelTextID>(10);
    const XTooltipsID addComponent = static_cast<XTooltipsID>(9);
    for (const Case& c : cases)
    {
        ASSERT_TRUE(appFolder().createDirectory());
        ASSERT_TRUE(writeText(appFolder().getChildFile("Settings.xml"),
                              systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"" + std::to_string(c.language) + "\"/>\n</ORVANE>"));
        settings.XinitializeApplication(C_appName, C_appName, false, false);

        EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(0)), juce::String::fromUTF8(c.networkView)) << c.language;
        EXPECT_EQ(XLiteral::XgetString(static_cast<XLiteralID>(0)), juce::String::fromUTF8(c.selectProject)) << c.language;
        EXPECT_EQ(XTooltips::XgetString(static_cast<XTooltipsID>(0)), juce::String::fromUTF8(c.notOnline)) << c.language;
        // Rows beyond the few pinned ones are translated too, in every language but Italian.
        const bool translated = c.language != 0 && c.language != 4;
        EXPECT_EQ(XLabelText::XgetLabel(saveProject) != "Save Project", translated) << c.language;
        EXPECT_EQ(XTooltips::XgetString(addComponent) != "Drag and drop component into design area to add component", translated) << c.language;
        // "Clear" has a text only in French and Spanish.
        EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(35)) == "Clear", c.language != 5 && c.language != 6) << c.language;
    }
    settings.m_language = 0;
    XLabelText::XsetLanguage(XLANGUAGE_ENGLISH);
    XLiteral::XsetLanguage(XLANGUAGE_ENGLISH);
    XTooltips::XsetLanguage(XLANGUAGE_ENGLISH);
}
