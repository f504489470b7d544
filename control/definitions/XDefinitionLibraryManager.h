#pragma once
// The one object through which the system reaches the definitions: it owns one library per
// kind of definition, fills them at start-up from the libraries embedded in the program (and
// the custom protocol file of the data folder), answers look-ups by ID and by name across all
// of them in two fixed orders, and forwards the custom-protocol and Lua-driver operations to
// the two libraries that hold those.
//
// The control engine loads mode 2 once at start-up, reloads the custom protocols each time it
// starts its controller (XreInitializeGenericProtocolDefinition), re-installs the Lua drivers a
// schematic names from their cache files each time it runs one
// (XreloadDeviceAndDriverFromLocallyInstalledList), and empties every library at shutdown
// (XcleanupLibraries). Components find their definition by their object ID, proxy managers a
// device's definition by the model name it reports.
//
// The manager is a static object, C_Singleton, built during static initialisation before main
// and destroyed at exit; XgetInstance answers it. It is built at a start-up step of its own
// (foundation/XStartupOrder.h), after the Lua name registries its Lua library empties (defined
// in the manager's file) and before every ordinary static object of the program, whatever
// order the files are initialised in, and so it is destroyed after all of those: a static
// object may use it from its destructor, but leaves it alone while it is built.
//
// Threads: every library holds its own lock for each operation, and the two reloads that run
// while the program serves (the protocol library refilled in one step under its lock, Lua
// drivers reloaded in place under theirs) are whole steps for a reader on another thread. A
// reader that needs a consistent view of a protocol or a driver reads it through
// XreadGenericProtocolDefinition or XreadLuaDeviceDriverDefinition. Replaced and removed
// definitions stay alive until the libraries are emptied, so a pointer handed out stays valid;
// the protocol library's former protocols only until the reload after next, which is why the
// generic proxies rebuild from the new ones after each reload.
//
// While its libraries are loaded, the manager is the look-up that definitions use to find
// their model, processor and card definitions as they load (XDefinitionLookup).
#include "definitions/OrvaneDefintionLibraryType.h"
#include "definitions/XContainerDefinition.h"
#include "definitions/XDefinitionLookup.h"
#include "definitions/XDeviceModelDefinition.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XGenericProtocolDefinitionLibrary.h"
#include "definitions/XIOBoardDefinition.h"
#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "definitions/XModuleDefinitionLibraries.h"
#include "definitions/XPanelPartDefinitions.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "definitions/XSystemComponentDefinition.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

/** Which libraries XinitLibraries loads: 0 the full design console, 1 the smaller design
    tool, 2 the control engine; any other value loads nothing. */
enum OrvaneLibraryMode : int32_t
{
    OrvaneLibraryMode_Console = 0,
    OrvaneLibraryMode_Designer = 1,
    OrvaneLibraryMode_ControlEngine = 2
};

class XDefinitionLibraryManager : public XDefinitionLookup
{
public:
    /** The custom protocol file the control engine reads. */
    static constexpr const char* C_engineCustomProtocolFile = "/root/data/CustomGenericProtocolConf.xml";
    /** The official Lua driver list in the settings folder (spelled so). */
    static constexpr const char* C_officialDriverListFile = "LuaOfficalDriver.xml";

    /** The program's manager. */
    static XDefinitionLibraryManager C_Singleton;
    /** C_Singleton. */
    static XDefinitionLibraryManager* XgetInstance();

    /** Empty libraries, mode 0. Besides the program's own, tests build managers of their own;
        all share the process-wide Lua name registries, which each Lua library empties when it
        is built. */
    XDefinitionLibraryManager();
    ~XDefinitionLibraryManager() override;
    XDefinitionLibraryManager(const XDefinitionLibraryManager&) = delete;
    XDefinitionLibraryManager& operator=(const XDefinitionLibraryManager&) = delete;

    // ---- Start-up and reload -----------------------------------------------------------------

    /** Stores the mode and loads its embedded libraries in order, stopping at the first that
        fails (false); then the custom protocol file ("/root/data/CustomGenericProtocolConf.xml"
        in mode 2, "CustomGenericProtocolConf.xml" of the settings folder's "ConfigXML" in modes
        0 and 1; a missing file is a success) and answers its result. Any other mode loads
        nothing and answers true. Running it again meets every row as a duplicate: each is
        refused with its line and deleted, and the libraries stay as they were. */
    bool XinitLibraries(OrvaneLibraryMode mode);
    OrvaneLibraryMode XgetLibraryMode() const { return m_mode.load(); }
    /** Outside mode 0: empties the protocol library and loads the engine's custom protocol file
        into it, in one step for readers, and answers the load's result. In mode 0 (the console)
        it changes nothing, logs the refusal and answers false. */
    bool XreInitializeGenericProtocolDefinition();
    /** Empties every library (definitions deleted; pointers handed out become invalid). */
    void XcleanupLibraries();

