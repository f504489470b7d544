// The registration of the devices that described protocols and Lua drivers serve: both kinds
// share one list, each pass registers its own kind and logs the entries of the other.
#include "../../core/CapturedLog.h"

#include "../lua/LuaRuntimeTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "engine/XControllerProcessor.h"
#include "engine/XProtocolRegistration.h"
#include "generic/XGenericDSPService.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// A Pass accepts exactly one ID, so C_protocol and C_driver are foreign to each other's pass and
// C_unknown is foreign to both.
constexpr unsigned int C_protocol = 700001;
constexpr unsigned int C_driver = 4000007;
constexpr unsigned int C_unknown = 123;

// The tests append the decimal ID straight after the colon, so the text looked for with C_driver
// ends in "ID :4000007". The wording is compared with the log as it stands, spelling included.
const char* const C_genericLine = "XControllerProcessor::xregisterGenericProtocols: Error Registering Generic Protocl ID :";
const char* const C_luaLine = "XControllerProcessor::xregisterLuaDeviceDrivers: Error Registering Lua Driver ID :";

/** One pass's kind over a library holding one protocol and one driver: registers what its
    own library holds and records it. */
struct Pass
{
    // The callback captures this and fills the registered list of this very object. A Pass must
    // therefore stay where it was built: the callback in a copy would still write to the first
    // one.
    Pass(const char* line, unsigned int own, bool refuse = false)
    {
        kind.failureLine = line;
        kind.registerDevice = [this, own, refuse](const juce::String& address, unsigned int id,
                                                  XDeviceGenericParameterID*, juce::String& error) {
            // A foreign ID returns false and leaves error untouched, which lets a test tell "not
            // my kind" from a refusal of the own kind, where error names the address.
            if (id != own)
                return false;
            if (refuse)
            {
                error = "Device Driver already registered for IP address : " + address;
                return false;
            }
            registered.push_back(address.toStdString());
            return true;
        };
    }
    XProtocolRegistrationKind kind;
    std::vector<std::string> registered;
};

// The raw pointer stays valid while owned grows, because the vector moves only the unique_ptrs and
// not the objects they hold.
XDSPGenericParameterID* device(std::vector<std::unique_ptr<XDSPGenericParameterID>>& owned, const char* address,
                               unsigned int id)
{
    owned.push_back(std::make_unique<XDSPGenericParameterID>());
    owned.back()->XsetDeviceIPAddress(address);
    bool changed = false;
    owned.back()->XsetProtocolID(id, changed);
    return owned.back().get();
}
} // namespace

class ProtocolRegistrationTest : public LogCaptureTest
{
protected:
    // Declared before devices, which keeps raw pointers to these objects, so that the list is
    // destroyed first and its pointers never dangle.
    std::vector<std::unique_ptr<XDSPGenericParameterID>> owned;
    XProtocolDevices devices;
};

