/*
 * Keeps a DSP device's design: schematics as children of the container, plus two objects held
 * outside the child list, a control device of its own and a CAN controller. Because those two are
 * not children, cloning, saving, loading, modified marks and deletion handle them by hand next to
 * the base class call. Parameter, preset and card operations are passed down to the schematics,
 * some to the first child only and some to each schematic. Card changes and imports push the
 * hardware figures of the device definition into the schematics. The list of associated control
 * device IDs carries a reserved ID that stands for the own control device and has to be brought
 * into line after that device is replaced.
 */
#include "design/XDravikDSPDevice.h"
#include "design/XSchematicDeviceLists.h"

#include "design/XDravikControlDevice.h"
#include "foundation/XListAttribute.h"

#include "compilable/XDSPModuleComponent.h"
#include "compilable/XSchematicContainer.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XIOBoardDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "registry/XDravikPhysicalDevice.h"
#include "setting/XSystemSetting.h"

const char* const XDravikDSPDevice::C_lorrinConfigFileName = "LorrinConfig.xml";
const char* const XDravikDSPDevice::C_genericProtocolFileName = "ControlGenericProtocol.xml";
const char* const XDravikDSPDevice::C_schematicFileName = "Schematic.xml";
const char* const XDravikDSPDevice::C_internalErrorCode = "DSP0001";

// The body runs before the base destructors, so both owned objects go while the device they were
// created under still has its base parts and children.
XDravikDSPDevice::~XDravikDSPDevice()
{
    m_defaultControlDevice.reset();
    m_canController.reset();
}

// ---- Children ---------------------------------------------------------------------------------------

XSchematicContainer* XDravikDSPDevice::xfirstSchematic() const
{
    // Looks at position 0 only: when the first child is something else the answer is null even if
    // a schematic follows. The module, editor and card methods go through here and must cope with
    // null.
    const auto& children = XgetAllChildrenArray();
    return children.isEmpty() ? nullptr : dynamic_cast<XSchematicContainer*>(children.getFirst());
}

// Unlike xfirstSchematic this walks past children of other kinds, so the sampling rate is found
// wherever the schematic sits in the list.
XSchematicContainer* XDravikDSPDevice::xanySchematic() const
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* schematic = dynamic_cast<XSchematicContainer*>(child))
            return schematic;
    return nullptr;
}

// The returned list is a snapshot of plain pointers in child order. The schematics stay with the
// container, so the list must not outlive a change of the children.
juce::Array<XSchematicContainer*> XDravikDSPDevice::xschematics() const
{
    juce::Array<XSchematicContainer*> schematics;
    for (auto* child : XgetAllChildrenArray())
        if (auto* schematic = dynamic_cast<XSchematicContainer*>(child))
            schematics.add(schematic);
    return schematics;
}

// The ID is printed as a signed decimal number directly before "temp_": ID 42 with "Schematic.xml"
// gives "42temp_Schematic.xml", ID -1 gives "-1temp_Schematic.xml". The ID in the name keeps the
// files of different devices apart.
juce::File XDravikDSPDevice::XgetDeviceTransferFile(long long deviceID, const juce::String& name)
{
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(juce::String(deviceID) + "temp_" + name));
}

// ---- Object ------------------------------------------------------------------------------------------

void XDravikDSPDevice::XobjectInitialize()
{
    m_webOption = m_scheduleOption = m_controllerOption = false;
    // True for a freshly initialised device; XloadXMLAttribute sets it to false once the options
    // have been read from a file.
    m_needToCheckCreateOption = true;
    m_associatedIDs.clear();
    m_associatedDevices.clear();
    m_defaultControlDevice.reset();
    m_canController.reset();
    XDravikDevice::XobjectInitialize();
    if (XhasCANControlOption())
        m_canController = xmakeCANController();
}

// The kind is tested while the temporary owner still holds the object, so one of the wrong kind
// stays with that owner and null is returned. Only an object that passes the test is released, and
// the new owner takes it at once. Callers have to allow for null.
XOwnedObject<XNamedContainer> XDravikDSPDevice::xmakeCANController()
{
    XOwnedObject<> made(XBaseObject::XcreateObject(C_canControllerObjectID, this, nullptr));
    if (dynamic_cast<XNamedContainer*>(made.get()) == nullptr)
        return nullptr;
    return XOwnedObject<XNamedContainer>(dynamic_cast<XNamedContainer*>(made.release()));
}

// The own control device is not in the child list, so the base call would not reach it. It is told
// first, while the rest of the device is still in place.
void XDravikDSPDevice::XprepareForDeletion()
{
    if (m_defaultControlDevice != nullptr)
        m_defaultControlDevice->XprepareForDeletion();
    XDravikDevice::XprepareForDeletion();
}

// The base copies first; a target of another kind is logged and receives nothing further. The
// options are copied straight into the fields, not through the setters, so copying them marks
// nothing as modified. The control device and the CAN controller are new objects created under the
// target, never shared with the source.
void XDravikDSPDevice::XobjectClone(XBaseObject* target, bool flag)
{
    XDravikDevice::XobjectClone(target, flag);
    auto* other = dynamic_cast<XDravikDSPDevice*>(target);
    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XobjectClone: Invalid object type!");
        return;
    }
    other->m_webOption = m_webOption;
    other->m_scheduleOption = m_scheduleOption;
    other->m_controllerOption = m_controllerOption;
    other->m_defaultControlDevice.reset();
    if (m_defaultControlDevice != nullptr)
    {
        // The copy is created from the source's object ID, so it has the same kind. It is released
        // from its temporary owner only after the cast succeeded and the clone was made; if the
        // cast fails the target is left without a control device. The retarget that follows ties
        // the copied controls to the target's component ID, with device ID 0.
        XOwnedObject<> made(XBaseObject::XcreateObject(m_defaultControlDevice->XgetObjectID(), other, nullptr));
        if (auto* control = dynamic_cast<XDravikBaseDevice*>(made.get()))
        {
            m_defaultControlDevice->XobjectClone(control, true);
            made.release();
            other->m_defaultControlDevice.reset(control);
            other->xretargetDefaultControlDevice(0);
        }
    }
    // Runs whether or not a control device was copied: it adds the reserved ID in the first case
    // and takes it out in the second. The project is asked to regenerate its associations only
    // after that, so it sees the finished list.
    other->xaddDefaultControlDeviceToAssociateList();
    if (auto* project = XgetDeviceProject())
        project->XregenerateDravikDSPAssocaitedLorrinDevice();
    other->m_canController.reset();
    if (m_canController != nullptr && XhasCANControlOption())
    {
        other->m_canController = other->xmakeCANController();
        if (other->m_canController != nullptr)
            m_canController->XobjectClone(other->m_canController.get(), true);
    }
}

