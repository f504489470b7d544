/*
 * Runs a DSP device whose design lives in schematic children. Compiling turns the design into four
 * images (netlist, presets, schematic and third-party control configuration), which wait in
 * m_images until the push hands them to the physical device and clears them, so each push needs a
 * compile before it. Hashes of the images are compared with those of an online device to tell
 * whether it differs. The schematics take their hardware limits from the definition, which has to
 * be applied again whenever a schematic is loaded, created or imported. Preset, parameter and
 * third-party requests are passed on to shared helpers together with the schematics they concern.
 */
#include "design/XPellanorDSPDevice.h"
#include "design/XSchematicDeviceLists.h"

#include "compilable/XDSPModuleComponent.h"
#include "compilable/XSchematicContainer.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "image/XDSPPellanorNetlist.h"
#include "image/XDSPPellanorPreset.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// The object ID from which both XcreateDefaultChild and XimportSchematic build a schematic.
constexpr OrvaneObjectID C_schematicID = 130005;
constexpr OrvaneObjectID C_schematicEditorID = 220001;
// The older processors run one DSP core, whatever the definition says.
constexpr unsigned int C_coreCount = 1;

// Returns a reference to the text that XLiteral holds, and spares the callers the cast from number
// to literal ID.
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

// The closing newline matters because callers append to a message that may already hold lines of
// other devices.
juce::String line(int id, const juce::String& name)
{
    return literal(id) + name + "\n";
}

// The device name stands between two literals: 12, the name, 15 and a newline.
juce::String notMapped(const juce::String& name)
{
    return literal(12) + name + literal(15) + "\n";
}

// The device ID in front keeps the files of several devices apart: ID 42 with Schematic.xml gives
// 42temp_Schematic.xml in the settings folder.
juce::File transferFile(long long deviceID, const juce::String& name)
{
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(juce::String(deviceID) + "temp_" + name));
}
} // namespace

// The length 1 is repeated in the constructor; a further element name needs both numbers raised.
const juce::String XPellanorDSPDevice::C_allowedXMLNode[1] = { "SCHEMATIC" };
// Used as the last part of the transfer file's name, after the device ID.
const char* const XPellanorDSPDevice::C_schematicFileName = "Schematic.xml";
// Handed to XstoreSchematicImage along with the name of the calling method, for the case that
// storing fails.
const char* const XPellanorDSPDevice::C_internalErrorCode = "DSP0001";

XPellanorDSPDevice::XPellanorDSPDevice(XPhysicalDevice* device) : XPellanorDevice(device)
{
    // The array is a static member, so it outlives each device that refers to it.
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
}

XPellanorDSPDevice::~XPellanorDSPDevice() = default;

void XPellanorDSPDevice::XobjectInitialize()
{
    // The base goes first, so that the size set below is the one that remains.
    XPellanorDevice::XobjectInitialize();
    XsetComponentSize(250, 120);
}

// ---- Children ------------------------------------------------------------------------------------

XSchematicContainer* XPellanorDSPDevice::xfirstSchematic() const
{
    // Looks at the first child alone: if that is not a schematic, the answer is null even when a
    // later child is one. xschematics finds those as well.
    const auto& children = XgetAllChildrenArray();
    return children.isEmpty() ? nullptr : dynamic_cast<XSchematicContainer*>(children.getFirst());
}

// Builds a new list on each call, in child order and without other kinds of child. It may be
// empty, and the pointers in it do not own the schematics.
juce::Array<XSchematicContainer*> XPellanorDSPDevice::xschematics() const
{
    juce::Array<XSchematicContainer*> schematics;
    for (auto* child : XgetAllChildrenArray())
        if (auto* schematic = dynamic_cast<XSchematicContainer*>(child))
            schematics.add(schematic);
    return schematics;
}

