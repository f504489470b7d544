/*
 * Gives objects in a container their shared editing behaviour: identity attributes in XML, a
 * cached definition, a modified state and change messages. Loading reads the attributes into the
 * fields, and saving gathers them base class first and writes them in one go. Two upward links
 * work side by side: the parent, asked afresh through xparentComponent for requests and modified
 * state, and the cached m_containerComponent, used for the device's project ID. A request climbs
 * from parent to parent until an override answers it or no parent component is left, and then a
 * default answer comes back. XobjectInitialize and XreMapObjectID keep the cached definition in
 * step with the object ID.
 */
#include "model/XComponent.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "model/XElementAttributes.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

namespace
{
// Definitions are looked up by object ID; an ID that no library knows leaves the component
// without one (the manager logs the miss at level 2).
XObjectDefinition* findDefinition(OrvaneObjectID id)
{
    return XDefinitionLibraryManager::XgetInstance()->XgetDefinition(static_cast<unsigned int>(id));
}
} // namespace

// Each tag carries the leading space, the name, the equals sign and the opening quote, so that
// attributes can be appended one after another. XloadXMLAttribute reads the same attributes by
// their bare names, so a renamed attribute has to change in both places.
const XXMLUtility::XTag XComponent::C_componentIDTag(" COMP_ID=\"");
const XXMLUtility::XTag XComponent::C_displayOrderTag(" DISPLAY_ORDER=\"");
const XXMLUtility::XTag XComponent::C_nonEditTag(" NON_EDITABLE=\"");
const XXMLUtility::XTag XComponent::C_overrideModelTag(" O_MODEL=\"");
const XXMLUtility::XTag XComponent::C_overrideManufacturerTag(" O_MANUFACTURER=\"");
const juce::String XComponent::C_blackColourName("black");
const juce::String XComponent::C_whiteColourName("white");
const juce::String XComponent::C_darkGreyColourName("darkslategrey");
const juce::String XComponent::C_transparentBlackName("transparentBlack");
const juce::String XComponent::C_limeColourName("lime");
const juce::String XComponent::C_transparentWhiteName("transparentWhite");
const juce::String XComponent::C_transparentName("transparent");

// A null element compares equal to everything, so a sorted array keeps a meaningful order only
// while it holds no nulls. The IDs are compared as unsigned values: 5 against 65535 gives -1, and
// two equal IDs give 0.
int XComponentIDOrderComparator::compareElements(XComponent* a, XComponent* b)
{
    if (a == nullptr || b == nullptr)
        return 0;

    const unsigned short left = a->XgetComponentID();
    const unsigned short right = b->XgetComponentID();
    return left < right ? -1 : (left > right ? 1 : 0);
}

XComponent::~XComponent()
{
    // The destructors of derived classes have already run here, so a virtual call made by a
    // listener reaches this class's version at most, and the derived members are gone. The pointer
    // serves mainly to tell which object is going.
    m_destroyedListeners.call([this](XComponentDestroyedListener& listener) { listener.XcomponentDestroyedHandler(this); });
}

// Puts the fields of this level back to their defaults and then lets the base do the same for its
// own. It makes a virtual call, so it belongs after construction, when the overrides of the full
// class are in effect.
void XComponent::XobjectInitialize()
{
    m_definition = findDefinition(XgetObjectID());
    // Virtual: at this level the answer is null, and a class that lives in a container answers
    // with that container's component part.
    m_containerComponent = XgetContainerComponent();
    m_nonEditable = false;
    m_modified = false;
    m_overrideModel.clear();
    m_overrideManufacturer.clear();
    XBaseObject::XobjectInitialize();
}

// Copies the base part first and then the fields of this level. The container pointer and the
// modified state are not copied here.
void XComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XBaseObject::XobjectClone(target, flag);

    auto* component = dynamic_cast<XComponent*>(target);

    // The base part has already been handed to the target when the type is found not to fit; only
    // the fields of this level are then left alone.
    if (component == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XComponent::XobjectClone: Invalid object type!");
        return;
    }

    // Both objects point at the same definition afterwards. It comes from the library manager and
    // is not deleted by a component.
    component->m_definition = m_definition;
    component->m_nonEditable = m_nonEditable;
    component->m_overrideModel = m_overrideModel;
    component->m_overrideManufacturer = m_overrideManufacturer;
}