bool XDravikDSPDevice::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDravikDevice::XloadXMLAttribute(element))
        return false;

    // An option is on only for the exact text "TRUE". A missing attribute reads as empty text and
    // therefore as off, which matches XupdateXMLAttribute, where an option that is off is not
    // written.
    m_webOption = element->getStringAttribute("WEB_OPTION") == "TRUE";
    m_scheduleOption = element->getStringAttribute("SCHEDULE_OPTION") == "TRUE";
    m_controllerOption = element->getStringAttribute("CONTROLLER_OPTION") == "TRUE";
    m_associatedIDs.clear();
    // The IDs are one blank-separated list, as XupdateXMLAttribute writes it: "5 9" gives the two
    // entries 5 and 9. The tokens are counted first so that the array gets its storage in one
    // step.
    const juce::String ids = element->getStringAttribute("LORRIN_ID");
    m_associatedIDs.ensureStorageAllocated(XListAttribute::XcountTokens(ids));
    XListAttribute::XforEachToken(ids, [this](const juce::String& token) {
        m_associatedIDs.add(static_cast<std::uint16_t>(XCheckedNumber::XreadInt(token)));
    });
    m_needToCheckCreateOption = false;
    return true;
}

// The base load comes first because the third-party count and names are gathered from the
// schematics among the children. The own control device and the CAN controller are read afterwards
// from their elements. A false from here can leave a device that is partly loaded.
bool XDravikDSPDevice::XloadXML(const juce::XmlElement* element)
{
    if (! XDravikDevice::XloadXML(element))
        return false;

    // The count is handed on by reference and added to, so it has to start from zero or a second
    // load would count on top of the first.
    m_3rdPartyCount = 0;
    Xcheck3rdPartyControlConfigCount(m_3rdPartyCount);
    Xregenerate3rdPartyControlNameChecker();

    // The first element that yields a control device wins and ends the search. An element of an
    // unsuitable kind is skipped and the search goes on, but a suitable one whose content cannot
    // be read fails the whole load. A device that already holds a control device when the loop
    // starts keeps it and reads none.
    for (auto* child : element->getChildWithTagNameIterator("DRAVIK_CONTROL_DEVICE"))
    {
        if (m_defaultControlDevice != nullptr)
            break;
        const OrvaneObjectID id = XBaseObject::XgetXMLObjectType(child);
        XOwnedObject<> made(XBaseObject::XcreateObject(id, this, nullptr));
        // A control device only: another device under "DRAVIK_CONTROL_DEVICE" is written under
        // an element of its own, which this loop would not read back. The factory logs an ID
        // it does not know.
        auto* control = dynamic_cast<XDravikControlDevice*>(made.get());
        if (control == nullptr)
        {
            if (made != nullptr)
                xlogSkippedChild("XDravikDSPDevice->XloadXML", child->getTagName(), id);
            continue;
        }
        // Ownership moves to the field before the content is read, so a failed read only has to
        // reset the field to get rid of the half-loaded object.
        made.release();
        m_defaultControlDevice.reset(control);
        if (! m_defaultControlDevice->XloadXML(child))
        {
            m_defaultControlDevice.reset();
            return false;
        }
        xretargetDefaultControlDevice(0);
    }
    // XupdateXMLAttribute leaves the reserved ID out of the file, so a loaded list lacks it. This
    // call puts it back at the front when a control device was read.
    xaddDefaultControlDeviceToAssociateList();

    // Where a file holds several CAN controllers, the last one read stands.
    m_canController.reset();
    if (XhasCANControlOption())
        for (auto* child : element->getChildWithTagNameIterator("CAN_CONTROLLER"))
        {
            auto controller = xmakeCANController();
            if (controller == nullptr || ! controller->XloadXML(child))
                return false;
            m_canController = std::move(controller);
        }
    return true;
}

bool XDravikDSPDevice::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // The base attributes are written first, then the options that are on. The first write that
    // fails ends the method with false, so a caller can tell that the element is incomplete.
    if (! XDravikDevice::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const std::pair<const char*, bool> options[] = { { " WEB_OPTION=\"TRUE\"", m_webOption },
                                                     { " SCHEDULE_OPTION=\"TRUE\"", m_scheduleOption },
                                                     { " CONTROLLER_OPTION=\"TRUE\"", m_controllerOption } };
    for (const auto& [text, on] : options)
        if (on && ! XXMLUtility::XappendText(stream, text))
            return false;

    // The reserved ID has a meaning only inside this device and is left out. With the reserved ID,
    // 5 and 9 in the list the text is LORRIN_ID="5 9"; with the reserved ID alone no attribute is
    // written at all.
    juce::StringArray ids;
    for (auto id : m_associatedIDs)
        if (id != C_defaultControlDeviceID)
            ids.add(juce::String(static_cast<unsigned int>(id)));
    return ids.isEmpty() || XXMLUtility::XappendText(stream, " LORRIN_ID=\"" + ids.joinIntoString(" ") + "\"");
}

// The opening tag is begun without its closing bracket, because the attributes still have to
// follow it. The control device and the CAN controller are written before the end tag, which makes
// them child elements, and that is where XloadXML looks for them. The chain of conditions fixes
// the order and stops at the first failed write. The CAN controller is written only while the
// definition supports it, the same test that loading uses.
bool XDravikDSPDevice::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const juce::String name(xdeviceElementName());
    return XXMLUtility::XappendText(stream, "\n<" + name) && XCardConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3)
           && (m_defaultControlDevice == nullptr || m_defaultControlDevice->XupdateXML(stream, flag1, flag2, flag3))
           && (m_canController == nullptr || ! XhasCANControlOption() || m_canController->XupdateXML(stream, flag1, flag2, flag3))
           && XXMLUtility::XappendText(stream, "\n</" + name + ">");
}

