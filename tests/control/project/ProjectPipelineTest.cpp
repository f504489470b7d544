// The project's walk over its devices: the four maps, the save checks with the worst status
// deciding, the compile of the platform control devices before the others, the push that
// goes on after a failure, the post-processing that stops at the first failure, the read back
// and the address check; the roles a platform DSP device is offered when it is added; the
// presets the project takes over from its DSP devices. The devices are small recording
// classes on the real design bases.
#include "../design/CardDeviceTestSupport.h"

#include "design/XDSPBaseDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XPellanorDSPDevice.h"
#include "design/XDravikControlDevice.h"
#include "design/XPellanorSMDevice.h"
#include "elements/XControlButtonComponent.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"

#include <gmock/gmock.h>

#include <set>
#include <type_traits>

using namespace dravik::test;

namespace
{
// Each ID here appears again as text in C_definitionRows and as a number in the fixture's factory
// rows. The three places have to change together, or a device is created without its definition or
// not at all.
constexpr OrvaneObjectID C_plainID = 7100401;
constexpr OrvaneObjectID C_controlID = 7100402;
// This ID and the next give the same class, XDSPDevice. They differ in their definitions: 7100403
// carries SCHEDULER and CONTROLLER, 7100404 carries neither and so stands for a DSP device that
// cannot take a role.
constexpr OrvaneObjectID C_dspID = 7100403;
constexpr OrvaneObjectID C_plainDSPID = 7100404;
constexpr OrvaneObjectID C_siteMasterID = 7100405;
constexpr OrvaneObjectID C_olderDSPID = 7100406;

// The fixture turns each row into a ScopedDefinition and holds it for the length of a test. The
// role tests depend on the SCHEDULER and CONTROLLER attributes of the third row.
const char* const C_definitionRows[] = {
    R"(<DEFINITION ID="7100401" NAME="PLAIN" DESC="Plain device"/>)",
    R"(<DEFINITION ID="7100402" NAME="CONTROL" DESC="Control device"/>)",
    R"(<DEFINITION ID="7100403" NAME="DSP_ROLES" DESC="DSP device with roles" SCHEDULER="TRUE" CONTROLLER="TRUE"/>)",
    R"(<DEFINITION ID="7100404" NAME="DSP_PLAIN" DESC="DSP device without roles"/>)",
    R"(<DEFINITION ID="7100405" NAME="SITE_MASTER" DESC="Site master"/>)",
    R"(<DEFINITION ID="7100406" NAME="OLDER_DSP" DESC="Older-family DSP device"/>)",
};

/** What a recording device answers, step by step. */
struct Script
{
    // An offline device gets no preparation, post-processing or read back, but it is still pushed
    // when its step asks for it.
    bool online = true;
    // Says that the device is controlled by address. The address check then asks it, and the
    // device map holds an ID made from its address instead of the stored one.
    bool controlMapping = false;
    bool usesAddress = false;
    bool validate = true;
    // Set apart from validate, so that a case can pair a refusal with either a warning or an
    // error.
    OrvaneResultStatus validateStatus = OrvaneResultStatus_None;
    bool compile = true;
    // Written to the project's status only when it is not None, so a compile can fail and leave
    // the status untouched.
    OrvaneResultStatus compileStatus = OrvaneResultStatus_None;
    bool push = false;
    // ControlIPOnly gets a selected device pushed even when push is false, and SamplingRate makes
    // the step ask for images.
    OrvaneDSPNetlistModifiedType change = OrvaneDSPNetlistModifiedType_NotCompared;
    bool pre = true;
    bool pushed = true;
    bool post = true;
    // Written to the status on each post-processing call, also when it is None.
    OrvaneResultStatus postStatus = OrvaneResultStatus_None;
    bool readBack = true;
    // The device itself never reads selected and force. They are the choices a user would make
    // between compile and push, and compiled() copies them into the steps.
    bool selected = true;
    bool force = false;
};

/** The calls of all devices of a test, in the order they came. */
std::vector<std::string> g_journal;

// Puts a recorder on top of a real design class. The overridden pipeline calls write a "step:tag"
// entry to g_journal and answer from the script, while whatever is not overridden still runs the
// real base code. A test can then compare the whole order of calls across devices with one list.
template <class Base>
class XRecording : public Base
{
public:
    using Base::Base;

    // Stays empty until a test sets it, so a device made by loading XML writes entries that end at
    // the colon, such as "regenerate:".
    std::string tag;
    Script script;
    // The answer to XneedToCheckCreateOption. True marks a device as newly added, which lets the
    // project offer it roles; false leaves the roles it already has.
    bool needsRoles = false;
    // The roles held at the moment. The project reads and changes them through the four option
    // methods below, so tests can look at the fields directly.
    bool scheduler = false;
    bool controller = false;
    /** Set when a compile found its outputs not reset. */
    bool sawStaleOutputs = false;
    // One entry per push call, so comparing with a list of one value also proves that the device
    // was pushed exactly once.
    juce::Array<bool> forces, skips;

    // The explicit this is needed because the method comes from a base that depends on the
    // template parameter. Without it the name is not looked up there and the template does not
    // compile.
    void mapTo(long long id, const juce::String& address) { this->xsetStoredMapping(id, address); }

