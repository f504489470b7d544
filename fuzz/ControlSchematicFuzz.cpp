// The control schematic "/root/data/ProjectControlSchematic.xml" as the control engine loads it
// on every restart.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are, and never hangs;
//  - a refused file keeps what was read before the refusal and is let go of safely;
//  - the engine processes the control-logic blocks among the children, and only them; a link
//    whose destination ID names a block ends at a point of it that holds it (as its input link
//    or among its in/out destination links), and one whose destination names no block is bound
//    to nothing;
//  - the IO buffers the engine would make for it number at least one and at most what 16-bit
//    buffer numbers can name, or the schematic is refused for the engine;
//  - what is loaded saves, the saved file loads, and from then on a schematic saves to the same
//    bytes: a value read that the writer leaves out (an empty colour, a point type of 0) is
//    gone from the first save, and read back as the reader has it.
#include "ControlBlockLibrary.h"

#include "foundation/XDevicePath.h"
#include "model/XLink.h"
#include "modules/XControlSchematicContainer.h"

#include <memory>
#include <string>

namespace
{
std::unique_ptr<XControlSchematicContainer> makeSchematic()
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130022, nullptr, nullptr));
    auto* schematic = dynamic_cast<XControlSchematicContainer*>(made.get());
    DRAVIK_FUZZ_CHECK(schematic != nullptr, "the factory makes a control schematic");
    made.release();
    return std::unique_ptr<XControlSchematicContainer>(schematic);
}

void checkLinksBound(XControlSchematicContainer& schematic)
{
    int blocks = 0;
    for (auto* child : schematic.XgetAllChildrenArray())
        blocks += dynamic_cast<const XCTLCompilableComponent*>(child) != nullptr ? 1 : 0;
    juce::Array<XCTLCompilableComponent*> processed;
    schematic.XgenerateSortedProcessingModules(processed);
    DRAVIK_FUZZ_CHECK(processed.size() == blocks, "the engine processes the control-logic blocks and only them");

    for (auto* child : schematic.XgetAllChildrenArray())
    {
        const auto* block = dynamic_cast<const XConnectivityComponent*>(child);
        if (block == nullptr)
            continue;
        const auto checkPoint = [&](const XIO* point) {
            if (point == nullptr)
                return;
            for (const auto* links : { &point->XgetOutputLinks(), &point->XgetInOutSourceLinks() })
                for (auto* link : *links)
                {
                    const auto* typed = dynamic_cast<const XLink*>(link);
                    DRAVIK_FUZZ_CHECK(typed != nullptr, "a point holds links only");
                    const XIO* end = typed->XgetDestinationIOObject();
                    auto* named = typed->XgetDestCompID() != 0 ? schematic.XgetChildComponent(typed->XgetDestCompID()) : nullptr;
                    if (dynamic_cast<XConnectivityComponent*>(named) == nullptr)
                        DRAVIK_FUZZ_CHECK(end == nullptr, "a link to no block is bound to nothing");
                    else
                        DRAVIK_FUZZ_CHECK(end != nullptr && (end->XgetInputLink() == link || end->XgetInOutDestLinks().contains(link)),
                                          "a link to a block ends at a point that holds it");
                }
        };
        for (int i = 0; i < block->XgetNumberOfOutputConnection(); ++i)
            checkPoint(block->XgetOutputPoint(i));
        for (int i = 0; i < block->XgetNumberOfInputConnection(); ++i)
            checkPoint(block->XgetInputPoint(i));
    }
}

std::string saved(XControlSchematicContainer& schematic, const std::string& path)
{
    juce::String hash;
    DRAVIK_FUZZ_CHECK(schematic.XsaveControlSchematicXML(juce::File(path), hash, true), "a loaded schematic saves");
    return dravik::fuzz::readFile(path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    dravik::fuzz::prepareControlEngine();
    if (size > 64 * 1024)
        return 0;

    const std::string path = XgetDevicePath(XControlSchematicContainer::C_devicePath).toStdString();
    dravik::fuzz::writeFile(path, data, size);

    auto schematic = makeSchematic();
    if (! schematic->XloadControlSchematicXML(XControlSchematicContainer::C_devicePath))
    {
        // A refused file keeps what was read before the refusal, its links perhaps not bound
        // yet (the engine drops such a schematic); it must still be let go of safely, which
        // the address build sees as the schematic is destroyed here.
        return 0;
    }
    checkLinksBound(*schematic);

    int buffers = 0;
    if (schematic->XgetIOBufferCount(buffers))
        DRAVIK_FUZZ_CHECK(buffers >= 1 && buffers <= XControlSchematicContainer::C_highestIOBuffer + 1,
                          "the engine makes 1 to 65536 IO buffers: " + std::to_string(buffers));

    const std::string once = saved(*schematic, dravik::fuzz::workingFolder() + "/once.xml");
    auto again = makeSchematic();
    DRAVIK_FUZZ_CHECK(again->XloadControlSchematicXML(juce::File(dravik::fuzz::workingFolder() + "/once.xml")),
                      "a saved schematic loads: " + once);
    const std::string twice = saved(*again, dravik::fuzz::workingFolder() + "/twice.xml");
    auto third = makeSchematic();
    DRAVIK_FUZZ_CHECK(third->XloadControlSchematicXML(juce::File(dravik::fuzz::workingFolder() + "/twice.xml")),
                      "a saved schematic loads: " + twice);
    DRAVIK_FUZZ_CHECK(saved(*third, dravik::fuzz::workingFolder() + "/thrice.xml") == twice,
                      "a saved schematic saves again to the same bytes: " + twice);
    return 0;
}
