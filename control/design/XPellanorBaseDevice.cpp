/*
 * Gives a console device its behaviour on top of the module component: capability queries go to
 * the definition, and each has a fallback for when no definition of the right class is present.
 * Loading reads the component first and then maps the stored physical device, and changes of
 * mapping pass through one helper that marks the device modified. A project push runs in three
 * steps that belong together: mute the Dante transmit channels, push and configure the channels,
 * then unmute them. Editors are chosen by sorting a child into a kind and looking up the editor ID
 * for that kind.
 */
#include "design/XPellanorBaseDevice.h"

#include "definitions/XPellanorDeviceDefinition.h"
#include "design/XDanteChannels.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "compilable/XSchematicContainer.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <memory>

namespace
{
/** The kinds of child a console edits. The panel documents lie above this folder, so a page is
    known by the object IDs the panel folder builds its class from. */
enum class ChildKind
{
    // Covers a null child as well as an object ID that kindOf does not list; editorFor answers 0
    // for it.
    None,
    Schematic,
    MiniPanel,
    PCPage,
    TouchPage,
    WebPage,
    ControlPanel
};

// Sorts a child in two ways: a schematic by its class, the panel pages by object ID. A new page ID
// has to be added here, or its child counts as None and gets no editor.
ChildKind kindOf(const XBaseObject* child)
{
    // Tested first because the switch below calls XgetObjectID through the pointer.
    if (child == nullptr)
        return ChildKind::None;
    if (dynamic_cast<const XSchematicContainer*>(child) != nullptr)
        return ChildKind::Schematic;
    switch (child->XgetObjectID())
    {
    // For example, a child with ID 130007 becomes PCPage here, and editorFor then turns that into
    // editor 220004.
    case 130003: case 130007: case 130010: case 130019: return ChildKind::PCPage;
    case 130004: case 130008: case 210000: case 210001: case 210002: case 210003: case 210004: case 210005:
        return ChildKind::MiniPanel;
    case 130009: case 130013: return ChildKind::TouchPage;
    case 130015: return ChildKind::WebPage;
    case 130020: return ChildKind::ControlPanel;
    default: return ChildKind::None;
    }
}

/** The editor object of a child's kind; 0 for a kind without one. */
OrvaneObjectID editorFor(ChildKind kind)
{
    // Touch pages and control panels share editor 220011. The switch lists each kind and has no
    // default, so a compiler can warn when a new kind is added without an editor.
    switch (kind)
    {
    case ChildKind::Schematic: return 220001;
    case ChildKind::MiniPanel: return 220005;
    case ChildKind::PCPage: return 220004;
    case ChildKind::TouchPage: return 220011;
    case ChildKind::WebPage: return 220013;
    case ChildKind::ControlPanel: return 220011;
    case ChildKind::None: break;
    }
    // Reached for None. XcreateObjectEditorForChild tests for this 0 before it asks the factory
    // for an object.
    return 0;
}
} // namespace

// Casts the cached definition anew on each call. The result is null both when no definition is
// cached and when it is of another class, so callers have to test it before use.
const XPellanorDeviceDefinition* XPellanorBaseDevice::xpellanorDefinition() const
{
    return dynamic_cast<const XPellanorDeviceDefinition*>(XgetObjectDefinitionCache());
}

// ---- Object ------------------------------------------------------------------------------------------

void XPellanorBaseDevice::XobjectInitialize()
{
    // Through the family's initialisation, which keeps the drawing size the constructor chose
    // (the module component's own starts every component at its smallest side) and listens.
    XFamilyDevice::XobjectInitialize();
    // One length is passed for the three tables, so they have to be kept at the same number of
    // entries.
    xsetElementNameTables(XIO::C_DeviceAllowedInputIO, XIO::C_DeviceAllowedOutputIO,
                          XIO::C_DeviceAllowedInputOutputIO, XIO::C_DeviceTableLength);
    // The OR keeps the containers allowed so far and adds bit 0: a mask of 6 becomes 7, and a mask
    // of 7 stays 7.
    xsetAllowedContainerMask(XgetAllowedContainerMask() | 1);
}

