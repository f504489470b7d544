#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"

#include "definitions/XLuaDriverCacheFile.h"
#include "definitions/XToldRows.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <memory>
#include <mutex>
#include <vector>

namespace
{
juce::uint64 signatureKey(const juce::String& signature)
{
    return static_cast<juce::uint64>(signature.hashCode64());
}

void logInstall(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, "XLuaDeviceDriverDefinitionLibrary->XinstallLuaDriverXML: " + text);
}
} // namespace

XLuaDeviceDriverDefinitionLibrary::XLuaDeviceDriverDefinitionLibrary()
{
    m_signatures.reserve(101);
    XLuaDeviceDriverDefinition::C_nameChecker.Xcleanup();
    XLuaDeviceDriverDefinition::C_descriptionChecker.Xcleanup();
}

void XLuaDeviceDriverDefinitionLibrary::XcleanupLibraries()
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    XObjectDefinitionLibrary::XcleanupLibraries();
    XLuaDeviceDriverDefinition::C_nameChecker.Xcleanup();
    XLuaDeviceDriverDefinition::C_descriptionChecker.Xcleanup();
    m_book.clear();
}

// ---- What the drivers take ---------------------------------------------------------------------

juce::int64 XLuaDeviceDriverDefinitionLibrary::XreckonDefinitionCost(const juce::XmlElement& element)
{
    // The lists the row's attributes are split into take more than their text.
    juce::int64 cost = C_definitionCost + XCardBasedDeviceDefinition::XreckonListCost(element);
    // Without recursion: the element may nest as deep as the parser lets a document. A text
    // between elements counts as its text only (JUCE holds it as an attribute).
    std::vector<const juce::XmlElement*> pending { &element };
    while (! pending.empty())
    {
        const juce::XmlElement* at = pending.back();
        pending.pop_back();
        if (at != &element && ! at->isTextElement())
            cost += C_elementCost;
        for (int i = 0; i < at->getNumAttributes(); ++i)
            cost += C_attributeCost + static_cast<juce::int64>(at->getAttributeValue(i).getNumBytesAsUTF8());
        for (const auto* child = at->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            pending.push_back(child);
    }
    return cost;
}

bool XLuaDeviceDriverDefinitionLibrary::xcharge(unsigned int definitionID, const juce::XmlElement& element, juce::int64& held)
{
    bool firstRefusal = false;
    if (m_book.charge(definitionID, XreckonDefinitionCost(element), held, firstRefusal))
        return true;
    if (firstRefusal)
        XLogger::Xlog(XLOG_ERROR, "XLuaDeviceDriverDefinitionLibrary: Lua drivers would take more than "
                                      + juce::String(C_maxHeldCost / (1024 * 1024)) + " MiB. Skipping definition id="
                                      + juce::String(definitionID) + " and every later one without room");
    return false;
}

void XLuaDeviceDriverDefinitionLibrary::xrestoreCharge(unsigned int definitionID, juce::int64 held)
{
    m_book.restore(definitionID, held);
}

void XLuaDeviceDriverDefinitionLibrary::xreleaseCharge(unsigned int definitionID)
{
    m_book.release(definitionID);
}

juce::int64 XLuaDeviceDriverDefinitionLibrary::XgetHeldCost() const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    return m_book.total();
}

// ---- Installing ------------------------------------------------------------------------------

bool XLuaDeviceDriverDefinitionLibrary::XreInstallLuaDriverXML(const juce::String& path)
{
    return XreInstallLuaDriverXML(XLuaDriverCacheFile(path));
}

