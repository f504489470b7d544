#pragma once
// The engine's side of a pass for block tests: a control schematic is loaded from its XML text
// through the real schematic file, the controller's MAX_IO_BUF + 1 buffers are made, and passes
// run in the controller's order (feedback blocks, the others in dynamic-ID order when they need
// it, feedback post-processing, changed flags cleared) on a millisecond clock the test sets.
#include "ControlSchematicTestSupport.h"

#include "modules/XCTLModuleComponent.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dravik::test
{
/** The point counts a saved block carries, " NUM_IN_IO" and " NUM_OUT_IO" (each left out when
    0, as the program writes them), counted from the point elements among the children: input
    points are "IN" and the elements ending in "_IN" or "_INOUT", output points "OUT" and those
    ending in "_OUT". The block reads its buffer numbers up to these counts. */
inline juce::String pointCountAttributes(const juce::String& children)
{
    const std::unique_ptr<juce::XmlElement> root(juce::XmlDocument::parse("<R>" + children + "</R>"));
    int inputs = 0;
    int outputs = 0;
    if (root != nullptr)
        for (const auto* child : root->getChildIterator())
        {
            const juce::String tag = child->getTagName();
            if (tag == "IN" || tag.endsWith("_IN") || tag.endsWith("_INOUT"))
                ++inputs;
            else if (tag == "OUT" || tag.endsWith("_OUT"))
                ++outputs;
        }
    juce::String text;
    if (inputs != 0)
        text << " NUM_IN_IO=\"" << inputs << "\"";
    if (outputs != 0)
        text << " NUM_OUT_IO=\"" << outputs << "\"";
    return text;
}

/** A component element: the block's attributes and children (points, "PRESET"), with the point
    counts of its point elements unless the attributes give them. */
inline juce::String blockElement(int objectID, int componentID, int dynamicID, const juce::String& attributes,
                                 const juce::String& children = {})
{
    const bool counted = attributes.contains("NUM_IN_IO=") || attributes.contains("NUM_OUT_IO=");
    return "<COMPONENT DEF_ID=\"" + juce::String(objectID) + "\" COMP_ID=\"" + juce::String(componentID)
           + "\" NAME=\"Block " + juce::String(componentID) + "\" X=\"10\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\""
           + (counted ? juce::String() : pointCountAttributes(children)) + " DYNAMIC_ID=\"" + juce::String(dynamicID)
           + "\" COMPILED_ID=\"" + juce::String(componentID) + "\" " + attributes + ">" + children + "</COMPONENT>\n";
}

/** The schematic's current values: "PRESET" 1000 with one value per (mod type, channel, param). */
struct StartValue
{
    int modType;
    int channel;
    int param;
    int valueType; // 0 integer, 1 logic, 2 double
    juce::String value;
};

inline juce::String currentValues(const std::vector<StartValue>& values)
{
    juce::String text("<PRESET DEF_ID=\"230000\" ID=\"1000\">");
    for (const auto& v : values)
        text << "<DSP_V MT=\"" << v.modType << "\" C=\"" << v.channel << "\" A=\"0\" P=\"" << v.param << "\" VT=\""
             << v.valueType << "\" V=\"" << v.value << "\"/>";
    return text + "</PRESET>";
}

/** A control schematic file holding the blocks, with MAX_IO_BUF maxBuffer. */
inline juce::String controlSchematicText(const juce::String& components, int maxBuffer)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n"
           "<ORVANE_HEADER XML_TYPE=\"1\" XML_APP_VERSION=\"1.0.0\" XML_OEM_ID=\"0\"></ORVANE_HEADER>\n"
           "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Blocks\" MAX_IO_BUF=\""
           + juce::String(maxBuffer) + "\">\n" + components + "</CTL_SCHEMATIC>\n</ORVANE>\n";
}

class BlockTestKit
{
public:
    using Report = std::pair<std::string, std::string>;

