// The parameter file of a compilable module: its current values written to and read back from
// an XML document of type 12, and the factory parameters of a module kind read from a file of
// the same form embedded in the program.
#include "compilable/XCompilableComponent.h"
#include "compilable/XModulePreset.h"

#include "definitions/XDSPModuleDefinition.h"
#include "foundation/BinaryData.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"

namespace
{
const juce::String C_parameterElement("DSP_PARAMETER");
const juce::String C_definitionNameAttribute("DSP_DEF_NAME");
const juce::String C_inGroupAttribute("NUM_IN_GROUP");
const juce::String C_outGroupAttribute("NUM_OUT_GROUP");
const juce::String C_auxAttribute("NUM_AUX");
const juce::String C_temporaryFileName("temp_DSPParameter.xml");
const juce::String C_definedParameterSuffix("_Param_xml");
constexpr int C_streamBufferSize = 32768;

constexpr auto C_internalErrorText = static_cast<XLiteralID>(71);
constexpr auto C_invalidFileTypeText = static_cast<XLiteralID>(291);
constexpr auto C_mismatchText = static_cast<XLiteralID>(292);

/** "Internal Error. Code=" in the user's language, the code and a line break. */
juce::String codedError(const char* code)
{
    return XLiteral::XgetString(C_internalErrorText) + code + "\n";
}

bool fail(juce::String& error, const char* code)
{
    error = codedError(code);
    return false;
}

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

bool appendAttribute(juce::FileOutputStream* stream, const juce::String& name, const juce::String& value)
{
    return XXMLUtility::XappendText(stream, XXMLUtility::C_sspace + name + XXMLUtility::C_sequal + XXMLUtility::C_squot
                                                + value + XXMLUtility::C_squot);
}
} // namespace

bool XCompilableComponent::XexportCurrentValueToFile(const juce::File& target, juce::String& error) const
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr || m_currentValues == nullptr)
        return fail(error, "DSP0009");

    // In the settings folder, whatever the target's name.
    const juce::File temporary(XSystemSetting::XgetInstance()->XgetSettingsFilePath(C_temporaryFileName));
    if (temporary.existsAsFile())
        temporary.deleteFile();
    temporary.create();
    if (! temporary.existsAsFile())
        return fail(error, "DSP0009");

    bool complete = false;
    juce::int64 written = 0;
    {
        juce::FileOutputStream stream(temporary, C_streamBufferSize);
        if (stream.failedToOpen())
            return fail(error, "DSP0002");

        if (! XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_DSP_PARAMETER))
        {
            logError("XCompilableComponent::XexportCurrentValueToFile: Error writing header");
            return fail(error, "DSP0003");
        }

        // The name is escaped: a definition name with a quote or an ampersand would otherwise
        // make a file that no reader takes back.
        if (! XXMLUtility::XappendText(&stream, XXMLUtility::C_snewline + XXMLUtility::C_slt + C_parameterElement + XXMLUtility::C_sspace)
            || ! appendAttribute(&stream, C_definitionNameAttribute, XXMLUtility::XconvertTextForXML(definition->XgetDefinitionName()))
            || ! appendAttribute(&stream, C_inGroupAttribute, juce::String(XgetNumberOfInGroup()))
            || ! appendAttribute(&stream, C_outGroupAttribute, juce::String(XgetNumberOfOutGroup()))
            || ! appendAttribute(&stream, C_auxAttribute, juce::String(m_bands))
            || ! XXMLUtility::XappendText(&stream, XXMLUtility::C_sgt))
            return fail(error, "DSP0004");

        if (! m_currentValues->XupdateXML(&stream, true, false, true))
            return fail(error, "DSP0005");

        if (! XXMLUtility::XappendText(&stream, XXMLUtility::C_snewline + XXMLUtility::C_scloselt + C_parameterElement
                                                    + XXMLUtility::C_sgt + XXMLUtility::C_snewline))
            return fail(error, "DSP0006");

        // The stream buffers: a full disk shows only once the buffer goes out, and then as a
        // short write that the stream takes for success. What is on disk is what counts: a
        // file cut short must not replace the target.
        complete = XXMLUtility::XwriteXMLFooter(&stream);
        if (complete)
            stream.flush();
        written = stream.getPosition();
        complete = complete && ! stream.getStatus().failed();
    }
    if (! complete || temporary.getSize() != written)
    {
        logError("XCompilableComponent::XexportCurrentValueToFile: Error writing footer");
        return fail(error, "DSP0007");
    }

    // The target is replaced in one step, never deleted before the new file is whole: a move
    // onto another file system (the user's folder on a stick) copies beside the target first,
    // where a plain move would delete the target and lose it to a copy that fails.
    if (! XXMLUtility::XreplaceFile(temporary, target))
    {
        logError("XCompilableComponent::XexportCurrentValueToFile: Error copying temp file");
        return fail(error, "DSP0008");
    }
    return true;
}