    bool XisOnline() override { return script.online; }
    bool XisSupportControlMapping() override { return script.controlMapping; }
    // Plain and control recordings report this type too. A test that finds types for DSP devices
    // alone therefore shows that the project chooses by the kind of device, not by this answer.
    OrvaneDSPType XgetDSPDeviceType() override { return OrvaneDSPType_Dravik; }
    bool XcheckConfigIPUsed(const juce::String& address, juce::String& message) override
    {
        // Noted before the answer is decided, so the journal also shows devices that were asked
        // and said no.
        note("address");
        if (! script.usesAddress)
            return false;
        message << tag << " uses " << address;
        return true;
    }
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override
    {
        note("validate");
        // Overwrites whatever the status held, even with None. For an error followed by a warning,
        // the error can survive only because the project keeps the worst status itself.
        status = script.validateStatus;
        message << tag << ";";
        return script.validate;
    }
    void XsaveDevicePreProcessing(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&) override
    {
        note("save");
    }
    bool XcompileDevice(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&, bool& push,
                        juce::String& targetName, bool& targetOnline, OrvaneDSPNetlistModifiedType& change,
                        juce::String& message, OrvaneResultStatus& status) override
    {
        note("compile");
        // Has to run before the outputs are written below, since it checks the values handed in.
        // Push false, target offline, empty name and NotCompared count as reset; anything else is
        // left over from an earlier device.
        sawStaleOutputs = push || targetOnline || targetName.isNotEmpty() || change != OrvaneDSPNetlistModifiedType_NotCompared;
        // Leave something behind for the next device to be reset.
        push = script.push;
        // The parameter hides nothing of the script: change is the output for the caller,
        // script.change the planned answer.
        change = script.change;
        targetOnline = true;
        targetName = juce::String(tag);
        // Leaves the status alone when the script has none, which is how compileStopsInSecondPass
        // ends with a false result and the status still None.
        if (script.compileStatus != OrvaneResultStatus_None)
            status = script.compileStatus;
        // Appends instead of assigning, so after A and B the shared message reads "A;B;" and shows
        // that the project did not clear it between devices.
        message << tag << ";";
        return script.compile;
    }
    bool XpushProjectPreProcessing(OrvaneResultStatus&, juce::String&) override
    {
        note("pre");
        return script.pre;
    }
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>&, bool force, bool skipDante, juce::String& message) override
    {
        note("push");
        // Stored before the outcome is decided, so a push that fails is recorded with its flags as
        // well.
        forces.add(force);
        skips.add(skipDante);
        if (! script.pushed)
            message << tag << " failed;";
        return script.pushed;
    }
    bool XpushProjectPostProcessing(OrvaneResultStatus& status, juce::String&) override
    {
        note("post");
        // A later device that succeeds would set the status back to None. The error in
        // postStopsAtTheFirstFailure stays because the walk ends at the device that failed.
        status = script.postStatus;
        return script.post;
    }
    bool XretreveDataFromPhysicalDevice(OrvaneResultStatus&, juce::String&) override
    {
        note("read");
        return script.readBack;
    }
    bool XneedToCheckCreateOption() override { return needsRoles; }
    bool XhasScheduleOption() override { return scheduler; }
    bool XhasControllerOption() override { return controller; }
    void XsetScheduleOption(bool on) override { scheduler = on; }
    void XsetControllerOption(bool on) override { controller = on; }
    bool XremoveAssoicatedControlDevice(XBaseDevice* device) override
    {
        // The class is spelled out because its short name XControlDevice is declared further down.
        // A device of another class is noted as "?", which makes the journal comparison fail
        // instead of crashing.
        auto* control = dynamic_cast<XRecording<XDravikControlDevice>*>(device);
        note(("unassociate " + (control != nullptr ? control->tag : std::string("?"))).c_str());
        return control != nullptr;
    }
    void XreGenerateAssociatedControlDeviceObject() override { note("regenerate"); }

protected:
    const char* xdeviceElementName() const override { return "COMPONENT"; }

private:
    // The expected lists in the tests use this exact format, for example "push:A". The third-party
    // entries of XDSPRecording are written by hand but keep the tag after the colon.
    void note(const char* step) { g_journal.push_back(std::string(step) + ":" + tag); }
};

using XPlainDevice = XRecording<XDravikBaseDevice>;
using XControlDevice = XRecording<XDravikControlDevice>;

/** The DSP side a recording adds to a device class that has none of its own. */
struct XNoDSPSide
{
};
// Adds XDSPBaseDevice only where the device class does not already derive from it. Inheriting it a
// second time would give the object two such bases and make conversions to it ambiguous; the empty
// struct fills the place instead.
template <class Base>
using XDSPSideOf = std::conditional_t<std::is_base_of_v<XDSPBaseDevice, Base>, XNoDSPSide, XDSPBaseDevice>;

/** A DSP device with presets the test names, and module names made of the numbers. */
template <class Base>
class XDSPRecording : public XRecording<Base>, public XDSPSideOf<Base>
{
public:
    using XRecording<Base>::XRecording;

    // Numbers count from zero here, while the names the project makes from them count from one:
    // preset 3 is called "Preset 4".
    std::set<unsigned short> presets;

    bool XhasPresetDefined(unsigned short preset) override { return presets.count(preset) != 0; }
    // Builds the answer from tag and number, so the text shows which device was asked and with
    // what: module 7 of "dsp" gives "dsp module 7".
    juce::String XgetDSPModuleName(unsigned short module) override { return juce::String(this->tag) + " module " + juce::String(module); }
    juce::String XgetDSPModuleParamName(unsigned short module, unsigned char parameter) override
    {
        return XgetDSPModuleName(module) + " parameter " + juce::String(parameter);
    }
    void XgetDSPModuleParameterRange(unsigned short module, unsigned char parameter, double& minimum, double& maximum,
                                     int& first, int& second, juce::String& unit) override
    {
        // The range is made from the arguments so a test can see that both arrived in the right
        // places. Module 7 and parameter 3 give -7 to 3; the unsigned short is widened to int
        // before the minus, so the result is really negative.
        minimum = -module;
        maximum = parameter;
        first = 1;
        second = 2;
        unit = "dB";
    }
    bool XexportSchematic(juce::File&) override { return false; }
    bool XimportSchematic(juce::File&, juce::String&) override { return false; }
    bool XactivateDevicePreset(bool, unsigned short) override { return false; }
    bool Xhas3rdPartyConfigDefined() override { return false; }
    bool XsetCurrentValueToPreset(unsigned short) override { return false; }
    bool XcopyPresetValues(unsigned short, unsigned short) override { return false; }
    bool XremovePresetValues(unsigned short) override { return false; }
    bool XisDSPDevice() override { return dsp; }
    // One fixed name, "used", counts as taken and any other as free.
    bool Xcheck3rdPartyControlConfigName(juce::String& name) override { return name != "used"; }
    void Xcheck3rdPartyControlConfigCount(unsigned int&) override {}
    void Xregenerate3rdPartyControlNameChecker() override {}
    void XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>&) override {}
    void XfillDevicePresetList(juce::Array<XModuleValue*>&, unsigned short) override {}
    int Xget3rdPartyControlConfigCount() override { return configCount; }
    bool Xset3rdPartyControlConfig(int key, unsigned short module, juce::String& name) override
    {
        // Recorded before the answer, so a refused request still leaves an entry and only the
        // return value tells the two apart.
        g_journal.push_back("set " + std::to_string(key) + " " + std::to_string(module) + " " + name.toStdString() + ":" + this->tag);
        return acceptsNames;
    }
    bool Xremove3rdPartyControlConfig(int key, unsigned short module) override
    {
        g_journal.push_back("remove " + std::to_string(key) + " " + std::to_string(module) + ":" + this->tag);
        return acceptsNames;
    }

    // When false, the object keeps its DSP class but denies being a DSP device, which lets a test
    // tell a check of this answer from a check of the class.
    bool dsp = true;
    bool acceptsNames = true;
    // Not zero, because zero is what the project answers when it finds no DSP device to ask.
    int configCount = 5;
};

