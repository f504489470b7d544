#pragma once
// Registry of names that must be unique within one scope (child names of a container,
// external-control names of a module, definition names of a library). Names are compared
// without regard to case; only a 64-bit hash of the upper-cased name is kept.
#include <juce_core/juce_core.h>

class XUniqueName
{
public:
    XUniqueName();
    ~XUniqueName();

    /** Registers a name; a name already present is logged and otherwise ignored. */
    void XaddName(const juce::String& name);

    bool XisNameUsed(const juce::String& name) const;

    void XreleaseName(const juce::String& name);

    /** One step towards a free name: the name itself when it is free, else the name with its
        trailing number raised ("Gain_7" -> "Gain_8") or with "-1" appended ("Gain" ->
        "Gain-1"). Callers repeat it until the result is free. */
    juce::String XgenerateName(const juce::String& name) const;

    /** Forgets every name. */
    void Xcleanup();

private:
    static juce::int64 xkeyOf(const juce::String& name);

    juce::HashMap<juce::int64, juce::int64> names { 101 };
};
