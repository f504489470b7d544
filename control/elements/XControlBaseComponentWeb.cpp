/*
 * Writes an element's part of the web pages in two passes that share the parameterPages map.
 * XgenerateWebFiles appends the element's script entry and notes, under each parameter's route
 * text, the page it appears on. XgenerateWebConfigFiles then turns each noted route into one
 * configuration line and removes it from the map. The second pass must wait until all pages have
 * gone through the first, or its page lists would be incomplete.
 */
#include "elements/XControlBaseComponent.h"

#include "definitions/XParameterDefinition.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XDSPParameterID.h"

#include <functional>

// ---- web export ------------------------------------------------------------------------------------

juce::String XControlBaseComponent::XgetWebRouteText(XDSPParameterID& parameter)
{
    // Key of the page map. Both passes must build it the same way, or the second would not find
    // what the first noted.
    return juce::String(parameter.XgetDevicePhysicalID()) + ":" + juce::String(parameter.XgenerateProxyKey());
}

namespace
{
juce::String deviceHex(juce::uint64 id)
{
    // Pads to at least twelve upper-case digits: 255 becomes 0000000000FF. The cast gives the
    // argument exactly the type that the format expects.
    return juce::String::formatted("%012llX", static_cast<unsigned long long>(id));
}
} // namespace

bool XControlBaseComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                               XWebParameterPageMap& parameterPages, int& pageIndex, int& objectIndex)
{
    // The base's part comes first, and its failure ends the entry before anything is added here.
    if (! XDragableComponent::XgenerateWebFiles(page, script, parameterPages, pageIndex, objectIndex))
        return false;

    const auto count = m_parameters.size();
    juce::String text = "numParam:" + juce::String(static_cast<int>(count)) + ",\n";

    if (count > 0)
    {
        // Builds one script array with a value per parameter. The name brings the opening bracket,
        // so channels 1 and 2 give "channel:[1, 2]," and a line end.
        const auto line = [this](const char* name, const std::function<juce::String(XDSPParameterID&)>& value) {
            juce::StringArray values;
            for (const auto& parameter : m_parameters)
                values.add(value(*parameter));
            return juce::String(name) + values.joinIntoString(", ") + "],\n";
        };

        // The arrays run in parallel: the same index in each belongs to the same parameter.
        // Without parameters they are left out altogether and only numParam:0 is written.
        text << line("device:[", [](XDSPParameterID& p) { return "0x" + deviceHex(p.XgetDevicePhysicalID()); })
             << line("modName:[", [](XDSPParameterID& p) { return "\"" + XescapeForScript(p.XgetModuleDefinitionName()) + "\""; })
             << line("modType:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPModType()); })
             << line("modNum:[", [](XDSPParameterID& p) { return juce::String(p.XgetModulePermID()); })
             << line("channel:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPChannelID()); })
             << line("aux:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPAuxID()); })
             << line("param:[", [](XDSPParameterID& p) { return juce::String(p.XgetDSPParamID()); });
    }

    if (! XXMLUtility::XappendText(script, text))
        return false;

    // The range and the value texts are the definition's part of the entry; with names of an
    // expanded panel, one name per value of the element's range.
    if (auto* definition = dynamic_cast<const XDSPParameterDefinition*>(m_definition))
    {
        // A range of 0 to 7 needs 8 names. The floor of 0 covers limits that are the wrong way
        // round, and 0 is also passed when there are no dynamic names.
        const int names = XhasDynamicDisplayNames() ? std::max(0, XgetUIRawMaxValue() - XgetUIRawMinValue() + 1) : 0;

        if (! definition->XgenerateWebFiles(script, names, XgetDynamicDisplayNames()))
            return false;
    }

    juce::String tail = "nonControl:" + juce::String(m_nonControllable ? "true," : "false,") + "\n";
    tail << "uimax:" << XgetUIRawMaxValue() << ", uimin:" << XgetUIRawMinValue() << ", uistep:" << XgetUIRawStep() << ", unit:\""
         << XescapeForScript(XgetUIUnitString()) << "\", showunit:" << (m_showUnit ? "true" : "false")
         << ", precision:" << XgetPrecision();

    if (! XXMLUtility::XappendText(script, tail))
        return false;

    // The inner map serves as a set of page numbers, with key and value alike. It is a raw pointer
    // that the page map does not free, so the entry owns it until the configuration pass takes it.
    for (const auto& parameter : m_parameters)
    {
        const juce::String key = XgetWebRouteText(*parameter);

        if (! parameterPages.contains(key))
        {
            auto* pages = new juce::HashMap<int, int>(101);
            pages->set(pageIndex, pageIndex);
            parameterPages.set(key, pages);
        }
        else if (auto* pages = parameterPages[key]; pages != nullptr && ! pages->contains(pageIndex))
            pages->set(pageIndex, pageIndex);
    }

    return true;
}

bool XControlBaseComponent::XgenerateWebConfigFiles(juce::FileOutputStream* config, XWebParameterPageMap& parameterPages)
{
    for (const auto& parameter : m_parameters)
    {
        const juce::String key = XgetWebRouteText(*parameter);

        // A route already written is gone from the map, so a parameter shared by several elements
        // gets a single line.
        if (! parameterPages.contains(key))
            continue;

        // Ownership passes to the unique_ptr before the entry is removed, so the set is freed on
        // every way out, also when the append below fails.
        std::unique_ptr<juce::HashMap<int, int>> pages(parameterPages[key]);
        parameterPages.remove(key);
        juce::Array<int> indices;

        if (pages != nullptr)
            for (juce::HashMap<int, int>::Iterator i(*pages); i.next();)
                indices.add(i.getKey());

        // A hash map iterates in no useful order; sorting makes pages 3 and 1 come out as "1, 3".
        indices.sort();
        juce::StringArray list;
        for (const int index : indices)
            list.add(juce::String(index));

        // The web server's own configuration: names are written as the device file has them.
        const juce::String line = "<DSP DEV=\"0x" + deviceHex(parameter->XgetDevicePhysicalID()) + "\" NAME=\""
                                  + parameter->XgetModuleDefinitionName() + "\" MT=\"" + juce::String(parameter->XgetDSPModType())
                                  + "\" MOD=\"" + juce::String(parameter->XgetModulePermID()) + "\" CH=\""
                                  + juce::String(parameter->XgetDSPChannelID()) + "\" AUX=\"" + juce::String(parameter->XgetDSPAuxID())
                                  + "\" PARAM=\"" + juce::String(parameter->XgetDSPParamID()) + "\" PAGE=\"" + list.joinIntoString(", ")
                                  + "\" ></DSP>\n";

        if (! XXMLUtility::XappendText(config, line))
            return false;
    }

    return true;
}
