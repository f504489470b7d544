#pragma once
// A named component that owns IO points: an ordered list of inputs (in/out points included)
// and an ordered list of outputs, at most 256 each. It reads its points from child elements
// whose names come from three tables its class chooses (DSP modules, control-logic blocks,
// system boxes and devices each have their own; XIO holds the tables), keeps their links
// bound after a load or a paste, and passes modified state, container, disconnection, label
// and bill-of-materials requests on to them.
//
// Reading: the old layout ("IN" and "OUT" children) loads into the points the definition
// builds; the current layout builds each point of the class its element's DEF_ID names,
// another kind's or a plain point too (one its tables do not name is written back under the
// element it was read from), and leaves out with one line an element whose DEF_ID names a
// class that is no point. A load refuses more than 256 points on a side. Then every output
// drops duplicate links, Dante network-audio points are numbered per side, and a component
// whose points were never laid out from its definition lays them out
// (XreConstructIOPointsFromDefinition, which this class only logs).
//
// The container binds the links after all children are read (XLinkedChild), and finds links
// by their four end values through this class.
#include "model/XIO.h"
#include "model/XLinkParticipants.h"
#include "model/XNamedComponent.h"

class XLink;

class XConnectivityComponent : public XNamedComponent, public XLinkedChild
{
public:
    XConnectivityComponent* XasConnectivity() override { return this; }

    static const XXMLUtility::XTag C_numInPointTag;    // " NUM_IN_IO=\""
    static const XXMLUtility::XTag C_numOutPointTag;   // " NUM_OUT_IO=\""
    static const XXMLUtility::XTag C_chOffsetDoneTag;  // " CH_OFFSET_DONE=\""
    static const XXMLUtility::XTag C_inOffsetTag;      // " IN_OFFSET=\""
    static const XXMLUtility::XTag C_outOffsetTag;     // " OUT_OFFSET=\""