bool XComponent::XloadXML(const juce::XmlElement* element)
{
    return XBaseObject::XloadXML(element);
}

bool XComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    // When the base refuses the element, the fields of this level keep the values they had.
    if (! XBaseObject::XloadXMLAttribute(element))
        return false;

    // Every object of a file reads these: names made once, one walk of a small element.
    static const struct
    {
        juce::Identifier componentID { "COMP_ID" }, displayOrder { "DISPLAY_ORDER" }, nonEditable { "NON_EDITABLE" },
            overrideModel { "O_MODEL" }, overrideManufacturer { "O_MANUFACTURER" };
    } names;
    const XElementAttributes attributes(*element);
    // The cast keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
    XsetComponentID(static_cast<unsigned short>(attributes.XgetInt(names.componentID, 0)));
    // -1 stands for no display order, because 0 is a real position. Saving relies on this and
    // leaves a negative order out.
    XsetDisplayOrder(attributes.XgetInt(names.displayOrder, -1));
    // The comparison is case-sensitive, so "true" in lower case, like a missing attribute, leaves
    // the component editable.
    m_nonEditable = attributes.XgetString(names.nonEditable) == XXMLUtility::C_strue;
    m_overrideModel = attributes.XgetString(names.overrideModel);
    m_overrideManufacturer = attributes.XgetString(names.overrideManufacturer);
    return true;
}

bool XComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XBaseObject::XupdateXML(stream, flag1, flag2, flag3);
}

// Gathers all attributes in a writer and sends them to the stream with one call.
bool XComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    // XwriteOut stands first in the condition, so whatever was gathered before a failure still
    // goes to the stream, while the result is false all the same.
    return writer.XwriteOut() && gathered;
}

// Calls the gatherer of the base by name before adding anything, which puts the attributes in
// order from the base class down.
bool XComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XBaseObject::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    // An ID of 0 is left out, since a missing COMP_ID reads back as 0.
    writer.XaddNonZeroNumberAttribute(C_componentIDTag, XgetComponentID());

    // Here 0 has to be written, because a missing attribute would read back as -1; hence the test
    // for the sign and not for zero.
    if (XgetDisplayOrder() >= 0)
        writer.XaddNumberAttribute(C_displayOrderTag, XgetDisplayOrder());

    if (m_nonEditable)
    {
        // The TRUE written as it is, unescaped, as it always was.
        writer.XaddText(C_nonEditTag);
        writer.XaddText(XXMLUtility::C_strue);
        writer.XaddText(C_endQuote);
    }

    if (m_overrideModel.isNotEmpty())
        writer.XaddTextAttribute(C_overrideModelTag, m_overrideModel);

    if (m_overrideManufacturer.isNotEmpty())
        writer.XaddTextAttribute(C_overrideManufacturerTag, m_overrideManufacturer);

    return true;
}

bool XComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XBaseObject::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // The property list shows "Unknown" where XgetObjectDefinitionDescription gives an empty
    // string for the same missing definition.
    const juce::String description = m_definition != nullptr ? m_definition->XgetDefinitionDescription() : juce::String("Unknown");
    list.XaddPropertyData(static_cast<OrvanePropertyID>(2), false, juce::var(description));
    return true;
}

// The base gets the first chance, and an ID it has dealt with ends here. False has two meanings
// for the caller: the ID is not known at this level, or the new text equals the old one.
bool XComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XBaseObject::XupdatePropertyAttributes(id, value))
        return true;

    juce::String* target = nullptr;

    if (id == 20)
        target = &m_overrideManufacturer;
    else if (id == 42)
        target = &m_overrideModel;

    if (target == nullptr)
        return false;

    const juce::String text = value.toString();

    // Setting the same text again neither marks the component modified nor sends a change message.
    if (text == *target)
        return false;

    *target = text;
    // A component already marked modified still sends its change message through
    // XsetModifiedState, though the climb to the parents then stops here.
    XpropagateParentModifiedState(true);
    return true;
}

