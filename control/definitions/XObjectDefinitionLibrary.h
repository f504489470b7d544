#pragma once
// The library of one definition kind: its definitions by definition ID and by the 64-bit hash
// of their names (juce::String::hashCode64; two names with the same hash count as one name).
// A library owns every definition in it. A definition taken out (removed or replaced) is kept
// alive on the removed list until the next clean-up, so that a pointer handed out before stays
// valid; objects of the model keep plain pointers to their definitions.
//
// Libraries are filled from library files: root "ORVANE" with its header "ORVANE_HEADER"
// (XML type 4), any number of "LIBRARY" children and in each any number of "DEFINITION"
// elements, one per definition; every other child is ignored. Embedded resources are trusted
// and read without looking at the header; files from disk must say XML type 4.
//
// Each kind's library derives from this class and implements xloadComponentDefinition, in
// most kinds with xloadDefinitionOfKind. Every operation takes the library's lock, so readers
// on other threads see a library either before or after a change, never in the middle of one;
// the lock is recursive because a kind's overrides of xaddDefinition and xremoveDefinition run
// inside the base's operations and call back into them.
#include "definition/XObjectDefinition.h"
#include "definitions/XToldRows.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class XObjectDefinitionLibrary
{
public:
    XObjectDefinitionLibrary() = default;
    /** Deletes every definition still held, removed ones included. */
    virtual ~XObjectDefinitionLibrary();
    XObjectDefinitionLibrary(const XObjectDefinitionLibrary&) = delete;
    XObjectDefinitionLibrary& operator=(const XObjectDefinitionLibrary&) = delete;

    /** Deletes every definition, those in the maps and those on the removed list, and empties
        the library. Pointers handed out before are invalid afterwards. */
    virtual void XcleanupLibraries();

    /** Loads the library resource embedded in the program under that name. False (logged)
        when it cannot be parsed or a definition in it is refused; a document whose root is not
        "ORVANE" loads nothing and counts as success. The header is not examined. */
    bool XloadLibraryXML(const juce::String& resourceName);
    /** Loads a library file: a name beginning with "/" is a device path, any other name is
        looked for in the folder "ConfigXML" of the settings folder. A missing file is a
        success (logged); a header of another XML type than 4 is refused without a log line. */
    bool XloadLibraryConfigFile(const juce::String& fileName);

    /** Definitions reachable by name (one whose name repeated an earlier one is not counted). */
    int XgetNumberOfDefinition() const;
    /** Neither look-up logs a miss. */
    XObjectDefinition* XgetDefinition(unsigned int definitionID) const;
    XObjectDefinition* XgetDefinition(const juce::String& name) const;
    /** One entry per definition, in ascending order of their IDs. */
    juce::StringArray XgetDefinitionNameList() const;
    juce::StringArray XgetDefinitionDescriptionList() const;
    juce::Array<int> XgetDefinitionIDList() const;
    /** The description of the definition with that ID, else an empty text. */
    juce::String XgetDefinitionDescription(int definitionID) const;
    /** The ID of the definition with that name, else 0. */
    unsigned int XgetDefinitionID(const juce::String& name) const;
    /** True when a definition holds the name (by its hash). */
    bool XcheckDuplicateDefinitionName(const juce::String& name) const;

    /** Puts the definition in place of the one with that ID (if any). False, with nothing
        changed and the definition left to the caller, when it is null, when its name belongs
        to a definition of another ID, or when its own ID belongs to a definition other than
        the one it replaces. On true the library owns it; the replaced one goes to the removed
        list. */
    bool XreplaceDefinition(unsigned int definitionID, XObjectDefinition* definition);
    /** Moves the definition with that ID to the removed list; false when there is none. */
    bool XremoveDefinition(unsigned int definitionID);

    /** A count that every change of any library's content raises (a definition taken in or
        out, a library emptied), after the change and under that library's lock. An answer
        worked out from the libraries while the count had one value stays true as long as it
        keeps that value: what the definition manager's cache of misses relies on. */
    static std::uint64_t XgetContentGeneration() { return s_contentGeneration.load(std::memory_order_acquire); }

protected:
    /** Takes the definition into the maps and answers whether it took it: a null definition
        or one whose ID is taken is refused (logged) and stays the caller's. A definition whose
        name is taken is kept, reachable by ID only (logged). */
    virtual bool xaddDefinition(XObjectDefinition* definition);
    /** Takes the definition out of the maps onto the removed list. The name entry is dropped
        only when it is this definition's, so that the holder of the name stays reachable. */
    virtual void xremoveDefinition(XObjectDefinition* definition);
    /** Creates the definition of one DEFINITION element and adds it; false ends the load. */
    virtual bool xloadComponentDefinition(const juce::XmlElement* element) = 0;

    /** The loader every kind shares: creates a Definition, loads it from the element and adds
        it. A refused element logs libraryName + "->xloadComponentDefinition: Invalid
        definition detected!! Skipping definition!" and answers false; a definition whose ID
        the library already holds is deleted, and the load goes on. */
    template <class Definition>
    bool xloadDefinitionOfKind(const juce::XmlElement* element, const char* libraryName)
    {
        auto definition = std::make_unique<Definition>();
        return xtakeLoadedDefinition(std::move(definition), element, libraryName);
    }

    /** The add of xaddDefinition; tellsDuplicateName: whether a name already held is logged. */
    bool xaddDefinitionTelling(XObjectDefinition* definition, bool tellsDuplicateName);
    /** Whether a definition about to be added logs the lines of the names it repeats (repeats:
        whether it repeats one). Always, but while an install counts its rows of names already
        held (XDuplicateNames), the row is counted and only the first few are told. */
    bool xtellsDuplicateName(bool repeats);

    /** The install of one document from outside, under the library's lock: it may hold any
        number of new rows of names already held, each logged. While it lives, the first few of
        them log their lines, the others are only counted. */
    class XDuplicateNames
    {
    public:
        explicit XDuplicateNames(XObjectDefinitionLibrary& library);
        ~XDuplicateNames();
        XDuplicateNames(const XDuplicateNames&) = delete;
        XDuplicateNames& operator=(const XDuplicateNames&) = delete;

        /** One ERROR line "<prefix><count> more <what>", when rows went untold. */
        void XlogUntold(const juce::String& prefix, const juce::String& what) const;

    private:
        XObjectDefinitionLibrary& m_library;
        XToldRows* m_outer;
        XToldRows m_rows;
    };

    /** The recursive lock of the library, for kinds that keep state of their own. */
    std::recursive_mutex& xgetLock() const { return m_lock; }

    /** Takes every definition out of the library, removed ones included, and hands them to the
        caller, which owns them from then on: for kinds that refill the library while the
        program runs and keep the former definitions alive a while for readers that still hold
        them. The library is empty afterwards. */
    std::vector<std::unique_ptr<XObjectDefinition>> xreleaseAll();

private:
    bool xtakeLoadedDefinition(std::unique_ptr<XObjectDefinition> definition, const juce::XmlElement* element,
                               const char* libraryName);
    /** Steps of both loaders once the document is parsed. */
    bool xloadDocument(const juce::XmlElement& root);
    void xdeleteAll();
    std::vector<XObjectDefinition*> xsortedByID() const;

    static void xcontentChanged() { s_contentGeneration.fetch_add(1, std::memory_order_acq_rel); }

    static std::atomic<std::uint64_t> s_contentGeneration;
    mutable std::recursive_mutex m_lock;
    /** The rows of names already held of the install alive, null outside one. */
    XToldRows* m_duplicateNames = nullptr;
    std::unordered_map<unsigned int, XObjectDefinition*> m_byID;
    std::unordered_map<juce::uint64, XObjectDefinition*> m_byName;
    std::vector<XObjectDefinition*> m_removed;
};