    XConnectivityComponent() = default;
    /** Deletes every point (and with them the links they own). */
    ~XConnectivityComponent() override;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    void XreMapObjectID(OrvaneObjectID id) override;
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;
    bool XpropagateChildModifiedState(bool state) override;
    bool XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* component, XComponent* origin,
                                                     juce::String& label, juce::String& reason) override;
    bool XtriggerConnectivityComponentLabelChange(bool propagate, XComponent* component, XComponent* origin, bool flag,
                                                  juce::String& label) override;
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* component,
                                                                XComponent* origin, juce::String& label) override;
    void XdisconnectComponent() override;
    void XupdateParentContainer(XComponent* container) override;

    /** Builds the points from the definition; here only logged. */
    virtual bool XreConstructIOPointsFromDefinition();
    /** True when no loop is found; the modules that can form loops answer. */
    virtual bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token);

    // XLinkedChild
    bool XreConnectComponentLinks() override;
    bool XcheckLinkTagName(juce::String& tag, XComponent* skip) override;
    XLink* XgetOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                   int destIndex) override;
    XLink* XgetInputAndOutputLinkComponent(unsigned short sourceID, int sourceIndex, unsigned short destID,
                                           int destIndex) override;

    int XgetNumberOfInputConnection() const { return m_numInputs; }
    int XgetNumberOfOutputConnection() const { return m_numOutputs; }
    int XgetNumberOfChannelInputConnectionOffset() const { return m_inputOffset; }
    int XgetNumberOfChannelOutputConnectionOffset() const { return m_outputOffset; }
    bool XisChannelOffsetDone() const { return m_offsetDone; }
    XIO* XgetInputPoint(int index) const;
    XIO* XgetOutputPoint(int index) const;
    /** Appends a label pointer for every index from first up to the count (at most 256) less
        one: null where no point is, below index 0 too. */
    void XgetInputPointLabelList(int first, juce::Array<const juce::String*>& labels) const;
    void XgetOutputPointLabelList(int first, juce::Array<const juce::String*>& labels) const;
    XLink* XgetOutputLinkToRemoteIOPoint(XComponent* point) const;

    /** Resizes a side with plain points (object 80000): more than 256 gives 256 (warned), a
        negative count is refused. Growing gives every index from the old count up a new point;
        a point held there before goes with its links. */
    void XsetNumberOfInputConnection(int count);
    void XsetNumberOfOutputConnection(int count);

    bool XreConnectComponentLinksFromPastedObjects(XConnectivityComponent* copied, const juce::Array<unsigned short>& oldIDs,
                                                   const juce::Array<unsigned short>& newIDs, int dx, int dy);

    bool XconnectInputPoint(int index, XComponent* link);
    bool XconnectOutputPoint(int index, XComponent* link);
    bool XconnectInOutSourcePoint(int index, XComponent* link);
    bool XconnectInOutDestPoint(int index, XComponent* link);
    bool XdisconnectInputPoint(int index, XComponent* link);
    bool XdisconnectOutputPoint(int index, XComponent* link);
    bool XdisconnectInOutSourcePoint(int index, XComponent* link);
    bool XdisconnectInOutDestPoint(int index, XComponent* link);

    /** The element-name tables this component reads its points by. */
    void XgetElementNameTables(const juce::String*& inputs, const juce::String*& outputs, const juce::String*& inOuts,
                               int& count) const;

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** The loop walk of blocks that can form loops: false when start is reached again through
        this block's outputs. A block visited already in this check (visited holds the check's
        token) is not walked again. */
    bool xcheckLinkLoopThroughOutputs(XComponent* start, bool flag, unsigned int token, unsigned int& visited);
    /** The element-name tables of the class (arrays of count names each, not owned). */
    void xsetElementNameTables(const juce::String* inputs, const juce::String* outputs, const juce::String* inOuts, int count);
    juce::Array<XIO*>& xinputPoints() { return m_inputs; }
    juce::Array<XIO*>& xoutputPoints() { return m_outputs; }
    void xsetPointCounts(int inputs, int outputs);
    void xsetChannelOffsets(int inputOffset, int outputOffset);
    /** A new point of the type (its kind's class, this component as parent) with direction,
        base label and index; null when the factory builds none. */
    XIO* xcreatePoint(int type, OrvaneIOBehavior behavior, const juce::String& label, int index);
    /** Disconnects and deletes every point of a side from index on, and cuts the list. */
    void xtruncatePoints(juce::Array<XIO*>& points, int from);
    /** Numbers the Dante network-audio points of each side from 0. */
    void xnumberDantePoints();

private:
    enum class Side
    {
        input,
        output,
        none
    };

    Side xsideOfElement(const juce::String& name) const;
    bool xloadOldLayout(const juce::XmlElement* element);
    bool xloadOldSide(const juce::XmlElement* element, const char* childName, juce::Array<XIO*>& points, int count,
                      const char* pointText, const char* mismatchText);
    bool xloadCurrentLayout(const juce::XmlElement* element);
    void xsetNumberOfConnection(juce::Array<XIO*>& points, int& count, int wanted, const char* method, const char* warning);
    /** The point of a side at index, or null (logged) for the connect operations. */
    XIO* xpointForLink(const juce::Array<XIO*>& points, int index, const char* text, bool withSize) const;
    bool xdisconnectAt(const juce::Array<XIO*>& points, int index, XComponent* link, bool (XIO::*remove)(XComponent*),
                       const char* text);
    /** The output point that takes a label passed on from source, when pin labels travel. */
    XIO* xlabelPropagationTarget(bool propagate, XComponent* source, XComponent* origin) const;
    template <class Visit>
    void xforEachPoint(Visit&& visit) const;

    const juce::String* m_inputNames = nullptr;
    const juce::String* m_outputNames = nullptr;
    const juce::String* m_inOutNames = nullptr;
    int m_nameCount = 0;
    juce::Array<XIO*> m_inputs;
    juce::Array<XIO*> m_outputs;
    int m_numInputs = 0;
    int m_numOutputs = 0;
    bool m_offsetDone = false;
    int m_inputOffset = 0;
    int m_outputOffset = 0;
};
