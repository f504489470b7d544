#pragma once
// The library of every Lua driver definition. Drivers reach the device as cache files, one per
// driver ("/root/data/LuaDriverCache/Lua_<ID>.xml", XML type 15, LIBRARY > DRIVER_DEF >
// DEFINITION), and are installed from them each time the engine runs a schematic. A driver
// installed before is reloaded in place: a definition, once in the library, stays the same
// object for the library's life, so that the pointers the Lua runtime holds stay valid.
//
// The library keeps the process-wide registries of driver names and descriptions
// (XLuaDeviceDriverDefinition::C_nameChecker and C_descriptionChecker) in step with its
// definitions, and an index from content signatures to custom driver IDs, through which a
// project device that remembers a custom driver's signature finds the installed driver.
//
// The files and the official list are put on the device from outside, and a driver stays for
// the library's life: what the drivers loaded from them take is reckoned from their elements
// (C_definitionCost each, C_elementCost per element below it, the texts of the attributes, the
// entries its list attributes split into), and a new driver or a reload beyond C_maxHeldCost is
// refused with a line, the library as it was.
//
// Threads: every operation holds the library's lock, a reload in place included; the file is
// read and parsed before the lock is taken. A reader on another thread that needs more than a
// pointer reads a driver through XreadLuaDeviceDriverDefinition, under the same lock, and so
// never sees a driver half reloaded.
#include "definitions/XHeldCostBook.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"

#include <functional>
#include <unordered_map>

class XLuaDriverCacheFile;
class XLuaDriverStatusReader;

class XLuaDeviceDriverDefinitionLibrary : public XObjectDefinitionLibrary
{
public:
    /** An empty library; the name registries are emptied. */
    XLuaDeviceDriverDefinitionLibrary();
    ~XLuaDeviceDriverDefinitionLibrary() override = default;

    /** The base clean-up, then both name registries are emptied. The signature index keeps its
        entries; the search ignores one whose driver is gone. */
    void XcleanupLibraries() override;

    /** Installs every DEFINITION of the cache file at the device path: a new ID is added, an ID
        the library holds is reloaded in place (its signature re-indexed; names and name index
        as they were). False, logged, for a missing file, a header type other than 15 (also a
        file that does not parse or has another root), a DEFINITION without ID or one that
        does not load; the others are still installed. Any ID is taken: this library holds
        only Lua drivers and no look-up across the libraries asks it (the device library, which
        installs from the same file, keeps its built-in rows itself). */
    bool XreInstallLuaDriverXML(const juce::String& path);
    bool XreInstallLuaDriverXML(const XLuaDriverCacheFile& file);
    /** Loads or reloads one DEFINITION element of the official driver list. False for an
        element without ID (no line) or one that does not load (logged; a definition created
        for it is deleted, a reused one stays). */
    bool XreloadComponentDefinition(const juce::XmlElement* element);
    /** The same with the statuses of a reader that the caller keeps for a whole list, so that
        the list reads each driver's cache file once. */
    bool XreloadComponentDefinition(const juce::XmlElement* element, XLuaDriverStatusReader& statuses);

    /** The most that the drivers loaded from elements may take, as reckoned from them: a
        tiny DEFINITION makes a driver of about 2 KB, so that a file or list within the size of
        a document could otherwise make millions, and the files of each run add more. The
        reckoning errs on the high side (a bare row, about 2 KB, is reckoned at more than 4 KB). */
    static constexpr juce::int64 C_maxHeldCost = 128LL * 1024 * 1024;
    static constexpr juce::int64 C_definitionCost = 4096;
    static constexpr juce::int64 C_elementCost = 1024;
    static constexpr juce::int64 C_attributeCost = 32;
    /** What the reckoning holds for the drivers loaded from elements. */
    juce::int64 XgetHeldCost() const;
    /** What holding a definition loaded from the element takes, as reckoned (the Dravik device
        library reckons the device rows of the official list the same way). */
    static juce::int64 XreckonDefinitionCost(const juce::XmlElement& element);

    /** The custom driver carrying the signature; 0 when none does, when it is marked deleted
        or gone, or for an official ID. */
    unsigned int XsearchDefinitionIDWithSignature(const juce::String& signature) const;
    /** Indexes the signature for the custom driver ID, replacing the ID's earlier entry and any
        entry of another ID under the same signature; an empty signature only removes the ID's
        entry. False for an official ID. */
    bool XupdateDefinitionSignature(int definitionID, const juce::String& signature);

    bool XisLuaDriverNameUsed(const juce::String& name) const;
    bool XisLuaDriverDescriptionUsed(const juce::String& description) const;
    /** The first text from the given one that is not registered; nothing is registered. */
    juce::String XgenerateLuaDriverName(const juce::String& name) const;
    juce::String XgenerateLuaDriverDescription(const juce::String& description) const;

    /** The driver with that ID, or null (no line). */
    XLuaDeviceDriverDefinition* XgetLuaDeviceDriverDefinition(unsigned int definitionID) const;
    /** Runs reader on the driver with that ID under the library's lock, so that no reload
        changes it meanwhile; false, without calling reader, when there is none. */
    bool XreadLuaDeviceDriverDefinition(unsigned int definitionID,
                                        const std::function<void(const XLuaDeviceDriverDefinition&)>& reader) const;
    /** The IDs of the drivers for which keep answers true, ascending; keep runs under the lock. */
    juce::Array<int> XgetLuaDriverIDList(const std::function<bool(const XLuaDeviceDriverDefinition&)>& keep) const;
    /** Marks the driver deleted under the lock; false when there is none. */
    bool XmarkLuaDriverDeleted(unsigned int definitionID);

protected:
    /** The base add (a taken ID is refused there), then the name and description are
        registered and, for a custom signed driver, its signature indexed, whether the base
        took the definition or refused it (a driver reloaded in place). Answers the base. */
    bool xaddDefinition(XObjectDefinition* definition) override;
    /** Drops the ID's signature entries, releases name and description (unless another driver
        still holds them) and removes the driver as the base does. */
    void xremoveDefinition(XObjectDefinition* definition) override;
    bool xloadComponentDefinition(const juce::XmlElement* element) override;

private:
    /** Loads the element into the driver held under its ID, or into a new one it adds. */
    bool xinstallDefinition(const juce::XmlElement& element, unsigned int definitionID, XLuaDriverStatusReader& statuses);
    /** Creates a driver, loads it (its status from the reader) and adds it; false, logged,
        when the element does not load or the library may not take it. */
    bool xloadDriver(const juce::XmlElement* element, XLuaDriverStatusReader& statuses);
    void xforgetSignatureOf(unsigned int definitionID);

    /** Charges the element's reckoning to the ID in place of what the ID held; false, with
        one line until the library has room again, beyond C_maxHeldCost. held gets what the ID
        held before (-1 for nothing), for xrestoreCharge. */
    bool xcharge(unsigned int definitionID, const juce::XmlElement& element, juce::int64& held);
    /** Puts back what the ID held before a charge whose load failed. */
    void xrestoreCharge(unsigned int definitionID, juce::int64 held);
    void xreleaseCharge(unsigned int definitionID);

    std::unordered_map<juce::uint64, unsigned int> m_signatures;
    /** The other way round, so that a driver's entry is found without a walk of the index. */
    std::unordered_map<unsigned int, juce::uint64> m_signatureOfID;
    XHeldCostBook m_book{C_maxHeldCost};
};