// Copies the definition's limits into each schematic. It works on the children present at the
// time, so it has to run after a schematic has been added.
void XPellanorDSPDevice::xupdateSchematicPhysicalIO()
{
    const auto* definition = xdravikDefinition();
    if (definition == nullptr)
        return;
    // Starts with zeros, so that each kind of memory reads 0 when the definition gives no figures.
    std::array<unsigned int, XSchematicContainer::C_memoryKinds> memory {};
    const std::uint32_t* figures = definition->XgetDeviceMemory();
    // The null test is part of the loop condition and ends it at once. A table that is given must
    // hold at least C_memoryKinds figures.
    for (size_t kind = 0; kind < memory.size() && figures != nullptr; ++kind)
        memory[kind] = figures[kind];
    const OrvaneDSPType type = definition->XgetOrvaneDSPDeviceType();
    for (auto* schematic : xschematics())
    {
        schematic->XsetHardwarePanelName(definition->XgetHWPanelName());
        schematic->XsetHardwareModuleNumberOfIO(definition->XgetMaxHWChannel(), definition->XgetMaxSysChannel(),
                                                definition->XgetMaxCPUChannel(), definition->XgetMaxHWMicPreChannel(),
                                                definition->XgetMaxHWLogicOutChannel());
        // The schematic is told the definition's number of cores, while the netlist header in
        // XcreateDSPImages is given C_coreCount.
        schematic->XsetDSPDeviceType(type, static_cast<unsigned int>(definition->XgetDeviceNumberOfDSPCore()));
        // Point counts are handed over for DSP type 0 alone. The numbers 4, 2 and 5 are the same
        // point types that XgetNumIOPoints tells apart.
        if (type == static_cast<OrvaneDSPType>(0))
        {
            schematic->XsetAvailablePhysicalIO(4, definition->XgetNumIn(), definition->XgetNumOut());
            schematic->XsetAvailablePhysicalIO(2, definition->XgetNumNetworkIn(), definition->XgetNumNetworkOut());
            schematic->XsetAvailablePhysicalIO(5, definition->XgetNumLogicIn(), definition->XgetNumLogicOut());
        }
        schematic->XsetDeviceResource(static_cast<unsigned int>(definition->XgetDeviceMIPs()), memory, definition->XgetMaxAudioIO(),
                                      definition->XgetMaxNetworkIO(), definition->XgetSupportedSamplingRate());
    }
}

// ---- XML -------------------------------------------------------------------------------------------

bool XPellanorDSPDevice::XloadXML(const juce::XmlElement* element)
{
    if (! XPellanorDevice::XloadXML(element))
        return false;
    // The schematics exist only once the base has loaded the children, so the limits cannot be
    // applied earlier.
    xupdateSchematicPhysicalIO();
    // The count is passed on by reference and added to, so it starts from zero; otherwise a second
    // load would build on the old total.
    m_3rdPartyCount = 0;
    Xcheck3rdPartyControlConfigCount(m_3rdPartyCount);
    // Rebuilds the table of used names from the loaded schematics, on which
    // Xcheck3rdPartyControlConfigName relies.
    Xregenerate3rdPartyControlNameChecker();
    return true;
}

bool XPellanorDSPDevice::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const juce::String name(xdeviceElementName());
    // The opening text has no closing bracket, because the component's part still has to write the
    // attributes into that tag. The && stops at the first failed write, so a false result can
    // leave an incomplete element in the stream.
    return XXMLUtility::XappendText(stream, "\n<" + name) && XCardConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + name + ">");
}

// Adds a schematic filled from the definition's template. The device keeps its children unchanged
// unless the template loads.
bool XPellanorDSPDevice::XcreateDefaultChild()
{
    const auto* definition = xdravikDefinition();
    // The pointer owns the new object until it is known to be usable, so each early return
    // destroys it.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(C_schematicID, this, nullptr));
    auto* schematic = dynamic_cast<XSchematicContainer*>(made.get());
    // The order of the tests matters: the definition and the schematic are checked for null before
    // the template is read and loaded through them.
    if (definition == nullptr || schematic == nullptr || definition->XgetChildContainerTemplate().isEmpty()
        || ! schematic->XloadContainerXMLFromResource(definition->XgetChildContainerTemplate().toRawUTF8()))
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDSPDevice::XcreateDefaultChild: Error creating child schematic");
        return false;
    }
    // Ownership is given up here because the object now belongs to the child list; otherwise it
    // would be destroyed at the end of this method.
    made.release();
    XaddChild(schematic);
    xupdateSchematicPhysicalIO();
    return true;
}

