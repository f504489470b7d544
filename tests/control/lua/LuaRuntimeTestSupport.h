#pragma once
// Shared pieces of the Lua driver tests: a driver definition made from a script text, a listener
// that records what drivers report and answers their value requests, and a fixture that
// registers drivers with the manager and clears them afterwards.
#include "TestSupport.h"

#include "definitions/XLuaDeviceDriverDefinition.h"
#include "lua/XLuaDeviceDriverManager.h"
#include "lua/XLuaDeviceDriverProcessor.h"
#include "network/XNetworkTimerManager.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dravik::test
{
inline std::unique_ptr<XLuaDeviceDriverDefinition> luaDriver(const std::string& script, unsigned int id = 4000007,
                                                             const char* name = "TestDriver")
{
    auto definition = std::make_unique<XLuaDeviceDriverDefinition>();
    definition->XsetDefinitionID(id);
    definition->XsetDefinitionName(name);
    definition->XsetLuaScript(juce::String::fromUTF8(script.c_str()));
    return definition;
}

/** The key under which a driver of the definition at 127.0.0.1 reports the UI object name: the
    same a panel control or an IO module of the driver binds to. */
inline std::unique_ptr<XDSPGenericParameterID> luaDriverParameter(XLuaDeviceDriverDefinition& definition,
                                                                   const juce::String& name)
{
    auto key = std::make_unique<XDSPGenericParameterID>();
    XLuaDeviceDriverDefinition::XinitializeLuaDriverParameterIDData(key.get());
    key->XsetDevicePhysicalID(0x7F000001);
    bool changed = false;
    key->XsetProtocolID(definition.XgetDefinitionID(), changed);
    key->XreplaceKeyAttr(0, name);
    key->XregenerateProxyKey();
    return key;
}

/** Records every reported value by key (in order) and answers value requests from a table. */
class RecordingDriverListener : public XLuaDeviceDriverListener
{
public:
    void XLuaDeviceDriverDataUpdated(XDSPGenericParameterID* id, juce::var& value, bool create) override
    {
        juce::String key;
        id->XreadKeyAttr(0, key);
        const std::lock_guard<std::mutex> guard(lock);
        reports.emplace_back(key.toStdString(), value.toString().toStdString());
        protocols.push_back(id->XgetProtocolID());
        addresses.push_back(id->XgetDeviceIPAddress().toStdString());
        created = create;
    }
    void XLuaDeviceDriverDataGetState(XDSPGenericParameterID* id, juce::var& value) override
    {
        juce::String key;
        id->XreadKeyAttr(0, key);
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = states.find(key.toStdString());
        if (found != states.end())
            value = juce::String(found->second);
    }
    void XLuaDeviceDriverConsoleLogUpdated(juce::String&) override {}

    std::vector<std::string> valuesOf(const std::string& key) const
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> found;
        for (const auto& [k, v] : reports)
            if (k == key)
                found.push_back(v);
        return found;
    }
    bool waitFor(const std::string& key, size_t count = 1) const
    {
        return eventually([&] { return valuesOf(key).size() >= count; });
    }

    mutable std::mutex lock;
    std::vector<std::pair<std::string, std::string>> reports;
    std::vector<unsigned int> protocols;
    std::vector<std::string> addresses;
    std::map<std::string, std::string> states;
    bool created = false;
};

class LuaRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = XLuaDeviceDriverManager::XgetInstance();
        manager->XaddDataUpdatedListener(&listener);
    }
    void TearDown() override
    {
        XLuaDeviceDriverManager::XclearInstance();
        XLuaDeviceDriverProcessor::XsetDefaultLimits({});
        XLuaDeviceDriverManager::XsetOrvaneRadivareLogMode(false);
    }

    /** Registers the script for the address; the processor, or null. */
    std::shared_ptr<XLuaDeviceDriverProcessor> start(const std::string& script, const char* ip = "127.0.0.1",
                                                     XDeviceGenericParameterID* parameters = nullptr)
    {
        definitions.push_back(luaDriver(script));
        juce::String error;
        if (!manager->XregisterLuaDeviceDriverProcessing(juce::String(ip), definitions.back().get(), parameters, error))
            return nullptr;
        return manager->XgetSharedDeviceDriverProcessor(juce::String(ip));
    }

    XLuaDeviceDriverManager* manager = nullptr;
    RecordingDriverListener listener;
    std::vector<std::unique_ptr<XLuaDeviceDriverDefinition>> definitions;
};

/** A script prelude: keeps the processor ID and reports a value under a key. */
constexpr const char* C_prelude = "PID = 0\n"
                                  "function report(key, value) XUIUpdateRequest(PID, key, tostring(value)) end\n";
} // namespace dravik::test
