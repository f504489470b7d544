#include "project/XProjectContainer.h"

const juce::StringArray* XProjectContainer::XgetProjectPresetNames() const
{
    for (const auto& name : m_presetNames)
        if (name.isNotEmpty())
            return &m_presetNames;

    return nullptr;
}

void XProjectContainer::XsetProjectPresetName(int preset, const juce::String& name)
{
    if (preset < 0 || preset >= C_maxPresets)
        return;

    while (m_presetNames.size() <= preset)
        m_presetNames.add({});

    m_presetNames.set(preset, name);
}