using XDSPDevice = XDSPRecording<XDravikDSPDevice>;
using XOlderDSPDevice = XDSPRecording<XPellanorDSPDevice>;

// Picks the class that addAll creates. The difference matters for the compile, where Control
// devices go before the other two kinds whatever their place in the project.
enum class Kind
{
    Plain,
    Control,
    DSP
};

// One device of a table case. The order of the entries is the order in which the devices are added
// to the project.
struct DeviceSpec
{
    Kind kind;
    const char* tag;
    Script script;
};

class ProjectPipelineTest : public CardDeviceTest
{
protected:
    // The definitions and factory rows have to be in place before a device is created by ID. The
    // journal is global and is emptied here, so entries of an earlier test cannot leak into this
    // one.
    ProjectPipelineTest()
    {
        g_journal.clear();
        XregisterEngineObjects();
        for (const char* row : C_definitionRows)
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
        project = make<XProjectContainer>(130001);
    }
    // Members are destroyed only after this body has run, so the project is released by hand
    // first. Otherwise its devices would still exist when the rows that describe their classes are
    // removed.
    ~ProjectPipelineTest() override
    {
        project.reset();
        XObjectFactory::XremoveRows(rows);
    }

    template <class T>
    T* add(OrvaneObjectID id, const std::string& tag, const Script& script = {})
    {
        // Creates the device through the factory, by ID, instead of with new, so it is bound to
        // its definition and has the project as parent.
        auto* device = dynamic_cast<T*>(XBaseObject::XcreateObject(id, project.get(), nullptr));
        EXPECT_NE(device, nullptr) << tag;
        // Tag and script are set before XaddChild, because adding a device already asks it
        // questions, such as whether it needs roles.
        device->tag = tag;
        device->script = script;
        project->XaddChild(device);
        return device;
    }

    // DSP devices are made with the ID that has no role attributes, so the walk cases are not
    // touched by the handing out of roles.
    void addAll(const std::vector<DeviceSpec>& devices)
    {
        for (const auto& entry : devices)
        {
            if (entry.kind == Kind::Plain)
                add<XPlainDevice>(C_plainID, entry.tag, entry.script);
            else if (entry.kind == Kind::Control)
                add<XControlDevice>(C_controlID, entry.tag, entry.script);
            else
                add<XDSPDevice>(C_plainDSPID, entry.tag, entry.script);
        }
    }

    /** The compile, with each device's choice of selection and force from its script. */
    std::vector<XProjectDeviceStep> compiled()
    {
        // The status and message of this compile stay local. A push case therefore judges only
        // what the push itself reports.
        std::vector<XProjectDeviceStep> steps;
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message;
        EXPECT_TRUE(project->XcompileProjectDevices(steps, status, message));
        for (auto& step : steps)
        {
            // The script is found through the step's own device and not by position, because the
            // compile puts control devices first and the steps need not follow the order of
            // adding.
            const Script& script = scriptOf(step.device);
            step.selected = script.selected;
            step.force = script.force;
        }
        // Drops the compile entries, so the expected list of a push case begins with the first
        // "pre".
        g_journal.clear();
        return steps;
    }

    // The recordings share no base that holds the script, since each is its own instance of the
    // template. The known classes are tried in turn, and a new recording class has to be added
    // here before its devices can go through compiled().
    static const Script& scriptOf(XBaseDevice* device)
    {
        if (auto* plain = dynamic_cast<XPlainDevice*>(device))
            return plain->script;
        if (auto* control = dynamic_cast<XControlDevice*>(device))
            return control->script;
        if (auto* dsp = dynamic_cast<XDSPDevice*>(device))
            return dsp->script;
        return dynamic_cast<XOlderDSPDevice*>(device)->script;
    }

    std::vector<std::unique_ptr<ScopedDefinition>> held;
    // The third row serves both C_dspID and C_plainDSPID with one class. The site master row uses
    // the real XPellanorSMDevice, which writes nothing to the journal.
    std::vector<XObjectFactoryRow> rows {
        XObjectFactory::XclassRowWithData<XPlainDevice, XPhysicalDevice>(C_plainID, C_plainID),
        XObjectFactory::XclassRowWithData<XControlDevice, XPhysicalDevice>(C_controlID, C_controlID),
        XObjectFactory::XclassRowWithData<XDSPDevice, XPhysicalDevice>(C_dspID, C_plainDSPID),
        XObjectFactory::XclassRowWithData<XPellanorSMDevice, XPhysicalDevice>(C_siteMasterID, C_siteMasterID),
        XObjectFactory::XclassRowWithData<XOlderDSPDevice, XPhysicalDevice>(C_olderDSPID, C_olderDSPID)
    };
    // Declared last, so it is also destroyed first among the members, before the rows and the held
    // definitions its devices were made from.
    std::unique_ptr<XProjectContainer> project;
};