bool XPellanorDSPDevice::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    // Set before the first return, so the caller has a defined panel type after a failure too.
    type = static_cast<OrvaneEditingPanelType>(0);
    XSchematicContainer* schematic = xfirstSchematic();
    if (schematic == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDSPDevice::XcreateObjectEditor: Not able to obtain schematic for device");
        return false;
    }
    // The object passed in becomes the editor's parent, and the schematic is what the editor works
    // on.
    XBaseObject* editor = XBaseObject::XcreateObject(C_schematicEditorID, object, dynamic_cast<XBaseObject*>(schematic));
    if (editor == nullptr)
        return false;
    editors.add(editor);
    return true;
}

// Accepts any schematic among the children, not just the first one. A null child fails the cast
// and ends in the error below.
bool XPellanorDSPDevice::XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child)
{
    if (XgetAllChildrenArray().contains(child) && dynamic_cast<XSchematicContainer*>(child) != nullptr)
        return XBaseObject::XcreateObject(C_schematicEditorID, object, child) != nullptr;
    XLogger::Xlog(XLOG_ERROR, "XPellanorDSPDevice->XcreateObjectEditorForChild: Child not found!");
    return false;
}

// ---- Point labels ----------------------------------------------------------------------------------

bool XPellanorDSPDevice::XtriggerConnectivityComponentLabelChange(bool, XComponent* point, XComponent*, bool byType,
                                                                 juce::String& label)
{
    // The point passed in serves as a description: its type, behaviour and index are used to find
    // the device's own point, which then gets the label.
    const auto* io = dynamic_cast<const XIO*>(point);
    if (io == nullptr)
        return false;
    const auto behavior = io->XgetPointBehavior();
    // After this test "not input" surely means output, which the choices below depend on.
    if (behavior != OrvaneIOBehavior_Input && behavior != OrvaneIOBehavior_Output)
        return false;
    const bool input = behavior == OrvaneIOBehavior_Input;
    const int count = input ? XgetNumberOfInputConnection() : XgetNumberOfOutputConnection();
    const int index = io->XgetPointIndex();
    XIO* found = nullptr;
    // Here the index counts points of the same type and behaviour. With inputs of types 4, 4, 2,
    // 2, a type 2 point of index 1 is found at place 3; without byType, index 1 is simply place 1.
    if (byType)
    {
        int seen = 0;
        // The counter stands last in the condition, so it moves on for matching points alone. A
        // negative index, or one past the last match, finds nothing.
        for (int i = 0; i < count && found == nullptr; ++i)
            if (XIO* candidate = input ? XgetInputPoint(i) : XgetOutputPoint(i);
                candidate != nullptr && candidate->XgetPointType() == io->XgetPointType() && candidate->XgetPointBehavior() == behavior
                && seen++ == index)
                found = candidate;
    }
    else if (index >= 0 && index < count)
    {
        // Plain index into all inputs or all outputs; the range was checked just before.
        found = input ? XgetInputPoint(index) : XgetOutputPoint(index);
    }
    if (found == nullptr)
        return false;
    // The label is set before the callback, so that whoever listens already sees the new text.
    found->XsetPointLabel(label);
    XinvokeDataModelUpdatedCallback();
    return true;
}

