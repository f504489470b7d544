#pragma once
// The base of every object that sits in a container and takes part in editing: sizable, named
// and connectable components, IO points, links, card components, and through them modules,
// panel elements, design devices and the named containers themselves.
//
// On top of XBaseObject a component writes its component ID and display order to XML, caches
// a pointer to its definition (looked up by object ID when it initialises), keeps a modified
// state that climbs to its ancestors, sends change messages (delivered asynchronously on the
// JUCE message thread to its change listeners), carries optional model and manufacturer
// overrides and a non-editable flag, tells its destroyed listeners when it goes, and passes a
// row of requests on to its parent component (third-party control configuration, label
// changes, data-model updates). Design devices and the project container answer the
// third-party and IP requests; connectivity components, IO points and links the label ones.
//
// The prompts of the design tool (xshow...) show nothing in this system: the warning returns,
// both questions answer false, so every caller proceeds as if the user had said no.
#include "model/XBaseObject.h"
#include "model/XListenerList.h"

#include "definition/XObjectDefinition.h"
#include "parameter/XPropertyData.h"

#include <juce_events/juce_events.h>

class XComponent;
class XCompilableComponent;
class XCompilableIO;
class XCompilableLink;

/** Told once, at the start of a component's destruction. */
class XComponentDestroyedListener
{
public:
    virtual ~XComponentDestroyedListener() = default;
    virtual void XcomponentDestroyedHandler(XBaseObject* component) = 0;
};

/** Orders components by component ID (unsigned), for sorted JUCE arrays. */
class XComponentIDOrderComparator
{
public:
    static int compareElements(XComponent* a, XComponent* b);
};

class XComponent : public XBaseObject, public juce::ChangeBroadcaster, public juce::ChangeListener, public juce::ActionListener
{
public:
    static const XXMLUtility::XTag C_componentIDTag;          // " COMP_ID=\""
    static const XXMLUtility::XTag C_displayOrderTag;         // " DISPLAY_ORDER=\""
    static const XXMLUtility::XTag C_nonEditTag;              // " NON_EDITABLE=\""
    static const XXMLUtility::XTag C_overrideModelTag;        // " O_MODEL=\""
    static const XXMLUtility::XTag C_overrideManufacturerTag; // " O_MANUFACTURER=\""
    static const juce::String C_blackColourName;         // "black"
    static const juce::String C_whiteColourName;         // "white"
    static const juce::String C_darkGreyColourName;      // "darkslategrey"
    static const juce::String C_transparentBlackName;    // "transparentBlack"
    static const juce::String C_limeColourName;          // "lime"
    static const juce::String C_transparentWhiteName;    // "transparentWhite"
    static const juce::String C_transparentName;         // "transparent"

    XComponent() = default;
    /** Tells the destroyed listeners first (a listener may remove itself meanwhile). */
    ~XComponent() override;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    /** COMP_ID (low 16 bits, 0 when absent), DISPLAY_ORDER (-1), NON_EDITABLE (exactly
        "TRUE"), O_MODEL and O_MANUFACTURER (empty). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** After DEF_ID: COMP_ID when not 0, DISPLAY_ORDER when 0 or more, NON_EDITABLE="TRUE"
        when set, the two overrides escaped when not empty. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** Adds property 2, the definition's description ("Unknown" without one), read-only. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** 20 manufacturer override, 42 model override; a change marks the component modified. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    XComponent* XasComponent() override { return this; }
    /** Looks the definition up again for the new ID. */
    void XreMapObjectID(OrvaneObjectID id) override;