// Starts from the default script and applies the change, so a table entry names only what differs
// from a device that is online and succeeds at each step.
Script with(std::function<void(Script&)> change)
{
    Script script;
    change(script);
    return script;
}

// Chooses which method of the project a case runs.
enum class Walk
{
    Save,
    Compile,
    Push,
    ReadBack,
    Address
};

// The calls must match the journal completely and in order, so a call too many fails a case just
// as a missing one does. The name becomes part of the test's name and so has to be unique and made
// of letters and digits.
struct WalkCase
{
    const char* name;
    Walk walk;
    std::vector<DeviceSpec> devices;
    std::vector<std::string> calls;
    bool result;
    OrvaneResultStatus status;
};

class PipelineWalk : public ProjectPipelineTest, public testing::WithParamInterface<WalkCase>
{
};

// Runs one walk over the devices of the case and compares journal, result and status. The status
// starts as None, so an expected None can also mean that the walk never wrote to it.
TEST_P(PipelineWalk, CallsTheDevicesInOrderAndDecidesAsTheStepsSay)
{
    const WalkCase& c = GetParam();
    addAll(c.devices);
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    bool result = false;

    switch (c.walk)
    {
        case Walk::Save:
            result = project->XprepareProjectSave(status, message);
            break;
        case Walk::Compile:
        {
            std::vector<XProjectDeviceStep> steps;
            result = project->XcompileProjectDevices(steps, status, message);
            break;
        }
        case Walk::Push:
        {
            // A push works on the steps of a compile, so that compile has to come first and
            // succeed. Its entries are already gone from the journal when the push starts.
            auto steps = compiled();
            juce::Array<XPhysicalDevice*> pushed;
            result = project->XpushProjectDevices(steps, false, pushed, status, message);
            break;
        }
        case Walk::ReadBack:
            result = project->XretrieveProjectDevicesData(status, message);
            break;
        case Walk::Address:
        {
            // A named string is passed here, and the status is not handed to this method at all,
            // so address cases always expect None.
            juce::String address("10.0.0.5");
            result = project->XpropagateParentCheckConfigIPUsedRequest(address, message);
            break;
        }
    }

    EXPECT_EQ(g_journal, c.calls);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(status, c.status);
}

const Script C_ok;
// A warning refuses the save as well: the result is false and no device is prepared, and only the
// status tells it apart from an error.
const Script C_warning = with([](Script& s) {
    s.validate = false;
    s.validateStatus = OrvaneResultStatus_Warning;
});
const Script C_error = with([](Script& s) {
    s.validate = false;
    s.validateStatus = OrvaneResultStatus_Error;
});
const Script C_pushes = with([](Script& s) { s.push = true; });