// Calls the module component's clone directly. The method returns nothing, so a target of another
// class shows up in the log alone.
void XPellanorBaseDevice::XobjectClone(XBaseObject* target, bool flag)
{
    XModuleConnectivityComponent::XobjectClone(target, flag);
    if (dynamic_cast<XPellanorBaseDevice*>(target) == nullptr)
        XLogger::Xlog(XLOG_ERROR, "XPellanorBaseDevice::XobjectClone: Invalid object type!");
}

// The mapping attributes are read after the component has accepted the element; when it refuses,
// the mapping stays as it was.
bool XPellanorBaseDevice::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XModuleConnectivityComponent::XloadXMLAttribute(element))
        return false;
    xloadMappingAttributes(element);
    return true;
}

// Mapping comes last, when the component is already loaded. It goes through the virtual
// XmapPhysicalDevice, so a mapping made while loading also passes through xmarkModifiedWhen.
bool XPellanorBaseDevice::XloadXML(const juce::XmlElement* element)
{
    if (! XConnectivityComponent::XloadXML(element))
        return false;

    // A physical device not yet on the network keeps the stored ID: the load still succeeds.
    if (XgetMappedDeviceID() >= 1)
        XmapPhysicalDevice(XgetMappedDeviceID());
    return true;
}

bool XPellanorBaseDevice::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // The component has to write first; if that fails, the && keeps the mapping attributes from
    // being written and the failure is returned.
    return XModuleConnectivityComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendMappingAttributes(stream);
}

// Without a definition the override texts are shown and can be edited. With one, its own texts are
// shown, and the overrides count just for the third-party vendor.
bool XPellanorBaseDevice::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XModuleConnectivityComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const juce::String& manufacturerOverride = XgetOverrideManufacturer();
    const juce::String& modelOverride = XgetOverrideModel();
    // Copies, because the definition may replace them below while the overrides are still needed
    // for comparison.
    juce::String manufacturer = manufacturerOverride, model = modelOverride;
    bool editable = true;

    if (const auto* definition = xpellanorDefinition())
    {
        manufacturer = definition->XgetManufacturer();
        model = definition->XgetDefinitionDescription();
        // A definition of any other manufacturer makes both entries read-only, and override texts
        // that may be stored are then not shown.
        editable = manufacturer == C_3rdPartyVendorName;
        if (editable)
        {
            // An empty override means none was given, so the definition's text stays. Each text is
            // decided separately: a model override alone leaves the manufacturer from the
            // definition.
            if (manufacturerOverride.isNotEmpty())
                manufacturer = manufacturerOverride;
            if (modelOverride.isNotEmpty())
                model = modelOverride;
        }
    }

    list.XaddPropertyData(static_cast<OrvanePropertyID>(20), editable, juce::var(manufacturer));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(42), editable, juce::var(model));
    return true;
}

// Sets the two texts before the component fills in the rest, because the same record is handed on
// to it.
void XPellanorBaseDevice::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                                       int& primaryCount, int& secondaryCount)
{
    if (record == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorBaseDevice::XfillBOMList: null bomData");
        return;
    }

    const auto* definition = xpellanorDefinition();
    // The record receives the address of a string held by the device or the definition, not a
    // copy, so that owner must outlive the record's use. With an empty override and no definition
    // it points to the empty override text, so the pointer is not null.
    record->m_manufacturer = XgetOverrideManufacturer().isNotEmpty() || definition == nullptr ? &XgetOverrideManufacturer()
                                                                                              : &definition->XgetManufacturer();
    record->m_modelDescription = XgetOverrideModel().isNotEmpty() || definition == nullptr ? &XgetOverrideModel()
                                                                                           : &definition->XgetDefinitionDescription();
    XConnectivityComponent::XfillBOMList(record, add, added, list, primary, primaryCount, secondaryCount);
}

// Passes the state upwards first and then takes it as this device's own child state. The base's
// result is not used; the answer is true in either case.
bool XPellanorBaseDevice::XpropagateChildModifiedState(bool state)
{
    XModuleConnectivityComponent::XpropagateChildModifiedState(state);
    XsetChildModifiedState(state);
    return true;
}