bool XDravikDSPDevice::XpropagateChildModifiedState(bool state)
{
    // The own control device and the CAN controller are no children of the container: they are
    // reached here or not at all, so each is told whatever the base answers. One left marked
    // after a save would stop the mark of its next edit before this device and the project.
    const bool base = XDravikDevice::XpropagateChildModifiedState(state);
    const bool own = m_defaultControlDevice != nullptr && m_defaultControlDevice->XpropagateChildModifiedState(state);
    if (m_canController != nullptr)
        m_canController->XpropagateChildModifiedState(state);
    // The answer combines the base and the own control device; the CAN controller is told but its
    // answer does not count.
    return base || own;
}

// The component ID handed in is ignored and this device's own ID goes to the base instead, so what
// travels further up names the device and not the component below it that asked. The next three
// methods do the same.
bool XDravikDSPDevice::XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short, juce::String& name)
{
    return XDravikDevice::XpropagateParentCheck3rdPartyControlConfigNameRequest(XgetComponentID(), name);
}

int XDravikDSPDevice::XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short)
{
    return XDravikDevice::XpropagateParentCheck3rdPartyControlConfigCountRequest(XgetComponentID());
}

// Only the middle ID is replaced by the device's own. The index and the second component ID pass
// through unchanged, so the receiver can still tell which component below the device is meant.
bool XDravikDSPDevice::XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short, unsigned short componentID,
                                                                      juce::String& name)
{
    return XDravikDevice::XpropagateParentSet3rdPartyControlConfigRequest(index, XgetComponentID(), componentID, name);
}

bool XDravikDSPDevice::XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short, unsigned short componentID)
{
    return XDravikDevice::XpropagateParentRemove3rdPartyControlConfigRequest(index, XgetComponentID(), componentID);
}

// ---- Options ----------------------------------------------------------------------------------------

void XDravikDSPDevice::XsetWebOption(bool on)
{
    // The modified mark goes up even when the new value equals the old one; a caller that wants to
    // avoid that has to compare first. The two setters below behave alike.
    m_webOption = on;
    XpropagateParentModifiedState(true);
}

// Changes the flag on this device alone. The property path in XupdatePropertyAttributes also asks
// the project about other holders of the role and clears them, which neither this setter nor the
// controller setter does.
void XDravikDSPDevice::XsetScheduleOption(bool on)
{
    m_scheduleOption = on;
    XpropagateParentModifiedState(true);
}

void XDravikDSPDevice::XsetControllerOption(bool on)
{
    m_controllerOption = on;
    XpropagateParentModifiedState(true);
}

// Without a definition the answer is false, so no CAN controller is then created, read or written.
bool XDravikDSPDevice::XhasCANControlOption() const
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr && definition->XisSupportCANControl();
}

// ---- Associated control devices ---------------------------------------------------------------------

void XDravikDSPDevice::xretargetDefaultControlDevice(juce::int64 deviceID)
{
    // The field can hold another kind of device after a clone, and it can be null; the cast yields
    // null in both cases and nothing happens. The component ID comes from this device, so the call
    // belongs after the control device has been put in place.
    if (auto* control = dynamic_cast<XDravikControlDevice*>(m_defaultControlDevice.get()))
        control->XupdateDravikControlObjectTargetDeviceID(XgetComponentID(), deviceID);
}

// Keeps one rule: the reserved ID is in the list exactly when the device has a control device of
// its own. It goes in at position 0 and not a second time if already there. Clone, load and import
// call this after settling the control device.
void XDravikDSPDevice::xaddDefaultControlDeviceToAssociateList()
{
    if (m_defaultControlDevice != nullptr)
    {
        if (! m_associatedIDs.contains(C_defaultControlDeviceID))
            m_associatedIDs.insert(0, C_defaultControlDeviceID);
    }
    else
    {
        m_associatedIDs.removeFirstMatchingValue(C_defaultControlDeviceID);
    }
}

// Accepts a control device that is in neither list. The ID is tested as well as the pointer,
// because after a load the IDs are known before XreGenerateAssociatedControlDeviceObject has
// resolved them to objects. Both lists grow together, and a refusal changes nothing and marks
// nothing.
bool XDravikDSPDevice::XaddAssociatedControlDevice(XBaseDevice* device)
{
    auto* control = dynamic_cast<XDravikControlDevice*>(device);
    if (control == nullptr || m_associatedDevices.contains(device) || m_associatedIDs.contains(control->XgetComponentID()))
        return false;
    m_associatedIDs.add(control->XgetComponentID());
    m_associatedDevices.add(device);
    XinvokeDataModelUpdatedCallback();
    XpropagateParentModifiedState(true);
    return true;
}

// Needs the device in both lists: one whose ID was loaded but not yet resolved to an object is
// refused. Both entries go together, so that neither list keeps a trace of the device.
bool XDravikDSPDevice::XremoveAssoicatedControlDevice(XBaseDevice* device)
{
    auto* control = dynamic_cast<XDravikControlDevice*>(device);
    if (control == nullptr || ! m_associatedDevices.contains(device) || ! m_associatedIDs.contains(control->XgetComponentID()))
        return false;
    m_associatedIDs.removeFirstMatchingValue(control->XgetComponentID());
    m_associatedDevices.removeFirstMatchingValue(device);
    XinvokeDataModelUpdatedCallback();
    XpropagateParentModifiedState(true);
    return true;
}

// Rebuilds the object list entry by entry from the ID list, so equal positions belong together.
// The reserved ID yields the own control device, other IDs are looked up among the parent's
// children. An ID that leads to no device still gets an entry, a null one, so readers of the list
// have to test for it. Without a parent container the old list stays.
void XDravikDSPDevice::XreGenerateAssociatedControlDeviceObject()
{
    auto* parent = dynamic_cast<XBaseContainer*>(XgetParent());
    if (parent == nullptr)
        return;
    m_associatedDevices.clear();
    for (auto id : m_associatedIDs)
        m_associatedDevices.add(id == C_defaultControlDeviceID ? m_defaultControlDevice.get()
                                                               : dynamic_cast<XBaseDevice*>(parent->XgetChildComponent(id)));
}

// ---- Schematic ----------------------------------------------------------------------------------------

OrvaneDSPSamplingRate XDravikDSPDevice::XgetSchematicSamplingRate() const
{
    const XSchematicContainer* schematic = xanySchematic();
    // Zero stands for "no schematic"; the setter below does nothing in that case, so a rate set
    // too early is not remembered.
    return schematic != nullptr ? schematic->XgetDSPSamplingRate() : static_cast<OrvaneDSPSamplingRate>(0);
}

void XDravikDSPDevice::XsetSchematicSamplingRate(OrvaneDSPSamplingRate rate)
{
    if (XSchematicContainer* schematic = xanySchematic())
        schematic->XsetDSPSamplingRate(rate);
}