// Each case lists devices, expected calls, result and status. In compileControlFirst the devices
// A, B, C and D are added in that order, but B and D are control devices, so the calls are B, D,
// A, C.
INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineWalk,
    testing::Values(
        WalkCase { "saveAllValid", Walk::Save, { { Kind::Plain, "A", C_ok }, { Kind::DSP, "B", C_ok } },
                   { "validate:A", "validate:B", "save:A", "save:B" }, true, OrvaneResultStatus_None },
        // The worst status wins whatever the order; nothing is prepared for a refused save.
        WalkCase { "saveErrorThenWarning", Walk::Save, { { Kind::Plain, "A", C_error }, { Kind::Plain, "B", C_warning } },
                   { "validate:A", "validate:B" }, false, OrvaneResultStatus_Error },
        WalkCase { "saveWarningThenError", Walk::Save, { { Kind::Plain, "A", C_warning }, { Kind::Plain, "B", C_error } },
                   { "validate:A", "validate:B" }, false, OrvaneResultStatus_Error },
        WalkCase { "saveWarningOnly", Walk::Save, { { Kind::Plain, "A", C_ok }, { Kind::Plain, "B", C_warning }, { Kind::Plain, "C", C_ok } },
                   { "validate:A", "validate:B", "validate:C" }, false, OrvaneResultStatus_Warning },
        WalkCase { "compileControlFirst", Walk::Compile,
                   { { Kind::DSP, "A", C_ok }, { Kind::Control, "B", C_ok }, { Kind::Plain, "C", C_ok }, { Kind::Control, "D", C_ok } },
                   { "compile:B", "compile:D", "compile:A", "compile:C" }, true, OrvaneResultStatus_None },
        WalkCase { "compileStopsInFirstPass", Walk::Compile,
                   { { Kind::DSP, "A", C_ok },
                     { Kind::Control, "B", with([](Script& s) {
                           // B fails in the pass over the control devices. The compile ends there,
                           // so neither the control device C nor the DSP device A, which stands
                           // before B in the project, is compiled.
                           s.compile = false;
                           s.compileStatus = OrvaneResultStatus_Error;
                       }) },
                     { Kind::Control, "C", C_ok } },
                   { "compile:B" }, false, OrvaneResultStatus_Error },
        WalkCase { "compileStopsInSecondPass", Walk::Compile,
                   { { Kind::Plain, "A", C_ok }, { Kind::DSP, "B", with([](Script& s) { s.compile = false; }) }, { Kind::Plain, "C", C_ok } },
                   { "compile:A", "compile:B" }, false, OrvaneResultStatus_None },
        // Pushed: the devices that ask for it or are reached by address only, when selected;
        // a failed push does not stop the others, and what was muted is unmuted after it.
        WalkCase { "pushGoesOnAfterAFailure", Walk::Push,
                   { { Kind::Plain, "A", C_pushes },
                     { Kind::Plain, "B", C_ok },
                     { Kind::Plain, "C", with([](Script& s) { s.change = OrvaneDSPNetlistModifiedType_ControlIPOnly; }) },
                     { Kind::Plain, "D", with([](Script& s) {
                           // D fails, yet E is pushed after it and all six devices are
                           // post-processed. The failure shows up only in the result, since the
                           // push writes no status here.
                           s.push = true;
                           s.pushed = false;
                       }) },
                     { Kind::Plain, "E", C_pushes },
                     { Kind::Plain, "F", with([](Script& s) {
                           // F asks for a push but is not selected. It is still prepared and
                           // post-processed, as is B, which never asked.
                           s.push = true;
                           s.selected = false;
                       }) } },
                   { "pre:A", "pre:B", "pre:C", "pre:D", "pre:E", "pre:F", "push:A", "push:C", "push:D", "push:E", "post:A",
                     "post:B", "post:C", "post:D", "post:E", "post:F" },
                   false, OrvaneResultStatus_None },
        WalkCase { "pushLeavesOfflineDevicesUnprepared", Walk::Push,
                   { { Kind::Plain, "A", with([](Script& s) {
                         // A is offline, so "pre:A" and "post:A" are missing while "push:A" is
                         // there, and the walk as a whole still succeeds.
                         s.push = true;
                         s.online = false;
                     }) },
                     { Kind::DSP, "B", C_pushes } },
                   { "pre:B", "push:A", "push:B", "post:B" }, true, OrvaneResultStatus_None },
        WalkCase { "postStopsAtTheFirstFailure", Walk::Push,
                   { { Kind::Plain, "A", C_pushes },
                     { Kind::Plain, "B", with([](Script& s) {
                         // B is not pushed but has its post-processing, and fails in it. C is left
                         // without one, and B's error becomes the status of the whole push.
                         s.post = false;
                         s.postStatus = OrvaneResultStatus_Error;
                     }) },
                     { Kind::Plain, "C", C_ok } },
                   { "pre:A", "pre:B", "pre:C", "push:A", "post:A", "post:B" }, false, OrvaneResultStatus_Error },
        WalkCase { "preFailureUndoesWhatWasPrepared", Walk::Push,
                   { { Kind::Plain, "A", C_pushes }, { Kind::Plain, "B", with([](Script& s) { s.pre = false; }) }, { Kind::Plain, "C", C_pushes } },
                   { "pre:A", "pre:B", "post:A" }, false, OrvaneResultStatus_None },
        WalkCase { "readBackAsksEveryOnlineDevice", Walk::ReadBack,
                   { { Kind::Plain, "A", with([](Script& s) { s.readBack = false; }) },
                     { Kind::Plain, "B", with([](Script& s) { s.online = false; }) },
                     { Kind::DSP, "C", C_ok } },
                   { "read:A", "read:C" }, false, OrvaneResultStatus_None },
        WalkCase { "addressAsksOnlyDevicesControlledByAddress", Walk::Address,
                   { { Kind::Plain, "A", with([](Script& s) { s.usesAddress = true; }) },
                     { Kind::Plain, "B", with([](Script& s) { s.controlMapping = true; }) },
                     { Kind::Plain, "C", with([](Script& s) {
                         // C is the first device asked that uses the address, and its yes ends the
                         // search. A would say yes too but is not controlled by address, so it is
                         // not asked.
                         s.controlMapping = true;
                         s.usesAddress = true;
                     }) },
                     { Kind::Plain, "D", with([](Script& s) {
                         // D would answer like C. Its absence from the calls proves that the
                         // search stops at the first match.
                         s.controlMapping = true;
                         s.usesAddress = true;
                     }) } },
                   { "address:B", "address:C" }, true, OrvaneResultStatus_None },
        WalkCase { "addressUnused", Walk::Address, { { Kind::Plain, "A", with([](Script& s) { s.controlMapping = true; }) } },
                   { "address:A" }, false, OrvaneResultStatus_None }),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectPipelineTest, EveryCompileStartsFromResetOutputsAndItsResultsAreKept)
{
    // A leaves push true and a netlist change of Same behind. If the project handed the same
    // variables on without resetting them, B would find them and set sawStaleOutputs.
    auto* a = add<XPlainDevice>(C_plainID, "A", with([](Script& s) {
                                    s.push = true;
                                    s.change = OrvaneDSPNetlistModifiedType_Same;
                                }));
    auto* b = add<XPlainDevice>(C_plainID, "B", with([](Script& s) { s.change = OrvaneDSPNetlistModifiedType_SamplingRate; }));
    std::vector<XProjectDeviceStep> steps;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(project->XcompileProjectDevices(steps, status, message));
    EXPECT_FALSE(a->sawStaleOutputs);
    EXPECT_FALSE(b->sawStaleOutputs);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].device, a);
    EXPECT_TRUE(steps[0].push);
    EXPECT_EQ(steps[0].targetName, "A");
    // Whether images are needed follows from the netlist change: no for Same, yes for
    // SamplingRate, although the second device does not ask to be pushed.
    EXPECT_FALSE(steps[0].needsImages);
    EXPECT_FALSE(steps[1].push);
    EXPECT_EQ(steps[1].netlistChange, OrvaneDSPNetlistModifiedType_SamplingRate);
    EXPECT_TRUE(steps[1].needsImages);
    // The devices add to one message.
    EXPECT_EQ(message, "A;B;");
}

TEST_F(ProjectPipelineTest, ThePushHandsEachDeviceItsForceAndTheWholePushItsDanteFlag)
{
    // The two devices differ only in force, while the Dante flag is given once for the whole push.
    // A mix-up of the two arguments would show as true for B's force.
    auto* a = add<XPlainDevice>(C_plainID, "A", with([](Script& s) {
                                    s.push = true;
                                    s.force = true;
                                }));
    auto* b = add<XPlainDevice>(C_plainID, "B", C_pushes);
    auto steps = compiled();
    juce::Array<XPhysicalDevice*> pushed;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(project->XpushProjectDevices(steps, true, pushed, status, message));
    EXPECT_EQ(a->forces, juce::Array<bool>({ true }));
    EXPECT_EQ(b->forces, juce::Array<bool>({ false }));
    EXPECT_EQ(a->skips, juce::Array<bool>({ true }));
    EXPECT_EQ(b->skips, juce::Array<bool>({ true }));
}