bool XLuaDeviceDriverDefinitionLibrary::XreInstallLuaDriverXML(const XLuaDriverCacheFile& file)
{
    const XCardBasedDeviceDefinition::XRowsFromOutside fromOutside;
    const juce::String& fileName = file.XgetFileName();
    if (! file.XexistsAsFile())
    {
        logInstall("Driver file not found. Skipping config file : " + fileName);
        return false;
    }
    if (file.XgetXMLType() != ORVANE_XML_TYPE_LUA_DRIVER)
    {
        logInstall("invalid XML Type detected in file:" + fileName);
        return false;
    }

    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // Each driver's status comes from its own cache file: elements of another ID read that
    // file, once for the whole install however often they name it.
    XLuaDriverStatusReader statuses(&file);
    bool result = true;
    // The file may hold any number of rows without ID: past the first few they are counted.
    XToldRows withoutID;
    // And any number of new rows of a name or description already held.
    const XDuplicateNames duplicateNames(*this);
    file.XforEachDefinition([&](const juce::XmlElement& element, unsigned int id) {
        if (id == 0)
        {
            if (withoutID.XtellNext())
                logInstall("Cannot obtain proper protocol ID for file : " + fileName);
            result = false;
        }
        else if (! xinstallDefinition(element, id, statuses))
        {
            result = false;
        }
        return true;
    });
    withoutID.XlogUntold("XLuaDeviceDriverDefinitionLibrary->XinstallLuaDriverXML: ",
                         "definitions without proper protocol ID in file : " + fileName);
    duplicateNames.XlogUntold("XLuaDeviceDriverDefinitionLibrary->XinstallLuaDriverXML: ",
                              "definitions of a name or description already held in file : " + fileName);
    return result;
}

bool XLuaDeviceDriverDefinitionLibrary::xinstallDefinition(const juce::XmlElement& element, unsigned int definitionID,
                                                           XLuaDriverStatusReader& statuses)
{
    XLuaDeviceDriverDefinition* const existing = XgetLuaDeviceDriverDefinition(definitionID);
    if (existing == nullptr)
        return xloadDriver(&element, statuses);

    // Reloaded in place: the Lua runtime and the proxies keep pointers to this object.
    juce::int64 held = -1;
    if (! xcharge(definitionID, element, held))
        return false;
    if (existing->XloadXMLWithStatus(&element, statuses) == 0)
    {
        xrestoreCharge(definitionID, held);
        return false;
    }
    if (XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(definitionID))
        XupdateDefinitionSignature(static_cast<int>(definitionID), existing->XgetDriverSignature());
    return true;
}

bool XLuaDeviceDriverDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    XLuaDriverStatusReader statuses;
    return xloadDriver(element, statuses);
}

bool XLuaDeviceDriverDefinitionLibrary::xloadDriver(const juce::XmlElement* element, XLuaDriverStatusReader& statuses)
{
    if (element == nullptr)
        return false;
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    const unsigned int chargedID = XLuaDriverCacheFile::XreadDefinitionID(*element);
    juce::int64 held = -1;
    // An element without ID fails its load below and is charged nothing.
    if (chargedID != 0 && ! xcharge(chargedID, *element, held))
        return false;
    auto definition = std::make_unique<XLuaDeviceDriverDefinition>();
    const unsigned int id = definition->XloadXMLWithStatus(element, statuses);
    if (id == 0)
    {
        xrestoreCharge(chargedID, held);
        XLogger::Xlog(XLOG_ERROR, "XLuaDeviceDriverDefinitionLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!");
        return false;
    }
    // A definition the base refuses (its ID is taken) is logged there and dropped here, and
    // the driver held under the ID keeps what it held.
    if (xaddDefinition(definition.get()))
        definition.release();
    else
        xrestoreCharge(chargedID, held);
    return true;
}

bool XLuaDeviceDriverDefinitionLibrary::XreloadComponentDefinition(const juce::XmlElement* element)
{
    XLuaDriverStatusReader statuses;
    return XreloadComponentDefinition(element, statuses);
}