OrvaneDSPSamplingRate XDravikDSPDevice::XgetComponentSamplingRate()
{
    return XgetSchematicSamplingRate();
}

juce::String XDravikDSPDevice::XgetCompiledDSPNetlistHash() const
{
    // The text is empty until a netlist exists, so an empty hash means that nothing has been
    // compiled here.
    return m_netlist != nullptr ? m_netlist->XgetHash() : juce::String();
}

// Stops at the first schematic that fails, so status and message are the ones that schematic
// filled in. Children of other kinds are passed over, and a device without schematics validates.
bool XDravikDSPDevice::XgenericValidateDeviceForSave(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                                     OrvaneResultStatus& status, juce::String& message)
{
    for (auto* child : children)
        if (auto* schematic = dynamic_cast<XSchematicContainer*>(child); schematic != nullptr
                                                                           && ! schematic->XvalidateSchematic(device, status, message))
            return false;
    return true;
}

bool XDravikDSPDevice::XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message)
{
    return XgenericValidateDeviceForSave(this, XgetAllChildrenArray(), status, message);
}

// A device that is not mapped, or whose hardware is offline, has nothing to read and counts as
// success. Otherwise the first schematic that cannot be read ends the method; the ones before it
// keep the values they have just taken over.
bool XDravikDSPDevice::XretreveDataFromPhysicalDevice(OrvaneResultStatus&, juce::String&)
{
    auto* physical = dynamic_cast<XDravikDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
    if (physical == nullptr || ! physical->XisDeviceOnline())
        return true;
    for (auto* schematic : xschematics())
        if (! schematic->XsetCurrentValueFromPhysicalDevice(static_cast<juce::uint64>(XgetMappedDeviceID())))
            return false;
    return true;
}

// ---- The DSP side ----------------------------------------------------------------------------------

bool XDravikDSPDevice::XexportSchematic(juce::File& target)
{
    // Only the first child is exported. The work is done on a copy and in a temporary file, and
    // the target is touched by the final move alone.
    XSchematicContainer* schematic = xfirstSchematic();
    if (schematic == nullptr)
        return false;

    const juce::File temp(XSystemSetting::XgetInstance()->XgetSettingsFilePath(juce::String("temp_") + C_schematicFileName));
    // A JUCE file output stream opened on an existing file continues at its end, so a leftover
    // from an earlier export has to go first or the new text would be appended to it. Whether the
    // file could be created is tested further down.
    temp.deleteFile();
    temp.create();
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130005, this, nullptr));
    auto* copy = dynamic_cast<XSchematicContainer*>(made.get());
    if (copy == nullptr)
        return false;
    // The cards are taken out of a clone, so the device's own schematic keeps them.
    // XimportSchematic puts the cards of the receiving device in again.
    schematic->XcontainerClone(copy);
    copy->XclearAllCardModuleFromSchematic();

    if (! temp.existsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XexportSchematic: Error creating temp file");
        return false;
    }
    bool written = false;
    {
        // The inner block ends the stream's life before the file is deleted or moved; some
        // platforms refuse both while a file is open.
        juce::FileOutputStream stream(temp, 32768);
        if (! stream.openedOk())
            return false;
        // The own control device is written into the same file after the schematic, which lets
        // XimportSchematic read that file twice, once for each.
        written = XXMLUtility::XwriteXMLHeader(&stream, static_cast<OrvaneXMLType>(1)) && copy->XupdateXML(&stream, true, false, false)
                  && (m_defaultControlDevice == nullptr || m_defaultControlDevice->XupdateXML(&stream, true, false, false))
                  && XXMLUtility::XwriteXMLFooter(&stream);
        // The flush stands on the left of the condition so that it runs even after a failed write.
        // A write error that shows only when the buffer reaches the disk also counts as a failure.
        written = XUtility::XflushStreamWhole(stream) && written;
    }
    if (! written)
    {
        // An export the disk did not take whole must not replace the target.
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XexportSchematic: Error writing schematic XML");
        temp.deleteFile();
        return false;
    }
    if (! temp.moveFileTo(target))
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XexportSchematic: Error copying temp file");
        return false;
    }
    return true;
}

void XDravikDSPDevice::XregenerateProjectMissingPresetEntry()
{
    if (auto* project = XgetDeviceProject())
        project->XregenerateMissingPresetEntry();
}