    BlockTestKit() { XCTLModuleComponent::XsetClockSource(&kitNow); now() = 1000000; }
    ~BlockTestKit()
    {
        for (auto* module : modules)
            module->XcleanupProcessControl();
        XCTLModuleComponent::XsetClockSource(nullptr);
    }
    BlockTestKit(const BlockTestKit&) = delete;
    BlockTestKit& operator=(const BlockTestKit&) = delete;

    static std::atomic<juce::int64>& now()
    {
        static std::atomic<juce::int64> value { 0 };
        return value;
    }

    /** Loads the blocks as a schematic file with MAX_IO_BUF maxBuffer, validates every block
        against the buffers and initialises it; false when the file or a block is refused. */
    bool load(const juce::String& components, int maxBuffer)
    {
        const auto file = schematicFile.getFile();
        if (! file.replaceWithText(controlSchematicText(components, maxBuffer)))
            return false;

        // The blocks of an earlier load go with their schematic, as the controller's stop
        // cleans them up: none is left for the destructor, whatever this load gives.
        for (auto* module : modules)
            module->XcleanupProcessControl();
        modules.clear();
        schematic = makeSchematic();
        if (schematic == nullptr || ! schematic->XloadControlSchematicXML(file))
            return false;

        schematic->XgenerateSortedProcessingModules(modules);
        count = schematic->XgetMaxIOBuffer() + 1;
        storage.assign(static_cast<size_t>(count), juce::var(0));
        values.clear();
        for (auto& v : storage)
            values.push_back(&v);
        valid.assign(static_cast<size_t>(count), 0);
        changed.assign(static_cast<size_t>(count), 0);
        changedInLastPass.assign(static_cast<size_t>(count), 0);

        for (auto* module : modules)
            if (! module->XvalidateIOBuffer(count))
                return false;
        for (auto* module : modules)
            module->XinitializeProcessControl();
        return true;
    }

    template <class Block = XCTLCompilableComponent>
    Block* block(unsigned short componentID) const
    {
        return dynamic_cast<Block*>(schematic->XgetChildComponent(componentID));
    }

    /** What an upstream writer does: the value with its valid and changed flags. */
    void write(int buffer, const juce::var& value)
    {
        storage[static_cast<size_t>(buffer)] = value;
        valid[static_cast<size_t>(buffer)] = 1;
        changed[static_cast<size_t>(buffer)] = 1;
    }

    /** One pass in the controller's order; the reports of the pass. */
    std::vector<Report> pass()
    {
        juce::Array<juce::String*> targets;
        juce::StringArray texts;
        auto* v = values.data();
        auto* ok = reinterpret_cast<bool*>(valid.data());
        auto* ch = reinterpret_cast<bool*>(changed.data());

        for (auto* module : modules)
            if (auto* feedback = dynamic_cast<XCTLFeedbackModuleComponent*>(module))
                feedback->XprocessControlModule(v, ok, ch, count, targets, texts);
        for (auto* module : modules)
            if (module->XneedToProcessModule(ch))
                module->XprocessControlModule(v, ok, ch, count, targets, texts);
        for (auto* module : modules)
            if (auto* feedback = dynamic_cast<XCTLFeedbackModuleComponent*>(module))
                feedback->XpostProcessControlModule(v, ok, ch, count, targets, texts);

        changedInLastPass = changed;
        std::fill(changed.begin(), changed.end(), 0);

        std::vector<Report> reports;
        for (int i = 0; i < targets.size(); ++i)
            reports.emplace_back(targets[i]->toStdString(), texts[i].toStdString());
        return reports;
    }

    /** Passes from now to now + duration, one every step milliseconds (the first at now). */
    std::vector<Report> passesFor(juce::int64 duration, juce::int64 step = 200)
    {
        std::vector<Report> all;
        for (juce::int64 t = 0; t < duration; t += step)
        {
            auto reports = pass();
            all.insert(all.end(), reports.begin(), reports.end());
            now() += step;
        }
        return all;
    }

