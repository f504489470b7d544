#pragma once
// A named component that owns IO points. So far it holds what every kind of component sets
// when it initialises: the three element-name tables it reads its points by (inputs, outputs,
// in/outs, the last kept in the input list; XIOElementNames holds them) and their common
// length. A subclass sets them in its XobjectInitialize, after its bases, and its own
// subclasses keep them; a component of a kind that reads no point elements keeps none and
// length 0.
#include "model/XIOElementNames.h"
#include "model/XNamedComponent.h"

class XConnectivityComponent : public XNamedComponent
{
public:
    XConnectivityComponent() = default;
    ~XConnectivityComponent() override = default;

    /** No tables, then the named component's initialisation. */
    void XobjectInitialize() override;

    /** The element-name tables of the class and their common length. */
    void XgetElementNameTables(const juce::String*& inputs, const juce::String*& outputs, const juce::String*& inOuts,
                               int& count) const;

protected:
    /** The element-name tables of the class (arrays of count names each, not owned). */
    void xsetElementNameTables(const juce::String* inputs, const juce::String* outputs, const juce::String* inOuts, int count);

private:
    const juce::String* m_inputNames = nullptr;
    const juce::String* m_outputNames = nullptr;
    const juce::String* m_inOutNames = nullptr;
    int m_nameCount = 0;
};
