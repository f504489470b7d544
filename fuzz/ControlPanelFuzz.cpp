// A control panel document of each kind that has a file (PC, touch, mini, the platform's own,
// wall controller and CAN panel) as the design side loads it by file: the first byte chooses
// the kind, the rest is the file.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are, and never hangs; a picture
//    of any size prefix costs no more memory than its text;
//  - what loads saves, and the saved file loads and saves again to the same bytes.
#include "ControlDocuments.h"

#include "panels/XControlPanelContainer.h"

#include <memory>
#include <string>

namespace
{
const OrvaneObjectID C_kinds[] = { 130007, 130013, 130008, 130020, 130023, 130024 };

std::unique_ptr<XControlPanelContainer> makePanel(OrvaneObjectID id)
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, nullptr));
    auto* panel = dynamic_cast<XControlPanelContainer*>(made.get());
    DRAVIK_FUZZ_CHECK(panel != nullptr, "the factory makes the panel " + std::to_string(id));
    made.release();
    return std::unique_ptr<XControlPanelContainer>(panel);
}

std::string saved(XControlPanelContainer& panel, const std::string& path)
{
    DRAVIK_FUZZ_CHECK(panel.XsavePanelXML(juce::File(path)), "a loaded panel saves");
    return dravik::fuzz::readFile(path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    dravik::fuzz::prepareDocuments();
    if (size < 1 || size > 64 * 1024)
        return 0;
    const OrvaneObjectID kind = C_kinds[data[0] % (sizeof C_kinds / sizeof C_kinds[0])];
    const std::string working = dravik::fuzz::workingFolder();
    const std::string path = working + "/data/Panel.xml";
    dravik::fuzz::writeFile(path, data + 1, size - 1);

    auto panel = makePanel(kind);
    if (! panel->XloadPanelXML(juce::File(path)))
        return 0;
    const std::string once = saved(*panel, working + "/once.xml");
    auto again = makePanel(kind);
    DRAVIK_FUZZ_CHECK(again->XloadPanelXML(juce::File(working + "/once.xml")), "a saved panel loads: " + once);
    DRAVIK_FUZZ_CHECK(saved(*again, working + "/twice.xml") == once, "a saved panel saves again to the same bytes: " + once);
    return 0;
}
