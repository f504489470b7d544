// The control schematic's compile on the design side: the blocks sequenced by hop count (a
// loop closed through a feedback block included) and numbered 0..n-1 in that order, their
// buffers handed out from 2 upwards, the IO modules bound to the mapped devices, the installed
// driver list rebuilt and the file saved with its hash; the real controller then loads and
// runs that file. A schematic that cannot be sequenced fails with "CTL0002" and writes
// nothing; a validation runs the first stage only and saves nothing.
#include "CompileSchematicKit.h"
#include "../engine/EngineTestSupport.h"

#include "foundation/XLiteral.h"
#include "foundation/XUtility.h"
#include "modules/XCTLIOModules.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <set>

using namespace dravik::test;

namespace
{
/** The compile's line for a block out of sequence. */
juce::String sequenceError()
{
    return XLiteral::XgetString(static_cast<XLiteralID>(71)) + "CTL0002\n";
}

/** Every file under the folder, by path. */
std::set<std::string> filesUnder(const juce::File& folder)
{
    std::set<std::string> paths;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true))
        paths.insert(file.getFullPathName().toStdString());
    return paths;
}

class ControlSchematicCompileTest : public EngineTest
{
protected:
    void TearDown() override
    {
        processor.XstopProcess();
        processor.stopThread(5000);
        EngineTest::TearDown();
    }

    /** A constant into an add block whose result goes to a numeric IO module and, through a
        feedback block, back to the add's second input: an accumulator. Listed against the
        processing order, so that the order must come from the hops. */
    void buildAccumulator()
    {
        io = addControlBlock(*schematic, 800001, 1);
        add = addControlBlock(*schematic, 800304, 2);
        feedback = addControlBlock(*schematic, 800601, 1);
        constant = addControlBlock(*schematic, 800300, 1);
        ASSERT_TRUE(io != nullptr && add != nullptr && feedback != nullptr && constant != nullptr);
        ASSERT_TRUE(link(constant, 0, add, 0));
        ASSERT_TRUE(link(add, 0, io, 0));
        ASSERT_TRUE(link(add, 0, feedback, 0));
        ASSERT_TRUE(link(feedback, 0, add, 1));
        // As the designer's edit of the constant leaves it: values from the definition, one set.
        constant->XapplyDefaultValueToModule();
        ASSERT_TRUE(constant->XsetCurrentValue(9, 0, 0, 0, juce::var(1.5)));
    }

    bool compile(const XControlSchematicContainer::XDeviceIDMap& devices = {},
                 const XControlSchematicContainer::XDeviceParameterMap& parameters = {})
    {
        return schematic->XcompileSchematic(target.getFullPathName(), devices, devices, parameters, {}, hash, status, message);
    }

    /** The file as the engine loads it. */
    std::unique_ptr<XControlSchematicContainer> reloaded() const
    {
        auto loaded = makeSchematic();
        EXPECT_TRUE(loaded->XloadControlSchematicXML(target));
        return loaded;
    }

    std::unique_ptr<XControlSchematicContainer> schematic = makeSchematic();
    XCTLCompilableComponent* io = nullptr;
    XCTLCompilableComponent* add = nullptr;
    XCTLCompilableComponent* feedback = nullptr;
    XCTLCompilableComponent* constant = nullptr;
    juce::File target = juce::File(home.path()).getChildFile("ProjectControlSchematic.xml");
    juce::String hash = "stale";
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    CycleGate gate;
    XControllerProcessor processor;
};