bool XLuaDeviceDriverDefinitionLibrary::XreloadComponentDefinition(const juce::XmlElement* element,
                                                                   XLuaDriverStatusReader& statuses)
{
    if (element == nullptr)
        return false;
    const unsigned int id = XLuaDriverCacheFile::XreadDefinitionID(*element);
    if (id == 0)
        return false;

    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    juce::int64 held = -1;
    if (! xcharge(id, *element, held))
        return false;
    auto* existing = XgetLuaDeviceDriverDefinition(id);
    std::unique_ptr<XLuaDeviceDriverDefinition> created;
    XLuaDeviceDriverDefinition* definition = existing;
    if (definition == nullptr)
    {
        created = std::make_unique<XLuaDeviceDriverDefinition>();
        definition = created.get();
    }
    if (definition->XloadXMLWithStatus(element, statuses) == 0)
    {
        xrestoreCharge(id, held);
        XLogger::Xlog(XLOG_ERROR, "XLuaDeviceDriverDefinitionLibrary::XreloadComponentDefinition: Invalid definition detected!! Skipping definition!");
        return false;
    }
    // The load ended with the driver's status brought up to date. The base library keeps the
    // entry of a reused driver (and reports its ID as taken); its name, description and
    // signature are registered as they are after the reload.
    if (xaddDefinition(definition))
        created.release();
    else if (created != nullptr)
        xrestoreCharge(id, held);
    return true;
}

// ---- Registration ----------------------------------------------------------------------------

bool XLuaDeviceDriverDefinitionLibrary::xaddDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // The names are registered whatever the base answered: a driver reloaded under its own ID
    // is refused there as a duplicate and still holds its (perhaps new) name.
    // A row repeats a name when the library or a registry holds its name, or a registry its
    // description: its lines are told or counted as one.
    auto& names = XLuaDeviceDriverDefinition::C_nameChecker;
    auto& descriptions = XLuaDeviceDriverDefinition::C_descriptionChecker;
    const bool repeats = definition != nullptr
                         && ((XgetDefinition(definition->XgetDefinitionID()) == nullptr
                              && XcheckDuplicateDefinitionName(definition->XgetDefinitionName()))
                             || names.XisNameUsed(definition->XgetDefinitionName())
                             || descriptions.XisNameUsed(definition->XgetDefinitionDescription()));
    const bool tells = xtellsDuplicateName(repeats);
    const bool added = xaddDefinitionTelling(definition, tells);
    if (definition == nullptr)
        return false;
    // A name already registered stays as it is; registering it again only logs it.
    if (tells || ! names.XisNameUsed(definition->XgetDefinitionName()))
        names.XaddName(definition->XgetDefinitionName());
    if (tells || ! descriptions.XisNameUsed(definition->XgetDefinitionDescription()))
        descriptions.XaddName(definition->XgetDefinitionDescription());
    const auto* driver = dynamic_cast<const XLuaDeviceDriverDefinition*>(definition);
    const unsigned int id = definition->XgetDefinitionID();
    if (driver != nullptr && driver->XgetDriverSignature().isNotEmpty() && XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(id))
        XupdateDefinitionSignature(static_cast<int>(id), driver->XgetDriverSignature());
    return added;
}

void XLuaDeviceDriverDefinitionLibrary::xremoveDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    if (definition == nullptr)
    {
        XObjectDefinitionLibrary::xremoveDefinition(definition);
        return;
    }
    if (XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(definition->XgetDefinitionID()))
        xforgetSignatureOf(definition->XgetDefinitionID());
    // Only the driver held under its ID gives back what its ID was charged.
    if (XgetDefinition(definition->XgetDefinitionID()) == definition)
        xreleaseCharge(definition->XgetDefinitionID());
    XObjectDefinitionLibrary::xremoveDefinition(definition);

    // Two drivers may share a name or description (the second one reachable by ID only); the
    // text stays registered while one of them is left.
    const juce::String& name = definition->XgetDefinitionName();
    const juce::String& description = definition->XgetDefinitionDescription();
    bool nameHeld = false;
    bool descriptionHeld = false;
    for (int id : XgetDefinitionIDList())
        if (const auto* other = XgetDefinition(static_cast<unsigned int>(id)))
        {
            nameHeld = nameHeld || other->XgetDefinitionName().equalsIgnoreCase(name);
            descriptionHeld = descriptionHeld || other->XgetDefinitionDescription().equalsIgnoreCase(description);
        }
    if (! nameHeld)
        XLuaDeviceDriverDefinition::C_nameChecker.XreleaseName(name);
    if (! descriptionHeld)
        XLuaDeviceDriverDefinition::C_descriptionChecker.XreleaseName(description);
}