// Carries the new label of a device point over to the matching point of the first schematic.
// Having nothing to carry over is no failure, so the result is true throughout.
bool XPellanorDSPDevice::XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent* point, XComponent*,
                                                                               juce::String& label)
{
    const auto* io = dynamic_cast<const XIO*>(point);
    XSchematicContainer* schematic = xfirstSchematic();
    if (io == nullptr || schematic == nullptr)
        return true;
    const bool input = io->XgetPointBehavior() == OrvaneIOBehavior_Input;
    const int count = input ? XgetNumberOfInputConnection() : XgetNumberOfOutputConnection();
    int position = 0;
    // Turns the point's place into its position among points of the same type and behaviour. In
    // the row 4, 4, 2, 2 the last point has place 3 but position 1, since one type 2 point comes
    // before it.
    for (int i = 0; i < count; ++i)
    {
        const XIO* candidate = input ? XgetInputPoint(i) : XgetOutputPoint(i);
        // Compared by address, so the point has to be the device's own. The test comes before the
        // counting, so the point does not count itself.
        if (candidate == io)
        {
            schematic->XsetIOModulePointLabel(io->XgetPointType(), io->XgetPointBehavior(), position, label);
            break;
        }
        if (candidate != nullptr && candidate->XgetPointType() == io->XgetPointType()
            && candidate->XgetPointBehavior() == io->XgetPointBehavior())
            ++position;
    }
    return true;
}

// Puts this device's own component ID in place of the one received before the request goes up, so
// that those above see which device it came from. The three methods below do the same.
bool XPellanorDSPDevice::XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short, juce::String& name)
{
    return XPellanorDevice::XpropagateParentCheck3rdPartyControlConfigNameRequest(XgetComponentID(), name);
}

int XPellanorDSPDevice::XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short)
{
    return XPellanorDevice::XpropagateParentCheck3rdPartyControlConfigCountRequest(XgetComponentID());
}

// Only the first of the two IDs is replaced; index, component ID and name go up unchanged.
bool XPellanorDSPDevice::XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short, unsigned short componentID,
                                                                        juce::String& name)
{
    return XPellanorDevice::XpropagateParentSet3rdPartyControlConfigRequest(index, XgetComponentID(), componentID, name);
}

bool XPellanorDSPDevice::XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short, unsigned short componentID)
{
    return XPellanorDevice::XpropagateParentRemove3rdPartyControlConfigRequest(index, XgetComponentID(), componentID);
}

// ---- Compile ---------------------------------------------------------------------------------------

bool XPellanorDSPDevice::XcompileDevice(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&, bool& push,
                                        juce::String& targetName, bool& targetOnline, OrvaneDSPNetlistModifiedType& netlistChange,
                                        juce::String& message, OrvaneResultStatus& status)
{
    auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
    // A device without a usable mapping is skipped and not treated as failed: push is turned off,
    // the status is a warning, and the result is still true.
    if (XgetMappedDeviceID() == 0 || physical == nullptr)
    {
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }
    // Set before the compile, so it also stays true when the compile fails; the return value tells
    // the difference.
    push = true;
    targetName = physical->XgetDeviceName();
    // The images land in m_images, where XpushProjectToPhysicalDevice picks them up.
    return XgenericCompileDSPImages(this, XgetAllChildrenArray(), XgetComponentName(), XgetMappedDeviceID(), physical,
                                    XgetDeviceProject(), m_images, targetOnline, netlistChange, status, message);
}

// Makes the four images with their headers filled in but no design in them. The returned preset
// names double as the sign of success: null means that no image was made.
const XDeviceProject::PresetNamePointers* XPellanorDSPDevice::XcreateDSPImages(XDeviceProject* project, long long mappedID,
                                                                                 XPellanorDSPImages& images)
{
    // All conditions are tested before the first image is created, so a failure leaves the images
    // passed in as they were.
    if (project == nullptr || project->XgetProjectPresetContainer() == nullptr)
        return nullptr;
    const XDeviceProject::PresetNamePointers* names = project->XgetProjectPresetNamePointers();
    if (names == nullptr)
        return nullptr;

    const auto deviceID = static_cast<unsigned long long>(mappedID);
    images.netlist = new XDSPPellanorNetlist();
    images.netlist->XinitializeNetlistHeader(deviceID, C_coreCount);
    // Given its device ID only: the image keeps room for 200 presets, of which the compile
    // fills the first 70.
    images.preset = new XDSPPellanorPreset();
    images.preset->XsetDeviceID(deviceID);
    images.schematic = new XDSPOrvaneSchematic();
    // The power-on preset of the project travels in the schematic image.
    images.schematic->XsetDeviceID(static_cast<juce::uint64>(mappedID), juce::String(), project->XgetProjectPowerOnPreset());
    images.config = new XDSPPellanor3rdPartyControlConfig();
    images.config->XinitializeBuffer();
    images.config->XsetDeviceID(static_cast<juce::uint64>(mappedID));
    return names;
}