// The Dante check runs first and can refuse the label; the component's own check is reached when
// it agrees.
bool XPellanorBaseDevice::XtriggerConnectivityComponentCheckLabelName(bool input, XComponent* component, XComponent* point,
                                                                      juce::String& label, juce::String& message)
{
    // The component is preferred as the object to check, and the point stands in when no component
    // is given.
    if (! dante_channels::XcheckOutputLabel(*this, component != nullptr ? component : point, label, message))
        return false;
    return XModuleConnectivityComponent::XtriggerConnectivityComponentCheckLabelName(input, component, point, label, message);
}

// ---- The physical device's state -------------------------------------------------------------

int XPellanorBaseDevice::XgetPhysicalDeviceFirmwareStatus() const
{
    // A dynamic_cast of null gives null, so an unmapped device and a device of another family both
    // end in the answer 0.
    const auto* own = dynamic_cast<const XPellanorPhysicalDevice*>(XgetMappedPhysicalDevice());
    return own != nullptr ? own->XgetDeviceFirmwareStatus() : 0;
}

bool XPellanorBaseDevice::XisPhysicalDeviceHasPassword() const
{
    const auto* own = dynamic_cast<const XPellanorPhysicalDevice*>(XgetMappedPhysicalDevice());
    return own != nullptr && own->XisDeviceHasPassword();
}

// False has two meanings: the device reports its password as not valid, or no device of this
// family is mapped. A caller that must tell them apart has to look at the mapping as well.
bool XPellanorBaseDevice::XisPhysicalDevicePasswordValid() const
{
    const auto* own = dynamic_cast<const XPellanorPhysicalDevice*>(XgetMappedPhysicalDevice());
    return own != nullptr && own->XisDevicePasswordValid();
}

// ---- Answers of the definition -----------------------------------------------------------------

#define MODULE_DEVICE_ANSWER(type, name, query, fallback)                                                              \
    type XPellanorBaseDevice::name()                                                                                   \
    {                                                                                                                  \
        const auto* definition = xpellanorDefinition();                                                                \
        return definition != nullptr ? type(definition->query()) : type(fallback);                                    \
    }

// Each use below expands to a method that asks the definition or returns the fallback. The type is
// also used as a cast, so it must be a single name: "unsigned int" would not compile. Most
// fallbacks are 0, false or empty, but XisDeviceFixedArchitecture answers true without a
// definition.
MODULE_DEVICE_ANSWER(OrvaneDSPType, XgetDSPDeviceType, XgetOrvaneDSPDeviceType, 0)
MODULE_DEVICE_ANSWER(bool, XisSupportImportDesign, XisSupportImportDesign, false)
MODULE_DEVICE_ANSWER(bool, XisSupportExportDesign, XisSupportExportDesign, false)
MODULE_DEVICE_ANSWER(bool, XisSupportConfigMapping, XisSupportConfigMapping, false)
MODULE_DEVICE_ANSWER(bool, XisSupportControlMapping, XisSupportControlMapping, false)
MODULE_DEVICE_ANSWER(juce::String, XgetDevicePhysicalModelName, XgetPhysicalModel, juce::String())
MODULE_DEVICE_ANSWER(bool, XisDeviceFixedArchitecture, XisFixedArchitecture, true)
MODULE_DEVICE_ANSWER(int, XgetDeviceMaxHWChannel, XgetMaxHWChannel, 0)
MODULE_DEVICE_ANSWER(int, XgetDeviceHWModuleID, XgetHWModuleID, 0)
MODULE_DEVICE_ANSWER(int, XgetDeviceMaxCPUChannel, XgetMaxCPUChannel, 0)
MODULE_DEVICE_ANSWER(int, XgetDeviceCPUModuleID, XgetCPUModuleID, 0)
MODULE_DEVICE_ANSWER(int, XgetDeviceMaxSysChannel, XgetMaxSysChannel, 0)
MODULE_DEVICE_ANSWER(int, XgetDeviceSysModuleID, XgetSysModuleID, 0)

#define MODULE_DEVICE_CONST_ANSWER(type, name, query, fallback)                                                        \
    type XPellanorBaseDevice::name() const                                                                             \
    {                                                                                                                  \
        const auto* definition = xpellanorDefinition();                                                                \
        return definition != nullptr ? type(definition->query()) : type(fallback);                                    \
    }