TEST_F(ControlSchematicCompileTest, BlocksAreNumberedInHopOrderWithTheirBuffersAndTheEngineRunsTheFile)
{
    buildAccumulator();
    ASSERT_TRUE(compile()) << message;
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(hash, XUtility::XgenerateFileHashCode(target));
    EXPECT_EQ(hash.length(), 32);
    EXPECT_EQ(schematic->XgetMaxIOBuffer(), 4);

    // Hop 1: the feedback block and the constant (child order), hop 2 the add, hop 3 the IO
    // module. Connected outputs take 2, 3, 4 in that order; unconnected points 0 and 1.
    struct Expected
    {
        XCTLCompilableComponent* block;
        int dynamicID;
        std::vector<int> inputs, outputs;
    };
    const Expected expected[] = {
        { feedback, 0, { 4 }, { 2 } },
        { constant, 1, {}, { 3 } },
        { add, 2, { 3, 2 }, { 4 } },
        { io, 3, { 4 }, { 1 } },
    };
    const auto loaded = reloaded();
    EXPECT_EQ(loaded->XgetMaxIOBuffer(), 4);
    juce::Array<XCTLCompilableComponent*> order;
    loaded->XgenerateSortedProcessingModules(order);
    ASSERT_EQ(order.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const Expected& e = expected[i];
        for (auto* block : { e.block, order[i] })
        {
            SCOPED_TRACE(block == e.block ? "compiled" : "loaded");
            EXPECT_EQ(block->XgetObjectID(), e.block->XgetObjectID());
            EXPECT_EQ(block->XgetComponentDynamicModuleID(), e.dynamicID);
            for (int k = 0; k < static_cast<int>(e.inputs.size()); ++k)
                EXPECT_EQ(block->XgetInputIOBuffer(k), e.inputs[static_cast<size_t>(k)]) << "input " << k;
            for (int k = 0; k < static_cast<int>(e.outputs.size()); ++k)
                EXPECT_EQ(block->XgetOutputIOBuffer(k), e.outputs[static_cast<size_t>(k)]) << "output " << k;
        }
    }
    // Saved with its values, and saved counts as unmodified.
    EXPECT_THAT(target.loadFileAsString().toStdString(), testing::HasSubstr("V=\"1.5\""));
    EXPECT_FALSE(schematic->XisModified());
    // Every block carries the type the schematic gave it when it was added, and keeps it
    // through the load.
    const auto document = juce::parseXML(target);
    ASSERT_NE(document, nullptr);
    const auto* element = document->getChildByName("CTL_SCHEMATIC");
    ASSERT_NE(element, nullptr);
    int blocks = 0;
    for (const auto* component : element->getChildWithTagNameIterator("COMPONENT"))
    {
        ++blocks;
        EXPECT_EQ(component->getStringAttribute("DSP_TYPE"), "1") << component->getStringAttribute("DEF_ID");
    }
    EXPECT_EQ(blocks, 4);
    for (auto* block : order)
        EXPECT_EQ(block->XgetDSPDeviceType(), OrvaneDSPType_Dravik) << block->XgetObjectID();

    // The engine loads the file, sizes its buffers from MAX_IO_BUF and runs it: every pass adds
    // the constant to what came round through the feedback block.
    ASSERT_TRUE(processor.XstartProcess(target.getFullPathName()));
    ASSERT_TRUE(processor.XrunProcess());
    EXPECT_EQ(processor.XgetIOBufferCount(), 5);
    // The buffers belong to the controller thread while it runs: it hands the sum over between
    // two cycles, and the test reads only what it handed over.
    std::atomic<double> handedOver { 0.0 };
    processor.XsetCycleWait([&](juce::Thread& thread) {
        const juce::var* value = processor.XisValid(4) ? processor.XgetValue(4) : nullptr;
        handedOver = value != nullptr ? static_cast<double>(*value) : 0.0;
        thread.wait(100);
    });
    processor.startThread();
    const auto sum = [&] { return handedOver.load(); };
    ASSERT_TRUE(eventually([&] { return sum() >= 6.0; })) << sum();
    const double total = sum();
    EXPECT_DOUBLE_EQ(std::fmod(total, 1.5), 0.0) << total;
    processor.XstopProcess(); // the cycle wait refers to this case's variables
}

