#pragma once
// One connection from an IO point of one component to an IO point of another component of
// the same container. Its ends are named by component ID and point index, so that it can be
// stored, copied and pasted without pointers; it binds itself to the two components when the
// container asks (XreConnectLinks): the destination point then refers to it as its input link
// (an output link, behaviour 0) or as one of its in/out destination links (an in/out link,
// behaviour 1). A destination that cannot take it (an input already fed, an output point) is
// refused with a line and false.
//
// The point it starts from owns it (its parent). Disconnecting a link unbinds both ends and
// always takes it out of its owner's list, so that the owner never keeps a link somebody else
// deleted. The link also carries its drawing (start, end, up to six bend points, a link type)
// and can be shown as a named wire tag.
#include "model/XComponent.h"
#include "model/XLinkParticipants.h"

class XBaseContainer;
class XIO;

enum OrvaneLinkBehavior : int32_t
{
    OrvaneLinkBehavior_Output = 0,
    OrvaneLinkBehavior_InputOutput = 1
};

using OrvaneLinkType = int32_t;

class XLink : public XComponent, public XUndoableLink
{
public:
    XLink* XasLink() override { return this; }

    static constexpr int C_maxBendPoints = 6;
    /** What XgetSourceIOBehavior and XgetDestIOBehavior answer without a point. */
    static constexpr int C_noPointBehavior = 99;

    static const XXMLUtility::XTag C_linkBehaviorTag;        // " B=\""
    static const XXMLUtility::XTag C_linkSourceCompIDTag;    // " SRCID=\""
    static const XXMLUtility::XTag C_linkDestCompIDTag;      // " DSTID=\""
    static const XXMLUtility::XTag C_linkSourceOutIndexTag;  // " SRCIDX=\""
    static const XXMLUtility::XTag C_linkDestInIndexTag;     // " DSTIDX=\""
    static const XXMLUtility::XTag C_linkXStartTag;          // " SX=\""
    static const XXMLUtility::XTag C_linkYStartTag;          // " SY=\""
    static const XXMLUtility::XTag C_linkXEndTag;            // " EX=\""
    static const XXMLUtility::XTag C_linkYEndTag;            // " EY=\""
    static const XXMLUtility::XTag C_linkTypeTag;            // " T=\""
    static const XXMLUtility::XTag C_linkIsTagTag;           // " TAG=\""
    static const XXMLUtility::XTag C_linkTagNameTag;         // " TAG_N=\""
    static const XXMLUtility::XTag C_linkPointTag;           // " P"
    static const XXMLUtility::XTag C_linkXCoordTag;          // "X=\""
    static const XXMLUtility::XTag C_linkYCoordTag;          // "Y=\""

