#pragma once
// The generic protocol library: the protocols described in XML (XGenericProtocolDefinition),
// the built-in ones with IDs below 2500000 and the custom ones that users define, which are
// saved to and read back from the custom protocol file "CustomGenericProtocolConf.xml" (a
// library file of XML type 4). The control engine holds only the custom protocols of
// "/root/data/CustomGenericProtocolConf.xml" and reloads them each time its controller starts.
//
// Besides the maps of every library it keeps the names of its definitions in a registry that
// compares them without regard to case, for the design side's checks of new names.
//
// A reload (XreloadLibraryConfigFile) empties and refills the library in one step under the
// library's lock, so that a reader on another thread meets either the former protocols or the
// new ones, never an empty or half-filled library. The former definitions are not deleted at
// once: they stay readable until the next reload or clean-up, so that a proxy that took a
// description just before a reload can finish with it before it rebuilds from the new one.
// XreadGenericProtocol reads one definition under the lock, safe against any reload.
#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"
#include "identity/XUniqueName.h"

#include <functional>
#include <memory>
#include <vector>

class XGenericProtocolDefinitionLibrary : public XObjectDefinitionLibrary
{
public:
    /** The name of the custom protocol file. */
    static constexpr const char* C_customProtocolFileName = "CustomGenericProtocolConf.xml";

    XGenericProtocolDefinitionLibrary() = default;
    ~XGenericProtocolDefinitionLibrary() override = default;

    /** Deletes every definition, the former ones of the last reload included, and forgets
        every name. */
    void XcleanupLibraries() override;
    /** Empties the library and loads the file (XloadLibraryConfigFile: a missing file leaves
        the library empty and answers true) while holding the lock throughout. The former
        definitions stay alive until the next reload or clean-up. Answers the load's result. */
    bool XreloadLibraryConfigFile(const juce::String& fileName);

    /** Runs reader on the protocol definition with that ID while the library's lock is held,
        so that no reload can delete it meanwhile; false, without calling the reader, when the
        library holds no protocol with that ID. The reader must not keep pointers into it. */
    bool XreadGenericProtocol(unsigned int protocolID,
                              const std::function<void(const XGenericProtocolDefinition&)>& reader) const;

    /** True when a definition holds the name, compared without regard to case. */
    bool XisGenericProtocolNameUsed(const juce::String& name) const;
    /** A name no definition holds: the name itself when it is free, else the name with its
        trailing number raised or "-1" appended, as often as needed. */
    juce::String XgenerateGenericProtocolName(const juce::String& name) const;

    /** Writes every custom protocol of the library, in ascending order of their IDs, to the
        custom protocol file in the folder "ConfigXML" of the settings folder, through the
        temporary file "temp_CustomGenericProtocolConf.xml" beside it that replaces the file
        only when all was written. False (logged at level 1) at the first failure; the file is
        then as it was. Built-in protocols are not written. */
    bool XupdateCustomGenericProtocolXML();

    /** A protocol file piece by piece into a stream that stays the caller's: the header and
        the LIBRARY start tag; one protocol's DEFINITION element (built-in ones too; false
        without a line when the stream is null or the library has no such protocol); the
        LIBRARY end tag and the footer. Each answers false at its first failed write. */
    bool XexportGenericProtocolXMLHeader(juce::FileOutputStream* stream) const;
    bool XexportGenericProtocolXML(juce::FileOutputStream* stream, unsigned int protocolID) const;
    bool XexportGenericProtocolXMLFooter(juce::FileOutputStream* stream) const;

protected:
    /** The base add; a definition it took has its name registered. */
    bool xaddDefinition(XObjectDefinition* definition) override;
    /** The base remove; the name is released unless another definition still holds it. */
    void xremoveDefinition(XObjectDefinition* definition) override;
    bool xloadComponentDefinition(const juce::XmlElement* element) override;

private:
    /** The definition with that ID when it is a protocol definition; call with the lock held. */
    XGenericProtocolDefinition* xgetProtocol(unsigned int protocolID) const;
    static bool xwriteLibraryStart(juce::FileOutputStream* stream);
    static bool xwriteLibraryEnd(juce::FileOutputStream* stream);

    XUniqueName m_names;
    /** The definitions the last reload took out, kept for readers that still hold them. */
    std::vector<std::unique_ptr<XObjectDefinition>> m_former;
};
