/*
 * Keeps the definitions of one kind in two maps, of which the ID map carries the ownership and the
 * name map is a second index over the same objects; the removed list owns what was taken out. Both
 * loaders end in xloadDocument, which hands each element to the kind's xloadComponentDefinition;
 * from the shared loader it comes back to xtakeLoadedDefinition and then to the virtual
 * xaddDefinition. Replacing is a removal followed by an add, so a kind's overrides see those steps
 * too. Changes to the maps happen under the recursive lock and end by raising the content
 * generation.
 */
#include "definitions/XObjectDefinitionLibrary.h"

#include "foundation/BinaryData.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>

namespace
{
// Names are not compared after the hash is found. The cast keeps the hash's bits, so a negative
// hash stays a distinct key: -1 becomes 18446744073709551615.
juce::uint64 nameKey(const juce::String& name)
{
    return static_cast<juce::uint64>(name.hashCode64());
}
} // namespace

std::atomic<std::uint64_t> XObjectDefinitionLibrary::s_contentGeneration { 0 };

// Calls the non-virtual xdeleteAll: the derived part is already gone here, so a virtual clean-up
// could reach only this class's version.
XObjectDefinitionLibrary::~XObjectDefinitionLibrary()
{
    xdeleteAll();
}

void XObjectDefinitionLibrary::XcleanupLibraries()
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    xdeleteAll();
}

// Deletes through the ID map and the removed list only. The name map points at objects of the ID
// map, so deleting through it as well would free them twice.
void XObjectDefinitionLibrary::xdeleteAll()
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto& entry : m_byID)
        delete entry.second;
    m_byID.clear();
    m_byName.clear();
    for (auto* definition : m_removed)
        delete definition;
    m_removed.clear();
    xcontentChanged();
}

std::vector<std::unique_ptr<XObjectDefinition>> XObjectDefinitionLibrary::xreleaseAll()
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<std::unique_ptr<XObjectDefinition>> released;
    // The room is taken up front, 5 places for 3 held and 2 removed definitions. An allocation
    // failing inside the loops would destroy the pointers already wrapped while the maps still
    // held them.
    released.reserve(m_byID.size() + m_removed.size());
    for (auto& entry : m_byID)
        released.emplace_back(entry.second);
    for (auto* definition : m_removed)
        released.emplace_back(definition);
    m_byID.clear();
    m_byName.clear();
    m_removed.clear();
    xcontentChanged();
    return released;
}

// ---- Loading ---------------------------------------------------------------------------------

bool XObjectDefinitionLibrary::XloadLibraryXML(const juce::String& resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceName.toRawUTF8(), size);
    // An unknown resource name gives null data and so an empty text, which does not parse: the
    // load then ends with the error line and false.
    const juce::String text = data != nullptr ? juce::String::fromUTF8(data) : juce::String();

    juce::XmlDocument document(text);
    const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    if (root == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XObjectDeifnitionLibrary->XloadLibraryXML: Cannot Parse XML from resource:" + resourceName
                                      + " *** Error : " + document.getLastParseError());
        return false;
    }
    if (! root->hasTagName("ORVANE"))
    {
        XLogger::Xlog(XLOG_WARNING, "XObjectDeifnitionLibrary->XloadLibraryXML: Empty library, no definition found" + resourceName);
        return true;
    }
    return xloadDocument(*root);
}

bool XObjectDefinitionLibrary::XloadLibraryConfigFile(const juce::String& fileName)
{
    const juce::String path = fileName.startsWithChar('/')
                                  ? XgetDevicePath(fileName)
                                  : XSystemSettingBase::XgetCurrent().XgetSettingsFilePath("ConfigXML/" + fileName);
    juce::File file(path);
    if (! file.existsAsFile())
    {
        XLogger::Xlog(XLOG_WARNING,
                      "XObjectDefinitionLibrary->XloadLibraryConfigFile: Config file not found. Skipping config file : " + fileName);
        return true;
    }

    // Parsed once: the header's type is read from the same document the definitions come from.
    // The engine's file is the custom protocol file of the data folder, which a controller
    // deployment or the file commands write: it is read only up to the size of a document.
    juce::String error;
    const std::unique_ptr<juce::XmlElement> root
        = XXMLUtility::XparsePeerDocument(file, "XObjectDefinitionLibrary->XloadLibraryConfigFile", error);
    juce::String consoleApp;
    juce::String appVersion;
    OrvaneOemID oem {};
    // The root is null when the file did not parse. The type read is then 0, so the load ends
    // before the root is dereferenced.
    if (XXMLUtility::XretrieverOrvaneXMLType(root.get(), consoleApp, appVersion, oem) != ORVANE_XML_TYPE_SYSTEM)
        return false;
    // A type was read, so the document parsed and its root is ORVANE.
    return xloadDocument(*root);
}

