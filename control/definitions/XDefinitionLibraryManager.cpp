/*
 * Fills the member libraries from XML resources embedded in the program, in a sequence chosen by
 * mode, and answers look-ups by asking those libraries in a fixed order. The sequences and search
 * orders are tables of types, which XgetLibrary turns into member libraries. Look-ups by ID go
 * through a mutex-guarded cache tagged with the libraries' content generation, while look-ups by
 * name search afresh. XinitLibraries has to run before the definitions are of use: it plugs the
 * manager in as the look-up that rows need while they load, and XcleanupLibraries unplugs it
 * before emptying. Installing a Lua driver touches two libraries, the driver's and the Dravik
 * device's.
 */
#include "definitions/XDefinitionLibraryManager.h"

#include "definitions/XLuaDriverCacheFile.h"
#include "foundation/XLogger.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"

#include <mutex>

namespace
{
using Type = OrvaneDefintionLibraryType;

// The load sequences of the three modes. A library the program does not embed fails its load,
// which ends the sequence: the engine embeds exactly the five resources of mode 2, and the
// built-in protocol resource is read only by the console's mode 0.
constexpr struct
{
    const char* resourceName;
    // Two rows may name the same library, as both DravikDevice rows do: the second resource adds
    // its rows to those of the first.
    Type library;
} C_consoleSequence[] = {
    { "OrvaneIOConf_xml", OrvaneDefintionLibraryType_IO },
    { "OrvaneLinkConf_xml", OrvaneDefintionLibraryType_Link },
    { "OrvaneDeviceModelComponentConf_xml", OrvaneDefintionLibraryType_DeviceModel },
    { "OrvaneDeviceProcessorConf_xml", OrvaneDefintionLibraryType_DeviceProcessor },
    { "OrvaneIOBoardConf_xml", OrvaneDefintionLibraryType_IOBoard },
    { "OrvaneControlComponentConf_xml", OrvaneDefintionLibraryType_ControlElement },
    { "OrvaneContainerConf_xml", OrvaneDefintionLibraryType_Container },
    { "OrvaneEditorConf_xml", OrvaneDefintionLibraryType_Editor },
    { "OrvaneMiniPanelConf_xml", OrvaneDefintionLibraryType_MiniPanel },
    { "OrvaneAWDSPComponentConf_xml", OrvaneDefintionLibraryType_DefinitionDrivenDSPModule },
    { "OrvaneDSPComponentConf_xml", OrvaneDefintionLibraryType_DSPModule },
    { "OrvaneCTLComponentConf_xml", OrvaneDefintionLibraryType_ControlBlock },
    { "OrvaneSystemComponentConf_xml", OrvaneDefintionLibraryType_SystemComponent },
    { "OrvanePellanorDeviceComponentConf_xml", OrvaneDefintionLibraryType_PellanorDevice },
    { "OrvaneDravikDeviceComponentConf_xml", OrvaneDefintionLibraryType_DravikDevice },
    { "Orvane3rdPartyDeviceConf_xml", OrvaneDefintionLibraryType_DravikDevice },
    { "Orvane3rdPartyControlComponentConf_xml", OrvaneDefintionLibraryType_ThirdPartyControl },
    { "OrvaneGenericControlComponentConf_xml", OrvaneDefintionLibraryType_GenericControl },
    { "OrvaneGenericProtocolConf_xml", OrvaneDefintionLibraryType_GenericProtocol },
}, C_designerSequence[] = {
    { "OrvaneDeviceModelComponentConf_xml", OrvaneDefintionLibraryType_DeviceModel },
    { "OrvaneControlComponentConf_xml", OrvaneDefintionLibraryType_ControlElement },
    { "OrvaneContainerConf_xml", OrvaneDefintionLibraryType_Container },
    { "OrvaneDSPComponentConf_xml", OrvaneDefintionLibraryType_DSPModule },
    { "OrvaneCTLComponentConf_xml", OrvaneDefintionLibraryType_ControlBlock },
    { "OrvaneSystemComponentConf_xml", OrvaneDefintionLibraryType_SystemComponent },
    { "OrvaneDravikDeviceComponentConf_xml", OrvaneDefintionLibraryType_DravikDevice },
    { "Orvane3rdPartyDeviceConf_xml", OrvaneDefintionLibraryType_DravikDevice },
    { "Orvane3rdPartyControlComponentConf_xml", OrvaneDefintionLibraryType_ThirdPartyControl },
    { "OrvaneGenericControlComponentConf_xml", OrvaneDefintionLibraryType_GenericControl },
}, C_engineSequence[] = {
    // The device model library first: device rows look their model up while they load.
    { "OrvaneDeviceModelComponentConf_xml", OrvaneDefintionLibraryType_DeviceModel },
    { "OrvaneContainerConf_xml", OrvaneDefintionLibraryType_Container },
    { "OrvaneCTLComponentConf_xml", OrvaneDefintionLibraryType_ControlBlock },
    { "OrvaneDravikDeviceComponentConf_xml", OrvaneDefintionLibraryType_DravikDevice },
    { "Orvane3rdPartyDeviceConf_xml", OrvaneDefintionLibraryType_DravikDevice },
};

// The two fixed search orders across the libraries; they differ only in where the two module
// libraries stand.
constexpr Type C_orderByID[] = {
    OrvaneDefintionLibraryType_DSPModule,       OrvaneDefintionLibraryType_DravikDevice,
    OrvaneDefintionLibraryType_PellanorDevice,  OrvaneDefintionLibraryType_SystemComponent,
    OrvaneDefintionLibraryType_ControlElement,  OrvaneDefintionLibraryType_ThirdPartyControl,
    OrvaneDefintionLibraryType_GenericControl,  OrvaneDefintionLibraryType_Container,
    OrvaneDefintionLibraryType_IO,              OrvaneDefintionLibraryType_Link,
    OrvaneDefintionLibraryType_Editor,          OrvaneDefintionLibraryType_MiniPanel,
    OrvaneDefintionLibraryType_DeviceModel,     OrvaneDefintionLibraryType_DeviceProcessor,
    OrvaneDefintionLibraryType_ControlBlock,    OrvaneDefintionLibraryType_DefinitionDrivenDSPModule,
    OrvaneDefintionLibraryType_IOBoard,         OrvaneDefintionLibraryType_GenericProtocol,
};
// The first library that knows the name wins, so the order decides between equal names. A name
// held by both the definition-driven DSP module and control-block libraries is answered from the
// former here, while an ID held by both is answered from the latter. A type listed in either table
// needs a case in XgetLibrary, because the search loops use its result without a null test.
constexpr Type C_orderByName[] = {
    OrvaneDefintionLibraryType_DSPModule,       OrvaneDefintionLibraryType_DravikDevice,
    OrvaneDefintionLibraryType_PellanorDevice,  OrvaneDefintionLibraryType_SystemComponent,
    OrvaneDefintionLibraryType_ControlElement,  OrvaneDefintionLibraryType_ThirdPartyControl,
    OrvaneDefintionLibraryType_GenericControl,  OrvaneDefintionLibraryType_Container,
    OrvaneDefintionLibraryType_IO,              OrvaneDefintionLibraryType_Link,
    OrvaneDefintionLibraryType_Editor,          OrvaneDefintionLibraryType_MiniPanel,
    OrvaneDefintionLibraryType_DeviceModel,     OrvaneDefintionLibraryType_DeviceProcessor,
    OrvaneDefintionLibraryType_DefinitionDrivenDSPModule, OrvaneDefintionLibraryType_ControlBlock,
    OrvaneDefintionLibraryType_IOBoard,         OrvaneDefintionLibraryType_GenericProtocol,
};
} // namespace

