#pragma once
// The expandable control panel: designed once for one channel of a multi-channel module and
// then expanded to the module's channel counts. Every element marked to repeat per input,
// output, frequency band or card channel is copied as often as the counts ask, the copies are
// laid out in a grid beside the designed element and each copy's parameter points at its own
// channel, aux value or band. A new expansion first removes the copies of the one before. The
// panel also remembers which modules its elements control; it never owns them.
//
// The counts and names of the last expansion live only in memory: a loaded panel expands
// afresh, and copies saved and loaded again are ordinary elements. Its element is
// "EXPANABLE_PANEL" (so spelled in every file written so far); it has no panel file of its own.
#include "panels/XControlPanelContainer.h"

class XCompilableComponent;
class XControlBaseComponent;
class XExpandableComponent;

class XExpandableControlPanelContainer : public XControlPanelContainer
{
public:
    /** A list of names as the module gives them: the list and any entry may be null. */
    using NameList = juce::Array<juce::String*>;

    XExpandableControlPanelContainer() = default;
    ~XExpandableControlPanelContainer() override = default;

    /** Replaces the associated modules, then, unless the counts and names are those of the
        last expansion, removes the copies of that one and expands every element again: the
        grid per element, each copy's channel and aux value (channel IDs kept to 8 bits, the
        Cantorelle offsets not), the online-disabled flag of the channels beyond the limits
        (a limit of 0 sets none), and the panel's size. An element with more than one
        parameter cannot be pointed at a channel: logged once per slot and left as it is.
        Always true. */
    bool XexpandMultiChannelControlElements(int inputCount, int outputCount, int bandCount, int channelOffset,
                                            const NameList* inputNames, const NameList* outputNames, int inputLimit,
                                            int outputLimit, juce::Array<XCompilableComponent*>& modules);

    /** Every associated module hears that it was modified. */
    void XsetAssociatedCompilableComponentModified();
    void XattachPanelToParent(XBaseObject* parent) { xreParentObject(parent); }

    int XgetLastInputCount() const { return m_lastInputCount; }
    int XgetLastOutputCount() const { return m_lastOutputCount; }
    int XgetLastBandCount() const { return m_lastBandCount; }
    const juce::Array<XCompilableComponent*>& XgetAssociatedModules() const { return m_modules; }

protected:
    const XPanelKind& xkind() const override;
    bool xloadsFromResource() const override { return true; }

    /** The first associated module of that definition name with its device project ID and
        16-bit component ID; null and both IDs 0 without one. */
    XCompilableComponent* xobtainCompilableModuleInfo(const juce::String& moduleName, unsigned short& deviceProjectID,
                                                      unsigned short& moduleID) const;
    /** Whether the names are those stored: a null or empty list matches only nothing stored;
        a null entry matches only an empty stored name. */
    bool xsameInputPointNames(const NameList* names) const { return xsameNames(names, m_inputNames); }
    bool xsameOutputPointNames(const NameList* names) const { return xsameNames(names, m_outputNames); }
    /** Stores the texts of the list, an empty text for a null entry. */
    void xcopyInputPointNames(const NameList* names) { xcopyNames(names, m_inputNames); }
    void xcopyOutputPointNames(const NameList* names) { xcopyNames(names, m_outputNames); }

private:
    struct Expansion;

    static bool xsameNames(const NameList* names, const juce::StringArray& stored);
    static void xcopyNames(const NameList* names, juce::StringArray& stored);
    void xremoveExpandedCopies();
    void xexpandElement(XExpandableComponent& element, const Expansion& expansion);

    int m_lastInputCount = -1;
    int m_lastOutputCount = -1;
    int m_lastBandCount = -1;
    juce::StringArray m_inputNames;
    juce::StringArray m_outputNames;
    juce::Array<XCompilableComponent*> m_modules;
};
