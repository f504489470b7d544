#pragma once
// One IO point (pin or port) of a connectivity component: an input, an output or an in/out
// point of a DSP module, a control-logic block, a design device or a system-diagram box. A
// point knows its kind (point type), direction (behaviour) and number, where the definition
// put it (group type and index), what the user called it (label) and what the definition
// calls it (base label), and which links touch it.
//
// Links: an output point holds the links that start at it (any number, each link object
// once), an in/out point its in/out source links; these lists own their links. An input point
// refers to the one link that feeds it; an in/out point also refers to the in/out links that
// end at it. Every link is created with the point that owns it as its parent. A second link
// into an input is refused ("Input alrady connected"); equal links of an output are removed
// when a component is read. Each list is an XLinkList: a point may hold hundreds of thousands
// of links, and taking one in, asking for one or letting all go costs no walk of the list per
// link.
//
// Undo: in an undoable container, a point records the links it gains (add entries) and loses
// (delete entries). A link taken by a delete entry is undo-managed: the point lets it go
// without deleting it, and it forgets the point it left (the point may be deleted before the
// undo runs), keeping only its container, where the undo finds its source point again. A link
// the point deletes itself is first struck from the entries that merely refer to it.
//
// Kinds: the point classes of the higher folders (local, control-logic and DSP-physical points
// in compilable/, system points in project/) derive from XIO through XIOKind (XIOKind.h),
// which sets the type, names the XML element and reads the kind's link elements. The tables of
// point types, element prefixes and link elements are class constants here.
#include "model/XComponent.h"
#include "model/XLinkList.h"
#include "model/XListenerList.h"

#include "parameter/XPropertyData.h"

class XLink;
class XUndoableContainer;

/** Observers of a point's links. No class of the engine implements it. */
class XIOListener
{
public:
    virtual ~XIOListener() = default;
    virtual void XinOutLinkCreatedHandler(XBaseObject* link, unsigned short sourceID, int sourceIndex,
                                          unsigned short destID, int destIndex) = 0;
    virtual void XoutputLinkCreatedHandler(XBaseObject* link, unsigned short sourceID, int sourceIndex,
                                           unsigned short destID, int destIndex) = 0;
    virtual void XinOutLinkDeletedHandler(XBaseObject* link) = 0;
    virtual void XoutputLinkDeletedHandler(XBaseObject* link) = 0;
    virtual void XconnectionNameClearedHandler() = 0;
    virtual void XconnectionNameAddedHandler(juce::String name) = 0;
};

/** Nothing uses it; kept for the class list of the model. */
class XIOLogicGroup
{
public:
    XIOLogicGroup() = default;
    ~XIOLogicGroup() = default;
};

/** The definition group that holds a point: 0 once per component, 1 once per input group,
    2 once per output group, 3 once. */
enum OrvaneIOGroupType : int32_t
{
    OrvaneIOGroupType_Component = 0,
    OrvaneIOGroupType_Input = 1,
    OrvaneIOGroupType_Output = 2,
    OrvaneIOGroupType_Fixed = 3
};

class XIO : public XComponent
{
public:
    XIO* XasIO() override { return this; }

    /** Point types 0 to 20; 21 stands for "no type" when a point is read. */
    static constexpr int C_IOTypeCount = 21;
    static constexpr int C_missingIOType = 21;
    static constexpr int C_missingBehavior = 99;
    /** The most points a component holds on each side. */
    static constexpr int C_maxPointsPerSide = 256;
    /** Link objects of the kinds: 290000 to 290017. */
    static constexpr OrvaneObjectID C_firstKindLinkObjectID = 290000;
    static constexpr int C_kindLinkObjectCount = 18;

    static const XXMLUtility::XTag C_ioLabelTag;      // " LBL=\""
    static const XXMLUtility::XTag C_ioBaseLabelTag;  // " BLBL=\""
    static const XXMLUtility::XTag C_ioPointTypeTag;  // " PT=\""
    static const XXMLUtility::XTag C_ioInOutTag;      // " IO=\""
    static const XXMLUtility::XTag C_ioPointNumTag;   // " NU=\""
    static const XXMLUtility::XTag C_ioGroupTypeTag;  // " GT=\""
    static const XXMLUtility::XTag C_ioGroupIndexTag; // " GI=\""
    /** The old link element every output and in/out point reads. */
    static const juce::String C_oldLinkElementName; // "LNK"

    static const juce::String C_IOTypeName[C_IOTypeCount];
    static const int C_IOTypeToObjectID[C_IOTypeCount];
    /** Element prefix, link object and link element of each point type. */
    static const juce::String C_IOTypeElementPrefix[C_IOTypeCount];
    static const OrvaneObjectID C_IOTypeLinkObjectID[C_IOTypeCount];