// The Lua drivers' name registries, which the manager's Lua library empties while it is built:
// in this file, so that building the manager reads no static object of another file.
XUniqueName XLuaDeviceDriverDefinition::C_nameChecker DRAVIK_STARTUP_STEP(19);
// Step 19 comes before the manager's step 20, so both registries exist when the manager's
// constructor builds m_luaDriverLibrary. They are also destroyed after the manager.
XUniqueName XLuaDeviceDriverDefinition::C_descriptionChecker DRAVIK_STARTUP_STEP(19);

// The answers of the per-type operations for an unknown library type, built at the manager's
// step, before it.
const juce::StringArray C_emptyStringArray DRAVIK_STARTUP_STEP(20);
// Objects of one step in one file are built in the order they are defined, so both empty arrays
// must stay above C_Singleton.
const juce::Array<int> C_emptyIntArray DRAVIK_STARTUP_STEP(20);

// Ahead of every ordinary static object of the program: one that asks for the manager while it
// is built, or in its destructor, finds it whole.
XDefinitionLibraryManager XDefinitionLibraryManager::C_Singleton DRAVIK_STARTUP_STEP(20);

// Only hands out an address: nothing is created on first use, so the call needs no lock and the
// answer is not null.
XDefinitionLibraryManager* XDefinitionLibraryManager::XgetInstance()
{
    return &C_Singleton;
}

