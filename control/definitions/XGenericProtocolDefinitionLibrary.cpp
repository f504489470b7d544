#include "definitions/XGenericProtocolDefinitionLibrary.h"

#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XXMLUtility.h"

#include <cstdio>
#include <mutex>

namespace
{
constexpr const char* C_configFolder = "ConfigXML";
constexpr const char* C_temporaryPrefix = "temp_";
constexpr int C_streamBufferSize = 32768;

void logUpdateError(const char* what)
{
    XLogger::Xlog(XLOG_ERROR, juce::String("XGenericProtocolDefinitionLibrary::XupdateCustomGenericProtocolXML: ") + what);
}
} // namespace

// ---- Filling and emptying --------------------------------------------------------------------

void XGenericProtocolDefinitionLibrary::XcleanupLibraries()
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    XObjectDefinitionLibrary::XcleanupLibraries();
    m_names.Xcleanup();
    m_former.clear();
}

bool XGenericProtocolDefinitionLibrary::XreloadLibraryConfigFile(const juce::String& fileName)
{
    // Held from the emptying to the end of the load: a reader waits for the new protocols
    // rather than meeting none.
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // The generation before the last goes now; the last one stays for readers that took it.
    m_former = xreleaseAll();
    m_names.Xcleanup();
    return XloadLibraryConfigFile(fileName);
}

bool XGenericProtocolDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XGenericProtocolDefinition>(element, "XGenericProtocolDefinitionLibrary");
}

bool XGenericProtocolDefinitionLibrary::xaddDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // A refused definition is deleted by the loader: its name must not stay registered.
    if (! XObjectDefinitionLibrary::xaddDefinition(definition))
        return false;
    m_names.XaddName(definition->XgetDefinitionName());
    return true;
}

void XGenericProtocolDefinitionLibrary::xremoveDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    XObjectDefinitionLibrary::xremoveDefinition(definition);
    if (definition == nullptr)
        return;
    // Two definitions may share a name (the second is then reachable by ID only); the name is
    // still used as long as one of them stays.
    const juce::String& name = definition->XgetDefinitionName();
    for (int id : XgetDefinitionIDList())
    {
        const XObjectDefinition* other = XgetDefinition(static_cast<unsigned int>(id));
        if (other != nullptr && other->XgetDefinitionName().equalsIgnoreCase(name))
            return;
    }
    m_names.XreleaseName(name);
}

// ---- Look-ups --------------------------------------------------------------------------------

XGenericProtocolDefinition* XGenericProtocolDefinitionLibrary::xgetProtocol(unsigned int protocolID) const
{
    return dynamic_cast<XGenericProtocolDefinition*>(XgetDefinition(protocolID));
}

bool XGenericProtocolDefinitionLibrary::XreadGenericProtocol(
    unsigned int protocolID, const std::function<void(const XGenericProtocolDefinition&)>& reader) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    const XGenericProtocolDefinition* protocol = xgetProtocol(protocolID);
    if (protocol == nullptr)
        return false;
    if (reader)
        reader(*protocol);
    return true;
}

bool XGenericProtocolDefinitionLibrary::XisGenericProtocolNameUsed(const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    return m_names.XisNameUsed(name);
}

juce::String XGenericProtocolDefinitionLibrary::XgenerateGenericProtocolName(const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // The registry goes one step at a time ("Gain" -> "Gain-1" -> "Gain-2"); each step gives a
    // different name, so at most one step more than there are names is needed.
    juce::String candidate = name;
    const int limit = XgetDefinitionIDList().size() + 2;
    for (int step = 0; step < limit && m_names.XisNameUsed(candidate); ++step)
        candidate = m_names.XgenerateName(candidate);
    return candidate;
}

// ---- Writing ---------------------------------------------------------------------------------

bool XGenericProtocolDefinitionLibrary::xwriteLibraryStart(juce::FileOutputStream* stream)
{
    return XXMLUtility::XwriteXMLHeader(stream, ORVANE_XML_TYPE_SYSTEM) && XXMLUtility::XappendText(stream, "\n<LIBRARY>\n");
}