    virtual void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                              int& primaryCount, int& secondaryCount);
    virtual bool XallowDelete();
    virtual bool XallowCopy();
    /** Sets the own state; when that changed it, asks the parent component to do the same, so
        the state climbs until an ancestor already has it. */
    virtual void XpropagateParentModifiedState(bool state);
    virtual bool XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short deviceID, juce::String& name);
    virtual int XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID);
    virtual bool XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short deviceID,
                                                                 unsigned short componentID, juce::String& name);
    virtual bool XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short deviceID,
                                                                    unsigned short componentID);
    virtual bool XpropagateParentCheckConfigIPUsedRequest(juce::String& ip, juce::String& other);
    /** Sets the own state; classes with children pass it down. */
    virtual bool XpropagateChildModifiedState(bool state);
    virtual void XtriggerSizableComponentDataModelUpdatedCallback();
    virtual bool XtriggerConnectivityComponentCheckLabelName(bool input, XComponent* component, XComponent* point,
                                                             juce::String& label, juce::String& other);
    virtual bool XtriggerConnectivityComponentLabelChange(bool input, XComponent* component, XComponent* point,
                                                          bool flag, juce::String& label);
    virtual bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool input, XComponent* component,
                                                                        XComponent* point, juce::String& label);
    /** The component part of the container holding this one; none at this level. */
    virtual XComponent* XgetContainerComponent();
    /** The project ID of the device this component belongs to, asked through the container
        component; 0 without one. */
    virtual unsigned short XgetAssociatedDeviceProjectID();
    /** Detaches the component's links; nothing at this level. */
    virtual void XdisconnectComponent();
    virtual void XupdateParentContainer(XComponent* container);
    /** True only for the project document, which components find by walking up. */
    virtual bool XisProjectContainer() const { return false; }

    // ---- compile answers -------------------------------------------------------------------
    // A compile (and the validation before every project save) asks each point, link and
    // module of a schematic for its compilable side several times per step. Each answers for
    // itself here (the compilable classes override), instead of a dynamic cast whose walk
    // through the class tree compares type names on every miss.

    /** This object as a compilable module, or null. */
    virtual XCompilableComponent* XasCompilableComponent() { return nullptr; }
    /** This object as a compilable point, or null. */
    virtual XCompilableIO* XasCompilableIO() { return nullptr; }
    /** This object as a compilable link, or null. */
    virtual XCompilableLink* XasCompilableLink() { return nullptr; }

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void actionListenerCallback(const juce::String& message) override;

    void XaddComponentDestroyedListener(XComponentDestroyedListener* listener);
    void XremoveComponentDestroyedListener(XComponentDestroyedListener* listener);

    XObjectDefinition* XgetObjectDefinitionCache() const { return m_definition; }
    juce::String XgetObjectDefinitionName() const;
    juce::String XgetObjectDefinitionDescription() const;
    bool XisEditable() const { return ! m_nonEditable; }
    bool XisModified() const { return m_modified; }
    const juce::String& XgetOverrideModel() const { return m_overrideModel; }
    const juce::String& XgetOverrideManufacturer() const { return m_overrideManufacturer; }
    /** Stores the state; answers whether it changed. A true state (changed or not) sends a
        change message. */
    bool XsetModifiedState(bool state);
    /** The project document this component belongs to (as its component part), or null. */
    XComponent* XgetContainerProject();
    /** Sends a change message; calls before delivery give one delivery. */
    void XinvokeDataModelUpdatedCallback();

    static void xshowWarningMessage(const juce::String& message);
    static bool xshowOkCancelMessage(const juce::String& message);
    static bool xshowYesNoMessage(const juce::String& message);

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** The parent as a component, or null. */
    XComponent* xparentComponent() const;
    /** Marks the component as one the user may not edit (NON_EDITABLE). */
    void xsetNonEditable(bool nonEditable) { m_nonEditable = nonEditable; }

    XComponent* m_containerComponent = nullptr;

private:
    bool m_modified = false;
    XObjectDefinition* m_definition = nullptr;
    juce::String m_overrideModel;
    juce::String m_overrideManufacturer;
    bool m_nonEditable = false;
    XListenerList<XComponentDestroyedListener> m_destroyedListeners;
};