// Builds the libraries empty and does not plug the manager in as the look-up; that waits for
// XinitLibraries. Until then the mode is the console's, so XreInitializeGenericProtocolDefinition
// refuses.
XDefinitionLibraryManager::XDefinitionLibraryManager() = default;

XDefinitionLibraryManager::~XDefinitionLibraryManager()
{
    // The body of a destructor runs before the members are destroyed, so the look-up pointer is
    // gone while the libraries still stand.
    xunplugLookup();
}

void XDefinitionLibraryManager::xplugLookup()
{
    // The first manager to plug in keeps the place. When a second one loads its libraries
    // meanwhile, its rows resolve their models through the first.
    if (XDefinitionLookup::XgetCurrent() == nullptr)
        XDefinitionLookup::XsetCurrent(this);
}

void XDefinitionLibraryManager::xunplugLookup()
{
    // Only the manager that is plugged in clears the pointer, so destroying a second manager
    // leaves the first one's look-up working.
    if (XDefinitionLookup::XgetCurrent() == this)
        XDefinitionLookup::XsetCurrent(nullptr);
}

// ---- Start-up and reload ---------------------------------------------------------------------

bool XDefinitionLibraryManager::XinitLibraries(OrvaneLibraryMode mode)
{
    // Stored before anything loads and kept even if the load fails;
    // XreInitializeGenericProtocolDefinition decides by it later.
    m_mode.store(mode);
    // Device rows find their models, processors and cards through the look-up as they load.
    xplugLookup();

    // A generic lambda, because the three sequences are arrays of different lengths and the range
    // loop needs the real array type, not a pointer.
    const auto load = [this](const auto& sequence) {
        // A failure undoes nothing: the libraries loaded before it stay filled. If the fifth
        // engine resource fails, the first four remain, the answer is false, and the && in the
        // switch below skips the custom protocol file.
        for (const auto& step : sequence)
            if (auto* library = XgetLibrary(step.library); library == nullptr || ! library->XloadLibraryXML(step.resourceName))
                return false;
        return true;
    };
    switch (mode)
    {
        case OrvaneLibraryMode_Console:
            return load(C_consoleSequence) && m_genericProtocolLibrary.XloadLibraryConfigFile(XGenericProtocolDefinitionLibrary::C_customProtocolFileName);
        case OrvaneLibraryMode_Designer:
            return load(C_designerSequence) && m_genericProtocolLibrary.XloadLibraryConfigFile(XGenericProtocolDefinitionLibrary::C_customProtocolFileName);
        case OrvaneLibraryMode_ControlEngine:
            return load(C_engineSequence) && m_genericProtocolLibrary.XloadLibraryConfigFile(C_engineCustomProtocolFile);
        default:
            // An unknown mode loads nothing, but by now the mode is stored and the manager is
            // plugged in.
            return true;
    }
}

bool XDefinitionLibraryManager::XreInitializeGenericProtocolDefinition()
{
    // The console also loads the built-in protocols from an embedded resource. The reload below
    // empties the library and refills it from the custom file alone, which would lose them.
    if (m_mode.load() == OrvaneLibraryMode_Console)
    {
        XLogger::Xlog(XLOG_ERROR, "XDefinitionLibraryManager::XreInitializeGenericProtocolDefinition: Generic protocol cannot be re-initialize in console mode");
        return false;
    }
    // Emptied and refilled under the library's lock: a reader meets the former protocols or
    // the new ones, never an empty library.
    return m_genericProtocolLibrary.XreloadLibraryConfigFile(C_engineCustomProtocolFile);
}