    const juce::var& value(int buffer) const { return storage[static_cast<size_t>(buffer)]; }
    bool isValid(int buffer) const { return valid[static_cast<size_t>(buffer)] != 0; }
    /** Whether the buffer was written with its changed flag in the last pass. */
    bool wasChanged(int buffer) const { return changedInLastPass[static_cast<size_t>(buffer)] != 0; }

    /** The target a block reports a value under. */
    std::string target(unsigned short componentID, int channel, int param, int modType = 9) const
    {
        auto* b = block(componentID);
        return XDSPOrvaneParameterID::XgenerateProtocolTargetString(
                   DravikProcessType_Control, b->XgetModuleDefinitionName(), componentID, static_cast<unsigned char>(modType),
                   static_cast<unsigned char>(channel), 0, static_cast<unsigned char>(param))
            .toStdString();
    }

    /** The texts reported under one target, in order. */
    static std::vector<std::string> reportedUnder(const std::vector<Report>& reports, const std::string& target)
    {
        std::vector<std::string> texts;
        for (const auto& r : reports)
            if (r.first == target)
                texts.push_back(r.second);
        return texts;
    }

    std::unique_ptr<XControlSchematicContainer> schematic;
    juce::Array<XCTLCompilableComponent*> modules;
    int count = 0;

private:
    static juce::int64 kitNow() { return now().load(); }

    juce::TemporaryFile schematicFile { ".xml" };
    std::vector<juce::var> storage;
    std::vector<juce::var*> values;
    std::vector<char> valid;
    std::vector<char> changed;
    std::vector<char> changedInLastPass;
};
} // namespace dravik::test

namespace dravik::test
{
/** Point children of a block: one element per pin, of IO type 17 (logic), 18 (numeric) or 19
    (byte stream), inputs first. */
inline juce::String pointElements(const std::vector<int>& inputs, const std::vector<int>& outputs)
{
    auto kind = [](int type) { return juce::String(type == 17 ? "CL" : (type == 18 ? "CN" : "CB")); };
    juce::String text;
    for (size_t k = 0; k < inputs.size(); ++k)
        text << "<" << kind(inputs[k]) << "_IN DEF_ID=\"2800" << inputs[k] << "\" IO=\"0\" NU=\"" << (int) k << "\"></"
             << kind(inputs[k]) << "_IN>";
    for (size_t k = 0; k < outputs.size(); ++k)
        text << "<" << kind(outputs[k]) << "_OUT DEF_ID=\"2800" << outputs[k] << "\" IO=\"1\" NU=\"" << (int) k
             << "\"></" << kind(outputs[k]) << "_OUT>";
    return text;
}

/** The buffer attributes: input k on firstIn + k, output k on firstOut + k. */
inline juce::String bufferAttributes(int inputs, int firstIn, int outputs, int firstOut)
{
    juce::String text;
    for (int k = 0; k < inputs; ++k)
        text << " IN_BUF_" << k << "=\"" << firstIn + k << "\"";
    for (int k = 0; k < outputs; ++k)
        text << " OUT_BUF_" << k << "=\"" << firstOut + k << "\"";
    return text;
}

/** A block of one kind of pin on each side, its inputs on buffers 2.., its outputs after them;
    outputGroup for blocks whose output is a group of its own ("NUM_OUT", the combining gates). */
inline juce::String simpleBlock(int objectID, int componentID, const juce::String& numIn, int inType, int inputs,
                                int outType, int outputs, const juce::String& values = {}, bool outputGroup = false)
{
    return blockElement(objectID, componentID, 1,
                        "NUM_IN=\"" + numIn + "\"" + (outputGroup ? " NUM_OUT=\"1\"" : "") + bufferAttributes(inputs, 2, outputs, 2 + inputs),
                        pointElements(std::vector<int>(static_cast<size_t>(inputs), inType),
                                      std::vector<int>(static_cast<size_t>(outputs), outType))
                            + values);
}
} // namespace dravik::test