TEST_F(ProtocolRegistrationTest, EachPassRegistersItsOwnKindAndLogsTheEntriesOfTheOther)
{
    devices.XaddDevice(*device(owned, "10.0.0.1", C_protocol));
    devices.XaddDevice(*device(owned, "10.0.0.2", C_driver));
    Pass generic(C_genericLine, C_protocol);
    Pass lua(C_luaLine, C_driver);
    juce::String error;
    // Both results start as true, so the checks for false prove that the pass returned it.
    bool genericResult = true;
    bool luaResult = true;
    const auto genericLines = capturedLog([&] { genericResult = XregisterProtocolDevices(devices, generic.kind, error); });
    const auto luaLines = capturedLog([&] { luaResult = XregisterProtocolDevices(devices, lua.kind, error); });
    EXPECT_FALSE(genericResult);
    EXPECT_FALSE(luaResult);
    EXPECT_EQ(generic.registered, std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(lua.registered, std::vector<std::string>{"10.0.0.2"});
    // Exactly one line per pass also shows that the entry of the own kind was registered without
    // logging anything.
    ASSERT_EQ(genericLines.size(), 1u);
    EXPECT_TRUE(containsMessage(genericLines, C_genericLine + std::to_string(C_driver)));
    ASSERT_EQ(luaLines.size(), 1u);
    EXPECT_TRUE(containsMessage(luaLines, C_luaLine + std::to_string(C_protocol)));
    // Neither pass met a refusal, only a foreign ID, so no error text may be left behind.
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(ProtocolRegistrationTest, FailuresOfTheOwnKindAreLoggedByIDAndThePassGoesOn)
{
    devices.XaddDevice(*device(owned, "10.0.0.1", C_unknown));
    devices.XaddDevice(*device(owned, "0.0.0.0", C_driver));
    devices.XaddDevice(*device(owned, "10.0.0.3", C_noObjectID));
    devices.XaddDevice(*device(owned, "10.0.0.4", C_driver));
    devices.XaddDevice(*device(owned, "10.0.0.5", C_driver));
    // Index 4 is 10.0.0.5. Only its parameter entry is cleared; its address and ID stay in their
    // lists, so the entry is still visited.
    devices.parameters.set(4, nullptr);
    // With refuse set, even the own ID fails, and the callback writes the address into error.
    Pass lua(C_luaLine, C_driver, true);
    juce::String error;
    bool result = true;
    const auto lines = capturedLog([&] { result = XregisterProtocolDevices(devices, lua.kind, error); });
    EXPECT_FALSE(result);
    // The unknown ID, the refused registration and the device without attributes; the
    // unaddressed device and the one without ID are passed over.
    EXPECT_TRUE(containsMessage(lines, C_luaLine + std::to_string(C_unknown)));
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(error, "Device Driver already registered for IP address : 10.0.0.4");
}

TEST_F(ProtocolRegistrationTest, ADeviceIsListedOnceByAddressTheFirstParameterWinning)
{
    devices.XaddDevice(*device(owned, "10.0.0.1", C_protocol));
    devices.XaddDevice(*device(owned, "10.0.0.1", C_driver));
    devices.XaddDevice(*device(owned, "10.0.0.2", C_driver));
    EXPECT_EQ(devices.addresses, juce::StringArray({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(devices.ids, juce::Array<OrvaneObjectID>({static_cast<OrvaneObjectID>(C_protocol), static_cast<OrvaneObjectID>(C_driver)}));
    EXPECT_EQ(devices.parameters[0], owned[0].get());
    // The lists run in parallel by index. Three parameters were offered and the second was
    // dropped, so entry 1 belongs to owned[2], not owned[1].
    EXPECT_EQ(devices.parameters[1], owned[2].get());
}

/** The controller's two registrations against the real registries: a Lua driver of the
    library and an ID that names nothing. */
class ControllerRegistrationTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        auto driver = luaDriver("function LuaDriverInitialization(pid, ip, params) end\n", C_driver, "RegistrationDriver");
        ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XreplaceDefinition(C_driver, driver.get()));
        // Ownership is given up only after the library has taken the driver. If the replacement
        // fails, ASSERT_TRUE leaves SetUp early and the unique_ptr still frees it.
        driver.release();
        devices.XaddDevice(*device(owned, "10.0.0.1", C_driver));
        devices.XaddDevice(*device(owned, "10.0.0.2", C_unknown));
    }
    void TearDown() override
    {
        XLuaDeviceDriverManager::XclearInstance();
        XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XremoveDefinition(C_driver);
        LogCaptureTest::TearDown();
    }

    std::vector<std::unique_ptr<XDSPGenericParameterID>> owned;
    XProtocolDevices devices;
};

TEST_F(ControllerRegistrationTest, TheLuaPassStartsTheDriverOfItsDeviceAndLogsTheIDThatNamesNothing)
{
    juce::String error;
    bool result = true;
    const auto lines = capturedLog(
        [&] { result = XControllerProcessor::xregisterLuaDeviceDrivers(devices.addresses, devices.ids, devices.parameters, error); });
    EXPECT_FALSE(result);
    EXPECT_NE(XLuaDeviceDriverManager::XgetInstance()->XgetDeviceDriverProcessor("10.0.0.1"), nullptr);
    EXPECT_EQ(XLuaDeviceDriverManager::XgetInstance()->XgetDeviceDriverProcessor("10.0.0.2"), nullptr);
    EXPECT_TRUE(containsMessage(lines, C_luaLine + std::to_string(C_unknown))) << ::testing::PrintToString(lines);
    EXPECT_FALSE(containsMessage(lines, C_luaLine + std::to_string(C_driver)));
}

TEST_F(ControllerRegistrationTest, TheGenericPassLeavesTheDriversDeviceAloneAndLogsItWithTheIDThatNamesNothing)
{
    XGenericDSPService* service = XGenericDSPService::XgetInstance();
    // The service is a shared instance that may hold lists from elsewhere, so the test compares
    // with the count before the pass rather than with zero.
    const int lists = service->XgetNumberOfProcessingLists();
    juce::String error;
    bool result = true;
    const auto lines = capturedLog(
        [&] { result = XControllerProcessor::xregisterGenericProtocols(devices.addresses, devices.ids, devices.parameters, error); });
    EXPECT_FALSE(result);
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), lists);
    // The generic pass must not start the Lua driver either, although its ID is in the Lua library
    // at this point.
    EXPECT_EQ(XLuaDeviceDriverManager::XgetInstance()->XgetDeviceDriverProcessor("10.0.0.1"), nullptr);
    EXPECT_TRUE(containsMessage(lines, C_genericLine + std::to_string(C_unknown))) << ::testing::PrintToString(lines);
    EXPECT_TRUE(containsMessage(lines, C_genericLine + std::to_string(C_driver)));
}