void XDefinitionLibraryManager::XcleanupLibraries()
{
    // Unplugged first, so that no definition is looked up through this manager while its libraries
    // are being emptied. The remembered answers are not cleared here: emptying changes the
    // libraries' content, and the next look-up by ID then finds a new generation and drops the old
    // pointers.
    xunplugLookup();
    // In the order the libraries were built.
    for (XObjectDefinitionLibrary* library : std::initializer_list<XObjectDefinitionLibrary*> {
             &m_ioLibrary, &m_linkLibrary, &m_deviceModelLibrary, &m_deviceProcessorLibrary, &m_ioBoardLibrary,
             &m_controlLibrary, &m_containerLibrary, &m_editorLibrary, &m_miniPanelLibrary, &m_awdspLibrary, &m_dspLibrary,
             &m_ctlLibrary, &m_systemComponentLibrary, &m_pellanorDeviceLibrary, &m_dravikDeviceLibrary,
             &m_thirdPartyControlLibrary, &m_genericControlLibrary, &m_genericProtocolLibrary, &m_luaDriverLibrary })
        library->XcleanupLibraries();
}

// ---- Look-ups across the libraries -----------------------------------------------------------

XObjectDefinitionLibrary* XDefinitionLibraryManager::XgetLibrary(OrvaneDefintionLibraryType type) const
{
    // The cast lets this one const method serve both the const queries and the callers that load,
    // replace or remove. A caller holding a const manager therefore still gets a library it can
    // change.
    auto* self = const_cast<XDefinitionLibraryManager*>(this);
    // The control element, third-party and generic control types share one library class but are
    // three separate objects. The Lua driver library has no type, so neither the per-type
    // operations nor the cross-library searches reach it.
    switch (type)
    {
        case OrvaneDefintionLibraryType_IO: return &self->m_ioLibrary;
        case OrvaneDefintionLibraryType_Link: return &self->m_linkLibrary;
        case OrvaneDefintionLibraryType_DeviceModel: return &self->m_deviceModelLibrary;
        case OrvaneDefintionLibraryType_DeviceProcessor: return &self->m_deviceProcessorLibrary;
        case OrvaneDefintionLibraryType_IOBoard: return &self->m_ioBoardLibrary;
        case OrvaneDefintionLibraryType_ControlElement: return &self->m_controlLibrary;
        case OrvaneDefintionLibraryType_Container: return &self->m_containerLibrary;
        case OrvaneDefintionLibraryType_Editor: return &self->m_editorLibrary;
        case OrvaneDefintionLibraryType_MiniPanel: return &self->m_miniPanelLibrary;
        case OrvaneDefintionLibraryType_DSPModule: return &self->m_dspLibrary;
        case OrvaneDefintionLibraryType_ControlBlock: return &self->m_ctlLibrary;
        case OrvaneDefintionLibraryType_SystemComponent: return &self->m_systemComponentLibrary;
        case OrvaneDefintionLibraryType_PellanorDevice: return &self->m_pellanorDeviceLibrary;
        case OrvaneDefintionLibraryType_DravikDevice: return &self->m_dravikDeviceLibrary;
        case OrvaneDefintionLibraryType_ThirdPartyControl: return &self->m_thirdPartyControlLibrary;
        case OrvaneDefintionLibraryType_GenericControl: return &self->m_genericControlLibrary;
        case OrvaneDefintionLibraryType_GenericProtocol: return &self->m_genericProtocolLibrary;
        case OrvaneDefintionLibraryType_DefinitionDrivenDSPModule: return &self->m_awdspLibrary;
        // The searches do not expect this null; the per-type methods turn it into their default
        // answer.
        default: return nullptr;
    }
}

// Asks the cache first and searches the libraries only for an unknown ID. An ID held by the
// control-block library alone costs fifteen queries the first time and one map look-up afterwards,
// until the content generation changes. The search runs without m_answerLock, so two threads may
// search for the same ID at once and both arrive at an answer.
XObjectDefinition* XDefinitionLibraryManager::XgetDefinition(unsigned int definitionID) const
{
    // Read before the libraries are asked: a change during the search raises it, and the answer
    // found is then not kept.
    const std::uint64_t generation = XObjectDefinitionLibrary::XgetContentGeneration();
    XObjectDefinition* answer = nullptr;
    // The return value and the answer are separate because null is itself a remembered answer: an
    // ID known to be in no library skips the search too.
    if (! xknownAnswer(definitionID, generation, answer))
    {
        for (const Type type : C_orderByID)
            if ((answer = XgetLibrary(type)->XgetDefinition(definitionID)) != nullptr)
                break;
        // Misses are stored as well; without that, objects that have no definition would query all
        // eighteen libraries each time.
        xrememberAnswer(definitionID, generation, answer);
    }
    // Stands outside the search branch, so a miss answered from the cache is logged again on each
    // call. The level is tested first so that the text is not built when warnings are off.
    if (answer == nullptr && XLogger::XisLevelEnabled(XLOG_WARNING))
        XLogger::Xlog(XLOG_WARNING, "XDefinitionLibraryManager->XgetDefinition: Definition ID not found: " + juce::String(definitionID));
    return answer;
}