    /** Element-name tables of each kind of component that owns points, and their lengths. The
        system and the device tables hold the same names but are separate arrays; the DSP
        in/out table ends in three empty entries (physical points have no in/out kind). */
    static constexpr int C_DSPTableLength = 9;
    static constexpr int C_CTLTableLength = 3;
    static constexpr int C_SystemTableLength = 11;
    static constexpr int C_DeviceTableLength = 11;
    static const juce::String C_DSPAllowedInputIO[9];
    static const juce::String C_DSPAllowedOutputIO[9];
    static const juce::String C_DSPAllowedInputOutputIO[9];
    static const juce::String C_CTLAllowedInputIO[3];
    static const juce::String C_CTLAllowedOutputIO[3];
    static const juce::String C_CTLAllowedInputOutputIO[3];
    static const juce::String C_SystemAllowedInputIO[11];
    static const juce::String C_SystemAllowedOutputIO[11];
    static const juce::String C_SystemAllowedInputOutputIO[11];
    static const juce::String C_DeviceAllowedInputIO[11];
    static const juce::String C_DeviceAllowedOutputIO[11];
    static const juce::String C_DeviceAllowedInputOutputIO[11];

    /** The element name of a kind's links ("LA_LNK" for 290000); empty for other IDs. */
    static const juce::String& XgetLinkElementName(OrvaneObjectID linkObjectID);
    /** A point's element name: the prefix and "IN" (behaviour 0), "OUT" (1) or "INOUT". */
    static juce::String XgetPointElementName(const juce::String& prefix, int behavior);
    /** Whether the factory builds, for the object ID of a point (link) element, an object of a
        class that is no point (no link): known from its rows (points are 80000 to 80003 and
        280000 to 280020, links 90000 to 90003 and 290000 to 290017), so that nothing of another
        class is built to find out. False for an ID the factory builds nothing for. */
    static bool XisObjectOfAnotherClass(OrvaneObjectID id, bool link);