// Works in two phases. The file is first loaded into a separate schematic and checked, and a
// failure up to there returns a message and leaves the device as it was. After that the children
// are replaced, the device's own cards are placed in the new schematic, the device's former
// sampling rate is applied, and the control device is taken from the same file.
bool XDravikDSPDevice::XimportSchematic(juce::File& source, juce::String& message)
{
    const auto literal = [](int id) { return XLiteral::XgetString(static_cast<XLiteralID>(id)); };
    // Without a definition nothing is created, so the null test below covers both cases and the
    // definition can be used later without another test.
    std::unique_ptr<XBaseObject> made(xdravikDefinition() != nullptr ? XBaseObject::XcreateObject(130005, this, nullptr) : nullptr);
    auto* loaded = dynamic_cast<XSchematicContainer*>(made.get());
    if (loaded == nullptr)
    {
        message = literal(140);
        return false;
    }
    // Has to be read before the children are removed: the rate comes from the schematic in the
    // child list, and after the exchange the answer would be the rate of the imported one.
    const OrvaneDSPSamplingRate rate = XgetComponentSamplingRate();
    if (! loaded->XloadSchematicXML(source))
    {
        message = literal(260);
        return false;
    }
    if (loaded->XgetDSPDeviceType() != static_cast<OrvaneDSPType>(1))
    {
        message = literal(261);
        return false;
    }

    // Walks a copy of the child list, because removing a child changes the list itself.
    for (auto* child : juce::Array<XBaseObject*>(XgetAllChildrenArray()))
        XremoveChild(child);
    // The temporary owner lets go before the schematic is added to the device; otherwise it would
    // delete a child still in use when the method returns. The hardware update below walks the
    // children, so it has to follow the adding.
    made.release();
    XaddChild(loaded);
    xupdateSchematicPhysicalIO();
    XregenerateProjectMissingPresetEntry();

    // The device's cards into the imported schematic's slots.
    const auto* definition = xdravikDefinition();
    // Card positions count from 0 in the device and from 1 in the schematic: card 0 goes to slot
    // 1, card 3 to slot 4. A position whose card name leads to no board definition is left as the
    // file had it.
    for (int slot = 0; slot < static_cast<int>(XDSPDravikNetlist::C_maxCards); ++slot)
        if (const auto* board = dynamic_cast<const XIOBoardDefinition*>(
                XDefinitionLibraryManager::XgetInstance()->XgetDefinition(XgetOptionCardName(slot))))
            loaded->XreplaceCardModuleToSchematic(static_cast<OrvaneObjectID>(board->XgetCardModuleID()), static_cast<unsigned int>(slot + 1),
                                                  static_cast<unsigned int>(juce::jmax(0, board->XgetNumberOfPoints())));
    // The fitted card with the device's count, or the built-in one with the card's own count:
    // nothing is brought into range here.
    const bool option = definition->XisDanteOptionAvailable();
    // The -1 tells xplaceNetworkCard to use the board's own number of points, where an optional
    // card takes the count stored in the device.
    if (const auto* board = xnetworkBoard(option ? XgetDanteOptionCardName()
                                                 : definition->XgetDanteDefaultCardName(static_cast<int>(rate))))
        xplaceNetworkCard(*loaded, *board, option ? static_cast<int>(XgetDantePointCount()) : -1, C_danteSlot);
    xplaceGPIOAndTrigger(*loaded);

    // The device's former rate wins over the one in the file. When the two differ, card settings
    // that do not fit the rate are dealt with first, then the resource figures are renewed and the
    // modules validated again, because both were worked out for the other rate.
    if (loaded->XgetDSPSamplingRate() != rate)
    {
        loaded->XsetDSPSamplingRate(rate);
        XremoveReplaceInvalidIOCardConfig(rate);
        loaded->XupdateSchematicResource();
        juce::String invalid;
        loaded->XreValidateDSPModule(XgetDevicePhysicalProcessorName(), invalid);
    }

    // The design's own control device comes with it; a file without one leaves the device
    // without one, and the import stands either way.
    m_defaultControlDevice.reset();
    // Reads the import file a second time, now for its control device. If there is none or it
    // cannot be read, the new object stays with its temporary owner and the field remains empty.
    XOwnedObject<> control(XBaseObject::XcreateObject(701012, this, nullptr));
    if (auto* device = dynamic_cast<XDravikControlDevice*>(control.get()); device != nullptr && device->XloadDravikControlDeviceXML(source))
    {
        control.release();
        m_defaultControlDevice.reset(device);
        xretargetDefaultControlDevice(0);
    }
    xaddDefaultControlDeviceToAssociateList();
    if (auto* project = XgetDeviceProject())
        project->XregenerateDravikDSPAssocaitedLorrinDevice();
    return true;
}

// Module and parameter lookups use the first child only, while the preset and third-party methods
// further down work on the whole list of schematics. The helper receives null when the first child
// is not a schematic.
juce::String XDravikDSPDevice::XgetDSPModuleName(unsigned short moduleID)
{
    return schematic_lists::XmoduleName(xfirstSchematic(), moduleID);
}

juce::String XDravikDSPDevice::XgetDSPModuleParamName(unsigned short moduleID, unsigned char parameterID)
{
    return schematic_lists::XmoduleParameterName(xfirstSchematic(), moduleID, parameterID);
}

void XDravikDSPDevice::XgetDSPModuleParameterRange(unsigned short moduleID, unsigned char parameterID, double& minimum,
                                                   double& maximum, int& first, int& second, juce::String& unit)
{
    schematic_lists::XmoduleParameterRange(xfirstSchematic(), moduleID, parameterID, minimum, maximum, first, second, unit);
}

// Online, the preset is recalled by the hardware and the schematics are not touched here; without
// a mapped DSP device there is nothing to do and the answer is true. Offline, the preset is
// applied to the schematics and the answer is true in every case.
bool XDravikDSPDevice::XactivateDevicePreset(bool online, unsigned short preset)
{
    if (online)
    {
        auto* physical = dynamic_cast<XDravikDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
        return physical == nullptr || physical->XrecallDevicePreset(preset);
    }
    schematic_lists::XapplyOfflinePreset(xschematics(), preset);
    return true;
}

bool XDravikDSPDevice::XhasPresetDefined(unsigned short preset)
{
    return schematic_lists::XanyHasPreset(xschematics(), preset);
}

bool XDravikDSPDevice::Xhas3rdPartyConfigDefined()
{
    return schematic_lists::XanyHasThirdParty(xschematics());
}

bool XDravikDSPDevice::XsetCurrentValueToPreset(unsigned short preset)
{
    return schematic_lists::XsetCurrentValuesToPreset(xschematics(), preset);
}

bool XDravikDSPDevice::XcopyPresetValues(unsigned short from, unsigned short to)
{
    return schematic_lists::XcopyPresetValues(xschematics(), from, to);
}

bool XDravikDSPDevice::XremovePresetValues(unsigned short preset)
{
    return schematic_lists::XremovePresetValues(xschematics(), preset);
}

// True means that the name is still free. The answer rests on the name checker, which
// Xregenerate3rdPartyControlNameChecker fills from the schematics, so it has to be rebuilt after
// the schematics are loaded.
bool XDravikDSPDevice::Xcheck3rdPartyControlConfigName(juce::String& name)
{
    return ! m_3rdPartyNames.XisNameUsed(name);
}

// Adds to the caller's number and does not reset it, so counts can be summed over several devices;
// a caller who wants this device alone starts with zero.
void XDravikDSPDevice::Xcheck3rdPartyControlConfigCount(unsigned int& count)
{
    schematic_lists::XaddThirdPartyCount(xschematics(), count);
}

void XDravikDSPDevice::Xregenerate3rdPartyControlNameChecker()
{
    schematic_lists::XregenerateThirdPartyNames(xschematics(), m_3rdPartyNames);
}

void XDravikDSPDevice::XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list)
{
    schematic_lists::XfillThirdPartyList(xschematics(), list, XgetComponentID(), XgetComponentName());
}

void XDravikDSPDevice::XfillDevicePresetList(juce::Array<XModuleValue*>& list, unsigned short preset)
{
    schematic_lists::XfillPresetList(xschematics(), list, preset, XgetComponentName());
}

// The name checker and the count go along with the change so that they stay in step with the
// schematics. The removal below passes the same two.
bool XDravikDSPDevice::Xset3rdPartyControlConfig(int parameterKey, unsigned short moduleID, juce::String& name)
{
    return schematic_lists::XsetThirdParty(xschematics(), parameterKey, moduleID, name, m_3rdPartyNames, m_3rdPartyCount);
}