// Compiles into fresh images and, for an online device, compares them with what the device holds.
// It works from its arguments alone, so the device and its children are passed in.
bool XPellanorDSPDevice::XgenericCompileDSPImages(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                                  const juce::String& deviceName, long long mappedID,
                                                  XPhysicalDevice* physicalDevice, XDeviceProject* project,
                                                  XPellanorDSPImages& images, bool& targetOnline,
                                                  OrvaneDSPNetlistModifiedType& netlistChange, OrvaneResultStatus& status,
                                                  juce::String& message)
{
    // A physical device of another class leaves the names null, so it takes the same error path as
    // missing project data.
    auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(physicalDevice);
    const XDeviceProject::PresetNamePointers* names = physical != nullptr ? XcreateDSPImages(project, mappedID, images) : nullptr;
    if (names == nullptr)
    {
        status = OrvaneResultStatus_Error;
        return false;
    }

    // Only the presets the processor holds; an empty name clears the preset, and so does one the
    // project lacks, so that a preset deleted from the project is deleted from the device too.
    for (int preset = 0; preset < C_presetCount; ++preset)
    {
        // Declared inside the loop, so that no name or mute state is carried over from the preset
        // before.
        juce::String presetName;
        bool mute = false;
        const auto number = static_cast<std::uint16_t>(preset);
        if (project->XgetNamedProjectPreset(*names, number, presetName, mute))
            images.preset->XenablePreset(number, presetName, mute);
        else
            images.preset->XclearPreset(number);
    }

    // Clearing after a failure matters: the push tests for missing images and so cannot send
    // half-finished ones.
    if (! XgenericCompileDSPDevice(device, children, deviceName, physical, images.netlist.get(), images.preset.get(),
                                   images.schematic.get(), images.config.get(), status, message))
    {
        images.clear();
        return false;
    }

    // There is nothing to compare with while the device is offline, so targetOnline and
    // netlistChange keep the caller's values.
    if (! physical->XisDeviceOnline())
        return true;
    targetOnline = true;
    // A difference in either hash settles the matter, and the preset hashes need not be generated.
    if (images.netlist->XgetHash() != physical->XgetPhysicalDeviceNetlistHash()
        || images.schematic->XgetHash() != physical->XgetPhysicalDeviceSchematicHash())
    {
        netlistChange = OrvaneDSPNetlistModifiedType_Modified;
        return true;
    }
    // A change of presets alone is a change too: the device must be given its new presets.
    images.preset->XgenerateAllHash();
    // Assumed until a preset proves otherwise.
    netlistChange = OrvaneDSPNetlistModifiedType_Same;
    // One differing preset is enough, so the loop ends there. The hashes compared here were
    // generated just above.
    for (int preset = 0; preset < C_presetCount; ++preset)
        if (images.preset->XgetHash(static_cast<std::uint16_t>(preset))
            != physical->XgetPhysicalDevicePresetHash(static_cast<std::uint16_t>(preset)))
        {
            netlistChange = OrvaneDSPNetlistModifiedType_Modified;
            break;
        }
    return true;
}

