#include "model/XConnectivityComponent.h"

void XConnectivityComponent::XobjectInitialize()
{
    xsetElementNameTables(nullptr, nullptr, nullptr, 0);
    XNamedComponent::XobjectInitialize();
}

void XConnectivityComponent::XgetElementNameTables(const juce::String*& inputs, const juce::String*& outputs,
                                                   const juce::String*& inOuts, int& count) const
{
    inputs = m_inputNames;
    outputs = m_outputNames;
    inOuts = m_inOutNames;
    count = m_nameCount;
}

void XConnectivityComponent::xsetElementNameTables(const juce::String* inputs, const juce::String* outputs,
                                                   const juce::String* inOuts, int count)
{
    m_inputNames = inputs;
    m_outputNames = outputs;
    m_inOutNames = inOuts;
    m_nameCount = count;
}