    // ---- Look-ups across the libraries --------------------------------------------------------

    /** By ID, in the order DSP module, Dravik device, Pellanor device, system component,
        control element, third-party control, generic control, container, IO, link, editor,
        mini panel, device model, device processor, control-block, definition-driven DSP
        module, IO board, generic protocol; the Lua driver library is not asked. A miss logs a
        level-2 line and answers null. Answers are remembered until any library's content
        changes: every object built asks for its definition, and points and links, which have
        none, would otherwise ask all the libraries each time. */
    XObjectDefinition* XgetDefinition(unsigned int definitionID) const;
    /** By name (its 64-bit hash), in the same order but with the definition-driven DSP module
        library before the control-block one. A miss logs a level-2 line and answers null. */
    XObjectDefinition* XgetDefinition(const juce::String& name) override;
    /** The same search without the miss's line. */
    XObjectDefinition* XfindDefinition(const juce::String& name) override;
    /** The device model with that boot ID, or null (no line). */
    XDeviceModelDefinition* XgetDeviceModelDefinition(std::uint16_t bootID) override;
    /** The Pellanor device definition with that ID, or null (no line). */
    XPellanorDeviceDefinition* XgetPellanorDeviceDefinition(unsigned int definitionID) const;

    // ---- Per library type (OrvaneDefintionLibraryType 0 to 17; the default in brackets) --------

    int XgetNumberOfDefinition(OrvaneDefintionLibraryType type) const;                               // [0]
    juce::StringArray XgetDefinitionNameList(OrvaneDefintionLibraryType type) const;                 // [empty]
    juce::StringArray XgetDefinitionDescriptionList(OrvaneDefintionLibraryType type) const;          // [empty]
    juce::Array<int> XgetDefinitionIDList(OrvaneDefintionLibraryType type) const;                    // [empty]
    juce::String XgetDefinitionDescription(OrvaneDefintionLibraryType type, int definitionID) const; // [empty]
    unsigned int XgetDefinitionID(OrvaneDefintionLibraryType type, const juce::String& name) const;  // [0]
    bool XcheckDuplicateDefinitionName(OrvaneDefintionLibraryType type, const juce::String& name) const; // [true]
    /** Checks before it removes: a refused replacement leaves the library and the definition in
        place (the definition stays the caller's) and answers false. [false] */
    bool XreplaceDefinition(OrvaneDefintionLibraryType type, unsigned int definitionID, XObjectDefinition* definition);
    bool XremoveDefinition(OrvaneDefintionLibraryType type, unsigned int definitionID); // [false]
    /** The library of that type, or null for an index outside 0 to 17. */
    XObjectDefinitionLibrary* XgetLibrary(OrvaneDefintionLibraryType type) const;

    // ---- Custom generic protocols ---------------------------------------------------------------

    bool XupdateCustomGenericProtocolXML();
    bool XexportGenericProtocolXMLHeader(juce::FileOutputStream* stream) const;
    bool XexportGenericProtocolXML(juce::FileOutputStream* stream, unsigned int protocolID) const;
    bool XexportGenericProtocolXMLFooter(juce::FileOutputStream* stream) const;
    bool XisGenericProtocolNameUsed(const juce::String& name) const;
    juce::String XgenerateGenericProtocolName(const juce::String& name) const;
    /** Runs reader on the protocol with that ID so that no reload can change or delete it
        meanwhile; false when there is none. */
    bool XreadGenericProtocolDefinition(unsigned int protocolID,
                                        const std::function<void(const XGenericProtocolDefinition&)>& reader) const;

    // ---- Lua drivers ----------------------------------------------------------------------------