TEST_F(ProjectPipelineTest, TheMapsKeyEveryDeviceByItsComponentID)
{
    auto* plain = add<XPlainDevice>(C_plainID, "plain");
    // The ID needs more than 32 bits, so the comparison fails if it is cut on its way into the
    // map.
    plain->mapTo(0x1122334455LL, {});
    auto* byAddress = add<XPlainDevice>(C_plainID, "address", with([](Script& s) { s.controlMapping = true; }));
    byAddress->mapTo(77, "10.0.0.5");
    auto* dsp = add<XDSPDevice>(C_plainDSPID, "dsp");
    dsp->mapTo(0x66LL, {});

    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    project->XbuildDeviceMaps(ids, dspIDs, parameters, types);

    // The maps are keyed by short, so the component ID is converted the same way before each
    // look-up.
    const auto key = [](XBaseObject* device) { return static_cast<short>(device->XgetComponentID()); };
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[key(plain)], 0x1122334455LL);
    // A device controlled by address is known by the pseudo ID of the address.
    EXPECT_EQ(ids[key(byAddress)], 0x0F0000000A000005LL);
    EXPECT_EQ(ids[key(dsp)], 0x66LL);
    // The DSP map holds one entry while the general map holds all three devices. The type map is
    // just as narrow, even though the plain recordings would report a type when asked.
    EXPECT_EQ(dspIDs.size(), 1);
    EXPECT_EQ(dspIDs[key(dsp)], 0x66LL);
    EXPECT_EQ(types.size(), 1);
    EXPECT_EQ(types[key(dsp)], OrvaneDSPType_Dravik);
    EXPECT_EQ(parameters.size(), 3);
    EXPECT_TRUE(parameters.contains(key(plain)));
}

// ---- Roles -----------------------------------------------------------------------------------------------

TEST_F(ProjectPipelineTest, ANewPlatformDSPDeviceTakesTheRolesNobodyHoldsAndASiteMasterTakesTheScheduler)
{
    // needsRoles is set between creation and XaddChild because the roles are handed out while the
    // device is being added. Setting it afterwards would leave the device without any.
    const auto addNew = [&](OrvaneObjectID id, const char* tag) {
        auto* device = dynamic_cast<XDSPDevice*>(XBaseObject::XcreateObject(id, project.get(), nullptr));
        device->tag = tag;
        device->needsRoles = true;
        project->XaddChild(device);
        return device;
    };

    EXPECT_FALSE(project->XcheckProjectOptionComponentExists(XDeviceProject::OptionComponent_Scheduler));
    auto* first = addNew(C_dspID, "first");
    EXPECT_TRUE(first->scheduler);
    EXPECT_TRUE(first->controller);
    // Both roles are taken by the first device, so the second gets none although its definition
    // allows them.
    auto* second = addNew(C_dspID, "second");
    EXPECT_FALSE(second->scheduler);
    EXPECT_FALSE(second->controller);
    auto* unable = addNew(C_plainDSPID, "unable");
    EXPECT_FALSE(unable->scheduler);
    EXPECT_EQ(project->XgetProjectOptionMasterDevicePermID(XDeviceProject::OptionComponent_Controller), first->XgetComponentID());
    // 5 names no role. The answer is 0, the same as for a role that nobody holds.
    EXPECT_EQ(project->XgetProjectOptionMasterDevicePermID(5), 0);
    EXPECT_EQ(project->XgetProjectOptionComponentDevice(1), static_cast<XBaseDevice*>(first));

    // A device loaded from a file keeps its own roles.
    auto* loaded = dynamic_cast<XDSPDevice*>(XBaseObject::XcreateObject(C_dspID, project.get(), nullptr));
    // needsRoles stays false here. The scheduler role set by hand survives the add even though the
    // first device was given that role earlier.
    loaded->tag = "loaded";
    loaded->scheduler = true;
    project->XaddChild(loaded);
    EXPECT_TRUE(loaded->scheduler);

    // Adding the site master takes the scheduler role from each DSP device that has it, the loaded
    // one included, and leaves the controller role alone.
    project->XaddChild(XBaseObject::XcreateObject(C_siteMasterID, project.get(), nullptr));
    EXPECT_TRUE(project->XcheckSiteManagerDeviceExists());
    EXPECT_FALSE(first->scheduler);
    EXPECT_FALSE(loaded->scheduler);
    EXPECT_TRUE(first->controller);
    EXPECT_FALSE(project->XcheckProjectOptionComponentExists(XDeviceProject::OptionComponent_Scheduler));

    // With a site master in the project a new device gets no scheduler role.
    project->XclearAllProjectOptinoComponent(XDeviceProject::OptionComponent_Controller);
    // The controller role was cleared just before, so this device can take it. The scheduler role
    // is free among the DSP devices too but is withheld because of the site master.
    auto* late = addNew(C_dspID, "late");
    EXPECT_FALSE(late->scheduler);
    EXPECT_TRUE(late->controller);
    EXPECT_EQ(project->XgetProjectOptionMasterDevicePermID(XDeviceProject::OptionComponent_Scheduler), 0);
}