MODULE_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxAudioIO, XgetMaxIO, 0)
MODULE_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxNetworkAudioIO, XgetMaxNetworkIO, 0)
MODULE_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxLogicIO, XgetMaxLogicIO, 0)
MODULE_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxReservedIO, XgetMaxReservedIO, 0)
MODULE_DEVICE_CONST_ANSWER(juce::String, XgetDevicePhysicalProcessorName, XgetProcessorName, juce::String())

#undef MODULE_DEVICE_ANSWER
#undef MODULE_DEVICE_CONST_ANSWER

juce::String XPellanorBaseDevice::XgetDeviceModel()
{
    // The fallback here is the base's own answer and not a fixed value, so a device without a
    // definition still has the base's model text.
    const auto* definition = xpellanorDefinition();
    return definition != nullptr ? definition->XgetDefinitionName() : XBaseDevice::XgetDeviceModel();
}

OrvaneObjectID XPellanorBaseDevice::XgetNetworkViewGUIObjectID()
{
    // A missing definition is not fatal: it is logged as a warning and the base's object ID is
    // used, so the caller still gets an ID.
    if (const auto* definition = xpellanorDefinition())
        return definition->XgetDeviceNetworkViewObjectID();
    XLogger::Xlog(XLOG_WARNING, "XPellanorBaseDevice::XgetNetworkViewGUIObjectID: Cannot obtain Network View Object ID! Trying Generic Object");
    return XBaseDevice::XgetNetworkViewGUIObjectID();
}

// Types 4, 2 and 5 are answered by the definition's plain, network and logic counts. Type 2 with
// output behaviour, for example, gives XgetNumNetworkOut. Other types, and a missing definition,
// fall through to the base.
int XPellanorBaseDevice::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior)
{
    const auto* definition = xpellanorDefinition();
    const bool input = behavior == OrvaneIOBehavior_Input;
    // The output test is needed because "input" is false for every other behaviour too; without it
    // such a behaviour would be answered with output counts.
    if (definition != nullptr && (input || behavior == OrvaneIOBehavior_Output))
    {
        switch (static_cast<int>(type))
        {
        case 4: return input ? definition->XgetNumIn() : definition->XgetNumOut();
        case 2: return input ? definition->XgetNumNetworkIn() : definition->XgetNumNetworkOut();
        case 5: return input ? definition->XgetNumLogicIn() : definition->XgetNumLogicOut();
        default: break;
        }
    }
    return XBaseDevice::XgetNumIOPoints(type, behavior);
}

// True means that this device already uses the address. The message is replaced in that case and
// left untouched when the answer is false.
bool XPellanorBaseDevice::XcheckConfigIPUsed(const juce::String& address, juce::String& message)
{
    if (XgetControlDeviceIP() != address)
        return false;
    const auto literal = [](int id) { return XLiteral::XgetString(static_cast<XLiteralID>(id)); };
    // The text is put together as literal 233, the address, literal 234, the component name and
    // literal 235, so these literals have to read as one sentence.
    message = literal(233) + address + literal(234) + XgetComponentName() + literal(235);
    return true;
}

// ---- Mapping --------------------------------------------------------------------------------------

bool XPellanorBaseDevice::XmapPhysicalDevice(long long id)
{
    // The base's result decides whether the device is marked; the three methods below follow the
    // same pattern.
    return xmarkModifiedWhen(XBaseDevice::XmapPhysicalDevice(id));
}

bool XPellanorBaseDevice::XunMapPhysicalDevice()
{
    return xmarkModifiedWhen(XBaseDevice::XunMapPhysicalDevice());
}

// Despite the method's name, the argument is an address text and not a number like the one
// XmapPhysicalDevice takes.
bool XPellanorBaseDevice::XsetControlDeviceID(const juce::String& address)
{
    return xmarkModifiedWhen(XBaseDevice::XsetControlDeviceID(address));
}

bool XPellanorBaseDevice::XclearControlDeviceID()
{
    return xmarkModifiedWhen(XBaseDevice::XclearControlDeviceID());
}

// ---- Pipeline -----------------------------------------------------------------------------------------

bool XPellanorBaseDevice::XpushProjectPreProcessing(OrvaneResultStatus& status, juce::String& message)
{
    // The base's result is not used, so this step reports success in either case.
    XBaseDevice::XpushProjectPreProcessing(status, message);
    if (XhasDanteProxy())
        dante_channels::XsetTransmitMute(*this, *XgetMappedPhysicalDevice(), true);
    return true;
}