bool XDravikDSPDevice::Xremove3rdPartyControlConfig(int parameterKey, unsigned short moduleID)
{
    return schematic_lists::XremoveThirdParty(xschematics(), parameterKey, moduleID, m_3rdPartyNames, m_3rdPartyCount);
}

// ---- Cards ---------------------------------------------------------------------------------------------

void XDravikDSPDevice::xpostCardSlotChangedAction(unsigned int slotNumber, OrvaneObjectID moduleID, int points)
{
    // The slot number is used as it comes, already in the schematic's numbering. A negative number
    // of points is raised to 0 before the conversion, since -1 as an unsigned number would become
    // 4294967295.
    if (XSchematicContainer* schematic = xfirstSchematic())
        schematic->XreplaceCardModuleToSchematic(moduleID, slotNumber, static_cast<unsigned int>(juce::jmax(0, points)));
}

// Shared by the three hooks below, which differ only in the slot they name. A model with a fixed
// architecture keeps the network modules its schematic came with, so nothing is replaced there or
// when the definition is missing.
void XDravikDSPDevice::xreplaceNetworkCard(unsigned int slot, OrvaneObjectID moduleID, int points)
{
    const auto* definition = xdravikDefinition();
    if (definition == nullptr || definition->XisFixedArchitecture())
        return;
    if (XSchematicContainer* schematic = xfirstSchematic())
        schematic->XreplaceNetworkCardModuleToSchematic(moduleID, slot, static_cast<unsigned int>(juce::jmax(0, points)));
}

void XDravikDSPDevice::xpostDanteCardSlotChangedAction(OrvaneObjectID moduleID, int points)
{
    xreplaceNetworkCard(C_danteSlot, moduleID, points);
}

void XDravikDSPDevice::xpostNetworkLogicCardSlotChangedAction(OrvaneObjectID moduleID, int points)
{
    xreplaceNetworkCard(C_networkLogicSlot, moduleID, points);
}

void XDravikDSPDevice::xpostNetworkControlCardSlotChangedAction(OrvaneObjectID moduleID, int points)
{
    xreplaceNetworkCard(C_networkControlSlot, moduleID, points);
}

// ---- Properties ------------------------------------------------------------------------------------

namespace
{
// This label is both the text shown for an option that is on and the text
// XupdatePropertyAttributes compares the entered value with, so both sides have to use the same
// number.
constexpr int C_enableAsMasterLabel = 721;
constexpr int C_disableLabel = 269;
constexpr OrvanePropertyID C_schedulerProperty = static_cast<OrvanePropertyID>(166);
constexpr OrvanePropertyID C_controllerProperty = static_cast<OrvanePropertyID>(167);
constexpr OrvaneObjectID C_schematicEditorID = 220001;
constexpr OrvaneObjectID C_presetTriggerModule = 65520;
constexpr unsigned int C_presetTriggerPoints = 8;

juce::String label(int id)
{
    return XLabelText::XgetLabel(static_cast<XLabelTextID>(id));
}
} // namespace

bool XDravikDSPDevice::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDravikDevice::XloadPropertyAttributes(list, flag1, flag2))
        return false;
    // The two rows can be edited only when both flags are set and the device itself is editable. A
    // row appears only on a model that supports the role, whatever the stored option says.
    const bool editable = flag1 && flag2 && XisEditable();
    const auto state = [](bool on) { return juce::var(label(on ? C_enableAsMasterLabel : C_disableLabel)); };
    if (XisSupportScheduler())
        list.XaddPropertyData(C_schedulerProperty, editable, state(m_scheduleOption));
    if (XisSupportController())
        list.XaddPropertyData(C_controllerProperty, editable, state(m_controllerOption));
    return true;
}

// The base gets the property first, and only the scheduler and controller rows are handled here.
// False is returned for another property, an unchanged value, a device outside a project and a
// change that was blocked or declined; the option and the modified mark are then untouched.
bool XDravikDSPDevice::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XCardConnectivityComponent::XupdatePropertyAttributes(id, value))
        return true;
    if (id != C_schedulerProperty && id != C_controllerProperty)
        return false;

    const bool scheduler = id == C_schedulerProperty;
    // Any text other than the "on" label counts as off.
    const bool on = value.toString() == label(C_enableAsMasterLabel);
    // A reference to the chosen field lets both roles share the code below; the assignment near
    // the end writes straight into the device.
    bool& option = scheduler ? m_scheduleOption : m_controllerOption;
    XDeviceProject* project = XgetDeviceProject();
    if (on == option || project == nullptr)
        return false;

    if (on)
    {
        // A site manager device in the project rules out the scheduler role, with a warning and no
        // choice. A holder of the same role only leads to a question, and the user may decline.
        // These tests come before the clearing, so a refusal leaves the project as it was.
        if (scheduler && project->XcheckSiteManagerDeviceExists())
        {
            xshowWarningMessage(XLiteral::XgetString(static_cast<XLiteralID>(286)));
            return false;
        }
        const auto role = scheduler ? XDeviceProject::OptionComponent_Scheduler : XDeviceProject::OptionComponent_Controller;
        if (project->XcheckProjectOptionComponentExists(role))
        {
            if (! xshowYesNoMessage(XLiteral::XgetString(static_cast<XLiteralID>(scheduler ? 282 : 283))))
                return false;
        }
        project->XclearAllProjectOptinoComponent(role);
    }
    else
    {
        project->XclearAllProjectOptinoComponent(scheduler ? XDeviceProject::OptionComponent_Scheduler
                                                           : XDeviceProject::OptionComponent_Controller);
    }
    // Set only after the project has cleared the role, so the clearing cannot undo the new value.
    option = on;
    XpropagateParentModifiedState(true);
    return true;
}

// ---- Default child, clone, editors ----------------------------------------------------------------