    XIO();
    /** Deletes the links it owns; binds nothing loose (whoever drops a connected point first
        calls XdisconnectComponent). */
    ~XIO() override;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** Attributes, then the old "LNK" link children of an output or in/out point. */
    bool XloadXML(const juce::XmlElement* element) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The point's element (the one set by XsetElementName, else its kind's): attributes and
        ">", then the output links and the in/out source links, then the end tag. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;
    bool XpropagateChildModifiedState(bool state) override;
    bool XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* component, XComponent* origin,
                                                     juce::String& label, juce::String& reason) override;
    bool XtriggerConnectivityComponentLabelChange(bool propagate, XComponent* component, XComponent* origin, bool flag,
                                                  juce::String& label) override;
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* component,
                                                                XComponent* origin, juce::String& label) override;
    XComponent* XgetContainerComponent() override;
    /** Unbinds and lets go of every link that touches the point. */
    void XdisconnectComponent() override;
    void XupdateParentContainer(XComponent* container) override;

    /** The object ID of the links this point creates. */
    virtual OrvaneObjectID XgetLinkObjectID() const;
    /** The element of the point's kind for its behaviour: the kind's prefix and "IN", "OUT" or
        "INOUT". A plain point (of no kind) takes the prefix of its point type. */
    virtual juce::String XgetKindElementName() const;
    /** Names the element the point is written under instead of its kind's: its component sets
        the element a point was read from when it would not read the kind's element back, so
        that what it read is written where it reads it again. */
    void XsetElementName(const juce::String& name) { m_elementName = name; }
    virtual bool XaddOutputLink(XComponent* link);
    virtual bool XaddInputLink(XComponent* link);
    virtual bool XaddInOutSourceLink(XComponent* link);
    virtual bool XaddInOutDestLink(XComponent* link);
    virtual bool XremoveOutputLink(XComponent* link);
    virtual bool XremoveInputLink(XComponent* link);
    virtual bool XremoveInOutSourceLink(XComponent* link);
    virtual bool XremoveInOutDestLink(XComponent* link);
    /** Network-audio points of the system diagram take a Dante channel number; others ignore
        it and answer false from the question. */
    virtual bool XisDanteNetworkAudioPoint() const { return false; }
    virtual void XsetPointDanteIndex(int) {}

    XIODescription* XgetIOIDPtr() { return &m_description; }
    const XIODescription* XgetIOIDPtr() const { return &m_description; }
    int XgetPointType() const { return static_cast<int>(m_description.m_ioType); }
    OrvaneIOBehavior XgetPointBehavior() const { return m_description.m_ioBehavior; }
    int XgetPointIndex() const { return m_description.m_pointIndex; }
    int XgetPointTypeIndex() const { return m_pointTypeIndex; }
    OrvaneIOGroupType XgetGroupType() const { return m_groupType; }
    int XgetGroupIndex() const { return m_groupIndex; }
    int XgetOptionCardSlotNumber() const { return m_optionCardSlot; }
    juce::uint32 XgetLabelColor() const { return m_labelColour; }
    bool XisConnected() const { return m_connected; }
    const juce::Array<XComponent*>& XgetOutputLinks() const { return m_outputLinks.XgetArray(); }
    const juce::Array<XComponent*>& XgetInOutSourceLinks() const { return m_inOutSourceLinks.XgetArray(); }
    const juce::Array<XComponent*>& XgetInOutDestLinks() const { return m_inOutDestLinks.XgetArray(); }
    /** Whether the list holds the link: answered without walking a long list. */
    bool XholdsOutputLink(const XComponent* link) const { return m_outputLinks.contains(link); }
    bool XholdsInOutSourceLink(const XComponent* link) const { return m_inOutSourceLinks.contains(link); }
    bool XholdsInOutDestLink(const XComponent* link) const { return m_inOutDestLinks.contains(link); }
    XComponent* XgetInputLink() const { return m_inputLink; }
    unsigned short XgetConnectivityCompID() const;
    /** The label, or the base label while the label is empty. */
    const juce::String& XgetPointLabel() const;
    const juce::String* XgetPointLabelPointer() const { return &XgetPointLabel(); }
    const juce::String& XgetPointBaseLabel() const { return m_baseLabel; }

    void XsetBehavior(OrvaneIOBehavior behavior) { m_description.m_ioBehavior = behavior; }
    void XsetGroupType(OrvaneIOGroupType type) { m_groupType = type; }
    void XsetPointTypeIndex(int index) { m_pointTypeIndex = index; }
    void XsetGroupIndex(int index) { m_groupIndex = index; }
    void XsetOptionCardSlotNumber(int slot) { m_optionCardSlot = slot; }
    void XsetLabelColor(juce::uint32 colour) { m_labelColour = colour; }
    void XsetPointBaseLabel(const juce::String& label) { m_baseLabel = label; }
    /** Renumbers the point and the ends of its links. */
    void XsetPointIndex(int index);
    /** A label of blanks only is stored empty; any other is stored as given. */
    void XsetPointLabel(const juce::String& label);
    void XaddIOListener(XIOListener* listener) { m_listeners.add(listener); }
    void XremoveIOListener(XIOListener* listener) { m_listeners.remove(listener); }

    XLink* XgetOutputLinkToRemoteIOPoint(XComponent* point) const;
    XLink* XgetOutputLinkComponent(unsigned short destID, int destIndex) const;
    XLink* XgetInputAndOutputLinkComponent(unsigned short destID, int destIndex) const;
    bool XcheckLinkAlreadyExists(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex);

    /** A new output (in/out) link from this point, bound at both ends and recorded for undo;
        null (logged) when the point is not the source, the link cannot be made or bound. */
    XComponent* XcreateNewOutputLink(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex);
    XComponent* XcreateNewInputAndOutputSourceLink(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                                   int destIndex);
    /** The same, with the drawing of an existing link moved by the offsets. */
    XComponent* XcreateNewOutputLinkWithExistingPosition(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                                         int destIndex, XComponent* existing, int dx, int dy);
    XComponent* XcreateNewInputAndOutputSourceLinkWithExistingPosition(unsigned short sourceID, int sourceIndex,
                                                                       unsigned short destID, int destIndex,
                                                                       XComponent* existing, int dx, int dy);
    /** Undo of a removal: the link is bound again and taken back into this point's list. Null
        (logged) leaves the link to the caller. */
    XLink* XreConnectRemovedOutputLink(XComponent* link);
    XLink* XreConnectRemovedInputAndOutputLink(XComponent* link);
    /** Unbinds the link and deletes it unless an undo record keeps it. */
    void XdeleteOutputLinkFromDataModel(XComponent* link);
    void XdeleteInputAndOutputLinkFromDataModel(XComponent* link);

    /** Binds every link this point owns to its ends; false when one could not be bound. */
    bool XreConnectIOLinks();
    /** Recreates on this pasted point the links of the point it was copied from whose
        destination was copied too, mapping old component IDs to new ones. */
    bool XreConnectIOLinksFromPastedObjects(XIO* model, const juce::Array<unsigned short>& oldIDs,
                                            const juce::Array<unsigned short>& newIDs, int dx, int dy);
    /** Removes later links with the same ends as an earlier one; false when any was found. */
    bool XremoveDuplicateOutputLinks();

    /** The components of one document are read in one pass (a load): the file a peer puts on
        the device decides how many duplicate links their points remove, each with its line.
        While a pass is alive on the thread, the first C_toldDuplicateRemovals removals log their
        line as ever, the others are counted, and the count is logged in one line when the
        outermost pass ends. Outside a pass every removal is logged. The children the file
        gives a component ID another child holds are told and counted so as well. */
    class XReadingPass
    {
    public:
        /** reader: who reads, the start of the counting line. */
        explicit XReadingPass(const char* reader);
        ~XReadingPass();
        XReadingPass(const XReadingPass&) = delete;
        XReadingPass& operator=(const XReadingPass&) = delete;

        /** A duplicate link is being removed: counts it; whether its line is logged. */
        static bool XcountDuplicate();
        /** A child whose component ID another child holds is being added to a container:
            counts it; whether its lines are logged. The first C_toldDuplicateRemovals are. */
        static bool XcountDuplicateChild();
    };
    static constexpr int C_toldDuplicateRemovals = 16;

    bool XcheckLinkTagName(juce::String& name);
    bool XapplyLinkTagName(juce::String& name);
    bool XhasLinkTag(juce::String& name);
    /** True when no loop is found along the links of this point (an output point) or from its
        component (any other point). */
    bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token);

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    XListenerList<XIOListener>& xioListeners() { return m_listeners; }
    /** For the kinds: the point type is set by the class. */
    void xsetPointType(int type) { m_description.m_ioType = static_cast<OrvaneIOType>(type); }
    /** Reads the link children named name of an output or in/out point: each built from its
        DEF_ID (one without is skipped), read and taken into the list of the point's behaviour.
        One the factory builds nothing for, or a link that cannot be read, fails the load
        without a line of its own; one that cannot be taken, and one whose DEF_ID names an
        object of a class that is no link (nothing of that class is built), fail it with
        "<className>::XloadXML: <refusal>". The links read before stay. */
    bool xloadLinkElements(const juce::XmlElement* element, const juce::String& name, const char* className,
                           const char* refusal);
    /** The element of the point: "\n<", the name set by XsetElementName or else kindName, the
        point, "</", the name, ">"; false at the first write that fails, a link's included. */
    bool xupdateElementXML(const juce::String& kindName, juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3);