void XComponent::XreMapObjectID(OrvaneObjectID id)
{
    XBaseObject::XreMapObjectID(id);
    // The cached pointer has to follow the new ID, or name and description would go on coming from
    // the former definition.
    m_definition = findDefinition(id);
}

// The two counters are running totals that the caller carries from one component to the next. They
// move on even when add is false. With totals of 2 and 5, a primary component makes them 3 and 5
// and its record gets exactly these two numbers.
void XComponent::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                              int& primaryCount, int& secondaryCount)
{
    // Without a record the counters and the list stay as they are, so the numbering of the
    // following components is not disturbed.
    if (record == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XComponent::XfillBOMList: null bomData");
        added = false;
        return;
    }

    if (primary)
        ++primaryCount;
    else
        ++secondaryCount;

    record->m_equipmentNumber = primaryCount;
    record->m_cableNumber = secondaryCount;

    // When add is false, the caller's flag keeps the value it came with; it is not reset to false.
    if (add)
    {
        added = true;
        list.add(record);
    }
}

bool XComponent::XallowDelete()
{
    return true;
}

bool XComponent::XallowCopy()
{
    return true;
}

// Works for setting and for clearing alike. If a clean point sits in a module that is already
// modified, the point changes, the module reports no change, and the module's parents are not
// asked. This relies on a modified component having told its parents when it became so.
void XComponent::XpropagateParentModifiedState(bool state)
{
    if (! XsetModifiedState(state))
        return;

    if (auto* parent = xparentComponent())
        parent->XpropagateParentModifiedState(state);
}

// First of a row of requests that climb in the same way: the parent is asked, and an override on
// the way up gives the answer. Without a parent component the answer is false and name is left
// untouched.
bool XComponent::XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short deviceID, juce::String& name)
{
    auto* parent = xparentComponent();
    return parent != nullptr && parent->XpropagateParentCheck3rdPartyControlConfigNameRequest(deviceID, name);
}

int XComponent::XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID)
{
    auto* parent = xparentComponent();
    // A missing parent means that no configuration was counted, so 0 is the neutral answer.
    return parent != nullptr ? parent->XpropagateParentCheck3rdPartyControlConfigCountRequest(deviceID) : 0;
}

bool XComponent::XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short deviceID,
                                                                 unsigned short componentID, juce::String& name)
{
    auto* parent = xparentComponent();
    return parent != nullptr && parent->XpropagateParentSet3rdPartyControlConfigRequest(index, deviceID, componentID, name);
}

bool XComponent::XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short deviceID,
                                                                    unsigned short componentID)
{
    auto* parent = xparentComponent();
    return parent != nullptr && parent->XpropagateParentRemove3rdPartyControlConfigRequest(index, deviceID, componentID);
}

bool XComponent::XpropagateParentCheckConfigIPUsedRequest(juce::String& ip, juce::String& other)
{
    auto* parent = xparentComponent();
    return parent != nullptr && parent->XpropagateParentCheckConfigIPUsedRequest(ip, other);
}

// Unlike XpropagateParentModifiedState this never turns upward, so a parent can pass a state down
// without being called back by its children.
bool XComponent::XpropagateChildModifiedState(bool state)
{
    return XsetModifiedState(state);
}

void XComponent::XtriggerSizableComponentDataModelUpdatedCallback()
{
    if (auto* parent = xparentComponent())
        parent->XtriggerSizableComponentDataModelUpdatedCallback();
}

bool XComponent::XtriggerConnectivityComponentCheckLabelName(bool input, XComponent* component, XComponent* point,
                                                             juce::String& label, juce::String& other)
{
    auto* parent = xparentComponent();
    return parent != nullptr && parent->XtriggerConnectivityComponentCheckLabelName(input, component, point, label, other);
}