// Answers true only if the ID is in the map at the caller's generation. It also retags the map, so
// it must run before xrememberAnswer, which stores nothing unless the tags agree.
bool XDefinitionLibraryManager::xknownAnswer(unsigned int definitionID, std::uint64_t generation, XObjectDefinition*& answer) const
{
    const std::lock_guard<std::mutex> lock(m_answerLock);
    // Any difference empties the map. With the map at 7 and a caller at 8, the old answers go, the
    // tag becomes 8 and the caller searches. A late caller still holding 7 would set the tag back
    // the same way; that costs further searches but gives no stale answer, since a caller at 8
    // does not accept a map tagged 7.
    if (m_answerGeneration != generation)
    {
        m_answers.clear();
        m_answerGeneration = generation;
        return false;
    }
    const auto found = m_answers.find(definitionID);
    if (found == m_answers.end())
        return false;
    answer = found->second;
    return true;
}

void XDefinitionLibraryManager::xrememberAnswer(unsigned int definitionID, std::uint64_t generation, XObjectDefinition* answer) const
{
    // A file full of unknown IDs must not grow the cache without end; the IDs asked for again
    // and again come back after an emptying.
    constexpr size_t maxAnswers = 4096;
    const std::lock_guard<std::mutex> lock(m_answerLock);
    // Another thread moved the map to a different generation during this search, so the pointer
    // may belong to the former content and is dropped. If the content changed but nobody has
    // retagged the map yet, the answer is stored under the old number and discarded by the next
    // look-up that reads the new one.
    if (m_answerGeneration != generation)
        return;
    // At 4096 entries the whole map is emptied and this answer becomes its first entry, so it does
    // not grow past that size.
    if (m_answers.size() >= maxAnswers)
        m_answers.clear();
    // When two threads searched for the same ID at one generation, the second emplace leaves the
    // first entry as it is.
    m_answers.emplace(definitionID, answer);
}

// Unlike the look-up by ID, this one remembers nothing: each call walks the libraries in
// C_orderByName, and a miss asks all of them.
XObjectDefinition* XDefinitionLibraryManager::XgetDefinition(const juce::String& name)
{
    XObjectDefinition* definition = XfindDefinition(name);
    if (definition == nullptr)
        XlogNameNotFound(name);
    return definition;
}

XObjectDefinition* XDefinitionLibraryManager::XfindDefinition(const juce::String& name)
{
    for (const Type type : C_orderByName)
        if (auto* definition = XgetLibrary(type)->XgetDefinition(name))
            return definition;
    return nullptr;
}

XDeviceModelDefinition* XDefinitionLibraryManager::XgetDeviceModelDefinition(std::uint16_t bootID)
{
    // The boot ID is a key of the device model library, not a definition ID, so neither the search
    // order nor the cache applies.
    return m_deviceModelLibrary.XgetDeviceModelDefinition(bootID);
}

XPellanorDeviceDefinition* XDefinitionLibraryManager::XgetPellanorDeviceDefinition(unsigned int definitionID) const
{
    // A dynamic_cast of null gives null, so an unknown ID and a definition of another class get
    // the same answer. This asks the one library directly and bypasses the cache.
    return dynamic_cast<XPellanorDeviceDefinition*>(m_pellanorDeviceLibrary.XgetDefinition(definitionID));
}

// ---- Per library type ------------------------------------------------------------------------

int XDefinitionLibraryManager::XgetNumberOfDefinition(OrvaneDefintionLibraryType type) const
{
    const auto* library = XgetLibrary(type);
    return library != nullptr ? library->XgetNumberOfDefinition() : 0;
}