// Works in a fixed order: find the schematic, validate its modules, compile it, and store the
// schematic image last. Each step needs the one before it, and the first failure ends the method.
bool XPellanorDSPDevice::XgenericCompileDSPDevice(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                                  const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                  XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                                  XDSPOrvaneSchematic* schematic, XDSPOrvane3rdPartyControlConfig* config,
                                                  OrvaneResultStatus& status, juce::String& message)
{
    auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(physicalDevice);
    if (physical == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }

    // Takes the first schematic among the children, wherever it stands; children of other classes
    // before it are passed over.
    XSchematicContainer* design = nullptr;
    for (auto* child : children)
        if ((design = dynamic_cast<XSchematicContainer*>(child)) != nullptr)
            break;
    if (design == nullptr)
    {
        message += line(69, deviceName);
        status = OrvaneResultStatus_Error;
        return false;
    }
    if (! design->XvalidateDSPModules(device, physicalDevice, message))
    {
        // Rebuilds the whole message instead of appending, because the texts from the validation
        // have to stand between the heading with the quoted device name and the closing literal.
        message = literal(125) + "\"" + deviceName + "\"\n\n" + message + literal(126);
        return false;
    }
    // Fills the netlist, the presets and the configuration. The schematic image is not passed in
    // here; it is made from a file in the next step.
    if (! design->XcompileSchematic(device, netlist, preset, config, status, message))
        return false;

    // Named after the physical device's ID, so devices compiled one after the other do not share a
    // file.
    const juce::File file = transferFile(static_cast<long long>(physical->XgetDeviceID()), C_schematicFileName);
    return schematic_lists::XstoreSchematicImage(design, file, schematic, deviceName, "XPellanorDSPDevice::XgenericCompileDSPDevice",
                                                 C_internalErrorCode, status, message);
}

bool XPellanorDSPDevice::XgenericValidateDeviceForSave(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                                       OrvaneResultStatus& status, juce::String& message)
{
    // Stops at the first schematic that fails, so the message holds nothing about later ones. A
    // device without schematics passes.
    for (auto* child : children)
        if (auto* schematic = dynamic_cast<XSchematicContainer*>(child);
            schematic != nullptr && ! schematic->XvalidateSchematic(device, status, message))
            return false;
    return true;
}

bool XPellanorDSPDevice::XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message)
{
    return XgenericValidateDeviceForSave(this, XgetAllChildrenArray(), status, message);
}

// Empty before the first compile, after a failed one, and again after a push, because these leave
// no netlist in m_images.
juce::String XPellanorDSPDevice::XgetCompiledDSPNetlistHash() const
{
    return m_images.netlist != nullptr ? m_images.netlist->XgetHash() : juce::String();
}

// ---- Push ------------------------------------------------------------------------------------------

bool XPellanorDSPDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                      juce::String& message)
{
    const juce::String name = XgetComponentName();
    if (XgetMappedDeviceID() == 0 || XgetMappedPhysicalDevice() == nullptr)
    {
        // The images are dropped here too, so that they are not left over for a later push to a
        // device mapped in the meantime.
        m_images.clear();
        message += notMapped(name);
        return false;
    }
    // Plain pointers are lent for the call; m_images stays the holder until it is cleared below.
    const bool loaded = XgenericPushProjectToPhysicalDevice(name, XgetAllChildrenArray(), XgetMappedDeviceID(), XgetMappedPhysicalDevice(),
                                                            m_images.netlist.get(), m_images.preset.get(),
                                                            m_images.schematic.get(), m_images.config.get(), pushed, force,
                                                            message);
    // The proxy holds its own references for the transfer.
    m_images.clear();
    // The base's push, which configures the Dante channels, runs only after the images were
    // loaded.
    return loaded && XPellanorDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}