void XDravikDSPDevice::xupdateSchematicPhysicalIO()
{
    // Copies the definition's limits into each schematic: panel name, channel counts, DSP type and
    // cores, processing and memory figures. It reaches only schematics that are already children,
    // so it has to be called after one is added.
    const auto* definition = xdravikDefinition();
    if (definition == nullptr)
        return;
    // The array starts at zero, and a definition without memory figures leaves it so.
    std::array<unsigned int, XSchematicContainer::C_memoryKinds> memory {};
    const std::uint32_t* figures = definition->XgetDeviceMemory();
    for (size_t kind = 0; kind < memory.size() && figures != nullptr; ++kind)
        memory[kind] = figures[kind];
    for (auto* schematic : xschematics())
    {
        schematic->XsetHardwarePanelName(definition->XgetHWPanelName());
        schematic->XsetHardwareModuleNumberOfIO(definition->XgetMaxHWChannel(), definition->XgetMaxSysChannel(),
                                                definition->XgetMaxCPUChannel(), definition->XgetMaxHWMicPreChannel(),
                                                definition->XgetMaxHWLogicOutChannel());
        schematic->XsetDSPDeviceType(definition->XgetOrvaneDSPDeviceType(),
                                     static_cast<unsigned int>(definition->XgetDeviceNumberOfDSPCore()));
        schematic->XsetDeviceResource(static_cast<unsigned int>(definition->XgetDeviceMIPs()), memory, definition->XgetMaxAudioIO(),
                                      definition->XgetMaxNetworkIO(), definition->XgetSupportedSamplingRate());
    }
}

// Builds the schematic from the definition's template and returns it already added, or null after
// logging the caller's text. The conditions are tested in order, so a missing definition is
// noticed before its template is asked for. Until the template has loaded, the temporary owner
// keeps the object and the device's children are unchanged.
XSchematicContainer* XDravikDSPDevice::xcreateDefaultSchematic(bool withGPIO, const char* failure)
{
    const auto* definition = xdravikDefinition();
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130005, this, nullptr));
    auto* schematic = dynamic_cast<XSchematicContainer*>(made.get());
    if (definition == nullptr || schematic == nullptr || definition->XgetChildContainerTemplate().isEmpty()
        || ! schematic->XloadContainerXMLFromResource(definition->XgetChildContainerTemplate().toRawUTF8()))
    {
        XLogger::Xlog(XLOG_ERROR, failure);
        return nullptr;
    }
    made.release();
    // The schematic must be a child before the next steps: the hardware update walks the children,
    // and the default card name below depends on the sampling rate, which is read from the child
    // schematic.
    XaddChild(schematic);
    xupdateSchematicPhysicalIO();

    // The built-in network audio card: the device's own count is brought into the card's range
    // (on every model), the card's module placed with it where the architecture is not fixed.
    if (! definition->XisDanteOptionAvailable())
        if (const auto* board = xnetworkBoard(definition->XgetDanteDefaultCardName(static_cast<int>(XgetComponentSamplingRate()))))
        {
            // The limited count is stored in the device first and then read back for the placing,
            // so the device and the schematic's module carry the same number.
            xstoreDantePointCount(xcountWithinBoard(XgetDantePointCount(), *board));
            xplaceNetworkCard(*schematic, *board, static_cast<int>(XgetDantePointCount()), C_danteSlot);
        }
    if (withGPIO)
        xplaceGPIOAndTrigger(*schematic);
    return schematic;
}

// Null for a name the library does not resolve and for a definition that is not an I/O board; each
// caller tests the result and then leaves the card out.
const XIOBoardDefinition* XDravikDSPDevice::xnetworkBoard(const juce::String& cardName)
{
    return dynamic_cast<const XIOBoardDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(cardName));
}

// For a board with 8 to 64 points, a count of 4 becomes 8, 100 becomes 64 and 32 stays. Negative
// limits are read as 0 before the unsigned conversion, so they cannot turn into huge numbers.
juce::uint32 XDravikDSPDevice::xcountWithinBoard(juce::uint32 count, const XIOBoardDefinition& board)
{
    const auto minimum = static_cast<juce::uint32>(juce::jmax(0, board.XgetMinNumberOfPoints()));
    const auto maximum = static_cast<juce::uint32>(juce::jmax(0, board.XgetNumberOfPoints()));
    if (count < minimum)
        return minimum;
    return count > maximum ? maximum : count;
}

void XDravikDSPDevice::xplaceNetworkCard(XSchematicContainer& schematic, const XIOBoardDefinition& board, int points,
                                         unsigned int slot) const
{
    const auto* definition = xdravikDefinition();
    if (definition == nullptr || definition->XisFixedArchitecture())
        return;
    // A negative count asks for the board's full number: -1 with a 64-point board places 64
    // points. Zero is a count like any other and places a module with no points.
    const int count = points < 0 ? board.XgetNumberOfPoints() : points;
    schematic.XreplaceNetworkCardModuleToSchematic(static_cast<OrvaneObjectID>(board.XgetCardModuleID()), slot,
                                                   static_cast<unsigned int>(juce::jmax(0, count)));
}

// Places the logic and control network cards and the preset trigger, for default schematics and
// for imported ones. The card counts are limited to the board's range and stored in the device, so
// an import can change them. The trigger depends on whether the modules are fixed, not on the
// architecture, and is therefore tested separately.
void XDravikDSPDevice::xplaceGPIOAndTrigger(XSchematicContainer& schematic)
{
    const auto* definition = xdravikDefinition();
    if (definition == nullptr)
        return;
    if (! definition->XisFixedArchitecture() && definition->XisNetworkGPIOAvailable())
    {
        if (const auto* board = xnetworkBoard(definition->XgetNetworkLogicCardName()))
        {
            xstoreNetworkLogicPointCount(xcountWithinBoard(XgetNetworkLogicPointCount(), *board));
            xplaceNetworkCard(schematic, *board, static_cast<int>(XgetNetworkLogicPointCount()), C_networkLogicSlot);
        }
        if (const auto* board = xnetworkBoard(definition->XgetNetworkControlCardName()))
        {
            xstoreNetworkControlPointCount(xcountWithinBoard(XgetNetworkControlPointCount(), *board));
            xplaceNetworkCard(schematic, *board, static_cast<int>(XgetNetworkControlPointCount()), C_networkControlSlot);
        }
    }
    if (! definition->XisFixedModules() && definition->XisSupportPresetTrigger())
        schematic.XreplaceCardModuleToSchematic(C_presetTriggerModule, C_presetTriggerSlot, C_presetTriggerPoints);
}

bool XDravikDSPDevice::XcreateDefaultChild()
{
    return xcreateDefaultSchematic(true, "XDravikDSPDevice::XcreateDefaultChild: Error creating child schematic") != nullptr;
}