TEST_F(ProjectPipelineTest, ControlElementsReachTheProjectsRoleDevicesThroughTheirPlaceholders)
{
    const auto addNew = [&](OrvaneObjectID id) {
        auto* device = dynamic_cast<XDSPDevice*>(XBaseObject::XcreateObject(id, project.get(), nullptr));
        device->needsRoles = true;
        project->XaddChild(device);
        return device;
    };
    // Makes an element with two parameters that point to a role instead of a device. 0xFFFF and
    // 0xFFFE are -1 and -2 as signed 16-bit values; their low four bits give the channels 15 and
    // 14. The element has the given parent but is not added to it, so the unique_ptr stays its
    // owner.
    const auto placeholderElement = [](XBaseObject* parent) {
        std::unique_ptr<XControlBaseComponent> element(
            dynamic_cast<XControlBaseComponent*>(XBaseObject::XcreateObject(112005, parent, nullptr)));
        EXPECT_NE(element, nullptr);
        for (const unsigned short perm : { 0xFFFF, 0xFFFE })
        {
            auto* parameter = new XDSPOrvaneParameterID();
            parameter->XsetDeviceProjectPermID(perm);
            parameter->XsetDSPChannelID(static_cast<unsigned char>(perm & 0x0F));
            EXPECT_TRUE(element->XaddDSPParameter(parameter));
        }
        return element;
    };
    XDeviceMaps maps;
    // Component 0 stands for "nobody holds the role". Its own entry, 0x99, makes that fallback
    // visible in the results.
    maps.devices.set(0, 0x99u);

    // No device holds a role yet: the entry of component 0.
    auto early = placeholderElement(project.get());
    early->XupdateDSPParameterPhysicalDeviceID(maps);
    EXPECT_EQ(early->XgetDSPParameter(0)->XgetDevicePhysicalID(), 0x99u);
    EXPECT_EQ(early->XgetDSPParameter(1)->XgetDevicePhysicalID(), 0x99u);

    // The first new device takes both roles. Clearing the controller role lets the next one take
    // it, so the two placeholders must lead to two different devices.
    auto* scheduler = addNew(C_dspID);
    project->XclearAllProjectOptinoComponent(XDeviceProject::OptionComponent_Controller);
    auto* controller = addNew(C_dspID);
    ASSERT_EQ(project->XgetProjectOptionMasterDevicePermID(0), scheduler->XgetComponentID());
    ASSERT_EQ(project->XgetProjectOptionMasterDevicePermID(1), controller->XgetComponentID());
    // Different physical IDs for the two holders, so swapped placeholders would be noticed.
    maps.devices.set(static_cast<short>(scheduler->XgetComponentID()), 0x11u);
    maps.devices.set(static_cast<short>(controller->XgetComponentID()), 0x22u);

    auto element = placeholderElement(project.get());
    element->XupdateDSPParameterPhysicalDeviceID(maps);
    EXPECT_EQ(element->XgetDSPParameter(0)->XgetDevicePhysicalID(), 0x11u); // -1: scheduler master
    EXPECT_EQ(element->XgetDSPParameter(1)->XgetDevicePhysicalID(), 0x22u); // -2: controller master

    // Outside a project nobody holds a role, as in a project without one.
    auto outside = placeholderElement(nullptr);
    // Without a parent there is no project to ask for a role holder, so both the ID falls back to
    // the entry of component 0 and the description to "Unknown".
    outside->XupdateDSPParameterPhysicalDeviceID(maps);
    EXPECT_EQ(outside->XgetDSPParameter(0)->XgetDevicePhysicalID(), 0x99u);
    EXPECT_EQ(outside->XgetFirstControlParamDescriptionName(), "Unknown");
}

// ---- Presets the devices define --------------------------------------------------------------------------

TEST_F(ProjectPipelineTest, MissingPresetsThatADeviceDefinesAreAddedUnderTheirNumber)
{
    auto* presets = project->XgetProjectPresetList();
    ASSERT_NE(presets, nullptr);
    // Preset 1 exists beforehand with its own name and no mute action, both unlike what a
    // generated entry gets. If the project replaced it, the checks below would show it.
    ASSERT_TRUE(presets->XaddProjectPresetData(1, "Kept", false));
    auto* a = add<XDSPDevice>(C_plainDSPID, "A");
    auto* b = add<XDSPDevice>(C_plainDSPID, "B");
    // The two devices together define 1, 3 and 7. Preset 1 is there already and 3 is named twice,
    // so two entries are added and the list ends with three.
    a->presets = { 1, 3 };
    b->presets = { 7, 3 };
    add<XPlainDevice>(C_plainID, "plain");

    project->XsetModifiedState(false);
    project->XregenerateMissingPresetEntry();

    EXPECT_EQ(presets->XgetNumberOfChild(), 3);
    EXPECT_EQ(presets->XgetPresetName(1), "Kept");
    EXPECT_FALSE(presets->XgetProjectPreset(1)->XgetPresetMuteAction());
    EXPECT_EQ(presets->XgetPresetName(3), "Preset 4");
    EXPECT_EQ(presets->XgetPresetName(7), "Preset 8");
    // Generated entries have their mute action on, unlike the kept preset.
    EXPECT_TRUE(presets->XgetProjectPreset(7)->XgetPresetMuteAction());
    EXPECT_EQ(presets->XgetProjectPreset(5), nullptr);
}

// ---- Look-ups by component ID ------------------------------------------------------------------------------

TEST_F(ProjectPipelineTest, ModuleNamesComeFromTheDSPDeviceOfThatComponentIDAndRangesOnlyFromOlderOnes)
{
    auto* plain = add<XPlainDevice>(C_plainID, "plain");
    auto* dsp = add<XDSPDevice>(C_plainDSPID, "dsp");
    auto* older = add<XOlderDSPDevice>(C_olderDSPID, "older");
    const auto id = [](XBaseObject* device) { return device->XgetComponentID(); };

    // The component ID picks the device, and the tag in the answer proves which one was asked. A
    // plain device or an unknown ID such as 999 gives an empty string.
    EXPECT_EQ(project->XgetProjectDeviceModuleName(id(dsp), 7), "dsp module 7");
    EXPECT_EQ(project->XgetProjectDeviceModuleParamName(id(older), 7, 3), "older module 7 parameter 3");
    EXPECT_EQ(project->XgetProjectDeviceModuleName(id(plain), 7), "");
    EXPECT_EQ(project->XgetProjectDeviceModuleParamName(999, 7, 3), "");

    // Filled with values no device would answer, so the checks can show that a refused request
    // leaves the caller's variables as they were.
    double minimum = 100, maximum = 100;
    int first = 0, second = 0;
    juce::String unit("none");
    // This device has module names and could answer with a range, yet the request is refused
    // because it is not of the older family.
    EXPECT_FALSE(project->XgetProjectDeviceModuleParamRange(id(dsp), 7, 3, minimum, maximum, first, second, unit));
    EXPECT_FALSE(project->XgetProjectDeviceModuleParamRange(id(plain), 7, 3, minimum, maximum, first, second, unit));
    EXPECT_EQ(unit, "none");
    EXPECT_EQ(minimum, 100);
    ASSERT_TRUE(project->XgetProjectDeviceModuleParamRange(id(older), 7, 3, minimum, maximum, first, second, unit));
    EXPECT_EQ(minimum, -7);
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(unit, "dB");
}