// The lock is held over the whole document, so another thread's look-up waits until the load has
// ended. A refused element stops the load without undoing it: when the third of five is refused,
// the first two stay and the last two are not read.
bool XObjectDefinitionLibrary::xloadDocument(const juce::XmlElement& root)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto* library : root.getChildWithTagNameIterator("LIBRARY"))
        for (const auto* element : library->getChildWithTagNameIterator("DEFINITION"))
            if (! xloadComponentDefinition(element))
                return false;
    return true;
}

// The unique pointer owns the definition until the library has accepted it, so each refusal frees
// it on return. Loading comes before adding because the add takes its keys from the definition's
// ID and name.
bool XObjectDefinitionLibrary::xtakeLoadedDefinition(std::unique_ptr<XObjectDefinition> definition,
                                                     const juce::XmlElement* element, const char* libraryName)
{
    if (definition->XloadXML(element) == 0)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(libraryName) + "->xloadComponentDefinition: Invalid definition detected!! Skipping definition!");
        return false;
    }
    // A definition the library refuses (its ID is taken) is logged there and dropped here; the
    // load goes on with the next element.
    if (xaddDefinition(definition.get()))
        definition.release();
    return true;
}

// ---- Look-ups --------------------------------------------------------------------------------

int XObjectDefinitionLibrary::XgetNumberOfDefinition() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Two definitions sharing a name count as 1 here, while the lists below have an entry for
    // both.
    return static_cast<int>(m_byName.size());
}

// The lock is released before the caller uses the pointer. It stays valid after a removal because
// the removed list keeps the object, but not after a clean-up.
XObjectDefinition* XObjectDefinitionLibrary::XgetDefinition(unsigned int definitionID) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_byID.find(definitionID);
    return found != m_byID.end() ? found->second : nullptr;
}

XObjectDefinition* XObjectDefinitionLibrary::XgetDefinition(const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_byName.find(nameKey(name));
    return found != m_byName.end() ? found->second : nullptr;
}

// Takes no lock itself: the caller must hold it for as long as it uses the pointers. The map has
// no order of its own, so sorting is what makes the name, description and ID lists match index by
// index while the library is unchanged.
std::vector<XObjectDefinition*> XObjectDefinitionLibrary::xsortedByID() const
{
    std::vector<XObjectDefinition*> definitions;
    definitions.reserve(m_byID.size());
    for (const auto& entry : m_byID)
        definitions.push_back(entry.second);
    std::sort(definitions.begin(), definitions.end(),
              [](const XObjectDefinition* a, const XObjectDefinition* b) { return a->XgetDefinitionID() < b->XgetDefinitionID(); });
    return definitions;
}

juce::StringArray XObjectDefinitionLibrary::XgetDefinitionNameList() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    juce::StringArray names;
    for (const auto* definition : xsortedByID())
        names.add(definition->XgetDefinitionName());
    return names;
}

juce::StringArray XObjectDefinitionLibrary::XgetDefinitionDescriptionList() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    juce::StringArray descriptions;
    for (const auto* definition : xsortedByID())
        descriptions.add(definition->XgetDefinitionDescription());
    return descriptions;
}

juce::Array<int> XObjectDefinitionLibrary::XgetDefinitionIDList() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    juce::Array<int> ids;
    // An ID above 2147483647 comes out negative in this list.
    for (const auto* definition : xsortedByID())
        ids.add(static_cast<int>(definition->XgetDefinitionID()));
    return ids;
}

juce::String XObjectDefinitionLibrary::XgetDefinitionDescription(int definitionID) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The cast reverses the one in XgetDefinitionIDList, so an ID that came out negative there
    // still finds its definition.
    const auto* definition = XgetDefinition(static_cast<unsigned int>(definitionID));
    return definition != nullptr ? definition->XgetDefinitionDescription() : juce::String();
}

unsigned int XObjectDefinitionLibrary::XgetDefinitionID(const juce::String& name) const
{
    // Held from the look-up until the ID is read, so that a clean-up on another thread cannot
    // delete the definition in between. The result 0 also stands for a missing name.
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto* definition = XgetDefinition(name);
    return definition != nullptr ? definition->XgetDefinitionID() : 0;
}

// Asks for the name a definition had when it was added, since a later renaming does not move its
// map entry. Removed definitions no longer count.
bool XObjectDefinitionLibrary::XcheckDuplicateDefinitionName(const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_byName.count(nameKey(name)) != 0;
}

// ---- Changes ---------------------------------------------------------------------------------