bool XComponent::XtriggerConnectivityComponentLabelChange(bool input, XComponent* component, XComponent* point,
                                                          bool flag, juce::String& label)
{
    auto* parent = xparentComponent();
    return parent != nullptr && parent->XtriggerConnectivityComponentLabelChange(input, component, point, flag, label);
}

bool XComponent::XtriggerConnectivityComponentPostLabelChangeProcessing(bool input, XComponent* component,
                                                                        XComponent* point, juce::String& label)
{
    auto* parent = xparentComponent();
    // No parent counts as success here, unlike in the two label requests above.
    // XConnectivityComponent asks this method first and stops on false, so a component without a
    // parent would otherwise never get its own points processed.
    return parent == nullptr || parent->XtriggerConnectivityComponentPostLabelChangeProcessing(input, component, point, label);
}

XComponent* XComponent::XgetContainerComponent()
{
    return nullptr;
}

unsigned short XComponent::XgetAssociatedDeviceProjectID()
{
    // Goes through the cached container, not the parent. An override that knows its device ends
    // the chain; a chain that runs out gives 0.
    return m_containerComponent != nullptr ? m_containerComponent->XgetAssociatedDeviceProjectID() : 0;
}

void XComponent::XdisconnectComponent()
{
}

// Has to be called when the component moves to another container, since the pointer is otherwise
// read just once, in XobjectInitialize.
void XComponent::XupdateParentContainer(XComponent* container)
{
    m_containerComponent = container;
}

// Relays the change of another broadcaster to this component's own listeners. The flag is set
// directly, so the parents are not asked to follow.
void XComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    m_modified = true;
    XinvokeDataModelUpdatedCallback();
}

void XComponent::actionListenerCallback(const juce::String& message)
{
    XLogger::Xlog(XLOG_ERROR, "XComponent::actionListenerCallback: Unhandled Action:" + message);
}

void XComponent::XaddComponentDestroyedListener(XComponentDestroyedListener* listener)
{
    m_destroyedListeners.add(listener);
}

void XComponent::XremoveComponentDestroyedListener(XComponentDestroyedListener* listener)
{
    m_destroyedListeners.remove(listener);
}

juce::String XComponent::XgetObjectDefinitionName() const
{
    return m_definition != nullptr ? m_definition->XgetDefinitionName() : juce::String();
}

juce::String XComponent::XgetObjectDefinitionDescription() const
{
    return m_definition != nullptr ? m_definition->XgetDefinitionDescription() : juce::String();
}

bool XComponent::XsetModifiedState(bool state)
{
    // The comparison has to come before the new state is stored, as the climb through the parents
    // depends on this answer.
    const bool changed = state != m_modified;
    m_modified = state;

    // Every true state is announced, so repeated edits of an already modified component still
    // refresh its listeners. Clearing the state sends nothing from here.
    if (m_modified)
        XinvokeDataModelUpdatedCallback();

    return changed;
}

// The component itself counts: the project document answers with itself. Otherwise the walk goes
// up one parent at a time, for example from a point to its module to the project, and gives null
// when the parents end before a project is met.
XComponent* XComponent::XgetContainerProject()
{
    if (XisProjectContainer())
        return this;

    auto* parent = xparentComponent();

    if (parent == nullptr)
        return nullptr;

    return parent->XisProjectContainer() ? parent : parent->XgetContainerProject();
}

void XComponent::XinvokeDataModelUpdatedCallback()
{
    sendChangeMessage();
}

void XComponent::xshowWarningMessage(const juce::String&)
{
}

bool XComponent::xshowOkCancelMessage(const juce::String&)
{
    return false;
}

bool XComponent::xshowYesNoMessage(const juce::String&)
{
    return false;
}

// Only the direct parent is looked at. A parent that is not a component gives null and so ends
// every climb at this object, even if a component stands further up.
XComponent* XComponent::xparentComponent() const
{
    auto* parent = XgetParent();
    return parent != nullptr ? parent->XasComponent() : nullptr;
}
