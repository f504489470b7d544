// A project document as the design side opens it by path ("Project.xml", XML type 4): its
// devices with their panels and pictures (base-64 attributes), wiring, presets, schedules and
// control schematic.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are, and never hangs; a picture
//    of any size prefix costs no more memory than its text;
//  - a project that loads and that the save's checks let through saves, and the saved file
//    loads (its Lua devices still find their driver) and saves again; from the second save on
//    a save gives the same bytes (the first may still differ: a DSP device loaded without its
//    component ID gets one, and the elements of its control device are pointed at it only by
//    the next load).
#include "ControlDocuments.h"

#include "project/XProjectContainer.h"

#include <memory>
#include <string>

namespace
{
std::unique_ptr<XProjectContainer> makeProject()
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130001, nullptr, nullptr));
    auto* project = dynamic_cast<XProjectContainer*>(made.get());
    DRAVIK_FUZZ_CHECK(project != nullptr, "the factory makes a project");
    made.release();
    return std::unique_ptr<XProjectContainer>(project);
}

std::string saved(XProjectContainer& project, const std::string& path)
{
    juce::File(path).deleteFile();
    DRAVIK_FUZZ_CHECK(project.XsaveProjectXML(juce::File(path)), "a project that saved once saves again");
    return dravik::fuzz::readFile(path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    dravik::fuzz::prepareProjects();
    if (size > 64 * 1024)
        return 0;
    const std::string working = dravik::fuzz::workingFolder();
    const std::string path = working + "/data/Project.xml";
    dravik::fuzz::writeFile(path, data, size);

    auto project = makeProject();
    juce::String message;
    if (! project->XloadProjectXML(juce::String(path), message))
        return 0;
    // The save's checks may refuse a project (a device its engine could not run): nothing is
    // written then.
    const std::string once = working + "/once.xml";
    juce::File(once).deleteFile();
    if (! project->XsaveProjectXML(juce::File(once)))
        return 0;
    const std::string first = dravik::fuzz::readFile(once);

    auto again = makeProject();
    DRAVIK_FUZZ_CHECK(again->XloadProjectXML(juce::String(once), message), "a saved project loads: " + message.toStdString() + "\n" + first);
    const std::string twice = working + "/twice.xml";
    const std::string second = saved(*again, twice);

    auto third = makeProject();
    DRAVIK_FUZZ_CHECK(third->XloadProjectXML(juce::String(twice), message), "a project saved twice loads: " + message.toStdString() + "\n" + second);
    DRAVIK_FUZZ_CHECK(saved(*third, working + "/thrice.xml") == second, "a saved project saves again to the same bytes from its second save on: " + second);
    return 0;
}
