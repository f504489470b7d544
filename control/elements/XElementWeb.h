#pragma once
// Pieces the panel elements share in their web page entries and property edits.
#include <juce_core/juce_core.h>

namespace xelement_web
{
/** Writes "G_objectList[<counter>] =\n{\n" and the head line with the object type and name
    ("X_" and the component ID), then counts the entry. */
void XopenEntry(juce::FileOutputStream* script, int& counter, const juce::String& type, const juce::String& id);

/** The lamp's page form (the LED's and the text box's): comment line, masks, value box and
    the off mark; the value box is read-only for an element that only displays. */
void XwriteLampPage(juce::FileOutputStream* page, const juce::String& comment, const juce::String& id, bool readOnly);

/** A colour name as an element stores it: the default colour's name becomes empty. */
juce::String XstoredColourName(const juce::String& name);
} // namespace xelement_web