    /** The driver with that ID (also one marked deleted); a miss logs a level-2 line. */
    XLuaDeviceDriverDefinition* XgetLuaDeviceDriverDefinition(unsigned int definitionID) const;
    /** Runs reader on the driver under its library's lock; false when there is none. */
    bool XreadLuaDeviceDriverDefinition(unsigned int definitionID,
                                        const std::function<void(const XLuaDeviceDriverDefinition&)>& reader) const;
    unsigned int XsearchLuaDefinitionIDWithSignature(const juce::String& signature) const;
    bool XisLuaDriverNameUsed(const juce::String& name) const;
    bool XisLuaDriverDescriptionUsed(const juce::String& description) const;
    juce::String XgenerateLuaDriverName(const juce::String& name) const;
    juce::String XgenerateLuaDriverDescription(const juce::String& description) const;
    /** Every driver not marked deleted, ascending. */
    void XgetListOfAllLuaDriverID(juce::Array<int>& ids) const;
    /** Every driver whose cache file was valid at its last load, ascending. */
    void XgetListOfAllCachedLuaDriverID(juce::Array<int>& ids) const;
    /** Every official driver (ID at most 4499999) without a valid cache file, ascending. */
    void XgetListOfAllNonCachedOfficialLuaDriverID(juce::Array<int>& ids) const;
    /** For each ID but 0, in order: raises the highest custom driver ID to it, installs the
        driver from its cache file into the Lua driver library and, only when that succeeded,
        its device from the same file into the Dravik device library (the file is read once).
        Each ID that fails appends one line to errors and makes the result false. */
    bool XreloadDeviceAndDriverFromLocallyInstalledList(const juce::Array<unsigned int>& ids, juce::String& errors);
    /** Loads the official driver list "LuaOfficalDriver.xml" of the settings folder into both
        libraries (a missing file: a line, true; a file that does not parse: false); the
        DRIVER_FILE_VERSION of each list goes to the settings (XSystemSetting::
        XgetLuaDriverListVersion). */
    bool XreloadDeviceAndDriverFromConfigFile();
    /** Marks the driver and its device definition deleted (nothing leaves a library); true only
        when both were found. */
    bool XremoveLuaDeviceAndDriverID(unsigned int definitionID);
    bool XreInstallSpecificLuaDriverDefinition(unsigned int definitionID, juce::String& errors);
    bool XreInstallAllCachedLuaDriverDefinition(juce::String& errors);

    /** The libraries the other kinds' code reaches directly. */
    XLuaDeviceDriverDefinitionLibrary& XgetLuaDriverLibrary() { return m_luaDriverLibrary; }
    XGenericProtocolDefinitionLibrary& XgetGenericProtocolLibrary() { return m_genericProtocolLibrary; }
    XDravikDeviceDefinitionLibrary& XgetDravikDeviceLibrary() { return m_dravikDeviceLibrary; }

private:
    /** Makes this manager the definitions' look-up, unless another is plugged in. */
    void xplugLookup();
    void xunplugLookup();
    /** Whether the answer for the ID at that content generation is known, and then the
        answer, null for a miss (the cache is emptied first when the generation moved on). */
    bool xknownAnswer(unsigned int definitionID, std::uint64_t generation, XObjectDefinition*& answer) const;
    /** Remembers an answer found at that generation, unless the libraries changed meanwhile. */
    void xrememberAnswer(unsigned int definitionID, std::uint64_t generation, XObjectDefinition* answer) const;

    std::atomic<OrvaneLibraryMode> m_mode { OrvaneLibraryMode_Console };
    // Declared, and so built, in this order and destroyed in the reverse one.
    XIODefinitionLibrary m_ioLibrary;
    XLinkDefinitionLibrary m_linkLibrary;
    XDeviceModelDefinitionLibrary m_deviceModelLibrary;
    XDeviceProcessorDefinitionLibrary m_deviceProcessorLibrary;
    XIOBoardDefinitionLibrary m_ioBoardLibrary;
    XControlDefinitionLibrary m_controlLibrary;
    XContainerDefinitionLibrary m_containerLibrary;
    XEditorDefinitionLibrary m_editorLibrary;
    XMiniPanelDefinitionLibrary m_miniPanelLibrary;
    XAWDSPDefinitionLibrary m_awdspLibrary;
    XDSPDefinitionLibrary m_dspLibrary;
    XCTLDefinitionLibrary m_ctlLibrary;
    XSystemComponentDefinitionLibrary m_systemComponentLibrary;
    XPellanorDeviceDefinitionLibrary m_pellanorDeviceLibrary;
    XDravikDeviceDefinitionLibrary m_dravikDeviceLibrary;
    XControlDefinitionLibrary m_thirdPartyControlLibrary;
    XControlDefinitionLibrary m_genericControlLibrary;
    XGenericProtocolDefinitionLibrary m_genericProtocolLibrary;
    XLuaDeviceDriverDefinitionLibrary m_luaDriverLibrary;

    // Answers by ID at generation m_answerGeneration (XObjectDefinitionLibrary's count), null
    // for an ID no library held.
    mutable std::mutex m_answerLock;
    mutable std::uint64_t m_answerGeneration = 0;
    mutable std::unordered_map<unsigned int, XObjectDefinition*> m_answers;

};