private:
    enum class LinkRole
    {
        output,
        inOutSource,
        inOutDest
    };

    XUndoableContainer* xundoableContainer();
    void xrecomputeConnected();
    static OrvaneIOBehavior xbehaviorOf(LinkRole role);
    /** Takes the link into (out of) the list of a role when the point has that role's
        behaviour; the lists that own their links record it for undo. */
    bool xaddListedLink(LinkRole role, XComponent* link, const char* method, const char* wrongType);
    bool xremoveListedLink(LinkRole role, XComponent* link, const char* method);
    /** A link let go by this point: kept for the undo record that holds it, else deleted. */
    void xreleaseLink(XComponent* link);
    XComponent* xcreateLink(LinkRole role, const char* operation, unsigned short sourceID, int sourceIndex,
                            unsigned short destID, int destIndex, XComponent* existing, bool needsExisting, int dx,
                            int dy);
    XLink* xreConnectRemoved(LinkRole role, const char* operation, XComponent* link);
    void xdeleteLink(LinkRole role, XComponent* link);
    /** Unbinds and lets go of every link of one list. */
    void xdisconnectList(XLinkList& links);
    bool xisOutput() const { return m_description.m_ioBehavior == OrvaneIOBehavior_Output; }
    bool xisInOut() const { return m_description.m_ioBehavior == OrvaneIOBehavior_InputOutput; }
    bool xisInput() const { return m_description.m_ioBehavior == OrvaneIOBehavior_Input; }
    XLinkList& xlist(LinkRole role)
    {
        return role == LinkRole::output ? m_outputLinks : (role == LinkRole::inOutSource ? m_inOutSourceLinks : m_inOutDestLinks);
    }

    XIODescription m_description;
    XLinkList m_outputLinks;
    XComponent* m_inputLink = nullptr;
    XLinkList m_inOutSourceLinks;
    XLinkList m_inOutDestLinks;
    XListenerList<XIOListener> m_listeners;
    juce::String m_label;
    juce::String m_baseLabel;
    int m_pointTypeIndex = 0;
    OrvaneIOGroupType m_groupType = OrvaneIOGroupType_Component;
    int m_groupIndex = 0;
    int m_optionCardSlot = -1;
    bool m_connected = false;
    juce::uint32 m_labelColour = 0xFFFFFFFF;
    /** Empty unless the point is written under another element than its kind's. */
    juce::String m_elementName;
};