    XLink() = default;
    /** Unbinds nothing: XdisconnectComponent does. */
    ~XLink() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The link's element: a plain link has none of its own and is written as the links of
        its point are (see xupdateElementXML). */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;
    bool XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* component, XComponent* origin,
                                                     juce::String& label, juce::String& reason) override;
    bool XtriggerConnectivityComponentLabelChange(bool propagate, XComponent* component, XComponent* origin, bool flag,
                                                  juce::String& label) override;
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* component,
                                                                XComponent* origin, juce::String& label) override;
    /** The container of the owning point's component; a link let go to an undo record keeps
        the container it was in. */
    XComponent* XgetContainerComponent() override;
    /** Unbinds the destination, then the source, and leaves its owner's list. */
    void XdisconnectComponent() override;

    /** Stores the ends and binds the link; false (logged) when the destination refuses it. */
    virtual bool XinitializeNewLink(OrvaneLinkBehavior behavior, unsigned short sourceID, int sourceIndex,
                                    unsigned short destID, int destIndex);

    // XUndoableLink
    bool XisSameUndoLink(const XBaseObject* other) const override;
    void XundoRestoreSavedState(XBaseContainer& container) override;
    bool XundoReconnectRemoved() override;
    void XundoRemoveAdded() override;

    unsigned short XgetSourceCompID() const { return m_sourceID; }
    unsigned short XgetDestCompID() const { return m_destID; }
    int XgetSourceIndex() const { return m_sourceIndex; }
    int XgetDestIndex() const { return m_destIndex; }
    void XgetConnectivityInfo(unsigned short& sourceID, int& sourceIndex, unsigned short& destID, int& destIndex) const;
    OrvaneLinkBehavior XgetLinkBehavior() const { return m_behavior; }
    OrvaneLinkType XgetLinkType() const { return m_linkType; }
    int XgetNumberOfPoints() const { return m_numberOfPoints; }
    int XgetLinkStartX() const { return m_startX; }
    int XgetLinkStartY() const { return m_startY; }
    int XgetLinkEndX() const { return m_endX; }
    int XgetLinkEndY() const { return m_endY; }
    void XgetLinkDataInfo(OrvaneLinkBehavior& behavior, OrvaneLinkType& type, int& startX, int& startY, int& endX,
                          int& endY) const;
    const int* XgetPointsX() const { return m_pointsX; }
    const int* XgetPointsY() const { return m_pointsY; }
    bool XisLinkPositioned() const { return m_positioned; }
    bool XisWireTag() const { return m_wireTag; }
    const juce::String& XgetWireTagName() const { return m_tagName; }
    XComponent* XgetSourceComponent() const { return m_sourceComponent; }
    XComponent* XgetDestinationComponent() const { return m_destComponent; }
    bool XisSameLink(unsigned short sourceID, int sourceIndex, unsigned short destID, int destIndex) const;
    bool XisSameLink(const XLink* other) const;

    void XsetLinkBehavior(OrvaneLinkBehavior behavior) { m_behavior = behavior; }
    void XsetLinkPositioned(bool positioned) { m_positioned = positioned; }
    /** Each sends a data-model update only when the index changes. */
    void XsetSourceIndex(int index);
    void XsetDestIndex(int index);
    void XsetStartPoint(int x, int y);
    void XsetEndPoint(int x, int y);
    /** Bend point 0 to 5; any other index changes nothing. */
    void XsetPoints(int index, int x, int y);
    /** Type 2, 3, 4 give 2, 4, 6 bend points; any other type none. */
    void XsetLinkType(OrvaneLinkType type);
    /** 0, 2, 4, 6 bend points give types 1, 2, 3, 4; any other number type 0. */
    void XsetNumberOfPoints(int count);
    void XsetWireTag(bool wireTag, const juce::String& name);
    void XcopyLinkPosition(XLink* target) const;
    void XcopyLinkPositionWithOffset(XLink* target, int dx, int dy) const;

    XIO* XgetSourceIOObject() const;
    XIO* XgetDestinationIOObject() const;
    int XgetSourceIOBehavior() const;
    int XgetDestIOBehavior() const;
    /** Binds the link to its two components; false (logged) when the destination point is
        missing or cannot take it. An end whose component is not in the container stays
        unbound without error. */
    bool XreConnectLinks();

    /** The links of one document bind in one pass (a load, a copy of a container): the file a
        peer puts on the device decides how many links cannot be bound, each with its two lines,
        and how many points and components hold them, each with its line. While a pass is alive
        on the thread, the first C_toldBindingFailures of each kind log their lines as ever, the
        others are counted, and each kind's count is logged in one line when the outermost pass
        ends. Outside a pass every failure is logged. */
    class XBindingPass
    {
    public:
        /** What could not be bound: a link, a point that holds one, a component that holds one. */
        enum class XFailure
        {
            link,
            point,
            component
        };

        /** binder: who binds, the start of the counting lines. */
        explicit XBindingPass(const char* binder);
        ~XBindingPass();
        XBindingPass(const XBindingPass&) = delete;
        XBindingPass& operator=(const XBindingPass&) = delete;

        /** Whether the link being bound logs why it cannot be. */
        static bool XtellsFailure();
        /** A link (by default), or a point or component holding one, could not be bound:
            counts it; whether its line is logged. */
        static bool XcountFailure(XFailure kind = XFailure::link);
    };
    static constexpr int C_toldBindingFailures = 16;
    /** Finds the source component and point again (undo of a removal) and makes that point
        the link's parent; null when it is gone. */
    XIO* XreObtainSourceIOObject();
    bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token);
    bool XcheckLinkTagName(juce::String& name);
    bool XapplyLinkTagName(juce::String& name);
    bool XsourceHasLinkTag(juce::String& name);
    bool XsupportWireTag() const;

    /** For the owning point: the link leaves the point for an undo record and remembers the
        container only. */
    void XdetachFromPoint(XComponent* container);

    /** XdisconnectComponent unbinds both ends itself, without a line; the DSP schematic unbinds
        the destination alone of a link into a system module it replaces. The source
        (destination) component lets the link go; false
        without one, and false with "XLink::xdisconnectSource: Error removing source connection
        of link" ("XLink::xdisconnectDestination: Error removing destination connection of
        link") when it cannot. */
    bool xdisconnectSource();
    bool xdisconnectDestination();

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** "\n<", the element name, the attributes and ">", "\n</", the name and ">". The name is
        the link's own (kindName) when its point reads its links from that element; else the
        element its point reads links from by DEF_ID, and "LNK" under a point that has none (a
        plain point, which reads "LNK" as links of its own link object). So a link of another
        kind, or a plain one, is read back where it is written. */
    bool xupdateElementXML(const juce::String& kindName, juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3);

private:
    XBaseContainer* xcontainer();
    /** The destination point the label operations work on. */
    XIO* xdestinationPoint() const { return XgetDestinationIOObject(); }
    /** Takes the link out of the point at each end (the destination as its point holds it);
        the results of XdisconnectComponent, which calls both. */
    bool xunbindSource();
    bool xunbindDestination();
    /** Unbinds one end bound to a component; false without one, false with the failure line
        when the end cannot let the link go. */
    bool xdisconnectEnd(const XComponent* bound, bool (XLink::*unbind)(), const char* failure);
    /** A label change on one end: check, change, post step and the data-model callback. */
    static bool xrelabel(XIO* point, bool propagate, juce::String& text, juce::String& reason, bool checkOnly);

    unsigned short m_sourceID = 0;
    unsigned short m_destID = 0;
    int m_sourceIndex = 0;
    int m_destIndex = 0;
    XComponent* m_sourceComponent = nullptr;
    XComponent* m_destComponent = nullptr;
    OrvaneLinkBehavior m_behavior = OrvaneLinkBehavior_Output;
    int m_startX = 0;
    int m_startY = 0;
    int m_endX = 0;
    int m_endY = 0;
    int m_pointsX[C_maxBendPoints] = {};
    int m_pointsY[C_maxBendPoints] = {};
    OrvaneLinkType m_linkType = 0;
    int m_numberOfPoints = 0;
    bool m_positioned = false;
    bool m_wireTag = false;
    juce::String m_tagName;
};