juce::StringArray XDefinitionLibraryManager::XgetDefinitionNameList(OrvaneDefintionLibraryType type) const
{
    // An unknown type gets a copy of the shared empty list, so a caller that adds to its result
    // does not change the static one.
    const auto* library = XgetLibrary(type);
    return library != nullptr ? library->XgetDefinitionNameList() : C_emptyStringArray;
}

juce::StringArray XDefinitionLibraryManager::XgetDefinitionDescriptionList(OrvaneDefintionLibraryType type) const
{
    const auto* library = XgetLibrary(type);
    return library != nullptr ? library->XgetDefinitionDescriptionList() : C_emptyStringArray;
}

juce::Array<int> XDefinitionLibraryManager::XgetDefinitionIDList(OrvaneDefintionLibraryType type) const
{
    const auto* library = XgetLibrary(type);
    return library != nullptr ? library->XgetDefinitionIDList() : C_emptyIntArray;
}

juce::String XDefinitionLibraryManager::XgetDefinitionDescription(OrvaneDefintionLibraryType type, int definitionID) const
{
    const auto* library = XgetLibrary(type);
    return library != nullptr ? library->XgetDefinitionDescription(definitionID) : juce::String();
}

unsigned int XDefinitionLibraryManager::XgetDefinitionID(OrvaneDefintionLibraryType type, const juce::String& name) const
{
    // For an unknown type the answer is 0, a value the driver reload below passes over as naming
    // no driver.
    const auto* library = XgetLibrary(type);
    return library != nullptr ? library->XgetDefinitionID(name) : 0;
}

bool XDefinitionLibraryManager::XcheckDuplicateDefinitionName(OrvaneDefintionLibraryType type, const juce::String& name) const
{
    // An unknown library takes no name: to a caller choosing a new name it counts as taken.
    const auto* library = XgetLibrary(type);
    return library == nullptr || library->XcheckDuplicateDefinitionName(name);
}

bool XDefinitionLibraryManager::XreplaceDefinition(OrvaneDefintionLibraryType type, unsigned int definitionID,
                                                   XObjectDefinition* definition)
{
    // For an unknown type no library sees the pointer, so the definition stays the caller's, just
    // as after a refusal.
    auto* library = XgetLibrary(type);
    return library != nullptr && library->XreplaceDefinition(definitionID, definition);
}

bool XDefinitionLibraryManager::XremoveDefinition(OrvaneDefintionLibraryType type, unsigned int definitionID)
{
    // The ID cache needs no clearing here: a removal changes the library's content, which makes
    // the remembered answers out of date by their generation.
    auto* library = XgetLibrary(type);
    return library != nullptr && library->XremoveDefinition(definitionID);
}

// ---- Custom generic protocols ----------------------------------------------------------------

bool XDefinitionLibraryManager::XupdateCustomGenericProtocolXML()
{
    return m_genericProtocolLibrary.XupdateCustomGenericProtocolXML();
}

bool XDefinitionLibraryManager::XexportGenericProtocolXMLHeader(juce::FileOutputStream* stream) const
{
    // The three export calls only pass the stream on and return the library's result. Opening it,
    // calling them in order and closing it are the caller's part.
    return m_genericProtocolLibrary.XexportGenericProtocolXMLHeader(stream);
}

bool XDefinitionLibraryManager::XexportGenericProtocolXML(juce::FileOutputStream* stream, unsigned int protocolID) const
{
    return m_genericProtocolLibrary.XexportGenericProtocolXML(stream, protocolID);
}

bool XDefinitionLibraryManager::XexportGenericProtocolXMLFooter(juce::FileOutputStream* stream) const
{
    return m_genericProtocolLibrary.XexportGenericProtocolXMLFooter(stream);
}

bool XDefinitionLibraryManager::XisGenericProtocolNameUsed(const juce::String& name) const
{
    return m_genericProtocolLibrary.XisGenericProtocolNameUsed(name);
}

juce::String XDefinitionLibraryManager::XgenerateGenericProtocolName(const juce::String& name) const
{
    return m_genericProtocolLibrary.XgenerateGenericProtocolName(name);
}