bool XDravikZVRIODevice::XcreateDefaultChild()
{
    // Passes false, so the default schematic gets neither the logic and control network cards nor
    // the preset trigger.
    return xcreateDefaultSchematic(false, "XDravikZVRIODevice::XcreateDefaultChild: Error creating child schematic") != nullptr;
}

void XDravikZVRIODevice::XgetSystemModules(XDSPCompilableComponent*& hardware, XDSPCompilableComponent*& system,
                                           XDSPCompilableComponent*& cpu)
{
    // The three results are cleared first, so a caller gets null and not old pointers when there
    // is no schematic. The panel name and the microphone preamplifier module are asked for only
    // because the call needs somewhere to put them.
    hardware = system = cpu = nullptr;
    if (XSchematicContainer* schematic = xfirstSchematic())
    {
        juce::String panel;
        XDSPModuleComponent* micPre = nullptr;
        schematic->XgetSchematicMicPreModules(panel, micPre, hardware, system, cpu);
    }
}

// Copies the content of the own control device only into one the target already has; XobjectClone
// is what creates it there. The result is that of the base alone.
bool XDravikDSPDevice::XcontainerClone(XBaseContainer* target)
{
    const bool cloned = XDravikDevice::XcontainerClone(target);
    auto* other = dynamic_cast<XDravikDSPDevice*>(target);
    if (other != nullptr && m_defaultControlDevice != nullptr && other->m_defaultControlDevice != nullptr)
        m_defaultControlDevice->XcontainerClone(other->m_defaultControlDevice.get());
    return cloned;
}

// The editor is made for the first child only. The type is set to 0 before anything can fail, and
// the new editor reaches the caller through the list.
bool XDravikDSPDevice::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    type = static_cast<OrvaneEditingPanelType>(0);
    XSchematicContainer* schematic = xfirstSchematic();
    if (schematic == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XcreateObjectEditor: Not able to obtain schematic for device");
        return false;
    }
    XBaseObject* editor = XBaseObject::XcreateObject(C_schematicEditorID, object, dynamic_cast<XBaseObject*>(schematic));
    if (editor == nullptr)
        return false;
    editors.add(editor);
    return true;
}

bool XDravikDSPDevice::XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child)
{
    // The pointer is looked up among the children before it is cast, so one that is no longer held
    // here is only compared and not followed. The answer says just whether an editor was created.
    if (XgetAllChildrenArray().contains(child) && dynamic_cast<XSchematicContainer*>(child) != nullptr)
        return XBaseObject::XcreateObject(C_schematicEditorID, object, child) != nullptr;
    XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice->XcreateObjectEditorForChild: Child not found!");
    return false;
}

bool XDravikDSPDevice::xconstructCardPoints(XDeviceIOCard* card, juce::uint32 limit, int slotNumber,
                                            OrvaneIOCardAvailableType cardType, OrvaneIOType ioType, OrvaneIOBehavior behavior,
                                            juce::Array<XIO*>& oldPoints, juce::Array<XIO*>& newPoints, int& oldCursor,
                                            int& newCount)
{
    if (! XDravikDevice::xconstructCardPoints(card, limit, slotNumber, cardType, ioType, behavior, oldPoints, newPoints, oldCursor,
                                              newCount))
        return false;
    // A change of card points can alter what the schematics must know about the hardware, so the
    // figures are sent again once the base has succeeded.
    xupdateSchematicPhysicalIO();
    return true;
}

// ---- Point labels ------------------------------------------------------------------------------------

bool XDravikDSPDevice::XtriggerConnectivityComponentLabelChange(bool, XComponent* point, XComponent*, bool byType,
                                                               juce::String& label)
{
    const auto* io = dynamic_cast<const XIO*>(point);
    if (io == nullptr)
        return false;
    // Points that are neither input nor output are refused, because the code below chooses between
    // exactly these two lists.
    const auto behavior = io->XgetPointBehavior();
    if (behavior != OrvaneIOBehavior_Input && behavior != OrvaneIOBehavior_Output)
        return false;
    const bool input = behavior == OrvaneIOBehavior_Input;
    const int count = input ? XgetNumberOfInputConnection() : XgetNumberOfOutputConnection();
    const int index = io->XgetPointIndex();
    XIO* found = nullptr;
    if (byType)
    {
        // The index counts only points of the same type and behaviour. With input types A, B, A, A
        // and index 1 of type A, position 0 raises the counter to 1, position 1 is passed over and
        // position 2 matches. The counter stands last in the condition so that it moves only for a
        // point that passed the other tests.
        int seen = 0;
        for (int i = 0; i < count && found == nullptr; ++i)
            if (XIO* candidate = input ? XgetInputPoint(i) : XgetOutputPoint(i);
                candidate != nullptr && candidate->XgetPointType() == io->XgetPointType() && candidate->XgetPointBehavior() == behavior
                && seen++ == index)
                found = candidate;
    }
    else
    {
        // Without the type the index is a position in the whole input or output list.
        found = input ? XgetInputPoint(index) : XgetOutputPoint(index);
    }
    if (found == nullptr)
        return false;
    found->XsetPointLabel(label);
    XinvokeDataModelUpdatedCallback();
    return true;
}

// Carries a changed label into the schematic, which addresses card points by type, behaviour and
// position among their like. True is returned in each case, also when there is nothing to update.
bool XDravikDSPDevice::XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent* point, XComponent*,
                                                                             juce::String& label)
{
    const auto* io = dynamic_cast<const XIO*>(point);
    XSchematicContainer* schematic = xfirstSchematic();
    if (io == nullptr || schematic == nullptr)
        return true;
    const bool input = io->XgetPointBehavior() == OrvaneIOBehavior_Input;
    const int count = input ? XgetNumberOfInputConnection() : XgetNumberOfOutputConnection();
    // Counts the points of the same type and behaviour that stand before this one. With types A,
    // B, A, A the point at position 3 gets the number 2. Points are compared by address, so one
    // that does not belong to this device is not found and no label is set.
    int position = 0;
    for (int i = 0; i < count; ++i)
    {
        const XIO* candidate = input ? XgetInputPoint(i) : XgetOutputPoint(i);
        if (candidate == io)
        {
            schematic->XsetPhysicalIOCardModulePointLabel(io->XgetPointType(), io->XgetPointBehavior(), position, label);
            break;
        }
        if (candidate != nullptr && candidate->XgetPointType() == io->XgetPointType()
            && candidate->XgetPointBehavior() == io->XgetPointBehavior())
            ++position;
    }
    return true;
}