void XLuaDeviceDriverDefinitionLibrary::xforgetSignatureOf(unsigned int definitionID)
{
    const auto key = m_signatureOfID.find(definitionID);
    if (key == m_signatureOfID.end())
        return;
    const auto entry = m_signatures.find(key->second);
    if (entry != m_signatures.end() && entry->second == definitionID)
        m_signatures.erase(entry);
    m_signatureOfID.erase(key);
}

bool XLuaDeviceDriverDefinitionLibrary::XupdateDefinitionSignature(int definitionID, const juce::String& signature)
{
    if (definitionID <= 0 || ! XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(static_cast<unsigned int>(definitionID)))
        return false;
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    const auto id = static_cast<unsigned int>(definitionID);
    xforgetSignatureOf(id);
    // An empty signature names no driver: a search for it must not find an unsigned one.
    if (signature.isNotEmpty())
    {
        // The ID that held this signature before loses it.
        const juce::uint64 key = signatureKey(signature);
        if (const auto held = m_signatures.find(key); held != m_signatures.end())
            m_signatureOfID.erase(held->second);
        m_signatures[key] = id;
        m_signatureOfID[id] = key;
    }
    return true;
}

unsigned int XLuaDeviceDriverDefinitionLibrary::XsearchDefinitionIDWithSignature(const juce::String& signature) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    const auto entry = m_signatures.find(signatureKey(signature));
    if (entry == m_signatures.end() || ! XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(entry->second))
        return 0;
    const auto* driver = XgetLuaDeviceDriverDefinition(entry->second);
    return driver != nullptr && ! driver->XisMarkedDeleted() ? entry->second : 0;
}

// ---- Names and look-ups ----------------------------------------------------------------------

bool XLuaDeviceDriverDefinitionLibrary::XisLuaDriverNameUsed(const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    return XLuaDeviceDriverDefinition::C_nameChecker.XisNameUsed(name);
}

bool XLuaDeviceDriverDefinitionLibrary::XisLuaDriverDescriptionUsed(const juce::String& description) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    return XLuaDeviceDriverDefinition::C_descriptionChecker.XisNameUsed(description);
}

juce::String XLuaDeviceDriverDefinitionLibrary::XgenerateLuaDriverName(const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    return XLuaDeviceDriverDefinition::XgenerateFreeName(XLuaDeviceDriverDefinition::C_nameChecker, name);
}

juce::String XLuaDeviceDriverDefinitionLibrary::XgenerateLuaDriverDescription(const juce::String& description) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    return XLuaDeviceDriverDefinition::XgenerateFreeName(XLuaDeviceDriverDefinition::C_descriptionChecker, description);
}

XLuaDeviceDriverDefinition* XLuaDeviceDriverDefinitionLibrary::XgetLuaDeviceDriverDefinition(unsigned int definitionID) const
{
    return dynamic_cast<XLuaDeviceDriverDefinition*>(XgetDefinition(definitionID));
}

bool XLuaDeviceDriverDefinitionLibrary::XreadLuaDeviceDriverDefinition(
    unsigned int definitionID, const std::function<void(const XLuaDeviceDriverDefinition&)>& reader) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    const auto* driver = XgetLuaDeviceDriverDefinition(definitionID);
    if (driver == nullptr)
        return false;
    if (reader)
        reader(*driver);
    return true;
}

juce::Array<int> XLuaDeviceDriverDefinitionLibrary::XgetLuaDriverIDList(
    const std::function<bool(const XLuaDeviceDriverDefinition&)>& keep) const
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    juce::Array<int> ids;
    for (int id : XgetDefinitionIDList())
        if (const auto* driver = XgetLuaDeviceDriverDefinition(static_cast<unsigned int>(id)))
            if (! keep || keep(*driver))
                ids.add(id);
    return ids;
}

bool XLuaDeviceDriverDefinitionLibrary::XmarkLuaDriverDeleted(unsigned int definitionID)
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    auto* driver = XgetLuaDeviceDriverDefinition(definitionID);
    if (driver == nullptr)
        return false;
    driver->XsetMarkedDeleted(true);
    return true;
}