bool XDefinitionLibraryManager::XreadGenericProtocolDefinition(
    unsigned int protocolID, const std::function<void(const XGenericProtocolDefinition&)>& reader) const
{
    // The reference is meant for use inside reader only. Copy out what is needed later, because a
    // reload may replace the protocol as soon as the call returns.
    return m_genericProtocolLibrary.XreadGenericProtocol(protocolID, reader);
}

// ---- Lua drivers -----------------------------------------------------------------------------

XLuaDeviceDriverDefinition* XDefinitionLibraryManager::XgetLuaDeviceDriverDefinition(unsigned int definitionID) const
{
    // A driver and its device share one ID, but XgetDefinition does not ask the Lua library. For
    // the same number it can answer the device, while this method answers the driver.
    if (auto* driver = m_luaDriverLibrary.XgetLuaDeviceDriverDefinition(definitionID))
        return driver;
    XLogger::Xlog(XLOG_WARNING, "XDefinitionLibraryManager->XgetLuaDeviceDriverDefinition: Definition ID not found: " + juce::String(definitionID));
    return nullptr;
}

bool XDefinitionLibraryManager::XreadLuaDeviceDriverDefinition(
    unsigned int definitionID, const std::function<void(const XLuaDeviceDriverDefinition&)>& reader) const
{
    // Unlike XgetLuaDeviceDriverDefinition, a miss here is told only by the false result, with no
    // line in the log.
    return m_luaDriverLibrary.XreadLuaDeviceDriverDefinition(definitionID, reader);
}

unsigned int XDefinitionLibraryManager::XsearchLuaDefinitionIDWithSignature(const juce::String& signature) const
{
    return m_luaDriverLibrary.XsearchDefinitionIDWithSignature(signature);
}

bool XDefinitionLibraryManager::XisLuaDriverNameUsed(const juce::String& name) const
{
    return m_luaDriverLibrary.XisLuaDriverNameUsed(name);
}

bool XDefinitionLibraryManager::XisLuaDriverDescriptionUsed(const juce::String& description) const
{
    return m_luaDriverLibrary.XisLuaDriverDescriptionUsed(description);
}

juce::String XDefinitionLibraryManager::XgenerateLuaDriverName(const juce::String& name) const
{
    return m_luaDriverLibrary.XgenerateLuaDriverName(name);
}

juce::String XDefinitionLibraryManager::XgenerateLuaDriverDescription(const juce::String& description) const
{
    return m_luaDriverLibrary.XgenerateLuaDriverDescription(description);
}

void XDefinitionLibraryManager::XgetListOfAllLuaDriverID(juce::Array<int>& ids) const
{
    // The assignment replaces whatever the caller's array held, here and in the two lists below.
    ids = m_luaDriverLibrary.XgetLuaDriverIDList([](const XLuaDeviceDriverDefinition& driver) { return ! driver.XisMarkedDeleted(); });
}

void XDefinitionLibraryManager::XgetListOfAllCachedLuaDriverID(juce::Array<int>& ids) const
{
    // Tests the cache state only, so a driver marked deleted is still listed if its cache file was
    // valid at its last load.
    ids = m_luaDriverLibrary.XgetLuaDriverIDList([](const XLuaDeviceDriverDefinition& driver) { return driver.XisDriverCached(); });
}

void XDefinitionLibraryManager::XgetListOfAllNonCachedOfficialLuaDriverID(juce::Array<int>& ids) const
{
    ids = m_luaDriverLibrary.XgetLuaDriverIDList([](const XLuaDeviceDriverDefinition& driver) {
        // Custom IDs start above 4499999: with no valid cache file, 4499999 is listed and 4500000
        // is not. The deletion mark plays no part.
        return ! XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(driver.XgetDefinitionID()) && ! driver.XisDriverCached();
    });
}