bool XPellanorDSPDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, const juce::Array<XBaseObject*>& children,
                                                             long long, XPhysicalDevice* physicalDevice, XDSPOrvaneNetlist* netlist,
                                                             XDSPOrvanePreset* preset, XDSPOrvaneSchematic* schematic,
                                                             XDSPOrvane3rdPartyControlConfig* config,
                                                             juce::Array<XPhysicalDevice*>& pushed, bool force, juce::String& message)
{
    auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(physicalDevice);
    if (physical == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    // All four images are needed together. They are missing when no compile came before, when it
    // failed, or when an earlier push used them up.
    if (netlist == nullptr || preset == nullptr || schematic == nullptr || config == nullptr)
    {
        message += line(68, deviceName);
        return false;
    }
    // For an empty child list none_of is true, so a device without children is refused as well.
    if (std::none_of(children.begin(), children.end(),
                     [](XBaseObject* child) { return dynamic_cast<XSchematicContainer*>(child) != nullptr; }))
    {
        message += line(69, deviceName);
        return false;
    }
    // Added before the load is tried, so a device whose load fails is in the list too.
    pushed.add(physicalDevice);
    if (! physical->XloadDeviceNetlistSchematic(netlist, preset, schematic, config, deviceName, force))
    {
        message += line(67, deviceName);
        return false;
    }
    return true;
}

bool XPellanorDSPDevice::XretreveDataFromPhysicalDevice(OrvaneResultStatus&, juce::String&)
{
    auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
    // With no device to read from, the design keeps its values and the call counts as a success.
    if (physical == nullptr || ! physical->XisDeviceOnline())
        return true;
    // Ends at the first schematic that fails; those before it have already been given the device's
    // values.
    for (auto* schematic : xschematics())
        if (! schematic->XsetCurrentValueFromPhysicalDevice(static_cast<juce::uint64>(XgetMappedDeviceID())))
            return false;
    return true;
}

// ---- The DSP side ----------------------------------------------------------------------------------

bool XPellanorDSPDevice::XexportSchematic(juce::File& target)
{
    XSchematicContainer* schematic = xfirstSchematic();
    return schematic != nullptr && schematic->XsaveSchematicXML(target, true);
}

// Loads the file into a separate schematic and swaps it in when it fits, so that a failed import
// leaves the present design in place.
bool XPellanorDSPDevice::XimportSchematic(juce::File& source, juce::String& message)
{
    const auto* definition = xdravikDefinition();
    // Without a definition no object is made, so the null test below covers a missing definition
    // as well as a failed creation, and the definition can be used freely after it.
    std::unique_ptr<XBaseObject> made(definition != nullptr ? XBaseObject::XcreateObject(C_schematicID, this, nullptr) : nullptr);
    auto* loaded = dynamic_cast<XSchematicContainer*>(made.get());
    if (loaded == nullptr)
    {
        message = literal(140);
        return false;
    }
    if (! loaded->XloadSchematicXML(source))
    {
        message = literal(260);
        return false;
    }
    // A design made for another DSP type is refused before anything is removed.
    if (loaded->XgetDSPDeviceType() != definition->XgetOrvaneDSPDeviceType())
    {
        message = literal(261);
        return false;
    }
    // Walks over a copy of the list, because XremoveChild changes the original while the loop
    // runs. All children go, not just the schematics.
    for (auto* child : juce::Array<XBaseObject*>(XgetAllChildrenArray()))
        XremoveChild(child);
    // From here on the child list owns the schematic. The limits are applied after it was added,
    // since xupdateSchematicPhysicalIO goes through the children.
    made.release();
    XaddChild(loaded);
    xupdateSchematicPhysicalIO();
    // The imported design may use presets that the project has no entry for yet; a device outside
    // a project skips this.
    if (auto* project = XgetDeviceProject())
        project->XregenerateMissingPresetEntry();
    return true;
}

juce::String XPellanorDSPDevice::XgetDSPModuleName(unsigned short moduleID)
{
    // Module lookups search the first schematic alone, whereas the preset methods below work on
    // all of them. The helper is given null when there is none.
    return schematic_lists::XmoduleName(xfirstSchematic(), moduleID);
}

juce::String XPellanorDSPDevice::XgetDSPModuleParamName(unsigned short moduleID, unsigned char parameterID)
{
    return schematic_lists::XmoduleParameterName(xfirstSchematic(), moduleID, parameterID);
}

// The results come back through the reference arguments; there is no return value to show whether
// the module was found.
void XPellanorDSPDevice::XgetDSPModuleParameterRange(unsigned short moduleID, unsigned char parameterID, double& minimum,
                                                     double& maximum, int& first, int& second, juce::String& unit)
{
    schematic_lists::XmoduleParameterRange(xfirstSchematic(), moduleID, parameterID, minimum, maximum, first, second, unit);
}

bool XPellanorDSPDevice::XactivateDevicePreset(bool online, unsigned short preset)
{
    // Online, the device itself recalls the preset, and having no mapped DSP device counts as
    // success. Offline, the preset is applied to the schematics in the design instead.
    if (online)
    {
        auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
        return physical == nullptr || physical->XrecallDevicePreset(preset);
    }
    schematic_lists::XapplyOfflinePreset(xschematics(), preset);
    return true;
}

// One schematic with the preset is enough for a true answer.
bool XPellanorDSPDevice::XhasPresetDefined(unsigned short preset)
{
    return schematic_lists::XanyHasPreset(xschematics(), preset);
}

bool XPellanorDSPDevice::Xhas3rdPartyConfigDefined()
{
    return schematic_lists::XanyHasThirdParty(xschematics());
}

bool XPellanorDSPDevice::XsetCurrentValueToPreset(unsigned short preset)
{
    return schematic_lists::XsetCurrentValuesToPreset(xschematics(), preset);
}

// Source first, target second; both are preset numbers within this device's own schematics.
bool XPellanorDSPDevice::XcopyPresetValues(unsigned short from, unsigned short to)
{
    return schematic_lists::XcopyPresetValues(xschematics(), from, to);
}

bool XPellanorDSPDevice::XremovePresetValues(unsigned short preset)
{
    return schematic_lists::XremovePresetValues(xschematics(), preset);
}

bool XPellanorDSPDevice::Xcheck3rdPartyControlConfigName(juce::String& name)
{
    // Negated, because true here means that the name is still free. The answer is as current as
    // the name table, which the load, set and remove methods maintain.
    return ! m_3rdPartyNames.XisNameUsed(name);
}

// Adds this device's share to the caller's count, so one variable can collect the total of several
// devices.
void XPellanorDSPDevice::Xcheck3rdPartyControlConfigCount(unsigned int& count)
{
    schematic_lists::XaddThirdPartyCount(xschematics(), count);
}

void XPellanorDSPDevice::Xregenerate3rdPartyControlNameChecker()
{
    schematic_lists::XregenerateThirdPartyNames(xschematics(), m_3rdPartyNames);
}

void XPellanorDSPDevice::XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list)
{
    // The component ID and name go along so that entries in a list shared by several devices can
    // be traced back to this one.
    schematic_lists::XfillThirdPartyList(xschematics(), list, XgetComponentID(), XgetComponentName());
}

void XPellanorDSPDevice::XfillDevicePresetList(juce::Array<XModuleValue*>& list, unsigned short preset)
{
    schematic_lists::XfillPresetList(xschematics(), list, preset, XgetComponentName());
}

bool XPellanorDSPDevice::Xset3rdPartyControlConfig(int parameterKey, unsigned short moduleID, juce::String& name)
{
    // The name table and the count are passed along with the schematics, so that a change to a
    // schematic and these two stay in step.
    return schematic_lists::XsetThirdParty(xschematics(), parameterKey, moduleID, name, m_3rdPartyNames, m_3rdPartyCount);
}

bool XPellanorDSPDevice::Xremove3rdPartyControlConfig(int parameterKey, unsigned short moduleID)
{
    // The counterpart of the set method: it is given the same table and count, so that a removed
    // name can be used again.
    return schematic_lists::XremoveThirdParty(xschematics(), parameterKey, moduleID, m_3rdPartyNames, m_3rdPartyCount);
}
