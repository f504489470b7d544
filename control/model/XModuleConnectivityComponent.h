#pragma once
// The connectivity component whose IO points come from its definition (an
// XConnectivityObjectDefinition): group 0 is laid out once, group 1 as many times as the input
// group count ("NUM_IN", the user's number of channels), group 2 as many times as the output
// group count ("NUM_OUT"), group 3 once. Within a group the points follow type by type: inputs,
// in/out points (which sit in the input list), outputs; a point's base label is the
// definition's pin label, with " 1", " 2", ... appended when its group repeats.
//
// A user-defined block (the Lua script block) lays out instead, for each of the six user point
// types, as many inputs and outputs as the user asked ("U_IN_<type>", "U_OUT_<type>").
//
// A layout keeps every point that still fits its place (with its label and links), replaces
// a point of the wrong type or direction, creates the missing ones and deletes the surplus
// after disconnecting their links.
//
// Bounds: any group count is taken, one the definition does not offer too (a negative count
// lays its group out no time); user counts must not be negative; no layout may give a side
// more than 256 points. A count that breaks these is refused and changes nothing (a load that
// carries one fails). Properties 10 and 11 (the group counts) are handled whatever the
// setter answers.
#include "model/XConnectivityComponent.h"

class XConnectivityObjectDefinition;

class XModuleConnectivityComponent : public XConnectivityComponent
{
public:
    static const XXMLUtility::XTag C_numInGroupTag;  // " NUM_IN=\""
    static const XXMLUtility::XTag C_numOutGroupTag; // " NUM_OUT=\""
    static const juce::String C_numUserInTag;   // " U_IN_"
    static const juce::String C_numUserOutTag;  // " U_OUT_"
    static const int C_userPointTypes[6];       // 0, 1, 6, 17, 18, 19

    XModuleConnectivityComponent() = default;
    ~XModuleConnectivityComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XreConstructIOPointsFromDefinition() override;

    /** Sets a group count, any count, and lays the points out again; false (logged, nothing
        changed) for one that would make more than 256 points on a side. */
    bool XsetNumberOfInGroup(int count);
    bool XsetNumberOfOutGroup(int count);
    /** The same for the user counts of a user-defined block (one of the six user types). */
    bool XsetNumberOfUserInputs(int type, int count);
    bool XsetNumberOfUserOutputs(int type, int count);

    int XgetNumberOfInGroup() const { return m_inGroups; }
    int XgetNumberOfOutGroup() const { return m_outGroups; }
    int XgetNumberOfUserInputs(int type) const;
    int XgetNumberOfUserOutputs(int type) const;
    bool XhasUserDefinedPoints() const { return m_userDefined; }

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** The user-defined block switches to user counts after this class initialised. */
    void xsetUserDefinedPoints(bool userDefined) { m_userDefined = userDefined; }

private:
    struct Counts
    {
        int inGroups = 0;
        int outGroups = 0;
        int userIn[XIO::C_IOTypeCount] = {};
        int userOut[XIO::C_IOTypeCount] = {};
    };

    const XConnectivityObjectDefinition* xdefinition() const;
    Counts xcounts() const;
    void xapply(const Counts& counts);
    /** The number of inputs and outputs a layout with these counts makes. */
    void xpointsFor(const Counts& counts, int& inputs, int& outputs) const;
    /** Null when the counts are within bounds, else what is wrong with them. */
    juce::String xcheckCounts(const Counts& counts) const;
    /** Applies the counts and lays out; false (logged, nothing changed) when out of bounds. */
    bool xchangeCounts(const Counts& counts, const char* method);
    bool xsetUserCount(bool input, int type, int count, const char* method);
    void xfillSlot(juce::Array<XIO*>& points, int count, int& cursor, int type, OrvaneIOBehavior behavior,
                   const juce::String& label, int group, int repetition);
    void xlayOut(const Counts& counts);

    int m_inGroups = 0;
    int m_outGroups = 0;
    int m_userIn[XIO::C_IOTypeCount] = {};
    int m_userOut[XIO::C_IOTypeCount] = {};
    bool m_userDefined = false;
};