// One failing driver does not stop the rest. For the IDs 0, 5 and 7, where the file of 5 cannot be
// installed, 0 is skipped, 5 adds a line to errors, 7 is still installed and the result is false.
bool XDefinitionLibraryManager::XreloadDeviceAndDriverFromLocallyInstalledList(const juce::Array<unsigned int>& ids, juce::String& errors)
{
    // The lines are gathered and added to the text once: every addition to a juce::String
    // measures and copies all of it, and a schematic's list can name a million drivers.
    juce::MemoryOutputStream failures;
    bool result = true;
    for (const unsigned int id : ids)
    {
        if (id == 0)
            continue;
        const juce::String path = XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(id);
        // Done before the install, so an ID counts towards the highest custom one even if its
        // cache file then fails.
        XLuaDeviceDriverDefinition::XupdateMaxCustomDriverID(id);
        // Read once for both libraries.
        const XLuaDriverCacheFile file(path);
        // The || keeps the order: the device is tried only after its driver went in. If the device
        // fails, the driver stays installed, and the line below reads the same for either failure.
        if (! m_luaDriverLibrary.XreInstallLuaDriverXML(file) || ! m_dravikDeviceLibrary.XreInstallLuaDriverDeviceXML(file))
        {
            failures << "Lua Driver ID : " << juce::String(id) << " Error loading in driver definition cache file : " << path << "\n";
            result = false;
        }
    }
    // New lines are appended to whatever errors already holds, and without a failure the caller's
    // text is left untouched.
    if (failures.getDataSize() != 0)
        errors << failures.toUTF8();
    return result;
}

bool XDefinitionLibraryManager::XreloadDeviceAndDriverFromConfigFile()
{
    const juce::File file(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath(C_officialDriverListFile));
    if (! file.existsAsFile())
    {
        // A missing list is logged as an error yet answered with true, so false from this method
        // means that the file was there but did not parse.
        XLogger::Xlog(XLOG_ERROR, "XDefinitionLibraryManager::XloadLuaOfficalDriverListFromFile: File not found");
        return true;
    }
    // The list is downloaded from the maker's catalogue server: it is read only up to the size
    // of a document, as the download itself is.
    juce::String error;
    // Owns the whole tree; the list and element pointers below borrow from it and end with it.
    const std::unique_ptr<juce::XmlElement> root
        = XXMLUtility::XparsePeerDocument(file, "XDefinitionLibraryManager::XloadLuaOfficalDriverListFromFile", error);
    // Nothing has been changed up to here, so a document that does not parse leaves both libraries
    // and the stored list version as they were.
    if (root == nullptr)
        return false;
    // Each driver's status reads its cache file: once for the whole list, however often the
    // list names the driver.
    XLuaDriverStatusReader statuses;
    // Nothing below reads this object; only its construction and destruction can have an effect.
    // It must stay a named local that outlives the loops, since an unnamed temporary would be gone
    // at the end of its own statement.
    const XCardBasedDeviceDefinition::XRowsFromOutside fromOutside;
    for (const auto* list : root->getChildWithTagNameIterator("LUA_DRIVER_LIST"))
    {
        // Called once for each list, before its rows are loaded. A list without the attribute
        // passes an empty string.
        XSystemSetting::XgetInstance()->XsetLuaDriverListVersion(list->getStringAttribute("DRIVER_FILE_VERSION"));
        for (const auto* element : list->getChildWithTagNameIterator("DEFINITION"))
        {
            // One row feeds both libraries, driver first and device second, the same order as the
            // install from a cache file.
            m_luaDriverLibrary.XreloadComponentDefinition(element, statuses);
            m_dravikDeviceLibrary.XreloadComponentDefinition(element);
        }
    }
    // Answered once the document has parsed, whatever became of the single rows.
    return true;
}

bool XDefinitionLibraryManager::XremoveLuaDeviceAndDriverID(unsigned int definitionID)
{
    // Kept in a variable so that the device is marked even when the driver is not found; a direct
    // && between the two steps would skip the second.
    const bool driverMarked = m_luaDriverLibrary.XmarkLuaDriverDeleted(definitionID);
    // Takes the first definition with this ID across all the libraries. If that is not a Dravik
    // device, the cast gives null and the answer is false, though a driver that was found stays
    // marked deleted.
    auto* device = dynamic_cast<XDravikDeviceDefinition*>(XgetDefinition(definitionID));
    if (device != nullptr)
        device->XsetMarkedDeleted(true);
    return driverMarked && device != nullptr;
}

bool XDefinitionLibraryManager::XreInstallSpecificLuaDriverDefinition(unsigned int, juce::String&)
{
    // Drivers are installed from the cache only when a schematic names them.
    return true;
}

// Like the method above, it does no work and leaves the error text as it was.
bool XDefinitionLibraryManager::XreInstallAllCachedLuaDriverDefinition(juce::String&)
{
    return true;
}