bool XPellanorBaseDevice::XpushProjectPostProcessing(OrvaneResultStatus& status, juce::String& message)
{
    XBaseDevice::XpushProjectPostProcessing(status, message);
    // Has to mirror the condition in XpushProjectPreProcessing, or channels muted there would stay
    // muted. The mapped device is dereferenced under this test alone, so a Dante proxy has to
    // imply a mapped device.
    if (XhasDanteProxy())
        dante_channels::XsetTransmitMute(*this, *XgetMappedPhysicalDevice(), false);
    return true;
}

bool XPellanorBaseDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                       juce::String& message)
{
    // When the base's push fails, the Dante channels keep their present configuration.
    if (! XBaseDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message))
        return false;
    // A console configures its Dante channels on every push: the skip flag is the card-based
    // devices' own. A point the user left without label keeps its channel's label or name.
    if (XhasDanteProxy())
        dante_channels::XconfigureChannels(*this, *XgetMappedPhysicalDevice(), true);
    return true;
}

void XPellanorBaseDevice::XupdateDanteIONamesFromPhysicalDevice(int& inputs, int& outputs)
{
    // For a device without Dante the two counts are left as they came, so the caller has to give
    // them a value beforehand.
    if (! XhasDanteProxy())
    {
        XLogger::Xlog(XLOG_WARNING, "XPellanorBaseDevice::XupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored");
        return;
    }
    dante_channels::XreadNames(*this, *XgetMappedPhysicalDevice(), inputs, outputs);
}

// ---- Design-time editors --------------------------------------------------------------------------

bool XPellanorBaseDevice::XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    const juce::Array<XBaseObject*>& children = XgetAllChildrenArray();
    XBaseObject* first = children.isEmpty() ? nullptr : children.getFirst();
    // The first child decides for the whole device. With no children the pointer is null, the kind
    // is None, and the call ends in the error at the bottom.
    const ChildKind kind = kindOf(first);

    if (kind == ChildKind::Schematic || kind == ChildKind::MiniPanel)
    {
        type = static_cast<OrvaneEditingPanelType>(0);
        // A single editor is made for the first child. If the factory returns null, nothing is
        // added and the result is false.
        XBaseObject* editor = XBaseObject::XcreateObject(editorFor(kind), owner, first);
        if (editor != nullptr)
            editors.add(editor);
        return editor != nullptr;
    }
    if (kind == ChildKind::PCPage || kind == ChildKind::TouchPage || kind == ChildKind::ControlPanel)
    {
        // One editor per page of that kind, in display order.
        type = static_cast<OrvaneEditingPanelType>(1);
        // The position in display order is held here, while "visited" merely limits the loop to
        // one request per child.
        int order = 0;
        for (int visited = 0; visited < children.size(); ++visited)
            if (XBaseObject* page = XgetNextOrderedObject(order); page != nullptr && kindOf(page) == kind)
                if (XBaseObject* editor = XBaseObject::XcreateObject(editorFor(kind), owner, page))
                    editors.add(editor);
        // True says that the kind was recognised, even if no editor could be made, so the caller
        // should look at the array too.
        return true;
    }

    XLogger::Xlog(XLOG_ERROR, "XPellanorBaseDevice::XcreateObjectEditor: Not able to obtain child for device");
    type = static_cast<OrvaneEditingPanelType>(0);
    return false;
}

// Unlike XcreateObjectEditor, this takes any child that has an editor ID, web pages included. True
// means that an editor could be built.
bool XPellanorBaseDevice::XcreateObjectEditorForChild(XBaseObject* owner, XBaseObject* child)
{
    if (child == nullptr || ! XgetAllChildrenArray().contains(child))
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorBaseDevice->XcreateObjectEditorForChild: Child not found!");
        return false;
    }
    const OrvaneObjectID editor = editorFor(kindOf(child));
    // A genuine child can still be of kind None, for which there is nothing to ask the factory
    // for.
    if (editor == 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorBaseDevice::XcreateObjectEditorForChild: Not able to obtain child for device");
        return false;
    }
    // The editor would belong to the designer that asked; none is kept here.
    const std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(editor, owner, child));
    return made != nullptr;
}