bool XObjectDefinitionLibrary::XreplaceDefinition(unsigned int definitionID, XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (definition == nullptr)
        return false;

    XObjectDefinition* const current = XgetDefinition(definitionID);
    // Going on with the same object would put it on the removed list and back into the maps, and a
    // clean-up would then delete it twice.
    if (definition == current)
        return true;

    // Every check comes before the old definition is taken out, so that a refused replacement
    // leaves the library as it was and the new definition with its caller.
    const XObjectDefinition* const nameHolder = XgetDefinition(definition->XgetDefinitionName());
    // Replacing 7 by another definition of the same name passes, as 7 itself holds the name; a
    // name held by 9 is refused.
    if (nameHolder != nullptr && nameHolder->XgetDefinitionID() != definitionID)
        return false;
    // The new definition may bring another ID: 7 can be replaced by a definition with ID 12 if 12
    // is free, and 7 is then no longer found.
    const XObjectDefinition* const idHolder = XgetDefinition(definition->XgetDefinitionID());
    if (idHolder != nullptr && idHolder != current)
        return false;
    // An object on the removed list already belongs to the library; taking it in again would give
    // it two owners.
    if (std::find(m_removed.begin(), m_removed.end(), definition) != m_removed.end())
        return false;

    // The removal has to come first, because the add refuses an ID that is still in the map.
    if (current != nullptr)
        xremoveDefinition(current);
    return xaddDefinition(definition);
}

bool XObjectDefinitionLibrary::XremoveDefinition(unsigned int definitionID)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    XObjectDefinition* const definition = XgetDefinition(definitionID);
    if (definition == nullptr)
        return false;
    xremoveDefinition(definition);
    return true;
}

// Remembers the counter that was active before, so that scopes can nest: the inner one counts its
// own rows and its destructor gives the outer one back. No lock is taken here, so the caller must
// hold the library's lock for the object's whole life.
XObjectDefinitionLibrary::XDuplicateNames::XDuplicateNames(XObjectDefinitionLibrary& library)
    : m_library(library), m_outer(library.m_duplicateNames)
{
    m_library.m_duplicateNames = &m_rows;
}

XObjectDefinitionLibrary::XDuplicateNames::~XDuplicateNames()
{
    m_library.m_duplicateNames = m_outer;
}

void XObjectDefinitionLibrary::XDuplicateNames::XlogUntold(const juce::String& prefix, const juce::String& what) const
{
    m_rows.XlogUntold(prefix, what);
}

bool XObjectDefinitionLibrary::xtellsDuplicateName(bool repeats)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    // XtellNext comes last, so a definition that repeats no name does not use up one of the told
    // rows.
    return ! repeats || m_duplicateNames == nullptr || m_duplicateNames->XtellNext();
}

bool XObjectDefinitionLibrary::xaddDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A definition whose ID is taken is refused before its name matters, so it must not be counted
    // as a repeated name.
    const bool repeats = definition != nullptr && m_byID.count(definition->XgetDefinitionID()) == 0
                         && m_byName.count(nameKey(definition->XgetDefinitionName())) != 0;
    return xaddDefinitionTelling(definition, xtellsDuplicateName(repeats));
}

bool XObjectDefinitionLibrary::xaddDefinitionTelling(XObjectDefinition* definition, bool tellsDuplicateName)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (definition == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XObjectDefinitionLibrary::xaddDefinition: Null definition to add, skipping");
        return false;
    }
    if (m_byID.count(definition->XgetDefinitionID()) != 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition id="
                                      + juce::String(definition->XgetDefinitionID()));
        return false;
    }
    m_byID.emplace(definition->XgetDefinitionID(), definition);
    // The emplace stands first so that it runs whether or not the line is told. It leaves an
    // existing entry alone: after ID 3 "Mixer", adding ID 8 "Mixer" keeps the name with 3, and 8
    // is found by its ID.
    if (! m_byName.emplace(nameKey(definition->XgetDefinitionName()), definition).second && tellsDuplicateName)
        XLogger::Xlog(XLOG_ERROR, "XObjectDefinitionLibrary::xaddDefinition: try to add in duplicate definition name="
                                      + definition->XgetDefinitionName());
    xcontentChanged();
    return true;
}

void XObjectDefinitionLibrary::xremoveDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (definition == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XObjectDefinitionLibrary::xremoveDefinition: Null definition to remove, skipping");
        return;
    }
    // Found by pointer, not only by key: a definition renamed or renumbered after it was added
    // still leaves both maps, and the name entry of another definition stays.
    auto byID = m_byID.find(definition->XgetDefinitionID());
    // The look-up by key is the quick path; the scan over the map runs only when the key misses or
    // leads to another object.
    if (byID == m_byID.end() || byID->second != definition)
        byID = std::find_if(m_byID.begin(), m_byID.end(), [definition](const auto& entry) { return entry.second == definition; });
    // A definition the library does not hold ends here, so a second removal cannot put the same
    // object on the removed list twice.
    if (byID == m_byID.end())
        return;
    m_byID.erase(byID);
    auto byName = m_byName.find(nameKey(definition->XgetDefinitionName()));
    if (byName == m_byName.end() || byName->second != definition)
        byName = std::find_if(m_byName.begin(), m_byName.end(), [definition](const auto& entry) { return entry.second == definition; });
    if (byName != m_byName.end())
        m_byName.erase(byName);
    // Ownership passes from the ID map to the removed list here; without this step nothing would
    // delete the object later.
    m_removed.push_back(definition);
    xcontentChanged();
}
