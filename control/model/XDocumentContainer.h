#pragma once
// An undoable container with a document title, number and date ("DOC_TITLE", "DOC_NUMBER",
// "DOC_DATE", written escaped when not empty; properties 156, 157 and 158) whose drawing
// grows with its children: after every addition and removal it is as wide as the right
// extent of its sizable children plus 300 and as high as their bottom extent plus 200, and
// never smaller than its minimum size (700 x 700 unless raised). So a size read from the file
// holds only until the first child comes or goes.
#include "model/XUndoableContainer.h"

class XDocumentContainer : public XUndoableContainer
{
public:
    XDocumentContainer() = default;
    ~XDocumentContainer() override = default;

    const juce::String& XgetDocumentTitle() const { return m_title; }
    const juce::String& XgetDocumentNumber() const { return m_number; }
    const juce::String& XgetDocumentModifiedDate() const { return m_date; }
    void XsetDocumentTitle(const juce::String& title) { m_title = title; }
    void XsetDocumentNumber(const juce::String& number) { m_number = number; }
    void XsetDocumentModifiedDate(const juce::String& date) { m_date = date; }

    /** Raises each minimum to the value when it is larger (a minimum never shrinks), then
        resizes. */
    void XsetDocumentMinimumSize(int width, int height);
    void XresizeDocumentContainerBasedOnChild();

    /** Reads the children as every container does, but sizes the drawing once at the end
        (when any child came) instead of after each child: the same size, without going over
        all children for each one. */
    bool XloadContainerXML(const juce::XmlElement* element) override;
    /** The same for clearing: one resize when the last child has gone. */
    void XclearContainer() override;
    void XaddChild(XBaseObject* child) override;
    void XremoveChild(XBaseObject* child) override;
    using XUndoableContainer::XremoveChild;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The named-component properties without ID, name, geometry, colours and font size, and
        the three document texts (read-only unless editable is set). */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool editable, bool other) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

protected:
    /** While it lives, children added or removed leave the drawing's size as it is; when it
        ends, the drawing is sized once when the number of children changed: the same size as
        after each child, without going over all children for each one. */
    class XScopedResizeDeferral
    {
    public:
        explicit XScopedResizeDeferral(XDocumentContainer& container)
            : m_container(container)
            , m_childrenBefore(container.XgetNumberOfChild())
            , m_wasDeferred(container.m_resizeDeferred)
        {
            container.m_resizeDeferred = true;
        }
        ~XScopedResizeDeferral()
        {
            m_container.m_resizeDeferred = m_wasDeferred;
            if (! m_wasDeferred && m_container.XgetNumberOfChild() != m_childrenBefore)
                m_container.XresizeDocumentContainerBasedOnChild();
        }
        XScopedResizeDeferral(const XScopedResizeDeferral&) = delete;
        XScopedResizeDeferral& operator=(const XScopedResizeDeferral&) = delete;

    private:
        XDocumentContainer& m_container;
        const int m_childrenBefore;
        const bool m_wasDeferred;
    };

private:
    juce::String m_title;
    juce::String m_number;
    juce::String m_date;
    int m_minimumWidth = 700;
    int m_minimumHeight = 700;
    bool m_resizeDeferred = false;
};
