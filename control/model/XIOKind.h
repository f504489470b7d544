#pragma once
// The point and link kinds of the higher folders (local, control-logic and DSP-physical points
// of compilable/, the system points of project/) differ from their base only in their type,
// their XML element and the links they make. Each kind class is one line on these templates:
//
//   class XCtlLogicIO : public XIOKind<XCompilableIO, 17> { public: XCtlLogicIO() : XIOKind("XCtlLogicIO") {} };
//   class XCtlLogicLink : public XLinkKind<XCompilableLink, 290014> {};
//
// A point of type t sets t when it initialises (a "PT" read replaces it; the element and the
// links stay the kind's), makes links of XIO::C_IOTypeLinkObjectID[t],
// is written as the element prefix + "IN", "OUT" or "INOUT" (by behaviour) and reads its link
// children named by that link object ("LA_LNK" ...; the physical points read the local
// names), each of the class its DEF_ID names (an ID the factory builds nothing for, or one of
// a class that is no link, fails the point's load), besides the old "LNK" children every point
// reads. A link is written as the
// element of its link object; under a point that reads its links from another element (a link
// of another kind), as that point's links are.
#include "model/XIO.h"
#include "model/XLink.h"

#include "foundation/XXMLUtility.h"

template <class Base, int Type>
class XIOKind : public Base
{
    static_assert(Type >= 0 && Type < XIO::C_IOTypeCount, "no such point type");

public:
    /** className begins the log line of a link the point refuses while it reads. */
    explicit XIOKind(const char* className) : m_className(className) {}

    void XobjectInitialize() override
    {
        Base::XobjectInitialize();
        this->xsetPointType(Type);
    }

    OrvaneObjectID XgetLinkObjectID() const override { return XIO::C_IOTypeLinkObjectID[Type]; }

    juce::String XgetKindElementName() const override { return xkindElementName(); }

    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override
    {
        return this->xupdateElementXML(xkindElementName(), stream, flag1, flag2, flag3);
    }

    bool XloadXML(const juce::XmlElement* element) override
    {
        return Base::XloadXML(element)
               && this->xloadLinkElements(element, XIO::XgetLinkElementName(XgetLinkObjectID()), m_className,
                                          "Error Adding OLD Link.");
    }

protected:
    const char* xclassName() const { return m_className; }

private:
    /** The kind's element for the point's behaviour; the three names made once instead of once
        per point written. */
    const juce::String& xkindElementName() const
    {
        static const juce::String names[] = { XIO::XgetPointElementName(XIO::C_IOTypeElementPrefix[Type], OrvaneIOBehavior_Input),
                                              XIO::XgetPointElementName(XIO::C_IOTypeElementPrefix[Type], OrvaneIOBehavior_Output),
                                              XIO::XgetPointElementName(XIO::C_IOTypeElementPrefix[Type], -1) };
        const int behavior = this->XgetPointBehavior();
        return names[behavior == OrvaneIOBehavior_Input ? 0 : behavior == OrvaneIOBehavior_Output ? 1 : 2];
    }

    const char* m_className;
};

template <class Base, OrvaneObjectID LinkObjectID>
class XLinkKind : public Base
{
    static_assert(LinkObjectID >= XIO::C_firstKindLinkObjectID
                      && LinkObjectID < XIO::C_firstKindLinkObjectID + XIO::C_kindLinkObjectCount,
                  "no such link kind");

public:
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override
    {
        return this->xupdateElementXML(XIO::XgetLinkElementName(LinkObjectID), stream, flag1, flag2, flag3);
    }
};
