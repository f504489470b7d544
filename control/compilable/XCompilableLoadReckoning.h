#pragma once
// What the parts of a loaded schematic take in memory, reckoned from their elements before
// anything is built: the control schematic and the DSP schematic are documents from outside,
// and a component of a few bytes of file may build hundreds of kilobytes.
#include <juce_core/juce_core.h>

namespace XCompilableLoadReckoning
{
// Measured on this program's classes as they load (64-bit build) and rounded up. A
// control-logic block, a DSP block or a drawing without its points: 0.4 to 8.3 KB (up to 10 KB
// beside 512 points).
constexpr juce::int64 C_componentCost = 9 * 1024;
// One point of a block, however it was made (its element, a count or the definition): 610 bytes.
constexpr juce::int64 C_pointCost = 640;
// One link: 400 bytes.
constexpr juce::int64 C_linkCost = 512;
// One value set of a block ("PRESET"): 1.3 KB; one value in it ("DSP_V"): 140 bytes.
constexpr juce::int64 C_valueSetCost = 1536;
constexpr juce::int64 C_valueCost = 192;
// Any other element below a block: a parameter (up to 550 bytes) or editing attributes.
constexpr juce::int64 C_elementCost = 640;
// Each element of a component of another class, its own included: such a class reads what it
// will of its element, and a container among them builds its own children. The heaviest built
// from one element take 180 KB (a panel's graph element), 140 KB (a device proxy) and, with 512
// points, 320 KB (a block).
constexpr juce::int64 C_otherClassElementCost = 1024 * 1024;
// Design devices read a list attribute of their element into one entry per token, however
// long the list: a control device an ID and a hash slot for each of its DSP devices (16 bytes)
// and 4 bytes for each of its Lua drivers, a wall controller 4 bytes for each driver, a DSP
// device 2 bytes for each of its control devices. Each list reserves room for its tokens
// first, and the array then holds half as many slots again: 24, 6 and 3 bytes a token. A
// token takes two bytes of file ("9 ").
constexpr juce::int64 C_dspDeviceEntryCost = 24;
constexpr juce::int64 C_driverEntryCost = 6;
constexpr juce::int64 C_controlDeviceEntryCost = 3;
/** The most memory the components of one load may take, as the load reckons it. */
constexpr juce::int64 C_maxLoadCost = 384LL * 1024 * 1024;

/** Whether the factory builds a drawing (label, rectangle, line, ellipse) for the ID. */
bool XisDrawing(int objectID);
/** What the component of the element and everything below it would take, before anything is
    built: a block or drawing (blockOrDrawing) by its elements, its points counted once read;
    any other class by every element it holds and the entries its lists build (a Lua driver
    document's driver rows by what their card lists split into). */
juce::int64 XreckonComponent(const juce::XmlElement& component, bool blockOrDrawing);
/** What the points a component laid out once read take (up to 256 on each side). */
juce::int64 XpointsCost(int inputs, int outputs);
} // namespace XCompilableLoadReckoning