bool XCompilableComponent::XimportCurrentValueFromFile(const juce::File& source, juce::String& error)
{
    if (XgetModuleDefinition() == nullptr || m_currentValues == nullptr || ! source.existsAsFile())
        return fail(error, "DSP0010");

    // Parsed once and whole: a file that is not well-formed has no header to read and changes
    // nothing.
    juce::String parseError;
    const auto root = XXMLUtility::XparseXMLFile(source, parseError);
    juce::String consoleApp;
    juce::String appVersion;
    OrvaneOemID oem {};
    if (XXMLUtility::XretrieverOrvaneXMLType(root.get(), consoleApp, appVersion, oem) != ORVANE_XML_TYPE_DSP_PARAMETER)
    {
        error = XLiteral::XgetString(C_invalidFileTypeText);
        return false;
    }
    // The file may hold any number of sets before the current values, each repeating a key:
    // their repeats are counted together.
    const XModulePreset::XReadingPass reading("XCompilableComponent::XimportCurrentValueFromFile");
    return ximportCurrentValueFromDocument(*root, error);
}

bool XCompilableComponent::XimportCurrentValueFromResource(const juce::String& name, juce::String& error)
{
    if (XgetModuleDefinition() == nullptr || m_currentValues == nullptr)
        return fail(error, "DSP0010");

    int size = 0;
    const char* data = BinaryData::getNamedResource(name.toRawUTF8(), size);
    juce::XmlDocument document(data != nullptr ? juce::String::fromUTF8(data, size) : juce::String());
    const auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        logError("XCompilableComponent::XimportCurrentValueFromResource: Cannot Parse XML from resource:" + name
                 + " *** Error : " + document.getLastParseError());
        return false;
    }
    return ximportCurrentValueFromDocument(*root, error);
}

bool XCompilableComponent::ximportCurrentValueFromDocument(const juce::XmlElement& root, juce::String& error)
{
    const juce::String& definitionName = XgetModuleDefinition()->XgetDefinitionName();

    for (const auto* parameters : root.getChildWithTagNameIterator(C_parameterElement))
    {
        if (parameters->getStringAttribute(C_definitionNameAttribute) != definitionName
            || XCheckedNumber::XreadIntAttribute(*parameters, C_inGroupAttribute, 0) != XgetNumberOfInGroup()
            || XCheckedNumber::XreadIntAttribute(*parameters, C_outGroupAttribute, 0) != XgetNumberOfOutGroup()
            || XCheckedNumber::XreadIntAttribute(*parameters, C_auxAttribute, 0) != m_bands)
        {
            error = XLiteral::XgetString(C_mismatchText);
            return false;
        }

        // Each set is read whole into a set of its own; the module's values change only when
        // one was read completely.
        for (const auto* child : parameters->getChildWithTagNameIterator(XModulePreset::C_elementName))
        {
            auto values = xnewPreset();
            if (values != nullptr && values->XloadXML(child) && values->XgetPresetID() == XModulePreset::C_currentValuesID)
            {
                m_currentValues = std::move(values);
                return true;
            }
        }
    }
    return fail(error, "DSP0010");
}

void XCompilableComponent::ximportDefinedParameters()
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr || ! definition->XisDefinedParam())
        return;
    // A kind without its embedded parameters keeps the values it has; the reader logs why.
    juce::String ignored;
    XimportCurrentValueFromResource(definition->XgetDefinitionName() + C_definedParameterSuffix, ignored);
}