// ---- Control devices of the platform DSP devices -------------------------------------------------------------

TEST_F(ProjectPipelineTest, ALeavingControlDeviceIsDroppedByEveryPlatformDSPDeviceFirst)
{
    add<XDSPDevice>(C_plainDSPID, "A");
    add<XPlainDevice>(C_plainID, "plain");
    auto* control = add<XControlDevice>(C_controlID, "ctl");
    add<XDSPDevice>(C_plainDSPID, "B");
    auto* plain = add<XPlainDevice>(C_plainID, "other");

    // Removing a device that is no control device asks no DSP device anything.
    project->XremoveChild(plain);
    EXPECT_TRUE(g_journal.empty());
    // The entries carry the tag "ctl", which is read from the leaving device itself, so it has to
    // be intact when the DSP devices are told. B was added after it and is told too.
    project->XremoveChild(control);
    EXPECT_THAT(g_journal, testing::ElementsAre("unassociate ctl:A", "unassociate ctl:B"));
    // Five devices were added and two removed, which leaves A, "plain" and B.
    EXPECT_EQ(project->XgetNumberOfChild(), 3);
}

TEST_F(ProjectPipelineTest, ALoadedProjectLetsItsPlatformDSPDevicesFindTheirControlDevices)
{
    const auto element = parsed(R"(<PROJECT DEF_ID="130001"><COMPONENT DEF_ID="7100404" COMP_ID="1"/>
        <COMPONENT DEF_ID="7100401" COMP_ID="2"/><COMPONENT DEF_ID="7100404" COMP_ID="3"/></PROJECT>)");
    // Loading creates the devices from their DEF_ID, so no test code sets their tags. The two DSP
    // elements each give an untagged entry and the plain device between them gives none.
    ASSERT_TRUE(project->XloadXML(element.get()));
    EXPECT_EQ(project->XgetNumberOfChild(), 3);
    EXPECT_THAT(g_journal, testing::ElementsAre("regenerate:", "regenerate:"));
}

// ---- Third-party control names asked from inside a DSP device ----------------------------------------------

class CountingConfigListener : public XProject3rdPartyConfigListener
{
public:
    // Counts calls only, which is enough to tell one notice per change from none or a doubled one.
    void X3rdPartyConfigModified() override { ++calls; }
    int calls = 0;
};

TEST_F(ProjectPipelineTest, ThirdPartyRequestsReachTheFirstDSPDeviceOfThatComponentID)
{
    auto* notDSP = add<XDSPDevice>(C_plainDSPID, "notDSP");
    notDSP->dsp = false;
    auto* dsp = add<XDSPDevice>(C_plainDSPID, "dsp");
    auto* plain = add<XPlainDevice>(C_plainID, "plain");
    CountingConfigListener listener;
    project->XaddProject3rdPartyConfigModifiedListener(&listener);
    // Registered a second time on purpose: the counts below hold only if a listener that is
    // already known is not called twice.
    project->XaddProject3rdPartyConfigModifiedListener(&listener);
    const auto id = [](XBaseObject* device) { return device->XgetComponentID(); };

    // Named variables, because the requests take the string by non-const reference and would not
    // accept a literal.
    juce::String used("used"), free("free");
    EXPECT_TRUE(project->XpropagateParentCheck3rdPartyControlConfigNameRequest(id(dsp), free));
    EXPECT_FALSE(project->XpropagateParentCheck3rdPartyControlConfigNameRequest(id(dsp), used));
    EXPECT_EQ(project->XpropagateParentCheck3rdPartyControlConfigCountRequest(id(dsp)), 5);
    // A device that is no DSP device, another child or none: nobody is asked.
    EXPECT_EQ(project->XpropagateParentCheck3rdPartyControlConfigCountRequest(id(notDSP)), 0);
    EXPECT_FALSE(project->XpropagateParentCheck3rdPartyControlConfigNameRequest(id(plain), free));
    EXPECT_FALSE(project->XpropagateParentSet3rdPartyControlConfigRequest(9, id(notDSP), 4, free));
    EXPECT_FALSE(project->XpropagateParentRemove3rdPartyControlConfigRequest(9, 999, 4));
    // None of the refused requests reached a device or told the listener, not even those with the
    // ID of an object of a DSP class that denies being one.
    EXPECT_TRUE(g_journal.empty());
    EXPECT_EQ(listener.calls, 0);

    EXPECT_TRUE(project->XpropagateParentSet3rdPartyControlConfigRequest(9, id(dsp), 4, free));
    EXPECT_TRUE(project->XpropagateParentRemove3rdPartyControlConfigRequest(9, id(dsp), 4));
    EXPECT_THAT(g_journal, testing::ElementsAre("set 9 4 free:dsp", "remove 9 4:dsp"));
    // One notice for the accepted name and one for the removal. With the double registration
    // counted twice it would be four.
    EXPECT_EQ(listener.calls, 2);

    // A refused name tells nobody.
    dsp->acceptsNames = false;
    EXPECT_FALSE(project->XpropagateParentSet3rdPartyControlConfigRequest(9, id(dsp), 4, free));
    EXPECT_EQ(listener.calls, 2);
    // The listener is a local variable while the project lives until the fixture is destroyed, so
    // it has to be taken off before the test returns.
    project->XremoveProject3rdPartyConfigModifiedListener(&listener);
}
} // namespace