TEST_F(ControlSchematicCompileTest, ASchematicThatCannotBeSequencedGivesCTL0002AndWritesNothing)
{
    ASSERT_TRUE(target.replaceWithText("the file the device has"));
    ASSERT_TRUE(addUnsequenceableLoop(*schematic));
    addControlBlock(*schematic, 800300, 1); // a block that is reached changes nothing

    struct Case
    {
        const char* name;
        std::function<bool()> run;
    };
    const Case cases[] = {
        { "compile", [&] { return compile(); } },
        { "validation", [&] { return schematic->XvalidateSchematic(status, message); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        status = OrvaneResultStatus_None;
        message = "before\n";
        bool result = true;
        const auto lines = capturedLog([&] { result = c.run(); });
        EXPECT_FALSE(result);
        EXPECT_EQ(status, OrvaneResultStatus_Error);
        EXPECT_EQ(message, "before\n" + sequenceError());
        EXPECT_THAT(lines, testing::Contains(errorLine("XControlSchematicContainer::xpreCompileSchematic: Invalid Sequence!")));
    }
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_EQ(target.loadFileAsString(), "the file the device has");
    EXPECT_EQ(filesUnder(juce::File(home.path())), std::set<std::string>({ target.getFullPathName().toStdString() }));
}

TEST_F(ControlSchematicCompileTest, AValidationSavesNothingAndGivesNoDynamicID)
{
    buildAccumulator();
    for (auto* block : { io, add, feedback, constant })
        block->XsetComponentDynamicModuleID(77);
    schematic->XsetMaxIOBuffer(9);
    const auto before = filesUnder(juce::File(home.path()));

    EXPECT_TRUE(schematic->XvalidateSchematic(status, message)) << message;
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty());
    for (auto* block : { io, add, feedback, constant })
        EXPECT_EQ(block->XgetComponentDynamicModuleID(), 77);
    EXPECT_EQ(schematic->XgetMaxIOBuffer(), 9);
    EXPECT_EQ(filesUnder(juce::File(home.path())), before);

    // The compile environment was let go: a compile after it does not wait.
    EXPECT_TRUE(compile()) << message;
}

TEST_F(ControlSchematicCompileTest, IOModulesAreBoundToTheMappedDevicesAndTheirDriversListedOnce)
{
    // Device 7 is an own-family DSP device; 8 a device spoken to through a Lua driver, 9 one
    // the project does not map.
    const auto ioWith = [&](OrvaneObjectID id, const XDSPParameterID& parameter) {
        auto* block = dynamic_cast<XCTLIOModuleComponent*>(addControlBlock(*schematic, id, 1));
        EXPECT_NE(block, nullptr);
        if (block != nullptr)
            EXPECT_TRUE(block->XaddDSPParameter(&parameter));
        return block;
    };
    XDSPOrvaneParameterID own;
    own.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    own.XsetDeviceProjectPermID(7);
    own.XsetModulePermID(3);
    const auto generic = [](unsigned short device, unsigned int driver) {
        auto parameter = std::make_unique<XDSPGenericParameterID>();
        parameter->XsetDeviceProjectPermID(device);
        bool changed = false;
        parameter->XsetProtocolID(driver, changed);
        return parameter;
    };
    ioWith(800001, own);
    ioWith(800001, *generic(8, 4000012));
    ioWith(800006, *generic(9, 4000012));
    ioWith(800000, *generic(8, 4000020));
    schematic->XaddLocallyInstalledLuaDriverID(99); // what an earlier compile left

    XDeviceGenericParameterID address;
    address.XaddDeviceAttr("driver-side name");
    XControlSchematicContainer::XDeviceIDMap devices;
    devices.set(7, 0x1122334455LL);
    devices.set(8, 0xC0A80105LL);
    XControlSchematicContainer::XDeviceParameterMap parameters;
    parameters.set(8, &address);
    ASSERT_TRUE(compile(devices, parameters)) << message;

    EXPECT_EQ(schematic->XgetInstalledDriverList(), (juce::Array<unsigned int> { 4000012, 4000020 }));
    const auto loaded = reloaded();
    EXPECT_EQ(loaded->XgetInstalledDriverList(), (juce::Array<unsigned int> { 4000012, 4000020 }));

    const auto parameterOf = [&](int index) {
        auto* block = dynamic_cast<XCTLModuleComponent*>(loaded->XgetAllChildrenArray()[index]);
        return block != nullptr ? block->XgetDSPParameterID() : nullptr;
    };
    ASSERT_NE(parameterOf(0), nullptr);
    EXPECT_EQ(parameterOf(0)->XgetDevicePhysicalID(), 0x1122334455ULL);
    const auto* bound = dynamic_cast<const XDSPGenericParameterID*>(parameterOf(1));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->XgetDeviceIPAddress(), "192.168.1.5");
    juce::String attribute;
    EXPECT_TRUE(bound->XreadDeviceAttr(0, attribute));
    EXPECT_EQ(attribute, "driver-side name");
    const auto* unmapped = dynamic_cast<const XDSPGenericParameterID*>(parameterOf(2));
    ASSERT_NE(unmapped, nullptr);
    EXPECT_EQ(unmapped->XgetNumberOfDeviceAttributers(), 0u);
}
} // namespace