bool XGenericProtocolDefinitionLibrary::xwriteLibraryEnd(juce::FileOutputStream* stream)
{
    return XXMLUtility::XappendText(stream, "\n</LIBRARY>\n");
}

bool XGenericProtocolDefinitionLibrary::XupdateCustomGenericProtocolXML()
{
    const juce::File folder(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath(C_configFolder));
    const juce::File target = folder.getChildFile(C_customProtocolFileName);
    const juce::File temporary = folder.getChildFile(juce::String(C_temporaryPrefix) + C_customProtocolFileName);

    if (temporary.exists())
        temporary.deleteFile();
    temporary.create();
    if (! temporary.existsAsFile())
    {
        logUpdateError("Error creating temp file");
        return false;
    }

    {
        std::unique_ptr<juce::FileOutputStream> stream = temporary.createOutputStream(C_streamBufferSize);
        if (stream == nullptr || stream->failedToOpen())
            return false;

        // Held while the protocols are written, so that a reload cannot delete one midway.
        const std::lock_guard<std::recursive_mutex> lock(xgetLock());
        if (! xwriteLibraryStart(stream.get()))
        {
            logUpdateError("Error writing header");
            return false;
        }
        for (int id : XgetDefinitionIDList())
        {
            XGenericProtocolDefinition* protocol = xgetProtocol(static_cast<unsigned int>(id));
            if (protocol == nullptr || ! protocol->XisCustomProtocol())
                continue;
            if (! protocol->XupdateXML(stream.get()))
            {
                logUpdateError("Error writing protocol XML");
                return false;
            }
        }
        if (! xwriteLibraryEnd(stream.get()))
        {
            logUpdateError("Error writing end tag");
            return false;
        }
        if (! XXMLUtility::XwriteXMLFooter(stream.get()))
        {
            logUpdateError("Error writing footer");
            return false;
        }
        // The stream buffers: a full disk shows only when the buffer goes out, and a file cut
        // short there must not replace the good one. A write the system cut short leaves no
        // error in the stream's status, only a file shorter than what was written to it.
        stream->flush();
        if (stream->getStatus().failed() || temporary.getSize() != stream->getPosition())
        {
            logUpdateError("Error writing temp file");
            return false;
        }
    }

    // rename replaces the target in one step: the file is never missing or half there, which
    // a delete followed by a move would allow.
    if (std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        logUpdateError("Error copying temp file");
        return false;
    }
    return true;
}

bool XGenericProtocolDefinitionLibrary::XexportGenericProtocolXMLHeader(juce::FileOutputStream* stream) const
{
    if (stream == nullptr)
        return false;
    if (! xwriteLibraryStart(stream))
    {
        XLogger::Xlog(XLOG_ERROR, "XGenericProtocolDefinitionLibrary::XexportGenericProtocolXMLHeader: Error writing header");
        return false;
    }
    return true;
}

bool XGenericProtocolDefinitionLibrary::XexportGenericProtocolXML(juce::FileOutputStream* stream, unsigned int protocolID) const
{
    if (stream == nullptr)
        return false;
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    XGenericProtocolDefinition* protocol = xgetProtocol(protocolID);
    if (protocol == nullptr)
        return false;
    if (! protocol->XupdateXML(stream))
    {
        XLogger::Xlog(XLOG_ERROR, "XGenericProtocolDefinitionLibrary::XexportGenericProtocolXML: Error writing protocol XML");
        return false;
    }
    return true;
}

bool XGenericProtocolDefinitionLibrary::XexportGenericProtocolXMLFooter(juce::FileOutputStream* stream) const
{
    if (stream == nullptr)
        return false;
    if (! xwriteLibraryEnd(stream))
    {
        XLogger::Xlog(XLOG_ERROR, "XGenericProtocolDefinitionLibrary::XexportGenericProtocolXMLFooter: Error writing end tag");
        return false;
    }
    if (! XXMLUtility::XwriteXMLFooter(stream))
    {
        XLogger::Xlog(XLOG_ERROR, "XGenericProtocolDefinitionLibrary::XexportGenericProtocolXMLFooter: Error writing footer");
        return false;
    }
    return true;
}
